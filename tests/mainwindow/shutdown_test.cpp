// The shutdown: refused while closing is not allowed or the user says No; otherwise every
// step runs in order in a child process, also after a failing step, the databases are closed,
// the safe-exit event is set, the instance lock goes last and the process ends with code 0.
#include "KVTestSupport.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The child process takes the lock under this name, and the parent tries the same name once the
// child has ended.
constexpr char LockName[] = "KVPortalShutdownTestLock";
// The child opens its database under this alias and later asks for it again to see whether it is
// still open.
constexpr char Alias[] = "shutdown_main";
// "yyyy-MM-dd hh:mm:ss.zzz " before each line of the debug log.
constexpr int ShutdownTimestampLength = 24;

// Returns the whole log without timestamps; the callers pick out the lines they need.
QStringList logLines()
{
    QStringList lines;
    for (const QString& line : KVTest::readLines(KVRuntime::DebugLogFile()))
        lines << line.mid(ShutdownTimestampLength);
    return lines;
}

} // namespace

TEST(Shutdown, IsRefusedUntilAllowedAndWhenTheUserSaysNo)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder no(KVMessageBox::No);
    int ran = 0;
    int terminated = 0;
    // The last argument replaces the ending of the process with a counter, so a wrongly accepted
    // close would show up as a number and not as a vanished test run.
    TPortalShutdown shutdown({{QStringLiteral("step"), [&] { ++ran; }}}, {},
                             [&](int) { ++terminated; });
    // Closing is not allowed yet, so the refusal must come before the user is asked anything.
    EXPECT_FALSE(shutdown.FormCloseQuery());
    EXPECT_TRUE(no.requests().empty());
    shutdown.SetCloseEnabled(true);
    shutdown.SetAskBeforeClose(true);
    EXPECT_FALSE(shutdown.FormCloseQuery());
    EXPECT_EQ(no.requests().size(), 1u);
    // Neither counter can go below zero, so a sum of 0 proves that no step ran and the process was
    // not told to end.
    EXPECT_EQ(ran + terminated, 0);
    // One "FormCloseQuery 0" per attempt and no "FormCloseQuery 1": both attempts stopped before
    // the steps.
    EXPECT_EQ(logLines().filter(QStringLiteral("FormCloseQuery")),
              QStringList({"FormCloseQuery 0", "FormCloseQuery 0"}));
}

// Started by the next test: a portal with an open database and its instance lock closes, with
// the step that closes the sub-application views failing.
TEST(ShutdownChild, DISABLED_ClosesThePortal)
{
    // The parent's runtime folder, where the lock and the event live.
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(QCoreApplication::arguments().last()));
    // Lives on this function's stack and is released through the callback given to the shutdown
    // below. It must be the first holder, or the later check of the lock would say nothing.
    NamedMutex lock(QString::fromLatin1(LockName));
    ASSERT_TRUE(lock.isOwned());
    QString error;
    ASSERT_TRUE(KVRuntime::OpenDBConnection(QString::fromLatin1(Alias),
                                            KVRuntime::GetAppPath() + QStringLiteral("main.db"),
                                            QByteArrayLiteral("test-key"), error))
        << error.toStdString();
    // Cleared here so that the parent's check can only succeed if the shutdown itself sets the
    // event.
    ResetSafeExitEvent();

    TShutdownHooks hooks;
    // The parent expects this failure at step 6 and the remaining steps after it all the same.
    hooks.closeAllSubAppViews = [] { throw std::runtime_error("views stuck"); };
    // Runs as step 17 and reports through the log, since the parent cannot look into this process.
    // At that point the database must be closed and the lock still held.
    hooks.clearTempDirs = [] {
        QString error;
        const bool open = KVRuntime::GetDBConnection(QString::fromLatin1(Alias), error) != nullptr;
        // A second mutex of the same name finds the existing one while the lock is held, so the
        // log line reads "lock held: 1".
        const NamedMutex probe(QString::fromLatin1(LockName));
        KVRuntime::WriteDebugLog(QStringLiteral("databases open: %1, lock held: %2")
                                     .arg(open)
                                     .arg(probe.alreadyExists()));
    };
    // No third argument this time, so an accepted close really ends the process.
    TPortalShutdown shutdown(StandardShutdownSteps(hooks), [&] { lock.close(); });
    shutdown.SetCloseEnabled(true);
    // Must not return. If it did, the failure below would make the child end with a code other
    // than 0, which the parent notices.
    shutdown.FormCloseQuery();
    ADD_FAILURE() << "the process should have ended";
}

