// The deliverables started the way users and other hosts start them: the modules library in a
// host without Qt, the programs on an installation that cannot be laid.
#include "KVTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The environment of a child that finds its installation by itself.
QProcessEnvironment environmentWithoutHome()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVPORTAL_HOME"));
    return env;
}

// The environment of a child that runs offscreen on the installation `home`, with Windows drive
// paths mapped below `drives`.
QProcessEnvironment installationEnvironment(const QString& home, const QString& drives)
{
    QProcessEnvironment env = environmentWithoutHome();
    env.insert(QStringLiteral("KVPORTAL_HOME"), home);
    env.insert(QStringLiteral("KVPORTAL_DRIVES"), drives);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QStringList logLines(const QString& root)
{
    QStringList lines;
    for (const QString& name : QDir(root + QStringLiteral("Log")).entryList({"KVLog_*.log"}))
        lines += KVTest::readLines(root + QStringLiteral("Log/") + name);
    return lines;
}

} // namespace

// Runs the plain C host on the library with the export and its two arguments, in a folder
// that is not the installation.
struct HostRun
{
    QProcess::ExitStatus status;
    int exitCode;
    QString output;
    QString errors;
};

HostRun runPlainHost(const QString& library, const QStringList& exportAndArguments,
                     const QString& workingFolder)
{
    QProcess host;
    host.setProgram(QStringLiteral(KV_MODULE_HOST));
    host.setArguments(QStringList{library} + exportAndArguments);
    host.setWorkingDirectory(workingFolder);
    host.setProcessEnvironment(environmentWithoutHome());
    host.start();
    if (!host.waitForFinished(30000)) {
        host.kill();
        host.waitForFinished();
        ADD_FAILURE() << "the host did not end";
    }
    return {host.exitStatus(), host.exitCode(), QString::fromUtf8(host.readAllStandardOutput()),
            QString::fromUtf8(host.readAllStandardError())};
}

TEST(ModulesLibrary, HostWithoutQtLogsIntoTheLibrarysInstallationNotTheCurrentFolder)
{
    // An installation of its own: the runtime and window libraries beside the modules folder.
    KVTest::TempInstallation install;
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Modules"))));
    const QString library = install.file(QStringLiteral("Modules/KVModules.so"));
    for (const QString& relative :
         {QStringLiteral("Modules/KVModules.so"), QStringLiteral("libkvruntime.so"),
          QStringLiteral("libkvdesktop.so")})
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + relative, install.file(relative)))
            << relative.toStdString();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    const HostRun run =
        runPlainHost(library, {"Info", "Host", "plain host line"}, elsewhere.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QStringList lines = logLines(install.root());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] [Host] plain host line")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("Log"))));
}

TEST(ModulesLibrary, WindowExportInAHostWithoutQtAnswersItsFailureInsteadOfAborting)
{
    KVTest::TempInstallation install(false);
    ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root()));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    const HostRun run =
        runPlainHost(install.file(QStringLiteral("Modules/KVModules.so")),
                     {"LoadLoginForm", "admin", "wrong-password"}, elsewhere.path());
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 1) << "the export's failure result\n" << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("QApplication"))) << run.errors.toStdString();
    // The reply replaces the caller's text: one reason, no operator or password left in it.
    const QString reply = run.output.trimmed();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ResultMsgStr=[^;=]+;?$")).match(reply).hasMatch())
        << reply.toStdString();
    EXPECT_FALSE(reply.contains(QStringLiteral("admin")) || reply.contains(QStringLiteral("wrong")))
        << reply.toStdString();
}

