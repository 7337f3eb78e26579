// The backup and restore page offscreen: opening it changes no setting, a manual backup hands
// its job to the data manager tool and reports the tool's outcome, a restore registers its
// request, and the page is grabbed for a look.
#include "KVTestSupport.h"
#include "SettingsFixtures.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVMessages.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBAutobakUpCfg.h"
#include "settings/f_DataMgrHandOver.h"
#include "settings/f_DbBackupRestoreInner.h"
#include "settings/f_DbRestoreRequest.h"
#include "settings/f_SelectFileFolder.h"
#include "startup/f_DataToolHandOver.h"
#include "uikit/f_FileChooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

const QString kSqlite = QString::fromLatin1(KVRuntime::DBTypeSQLite);

// Each test gets its own temporary installation with three sub-applications: 01, the portal, with
// two databases, 09 with one, and 10 whose listed database is not on disk. The registry of
// sub-applications and the edition code belong to the process and not to the installation, so
// TearDown has to reset both.
class BackupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsTest::registerSubApp(install.root(), QStringLiteral("01"), QStringLiteral("门户"),
                                     {}, {});
        SubApps::SetMainFrameCode(QStringLiteral("01"));
        SettingsTest::registerSubApp(
            install.root(), QStringLiteral("09"), QStringLiteral("财务核算"),
            {QStringLiteral("[individuation]"), QStringLiteral("UseAutoBackupLocalDB=2")}, {});
        SettingsTest::registerSubApp(install.root(), QStringLiteral("10"),
                                     QStringLiteral("未装数据库"), {}, {});
        // These files have to exist for the page to list 01 and 09, since it leaves out a
        // sub-application none of whose databases is there. 10 gets no file on purpose.
        for (const char* file : {"01/Portal.db", "01/Params.db", "09/Finance.db"})
            ASSERT_TRUE(KVTest::writeFile(install.file(QString::fromLatin1(file)), "db"));
        // The installation's IO-control library lists the databases: a path relative to its
        // sub-application's folder (one leading backslash or none), and one of sub-application
        // 10 that is not there.
        ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Modules"))));
        // The library is copied into this installation's own Modules folder, beside the ini file
        // of the same name that holds the lists for these tests.
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/ZEDIZoz.so"),
                                install.file(QStringLiteral("Modules/ZEDIZoz.so"))));
        // The two sections run in parallel, with entries parted by "|": the second path of 01,
        // Params.db, belongs to its second connection name, ParamCon. A change to one list needs
        // the same change in the other and in the SetDBConnections calls below.
        ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Modules/ZEDIZoz.ini")),
                                      "[SubAppDBPath]\r\n01=Portal.db|Params.db\r\n"
                                      "09=\\Finance.db\r\n10=Missing.db\r\n"
                                      "[SubAppDBConName]\r\n01=MainAppCon|ParamCon\r\n"
                                      "09=AppCon\r\n10=AppCon\r\n"));
        SubApps::SetDBConnections(QStringLiteral("01"),
                                  {{QStringLiteral("MainAppCon"), QStringLiteral("门户库"), kSqlite,
                                    install.file(QStringLiteral("01/Portal.db"))},
                                   {QStringLiteral("ParamCon"), QStringLiteral("参数库"), kSqlite,
                                    install.file(QStringLiteral("01/Params.db"))}});
        SubApps::SetDBConnections(QStringLiteral("09"),
                                  {{QStringLiteral("AppCon"), QStringLiteral("财务库"), kSqlite,
                                    install.file(QStringLiteral("09/Finance.db"))}});
    }
    void TearDown() override
    {
        SubApps::Clear();
        KVRuntime::SetAppVerTypeCode(m_edition);
    }

    // The automatic backup of all databases applies to the accounting-firm edition where the
    // system configuration asks for it.
    static void offerAutomaticBackup()
    {
        // Call this before the page is built: the tab of the automatic backup is already missing
        // from a page opened without it.
        KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("NeedAutoBakupInMul"), QStringLiteral("1")));
    }

    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted by hand to make the page react as it would to a click. Index 0 is the
    // entry before the sub-applications and findData gives -1 for an unknown code, so the check
    // for an index above 0 stops both.
    void choose(Tfrm_DbBackupRestoreInner& page, const QString& code)
    {
        const int index = page.cbSystemName->findData(code);
        ASSERT_GT(index, 0);
        page.cbSystemName->setCurrentIndex(index);
        emit page.cbSystemName->activated(index);
    }

    // A manual backup from the page, which leaves saying how it went to the tool.
    void backUpSucceeds(Tfrm_DbBackupRestoreInner& page)
    {
        // While the recorder lives, message boxes are noted in it and do not wait for a user. An
        // empty list therefore means that the page itself showed nothing, which is how it leaves a
        // finished tool run.
        KVTest::MessageBoxRecorder boxes;
        page.tBtnOKClick();
        EXPECT_TRUE(boxes.requests().empty());
    }

    KVTest::TempInstallation install;
    // This is read when the fixture object is made, before SetUp or a test body can set another
    // code, so TearDown restores the value found at the start.
    const QString m_edition = KVRuntime::gsAppVerTypeCode();
};

