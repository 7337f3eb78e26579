// The log viewer over the portal database's operation log: filters with bound values, the
// day bounds, deleting under a permit, and the text and XML exports.
#include "KVTestSupport.h"
#include "ShownText.h"
#include "TitleClick.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"
#include "views/f_LogMgr.h"
#include "views/f_LogMgrForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace logviewer_test {

using namespace LogMgr;

namespace {

// The tests' own SQL names its connection by this alias, so OpenPortalDatabase has to run before
// any ExecSimQuery here, whether through LogDatabase or directly.
const QString kAlias = QLatin1String(KVRuntime::MainAppCon);

// One KV_LOG record, with the fields in the order of the INSERT's placeholders. The literals are
// decoded as UTF-8. No ID is given: the database numbers the rows as they go in, and the deletion
// test relies on the first being 1 and the second 2.
struct Row
{
    const char* time;
    const char* czy;
    const char* type;
    const char* level;
    const char* system;
    const char* message;
};

// A keyed portal database in a fresh installation, filled with rows.
class LogDatabase
{
public:
    // Opens the database and then inserts the rows one by one in list order, so IDs rise with the
    // position in the list. Failures are reported with EXPECT because gtest's fatal assertions
    // cannot be used in a constructor; the test body still runs after one.
    explicit LogDatabase(std::initializer_list<Row> rows)
    {
        QString error;
        EXPECT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
        for (const Row& row : rows) {
            TSimAdoQuery query;
            EXPECT_TRUE(
                ExecSimQuery(kAlias,
                             "INSERT INTO KV_LOG(LOGTIME, CZY, LOGTYPE, LOGLEVEL, ZXTMC, "
                             "MESSAGE) VALUES(?, ?, ?, ?, ?, ?)",
                             {QString::fromUtf8(row.time), QString::fromUtf8(row.czy),
                              QString::fromUtf8(row.type), QString::fromUtf8(row.level),
                              QString::fromUtf8(row.system), QString::fromUtf8(row.message)},
                             query, error, false))
                << error.toStdString();
        }
    }
    // The destructor's body runs before the members are destroyed, so the connections are closed
    // while the installation that holds the database still exists.
    ~LogDatabase() { KVRuntime::CloseAllDBConn(); }

    // Counts the whole table by SQL, past the viewer's filters, so it also sees rows that no list
    // shows. COUNT(*) gives one row even for an empty table, so the field can be read without a
    // check.
    static int count()
    {
        TSimAdoQuery query;
        QString error;
        EXPECT_TRUE(ExecSimQuery(kAlias, "SELECT COUNT(*) AS N FROM KV_LOG", query, error, true));
        return static_cast<int>(query.FieldByName(QStringLiteral("N"))->AsInteger());
    }

private:
    // As a member it is constructed before the constructor's body opens the database, and it
    // outlives the destructor's body.
    KVTest::TempInstallation m_install;
};

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// filter.
QStringList messages(const QList<TLoginfo>& entries)
{
    QStringList texts;
    for (const TLoginfo& e : entries)
        texts << e.message;
    return texts;
}

// A filter for one whole day: begin and end are both inclusive, so the same date in both covers
// midnight to the last second. The other conditions stay at their defaults.
TLogFilter day(const QDate& date)
{
    TLogFilter filter;
    filter.begin = filter.end = date;
    return filter;
}

// Reads raw bytes, so the export tests compare encoding and line ends too. KV_VIEWS_TEST_DATA must
// be a string literal, since it is joined to the slash at compile time.
QByteArray expected(const char* name)
{
    return KVTest::readFile(QStringLiteral(KV_VIEWS_TEST_DATA "/") + QLatin1String(name));
}

} // namespace

// Turns a fresh database back into one of version 1, adds a role to it and opens it again. The
// reopening must bring back the log table and version 2 without touching the role.
TEST(LogViewer, AnEarlierPortalDatabaseGainsTheLogTableAndKeepsItsRows)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    TSimAdoQuery query;
    ASSERT_TRUE(ExecSimQuery(kAlias, "DROP TABLE KV_LOG", query, error, false));
    // The stored version goes back together with the table, so that the reopening has a step from
    // 1 to 2 to make.
    ASSERT_TRUE(ExecSimQuery(kAlias, "PRAGMA user_version = 1", query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias, "INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, ?)",
                             {"GW00001", "出纳"}, query, error, false));
    KVRuntime::CloseAllDBConn();
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    EXPECT_EQ(KVRuntime::PortalSchema::SchemaVersion(kAlias), 2);
    // Appending an entry proves that the table exists again and takes rows, which the version
    // number alone would not show.
    ASSERT_TRUE(AppendLogEntry("admin", "1", "6", "S", "kept", error)) << error.toStdString();
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT JS_MC FROM KV_ROLES", query, error, true));
    // Exactly one role: the inserted row survived, and the upgrade added none of its own.
    EXPECT_EQ(query.RecordCount(), 1);
    // No LogDatabase is used here, so the connections are closed by hand before the installation
    // goes.
    KVRuntime::CloseAllDBConn();
}

