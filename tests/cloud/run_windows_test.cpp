// The windows of the backup and restore runs: the period window's summary, checks, year loads
// and runs; the range window that ends only with a choice; the conflict question's buttons; and
// pictures of each for a look.
#include "KVTestSupport.h"
#include "cloud/CloudRunWindows.h"
#include "cloud/CloudValidateDialog.h"
#include "cloud/RtfSubset.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace run_windows_test {

using namespace Cloud;

namespace {

RestoreInfoList SampleRows()
{
    // The number is the relation between local and cloud data: 3 and 4 count as backed up, 4 with
    // differing sides, and 5 as not backed up. The last field is the check mark, which the window
    // sets anew.
    return {{"202401", "2024-02-01 10:00", 3, false},
            {"202402", "2024-03-01 09:30", 4, true},
            {"202403", "", 5, false},
            {"2023", "", 5, false}};
}

TEST(CloudPeriodWindow, SummaryCountsBackedUpRowsAndNamesEmptyYears)
{
    const QString backup = RtfToHtml(PeriodWindowSummary("某公司", true, SampleRows(), false));
    EXPECT_TRUE(backup.contains(QStringLiteral("4个税款所属期"))) << backup.toStdString();
    // The count and the rest of the sentence have different formatting and so lie in two spans;
    // the expected text has to run across the tags between them. Two of the four rows are backed
    // up, those with relation 3 and 4.
    EXPECT_TRUE(backup.contains(QStringLiteral("2个税款所属期</span><span style=\"font-size:9pt;"
                                               "color:#000000;\">的数据在云端已有备份。")))
        << backup.toStdString();
    EXPECT_TRUE(backup.contains(QStringLiteral("的数据在云端没有备份。")));
    const QString restore = RtfToHtml(PeriodWindowSummary("某公司", false, SampleRows(), false));
    EXPECT_TRUE(restore.contains(QStringLiteral("在云端共备份了"))) << restore.toStdString();
    // Only the part of the sentence that has periods is said.
    const RestoreInfoList none{{"202403", "", 5, false}}, all{{"202401", "", 3, false}};
    // The relation decides, not the time: the single row of the other list has no backup time but
    // relation 3, and it counts as backed up.
    const QString noneBackedUp = RtfToHtml(PeriodWindowSummary("某公司", true, none, false));
    EXPECT_FALSE(noneBackedUp.contains(QStringLiteral("已有备份"))) << noneBackedUp.toStdString();
    const QString allBackedUp = RtfToHtml(PeriodWindowSummary("某公司", true, all, false));
    EXPECT_FALSE(allBackedUp.contains(QStringLiteral("没有备份"))) << allBackedUp.toStdString();

    const struct
    {
        // A failed query and an empty year both come without rows, so the flag is needed to tell
        // them apart. When it is set, the failure text replaces the one for an empty year.
        bool backup, failed;
        const char* text;
    } empty[] = {{true, false, "]当前年无数据可以备份。"},
                 {false, false, "]当前年云端未备份数据。"},
                 {true, true, "]获取云端备份信息失败。"}};
    for (const auto& c : empty)
        EXPECT_TRUE(RtfToHtml(PeriodWindowSummary("某公司", c.backup, {}, c.failed))
                        .contains(QString::fromUtf8(c.text)))
            << c.text;
    // The start of the summary is cut to 90 characters.
    EXPECT_FALSE(
        PeriodWindowSummary(QString(200, u'名'), true, {}, false).contains(QString(90, u'名')));
}

// A company's name is text whatever characters it holds: the window's summary shows it as it
// stands, never as formatting, groups or line breaks.
TEST(CloudPeriodWindow, TheCompanyNameShowsAsItStands)
{
    // The name holds what RTF would act on: a brace that closes a group too early, a bold group in
    // large type, a paragraph break, a coded character and a last backslash that would swallow the
    // bracket set after the name.
    const QString name = QStringLiteral("某}公司{\\b\\fs72 大字}\\par 次行\\'41\\");
    for (const bool backup : {true, false}) {
        CloudDataRestoreDialog window(
            backup, name, SampleRows(), 2024, [](bool, const RestoreInfoList&) { return true; },
            nullptr);
        const auto* summary = window.findChild<QTextBrowser*>(QStringLiteral("RichEdit1"));
        ASSERT_NE(summary, nullptr);
        // The plain text is what the user reads. Any part of the name taken as formatting would be
        // missing from it, so the comparison with the full name finds every escape left out.
        const QString shown = summary->toPlainText();
        EXPECT_TRUE(shown.startsWith(u'[' + name + u']')) << shown.toStdString();
    }
}

TEST(CloudPeriodWindow, ChecksOnlyRowsWithoutDataOnTheTargetSide)
{
    QStringList checked;
    // The check marks passed in are replaced: a and b come in checked and lose it, c and d come in
    // unchecked and gain it. Relations 0 and 1 start unchecked, 2 and 5 checked.
    for (const RestoreInfo& row : WithInitialChecks(
             {{"a", "", 0, true}, {"b", "", 1, true}, {"c", "", 2, false}, {"d", "", 5, false}}))
        if (row.checked)
            checked << row.period;
    EXPECT_EQ(checked, QStringList({"c", "d"}));
}

TEST(CloudPeriodWindow, LoadsOtherYearsRunsAndReloadsAfterASuccessfulRun)
{
    QList<int> loads;
    // The loader below reads this flag by reference, so the test can make a later load fail
    // without building a new window.
    bool loadSucceeds = true;
    RestoreInfoList ran;
    CloudDataRestoreDialog window(
        true, QStringLiteral("深圳云测试有限公司"), SampleRows(), 2024,
        [&](bool backup, const RestoreInfoList& rows) {
            EXPECT_TRUE(backup);
            ran = rows;
            return true;
        },
        [&](bool, int year, RestoreInfoList& rows) {
            loads << year;
            rows = SampleRows();
            return loadSucceeds;
        });
    ASSERT_EQ(window.tree()->topLevelItemCount(), 4);
    EXPECT_EQ(window.tree()->topLevelItem(1)->text(1), QStringLiteral("与云端不一致"));
    // This row was passed in as checked, yet its relation is 4: the window works out its own first
    // check marks, and a period whose sides differ is left for the user to choose.
    EXPECT_EQ(window.tree()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    // Only the relation of a period whose two sides differ is red.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(window.tree()->topLevelItem(row)->foreground(1).color(),
                  row == 1 ? QColor(Qt::red) : QColor(Qt::black))
            << row;
    window.show();
    EXPECT_TRUE(window.grab().save(KVTest::outputFolder() + "/cloud_period_backup.png"));

    // Checking a row in the tree checks it for the run; after the run the year reloads.
    window.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window.run();
    // The run gets all four rows with their marks, not only the checked ones, so the callback
    // itself has to pass over the unchecked rows.
    ASSERT_EQ(ran.size(), 4);
    EXPECT_TRUE(ran[0].checked);
    EXPECT_FALSE(ran[1].checked);
    // The rows for 2024 came through the constructor without a load. The one load seen here is the
    // refresh that follows the successful run.
    EXPECT_EQ(loads, QList<int>({2024}));
    EXPECT_EQ(window.loadedYear(), 2024);

    // The loaded year again: nothing. Another year that fails: empty, and it may be chosen again.
    window.yearChanged();
    EXPECT_EQ(loads.size(), 1);
    loadSucceeds = false;
    // Choosing another entry of the box starts the load by itself. The loader fills in its rows
    // even when it reports failure, and the window must not show them, so the tree ends up empty.
    window.yearBox()->setCurrentIndex(1);
    EXPECT_EQ(loads.last(), 2023);
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
    // With -1 no year counts as loaded. If 2023 were kept here, choosing it again would be taken
    // as no change and the user could not retry.
    EXPECT_EQ(window.loadedYear(), -1);
    loadSucceeds = true;
    window.yearChanged();
    EXPECT_EQ(loads, QList<int>({2024, 2023, 2023}));
    EXPECT_EQ(window.loadedYear(), 2023);
}

TEST(CloudPeriodWindow, AnEmptyTreeRunsNothing)
{
    KVTest::MessageBoxRecorder boxes;
    int runs = 0;
    CloudDataRestoreDialog window(
        false, QStringLiteral("公司"), {}, 2024,
        [&](bool, const RestoreInfoList&) { return ++runs, true; }, nullptr);
    window.run();
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("请选择需要恢复的数据。"));
}

