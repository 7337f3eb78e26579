// The external system manager: the limit, saving a new system (files and rows), the default
// account rules, deleting.
#include "ExternalFixtures.h"
#include "ShownText.h"

#include "core/Gbk.h"

#include "external/f_3rdAccountStore.h"
#include "external/f_3rdPartDialogs.h"
#include "external/f_3rdPartMgr.h"
#include "external/f_3rdPartUnit.h"
#include "external/f_3rdSearch.h"
#include "external/f_search3rdProgram.h"
#include "platform/KVPaths.h"
#include "runtime/KVSubApps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace manager_test {

using namespace ExternalTest;

namespace {

// Drives the external system manager page on a temporary installation and checks that the page,
// the files on disk and the stored accounts agree. Registrations a test needs are written before
// the page is built, since the page lists the systems it finds then. Message boxes are answered
// and noted by a recorder. A button that opens a modal dialog doesn't return until the dialog
// closes, so a timer started before the click answers it from inside the dialog's event loop.
// Separate checks cover the default account rules without a page.
TThirdAccount acc(const char* code, bool isDefault)
{
    TThirdAccount a;
    a.A3RD_DM = QString::fromUtf8(code);
    a.isDefault = isDefault;
    return a;
}

// One letter per account in list order, so a single comparison checks both which account is the
// default and that there is just one.
QString defaults(const QList<TThirdAccount>& accounts)
{
    QString flags;
    for (const TThirdAccount& a : accounts)
        flags += a.isDefault ? QLatin1Char('Y') : QLatin1Char('N');
    return flags;
}

} // namespace

TEST(ExternalManager, DefaultAccountRules)
{
    QList<TThirdAccount> list{acc("a", true), acc("b", false), acc("c", false)};
    // Making c the default takes the mark from a, as only one account may hold it.
    AccountDefaults::Apply(list, acc("c", true));
    EXPECT_EQ(defaults(list), QStringLiteral("NNY"));
    AccountDefaults::Apply(list, acc("c", false));
    AccountDefaults::Ensure(list, false); // the edited one was not the first: the second wins
    EXPECT_EQ(defaults(list), QStringLiteral("NYN"));
    // Removes b, which held the mark, and leaves a and c without a default. Called with true,
    // Ensure gives it to the first account left.
    list.removeAt(1);
    AccountDefaults::Ensure(list, true);
    EXPECT_EQ(defaults(list), QStringLiteral("YN"));
}

