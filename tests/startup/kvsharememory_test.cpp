// The portals' shared block as its writers leave it: nothing written without the lock, always
// a terminating zero, never a password.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/NamedMutex.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_ShareMemoryStream.h"

#include <gtest/gtest.h>

namespace {

class SharedBlock : public ::testing::Test
{
protected:
    SharedBlock()
    {
        KVRuntime::SetFrameAppCode("A01");
        KVRuntime::SetAppHandle(HWND(0x1234500010000));
    }
    ~SharedBlock() override
    {
        KVRuntime::SetAppHandle(0);
        KVRuntime::GetUserInfoVO()->delParameter("CZY_DM");
    }

    QString mySection() const
    {
        return ReadParamValue(block.ReadAll(), TKVShareMemory::SectionName("A01"));
    }

    KVTest::TempInstallation install;
    mutable TKVShareMemory block{50};
};

TEST_F(SharedBlock, WriterThatDoesNotGetTheLockWritesNothing)
{
    ASSERT_TRUE(block.WriteMainAppHandle());
    const QString before = block.ReadAll();
    ASSERT_FALSE(before.isEmpty());

    // Another writer holds the block's lock.
    NamedMutex other(QString::fromLatin1(KVShareMemoryName) + QStringLiteral("_WRITE"));
    ASSERT_TRUE(other.isOwned());
    EXPECT_FALSE(block.WriteMainFormHandle(HWND(77)));
    EXPECT_FALSE(block.ClearMySection());
    EXPECT_FALSE(block.WriteUserInfo());
    other.release();

    EXPECT_EQ(block.ReadAll(), before);
    EXPECT_EQ(KVTest::readLines(KVRuntime::DebugLogFile()).filter("the block stayed locked").size(),
              3);
    EXPECT_TRUE(block.WriteMainFormHandle(HWND(77)));
    EXPECT_EQ(SectionHandle(mySection(), "MainFormHandle_A01"), HWND(77));
}

TEST_F(SharedBlock, TextThatWouldFillTheWholeBlockIsRefused)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter("CZY_DM", QString());
    ASSERT_TRUE(block.WriteUserInfo());
    const qsizetype bare = block.ReadAll().toUtf8().size();

    // One byte short of the block: stored, with its terminator.
    const QString fits(KVShareMemorySize - 1 - bare, u'x');
    user->setStringParameter("CZY_DM", fits);
    ASSERT_TRUE(block.WriteUserInfo());
    EXPECT_EQ(block.ReadAll().toUtf8().size(), KVShareMemorySize - 1);
    EXPECT_EQ(ReadParamValue(mySection(), "User"), fits);

    // Exactly the block's size leaves no room for the terminator: refused, the text stays.
    const QString before = block.ReadAll();
    user->setStringParameter("CZY_DM", fits + u'x');
    EXPECT_THROW((void)block.WriteUserInfo(), EShareMemRangeError);
    EXPECT_EQ(block.ReadAll(), before);
}

TEST_F(SharedBlock, UserSectionHoldsTheUserButNoPassword)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter("CZY_DM", "op01");
    for (const char* key : {"PWD", "CZY_PWD", "Password", "password"})
        user->setStringParameter(key, "s3cret-pass");
    ASSERT_TRUE(block.WriteUserInfo());

    const QString section = mySection();
    EXPECT_EQ(ReadParamValue(section, "User"), "op01");
    EXPECT_EQ(SectionHandle(section, "MainAppHandle_A01"), HWND(0x1234500010000));
    EXPECT_FALSE(section.contains("Password", Qt::CaseInsensitive));
    EXPECT_FALSE(block.ReadAll().contains("s3cret-pass"));
    for (const char* key : {"PWD", "CZY_PWD", "Password", "password"})
        user->delParameter(key);
}

// Each portal writes the operator into its own section; the auto login reads another's: the
// first portal (A01) that of the second, every other portal that of the first.
TEST_F(SharedBlock, AutoLoginReadsTheFirstPortalsSectionAndTheFirstReadsTheSeconds)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    for (const char* code : {"A01", "A02", "A03"}) {
        KVRuntime::SetFrameAppCode(QLatin1String(code));
        user->setStringParameter("CZY_DM", QStringLiteral("op-") + QLatin1String(code));
        ASSERT_TRUE(block.WriteUserInfo()) << code;
    }
    const struct
    {
        const char* reader;
        const char* user;
    } readers[] = {{"A01", "op-A02"}, {"A02", "op-A01"}, {"A03", "op-A01"}};
    for (const auto& row : readers) {
        KVRuntime::SetFrameAppCode(QLatin1String(row.reader));
        EXPECT_EQ(ReadParamValue(block.ReadAutoLoginSection(), "User"), row.user) << row.reader;
        EXPECT_EQ(ReadParamValue(block.ReadMySection(), "User"),
                  QStringLiteral("op-") + QLatin1String(row.reader));
    }
    KVRuntime::SetFrameAppCode("A01");
}

} // namespace
