// The steps of the tool's two programs in its daily log: the window program's banner, its
// refusal on an older portable device and its runs without a main window; the windowless
// runs' steps and splash texts, which are all a run without a display leaves.
#include "oneclick_fixture.h"
#include "windowless_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMainForm.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMWindowMode.h"
#include "runtime/KVServices.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

namespace window_program_test {
namespace {

using namespace OneClickTest;

QString dailyLog(const QString& root)
{
    return Gbk::decode(KVTest::readFile(
        root + QStringLiteral("log/KVDataMgrTools_%1.log")
                   .arg(KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd")))));
}

const QString Banner =
    QStringLiteral("===============澄仓宁V1.0===================================");

TEST(WindowProgram, AnOlderPortableDeviceIsRefusedBeforeAnythingElse)
{
    // On the device, without its 5.0 software to answer, the tool does not run.
    OneClickInstallation install(true);
    QProcess tool;
    tool.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"), {ToolArgument()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    const QString log = dailyLog(install.root());
    EXPECT_TRUE(
        log.contains(QStringLiteral("发现当前环境是岚芯匣环境，则不为岚芯匣5.0 ，本程序不支持澄仓宁"
                                    "操作，程序将直接退出")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(Banner));
}

// The product name becomes the backup archive's name: one that climbs out of the backup
// folder is refused with its reason before anything is asked or written.
TEST(WindowProgram, AProductNameThatIsAPathIsRefused)
{
    OneClickInstallation install;
    const QString outside = install.file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // Backups run at once, without a question.
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
                          QStringLiteral("[Backup]\r\nBackupPath=%1\r\nBackupSettingType=2\r\n")
                              .arg(install.backupFolder())
                              .toUtf8()));
    for (const QString& name :
         {QStringLiteral("../../../../../../..") + outside + QStringLiteral("/ESCAPED"),
          QStringLiteral("..\\ESCAPED"), QStringLiteral("C:ESCAPED"), QStringLiteral("..")}) {
        QString argument = ToolArgument();
        argument.replace(QStringLiteral("CallAppName=门户"), QStringLiteral("CallAppName=") + name);
        QProcess tool;
        tool.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"),
                   {argument + QStringLiteral(";IsAutoBackup=true")});
        ASSERT_TRUE(tool.waitForFinished(30000)) << name.toStdString();
        EXPECT_EQ(tool.exitCode(), DataMgr::ExitBadCommandLine) << name.toStdString();
        EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError())
                        .contains(QStringLiteral("命令行参数错误：产品名称[%1]").arg(name)))
            << name.toStdString();
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(install.root()).entryList({QStringLiteral("*ESCAPED*")}, QDir::AllEntries),
              QStringList());
    EXPECT_EQ(QDir(install.backupFolder()).entryList(QDir::Files), QStringList());
}

// A machine twelve hours behind UTC: its own clock is twenty hours off the suite's.
const QString FarTimeZone = QStringLiteral("XST+12");

// True when the text, read with the format, is the suite's time of now, give or take the
// length of a run.
bool IsSuiteTimeNow(const QString& text, const QString& format)
{
    const QDateTime read = QDateTime::fromString(text, format);
    const QDateTime now = KVRuntime::ChinaNow();
    const QDateTime suite(now.date(), now.time());
    return read.isValid() && qAbs(read.secsTo(suite)) < 300;
}

// The one-click backup names its archive and logs its lines in the suite's time, as the portal
// does, not in the machine's.
TEST(WindowProgram, TheArchiveNameAndTheLogCarryTheSuitesTime)
{
    OneClickInstallation install;
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
                          QStringLiteral("[Backup]\r\nBackupPath=%1\r\nBackupSettingType=2\r\n")
                              .arg(install.backupFolder())
                              .toUtf8()));
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), FarTimeZone);
    tool.setProcessEnvironment(environment);
    tool.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"),
               {ToolArgument() + QStringLiteral(";IsAutoBackup=true")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QStringList archives = QDir(install.backupFolder()).entryList({"*.zip"}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const QString stamp = archives.first().section(u'_', -1).section(u'.', 0, 0);
    EXPECT_TRUE(IsSuiteTimeNow(stamp, QStringLiteral("yyyyMMddhhmmss"))) << stamp.toStdString();
    const QString log = Gbk::decode(KVTest::readFile(DataMgr::DataMgrLogFile()));
    const QString last = log.trimmed().section(QStringLiteral("\r\n"), -1);
    EXPECT_TRUE(IsSuiteTimeNow(last.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
        << last.toStdString();
}

TEST(WindowProgram, ARestoreFileOrAnAutomaticBackupRunsWithoutTheMainWindowAndTheStepsAreLogged)
{
    // A run of the window program answers the engine's questions with its own windows, and its
    // main window, the last one closed, posts a quit besides the one the run acts on. The tool
    // ends with its run; this test program goes on, so neither outlives the test: a quit
    // delivered later would end every event loop of the tests that follow at once.
    const auto leftovers = qScopeGuard([] {
        DataMgr::SetToolHost({});
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    });
    OneClickInstallation install;
    ASSERT_FALSE(DataMgr::RefusedOnThisDevice());
    const QString archive = install.file(QStringLiteral("named.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "not an archive"));
    // The restore asks first; the answer is no, and who asked is looked at.
    bool mainShownAtQuestion = true;
    int questions = 0;
    KVMessageBox::setAnswerer([&](const KVMessageBox::Request&) {
        ++questions;
        mainShownAtQuestion = DataMgr::MainForm() && DataMgr::MainForm()->isVisible();
        return KVMessageBox::No;
    });
    DataMgr::RunWindowMode(ToolArgument() + QStringLiteral(";RecoverFile=%1").arg(archive));
    EXPECT_GE(questions, 1);
    EXPECT_FALSE(mainShownAtQuestion);

    // An automatic backup that asks first asks without the main window as well.
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
                          QStringLiteral("[Backup]\r\nBackupPath=%1\r\nBackupSettingType=1\r\n")
                              .arg(install.backupFolder())
                              .toUtf8()));
    questions = 0;
    mainShownAtQuestion = true;
    DataMgr::RunWindowMode(ToolArgument() + QStringLiteral(";IsAutoBackup=true"));
    KVMessageBox::setAnswerer({});
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(mainShownAtQuestion);

    // Without a job the main window shows until it is closed.
    bool shownWhenRunning = false;
    QObject owner;
    QTimer::singleShot(200, &owner, [&] {
        DataMgr::Tfrm_main* main = DataMgr::MainForm();
        shownWhenRunning = main && main->isVisible();
        if (main)
            main->reject();
    });
    EXPECT_EQ(DataMgr::RunWindowMode(ToolArgument()), 0);
    EXPECT_TRUE(shownWhenRunning);

    // Run inside this test program, the log is named after it.
    const QStringList lines =
        Gbk::decode(KVTest::readFile(DataMgr::GetDBBackupLogFile())).split(QStringLiteral("\r\n"));
    QStringList steps;
    for (const QString& line : lines)
        steps << line.section(u'】', 1);
    const QString rule(60, u'=');
    const QStringList expected{rule,
                               Banner,
                               rule,
                               QStringLiteral("执行自动还原。还原文件：%1").arg(archive),
                               QStringLiteral("程序退出。"),
                               rule,
                               Banner,
                               rule,
                               QStringLiteral("执行自动备份。"),
                               QStringLiteral("程序退出。"),
                               rule,
                               Banner,
                               rule,
                               QStringLiteral("程序正常运行。"),
                               QStringLiteral("程序退出。")};
    QStringList windowSteps;
    for (const QString& step : steps)
        if (expected.contains(step))
            windowSteps << step;
    EXPECT_EQ(windowSteps, expected);
}

TEST(WindowlessSteps, TheRunsLogTheirStepsAndTheSplashTextsWhereNoDisplayIs)
{
    DataMgrTest::ToolInstallation install;
    for (const QString& db : install.databases())
        DataMgrTest::ToolInstallation::createDatabase(db, 10);
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpFilePath"),
                              install.file(QStringLiteral("manual/")));
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams"),
                              QStringLiteral("ALL_ALLDBFILE"));
    ASSERT_EQ(install.runTool({QStringLiteral("QuenzorDBBackupManual")},
                              {QStringLiteral("TZ=") + FarTimeZone}),
              DataMgr::ExitDone);
    // No record names the backup for a special restore: it fails after its start line. It
    // runs where no display is set at all, as from a service.
    install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                              install.file(QStringLiteral("missing.dat")));
    QProcess restore;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    restore.setProcessEnvironment(environment);
    restore.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"),
                  {QStringLiteral("QuenzorDBRestoreSpecial")});
    ASSERT_TRUE(restore.waitForFinished(60000));
    EXPECT_EQ(restore.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(restore.exitCode(), DataMgr::ExitRestoreFailed);
    EXPECT_TRUE(restore.readAllStandardError().contains("数据库还原失败，请重试。"));

    QStringList steps;
    for (const QString& line : dailyLog(install.root()).split(QStringLiteral("\r\n")))
        steps << line.section(u'】', 1);
    const QStringList expected{
        QStringLiteral("开始进行数据备份操作。"), QStringLiteral("正在进行数据备份，请勿关机"),
        QStringLiteral("数据备份（门户3.0 ）成功"), QStringLiteral("开始进行数据数据还原操作。")};
    QStringList seen;
    for (const QString& step : steps)
        if (expected.contains(step))
            seen << step;
    EXPECT_EQ(seen, expected);
    // The lines carry the suite's time, whatever the machine's time zone.
    const QString first = dailyLog(install.root()).section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_TRUE(IsSuiteTimeNow(first.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
        << first.toStdString();
    EXPECT_TRUE(steps.filter(QRegularExpression(QStringLiteral("^数据还原（门户3.0 ） 出错：Err:")))
                    .size() == 1)
        << steps.join(u'\n').toStdString();
}

} // namespace
} // namespace window_program_test