TEST(ExternalManager, NewSystemIsSavedWithItsFilesAndAccountsThenDeleted)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    const QString program = install.file(QStringLiteral("opt/税务/app"));
    // The program file has to exist, because saving refuses a system whose program can't be found.
    KVTest::writeFile(program, "x");
    Tfrm_3rdPartMgr page;
    page.resize(800, 460);
    ASSERT_TRUE(page.AddSystem());
    T3rdPartConfig* c = page.Current();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->code.size(), 2);
    // The & is a markup character in the tagged registration file, so a name holding it must not
    // upset the save.
    page.edtSysName->setText(QStringLiteral("开票&软件"));
    // The leading blank makes this a path to no file unless the page trims it before checking.
    page.edtSetupFile->setText(QStringLiteral(" ") + program);
    ASSERT_TRUE(page.AddAccount(acc("u1", false)));
    ASSERT_TRUE(page.AddAccount(acc("u2", true)));
    // The second account came in as the default, so the first must not carry the mark.
    EXPECT_EQ(defaults(c->accounts), QStringLiteral("NY"));
    // A login code may occur once per system, so the second u1 is refused and the list stays at
    // two.
    EXPECT_FALSE(page.AddAccount(acc("u1", false)));
    // A new system is saved without a word; saving it again says so.
    const auto savedBoxes = [&] {
        return std::count_if(boxes.requests().begin(), boxes.requests().end(), [](const auto& box) {
            return box.text == QStringLiteral("保存成功。");
        });
    };
    ASSERT_TRUE(page.SaveCurrent());
    EXPECT_EQ(savedBoxes(), 0);
    ASSERT_TRUE(page.SaveCurrent());
    EXPECT_EQ(savedBoxes(), 1);
    EXPECT_TRUE(QFileInfo::exists(RegistrationFile(c->code)));
    EXPECT_TRUE(QFileInfo::exists(c->TemplateFileName()));
    QList<TThirdAccount> rows;
    QString error;
    ASSERT_TRUE(AccountStore::LoadAccounts(c->code, Taxpayer, Operator, rows, error));
    EXPECT_EQ(rows.size(), 2);
    // Copied because c points at the page's own entry, which is gone once the system is deleted,
    // while the checks after that still need the code.
    const QString code = c->code;
    page.show();
    // Lets the page lay itself out and paint before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(page.grab().save(KVTest::outputFolder() + QStringLiteral("external_manager.png")));

    // The login page's other items open for the chosen system and keep what is saved there.
    QTimer otherItems;
    QObject::connect(&otherItems, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Tfrm_LoginOtherParms*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the save, so a further tick can't fill in and save the dialog a second
        // time.
        otherItems.stop();
        dialog->edtName[0]->setText(QStringLiteral("地区"));
        dialog->btnSaveClick();
    });
    otherItems.start(20);
    KVTest::clickThroughWindow(page.lblOtherParms);
    EXPECT_EQ(c->GetOtherParm(0).name, QStringLiteral("地区"));

    // Deleting a user takes the chosen row, once confirmed; without a row nothing is asked.
    page.vstUserList->setCurrentItem(nullptr);
    // Noted so that the two checks below can tell "no question" from "one question", whatever
    // boxes came earlier.
    const size_t asked = boxes.requests().size();
    KVTest::clickThroughWindow(page.lblDelUser);
    EXPECT_EQ(boxes.requests().size(), asked);
    EXPECT_EQ(c->accounts.size(), 2);
    // Row 0 is u1, so u2 must be the account that is left.
    page.vstUserList->setCurrentItem(page.vstUserList->topLevelItem(0));
    KVTest::clickThroughWindow(page.lblDelUser);
    EXPECT_EQ(boxes.requests().size(), asked + 1);
    ASSERT_EQ(c->accounts.size(), 1);
    EXPECT_EQ(c->accounts[0].A3RD_DM, QStringLiteral("u2"));

    ASSERT_TRUE(page.DeleteCurrent());
    EXPECT_FALSE(QFileInfo::exists(RegistrationFile(code)));
    EXPECT_FALSE(QFileInfo::exists(SystemRootFolder(code)));
    // The list still holds the two accounts loaded earlier. Finding it empty shows that loading
    // replaces the content, and that deleting the system removed its rows as well as its files.
    ASSERT_TRUE(AccountStore::LoadAccounts(code, Taxpayer, QString(), rows, error));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(page.SystemCount(), 0);
}

// Answers every file dialog that opens while it lives with choice, noting the folder the first one
// opened in.
class FileDialogAnswer
{
public:
    // Polls every 50 ms, because the dialog opens only after this object is made. If the dialog
    // doesn't take the choice and stays open, the next tick tries again.
    explicit FileDialogAnswer(const QString& choice)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, choice] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Only the first folder is kept: later ticks may meet the dialog after it has moved on
            // to another one.
            if (openedIn.isEmpty())
                openedIn = dialog->directory().absolutePath();
            // Typed into the name field, as a user may.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(choice);
            // QFileDialog declares accept() as protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own handling still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        m_poll.start(50);
    }
    QString openedIn;

private:
    // A member, so the polling ends with the object and no tick can reach a destroyed this.
    QTimer m_poll;
};

TEST(ExternalManager, BrowseButtonsFillTheFolderAndTheProgram)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    const QString folder = install.file(QStringLiteral("opt/税务"));
    const QString program = folder + QStringLiteral("/app");
    KVTest::writeFile(program, "x");
    const QString drive = KVPaths::driveFolder(QLatin1Char('C'));
    // Made beforehand, as a file dialog can open only in a folder that exists.
    QDir().mkpath(drive);
    Tfrm_3rdPartMgr page;
    page.show();
    ASSERT_TRUE(page.AddSystem());

    // Without a folder the program is looked for on the system drive; its folder fills the edit.
    {
        // Each answer lives in a block of its own. Two alive at once would both reply to the same
        // dialog.
        FileDialogAnswer answer(program);
        page.btnBrowseSetupFile->click();
        EXPECT_EQ(answer.openedIn, QDir(drive).absolutePath());
    }
    EXPECT_EQ(page.edtSetupFile->text(), program);
    EXPECT_EQ(page.edtSetupPath->text(), folder + QLatin1Char('/'));

    // The folder is chosen from where the edit points; a chosen folder stays when the program
    // is chosen again from there.
    const QString other = install.file(QStringLiteral("opt"));
    {
        FileDialogAnswer answer(other);
        page.btnBrowseApp->click();
        // The edit ends with a slash, but absolutePath() gives the folder without one, so the
        // comparison is with the bare name.
        EXPECT_EQ(answer.openedIn, folder);
    }
    EXPECT_EQ(page.edtSetupPath->text(), other + QLatin1Char('/'));
    {
        FileDialogAnswer answer(program);
        page.btnBrowseSetupFile->click();
        EXPECT_EQ(answer.openedIn, other);
    }
    // The program lies in opt/税务, yet the folder stays at opt: picking a program fills the folder
    // only while it is empty.
    EXPECT_EQ(page.edtSetupPath->text(), other + QLatin1Char('/'));
    EXPECT_EQ(page.edtSetupFile->text(), program);
}

