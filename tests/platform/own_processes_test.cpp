// The process service finds and ends this user's own processes by the full path of their
// program, and never touches a process of another user.
#include "platform/KVOwnProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace own_processes_test {
namespace {

constexpr char Sleep[] = "/usr/bin/sleep";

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

TEST(OwnProcesses, OnlyTheUsersOwnAreFoundAndEndedByTheirFullPath)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs root";
    // The same program at another path, and the same program run by another user.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("sleep"));
    ASSERT_TRUE(QFile::copy(QLatin1String(Sleep), copy));
    Running own(QLatin1String(Sleep), {QStringLiteral("30")});
    Running elsewhere(copy, {QStringLiteral("30")});
    Running foreign(QStringLiteral("/usr/bin/setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QLatin1String(Sleep), QStringLiteral("30")});
    ASSERT_TRUE(own.running() && elsewhere.running() && foreign.running());
    // setpriv becomes the program it starts: wait until the foreign process runs it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(foreign.pid())) ==
                   QLatin1String(Sleep);
        },
        5000));

    const QList<qint64> found = KVOwnProcesses::OfProgram(QLatin1String(Sleep));
    EXPECT_TRUE(found.contains(own.pid()));
    EXPECT_FALSE(found.contains(elsewhere.pid()));
    EXPECT_FALSE(found.contains(foreign.pid()));
    EXPECT_EQ(KVOwnProcesses::OfProgram(copy), QList<qint64>{elsewhere.pid()});
    EXPECT_FALSE(KVOwnProcesses::IsOwn(foreign.pid()));

    // Named to it directly, the service still refuses the other user's process.
    EXPECT_FALSE(KVOwnProcesses::Signal(foreign.pid(), SIGKILL));
    EXPECT_FALSE(KVOwnProcesses::EndAll([&] { return QList<qint64>{foreign.pid()}; }, 300));
    EXPECT_TRUE(foreign.running());

    EXPECT_TRUE(
        KVOwnProcesses::EndAll([&] { return KVOwnProcesses::OfProgram(QLatin1String(Sleep)); }));
    EXPECT_TRUE(own.waitForEnd());
    EXPECT_TRUE(elsewhere.running());
    EXPECT_TRUE(foreign.running());
}

} // namespace
} // namespace own_processes_test
