// The whole start of the real portal program on a plain copy of the built installation: a user
// (the preloaded driver) logs in as the first administrator the program made, changes its
// initial password, creates the first company in the new-company guide and reaches the main
// window; the timing labels of the chain appear in order; a second start hands over; company
// switches sent from this process as copy data are answered; the portal database is upgraded
// in place, and a database the program cannot use stops the start and is left as it was; a
// failing step ends non-zero; a process point that asks to end the start ends it before the
// main window; the daemon beside the portals hears of the start and the close; a close-time
// backup killed halfway leaves nothing behind once the portal starts again.
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "core/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVPortalSchema.h"
#include "startup/f_CompanyIntfDef.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <signal.h>

namespace startup_chain_test {
namespace {

const QString kTaxpayer = QStringLiteral("91330100MA2E2E001X");
const QString kInitialPassword = QStringLiteral("123456");
const QString kNewPassword = QStringLiteral("Kv#2026e2e");
const QString kRawAlias = QStringLiteral("PortalFile");

// The portal database opened as it lies, without bringing it up to date.
std::shared_ptr<KVDB::IDBConnection> openAsItLies(QString& error)
{
    if (!KVRuntime::OpenSuiteDatabase(kRawAlias, KVRuntime::PortalDatabaseFile(), error))
        return nullptr;
    return KVRuntime::GetDBConnection(kRawAlias, error);
}

qint64 scalar(KVDB::IDBConnection& db, const QString& sql)
{
    auto query = db.database()->newQuery();
    if (!query->open(sql) || query->eof())
        return -1;
    return query->fields()->field(0)->asInteger();
}

class StartupChain : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root())); }

    void TearDown() override
    {
        for (QProcess* process : {&portal, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        if (restarted > 0 && processAlive(restarted) && runsThisInstallationsPortal(restarted))
            ::kill(pid_t(restarted), SIGKILL);
    }

    // Whether the process runs the portal program of this test's installation (and is not one
    // that took the id of an ended one).
    bool runsThisInstallationsPortal(qint64 pid) const
    {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
               QFileInfo(install.file("KVPortalnew")).canonicalFilePath();
    }

    // A process that ended and waits to be reaped counts as ended.
    static bool processAlive(qint64 pid)
    {
        const QByteArray stat = KVTest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) != "Z";
    }

    // The driver's lines from the given line on.
    QStringList driverLinesFrom(qsizetype first, const QString& prefix) const
    {
        return driverLines().mid(first).filter(
            QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }

    QProcessEnvironment environment(bool withDriver) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", install.root());
        env.insert("KVPORTAL_DRIVES", install.root() + "drives");
        env.insert("KVPORTAL_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (withDriver) {
            env.insert("LD_PRELOAD", QStringLiteral(KV_E2E_DRIVER));
            env.insert("KV_E2E_LOG", driverLog());
            env.insert("KV_E2E_USER", "admin");
            env.insert("KV_E2E_PASSWORD", password);
            env.insert("KV_E2E_NEW_PASSWORD", kNewPassword);
            env.insert("KV_E2E_NSRSBH", kTaxpayer);
            env.insert("KV_E2E_GRAB", KVTest::outputFolder() + "startup_main_window.png");
        }
        if (!crashAt.isEmpty())
            env.insert("KV_CRASH_AT", crashAt);
        return env;
    }

    // The installation's own program, as a user starts it.
    void start(QProcess& process, bool withDriver, const QString& commandLine = "FrameCode=A01")
    {
        QFile::remove(driverLog());
        QFile::remove(driverLog() + ".close");
        process.setProcessEnvironment(environment(withDriver));
        process.start(install.root() + "KVPortalnew", {commandLine});
        ASSERT_TRUE(process.waitForStarted());
    }

    QString driverLog() const { return install.root() + "driver.log"; }
    QStringList driverLines() const { return KVTest::readLines(driverLog()); }
    QStringList driverLines(const QString& prefix) const
    {
        return driverLines().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }

    // False at once when the portal ends (a crash) before the driver noted the line.
    bool waitForDriver(const QString& prefix)
    {
        return KVTest::waitWhileRunning(
            portal, [&] { return !driverLines(prefix).isEmpty(); }, 120000);
    }

    // What the driver saw, the program's error output and the end of its start-up trace.
    QString failureText(QProcess& process)
    {
        const QStringList trace = KVTest::readLines(KVRuntime::DebugLogFile());
        return driverLines().join('\n') + "\n--- stderr:\n" +
               QString::fromUtf8(process.readAllStandardError()) + "\n--- debug log:\n" +
               trace.mid(std::max<qsizetype>(0, trace.size() - 40)).join('\n');
    }
    QString failureText() { return failureText(portal); }

    // Closes the main window through the driver; the program ends normally.
    void closePortal()
    {
        QFile close(driverLog() + ".close");
        ASSERT_TRUE(close.open(QIODevice::WriteOnly));
        close.close();
        ASSERT_TRUE(portal.waitForFinished(60000)) << failureText().toStdString();
        EXPECT_EQ(portal.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(portal.exitCode(), 0) << failureText().toStdString();
    }

    // The first start as a user makes it: the administrator's password is changed on the way
    // and the company made in the guide. With close, the portal is closed again.
    void firstStart(bool close)
    {
        start(portal, true);
        ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
        password = kNewPassword;
        if (close)
            closePortal();
    }

    LRESULT sendToMainWindow(quintptr code, const QString& text) const
    {
        const HWND window = KVWin::findWindowOfProcess(portal.processId(), "Tfrm_MainFrame");
        EXPECT_NE(window, HWND(0));
        QByteArray payload = Gbk::encode(text);
        payload.append('\0');
        return KVWin::sendCopyData(window, code, payload, 0);
    }

    KVTest::TempInstallation install{false};
    KVTest::PrivateRuntimeFolder runtime;
    QProcess portal;
    QProcess second;
    qint64 restarted = 0; // a portal the portal started itself
    QString crashAt;      // the step at which the portal kills itself (KV_CRASH_AT)
    QString password = kInitialPassword;
};

TEST_F(StartupChain, FirstStartChangesTheAdministratorsPasswordCreatesTheCompanyAndShowsTheMain)
{
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    const QStringList lines = driverLines();
    EXPECT_EQ(driverLines("LOGIN").size(), 1);
    EXPECT_EQ(driverLines("PASSWORD CHANGE").size(), 1) << "the initial password is too weak";
    EXPECT_FALSE(driverLines("GUIDE").isEmpty()) << "the guide was walked";
    EXPECT_TRUE(driverLines("MAINWINDOW").first().contains(kTaxpayer))
        << lines.join('\n').toStdString();

    // The timing labels of the chain, in their order. The account data is synchronised after
    // the main window's first paint, so its label may come a little after the window.
    const QString lastLabel = QStringLiteral("36 GetKVAccountImp.SYNCData consume：");
    const QString caRegistered = QStringLiteral("end DoCARegister");
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const QString text = KVTest::readLines(KVRuntime::DebugLogFile()).join('\n');
        if (text.contains(lastLabel) && text.contains(caRegistered))
            break;
        QThread::msleep(50);
    }
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    const QStringList labels{"1 SystemInit_GlobalParam consume：",
                             "1.0 LoadBaseAppContainerInfo consume：",
                             "2.1 CheckAppIsRun consume：",
                             "11 LoadSubAppInfo consume：",
                             "13 LoadMainDBConnect consume：",
                             "15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)",
                             "15.4 ExcProcCustomPoint consume：",
                             "16 LoadLoginForm consume：",
                             "18 InitGlobalUserInfo consume：",
                             "21 InitGlobalCompanyInfo consume：",
                             "25 FilterUserAuthrz consume：",
                             "30 InitMainFrame consume：",
                             lastLabel};
    qsizetype at = 0;
    for (const QString& label : labels) {
        while (at < log.size() && !log[at].contains(label))
            ++at;
        EXPECT_LT(at, log.size()) << "missing or out of order: " << label.toStdString();
    }
    // The CA registration program, which shows nothing, is started once the main window is
    // painted: after the last step the start takes before that.
    const auto lineOf = [&](const QString& text) {
        return std::find_if(log.cbegin(), log.cend(),
                            [&](const QString& line) { return line.contains(text); }) -
               log.cbegin();
    };
    EXPECT_GT(lineOf(QStringLiteral("begin DoCARegister")),
              lineOf(QStringLiteral("35 SyncCurCompanyToQZCommon consume：")));
    EXPECT_LT(lineOf(caRegistered), log.size());

    // A second start hands over to the running portal and ends.
    start(second, false);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(portal.state(), QProcess::Running);

    EXPECT_TRUE(waitForDriver("GRABBED")) << "the picture of the main window for a person";
    closePortal();
}

