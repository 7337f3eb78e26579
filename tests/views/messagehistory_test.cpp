// The module log, the plain parameter texts and the message-history presenter over a message
// centre.
#include "KVForwardingMessageCentre.h"
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "ShownText.h"
#include "TitleClick.h"

#include "core/Gbk.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVServices.h"
#include "views/f_FrmHistoryMessage.h"
#include "views/f_HistoryMessage.h"
#include "views/f_ModuleLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <gtest/gtest.h>

namespace messagehistory_test {

using namespace HistoryMessage;
using KVRuntime::TKVMessage;

namespace {

// Points the module log at the test's installation for the life of the object.
class ModuleLogScope
{
public:
    ModuleLogScope() { ModuleLog::SetModuleLogFolder(m_install.file("ModLog")); }
    ~ModuleLogScope() { ModuleLog::SetModuleLogFolder(QString()); }
    QString file() const { return ModuleLog::DefaultModuleLogFile(KVRuntime::ChinaNow()); }
    QString text() const { return Gbk::decode(KVTest::readFile(file())); }

private:
    KVTest::TempInstallation m_install{false};
};

// The in-memory centre whose opens, queries and deletes can be made to fail.
class FailingCenter : public KVTest::ForwardingMessageCentre
{
public:
    bool failOpen = false, failQuery = false, failDelete = false;
    QStringList states;
    int queries = 0;

    QString LastError() const override { return QStringLiteral("centre down"); }
    int QueryMessages(const QString& query, KVRuntime::TKVMessageList& messages) override
    {
        ++queries;
        return failQuery ? -1 : m_memory.QueryMessages(query, messages);
    }
    void UpdateMessageState(const QString& stateList) override
    {
        states << stateList;
        m_memory.UpdateMessageState(stateList);
    }
    int OpenMessage(const QString& params) override
    {
        return failOpen ? -1 : m_memory.OpenMessage(params);
    }
    int DeleteMessages(const QString& params) override
    {
        return failDelete ? -1 : m_memory.DeleteMessages(params);
    }
};

QList<TKVMessage> messages(int count, const QString& bizCode = QStringLiteral("tzgg"))
{
    QList<TKVMessage> list;
    for (int i = 1; i <= count; ++i) {
        TKVMessage m;
        m.id = QString::number(i);
        m.content = QStringLiteral("消息%1").arg(i);
        m.bizCode = bizCode;
        m.processType = QStringLiteral("10");
        m.needRemind = true;
        m.sendTime = QDateTime(QDate(2026, 12, 1 + i % 20), QTime(9, 0));
        list << m;
    }
    return list;
}

const QDate kStart(2026, 12, 1), kEnd(2026, 12, 31);

// The notices a caller asks for, over December.
THistoryParams noticesOfDecember()
{
    THistoryParams params = ParseHistoryParams("[[bizCode:,processType:10,needRemind:1]]");
    params.startDate = kStart;
    params.endDate = kEnd;
    return params;
}

} // namespace

TEST(ModuleLog, LinesAreFlattenedStampedAndMonthly)
{
    ModuleLogScope scope;
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 12), QTime(13, 30, 5), Qt::UTC));
    ModuleLog::WriteModuleLog(QStringLiteral("a\r\n\nb"));
    ModuleLog::WriteModuleLog(QString());
    EXPECT_TRUE(scope.file().endsWith(QStringLiteral("_日志_202612.log")));
    EXPECT_EQ(scope.text(),
              QStringLiteral("【2026-12-12 21:30:05】a  b\r\n【2026-12-12 21:30:05】\r\n"));
    const QString december = scope.file();
    clock.set(QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC));
    ModuleLog::WriteModuleLog(QStringLiteral("x"));
    EXPECT_NE(scope.file(), december);
    EXPECT_EQ(scope.text(), QStringLiteral("【2027-01-01 08:00:00】x\r\n"));
    EXPECT_EQ(Gbk::decode(KVTest::readFile(december)).count(QStringLiteral("\r\n")), 2);
}

TEST(ModuleLog, AFailedWriteNeverReachesTheCaller)
{
    KVTest::TempInstallation install(false);
    ASSERT_TRUE(KVTest::writeFile(install.file("blocker"), "file, not a folder"));
    ModuleLog::WriteModuleLog(QStringLiteral("lost"), install.file("blocker/sub/x.log"));
    EXPECT_FALSE(QFile::exists(install.file("blocker/sub/x.log")));
}

