// The windowless backup and restore of the built tool, copied as a user installs the suite and
// run without a display: the runs do their work and load no GUI library, nor Qt's network library
// (the loader's own record of every library it maps, LD_DEBUG=libs, tells).
#include "windowless_fixture.h"

#include "datamgr/DMManager.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using DataMgrTest::ToolInstallation;

struct ToolRun
{
    int exitCode = -1;
    QString output;
    QString errors;
    QStringList libraries; // every library the loader mapped, by path
};

// Runs the installation's own tool with no display to reach, recording what the loader maps.
ToolRun runWithoutDisplay(const QString& root, const QString& mode)
{
    QTemporaryDir record;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), record.filePath(QStringLiteral("ld")));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(root + QStringLiteral("KVDataMgrTools"), {mode});
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.output = QString::fromUtf8(tool.readAllStandardOutput());
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    // The loader writes ld.<pid>; a line "calling init: <path>" for each library it maps.
    static const QRegularExpression mapped(QStringLiteral("calling init: (\\S+)"));
    for (const QString& name : QDir(record.path()).entryList(QDir::Files)) {
        const QString text = QString::fromUtf8(KVTest::readFile(record.filePath(name)));
        for (auto it = mapped.globalMatch(text); it.hasNext();)
            run.libraries << it.next().captured(1);
    }
    return run;
}

QStringList guiLibraries(const QStringList& libraries)
{
    static const QRegularExpression gui(
        QStringLiteral("/(libQt6(Gui|Widgets|XcbQpa|OpenGL)|libxcb|libX11|libGL|libEGL|"
                       "libkvdesktop|KVDataMgrWindows)[^/]*$"));
    return libraries.filter(gui);
}

// Qt's network library, which brings ten more: the suite's own window sockets need none of it.
// (A run that asks a time server opens libcurl, and with it a TLS library, when it asks.)
QStringList qtNetwork(const QStringList& libraries)
{
    static const QRegularExpression network(QStringLiteral("/libQt6Network[^/]*$"));
    return libraries.filter(network);
}

TEST(WindowlessTool, BackupAndRestoreWithoutADisplayLoadNoGuiLibrary)
{
    ToolInstallation install;
    ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root()));
    const QStringList dbs = install.databases();
    for (const QString& db : dbs)
        ToolInstallation::createDatabase(db, 25);

    const ToolRun backup = runWithoutDisplay(install.root(), QStringLiteral("QuenzorDBBackup"));
    EXPECT_EQ(backup.exitCode, DataMgr::ExitDone) << backup.errors.toStdString();
    EXPECT_TRUE(backup.errors.contains(QStringLiteral("数据库备份成功。")))
        << backup.errors.toStdString();
    EXPECT_EQ(QDir(install.backupFolder()).entryList({QStringLiteral("*.dat")}, QDir::Files).size(),
              1);

    ToolInstallation::addRows(dbs.first(), 6);
    const ToolRun restore = runWithoutDisplay(install.root(), QStringLiteral("QuenzorDBRestore"));
    EXPECT_EQ(restore.exitCode, DataMgr::ExitDone) << restore.errors.toStdString();
    EXPECT_EQ(ToolInstallation::rowCount(dbs.first()), 25);

    for (const ToolRun* run : {&backup, &restore}) {
        // The record is read right: the tool's own libraries are in it.
        EXPECT_FALSE(run->libraries.filter(QStringLiteral("/libQt6Core.so")).isEmpty());
        EXPECT_FALSE(
            run->libraries.filter(install.root() + QStringLiteral("libkvruntime.so")).isEmpty())
            << run->libraries.join(u'\n').toStdString();
        const QStringList gui = guiLibraries(run->libraries);
        EXPECT_TRUE(gui.isEmpty()) << gui.join(u' ').toStdString();
        const QStringList network = qtNetwork(run->libraries);
        EXPECT_TRUE(network.isEmpty()) << network.join(u' ').toStdString();
    }
}

// The usage text needs no window: it is printed without a display, on a core application.
TEST(WindowlessTool, UsageWithoutADisplayLoadsNoGuiLibrary)
{
    ToolInstallation install;
    ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root()));
    for (const QString& word : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ToolRun usage = runWithoutDisplay(install.root(), word);
        EXPECT_EQ(usage.exitCode, DataMgr::ExitDone) << usage.errors.toStdString();
        EXPECT_TRUE(usage.output.contains(QStringLiteral("KVDataMgrTools QuenzorDBBackup")))
            << usage.output.toStdString();
        EXPECT_FALSE(usage.libraries.filter(QStringLiteral("/libQt6Core.so")).isEmpty());
        const QStringList gui = guiLibraries(usage.libraries);
        EXPECT_TRUE(gui.isEmpty()) << gui.join(u' ').toStdString();
    }
}

} // namespace