// The expected count of 3 is the entry at index 0 plus 01 and 09.
TEST_F(BackupWindowTest, OpeningChangesNoSettingAndListsSubApplicationsWithDatabases)
{
    // The file holds one key only, so a page that stored its controls' defaults while it was being
    // filled would show up as changed bytes.
    const QString config = AutoBackupConfig::ConfigFile();
    ASSERT_TRUE(KVTest::writeFile(config, "[autoBakup]\r\nEnable=1\r\n"));
    Tfrm_DbBackupRestoreInner page;
    EXPECT_EQ(KVTest::readFile(config), QByteArray("[autoBakup]\r\nEnable=1\r\n"));
    // The new installation does not ask for the automatic backup of all databases, so its tab is
    // taken out of the tab widget and indexOf gives -1.
    EXPECT_EQ(page.pgcBackupRestore->indexOf(page.kstrnrtbshtspAutoBakUpSetting), -1);
    // Sub-application 10 is left out: none of its listed database files is there.
    ASSERT_EQ(page.cbSystemName->count(), 3);
    EXPECT_EQ(page.cbSystemName->itemData(1).toString(), u"01"); // the portal first
    EXPECT_EQ(page.cbSystemName->itemData(2).toString(), u"09");
    EXPECT_EQ(page.tBtnOK->text(), QStringLiteral("备份"));
}