TEST(ModuleLog, ParameterItemsMatchWholeNames)
{
    const struct
    {
        const char* params;
        const char* key;
        const char* value;
    } get[] = {{"msginfo=hello", "msginfo", "hello"},
               {"msginfo=;x=1", "msginfo", ""},
               {"x=1;", "msginfo", ""},
               {"xmsginfo=wrong;msginfo=right;", "msginfo", "right"},
               {"a=1;b=2", "b", "2"},
               {";a=1", "a", "1"},
               {"a=1", "", ""}};
    for (const auto& row : get)
        EXPECT_EQ(ModuleLog::GetRawParamValue(row.params, row.key), QString::fromUtf8(row.value))
            << row.params << " " << row.key;

    const struct
    {
        const char* params;
        const char* key;
        const char* value;
        const char* result;
    } set[] = {{"a=1;b=2;", "a", "9", "a=9;b=2;"},
               {"a=1;b=2;", "c", "3", "a=1;b=2;c=3;"},
               {"a=1", "a", "2", "a=2"},
               {"ba=1;", "a", "2", "ba=1;a=2;"},
               {"a=1;", "", "2", "a=1;"}};
    for (const auto& row : set) {
        QString params = QString::fromUtf8(row.params);
        ModuleLog::SetWideParamValue(params, row.key, row.value);
        EXPECT_EQ(params, QString::fromUtf8(row.result)) << row.params << " " << row.key;
    }
}

TEST(HistoryMessage, CallerParametersKeywordsAndMonths)
{
    const THistoryParams bracketed =
        ParseHistoryParams("x[[bizCode:abc,processType:10,needRemind:1,searchKey:税]]y");
    EXPECT_EQ(bracketed.bizCode, "abc");
    EXPECT_EQ(bracketed.processType, "10");
    EXPECT_TRUE(bracketed.needRemind);
    EXPECT_EQ(bracketed.searchKey, QStringLiteral("税"));
    EXPECT_EQ(CaptionFor(bracketed.processType, {}), QStringLiteral("更多通知公告"));
    EXPECT_EQ(CaptionFor("20", "自定"), QStringLiteral("自定"));
    const THistoryParams plain = ParseHistoryParams("processType=30;startDate=2026-11-02;");
    EXPECT_FALSE(plain.needRemind);
    EXPECT_EQ(plain.startDate, QDate(2026, 11, 2));
    EXPECT_EQ(CaptionFor(plain.processType, {}), QStringLiteral("历史消息提醒"));

    for (const char* refused : {"select", "ORDER", "a(b", "x;y", "（", "k=v", "union all"})
        EXPECT_TRUE(HasIllegalKeyword(QString::fromUtf8(refused))) << refused;
    for (const char* accepted : {"", "增值税", "申报"})
        EXPECT_FALSE(HasIllegalKeyword(QString::fromUtf8(accepted))) << accepted;

    const QStringList months = MonthTexts(QDate(2026, 2, 15));
    ASSERT_EQ(months.size(), 24);
    EXPECT_EQ(months.first(), QStringLiteral("2026年02月"));
    EXPECT_EQ(months[2], QStringLiteral("2025年12月"));
    EXPECT_EQ(MonthPeriod(QStringLiteral("2028年02月"), {}),
              std::make_pair(QDate(2028, 2, 1), QDate(2028, 2, 29)));
    EXPECT_EQ(MonthPeriod(QStringLiteral("坏"), QDate(2026, 12, 12)),
              std::make_pair(QDate(2026, 12, 12), QDate(2026, 12, 31)));
    EXPECT_EQ(ShortContent(QString(28, 'a')), QString(28, 'a'));
    EXPECT_EQ(ShortContent(QString(29, 'a')), QString(28, 'a') + "...");
}

