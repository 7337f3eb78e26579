// The message-centre library on a real keyed database: paging, persistence, search values
// bound as parameters, read marks only after an open that succeeded, and the locator's choice
// of the installed library.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVSecrets.h"

#include <QFile>
#include <QSignalSpy>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace message_store_test {

using namespace KVRuntime;

namespace {

const QString kLibrary = QStringLiteral("KVMessageCenter.so");

// A temporary installation with the message-centre library laid beside the programs.
class MessageStoreTest : public ::testing::Test
{
protected:
    // Runs after m_install has been built, so each test gets its own copy of the library. A failed
    // copy keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + kLibrary, m_install.file(kLibrary)));
    }

    // A centre of the library keeping its messages in `folder`; nullptr with a failed test.
    std::unique_ptr<IKVMessageCenter> open(const QString& folder)
    {
        // The handle stays open on purpose of the returned centre, whose code lies in the library
        // and must remain loaded as long as the centre is used.
        void* handle = ::dlopen(m_install.file(kLibrary).toUtf8().constData(), RTLD_NOW);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        // A function that returns a value cannot use the ASSERT macros, so a failed step is
        // carried on as a null pointer to the end. Callers must check the result before using it.
        const auto create =
            handle ? reinterpret_cast<TNewMessageCenterFn>(::dlsym(handle, NewMessageCenterEntry))
                   : nullptr;
        EXPECT_NE(create, nullptr);
        QString error;
        IKVMessageCenter* center = create ? create(folder, &error) : nullptr;
        EXPECT_NE(center, nullptr) << error.toStdString();
        return std::unique_ptr<IKVMessageCenter>(center);
    }

    // Ends in a slash, so the database's name can be appended directly.
    QString folder() const { return m_install.file("Data/"); }

    // As a member of the fixture it outlives the centres held by the test bodies, which close
    // their files before the installation goes.
    KVTest::TempInstallation m_install;
};

// A higher n is a later message: 1 is sent at 09:00 on 1 December 2026, and 24 at 08:00 on the
// 2nd. Newest first therefore means falling ids, which the expected lists below rely on. Even
// numbers are to be reminded of.
TKVMessage message(int n, const QString& content = QString())
{
    TKVMessage m;
    m.id = QString::number(n);
    m.title = QStringLiteral("通知%1").arg(n);
    m.content = content.isEmpty() ? QStringLiteral("内容%1").arg(n) : content;
    m.bizCode = QStringLiteral("tzgg");
    m.typeName = QStringLiteral("通知公告");
    m.processType = QStringLiteral("10");
    m.sendTime = QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(n * 3600);
    m.needRemind = n % 2 == 0;
    return m;
}

// Added oldest first, so a page that comes back newest first cannot owe its order to the order of
// adding.
QList<TKVMessage> messages(int count)
{
    QList<TKVMessage> list;
    for (int n = 1; n <= count; ++n)
        list << message(n);
    return list;
}

QStringList ids(const TKVMessageList& list)
{
    QStringList result;
    for (const TKVMessage& m : list.items)
        result << m.id;
    return result;
}

} // namespace

TEST_F(MessageStoreTest, PagesNewestFirstFromAKeyedFileThatOutlivesTheCentre)
{
    {
        auto center = open(folder());
        ASSERT_TRUE(center);
        ASSERT_TRUE(center->AddMessages(messages(25)));
    }
    // A plain SQLite file begins with these 15 characters and a zero byte, 16 in all. The size is
    // checked first, as a missing or empty file would also differ from that header. The centre
    // above is closed by the end of its block, so the file is read with no centre open on it.
    const QByteArray head = KVTest::readFile(folder() + "KVMessageCenter.db").left(16);
    ASSERT_EQ(head.size(), 16);
    EXPECT_NE(head, QByteArray("SQLite format 3", 16)) << "the store must be keyed";

    auto center = open(folder());
    ASSERT_TRUE(center);
    TKVMessageList page;
    // The two earlier pages take 25 down to 6, which leaves five messages. The total counts every
    // match and not just the page.
    ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=3;pageSize=10;"), page), 0);
    EXPECT_EQ(page.totalCount, 25);
    EXPECT_EQ(ids(page), (QStringList{"5", "4", "3", "2", "1"}));
    // The even ids from 2 to 24 make 12, and the newest of them is 24. Its time must come back
    // from the file exactly as it was given.
    ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=1;pageSize=10;needRemind=1;"), page), 0);
    EXPECT_EQ(page.totalCount, 12);
    EXPECT_EQ(page.items.first().id, QStringLiteral("24"));
    EXPECT_EQ(page.items.first().sendTime, message(24).sendTime);
    EXPECT_EQ(center->QueryCount(QStringLiteral("needRemind=1;")), 12);

    // A page past the end is a success with no items and the full total, while page 0 is an error.
    ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=4;pageSize=10;"), page), 0);
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_EQ(page.totalCount, 25);
    EXPECT_NE(center->QueryMessages(QStringLiteral("pageNo=0;pageSize=10;"), page), 0);
    EXPECT_FALSE(center->LastError().isEmpty());
}