TEST_F(StartupChain, CompanySwitchFromAnotherProcessNeedsTheOperatorsPermit)
{
    firstStart(false);
    // A second company, made through the modules library's company service as modules make
    // theirs. The enterprise edition lets the operator work for the first company only.
    QString error;
    ASSERT_TRUE(KVRuntime::InitADOCon(QString(), error)) << error.toStdString();
    void* modules = ::dlopen(QFile::encodeName(install.file("Modules/KVModules.so")).constData(),
                             RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(modules, nullptr) << ::dlerror();
    const auto newService =
        reinterpret_cast<void (*)(ICompanyInterface**)>(::dlsym(modules, "NewCompanyMgrService"));
    ASSERT_NE(newService, nullptr);
    ICompanyInterface* raw = nullptr;
    newService(&raw);
    std::unique_ptr<ICompanyInterface> service(raw);
    ASSERT_NE(service, nullptr);
    QString qyid;
    QString params = QStringLiteral("Sync=0;");
    ASSERT_EQ(service->AsInterface2()->AddCompany("91330100MA2E2E002Y", QStringLiteral("另一企业"),
                                                  qyid, params),
              0);
    EXPECT_FALSE(qyid.isEmpty());

    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=" + kTaxpayer + ";UseCache=0;"), 0);
    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=91330100MA2E2E002Y;"), LRESULT(-1));
    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=NOSUCHTAXPAYER;"), LRESULT(-1));
    EXPECT_EQ(sendToMainWindow(2306, "nsrsbh=;"), 0);
    EXPECT_EQ(sendToMainWindow(2311, kTaxpayer), 0) << "the switched company is resumable";

    // The company change by company id asks for the same permit.
    const qsizetype before = driverLines().size();
    EXPECT_EQ(sendToMainWindow(1319, "QYID=" + qyid + ";"), LRESULT(-1)) << "refused";
    QThread::msleep(1500); // the driver notes a change of the company within its tick
    EXPECT_TRUE(driverLinesFrom(before, "COMPANY").isEmpty())
        << driverLines().join('\n').toStdString();
}

TEST_F(StartupChain, ANormalCloseRemovesTheProgramsTemporaryFolders)
{
    firstStart(false);
    const QStringList folders{"KVPortalTemp", "HZYTTemp", "task_temp"};
    for (const QString& folder : folders)
        ASSERT_TRUE(KVTest::writeFile(install.file(folder + "/left/over.tmp"), "x"));
    closePortal();
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(install.file(folder))) << folder.toStdString();
}