TEST(Shutdown, EveryStepRunsInOrderAndTheProcessEndsWithCodeZero)
{
    KVTest::TempInstallation install;
    // An event left set by an earlier run would satisfy the check at the end for the wrong reason.
    ResetSafeExitEvent();
    // The child gets the parent's runtime folder as its last argument. Both processes then mean
    // the same lock and the same event.
    ASSERT_EQ(KVTest::runTestInChild(QStringLiteral("ShutdownChild.DISABLED_ClosesThePortal"),
                                     {KVPlatform::runtimeFolder()}),
              0);
    QStringList steps;
    for (const QString& line : logLines())
        if (line.startsWith(QStringLiteral("FormCloseQuery")) ||
            line.startsWith(QStringLiteral("databases open")))
            steps << line;
    // The list opens with 0 and 1 and goes on with steps 2 to 18. The error line follows 6, the
    // hook's report follows 17, and two "1.1" lines close it: 2 + 17 + 2 + 2 = 23 lines.
    QStringList expected = {"FormCloseQuery 0", "FormCloseQuery 1"};
    for (int step = 2; step <= 18; ++step) {
        expected << QStringLiteral("FormCloseQuery %1").arg(step);
        // The error is logged under the number of the failing step, and 7 must come next.
        if (step == 6)
            expected << QStringLiteral("FormCloseQuery 6 Err :views stuck");
        if (step == 17)
            expected << QStringLiteral("databases open: 0, lock held: 1");
    }
    // The space at the end is part of the logged text and counts in the comparison.
    expected << "FormCloseQuery 1.1 "
             << "FormCloseQuery 1.1 ";
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(SafeExitEventIsSet());
    // A second instance may start now.
    const NamedMutex second(QString::fromLatin1(LockName));
    EXPECT_TRUE(second.isOwned());
    // Leaves the event cleared for whatever runs next in this folder.
    ResetSafeExitEvent();
}

TEST(Shutdown, TheDeviceMirrorGoesBackOnlyOnAFifthGenerationDevice)
{
    struct Row
    {
        bool fifthGeneration;
        bool toolFails;
        QStringList lines;
        int toolCalls;
    };
    // Without a fifth-generation device the begin and end lines still appear but the tool is not
    // called. The tool's answer 7 is logged as Result:[7]. If the tool throws, the error line
    // takes the place of the end line and the exception does not reach the caller.
    const Row rows[] = {
        {false, false, {"begin BackUpMirrorToPrivate....", "End BackUpMirrorToPrivate...."}, 0},
        {true,
         false,
         {"begin BackUpMirrorToPrivate....", " BackUpMirrorToPrivate Result:[7]....",
          "End BackUpMirrorToPrivate...."},
         1},
        {true,
         true,
         {"begin BackUpMirrorToPrivate....", "WNBRunRepairTool 出现异常 Err: no device"},
         1},
    };
    for (const Row& row : rows) {
        // A new installation for each row, so the lines read below belong to that row alone.
        KVTest::TempInstallation install;
        int calls = 0;
        BackUpMirrorToPrivate(row.fifthGeneration, [&](QByteArray& buffer) {
            ++calls;
            // The tool must receive a buffer of 1024 zero bytes, already at full size.
            EXPECT_EQ(buffer, QByteArray(1024, '\0'));
            if (row.toolFails)
                throw std::runtime_error("no device");
            return 7;
        });
        QStringList lines;
        for (const QString& line : KVTest::readLines(KVRuntime::DebugLogFile()))
            if (line.contains(QStringLiteral("BackUpMirrorToPrivate")) ||
                line.contains(QStringLiteral("WNBRunRepairTool")))
                lines << line.mid(24);
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(calls, row.toolCalls);
    }
}