// The click on the page goes through three places that are checked in turn: the tool's command
// line, the settings file with the job, and the page's own message when the tool could not speak
// for itself.
TEST_F(BackupWindowTest, ManualBackupRunsTheToolAndReportsItsOutcome)
{
    ASSERT_TRUE(
        SettingsTest::installRecordingTool(install.root(), QStringLiteral("KVDataMgrTools")));
    Tfrm_DbBackupRestoreInner page;
    choose(page, QStringLiteral("09"));
    backUpSucceeds(page);
    // The recording tool leaves one line for each start, with its fields parted by tabs. mid(1)
    // drops the first field, and what is left must be exactly one argument.
    const QStringList starts =
        KVTest::readLines(install.file(QStringLiteral("KVDataMgrTools.log")));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.front().split(u'\t').mid(1),
              QStringList{QStringLiteral("QuenzorDBBackupManual")});
    // The argument names only the kind of run. Which sub-application to back up and where to put
    // the result travel in this settings file, so both sides have to agree on its section and key
    // names.
    const QString handOver = GetDataToolSettingsFile();
    EXPECT_EQ(
        IniFile::read(handOver, QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams")),
        u"09_ALL");
    // The test chose no folder, so this is the page's default, DataBackup directly below the
    // installation.
    EXPECT_EQ(IniFile::read(handOver, QStringLiteral("ManualBakup"),
                            QStringLiteral("ManualBakUpFilePath")),
              install.root() + QStringLiteral("DataBackup"));

    // A tool that ends has said how it went in its own box; one that cannot start or does not
    // end could not, and the page says the backup failed.
    const QString tool = DataMgr::ToolProgram();
    // In each row, install brings the tool into the state described and pageSays tells whether the
    // page must show a box. The rows work on the same program path in turn, and the last one
    // removes what the earlier ones left there.
    const struct
    {
        const char* what;
        std::function<bool()> install;
        bool pageSays;
    } cases[] = {
        {"the tool ends with a failure",
         [&] {
             // /bin/false starts and ends normally with a non-zero exit code. That is a failure
             // the tool is taken to have reported itself, so a box from the page would be a second
             // one.
             return SettingsTest::installProgram(QStringLiteral("/bin/false"), install.root(),
                                                 QStringLiteral("KVDataMgrTools"));
         },
         false},
        {"the tool crashes",
         [&] {
             // The script sends SIGSEGV to its own shell, so the process ends through a signal and
             // not with an exit code. Writing a file does not make it executable, which is why the
             // owner's execute permission is added.
             return KVTest::writeFile(tool, "#!/bin/sh\nkill -SEGV $$\n") &&
                    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
         },
         true},
        {"there is no tool", [&] { return QFile::remove(tool); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.install());
        // A new recorder for each row keeps the count to the boxes of this one click.
        KVTest::MessageBoxRecorder boxes;
        page.tBtnOKClick();
        ASSERT_EQ(boxes.requests().size(), c.pageSays ? 1u : 0u);
        if (c.pageSays) {
            EXPECT_TRUE(boxes.requests().front().text.startsWith(QStringLiteral("数据备份失败：")));
        }
    }
}

// A backup file of the same second is there already: the question decides whether the tool runs.
TEST_F(BackupWindowTest, ABackupFileOfTheSameSecondIsReplacedOnlyWhenTheUserSaysSo)
{
    ASSERT_TRUE(
        SettingsTest::installRecordingTool(install.root(), QStringLiteral("KVDataMgrTools")));
    // The clock stands still so that the page builds its file name in the same second as the test.
    // 01:02:03 UTC is 09:02:03 in China, so the name ends in 20260301090203.dat; with a running
    // clock the two names could differ by a second and no question would come.
    const KVTest::FixedClockScope clock(QDateTime(QDate(2026, 3, 1), QTime(1, 2, 3), Qt::UTC));
    Tfrm_DbBackupRestoreInner page;
    choose(page, QStringLiteral("09"));
    const QString existing =
        install.file(QStringLiteral("DataBackup/Backup_09_AppCon_") +
                     KVRuntime::ChinaNow().toString("yyyyMMddHHmmss") + QStringLiteral(".dat"));
    ASSERT_TRUE(KVTest::writeFile(existing, "earlier"));
    const QString starts = install.file(QStringLiteral("KVDataMgrTools.log"));
    const struct
    {
        KVMessageBox::Result answer;
        int starts;
    } rows[] = {{KVMessageBox::Cancel, 0}, {KVMessageBox::Ok, 1}};
    // The log is not emptied between the rows, so starts is a running total: Cancel leaves it at 0
    // and Ok brings it to 1. Another row has to count the starts before it.
    for (const auto& row : rows) {
        KVTest::MessageBoxRecorder boxes(row.answer);
        page.tBtnOKClick();
        ASSERT_EQ(boxes.requests().size(), 1u);
        // The question has to name the full path, so that the user can see which file would be
        // replaced.
        EXPECT_TRUE(boxes.requests().front().text.contains(existing))
            << boxes.requests().front().text.toStdString();
        EXPECT_EQ(KVTest::readLines(starts).size(), row.starts);
    }
}

// The automatic backup box shows the chosen sub-application's own setting: offered as on ("2")
// it is ticked before the user chose anything; not offered, it is not shown.
TEST_F(BackupWindowTest, TheAutomaticBackupBoxFollowsTheChosenSubApplication)
{
    Tfrm_DbBackupRestoreInner page;
    choose(page, QStringLiteral("09"));
    // The page is never shown in this test, so isVisible would be false for each control. isHidden
    // tells whether the box itself was hidden, which is what the choice changes.
    EXPECT_FALSE(page.cbxAutoBackup->isHidden());
    EXPECT_TRUE(page.cbxAutoBackup->isChecked());
    EXPECT_TRUE(page.edtAutoFolderName->isEnabled());
    choose(page, QStringLiteral("01"));
    EXPECT_TRUE(page.cbxAutoBackup->isHidden());
}

TEST_F(BackupWindowTest, TheRestoreChooserOpensInTheBackupFolder)
{
    Tfrm_DbBackupRestoreInner page;
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
    choose(page, QStringLiteral("09"));
    const QString standard = install.root() + QStringLiteral("DataBackup");
    const QString chosen = install.file(QStringLiteral("Elsewhere"));
    // Only these two folders are made. "Gone" is left out on purpose, to reach the fall-back to
    // the default folder.
    for (const QString& folder : {standard, chosen})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The folder the backup page shows; one that is not there leaves the default folder.
    for (const auto& [shown, expected] :
         {std::pair{standard, standard}, std::pair{chosen, chosen},
          std::pair{install.file(QStringLiteral("Gone")), standard}}) {
        page.edtFolderName->setText(shown);
        QString opened;
        // The click below does not return while the chooser is open. This timer is set beforehand
        // and fires inside the chooser's own event loop, where it reads the folder and then
        // rejects the dialog; without the reject the test would hang.
        QTimer::singleShot(0, &page, [&opened] {
            if (auto* chooser = qobject_cast<TFileChooser*>(QApplication::activeModalWidget())) {
                opened = chooser->Files()->directory().absolutePath();
                chooser->reject();
            }
        });
        page.btnRestoreAddFile->click();
        // The folders are compared as QDir and not as text, so a different spelling of the same
        // path, such as a closing slash, does not matter.
        EXPECT_EQ(QDir(opened), QDir(expected)) << shown.toStdString();
    }
}

// The system configuration's "RecordDBBackupPath" puts the backups of the chosen connection
// first among the chooser's filters; without it the chooser offers every file.
TEST_F(BackupWindowTest, TheRestoreChooserFiltersBackupsOnlyWhenTheSystemAsksForIt)
{
    Tfrm_DbBackupRestoreInner page;
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
    choose(page, QStringLiteral("09"));
    // An empty value counts as off just as "0" does; only "1" brings the filter for backups.
    for (const auto& [switchValue, backupsFirst] :
         {std::pair{"", false}, std::pair{"0", false}, std::pair{"1", true}}) {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("RecordDBBackupPath"),
                                   QString::fromLatin1(switchValue)));
        QStringList filters;
        // As in the test before, the timer has to be set before the click, since it runs while the
        // chooser blocks.
        QTimer::singleShot(0, &page, [&filters] {
            if (auto* chooser = qobject_cast<TFileChooser*>(QApplication::activeModalWidget())) {
                filters = chooser->Files()->nameFilters();
                chooser->reject();
            }
        });
        page.btnRestoreAddFile->click();
        ASSERT_FALSE(filters.isEmpty()) << switchValue;
        // Both sides are booleans, so one line checks that the backup filter comes first when
        // asked for and that it is not first otherwise. The filter for all files must stay last in
        // either case.
        EXPECT_EQ(filters.first().startsWith(QStringLiteral("该连接对应的备份文件 (*_")),
                  backupsFirst)
            << switchValue;
        EXPECT_EQ(filters.last(), QStringLiteral("所有文件 (*)")) << switchValue;
    }
}