TEST(HistoryMessage, PagingOverTheMessageCentre)
{
    ModuleLogScope log;
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(25)));
    THistoryParams params;
    params.needRemind = false;
    THistoryMessagePresenter presenter(center, params);
    EXPECT_EQ(presenter.PageInfo(), QStringLiteral("显示 0 - 0 条，共 0 条结果"));
    ASSERT_TRUE(presenter.SetSearch(KeywordPlaceholder, kStart, kEnd));
    ASSERT_TRUE(presenter.GotoPage(1));
    EXPECT_EQ(presenter.PageCount(), 3);
    EXPECT_FALSE(presenter.LastQuery().contains("needRemind"));
    ASSERT_TRUE(presenter.GotoPage(3));
    EXPECT_EQ(presenter.Messages().size(), 5);
    EXPECT_EQ(presenter.PageInfo(), QStringLiteral("显示 21 - 25 条，共 25 条结果"));

    // A failing query keeps the page shown and is logged with the centre's error.
    center.failQuery = true;
    EXPECT_FALSE(presenter.GotoPage(2));
    EXPECT_EQ(presenter.CurrentPage(), 3);
    EXPECT_EQ(presenter.Messages().size(), 5);
    EXPECT_TRUE(log.text().contains("[TfrmHistoryMessage.UpdatePageMessageInfo]centre down"));
    center.failQuery = false;

    // Deleting the whole last page reloads the one before it.
    ASSERT_TRUE(presenter.DeleteRows({0, 1, 2, 3, 4}));
    EXPECT_EQ(presenter.CurrentPage(), 2);
    EXPECT_EQ(presenter.Total(), 20);
    // Deleting part of a page that is not the last reloads it.
    ASSERT_TRUE(presenter.DeleteRows({0}));
    EXPECT_EQ(presenter.CurrentPage(), 2);
    EXPECT_EQ(presenter.Messages().size(), 9);

    center.failDelete = true;
    EXPECT_FALSE(presenter.DeleteRows({0}));
    EXPECT_EQ(presenter.Total(), 19);

    // Keyword refused before any query; a keyword narrows the query.
    EXPECT_FALSE(presenter.SetSearch("or", kStart, kEnd));
    ASSERT_TRUE(presenter.SetSearch(QStringLiteral(" 消息2 "), kStart, kEnd));
    ASSERT_TRUE(presenter.GotoPage(1));
    EXPECT_EQ(presenter.Total(), 2); // 消息2 and 消息20 are left; 消息21..25 were deleted
}

// Ten page buttons: the window moves on at the page after its last button and back at the page
// before its first.
TEST(HistoryMessage, PageButtonWindowTurnsAtItsEdges)
{
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(215)));
    THistoryMessagePresenter presenter(center, {});
    ASSERT_TRUE(presenter.SetSearch({}, kStart, kEnd));
    const std::pair<int, int> steps[] = {{1, 1},   {10, 1},  {11, 11}, {20, 11}, {21, 21},
                                         {22, 21}, {20, 11}, {11, 11}, {10, 1},  {1, 1}};
    for (const auto& [page, firstButton] : steps) {
        ASSERT_TRUE(presenter.GotoPage(page));
        EXPECT_EQ(presenter.FirstPageButton(), firstButton) << "page " << page;
    }
    EXPECT_EQ(presenter.PageCount(), 22);
}

TEST(HistoryMessage, DeletingTheOnlyPageShowsNoResults)
{
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(3)));
    THistoryParams params;
    params.needRemind = true;
    THistoryMessagePresenter presenter(center, params);
    ASSERT_TRUE(presenter.SetSearch({}, kStart, kEnd));
    ASSERT_TRUE(presenter.GotoPage(1));
    EXPECT_TRUE(presenter.LastQuery().contains("needRemind=1;"));
    const int queried = center.queries;
    ASSERT_TRUE(presenter.DeleteRows({0, 1, 2}));
    // Page 0: the list is emptied without asking the centre again.
    EXPECT_EQ(center.queries, queried);
    EXPECT_LE(presenter.CurrentPage(), 0);
    EXPECT_TRUE(presenter.Messages().isEmpty());
    EXPECT_EQ(presenter.PageCount(), 0);
    EXPECT_EQ(presenter.Total(), 0);
    EXPECT_EQ(presenter.PageInfo(), QStringLiteral("显示 0 - 0 条，共 0 条结果"));
    // A later search that finds one message has its page again.
    ASSERT_TRUE(center.AddMessages(messages(1)));
    ASSERT_TRUE(presenter.GotoPage(1));
    EXPECT_EQ(presenter.PageCount(), 1);
}