// A store keyed with the installation's secret itself opens without stretching a passphrase;
// one keyed as earlier versions did (the secret's hexadecimal text as a passphrase) keeps its
// messages and is keyed the new way at its first opening.
TEST_F(MessageStoreTest, TheStoreIsKeyedWithTheSecretAndAnEarlierStoreIsKeyedAnew)
{
    const QByteArray secret = Secrets::InstallationKey(QStringLiteral("KVMessageCenter"));
    ASSERT_FALSE(secret.isEmpty());
    // Both keys come from the same secret. Inside x'...' the hexadecimal digits are the key
    // itself; without that wrapping the same digits are a passphrase, and each opens only a file
    // keyed its own way.
    const QByteArray rawKey = "x'" + secret.toHex() + "'";
    const QByteArray passphrase = secret.toHex();
    {
        auto center = open(folder());
        ASSERT_TRUE(center);
        ASSERT_TRUE(center->AddMessages(messages(3)));
    }
    const QString file = folder() + "KVMessageCenter.db";
    EXPECT_TRUE(KVTest::opensWithKey(file, rawKey));
    EXPECT_FALSE(KVTest::opensWithKey(file, passphrase));

    // Turns the store back into one of the earlier kind. The check after it makes sure of that, or
    // the rest would pass without any change of key.
    ASSERT_TRUE(KVTest::keyFileAnew(file, rawKey, passphrase));
    ASSERT_TRUE(KVTest::opensWithKey(file, passphrase));
    {
        auto center = open(folder());
        ASSERT_TRUE(center);
        TKVMessageList kept;
        ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=1;pageSize=10;"), kept), 0);
        EXPECT_EQ(ids(kept), (QStringList{"3", "2", "1"}));
        // Writing in the same opening that changes the key shows that the store is usable at once,
        // not just readable.
        ASSERT_TRUE(center->AddMessages({message(4)}));
    }
    EXPECT_FALSE(KVTest::opensWithKey(file, passphrase));
    EXPECT_TRUE(KVTest::opensWithKey(file, rawKey));
    // This opening finds the file already keyed the new way: the 3 kept messages and the 1 added
    // make 4.
    auto center = open(folder());
    ASSERT_TRUE(center);
    EXPECT_EQ(center->QueryCount(QString()), 4);
}