// A manual backup closes the connections of this process, and the callers that hold an alias
// expect it to work afterwards. Two different kinds are therefore opened beforehand: the portal's
// own and a keyed store that the portal does not know.
TEST_F(BackupWindowTest, EveryOpenDatabaseWorksAgainAfterAManualBackup)
{
    ASSERT_TRUE(
        SettingsTest::installRecordingTool(install.root(), QStringLiteral("KVDataMgrTools")));
    const QString portal = QString::fromLatin1(KVRuntime::MainAppCon);
    const QString account = QStringLiteral("AccountStore");
    QString error;
    ASSERT_TRUE(KVRuntime::InitADOCon(QStringLiteral("01"), error)) << error.toStdString();
    // Another library's keyed store in the same process is closed by the backup as well.
    ASSERT_TRUE(KVRuntime::OpenDBConnection(account, install.file(QStringLiteral("Account.db")),
                                            "x'00112233445566778899aabbccddeeff'", error))
        << error.toStdString();
    // The opened portal database is the base application's connection the page offers.
    QList<SubApps::TDBConnInfo> connections;
    ASSERT_TRUE(SubApps::GetADOConNamePath(SubApps::BaseAppCode(), connections, error));
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections.front().name, portal);
    EXPECT_EQ(connections.front().file, KVRuntime::PortalDatabaseFile());
    Tfrm_DbBackupRestoreInner page;
    choose(page, QStringLiteral("01"));
    backUpSucceeds(page);
    // The portal is tested on a table of its own. The keyed store was just created and has none,
    // so an empty name selects sqlite_master, which is there in any SQLite database.
    for (const auto& [alias, table] :
         {std::pair{portal, QStringLiteral("KV_CZYROLE")}, std::pair{account, QString()}}) {
        const auto connection = KVRuntime::GetDBConnection(alias, error);
        ASSERT_NE(connection, nullptr)
            << "the backup left " << alias.toStdString() << " closed: " << error.toStdString();
        // A connection object alone proves little. The count makes SQLite read the file, which for
        // the keyed store works only if it was opened again with its key.
        auto query = connection->database()->newQuery();
        EXPECT_TRUE(query->open(table.isEmpty()
                                    ? QStringLiteral("SELECT count(*) AS N FROM sqlite_master")
                                    : QStringLiteral("SELECT count(*) AS N FROM ") + table))
            << alias.toStdString();
    }
    // The connections belong to the process and would otherwise outlive the temporary installation
    // of this test.
    KVRuntime::CloseAllDBConn();
}