// In a host without a window the login goes as far as it can without one: the password check
// answers true when no change is due, and a given operator's refusal carries the check's own
// reason rather than the missing window.
TEST(ModulesLibrary, LoginStepsThatNeedNoWindowAnswerInAHostWithoutQt)
{
    KVTest::TempInstallation install(false);
    ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root()));
    const QString library = install.file(QStringLiteral("Modules/KVModules.so"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    const HostRun unchecked = runPlainHost(library, {"DoCheckPwdEx"}, elsewhere.path());
    ASSERT_EQ(unchecked.exitCode, 0) << unchecked.errors.toStdString();
    EXPECT_EQ(unchecked.output.trimmed(), QStringLiteral("true"));

    const HostRun wrong =
        runPlainHost(library, {"LoadLoginForm", "admin", "wrong-password"}, elsewhere.path());
    EXPECT_EQ(wrong.exitCode, 1) << wrong.errors.toStdString();
    EXPECT_FALSE(wrong.output.contains(QStringLiteral("登录窗口")) ||
                 wrong.output.contains(QStringLiteral("图形界面")))
        << wrong.output.toStdString();
}

TEST(ModulesLibrary, UpgradeChecksInAHostWithoutQtAnswerWithinTheirTimeLimits)
{
    KVTest::TempInstallation install(false);
    ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root()));
    // An update server that is not running: its port on the loopback refuses the connection.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    gone.close();
    ASSERT_TRUE(KVTest::writeFile(
        install.file(QStringLiteral("MainCommunication.ncc")),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><COMMUNICATIONCONFIG>"
                       "<COMMUNICATIONS><COMMUNICATION><NAME>AUTHCOMMUNICATION</NAME><SERVERS>"
                       "<SERVER><SERVERIP>127.0.0.1</SERVERIP><PORT>%1</PORT>"
                       "<SERVERACTION>check</SERVERACTION></SERVER></SERVERS></COMMUNICATION>"
                       "</COMMUNICATIONS></COMMUNICATIONCONFIG>")
            .arg(port)
            .toUtf8()));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString library = install.file(QStringLiteral("Modules/KVModules.so"));

    const struct
    {
        const char* name;
        const char* reply; // the first line the host prints
    } cases[] = {{"TestUpdateServer", "false"}, {"CheckUpgrade", "1"}, {"UpgradeApp", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runPlainHost(library, {QString::fromLatin1(c.name)}, elsewhere.path());
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList lines = run.output.split(u'\n');
        EXPECT_EQ(lines.first(), QString::fromLatin1(c.reply)) << run.output.toStdString();
        if (QLatin1String(c.name) != QLatin1String("TestUpdateServer"))
            EXPECT_TRUE(run.output.contains(QStringLiteral("ResultMsgStr=没有可用的升级服务器")))
                << run.output.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("QEventLoop"))) << run.errors.toStdString();
    }
}