TEST_F(MessageStoreTest, SearchValuesAreFoundLiterallyAndNeverChangeTheQuery)
{
    auto center = open(folder());
    ASSERT_TRUE(center);
    TKVMessage quoted = message(1, QStringLiteral("O'Brien 的申报提醒"));
    TKVMessage percent = message(2, QStringLiteral("税率 6% 调整"));
    TKVMessage other = message(3, QStringLiteral("其他"));
    // The only message with another business code, and sent in the last second of 30 November. The
    // endDate case finds it only if the whole end day counts.
    other.bizCode = QStringLiteral("x'y");
    other.sendTime = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    ASSERT_TRUE(center->AddMessages({quoted, percent, other}));

    // As LIKE wildcards, % and _ would match all three messages; taken literally, % is only in
    // message 2 and _ in none. The values with OR would match everything if they became part of
    // the SQL, so they must find nothing. Letter case does not matter in the search text or the
    // business code.
    const struct
    {
        QString query;
        QStringList found;
    } cases[] = {
        {QStringLiteral("searchKey=O'Brien;"), {"1"}},
        {QStringLiteral("searchKey=o'brien;"), {"1"}},
        {QStringLiteral("searchKey=6%;"), {"2"}},
        {QStringLiteral("searchKey=%;"), {"2"}},
        {QStringLiteral("searchKey=_;"), {}},
        {QStringLiteral("searchKey=' OR '1'='1;"), {}},
        {QStringLiteral("bizCode=x'y;"), {"3"}},
        {QStringLiteral("bizCode=X'Y;"), {"3"}},
        {QStringLiteral("bizCode=' OR 1=1 --;"), {}},
        {QStringLiteral("startDate=2026-12-01;"), {"2", "1"}},
        {QStringLiteral("endDate=2026-11-30;"), {"3"}},
        {QStringLiteral("processType=10' OR '1'='1;"), {}},
    };
    for (const auto& c : cases) {
        TKVMessageList page;
        // Each query ends in a semicolon, so the paging fields can be joined on directly. Success
        // is required even of the cases that find nothing: a quote in a value must not cause an
        // SQL error.
        ASSERT_EQ(center->QueryMessages(c.query + QStringLiteral("pageNo=1;pageSize=10;"), page), 0)
            << c.query.toStdString() << ": " << center->LastError().toStdString();
        EXPECT_EQ(ids(page), c.found) << c.query.toStdString();
    }
    EXPECT_EQ(center->QueryCount(QString()), 3) << "nothing may have been changed by a search";
}

TEST_F(MessageStoreTest, AMessageIsMarkedReadOnlyAfterItOpened)
{
    auto center = open(folder());
    ASSERT_TRUE(center);
    // The function code travels in funcParam as Base64.
    const auto withFunction = [](int n, const QByteArray& code) {
        TKVMessage m = message(n);
        m.funcParam = QString::fromLatin1(code.toBase64());
        return m;
    };
    TKVMessage plain = message(3, QStringLiteral("请按时申报"));
    ASSERT_TRUE(center->AddMessages({withFunction(1, "91001-01"), withFunction(2, "91001-02"),
                                     plain, withFunction(4, "91001-04")}));
    RecordingFunc failing(QStringLiteral("91001-01"), false);
    RecordingFunc running(QStringLiteral("91001-02"));
    // A handler of the process whose code no function table names: a message cannot run it.
    bool unconfiguredRan = false;
    RegisterFunc(QStringLiteral("91001-04"), [&unconfiguredRan](void*, QString&) {
        unconfiguredRan = true;
        return true;
    });
    QStringList marked;
    center->RegisterStateCallback([&marked](const QString& id, int) { marked << id; });
    KVTest::MessageBoxRecorder boxes;

    // Neither a function that fails nor an unknown id may mark anything. The error names the
    // function's code, so the user's report can be traced to it.
    EXPECT_NE(center->OpenMessage(QStringLiteral("msgID=1;bizCode=tzgg;")), 0);
    EXPECT_TRUE(center->LastError().contains(QStringLiteral("91001-01")));
    EXPECT_NE(center->OpenMessage(QStringLiteral("msgID=404;")), 0);
    EXPECT_EQ(center->OpenMessage(QStringLiteral("msgID=2;bizCode=tzgg;")), 0);
    ASSERT_EQ(running.calls.size(), 1);
    // The function is told which message started it.
    EXPECT_TRUE(running.calls.first().contains(QStringLiteral("msgID=2;")));
    // A message without a function is opened by showing its content in a box, and that counts as
    // opened.
    EXPECT_EQ(center->OpenMessage(QStringLiteral("msgID=3;")), 0);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, QStringLiteral("请按时申报"));
    EXPECT_NE(center->OpenMessage(QStringLiteral("msgID=4;")), 0);
    EXPECT_FALSE(unconfiguredRan);
    EXPECT_TRUE(center->LastError().contains(QStringLiteral("91001-04")));
    // The handler refers to a local variable, so it must not stay registered after the test.
    UnregisterFunc(QStringLiteral("91001-04"));

    TKVMessageList unread;
    ASSERT_EQ(center->QueryMessages(QStringLiteral("readState=0;pageNo=1;pageSize=10;"), unread),
              0);
    // Message 1 failed and 4 was refused, so both stay unread, newest first. The listener heard
    // only of 2 and 3, in the order they were opened.
    EXPECT_EQ(ids(unread), (QStringList{"4", "1"}));
    EXPECT_EQ(marked, (QStringList{"2", "3"}));
    // Read back, each message carries its own marks: read, and to be reminded of.
    TKVMessageList all;
    ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=1;pageSize=10;"), all), 0);
    QStringList marks;
    for (const TKVMessage& m : all.items)
        marks << m.id + (m.read ? u'R' : u'-') + (m.needRemind ? u'N' : u'-');
    // Opening sets the read mark and leaves the reminder alone: message 2 carries both, while 4
    // has only its reminder.
    EXPECT_EQ(marks, (QStringList{"4-N", "3R-", "2RN", "1--"}));
}