// Each of the two clicks lacks something else. The first is made on the backup tab with no
// sub-application chosen, the second on the restore tab with 09 chosen but no backup file, and
// each gives its own message.
TEST_F(BackupWindowTest, RefusalsAreMessagesByCode)
{
    Tfrm_DbBackupRestoreInner page;
    KVTest::MessageBoxRecorder boxes;
    page.tBtnOKClick();
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
    choose(page, QStringLiteral("09"));
    page.tBtnOKClick();
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].text, KVRuntime::GetMsg(QStringLiteral("109002")));
    EXPECT_EQ(boxes.requests()[1].text, KVRuntime::GetMsg(QStringLiteral("109013")));
    // Without this, a message code that gives an empty text would pass the comparison above, with
    // nothing on either side.
    EXPECT_FALSE(boxes.requests()[1].text.isEmpty());
}

TEST_F(BackupWindowTest, RestoreRegistersTheRequestForTheBaseApplication)
{
    Tfrm_DbBackupRestoreInner page;
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
    // One button serves all tabs, and its caption follows the current tab, so the restore tab has
    // to be in front before the click.
    EXPECT_EQ(page.tBtnOK->text(), QStringLiteral("恢复"));
    choose(page, QStringLiteral("01"));
    EXPECT_EQ(page.cbDBConnName->currentText(), QStringLiteral("门户数据库"));
    // The automatic backup's name has nines for its time: its file's time shows, in China time.
    const QString file = install.file(QStringLiteral("Backup_02_MainAppCon_99999999999999.bak"));
    page.ChooseBackupFile(file);
    EXPECT_EQ(page.backupTime->text(), QStringLiteral(" ——")) << "no such file yet";
    ASSERT_TRUE(KVTest::writeFile(file, "packed"));
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        // The time is chosen to cross midnight: 20:04:05 UTC on 2 January plus eight hours is
        // 04:04:05 on 3 January. A page that showed UTC would be wrong in the date as well as in
        // the hour.
        ASSERT_TRUE(written.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(20, 4, 5), Qt::UTC),
                                        QFileDevice::FileModificationTime));
    }
    // The file is chosen a second time because the label was filled at the first choice, when
    // there was nothing on disk to take a time from.
    page.ChooseBackupFile(file);
    EXPECT_EQ(page.backupTime->text(), QStringLiteral("2024-01-03 04:04:05"));

    // Yes is the answer to any box the click raises, so a confirmation lets the request through.
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    page.tBtnOKClick();
    const auto request = DbRestore::PendingRestoreRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Kind, u"2");
    EXPECT_EQ(request->BackupFile, file);
}