TEST_F(StartupChain, AKilledCloseTimeBackupIsRemovedByTheNextStartAndTheEarlierBackupStays)
{
    firstStart(false);
    // The installation offers the automatic backup of the portal database; the person has
    // switched it on, into a folder of their choice.
    const QString folder = install.file("AutoBackup/");
    ASSERT_TRUE(IniFile::write(install.file("AppComs/Main/KVCommon.ini"), "individuation",
                               "UseAutoBackupLocalDB", "1"));
    for (const auto& [key, value] :
         {std::pair{"AutoDBBackup", QStringLiteral("1")}, std::pair{"AutoDBBackupPath", folder}})
        ASSERT_TRUE(IniFile::write(install.file("AppComs/Main/UserConfig.ini"), "DBBackup",
                                   QLatin1String(key), value));
    closePortal();
    const QString backup = folder + "Backup_01_MainAppCon_99999999999999.bak";
    const QByteArray earlier = KVTest::readFile(backup);
    ASSERT_FALSE(earlier.isEmpty());
    const auto leftOfRuns = [&] {
        QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
            QDir(install.file("RunState")).entryList(QDir::Files | QDir::Hidden);
        left.removeOne(QFileInfo(backup).fileName());
        return left.join(u' ').toStdString();
    };
    ASSERT_EQ(leftOfRuns(), "");

    // The next close is killed (SIGKILL) with the new backup packed, before it takes the
    // earlier one's place.
    crashAt = "auto-backup-packed";
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    QFile close(driverLog() + ".close");
    ASSERT_TRUE(close.open(QIODevice::WriteOnly));
    close.close();
    ASSERT_TRUE(portal.waitForFinished(60000));
    ASSERT_EQ(portal.exitStatus(), QProcess::CrashExit) << failureText().toStdString();
    ASSERT_NE(leftOfRuns(), "") << "the backup was not under way";

    // The next start removes what the killed backup left; the earlier backup is as it was.
    crashAt.clear();
    start(portal, false);
    EXPECT_TRUE(KVTest::waitWhileRunning(
        portal, [&] { return leftOfRuns().empty(); }, 60000))
        << leftOfRuns();
    EXPECT_EQ(KVTest::readFile(backup), earlier);
}