// The automatic search is offered only where its set-up file is installed: the default
// installation carries one.
TEST(ExternalManager, AutomaticSearchButtonOnlyWithItsSetupFile)
{
    Installation install;
    const QStringList always{QStringLiteral("新增"), QStringLiteral("保存"),
                             QStringLiteral("删除")};
    // The order matters: the set-up file is removed in the second pass and is not put back, so the
    // case with the file has to come first. The page is built anew each time to look for it again.
    for (const bool installed : {true, false}) {
        if (!installed) {
            ASSERT_TRUE(QFile::remove(TAutoSearch3rdPro::SetupFile()));
        }
        Tfrm_3rdPartMgr page;
        page.resize(800, 460);
        page.show();
        QApplication::processEvents();
        // Compares the whole list, so the search button must come after the three fixed ones and
        // nothing else may appear.
        EXPECT_EQ(KVTest::shownToolbarButtons(page.ModuleToolbar),
                  installed ? always + QStringList{QStringLiteral("自动搜索")} : always)
            << installed;
    }
}

// The automatic search adds each program kept ticked as a saved system of its own.
TEST(ExternalManager, TheAutomaticSearchAddsTheProgramsKeptTicked)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    // The text is encoded as GBK to agree with its own XML declaration; as UTF-8 the Chinese name
    // would be misread.
    KVTest::writeFile(
        TAutoSearch3rdPro::SetupFile(),
        Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><T3rdPrograms><p>"
                                   "<sysSimName>开票</sysSimName><ExeName>KaiPiao</ExeName>"
                                   "<ENABLE>true</ENABLE></p></T3rdPrograms></root>")));
    const QString program = install.file(QStringLiteral("opt/KaiPiao"));
    KVTest::writeFile(program, "x");
    // The person's desktop holds an entry that starts it.
    KVTest::PrivateHome home;
    KVTest::writeFile(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                          QStringLiteral("/kaipiao.desktop"),
                      "[Desktop Entry]\nType=Application\nName=开票\nExec=" + program.toUtf8() +
                          "\n");
    Tfrm_3rdPartMgr page;
    page.resize(800, 460);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Tfrm_search3rdProgram*>(QApplication::activeModalWidget());
        // Waits for the hint that the search is over. Pressing OK earlier could accept a list that
        // doesn't yet hold the program.
        if (!dialog || !dialog->lblHint->text().startsWith(QStringLiteral("搜索完毕")))
            return;
        answer.stop();
        dialog->btnOkClick();
    });
    answer.start(50);
    KVTest::clickThroughWindow(page.btnAutoSearch);
    ASSERT_EQ(page.SystemCount(), 1);
    ASSERT_NE(page.Current(), nullptr);
    EXPECT_EQ(page.Current()->entrypath, program);
    // The test never calls SaveCurrent, so the registration file shows that the search saved the
    // system itself.
    EXPECT_TRUE(QFileInfo::exists(RegistrationFile(page.Current()->code)));
}