TEST(CloudRangeWindow, EndsOnlyThroughEnterWithAChoice)
{
    KVTest::MessageBoxRecorder boxes;
    CloudDataAreaSelDialog window(QStringLiteral("深圳云测试有限公司"));
    // exec() blocks until the dialog ends, so the user's steps are queued beforehand and run
    // inside its event loop.
    QTimer::singleShot(0, &window, [&] {
        window.reject(); // close and escape are ignored
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.grab().save(KVTest::outputFolder() + "/cloud_range.png"));
        auto* enter = window.findChild<QPushButton*>("btnEnter");
        // With neither choice made, Enter only brings up the message and the window stays. The
        // second click, after a choice, closes it, so a single message is recorded in the end.
        enter->click();
        EXPECT_TRUE(window.isVisible());
        window.findChild<QRadioButton*>("rdBackupAll")->setChecked(true);
        enter->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_TRUE(window.allData());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("请选择首次备份的数据范围！"));
}

TEST(CloudConflictWindow, TheButtonNamesTheKindAndCancelDeclines)
{
    // The position in the list is the kind passed to the dialog: 0 continues a restore, 1 a backup
    // and 2 a retry.
    const char* const names[] = {"继续恢复", "继续备份", "继续重试"};
    for (int kind = 0; kind < 3; ++kind) {
        // The question comes up over the run's waiting text, which it closes.
        ShowSplashStatus(QStringLiteral("正在检查云端是否有数据"));
        // The question carries RTF codes for colour and size, which set the company and the period
        // apart from the rest of the sentence.
        CloudConflictDialog dialog(
            kind, QStringLiteral("\\cf1\\fs22[\\cf2\\fs26 云测试公司\\cf1\\fs22]要备份的数据中，"
                                 "\\cf2\\fs26 2024年01月\\cf1\\fs22 的数据与云端不一致。"));
        auto* enter = dialog.findChild<QPushButton*>("btnEnter");
        EXPECT_EQ(enter->text(), QString::fromUtf8(names[kind]));
        if (kind == 1) {
            dialog.show();
            EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + "/cloud_conflict.png"));
        }
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_EQ(CurrentSplashStatusWindow(), nullptr);
            // Kinds 0 and 1 are confirmed and kind 2 is cancelled, so the loop sees both results
            // of the dialog.
            dialog.findChild<QPushButton*>(kind == 2 ? "btnCancel" : "btnEnter")->click();
        });
        EXPECT_EQ(dialog.exec(), kind == 2 ? QDialog::Rejected : QDialog::Accepted);
    }
}