TEST_F(BackupWindowTest, AutomaticBackupMakesANewFolderAndRefusesOneThatCannotBe)
{
    offerAutomaticBackup();
    Tfrm_DbBackupRestoreInner page;
    ASSERT_NE(page.pgcBackupRestore->indexOf(page.kstrnrtbshtspAutoBakUpSetting), -1);
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspAutoBakUpSetting);
    page.chkAutobakup->setChecked(true);
    // Neither "Backups" nor "auto" exists yet, so saving has to make both levels.
    const QString fresh = install.file(QStringLiteral("Backups/auto"));
    page.edtBakupPath->setText(fresh);
    {
        // The braces end this recorder before the next one is made, so each counts the boxes of
        // one click.
        KVTest::MessageBoxRecorder boxes;
        page.tBtnOKClick();
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text, QStringLiteral("保存成功。"));
    }
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    // A new object reads the file again, so this checks what was stored and not what the page
    // still shows in its edit.
    EXPECT_EQ(TAutoBakUpParam(AutoBackupConfig::ConfigFile(), true).BackupPath, fresh);

    // No folder can be made below a plain file: the setting stays as it was.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("plain")), "x"));
    page.edtBakupPath->setText(install.file(QStringLiteral("plain/auto")));
    {
        KVTest::MessageBoxRecorder boxes;
        page.tBtnOKClick();
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text, QStringLiteral("备份到选择路径不存在！"));
    }
    // The path of the refused attempt must not have reached the file, although it is still in the
    // page's edit.
    EXPECT_EQ(TAutoBakUpParam(AutoBackupConfig::ConfigFile(), true).BackupPath, fresh);

    // The page opened again shows what was saved.
    Tfrm_DbBackupRestoreInner again;
    EXPECT_TRUE(again.chkAutobakup->isChecked());
    EXPECT_EQ(again.edtBakupPath->text(), fresh);
}

// On every tab each caption stands left of its field on the field's row, and the rows stand one
// below the other, none over another.
TEST_F(BackupWindowTest, EachTabShowsItsRowsOneBelowTheOther)
{
    // Without this the second tab would not be part of the page, and the index check in the loop
    // below would fail.
    offerAutomaticBackup();
    Tfrm_DbBackupRestoreInner page;
    page.resize(685, 448);
    page.show();
    // The layouts give the controls their final places once the window is shown, so no geometry
    // may be read before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Some captions have no member of their own and are looked up by their text. If none matches,
    // the failure is recorded and another label is returned in its place, because the loop below
    // uses each pointer without a check. The casts give both returns the same type, which the
    // lambda needs.
    const auto caption = [&page](const char* text) {
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(text))
                return static_cast<QWidget*>(label);
        ADD_FAILURE() << text;
        return static_cast<QWidget*>(page.lbSystemName);
    };
    using Row = std::vector<const QWidget*>;
    // The rows are listed from top to bottom and the controls of a row from left to right. The
    // first control of a row sets the height at which the others must stand, so the order in the
    // table is part of the check.
    struct Tab
    {
        QWidget* tab;
        std::vector<Row> rows;
    };
    const Tab tabs[] = {
        {page.kstrnrtbshtspBakSeting,
         {Row{page.rbnLocalDisk}, Row{page.rbnServerPath}, Row{page.edtFolderName, page.btnAddFile},
          Row{page.cbxAutoBackup, page.edtAutoFolderName, page.btnSeltAutoFolder}}},
        {page.kstrnrtbshtspAutoBakUpSetting,
         {Row{page.chkAutobakup}, Row{page.chkNeedTipBeforebakup},
          Row{page.lblbakUpPath, page.edtBakupPath, page.btnAutoSeleFile},
          Row{page.chkBakupNum, page.edtLastBakUpCnt, page.btnbakUpCellUp, page.btnbakUpCellDown},
          Row{page.lblBaktips}}},
        {page.kstrnrtbshtspRestore,
         {Row{page.edt_msg}, Row{caption("文件名："), page.edtFileName, page.btnRestoreAddFile},
          Row{caption("文件信息")}, Row{caption("备份时间："), page.backupTime},
          Row{caption("设备类型："), page.deviceType}}},
    };
    for (const auto& [tab, rows] : tabs) {
        SCOPED_TRACE(tab->objectName().toStdString());
        ASSERT_NE(page.pgcBackupRestore->indexOf(tab), -1);
        page.pgcBackupRestore->setCurrentWidget(tab);
        // One turn of the event loop lets the layout of the tab just brought forward settle before
        // its places are read.
        QTest::qWait(0);
        // This is the lowest bottom edge met so far, taken over all controls and not just the
        // first of each row. The next row must start below the tallest control above it; -1 lets
        // the first row start at 0.
        int above = -1;
        for (size_t r = 0; r < rows.size(); ++r) {
            // geometry() is relative to the parent widget, so the numbers compare only between
            // controls with the same parent.
            const QRect first = rows[r].front()->geometry();
            EXPECT_GT(first.top(), above) << "row " << r;
            int left = -1;
            for (const QWidget* control : rows[r]) {
                const QRect place = control->geometry();
                // Only the middle of a control has to lie within the height of the first one, so
                // controls of unequal height may share a row. Beside an edit from 100 to 120, a
                // button from 98 to 124 has its middle at 111 and passes.
                EXPECT_TRUE(place.center().y() >= first.top() &&
                            place.center().y() <= first.bottom())
                    << "row " << r << ": " << control->metaObject()->className();
                // left holds the right edge of the control before, so this fails for controls that
                // overlap as well as for those in the wrong order.
                EXPECT_GT(place.left(), left) << "row " << r;
                left = place.right();
                above = std::max(above, place.bottom());
            }
        }
    }
}