// Four rows lie one second either side of each midnight around 12 December: 23:59:59 on the 11th
// and 00:00:00 on the 13th must fall out, 00:00:00 and 23:59:59 on the 12th must stay.
TEST(LogViewer, DayBoundsIncludeTheLastSecondAndStopAtTheNextMidnight)
{
    LogDatabase db({{"2026-12-11 23:59:59", "a", "1", "6", "S", "before"},
                    {"2026-12-12 00:00:00", "a", "1", "6", "S", "midnight"},
                    {"2026-12-12 23:59:59", "a", "1", "6", "S", "last second"},
                    {"2026-12-13 00:00:00", "a", "1", "6", "S", "next day"}});
    QList<TLoginfo> entries;
    QString error;
    ASSERT_TRUE(LoadLogs(day(QDate(2026, 12, 12)), entries, error)) << error.toStdString();
    EXPECT_EQ(messages(entries), (QStringList{"last second", "midnight"})); // newest first
}

TEST(LogViewer, FilterValuesAreBoundSoQuotesMatchLiterally)
{
    // The second row is the control: a condition widened by a stray quote would return it as well.
    LogDatabase db({{"2026-12-12 08:00:00", "O'Brien", "0", "3", "税务'系统", "quoted"},
                    {"2026-12-12 09:00:00", "li", "1", "6", "其他", "plain"}});
    QList<TLoginfo> entries;
    QString error;
    TLogFilter filter = day(QDate(2026, 12, 12));
    // The stored code has no spaces, so a match also shows that the filter trims the text typed
    // around it.
    filter.operatorCode = QStringLiteral("  O'Brien ");
    ASSERT_TRUE(LoadLogs(filter, entries, error)) << error.toStdString();
    EXPECT_EQ(messages(entries), QStringList{"quoted"});

    // A quote that would close the literal and widen the condition matches nothing.
    filter.operatorCode = QStringLiteral("x' OR '1'='1");
    ASSERT_TRUE(LoadLogs(filter, entries, error)) << error.toStdString();
    EXPECT_TRUE(entries.isEmpty());

    // Starting from a new filter drops the operator condition. The three set below are combined
    // with the day, and the loaded entry carries the names of the type and level, not the stored
    // codes 0 and 3.
    filter = day(QDate(2026, 12, 12));
    filter.subSystem = QStringLiteral("税务'系统");
    filter.logType = 0;
    filter.levelCode = QStringLiteral("3");
    ASSERT_TRUE(LoadLogs(filter, entries, error)) << error.toStdString();
    ASSERT_EQ(messages(entries), QStringList{"quoted"});
    EXPECT_EQ(entries[0].logType, QStringLiteral("系统日志"));
    EXPECT_EQ(entries[0].level, QStringLiteral("错误"));

    filter = day(QDate(2026, 12, 12));
    filter.logType = 1;
    ASSERT_TRUE(LoadLogs(filter, entries, error));
    EXPECT_EQ(messages(entries), QStringList{"plain"});
}