TEST(HistoryMessage, ReadMarksFollowOnlySuccessfulOpens)
{
    ModuleLogScope log;
    FailingCenter center;
    QList<TKVMessage> list = messages(1, "tcfk") + messages(1, "other");
    list[1].id = QStringLiteral("2");
    list << messages(1, "xtbg");
    list[2].id = QStringLiteral("3");
    list[2].funcParam = QString::fromLatin1(QByteArray("01001-01").toBase64());
    ASSERT_TRUE(center.AddMessages(list));
    THistoryMessagePresenter presenter(center, {});
    ASSERT_TRUE(presenter.SetSearch({}, kStart, kEnd));
    ASSERT_TRUE(presenter.GotoPage(1));
    ASSERT_EQ(presenter.Messages().size(), 3);
    auto rowOf = [&](const QString& biz) {
        for (int i = 0; i < presenter.Messages().size(); ++i)
            if (presenter.Messages()[i].bizCode == biz)
                return i;
        return -1;
    };

    QStringList ran;
    int answer = -1;
    const TFuncRunner runner = [&](const QString& code, QString& params) {
        ran << code + "|" + params;
        return answer;
    };
    // A function that fails to open leaves the message unread and the centre untold.
    EXPECT_FALSE(presenter.OpenMessage(rowOf("tcfk"), runner));
    EXPECT_FALSE(presenter.Messages()[rowOf("tcfk")].read);
    EXPECT_TRUE(center.states.isEmpty());
    answer = 0;
    EXPECT_TRUE(presenter.OpenMessage(rowOf("tcfk"), runner));
    EXPECT_TRUE(presenter.Messages()[rowOf("tcfk")].read);
    EXPECT_EQ(center.states, QStringList{R"([{"BizCode":"tcfk","ID":1,"State":1,"StateType":0}])"});
    EXPECT_EQ(ran.last(), "01004-02-01|msgID=1;bizCode=tcfk;");

    // The message's own code runs only as a function of the table.
    const qsizetype asked = ran.size();
    EXPECT_FALSE(presenter.OpenMessage(rowOf("xtbg"), runner));
    EXPECT_EQ(ran.size(), asked);
    EXPECT_FALSE(presenter.Messages()[rowOf("xtbg")].read);
    RecordingFunc configured(QStringLiteral("01001-01"));
    EXPECT_TRUE(presenter.OpenMessage(rowOf("xtbg"), runner));
    EXPECT_EQ(ran.last(), "01001-01|msgID=3;bizCode=xtbg;");

    center.failOpen = true;
    EXPECT_FALSE(presenter.OpenMessage(rowOf("other"), runner));
    EXPECT_FALSE(presenter.Messages()[rowOf("other")].read);
    EXPECT_TRUE(log.text().contains("centre down"));
    center.failOpen = false;
    EXPECT_TRUE(presenter.OpenMessage(rowOf("other"), runner));
    EXPECT_TRUE(presenter.Messages()[rowOf("other")].read);
}