TEST(Programs, AStartWithoutAnInstallationSaysWhyOnStderrAndInABox)
{
    // A file where the installation folder should be: nothing can be laid there. An empty
    // folder has no programs: it is most likely not the folder meant, and stays empty.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(KVTest::writeFile(blocker, "x"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const struct
    {
        const char* program;
        QString home;
        const char* reason;
    } cases[] = {{"KVPortalnew", empty, "没有本系统的程序"},
                 {"KVPortalnew", blocker, "没有本系统的程序"},
                 {"KVDataMgrTools", blocker, "无法创建文件"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " on " + c.home.toStdString());
        const QString driverLog = dir.filePath(QStringLiteral("driver.log"));
        QFile::remove(driverLog);
        QProcess process;
        process.setProgram(KVTest::buildTree() + QString::fromLatin1(c.program));
        QProcessEnvironment env = environmentWithoutHome();
        env.insert(QStringLiteral("KVPORTAL_HOME"), c.home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_E2E_DRIVER));
        env.insert(QStringLiteral("KV_E2E_LOG"), driverLog);
        process.setProcessEnvironment(env);
        process.start();
        const bool ended = process.waitForFinished(30000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.reason))) << errors.toStdString();
        const QStringList boxes =
            KVTest::readLines(driverLog).filter(QRegularExpression(QStringLiteral("^BOX")));
        ASSERT_EQ(boxes.size(), 1) << errors.toStdString();
        EXPECT_TRUE(boxes.first().contains(QString::fromUtf8(c.reason)))
            << boxes.first().toStdString();
    }
    EXPECT_EQ(KVTest::readFile(blocker), "x");
    EXPECT_TRUE(QDir(empty).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(Programs, AFirstRunLeavesNothingOtherUsersCanRead)
{
    for (const char* program : {"KVPortalnew", "KVDataMgrTools"}) {
        SCOPED_TRACE(program);
        QTemporaryDir home;
        QTemporaryDir drives;
        // The installed programs are the installer's, readable by all; what the run writes is
        // what is looked at.
        ASSERT_TRUE(KVTest::layBuildTreePrograms(home.path()));
        QSet<QString> installed;
        for (QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            installed << it.next();
        QProcess process;
        process.setProgram(KVTest::buildTree() + QString::fromLatin1(program));
        process.setProcessEnvironment(installationEnvironment(home.path(), drives.path()));
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        // Up once its installation is laid and its log begun; ended a little later.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !QDir(home.filePath(QStringLiteral("Log"))).isEmpty(); }, 30000));
        QTest::qWait(2000);
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
        QStringList readable;
        for (const QTemporaryDir* root : {&home, &drives}) {
            QDirIterator it(root->path(),
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther;
                if (!info.isSymLink() && !installed.contains(info.filePath()) &&
                    (info.permissions() & others))
                    readable << info.filePath();
            }
        }
        EXPECT_FALSE(QDir(home.path()).isEmpty());
        EXPECT_TRUE(readable.isEmpty()) << readable.join(u'\n').toStdString();
    }
}

// A portal on a fresh installation with a private runtime folder, started offscreen with the
// arguments and, when named, the standard input file. `prepare` may lay files into the
// installation and add to the environment before the start.
class PortalRun
{
public:
    using Preparation = std::function<void(const QString& home, QProcessEnvironment& env)>;

    explicit PortalRun(const QStringList& arguments, const QByteArray& input = {},
                       const Preparation& prepare = {})
    {
        EXPECT_TRUE(KVTest::layBuildTreePrograms(m_home.path()));
        if (!input.isEmpty()) {
            const QString file = m_home.filePath(QStringLiteral("account.in"));
            EXPECT_TRUE(KVTest::writeFile(file, input));
            m_portal.setStandardInputFile(file);
        }
        m_portal.setProgram(KVTest::buildTree() + QStringLiteral("KVPortalnew"));
        m_portal.setArguments(arguments);
        QProcessEnvironment env = installationEnvironment(m_home.path(), m_drives.path());
        if (prepare)
            prepare(m_home.path() + u'/', env);
        m_portal.setProcessEnvironment(env);
        m_portal.start();
        EXPECT_TRUE(m_portal.waitForStarted());
    }
    ~PortalRun()
    {
        m_portal.kill();
        m_portal.waitForFinished();
    }

    QStringList debugLog() const
    {
        QStringList lines;
        const QDir logs(m_home.filePath(QStringLiteral("Log")));
        for (const QString& name : logs.entryList({QStringLiteral("Debug_*.log")}))
            lines += KVTest::readLines(logs.filePath(name));
        return lines;
    }
    // The login is decided without the login window (which nobody here could fill).
    bool loginDecided() const
    {
        return QTest::qWaitFor(
            [&] { return !debugLog().filter(QStringLiteral("LoadLoginForm  ..2")).isEmpty(); },
            60000);
    }
    bool loginRefused() const
    {
        return !debugLog().filter(QStringLiteral("LoadLoginForm  ..3")).isEmpty();
    }
    QString home() const { return m_home.path() + u'/'; }
    QByteArray commandLine() const
    {
        return KVTest::readFile(QStringLiteral("/proc/%1/cmdline").arg(m_portal.processId()));
    }

private:
    KVTest::PrivateRuntimeFolder m_runtime;
    QTemporaryDir m_home;
    QTemporaryDir m_drives;
    QProcess m_portal;
};

// Programs the portal starts while it starts get the environment the user gave the portal,
// nothing the portal sets for itself: start-up entries of the first occasion, the one waited
// for and the one that runs on its own, write theirs to a file.
TEST(Programs, ProgramsStartedDuringTheStartGetTheUsersEnvironment)
{
    const QStringList entries = {QStringLiteral("waited"), QStringLiteral("detached")};
    const PortalRun portal(
        {QStringLiteral("FrameCode=A01")}, {},
        [&entries](const QString& home, QProcessEnvironment& env) {
            env.insert(QStringLiteral("KV_USERS_OWN"), QStringLiteral("kept"));
            const QString probe = home + QStringLiteral("Tools/envprobe");
            ASSERT_TRUE(KVTest::writeFile(probe, "#!/bin/sh\nenv > \"$1.tmp\" && mv \"$1.tmp\" "
                                                 "\"$1.env\"\n"));
            ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner));
            QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><startup>");
            for (const QString& name : entries)
                xml += QStringLiteral("<app><appname>%1</appname><entrypath>Tools\\envprobe.exe"
                                      "</entrypath><runparams>%1</runparams><alwaysexc>True"
                                      "</alwaysexc><waitforsingle>%2</waitforsingle>"
                                      "<exerunoccasion>0</exerunoccasion></app>")
                           .arg(name, name == u"waited" ? QStringLiteral("True")
                                                        : QStringLiteral("False"));
            ASSERT_TRUE(KVTest::writeFile(home + QStringLiteral("Startup/StartupConfig.xml"),
                                          (xml + QStringLiteral("</startup>")).toUtf8()));
        });
    for (const QString& name : entries) {
        SCOPED_TRACE(name.toStdString());
        const QString file =
            portal.home() + QStringLiteral("Tools/") + name + QStringLiteral(".env");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 60000))
            << portal.debugLog().join(u'\n').toStdString();
        const QStringList variables = KVTest::readLines(file);
        EXPECT_TRUE(variables.contains(QStringLiteral("KV_USERS_OWN=kept")));
        EXPECT_TRUE(variables.filter(QRegularExpression(QStringLiteral("^GNUTLS_"))).isEmpty())
            << variables.join(u'\n').toStdString();
    }
}