TEST_F(StartupChain, TheDaemonBesideThePortalsHearsOfTheStartAndTheClose)
{
    firstStart(false);
    const QString log = install.file("Log/KVDaemon.log");
    EXPECT_EQ(KVTest::readLines(log)
                  .filter(QStringLiteral("Initialize A01 pid %1").arg(portal.processId()))
                  .size(),
              1)
        << KVTest::readLines(log).join('\n').toStdString();
    closePortal();
    EXPECT_EQ(KVTest::readLines(log).filter("Shutdown A01").size(), 1)
        << KVTest::readLines(log).join('\n').toStdString();
}

TEST_F(StartupChain, ARestartLogsTheLoggedInOperatorBackInWhateverOperatorTheRequestNames)
{
    firstStart(false);
    const QString mainLine = driverLines("MAINWINDOW").first();
    const QString operatorItem = mainLine.section(" | ", 1, 1);
    ASSERT_TRUE(operatorItem.startsWith("operator=") && operatorItem.size() > 9)
        << mainLine.toStdString();

    // Another process of the user asks for the restart and names an operator of its choice;
    // the person is asked all the same (the driver answers yes).
    const qsizetype before = driverLines().size();
    sendToMainWindow(3026, "CZY_DM=9999;CZY_MC=other;NeedHint=0;");
    ASSERT_TRUE(portal.waitForFinished(60000));
    const QStringList asked = driverLinesFrom(before, "BOX");
    ASSERT_EQ(asked.size(), 1) << driverLines().join('\n').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("重新登录系统"))) << asked[0].toStdString();
    // The close is asked for as soon as the restarted main window shows, mostly while its start
    // still refuses a close; it must be granted once the start has finished.
    QFile close(driverLog() + ".close");
    ASSERT_TRUE(close.open(QIODevice::WriteOnly));
    close.close();

    QDeadlineTimer deadline(120000);
    while (driverLinesFrom(before, "MAINWINDOW").isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    const QStringList restartedMain = driverLinesFrom(before, "MAINWINDOW");
    ASSERT_EQ(restartedMain.size(), 1)
        << failureText().toStdString() << "\n--- debug log:\n"
        << KVTest::readLines(KVRuntime::DebugLogFile())
               .filter(QRegularExpression("Restart|AutoLogin|HandOver|KVPortalnew|StoreCmd"))
               .join('\n')
               .toStdString();
    restarted = restartedMain.first().section("pid=", 1).toLongLong();
    EXPECT_NE(restarted, portal.processId());
    EXPECT_EQ(restartedMain.first().section(" | ", 1, 1), operatorItem)
        << restartedMain.first().toStdString();
    EXPECT_TRUE(driverLinesFrom(before, "LOGIN").isEmpty())
        << "the hand-over logs in without the login window";

    QDeadlineTimer ending(60000);
    while (processAlive(restarted) && !ending.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(processAlive(restarted)) << failureText().toStdString();
}

TEST_F(StartupChain, SecondRunLogsInWithTheChangedPasswordAndChoosesTheExistingCompany)
{
    firstStart(true);
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    EXPECT_TRUE(driverLines("PASSWORD CHANGE").isEmpty());
    EXPECT_TRUE(driverLines("GUIDE").isEmpty());
    EXPECT_TRUE(driverLines("MAINWINDOW").first().contains(kTaxpayer));
}

// A start that names the server's company and no company of its own opens the server's: one
// this installation does not hold is refused with its cause, the one it holds is opened.
TEST_F(StartupChain, AStartForTheServersCompanyOpensItAndRefusesOneThatIsNotHere)
{
    firstStart(true);
    start(portal, true, "FrameCode=A01;SvrQysbh=91330100MA2E2E009Z");
    const QByteArray refused = QStringLiteral("[70019509]所登录企业不存在。").toUtf8();
    const auto said = [&] {
        return KVTest::readFile(KVRuntime::FrameworkLogFile()).contains(refused);
    };
    ASSERT_TRUE(KVTest::waitWhileRunning(
        portal, [&] { return said() || !driverLines("MAINWINDOW").isEmpty(); }, 120000))
        << failureText().toStdString();
    EXPECT_TRUE(said()) << failureText().toStdString();
    EXPECT_TRUE(driverLines("MAINWINDOW").isEmpty()) << failureText().toStdString();
    portal.kill();
    portal.waitForFinished();

    start(portal, true, "FrameCode=A01;SvrQysbh=" + kTaxpayer);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    EXPECT_TRUE(driverLines("MAINWINDOW").first().contains(kTaxpayer));
    EXPECT_EQ(driverLines("LOGIN").size(), 1);
    closePortal();
}

TEST_F(StartupChain, ADatabaseOfAnEarlierVersionIsUpgradedInPlaceAndKeepsItsRows)
{
    firstStart(true);
    const struct
    {
        const char* name;
        int version;
        const char* change;
    } cases[] = {
        // What the previous version of the program left: its tables without those added since.
        {"the previous version", KVRuntime::PortalSchema::CurrentVersion() - 1,
         "DROP TABLE KV_LOG"},
        // An older program that stopped before it marked the version of the tables it made.
        {"tables without their version mark", 0, "SELECT 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        qint64 operators = 0;
        qint64 companies = 0;
        {
            const auto db = openAsItLies(error);
            ASSERT_NE(db, nullptr) << error.toStdString();
            operators = scalar(*db, "SELECT count(*) FROM KV_CZYROLE");
            companies = scalar(*db, "SELECT count(*) FROM KV_QYKZXX");
            ASSERT_EQ(operators, 1);
            ASSERT_EQ(companies, 1);
            auto command = db->database()->newCommand();
            ASSERT_TRUE(command->execute(QString::fromLatin1(c.change)));
            ASSERT_TRUE(
                command->execute(QStringLiteral("PRAGMA user_version = %1").arg(c.version)));
        }
        KVRuntime::CloseAllDBConn();

        // The administrator and the company are still there: no guide, the changed password.
        start(portal, true);
        ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
        EXPECT_TRUE(driverLines("GUIDE").isEmpty());
        closePortal();

        const auto db = openAsItLies(error);
        ASSERT_NE(db, nullptr) << error.toStdString();
        EXPECT_EQ(scalar(*db, "PRAGMA user_version"), KVRuntime::PortalSchema::CurrentVersion());
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name='KV_LOG'"), 1);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM KV_CZYROLE"), operators);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM KV_QYKZXX"), companies);
        KVRuntime::CloseAllDBConn();
    }
}