TEST(HistoryMessage, WindowPagesDeletesAndChoosesMonths)
{
    ModuleLogScope log;
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC));
    FailingCenter center;
    QList<TKVMessage> list = messages(25);
    list[0].content = QStringLiteral("关于2026年度企业所得税汇算清缴申报期限的通知，请及时办理");
    list[0].typeName = QStringLiteral("通知公告");
    list[1].read = true;
    ASSERT_TRUE(center.AddMessages(list));
    const THistoryParams params = noticesOfDecember();
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    TfrmHistoryMessage form(center, params);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("更多通知公告"));
    EXPECT_FALSE(form.btnDelete->isHidden());
    ASSERT_TRUE(form.btnSearchClick());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.vstInfo->topLevelItemCount(), 10);
    EXPECT_EQ(form.vstInfo->topLevelItem(0)->text(2), ShortContent(list[0].content));
    EXPECT_EQ(form.lblPageInfo->text(), QStringLiteral("显示 1 - 10 条，共 25 条结果"));
    EXPECT_TRUE(form.grab().save(KVTest::outputFolder() + "message_history.png"));

    // Three pages, three page buttons.
    const auto pagesShown = [&form] {
        return std::count_if(form.pageButtons.begin(), form.pageButtons.end(),
                             [](const QPushButton* button) { return !button->isHidden(); });
    };
    EXPECT_EQ(pagesShown(), 3);
    form.pageButtons[2]->click();
    EXPECT_EQ(form.lblPageInfo->text(), QStringLiteral("显示 21 - 25 条，共 25 条结果"));
    EXPECT_FALSE(form.pageButtons[3]->isEnabled());
    EXPECT_EQ(form.vstInfo->topLevelItem(5)->text(2), QString());

    // All five of the last page checked and deleted: page 2 comes back.
    form.cbxSelAll->click();
    form.btnDeleteClick();
    EXPECT_EQ(form.Presenter().CurrentPage(), 2);
    EXPECT_FALSE(form.cbxSelAll->isChecked()) << "the rows shown now are not ticked";
    EXPECT_EQ(form.lblPageInfo->text(), QStringLiteral("显示 11 - 20 条，共 20 条结果"));

    // A refused keyword shows the message and runs no query.
    const QString before = form.Presenter().LastQuery();
    const size_t asked = boxes.requests().size();
    form.edtSearch->setText(QStringLiteral("order"));
    EXPECT_FALSE(form.btnSearchClick());
    ASSERT_EQ(boxes.requests().size(), asked + 1);
    EXPECT_EQ(boxes.requests().back().text, IllegalKeywordMessage);
    EXPECT_EQ(form.Presenter().LastQuery(), before);
    form.edtSearch->clear();

    // Choosing the previous month from the drop-down searches that month (no messages there):
    // the picker and then the month clicked through the window, as a person clicks them.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto clickAt = [&form](QWidget* control, QPoint at) {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, control->mapTo(&form, at));
    };
    QTimer::singleShot(50, &form, [&] {
        QListWidget* list = form.monthList;
        clickAt(list->viewport(), list->visualItemRect(list->item(1)).center());
    });
    // A drop-down that swallowed the click is closed, so that the test ends.
    QTimer::singleShot(3000, &form, [&] {
        if (form.monthList->isVisible())
            QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    });
    clickAt(form.lblCalendar, form.lblCalendar->rect().center());
    EXPECT_TRUE(form.lblCalendar->text().startsWith(form.monthList->item(1)->text()));
    EXPECT_EQ(form.Presenter().Total(), 0);
    // No messages: the first page alone.
    EXPECT_EQ(pagesShown(), 1);
    EXPECT_TRUE(form.grab().save(KVTest::outputFolder() + "message_history_empty.png"));
}

// "Select all" goes off when a row is unticked, and stays on whatever else changes in the rows,
// such as a message opened from its cell.
TEST(HistoryMessage, SelectAllFollowsOnlyTheRowsTicks)
{
    ModuleLogScope log;
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(3, QStringLiteral("tcfk"))));
    const THistoryParams params = noticesOfDecember();
    TfrmHistoryMessage form(center, params);
    form.runFunction = [](const QString&, QString&) { return 0; };
    ASSERT_TRUE(form.btnSearchClick());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    KVTest::clickThroughWindow(form.cbxSelAll);
    ASSERT_TRUE(form.cbxSelAll->isChecked());
    QTreeWidgetItem* first = form.vstInfo->topLevelItem(0);
    const QRect message = form.vstInfo->visualItemRect(first).intersected(
        QRect(form.vstInfo->header()->sectionViewportPosition(2), 0,
              form.vstInfo->header()->sectionSize(2), 100000));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.vstInfo->viewport()->mapTo(&form, message.center()));
    ASSERT_TRUE(form.Presenter().Messages()[0].read);
    EXPECT_TRUE(form.cbxSelAll->isChecked());
    first->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(form.cbxSelAll->isChecked());
}

// A click on a title orders the page's messages by it without regard to case, a second click
// turns the order round, and the empty rows stay below; a page loaded again starts unsorted.
TEST(HistoryMessage, TitleClicksSortThePageAndANewPageStartsUnsorted)
{
    ModuleLogScope log;
    FailingCenter center;
    QList<TKVMessage> list = messages(3);
    const QStringList types{"b", "C", "a"};
    for (int i = 0; i < 3; ++i)
        list[i].typeName = types[i];
    ASSERT_TRUE(center.AddMessages(list));
    const THistoryParams params = noticesOfDecember();
    TfrmHistoryMessage form(center, params);
    ASSERT_TRUE(form.btnSearchClick());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto clickType = [&] { KVTest::clickTitle(form.vstInfo->header(), 1); };
    const auto shownTypes = [&] {
        QStringList shown;
        for (int row = 0; row < form.vstInfo->topLevelItemCount(); ++row)
            shown << form.vstInfo->topLevelItem(row)->text(1);
        return shown;
    };
    const QStringList empty(7, QString());

    clickType();
    EXPECT_EQ(shownTypes(), QStringList({"a", "b", "C"}) + empty);
    KVTest::clickThroughWindow(form.btnSearch);
    ASSERT_EQ(shownTypes(), types + empty);
    clickType();
    EXPECT_EQ(shownTypes(), QStringList({"a", "b", "C"}) + empty);
    clickType();
    EXPECT_EQ(shownTypes(), QStringList({"C", "b", "a"}) + empty);
}

