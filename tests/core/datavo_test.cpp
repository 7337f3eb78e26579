/*
 * Checks TDataVO, a bag of typed values kept in order under names that ignore ASCII letter case.
 * Setting a name again replaces its record, even with one of another kind, and the getters then
 * read what that record holds. The last tests write to a bag while a child process is ending.
 */
#include "KVTestSupport.h"
#include "core/f_DataVO.h"

#include <gtest/gtest.h>

TEST(DataVO, OtherLetterCaseReplacesInPlaceAndKeepsFirstSpelling)
{
    TDataVO bag;
    bag.setStringParameter("first", "1");
    bag.setStringParameter("LoginMode", "a");
    bag.setStringParameter("last", "3");
    // Overwrites the entry at index 1: the order stays first, LoginMode, last, and the count stays
    // 3.
    bag.setStringParameter("loginmode", "b");

    EXPECT_EQ(bag.getCount(), 3);
    EXPECT_EQ(bag.GetParamName(1), "LoginMode");
    EXPECT_EQ(bag.getStringParameter("LOGINMODE"), "b");
    EXPECT_EQ(bag.GetParamName(3), ""); // index == count
    EXPECT_EQ(bag.GetParamName(-1), "");
}

TEST(DataVO, OnlyAsciiLettersFold)
{
    TDataVO bag;
    bag.setStringParameter("名称A", "x");
    EXPECT_EQ(bag.getStringParameter("名称a"), "x");
    bag.setStringParameter("Ω", "upper"); // Greek letters have GBK codes but do not fold
    EXPECT_EQ(bag.getStringParameter("ω", "absent"), "absent");
}

TEST(DataVO, KindChangeReadsWhatTheNewRecordHolds)
{
    TDataVO bag;
    bag.setStringParameter("v", "text");
    // The name exists, so the default is not used; a text record reads as 0, false or null through
    // the other getters. Defaults are for absent names.
    EXPECT_EQ(bag.getIntParameter("v", 99), 0);
    EXPECT_FALSE(bag.getBoolParameter("v", true));
    EXPECT_EQ(bag.getObjectParameter("v", &bag), nullptr);
    EXPECT_EQ(bag.getDateTimeParameter("v", 1.5), 0.0);

    bag.setIntParameter("v", 0x01020304);
    EXPECT_EQ(bag.tagOf("v"), dvtInteger);
    EXPECT_EQ(bag.getStringParameter("v", "default"), ""); // not the default
    EXPECT_EQ(bag.getHandleParameter("v"), 0x01020304u);
    EXPECT_TRUE(bag.getBoolParameter("v")); // first byte 0x04

    bag.setDateTimeParameter("v", 45000.25);
    EXPECT_EQ(bag.tagOf("v"), dvtDateTime);
    EXPECT_DOUBLE_EQ(bag.getDateTimeParameter("v"), 45000.25);
    bag.setDoubleParameter("v", -2.5); // a number is kept as a date-time record
    EXPECT_EQ(bag.tagOf("v"), dvtDateTime);
    EXPECT_DOUBLE_EQ(bag.getDateTimeParameter("v"), -2.5);

    bag.setBoolParameter("v", true);
    EXPECT_EQ(bag.getIntParameter("v"), 1);
    // The same 32 bits are read back as a signed number, so 0xFFFFFFFF becomes -1.
    bag.setHandleParameter("v", 0xFFFFFFFFu);
    EXPECT_EQ(bag.getIntParameter("v"), -1);
    EXPECT_EQ(bag.getCount(), 1);
}

TEST(DataVO, ObjectsAreReferredToAndNeverFreed)
{
    struct Probe
    {
        bool* destroyed;
        ~Probe() { *destroyed = true; }
    };
    // Declared outside the probe, so the flag can still be read if the probe has been destroyed.
    bool destroyed = false;
    auto* probe = new Probe{&destroyed};
    {
        TDataVO bag;
        bag.setObjectParameter("obj", probe);
        // Setting the object again, replacing it by text, deleting its entry and destroying the
        // bag are the four points at which an owning bag would free it.
        bag.setObjectParameter("obj", probe); // same object again
        EXPECT_EQ(bag.getObjectParameter("obj"), probe);
        bag.setStringParameter("obj", "replaced by text");
        bag.setObjectParameter("other", probe);
        bag.delParameter("other");
    }
    // Checked after the block closes, so that the bag's destructor is covered too. The probe still
    // belongs to the test, which deletes it.
    EXPECT_FALSE(destroyed);
    delete probe;
}

TEST(DataVO, LongNamesAreCutTo255BytesAndStillFound)
{
    TDataVO bag;
    const QString longName = QString(300, QChar(u'k'));
    bag.setStringParameter(longName, "v");
    EXPECT_EQ(bag.GetParamName(0).size(), 255);
    // The name looked up is cut in the same way as the stored one, so the full 300 characters
    // still find the entry.
    EXPECT_EQ(bag.getStringParameter(longName), "v");
    bag.setStringParameter(longName, "w"); // no second entry
    EXPECT_EQ(bag.getCount(), 1);

    // Chinese characters take two GBK bytes: the cut never splits one.
    const QString chinese = QString(200, QChar(0x7A0E)); // 税
    bag.setStringParameter(chinese, "c");
    // 127 characters take 254 bytes; the next would end at byte 256, past the limit of 255.
    EXPECT_EQ(bag.GetParamName(1), QString(127, QChar(0x7A0E)));
}

TEST(DataVO, DeleteAbsentNameAndNewBag)
{
    TDataVO bag;
    EXPECT_EQ(bag.getCount(), 0);
    bag.delParameter("missing");
    EXPECT_EQ(bag.getCount(), 0);
    bag.setIntParameter("a", 1);
    bag.setIntParameter("b", 2);
    // Deleting ignores letter case as well, and the entries behind the deleted one move up, so b
    // is now at index 0.
    bag.delParameter("A");
    EXPECT_EQ(bag.getCount(), 1);
    EXPECT_EQ(bag.GetParamName(0), "b");
    EXPECT_EQ(bag.getIntParameter("a", -5), -5);
}

namespace {

// A bag that is still written while the process ends, as static state of other units is.
struct DataVOWrittenAtExit
{
    TDataVO bag;
    // Runs during static destruction, when converting the Chinese name must still work.
    ~DataVOWrittenAtExit() { bag.setStringParameter(QStringLiteral("纳税人名称"), QString()); }
};

} // namespace

// Started by the next test in a child process.
TEST(DataVOAtExitChild, DISABLED_IsWrittenWhileTheProcessEnds)
{
    // Statics are destroyed in reverse order of construction. Any static first created by the
    // write below is therefore already gone when this bag's destructor writes again.
    static DataVOWrittenAtExit atExit;
    atExit.bag.setStringParameter(QStringLiteral("纳税人名称"), QStringLiteral("公司"));
    EXPECT_EQ(atExit.bag.getStringParameter(QStringLiteral("纳税人名称")), QStringLiteral("公司"));
}

TEST(DataVO, NamesAreStillConvertedWhileTheProcessEnds)
{
    // A crash during exit comes after the child's own checks have passed, so only its exit code
    // can reveal it.
    EXPECT_EQ(KVTest::runTestInChild("DataVOAtExitChild.DISABLED_IsWrittenWhileTheProcessEnds", {}),
              0);
}
