// The process service finds and ends this user's own processes by the full path of their
// program, and never touches a process of another user.
#include "platform/KVOwnProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace own_processes_test {
namespace {

// A program started for the test, ended when the test is over.
class Running
{
public:
    Running(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~Running()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    bool waitForEnd() { return m_process.waitForFinished(5000); }

private:
    QProcess m_process;
};

// A copy of the sleep program at `path`, which every user may run.
bool copySleep(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) &&
           QFile::copy(QStringLiteral("/usr/bin/sleep"), path) &&
           QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOther |
                                           QFile::ReadOther | QFile::ExeGroup | QFile::ReadGroup);
}

TEST(OwnProcesses, OnlyTheUsersOwnAreFoundAndEndedByTheirFullPath)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs root";
    // A program of the test's own (other tests run sleep too), the same program at another
    // path, and the program run by another user.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) |
                                                         QFile::ExeOther | QFile::ExeGroup));
    const QString program = folder.filePath(QStringLiteral("sleep"));
    const QString copy = folder.filePath(QStringLiteral("other/sleep"));
    ASSERT_TRUE(copySleep(program) && copySleep(copy));
    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("other")),
                                      QFile::permissions(folder.path())));
    Running own(program, {QStringLiteral("30")});
    Running elsewhere(copy, {QStringLiteral("30")});
    Running foreign(QStringLiteral("/usr/bin/setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), program, QStringLiteral("30")});
    ASSERT_TRUE(own.running() && elsewhere.running() && foreign.running());
    // setpriv becomes the program it starts: wait until the foreign process runs it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(foreign.pid())) ==
                   program;
        },
        5000));

    EXPECT_EQ(KVOwnProcesses::OfProgram(program), QList<qint64>{own.pid()});
    EXPECT_EQ(KVOwnProcesses::OfProgram(copy), QList<qint64>{elsewhere.pid()});
    EXPECT_TRUE(KVOwnProcesses::IsOwn(own.pid()));
    EXPECT_FALSE(KVOwnProcesses::IsOwn(foreign.pid()));

    // Named to it directly, the service still refuses the other user's process.
    EXPECT_FALSE(KVOwnProcesses::Signal(foreign.pid(), SIGKILL));
    EXPECT_FALSE(KVOwnProcesses::EndAll([&] { return QList<qint64>{foreign.pid()}; }, 300));
    EXPECT_TRUE(foreign.running());

    EXPECT_TRUE(KVOwnProcesses::EndAll([&] { return KVOwnProcesses::OfProgram(program); }));
    EXPECT_TRUE(own.waitForEnd());
    EXPECT_TRUE(elsewhere.running());
    EXPECT_TRUE(foreign.running());
}

} // namespace
} // namespace own_processes_test