TEST_F(StartupChain, ADatabaseTheProgramCannotUseStopsTheStartAndIsLeftAsItWas)
{
    const QString file = KVRuntime::PortalDatabaseFile();
    // Each case leaves its database under the file name; the start must not touch it.
    const struct
    {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"not a database", [&] { ASSERT_TRUE(KVTest::writeFile(file, QByteArray(8192, '\x5a'))); }},
        // Cut to nothing by a crash or a full disk: no new database takes its place.
        {"an empty file", [&] { ASSERT_TRUE(KVTest::writeFile(file, QByteArray())); }},
        {"another key",
         [&] {
             QString error;
             ASSERT_TRUE(KVRuntime::OpenDBConnection(kRawAlias, file, "another key", error));
             ASSERT_TRUE(KVRuntime::GetDBConnection(kRawAlias, error)
                             ->database()
                             ->newCommand()
                             ->execute("CREATE TABLE OTHER(V TEXT)"));
         }},
        {"a newer version",
         [&] {
             QString error;
             const auto db = openAsItLies(error);
             ASSERT_NE(db, nullptr) << error.toStdString();
             ASSERT_TRUE(db->database()->newCommand()->execute(
                 QStringLiteral("PRAGMA user_version = %1")
                     .arg(KVRuntime::PortalSchema::CurrentVersion() + 1)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        c.make();
        KVRuntime::CloseAllDBConn();
        const QByteArray before = KVTest::readFile(file);
        ASSERT_TRUE(QFileInfo(file).isFile());

        start(portal, true);
        ASSERT_TRUE(portal.waitForFinished(60000));
        EXPECT_NE(portal.exitCode(), 0);
        const QStringList boxes = driverLines("BOX");
        ASSERT_EQ(boxes.size(), 1) << failureText().toStdString();
        EXPECT_TRUE(boxes.first().contains("[70017007]主系统数据库连接时出错"))
            << boxes.first().toStdString();
        EXPECT_TRUE(driverLines("LOGIN").isEmpty());
        EXPECT_EQ(KVTest::readFile(file), before);
    }
}

TEST_F(StartupChain, AProcessPointBeforeTheMainWindowThatAsksToEndStopsTheStart)
{
    firstStart(true);
    // One point of a sub-application between the privilege update and the main window.
    QString nodes;
    for (const char* marker : {"KVLogin", "KVGuide", "KVCommanySwitch", "KVAuthUpdate"})
        nodes += QStringLiteral("<node><id>%1</id><type>KV</type></node>").arg(marker);
    nodes += QStringLiteral("<node><id>Point</id><type>SubApp</type><procprop><excmode>Always"
                            "</excmode><funccode>e2e.point</funccode></procprop></node>"
                            "<node><id>KVMainForm</id><type>KV</type></node>");
    // The process list lies with the micro portal of the installation.
    ASSERT_TRUE(KVTest::writeViewFile(install.file("Apps/Home/SysInitPrcoess.app"),
                                      "<sysprcoess>" + nodes + "</sysprcoess>"));

    const struct
    {
        const char* answer;
        bool mainWindow;
    } cases[] = {{"1", false}, {"0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QFile::remove(driverLog());
        QProcessEnvironment env = environment(true);
        env.insert("KV_E2E_POINT_ANSWER", c.answer);
        QProcess& process = c.mainWindow ? second : portal;
        process.setProcessEnvironment(env);
        process.start(KVTest::buildTree() + "KVPortalnew", {"FrameCode=A01"});
        ASSERT_TRUE(process.waitForStarted());
        if (c.mainWindow) {
            (void)KVTest::waitWhileRunning(
                process,
                [&] { return !driverLines().filter(QRegularExpression("^MAINWINDOW")).isEmpty(); },
                120000);
        } else {
            ASSERT_TRUE(process.waitForFinished(60000)) << failureText(process).toStdString();
        }
        EXPECT_EQ(driverLines().filter(QRegularExpression("^POINT")).size(), 1)
            << failureText(process).toStdString();
        EXPECT_EQ(driverLines().filter(QRegularExpression("^MAINWINDOW")).size(),
                  c.mainWindow ? 1 : 0)
            << failureText(process).toStdString();
    }
}

TEST_F(StartupChain, AFailingStepShowsItsMessageAndEndsNonZero)
{
    // Without the business component the login step cannot run.
    ASSERT_TRUE(QFile::remove(install.file("Modules/KVModules.so")));
    start(portal, true);
    ASSERT_TRUE(portal.waitForFinished(60000));
    EXPECT_NE(portal.exitCode(), 0);
    const QStringList boxes = driverLines("BOX");
    ASSERT_EQ(boxes.size(), 1) << failureText().toStdString();
    EXPECT_TRUE(boxes.first().contains("70017001")) << boxes.first().toStdString();

    // A frame code the portal does not know ends the start in its first step.
    start(second, true, "FrameCode=A09");
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(driverLines().filter(QRegularExpression("^BOX.*FrameCode \\[A09\\]")).size(), 1)
        << driverLines().join('\n').toStdString();
}

} // namespace
} // namespace startup_chain_test