// The runs ask through ShowConflictDialog: its answer is the button the user clicked.
TEST(CloudConflictWindow, TheQuestionAnswersWithTheButtonClicked)
{
    for (const bool proceed : {true, false}) {
        SCOPED_TRACE(proceed ? "continue" : "cancel");
        // The dialog is created inside ShowConflictDialog, so the timer cannot be tied to it. It
        // is tied to this local object instead, and a timer that has not fired is dropped at the
        // end of the pass.
        const QObject answerer;
        QTimer::singleShot(0, &answerer, [proceed] {
            // The test holds no pointer to the dialog, so it takes the modal window that is open
            // once the event loop runs.
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            KVTest::clickThroughWindow(
                dialog->findChild<QPushButton*>(proceed ? "btnEnter" : "btnCancel"));
        });
        EXPECT_EQ(ShowConflictDialog(0, QStringLiteral("x")), proceed);
    }
}

TEST(CloudDialogs, TheApplicationsMainFormOwnsThemAndTheRangeChoiceHasNoCloseButton)
{
    QWidget mainForm;
    const HWND handle = KVWin::registerWindow(&mainForm, QStringLiteral("TPortalMainFrame"),
                                              QString(), [](UINT, WPARAM, LPARAM) { return 0; });
    KVRuntime::SetMainFrameHandle(handle);
    // The handle is global and would outlive the local form, so it is set back even when a check
    // ends the test early. The guard and both dialogs are declared after the form and go before
    // it; otherwise the form would delete its children, which live on the stack.
    const auto restore = qScopeGuard([] { KVRuntime::SetMainFrameHandle(0); });
    CloudConflictDialog conflict(0, QStringLiteral("x"));
    EXPECT_EQ(conflict.parentWidget(), &mainForm);
    CloudDataAreaSelDialog range(QStringLiteral("深圳云测试有限公司"));
    EXPECT_EQ(range.parentWidget(), &mainForm);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for both
    // buttons, as neither window is shown here.
    EXPECT_TRUE(range.sbtn_Close->isHidden());
    EXPECT_FALSE(conflict.sbtn_Close->isHidden());
    EXPECT_EQ(range.findChild<QLabel*>("lblQYMC")->text(), QStringLiteral("深圳云测试有限公司"));
}