// Each level the window offers finds the entries stored with its code, and the list names
// them by that level.
TEST(LogViewer, EachOfferedLevelFindsTheEntriesStoredWithItsCode)
{
    LogDatabase db({{"2026-12-12 08:00:00", "a", "1", "0", "S", "fatal"},
                    {"2026-12-12 08:01:00", "a", "1", "3", "S", "error"},
                    {"2026-12-12 08:02:00", "a", "1", "4", "S", "warning"},
                    {"2026-12-12 08:03:00", "a", "1", "6", "S", "general"},
                    {"2026-12-12 08:04:00", "a", "1", "7", "S", "debug"}});
    Tfrm_Log form;
    // InitLogView already loads the list for the current day, so the date must be replaced before
    // it is called; otherwise the rows of 12 December would not be the ones listed.
    form.today = [] { return QDate(2026, 12, 12); };
    form.InitLogView();
    const struct
    {
        const char* level;
        const char* message;
    } levels[] = {{"致命", "fatal"},
                  {"错误", "error"},
                  {"警告", "warning"},
                  {"一般", "general"},
                  {"调试", "debug"}};
    // The box holds one entry more than the five levels.
    ASSERT_EQ(form.cbxLogLevel->count(), int(std::size(levels)) + 1);
    for (const auto& row : levels) {
        const QString level = QString::fromUtf8(row.level);
        SCOPED_TRACE(row.level);
        // A name missing from the box gives index -1, which leaves the current text empty; the
        // assertion after it then stops the test before a search runs with the wrong level.
        form.cbxLogLevel->setCurrentIndex(form.cbxLogLevel->findText(level));
        ASSERT_EQ(form.cbxLogLevel->currentText(), level);
        form.sBtnFindClick();
        // All five rows are of the same day and differ in level, so a single row left means the
        // level did the filtering. Column 6 holds the message and column 4 the level's name.
        ASSERT_EQ(form.vstLog->topLevelItemCount(), 1);
        EXPECT_EQ(form.vstLog->topLevelItem(0)->text(6), row.message);
        EXPECT_EQ(form.vstLog->topLevelItem(0)->text(4), level);
    }
}

// The dates sit at calendar edges: February 2028 ends on the 29th, the month before January 2027
// is December 2026, and the day before 1 January 2027 is in the old year. Custom proposes the
// first of the month up to today, so 9 June gives 1 to 9 June.
TEST(LogViewer, DateOptions)
{
    const struct
    {
        DateOption option;
        QDate today, begin, end;
    } table[] = {
        {DateOption::ThisMonth, {2028, 2, 10}, {2028, 2, 1}, {2028, 2, 29}},
        {DateOption::LastMonth, {2027, 1, 15}, {2026, 12, 1}, {2026, 12, 31}},
        {DateOption::Yesterday, {2027, 1, 1}, {2026, 12, 31}, {2026, 12, 31}},
        {DateOption::ThisYear, {2027, 6, 1}, {2027, 1, 1}, {2027, 12, 31}},
        {DateOption::Custom, {2027, 6, 9}, {2027, 6, 1}, {2027, 6, 9}},
    };
    for (const auto& row : table) {
        const auto [begin, end] = DateOptionRange(row.option, row.today);
        EXPECT_EQ(begin, row.begin) << int(row.option);
        EXPECT_EQ(end, row.end) << int(row.option);
    }
}

TEST(LogViewer, DeletingNeedsThePermitAndIsItselfLogged)
{
    LogDatabase db({{"2026-12-12 08:00:00", "a", "1", "6", "S", "one"},
                    {"2026-12-12 09:00:00", "a", "1", "6", "S", "two"}});
    // The refused call must leave the table at two rows, which means that neither a row is deleted
    // nor a record of the attempt added.
    const TDeleteResult refused = DeleteLogs({"1", "2"}, "clerk", [] { return false; });
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.deleted.isEmpty());
    EXPECT_EQ(LogDatabase::count(), 2);

    // The default permit asks the operator's role: the system account and the administrator.
    const std::pair<const char*, bool> roles[] = {
        {"GW00001", false}, {"", false}, {"00", false}, {"SYSTEM", true}, {"0", true}};
    // The role is compared as a whole: "0" may delete while "00" and the empty role may not.
    for (const auto& [role, may] : roles) {
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("JS_DM"), role);
        EXPECT_EQ(OperatorMayDeleteLogs(), may) << role;
    }
    // The user information outlives this test, so the role is cleared for those that follow.
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("JS_DM"), QString());

    const TDeleteResult done = DeleteLogs({"2"}, "admin", [] { return true; });
    EXPECT_FALSE(done.refused);
    EXPECT_EQ(done.deleted, QStringList{"2"});
    TSimAdoQuery query;
    QString error;
    // Ordering by ID puts the surviving row first and the record of the deletion after it. Two
    // rows remain because one went and one was added.
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT ID, CZY, MESSAGE FROM KV_LOG ORDER BY ID", query,
                             error, true));
    ASSERT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName("MESSAGE")->AsString(), "one");
    query.Next();
    EXPECT_EQ(query.FieldByName("CZY")->AsString(), "admin");
    EXPECT_EQ(query.FieldByName("MESSAGE")->AsString(), QStringLiteral("删除日志1条，编号：2"));
}