// By the keys alone: Tab to the month picker, Space drops the month list, Down and Enter
// choose; Enter in the keyword field searches once, so a refused keyword is told once.
TEST(HistoryMessage, MonthsAndSearchesByTheKeys)
{
    ModuleLogScope log;
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC));
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(3)));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
    TfrmHistoryMessage form(center, ParseHistoryParams(QString()));
    form.btnSearchClick();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    ASSERT_EQ(QApplication::focusWidget(), form.edtSearch);

    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form.lblCalendar);
    QTimer::singleShot(50, &form, [&] {
        EXPECT_EQ(QApplication::focusWidget(), form.monthList) << "the dropped list takes the keys";
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
    });
    QTimer::singleShot(3000, &form, [&] {
        if (form.monthList->isVisible())
            QTest::keyClick(window, Qt::Key_Escape);
    });
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(form.lblCalendar->text().startsWith(form.monthList->item(1)->text()));
    EXPECT_EQ(center.queries, 2) << "the chosen month searched once";
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.lblCalendar) << "the keys come back";

    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.edtSearch);
    for (const char key : {'o', 'r', 'd', 'e', 'r'})
        QTest::keyClick(window, key);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().back().text, IllegalKeywordMessage);
}

TEST(HistoryMessage, WindowOpensOnTheKeywordField)
{
    // The month picker comes first but is no field: typing goes to the keyword, Enter searches.
    ModuleLogScope log;
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC));
    FailingCenter center;
    ASSERT_TRUE(center.AddMessages(messages(3)));
    TfrmHistoryMessage form(center, ParseHistoryParams(QString()));
    form.btnSearchClick();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The skin's work on the show, a moment after it, leaves the keys where they are.
    QTest::qWait(200);
    ASSERT_EQ(QApplication::focusWidget(), form.edtSearch);
    // In the middle of the work area, as the other windows of the suite open.
    EXPECT_EQ(form.frameGeometry().center(), form.screen()->availableGeometry().center());
    // Below the skin's caption and inside its border the client area is 742 × 472, and fixed.
    EXPECT_EQ(form.contentsRect().size(), QSize(742, 472));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    QTest::keyClicks(form.edtSearch, QStringLiteral("tax"));
    QTest::keyClick(form.edtSearch, Qt::Key_Return);
    EXPECT_TRUE(form.Presenter().LastQuery().contains(QStringLiteral("tax")))
        << form.Presenter().LastQuery().toStdString();
}

// A message's text comes from the message centre: its tool tip shows it as written, whatever
// markup it carries, and even when it is short enough to show in full.
TEST(HistoryMessage, ToolTipsShowTheMessageAsWritten)
{
    ModuleLogScope log;
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC));
    FailingCenter center;
    QList<TKVMessage> list = messages(3);
    list[0].content = QStringLiteral("<b>缴税</b>提醒<img src=\"file:///etc/passwd\">"
                                     "<a href=\"https://127.0.0.1/\">点此办理</a>");
    list[1].content = QStringLiteral("<i>短</i>");
    list[2].content = QStringLiteral("1 < 2 && 3 > 2 &amp;");
    ASSERT_TRUE(center.AddMessages(list));
    const THistoryParams params = noticesOfDecember();
    TfrmHistoryMessage form(center, params);
    ASSERT_TRUE(form.btnSearchClick());
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << KVTest::shownToolTip(form.vstInfo->topLevelItem(row)->toolTip(2));
    QStringList written;
    for (const TKVMessage& m : form.Presenter().Messages())
        written << m.content;
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(shown, written);
}

} // namespace messagehistory_test