TEST(CloudValidateWindow, ARememberedPasswordIsTakenWithoutAskingOnlyInPasswordMode)
{
    QString savedAccount = QStringLiteral("001"), savedPassword = QStringLiteral("kept");
    bool savedFlag = true;
    int saves = 0;
    // Loading and saving go through these two callbacks, so the test sees each access. The load's
    // result says whether a password is remembered at all.
    RememberedPasswordAccess remembered{
        [&](QString& account, QString& password) {
            account = savedAccount;
            password = savedPassword;
            return savedFlag;
        },
        [&](const QString& account, const QString& password, bool remember) {
            ++saves;
            savedAccount = account;
            savedPassword = password;
            savedFlag = remember;
        }};
    {
        CloudValidateDialog dialog(QStringLiteral("91440300CLOUD01"), QStringLiteral("云测试公司"),
                                   remembered);
        // Nothing is queued to click a button, so exec() returns only because the remembered
        // password is taken at once. It is not saved again, which keeps the counter at 0.
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.password(), QStringLiteral("kept"));
        EXPECT_EQ(saves, 0);
    }
    // After a wrong password the window asks; the typed password is remembered as chosen.
    CloudValidateDialog dialog(QStringLiteral("91440300CLOUD01"), QStringLiteral("云测试公司"),
                               remembered);
    // The same password is still remembered, but it has just been refused. Taking it silently
    // again would repeat the error, so in this mode the window waits for the user.
    dialog.setMode(CloudValidateDialog::WrongPassword);
    EXPECT_EQ(dialog.hint(), QStringLiteral("您的云备份密码错误，请重新输入！"));
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + "/cloud_validate_wrong.png"));
        const auto edits = dialog.findChildren<QLineEdit*>();
        for (QLineEdit* edit : edits)
            if (edit->echoMode() == QLineEdit::Password)
                edit->setText(QStringLiteral("typed"));
        dialog.findChild<QCheckBox*>("chkRemember")->setChecked(false);
        dialog.findChild<QPushButton*>("btnEnter")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.password(), QStringLiteral("typed"));
    // Saving is called even with the box unchecked. It hands over false as the flag, and that is
    // how an earlier choice to remember the password is taken back.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(savedFlag);
}

} // namespace

} // namespace run_windows_test
