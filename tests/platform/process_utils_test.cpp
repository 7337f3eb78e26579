// The process utilities on real child processes: running a program and waiting for it, finding
// this user's processes by their program file and ending them.
#include "platform/f_ProcessUtils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace process_utils_test {
namespace {

// Other test programs (and other runs of this one) start cats of their own at the same time: a
// marker of this process keeps the searches to the children started here.
QString Marker()
{
    return QStringLiteral("kv-marker-%1").arg(getpid());
}

TEST(ProcessUtils, RunsAndWaitsForAProgram)
{
    QString error;
    EXPECT_EQ(WinExecAndWait32("/bin/sh", {"-c", "exit 3"}, error), 3);
    EXPECT_EQ(WinExecAndWait32("/no/such/program", {}, error), -1);
    EXPECT_TRUE(error.startsWith('[')) << error.toStdString();
}

TEST(ProcessUtils, FindsAndEndsAChildByItsProgramFile)
{
    QProcess child;
    // cat waits on the open input pipe until it is ended.
    child.start("/bin/cat", {"-", Marker()});
    ASSERT_TRUE(child.waitForStarted());
    const pid_t childPid = pid_t(child.processId());
    // The start is reported once the new program replaced the old one, a moment before the
    // kernel fills in its argument list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GetProcessCommandLine(childPid).isEmpty(); }));
    const QString image = GetProcessImagePath(childPid);
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(GetProcessCommandLine(childPid), "/bin/cat - " + Marker());

    pid_t found = 0;
    EXPECT_TRUE(FindProcessByImagePath(image, found, Marker(), QString(), 0));
    EXPECT_EQ(found, childPid);
    EXPECT_TRUE(FindProcessByImagePath(image, found, Marker(), QString(), getpid()));
    EXPECT_FALSE(FindProcessByImagePath(image, found, Marker(), "cat -", 0));
    EXPECT_FALSE(FindProcessByImagePath(image, found, Marker(), QString(), getpid() + 100000));

    EXPECT_TRUE(KillProcessById(childPid));
    ASSERT_TRUE(child.waitForFinished(10000));
    // Gone already: nothing left to end.
    EXPECT_TRUE(KillProcessById(childPid));
    EXPECT_FALSE(KillProcessById(0));
}

TEST(ProcessUtils, FindsEveryProcessOfAProgramReachedThroughALink)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath("browser");
    ASSERT_TRUE(QFile::link("/bin/cat", link));
    QProcess first, second;
    for (QProcess* child : {&first, &second}) {
        child->start(link, {"-", Marker()});
        ASSERT_TRUE(child->waitForStarted());
    }
    const QList<pid_t> both = {pid_t(first.processId()), pid_t(second.processId())};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return FindProcessesByImagePath(link, Marker(), QString(), getpid()) == both; }));
    EXPECT_TRUE(FindProcessesByImagePath(folder.filePath("missing")).isEmpty());

    for (const pid_t pid : both)
        EXPECT_TRUE(KillProcessById(pid));
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(second.waitForFinished(10000));
}

TEST(ProcessUtils, EndsAProcessThatIgnoresTheRequestToEnd)
{
    QProcess child;
    // An ignored signal stays ignored across exec: this cat shrugs off SIGTERM.
    child.start("/bin/sh", {"-c", "trap '' TERM; exec /bin/cat - kv-stubborn"});
    ASSERT_TRUE(child.waitForStarted());
    const pid_t childPid = pid_t(child.processId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GetProcessCommandLine(childPid) == "/bin/cat - kv-stubborn"; }));

    EXPECT_TRUE(KillProcessById(childPid));
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

} // namespace
} // namespace process_utils_test