// Nothing about the look is checked here. The test fails only if the window does not come up, 09
// cannot be chosen or a picture cannot be saved.
TEST_F(BackupWindowTest, PageGrabbedForALook)
{
    Tfrm_DbBackupRestoreInner page;
    choose(page, QStringLiteral("09"));
    page.resize(685, 448);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QString png = KVTest::outputFolder() + QStringLiteral("/settings_backup_page.png");
    EXPECT_TRUE(page.grab().save(png));
    page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
    page.ChooseBackupFile(QStringLiteral("/b/Backup_09_ALL_20240102030405.dat"));
    EXPECT_TRUE(
        page.grab().save(KVTest::outputFolder() + QStringLiteral("/settings_restore_page.png")));
}

TEST(SelectFolderTest, OnlyFoldersOnVolumesWithFreeSpaceCanBeConfirmed)
{
    // An empty and a relative path are refused outright, whatever the free space in the working
    // folder.
    EXPECT_FALSE(Tfrm_SelectFileFolder::HasFreeSpace(QString()));
    EXPECT_FALSE(Tfrm_SelectFileFolder::HasFreeSpace(QStringLiteral("relative/folder")));
    EXPECT_TRUE(Tfrm_SelectFileFolder::HasFreeSpace(QDir::tempPath()));

    Tfrm_SelectFileFolder dialog;
    dialog.SetCurrentFolder(QDir::tempPath());
    // The button need not be enabled by the time SetCurrentFolder returns, so the test lets events
    // run for up to five seconds until it is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.sBtnOK->isEnabled(); }, 5000));
    // The dialog adds a closing slash to the folder it was given, both in the edit and in its
    // result.
    EXPECT_EQ(dialog.edtFilePath->text(), QDir::tempPath() + u'/');
    EXPECT_EQ(dialog.CurrentFolder(), QDir::tempPath() + u'/');

    // A worker asking while there is no main window gets no dialog, and nothing is chosen.
    bool chosen = true;
    QString folder = QStringLiteral("kept");
    // chosen starts as true and folder with a text of its own, so the checks below prove that the
    // call returned false and left the output argument alone.
    KVTest::runOnWorker([&] { chosen = SelectFolderDialog(QString(), QDir::tempPath(), folder); });
    EXPECT_FALSE(chosen);
    EXPECT_EQ(folder, QStringLiteral("kept"));
}

} // namespace
