/*
 * Runs programs from a private copy of the build tree and reports what they did. The constructor
 * lays out that copy and points KVPORTAL_DRIVES at its own drive folder; the destructor puts the
 * old value back. Tool runs go through RunTool as child processes that inherit this environment,
 * while the one-click restore runs its engine inside the test process. That variable and the data
 * manager's configuration and host are therefore shared by the whole process.
 */
#include "restore_safety_support.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMToolBase.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace RestoreSafetyTest {

ToolRun RunTool(const QStringList& arguments, const QProcessEnvironment& extra,
                const QString& program)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inserted after the system environment, so a variable named in both takes the value from
    // `extra`.
    environment.insert(extra);
    tool.setProcessEnvironment(environment);
    tool.start(program.isEmpty() ? KVTest::buildTree() + QStringLiteral("KVDataMgrTools") : program,
               arguments);
    ToolRun run;
    // After two minutes the tool is ended and the untouched defaults go back: exit code -1,
    // `killed` false and no output. A run that died by itself has `killed` true instead.
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.killed = tool.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.killed ? -1 : tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QStringList FilesBelow(const QString& folder, const QStringList& patterns)
{
    QStringList found;
    // Folders whose own names match are listed too, and the search also descends into folders that
    // do not match. The order is whatever the file system gives.
    QDirIterator it(folder, patterns,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

unsigned FileMode(const QString& file)
{
    struct stat info = {};
    // A file that cannot be examined gives 0, the same as one with no permission bits.
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

ShippedInstallation::ShippedInstallation() : m_oldDrives(qgetenv("KVPORTAL_DRIVES"))
{
    qputenv("KVPORTAL_DRIVES", m_drives.path().toUtf8());
    const QDir tree(KVTest::buildTree());
    QDirIterator it(tree.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = file(tree.relativeFilePath(source));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        // Programs are linked (they are large); everything else, the libraries a test
        // process loads itself included, is a copy of its own.
        const bool link = QFileInfo(source).isExecutable() && !source.endsWith(u".so");
        // A hard link shares its content with the build tree, so a linked program must not be
        // written in place. Where linking fails, for instance across file systems, the program is
        // copied.
        EXPECT_TRUE((link && ::link(QFile::encodeName(source).constData(),
                                    QFile::encodeName(target).constData()) == 0) ||
                    QFile::copy(source, target))
            << target.toStdString();
    }
    EXPECT_TRUE(KVTest::pointServicesAtClosedPort(root()));
}

ShippedInstallation::~ShippedInstallation()
{
    DataMgr::ResetConfigMgr();
    qputenv("KVPORTAL_DRIVES", m_oldDrives);
}

bool ShippedInstallation::startPortal(QProcess& portal) const
{
    QString error;
    const bool waiting = KVTest::startPortalToLoginWindow(root(), portal, error);
    EXPECT_TRUE(waiting) << error.toStdString();
    // Reaching the login window is not enough: without the account store on disk the result is
    // still false.
    return waiting && QFileInfo::exists(file(QStringLiteral("KvAccount.db")));
}

bool ShippedInstallation::runPortalOnce() const
{
    QString error;
    const bool waiting = KVTest::portalReachesLoginWindow(root(), error);
    EXPECT_TRUE(waiting) << error.toStdString();
    return waiting && QFileInfo::exists(file(QStringLiteral("KvAccount.db")));
}

ToolRun ShippedInstallation::tool(const QStringList& arguments,
                                  const QProcessEnvironment& extra) const
{
    return RunTool(arguments, extra, file(QStringLiteral("KVDataMgrTools")));
}

ToolRun ShippedInstallation::oneClickBackup(QString& archive) const
{
    EXPECT_TRUE(IniFile::write(file(QStringLiteral("KVDataMgrTools.ini")), QStringLiteral("Backup"),
                               QStringLiteral("BackupSettingType"), QStringLiteral("2")));
    const ToolRun run = tool({PortalArguments + QStringLiteral(";IsAutoBackup=true")});
    const QStringList archives =
        FilesBelow(drive(QStringLiteral("QuenZorBackUp")), {QStringLiteral("*.zip")});
    // Archives of earlier runs count as well: a second backup in the same installation finds two,
    // and `archive` comes back empty.
    archive = archives.size() == 1 ? drive(QStringLiteral("QuenZorBackUp/")) + archives.first()
                                   : QString();
    return run;
}

int ShippedInstallation::oneClickRestore(const QString& archive, QString& error) const
{
    // The configuration held by this process may belong to an earlier installation, so it is
    // dropped before the call parameters are parsed.
    DataMgr::ResetConfigMgr();
    EXPECT_TRUE(DataMgr::ParseCallParams(PortalArguments, DataMgr::CallParams()));
    DataMgr::SetToolHost({[](const QString& request) {
                              // Only requests carrying type 1 are answered, with a yes; others get
                              // an empty string.
                              return request.contains(QStringLiteral("\"type\":1"))
                                         ? QStringLiteral("{\"SelectResult\":true}")
                                         : QString();
                          },
                          {},
                          {},
                          {},
                          {}});
    QString restartList;
    const int result = DataMgr::RecoverFromBackupFile(archive, restartList, error, 0);
    // The host belongs to the process, so the automatic yes is withdrawn before later code can ask
    // anything.
    DataMgr::SetToolHost({});
    return result;
}

} // namespace RestoreSafetyTest