TEST(Programs, ThePortalTakesTheAccountHandedOverOnItsStandardInput)
{
    // What the sign-on of another program of the suite writes: the first administrator of a
    // fresh installation with its initial password.
    const PortalRun portal({QStringLiteral("FrameCode=A01")}, "CZY_DM=admin;PWD=123456;\n");
    EXPECT_TRUE(portal.loginDecided()) << portal.debugLog().join(u'\n').toStdString();
    EXPECT_FALSE(portal.loginRefused());
}

TEST(Programs, APasswordOnThePortalsCommandLineIsUsedButHiddenFromOtherProcesses)
{
    // The login's own item names are hidden as well as the start-up parameters.
    const PortalRun portal({QStringLiteral("FrameCode=A01;pamPWD=pam-65432;passwd=pw-24680"),
                            QStringLiteral("CZY_DM=admin;PWD=123456")});
    EXPECT_TRUE(portal.loginDecided()) << portal.debugLog().join(u'\n').toStdString();
    EXPECT_FALSE(portal.loginRefused());
    // What any other process of the machine reads of the running portal.
    const QByteArray arguments = portal.commandLine();
    EXPECT_TRUE(arguments.contains("CZY_DM=admin")) << arguments.toStdString();
    EXPECT_TRUE(arguments.contains("FrameCode=A01;pamPWD=")) << arguments.toStdString();
    EXPECT_FALSE(arguments.contains("123456")) << arguments.toStdString();
    EXPECT_FALSE(arguments.contains("pam-65432")) << arguments.toStdString();
    EXPECT_FALSE(arguments.contains("pw-24680")) << arguments.toStdString();
    // Nor does the portal's log hold them (times and process ids may hold the digits alone).
    const QString log = portal.debugLog().join(u'\n');
    EXPECT_FALSE(log.contains(QStringLiteral("=123456"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("pam-65432"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("pw-24680"))) << log.toStdString();
}
