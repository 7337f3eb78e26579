// The deliverables started the way users and other hosts start them: the modules library in a
// host without Qt, the programs on an installation that cannot be laid.
#include "KVTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The environment of a child that finds its installation by itself.
QProcessEnvironment environmentWithoutHome()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVPORTAL_HOME"));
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

TEST(ModulesLibrary, HostWithoutQtLogsIntoTheLibrarysInstallationNotTheCurrentFolder)
{
    // An installation of its own: the runtime library beside the modules folder.
    KVTest::TempInstallation install;
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Modules"))));
    const QString library = install.file(QStringLiteral("Modules/KVModules.so"));
    for (const QString& relative :
         {QStringLiteral("Modules/KVModules.so"), QStringLiteral("libkvruntime.so")})
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + relative, install.file(relative)))
            << relative.toStdString();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    QProcess host;
    host.setProgram(QStringLiteral(KV_MODULE_HOST));
    host.setArguments({library, QStringLiteral("Host"), QStringLiteral("plain host line")});
    host.setWorkingDirectory(elsewhere.path());
    host.setProcessEnvironment(environmentWithoutHome());
    host.start();
    ASSERT_TRUE(host.waitForFinished(30000));
    ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();

    const QStringList lines = logLines(install.root());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] [Host] plain host line")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("Log"))));
}

TEST(Programs, InstallationThatCannotBeLaidEndsTheStartWithTheErrorOnStderr)
{
    // A file where the installation folder should be: nothing can be laid there. The
    // offscreen platform shows no box to anybody, so none may be waited for.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(KVTest::writeFile(blocker, "x"));
    for (const char* program : {"KVPortalnew", "KVDataMgrTools"}) {
        SCOPED_TRACE(program);
        QProcess process;
        process.setProgram(KVTest::buildTree() + QString::fromLatin1(program));
        QProcessEnvironment env = environmentWithoutHome();
        env.insert(QStringLiteral("KVPORTAL_HOME"), blocker);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start();
        const bool ended = process.waitForFinished(30000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the start waited on a box nobody can see";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("无法创建文件"))) << errors.toStdString();
        EXPECT_EQ(KVTest::readFile(blocker), "x");
    }
}

TEST(Programs, AFirstRunLeavesNothingOtherUsersCanRead)
{
    for (const char* program : {"KVPortalnew", "KVDataMgrTools"}) {
        SCOPED_TRACE(program);
        QTemporaryDir home;
        QTemporaryDir drives;
        QProcess process;
        process.setProgram(KVTest::buildTree() + QString::fromLatin1(program));
        QProcessEnvironment env = environmentWithoutHome();
        env.insert(QStringLiteral("KVPORTAL_HOME"), home.path());
        env.insert(QStringLiteral("KVPORTAL_DRIVES"), drives.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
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
                if (!info.isSymLink() && (info.permissions() & others))
                    readable << info.filePath();
            }
        }
        EXPECT_FALSE(QDir(home.path()).isEmpty());
        EXPECT_TRUE(readable.isEmpty()) << readable.join(u'\n').toStdString();
    }
}