TEST(ExternalManager, DeletingLeavesAFolderTheRegistrationNamesElsewhere)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    QTemporaryDir elsewhere;
    KVTest::writeFile(elsewhere.filePath(QStringLiteral("keep.txt")), "x");
    // The registration gives a root folder outside the installation. Such a folder may hold
    // anything, so deleting the system must leave it alone.
    KVTest::writeFile(RegistrationFile(QStringLiteral("S1")),
                      "<SUBAPP><SUBAPPCODE>S1</SUBAPPCODE><SUBAPPNAME>S</SUBAPPNAME><ROOTPATH>" +
                          elsewhere.path().toUtf8() + "</ROOTPATH><ENABLE>TRUE</ENABLE></SUBAPP>");
    // The folder the system's code leads to inside the installation is the one that deleting has
    // to remove.
    KVTest::writeFile(SystemRootFolder(QStringLiteral("S1")) + QStringLiteral("own.txt"), "x");
    TSubAppInfo info;
    info.code = info.shortCode = QStringLiteral("S1");
    info.path = elsewhere.path() + u'/';
    // Entered in the program list as well, with the same outside path, so neither source may lead
    // the deletion there.
    SubApps::Add3rdApp(info);

    Tfrm_3rdPartMgr page;
    ASSERT_EQ(page.SystemCount(), 1);
    // A new system, deleted before it was saved, hands the choice back to the one above it.
    ASSERT_TRUE(page.AddSystem());
    ASSERT_TRUE(page.DeleteCurrent());
    ASSERT_NE(page.Current(), nullptr);
    EXPECT_EQ(page.Current()->code, QStringLiteral("S1"));
    EXPECT_EQ(page.edtSysName->text(), QStringLiteral("S"));
    EXPECT_TRUE(page.edtSysName->isEnabled());
    // This time S1 itself is deleted. No system is left, so Current() gives null.
    ASSERT_TRUE(page.DeleteCurrent());
    EXPECT_EQ(page.Current(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.txt"))));
    EXPECT_FALSE(QFileInfo::exists(SystemRootFolder(QStringLiteral("S1"))));
    EXPECT_FALSE(QFileInfo::exists(RegistrationFile(QStringLiteral("S1"))));
}

// A code that climbs out of the systems' folder names no folder made for the system.
TEST(ExternalManager, DeletingASystemWhoseCodeLeavesItsFolderRemovesNoFolder)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    KVTest::writeFile(RegistrationFile(QStringLiteral("S1")),
                      "<SUBAPP><SUBAPPCODE>../Tools</SUBAPPCODE><SUBAPPNAME>S</SUBAPPNAME>"
                      "<ENABLE>TRUE</ENABLE></SUBAPP>");
    // With the code ../Tools, a folder name built as AppModules/<code>Trd would lead here, next to
    // AppModules and not inside it.
    const QString kept = install.file(QStringLiteral("ToolsTrd/keep.txt"));
    KVTest::writeFile(kept, "x");
    // Without AppModules a path such as AppModules/../ToolsTrd would not resolve, and the file
    // would survive for that reason alone.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("AppModules"))));
    Tfrm_3rdPartMgr page;
    ASSERT_EQ(page.SystemCount(), 1);
    // The code is loaded exactly as it was written, so the deletion below really meets the
    // climbing path.
    ASSERT_EQ(page.Current()->code, QStringLiteral("../Tools"));
    ASSERT_TRUE(page.DeleteCurrent());
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST(ExternalManager, TheLimitStopsAddingAndAMissingProgramStopsSaving)
{
    Installation install;
    KVTest::MessageBoxRecorder boxes;
    // Writes S0 to S7, eight systems, which is the limit. arg() replaces both places marked %1, so
    // code and name carry the same number.
    for (int i = 0; i < 8; ++i)
        KVTest::writeFile(RegistrationFile(QStringLiteral("S%1").arg(i)),
                          QStringLiteral("<SUBAPP><SUBAPPCODE>S%1</SUBAPPCODE><SUBAPPNAME>系统%1"
                                         "</SUBAPPNAME><ENABLE>TRUE</ENABLE></SUBAPP>")
                              .arg(i)
                              .toUtf8());
    Tfrm_3rdPartMgr page;
    ASSERT_EQ(page.SystemCount(), 8);
    EXPECT_FALSE(page.AddSystem());
    // Must end the test when no box was shown, as back() on an empty list is undefined.
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_EQ(boxes.requests().back().text,
              QStringLiteral("当前集成的第三方软件数已达到系统设定最大值。"));

    // The refused addition leaves one of the loaded systems chosen, and its program is now set to
    // a path that doesn't exist. Saving must stop with its own message, which is then the latest
    // request.
    page.edtSetupFile->setText(QStringLiteral("/nonexistent/app"));
    EXPECT_FALSE(page.SaveCurrent());
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("请选择正确的执行文件！"));
}

} // namespace manager_test