TEST(LogViewer, ExportsMatchTheExpectedFiles)
{
    // The entries are built by hand in the form LoadLogs returns, with names in place of codes, so
    // no database is needed. In the third, "a" and seven two-byte characters make 15 bytes; a cut
    // at 14 would split the last character, so 13 bytes are kept.
    const QList<TLoginfo> entries = {
        {"7", "2026-12-12 23:59:59", "admin", "操作日志", "一般", "系统", "登录成功"},
        // Nine characters of sub-system (18 bytes) keep their first seven in 14 bytes; an
        // unknown level is empty; markup in the message is escaped in XML.
        {"12", "2026-12-12 08:00:00", "O'Brien", "系统日志", "", "一二三四五六七八九",
         "<a & \"b\">"},
        // An odd width boundary inside a character leaves the character out.
        {"3", "2026-12-12 07:00:00", "张三四五六七", "操作日志", "调试", "a一二三四五六七", "x"},
    };
    EXPECT_EQ(ExportText(entries), expected("log_export.txt"));
    EXPECT_EQ(ExportXml(entries), expected("log_export.xml"));
}

TEST(LogViewer, ExportFileNamesAndOverwrite)
{
    // The format's extension is added only when the name does not already end in it, compared
    // without regard to case and kept as typed. Another format's extension counts as part of the
    // name, so "a.xml" saved as text becomes "a.xml.txt".
    const struct
    {
        const char* chosen;
        ExportFormat format;
        const char* file;
    } table[] = {{"a", ExportFormat::Text, "a.txt"},
                 {"a.TXT", ExportFormat::Text, "a.TXT"},
                 {"a.Xml", ExportFormat::Xml, "a.Xml"},
                 {"a.xml", ExportFormat::Text, "a.xml.txt"}};
    for (const auto& row : table)
        EXPECT_EQ(ExportFileName(row.chosen, row.format), QLatin1String(row.file)) << row.chosen;

    KVTest::TempInstallation install(false);
    const QString file = install.file("out.txt");
    ASSERT_TRUE(KVTest::writeFile(file, "old"));
    QString error;
    int asked = 0;
    // The comma expression counts the question and then answers it, here with no. The file exists
    // for both of the first two writes, so the count ends at 2.
    EXPECT_EQ(WriteExport(
                  file, "new", [&] { return ++asked, false; }, error),
              ExportOutcome::Kept);
    EXPECT_EQ(KVTest::readFile(file), "old");
    EXPECT_EQ(WriteExport(
                  file, "new", [&] { return ++asked, true; }, error),
              ExportOutcome::Written);
    EXPECT_EQ(KVTest::readFile(file), "new");
    EXPECT_EQ(asked, 2);
    // The folder does not exist, so there is no file to ask about and no question is supplied; the
    // write itself fails.
    EXPECT_EQ(WriteExport(install.file("missing/dir/x.txt"), "new", {}, error),
              ExportOutcome::Failed);
}

