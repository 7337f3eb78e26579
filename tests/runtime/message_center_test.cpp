// The default message centre: queries with filters and pages, state lists in both written
// forms, call-backs on the main thread, and no password kept from the login.
#include "KVTestSupport.h"

#include "runtime/KVMessageCenter.h"

#include <gtest/gtest.h>

namespace message_center_test {

using namespace KVRuntime;

namespace {

// Ids run from 1 to count; odd ones are tcfk, even ones xtbg. Messages 1 to 3 are to be reminded
// of and only 2 is read. The id is also the day of November, so a count above 30 would give
// invalid dates.
QList<TKVMessage> messages(int count)
{
    QList<TKVMessage> list;
    for (int i = 1; i <= count; ++i) {
        TKVMessage m;
        m.id = QString::number(i);
        m.title = QStringLiteral("通知%1").arg(i);
        m.bizCode = i % 2 ? QStringLiteral("tcfk") : QStringLiteral("xtbg");
        m.sendTime = QDateTime(QDate(2026, 11, i), QTime(9, 0));
        m.needRemind = i <= 3;
        m.read = i == 2;
        list << m;
    }
    return list;
}

} // namespace

TEST(MessageCenter, QueriesFilterAndPage)
{
    TKVMemoryMessageCenter center;
    ASSERT_TRUE(center.AddMessages(messages(25)));

    TKVMessageList page;
    // Page 3 of 10 skips 20 of the 25 messages and holds 21 to 25, in the order they were added. A
    // readState without a value filters nothing.
    ASSERT_EQ(center.QueryMessages(QStringLiteral("pageNo=3;pageSize=10;readState=;"), page), 0);
    EXPECT_EQ(page.totalCount, 25);
    ASSERT_EQ(page.items.size(), 5);
    EXPECT_EQ(page.items.first().id, QStringLiteral("21"));

    // Of the reminders 1, 2 and 3, message 2 is read, which leaves 2. The code matches in any
    // letter case, on the 12 even ids. The search text is found in the titles of 2 and 20 to 25,
    // which makes 7. Both end days of a date range count.
    EXPECT_EQ(center.QueryCount(QStringLiteral("readState=0;needRemind=1;")), 2);
    EXPECT_EQ(center.QueryCount(QStringLiteral("bizCode=XTBG;")), 12);
    EXPECT_EQ(center.QueryCount(QStringLiteral("searchKey=通知2;")), 7);
    EXPECT_EQ(center.QueryCount(QStringLiteral("startDate=2026-11-24;endDate=2026-11-25;")), 2);

    EXPECT_NE(center.QueryMessages(QStringLiteral("pageNo=0;pageSize=10;"), page), 0);
    EXPECT_FALSE(center.LastError().isEmpty());

    // The unknown id 99 is passed over without an error. Messages 1 and 3 go although they are
    // marked for reminding, so needRemind=0 does not narrow the delete: 25 less 2 is 23.
    ASSERT_EQ(center.DeleteMessages(QStringLiteral("msgID=1,3,99;needRemind=0;")), 0);
    EXPECT_EQ(center.QueryCount(QString()), 23);
}

TEST(MessageCenter, StateListsMarkMessagesAndTellTheListeners)
{
    TKVMemoryMessageCenter center;
    ASSERT_TRUE(center.AddMessages(messages(3)));
    QStringList heard;
    const int registration = center.RegisterStateCallback(
        [&heard](const QString& id, int state) { heard << id + u'=' + QString::number(state); });

    // The first list has bare keys, the second quoted ones. Message 3 becomes read and message 2,
    // read from the start, becomes unread, so one read message is left.
    center.UpdateMessageState(QStringLiteral("[{ID:3,BizCode:\"tcfk\",State:1,StateType:0}]"));
    center.UpdateMessageState(
        QStringLiteral("[{\"ID\":\"2\",\"BizCode\":\"xtbg\",\"State\":0,\"StateType\":0}]"));
    // No message has the id -1, so no listener hears of it.
    center.PostStates(QStringLiteral("[{ID:-1,BizCode:0,State:0,StateType:0}]"));
    EXPECT_EQ(heard, (QStringList{"3=1", "2=0"}));
    EXPECT_EQ(center.QueryCount(QStringLiteral("readState=1;")), 1);

    EXPECT_EQ(center.OpenMessage(QStringLiteral("msgID=1;bizCode=tcfk;")), 0);
    EXPECT_NE(center.OpenMessage(QStringLiteral("msgID=42;")), 0);
    EXPECT_EQ(heard.last(), QStringLiteral("1=1"));
    EXPECT_EQ(center.QueryCount(QStringLiteral("readState=1;")), 2) << "an opened message is read";

    // The state change that follows must not reach the list, which stays at its three entries.
    center.UnregisterCallback(registration);
    center.UpdateMessageState(QStringLiteral("[{ID:1,BizCode:\"tcfk\",State:0,StateType:0}]"));
    EXPECT_EQ(heard.size(), 3);
}

TEST(MessageCenter, ArrivalsFromAWorkerReachTheListenerOnTheMainThread)
{
    TKVMemoryMessageCenter center;
    QThread* listenerThread = nullptr;
    int arrived = 0;
    center.RegisterNewMessageCallback([&](const QList<TKVMessage>& list) {
        listenerThread = QThread::currentThread();
        arrived += int(list.size());
    });
    KVTest::runOnWorker([&center] { EXPECT_TRUE(center.AddMessages(messages(2))); });
    // The wait runs the event loop, so a call queued for this thread can arrive. The counter needs
    // no lock because the listener runs on the thread that reads it.
    ASSERT_TRUE(QTest::qWaitFor([&arrived] { return arrived == 2; }, 5000)) << arrived;
    EXPECT_EQ(listenerThread, QThread::currentThread());
}

TEST(MessageCenter, LoginIsKeptWithoutThePassword)
{
    TKVMemoryMessageCenter center;
    // Both password entries must go, whatever their letter case; the others keep their order.
    center.SetLoginParams(QStringLiteral(
        "taxpayerNo=91110000;user=admin;Password=0a1b2c;password=again;areaCode=1100;"));
    EXPECT_EQ(center.LoginParams(),
              QStringLiteral("taxpayerNo=91110000;user=admin;areaCode=1100;"));
    center.SetMainWnd(QStringLiteral("mainWnd=1234;"));
    EXPECT_EQ(center.MainWnd(), QStringLiteral("1234"));

    auto replacement = std::make_shared<TKVMemoryMessageCenter>();
    Services::SetMessageCenter(replacement);
    EXPECT_EQ(&Services::MessageCenter(), replacement.get());
    // The services outlive this test, so the replacement is withdrawn. The local pointer still
    // holds it, so its address cannot be reused by another centre in the comparison below.
    Services::SetMessageCenter(nullptr);
    EXPECT_NE(&Services::MessageCenter(), replacement.get());
}

} // namespace message_center_test