TEST_F(MessageStoreTest, StateListsAndDeletesChangeOnlyTheNamedMessages)
{
    auto center = open(folder());
    ASSERT_TRUE(center);
    ASSERT_TRUE(center->AddMessages(messages(5)));
    center->UpdateMessageState(QStringLiteral("[{ID:2,BizCode:\"tzgg\",State:1,StateType:0}]"));
    // StateType 1 is not the read state, so message 3 stays unread and the count below is 1, from
    // message 2 alone.
    center->PostStates(QStringLiteral("[{\"ID\":\"3\",\"State\":1,\"StateType\":1}]"));
    EXPECT_EQ(center->QueryCount(QStringLiteral("readState=1;")), 1);
    // Message 4 is marked for reminding and is deleted all the same: the ids decide, not
    // needRemind=0.
    EXPECT_EQ(center->DeleteMessages(QStringLiteral("msgID=1,4;needRemind=0;")), 0);
    TKVMessageList left;
    ASSERT_EQ(center->QueryMessages(QStringLiteral("pageNo=1;pageSize=10;"), left), 0);
    EXPECT_EQ(ids(left), (QStringList{"5", "3", "2"}));
    // Put into the SQL as text, this value would delete every row. It names no existing message,
    // which is no error, and the three stay.
    EXPECT_EQ(center->DeleteMessages(QStringLiteral("msgID=1' OR '1'='1;")), 0);
    EXPECT_EQ(center->QueryCount(QString()), 3);
}

TEST_F(MessageStoreTest, TheLocatorServesTheInstalledLibraryElseMemory)
{
    // The fixture has laid the library in this installation, so the first use creates the database
    // file there.
    ASSERT_TRUE(Services::MessageCenter().AddMessages(messages(2)));
    EXPECT_TRUE(QFile::exists(MessageCenterDataFolder() + "KVMessageCenter.db"));
    EXPECT_EQ(Services::MessageCenter().QueryCount(QString()), 2);

    // From here the bare installation is the current one, and it has no library. The centre still
    // takes messages, but no database file appears in its data folder.
    KVTest::TempInstallation bare;
    ASSERT_TRUE(Services::MessageCenter().AddMessages(messages(1)));
    EXPECT_FALSE(QFile::exists(MessageCenterDataFolder() + "KVMessageCenter.db"));
}

TEST_F(MessageStoreTest, ALoginLeavesTheStoreClosedUntilTheCentreIsFirstUsed)
{
    const QString store = MessageCenterDataFolder() + "KVMessageCenter.db";
    // Both calls must be taken without opening the database, so that a login does not have to wait
    // for it.
    Services::MessageCenter().SetLoginParams(QStringLiteral("taxpayerNo=91110000;user=admin;"));
    Services::MessageCenter().SetMainWnd(QStringLiteral("mainWnd=1234;"));
    EXPECT_FALSE(QFile::exists(store)) << "telling who logged in opened the keyed store";

    // The first query opens the store: it is empty, and its file now exists.
    EXPECT_EQ(Services::MessageCenter().QueryCount(QString()), 0);
    EXPECT_TRUE(QFile::exists(store));
}

} // namespace message_store_test