TEST(LogViewer, WindowListsTodayDeletesAndExportsTheSelectedRows)
{
    LogDatabase db({{"2026-12-11 23:59:59", "a", "1", "6", "S", "yesterday"},
                    {"2026-12-12 01:00:00", "a", "1", "6", "S", "r1"},
                    {"2026-12-12 02:00:00", "a", "1", "6", "S", "r2"},
                    {"2026-12-12 03:00:00", "a", "0", "3", "S", "r3"},
                    {"2026-12-12 04:00:00", "a", "1", "6", "S", "r4"},
                    {"2026-12-12 05:00:00", "a", "1", "9", "S", "r5"}});
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), "admin");
    // The recorder answers the window's message boxes with Yes, so the run does not wait for a
    // person, and the second export may replace its file.
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_Log form;
    form.today = [] { return QDate(2026, 12, 12); };
    // The permit is asked while the deletion's waiting text shows.
    QString waitingText;
    form.deletePermit = [&] {
        // The cast gives null when there is no splash window or it is not a label. The text then
        // stays empty and the comparison after the deletion fails.
        if (const auto* splash = qobject_cast<QLabel*>(CurrentSplashStatusWindow());
            splash && splash->isVisible())
            waitingText = splash->text();
        // This permit takes the place of the role check, so the test sets no role.
        return true;
    };
    form.InitLogView();
    ASSERT_EQ(form.vstLog->topLevelItemCount(), 5);
    EXPECT_EQ(form.vstLog->topLevelItem(0)->text(6), "r5");
    // Code 9 belongs to no known level: the row is still listed, with an empty level.
    EXPECT_EQ(form.vstLog->topLevelItem(0)->text(4), "");
    EXPECT_FALSE(form.tbtnDelete->isEnabled());

    form.tbtnFind->click();
    form.resize(900, 420);
    form.show();
    // With the newest first the rows are r5, r4, r3, r2, r1, so indexes 1 and 4 select r4 and r1.
    // Selecting a row also ticks its box.
    form.vstLog->topLevelItem(1)->setSelected(true);
    form.vstLog->topLevelItem(4)->setSelected(true);
    EXPECT_EQ(form.vstLog->topLevelItem(4)->checkState(0), Qt::Checked);
    EXPECT_TRUE(form.tbtnDelete->isEnabled());
    ASSERT_TRUE(form.grab().save(KVTest::outputFolder() + "log_viewer.png"));
    // The buttons sit in the operator field's column; the page's spare width stays right of them.
    const QRect operatorField = form.cbxOperator->geometry();
    EXPECT_EQ(form.sBtnFind->x(), operatorField.x());
    EXPECT_LE(form.sBtnClear->geometry().right(), operatorField.right());

    const QString exported = KVTest::outputFolder() + "log_viewer_export";
    // Removes what an earlier run may have left, so that the first export creates the file and
    // only the second meets an existing one.
    QFile::remove(exported + ".txt");
    // Takes the place of the file dialog: the format goes back through the reference, and the name
    // has no extension, so the export adds ".txt".
    form.chooseExportFile = [&](ExportFormat& format) {
        format = ExportFormat::Text;
        return exported;
    };
    form.ExportLogs();
    const QList<QByteArray> lines = KVTest::readFile(exported + ".txt").split('\n');
    ASSERT_EQ(lines.size(), 5); // header, rule, two rows, end
    EXPECT_TRUE(lines[2].trimmed().endsWith("r4"));
    EXPECT_TRUE(lines[3].trimmed().endsWith("r1"));
    // The file is there: yes to the question replaces it.
    ASSERT_TRUE(KVTest::writeFile(exported + ".txt", "old"));
    form.ExportLogs();
    // Equal content shows that the file was replaced as a whole, with nothing of "old" left and
    // nothing appended. It also shows that the first export kept the selection.
    EXPECT_EQ(KVTest::readFile(exported + ".txt").split('\n'), lines);
    QFile::remove(exported + ".txt");

    // Works on the same two rows, r4 and r1, which are still selected after the exports.
    form.DeleteSelectedLogs();
    QStringList left;
    for (int i = 0; i < form.vstLog->topLevelItemCount(); ++i)
        left << form.vstLog->topLevelItem(i)->text(6);
    // The table holds two more rows by now, the one of 11 December and the record of the deletion;
    // neither belongs to the day listed.
    EXPECT_EQ(left, (QStringList{"r5", "r3", "r2"}));
    EXPECT_EQ(waitingText, QStringLiteral("系统正在进行删除日志操作，请稍等..."));
    // Holds both when there is no splash window and when one exists but is hidden.
    EXPECT_EQ(CurrentSplashStatusWindow() && CurrentSplashStatusWindow()->isVisible(), false);
    EXPECT_FALSE(form.lblNoMatch->isVisible());
    EXPECT_EQ(LogDatabase::count(), 5); // six, less two, plus the record of the deletion

    // The custom option enables the pickers; another disables them again.
    form.cbxDate->setCurrentIndex(5);
    form.cbxDateChange();
    EXPECT_TRUE(form.pnlDateCondition->isEnabled());
    // Custom starts from the first of the window's current month, as DateOptionRange gives it.
    EXPECT_EQ(form.dpBegin->date(), QDate(2026, 12, 1));
    // Index 1 is yesterday, which for a window set to 12 December is the 11th, the day of a single
    // row.
    form.cbxDate->setCurrentIndex(1);
    form.cbxDateChange();
    EXPECT_FALSE(form.pnlDateCondition->isEnabled());
    form.sBtnFindClick();
    ASSERT_EQ(form.vstLog->topLevelItemCount(), 1);
    EXPECT_EQ(form.vstLog->topLevelItem(0)->text(6), "yesterday");
    EXPECT_FALSE(form.lblNoMatch->isVisible());

    // A query that matches nothing says so in the grid.
    form.cbxOperator->setText(QStringLiteral("nobody"));
    form.sBtnFindClick();
    EXPECT_EQ(form.vstLog->topLevelItemCount(), 0);
    EXPECT_TRUE(form.lblNoMatch->isVisible());
    EXPECT_EQ(form.lblNoMatch->text(), QStringLiteral("没有符合条件的日志信息。"));
    ASSERT_TRUE(form.grab().save(KVTest::outputFolder() + "log_viewer_no_match.png"));
    // The operator code lives in the shared user information and is cleared for later tests.
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), QString());
}

// A click on a title sorts by it ascending, another click turns it round, and a click on a
// third title starts that one ascending; letter case plays no part.
TEST(LogViewer, TitleClicksSortWithoutRegardToCase)
{
    // Sorting by character code would put "C" before "a" and "b", so these operators tell the two
    // ways of comparing apart. In the starting order they read a, C, b, which is sorted neither
    // way, so each click has to change the list.
    LogDatabase db({{"2026-12-12 01:00:00", "b", "1", "6", "S", "r1"},
                    {"2026-12-12 02:00:00", "C", "1", "6", "S", "r2"},
                    {"2026-12-12 03:00:00", "a", "1", "6", "S", "r3"}});
    Tfrm_Log form;
    form.today = [] { return QDate(2026, 12, 12); };
    form.InitLogView();
    form.resize(900, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Reads one column from top to bottom, so the result is the order on screen.
    const auto shown = [&](int column) {
        QStringList texts;
        for (int row = 0; row < form.vstLog->topLevelItemCount(); ++row)
            texts << form.vstLog->topLevelItem(row)->text(column);
        return texts;
    };
    ASSERT_EQ(shown(6), QStringList({"r3", "r2", "r1"}));

    KVTest::clickTitle(form.vstLog->header(), 2);
    EXPECT_EQ(shown(2), QStringList({"a", "b", "C"}));
    KVTest::clickTitle(form.vstLog->header(), 2);
    EXPECT_EQ(shown(2), QStringList({"C", "b", "a"}));
    // The operator column was left descending; the message column must still begin ascending.
    KVTest::clickTitle(form.vstLog->header(), 6);
    EXPECT_EQ(shown(6), QStringList({"r1", "r2", "r3"}));
}

// A logged message may hold any text (a server's answer, a file name): clicking a long one shows
// it in a tool tip as written, never as markup.
TEST(LogViewer, AClickedLongMessageShowsAsWrittenInItsToolTip)
{
    // Shown as rich text, the tags would vanish and "&amp;" would turn into a plain ampersand, so
    // any interpretation changes the text compared below.
    const char* const markup = "<h1>服务器返回</h1><img src=\"file:///etc/passwd\">"
                               "<a href=\"https://127.0.0.1/\">详情</a> 1 < 2 &amp; done";
    LogDatabase db({{"2026-12-12 01:00:00", "a", "1", "6", "S", markup},
                    {"2026-12-12 02:00:00", "a", "1", "6", "S", "<b>短</b>"}});
    Tfrm_Log form;
    form.today = [] { return QDate(2026, 12, 12); };
    form.InitLogView();
    ASSERT_EQ(form.vstLog->topLevelItemCount(), 2);
    form.resize(900, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The long message is the older of the two, so it is the second row.
    QTreeWidgetItem* item = form.vstLog->topLevelItem(1);
    ASSERT_EQ(item->text(6), QString::fromUtf8(markup));
    // The signal is emitted directly, which reaches the click handler without depending on where
    // the cell is drawn.
    emit form.vstLog->itemClicked(item, 6);
    // The text is checked twice: as the tool tip kept on the list, and below as the one QToolTip
    // has on screen.
    EXPECT_EQ(KVTest::shownToolTip(form.vstLog), QString::fromUtf8(markup));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(KVTest::shownToolTip(QToolTip::text()), QString::fromUtf8(markup));

    // A short message needs no tool tip.
    emit form.vstLog->itemClicked(form.vstLog->topLevelItem(0), 6);
    EXPECT_TRUE(form.vstLog->toolTip().isEmpty());
    // QToolTip is shared by the whole application, so the tip is hidden before the next test.
    QToolTip::hideText();
}

} // namespace logviewer_test
