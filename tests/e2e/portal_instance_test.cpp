// Real portal processes on one installation: single instance per frame code, the hand-over of
// a second start, and the shared block as another process sees it.
#include "KVTestSupport.h"

#include "core/f_GlobalDefine.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_KVShareMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PortalInstances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void TearDown() override
    {
        for (auto& portal : m_portals) {
            if (portal->state() != QProcess::NotRunning) {
                portal->kill();
                portal->waitForFinished();
            }
        }
        qunsetenv("KVPORTAL_RUNTIME_DIR");
    }

    QProcess* start(const QString& commandLine)
    {
        auto portal = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", m_install.root());
        env.insert("KVPORTAL_RUNTIME_DIR", m_runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        portal->setProcessEnvironment(env);
        portal->start(KVTest::buildTree() + "KVPortalnew", {commandLine});
        portal->waitForStarted();
        m_portals.push_back(std::move(portal));
        return m_portals.back().get();
    }

    static int logLines(const QString& text)
    {
        return KVTest::readLines(KVRuntime::DebugLogFile()).filter(text).size();
    }

    static bool waitForLog(const QString& text, int count = 1)
    {
        QDeadlineTimer deadline(30000);
        while (logLines(text) < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    static HWND appHandleOf(const QString& frameCode)
    {
        KVRuntime::SetFrameAppCode(frameCode);
        TKVShareMemory block;
        return SectionHandle(block.ReadMySection(), "MainAppHandle_" + frameCode);
    }

    KVTest::TempInstallation m_install;
    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_portals;
};

TEST_F(PortalInstances, SecondStartHandsItsCommandLineToTheFirstAndEnds)
{
    QProcess* first = start("FrameCode=A01;KeepRunning=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running")) << first->readAllStandardError().toStdString();

    // Another process reads the block: the first instance's section names its live window.
    const HWND firstWindow = appHandleOf("A01");
    ASSERT_NE(firstWindow, 0u);
    EXPECT_TRUE(KVWin::isWindow(firstWindow));
    EXPECT_EQ(KVWin::windowProcessId(firstWindow), first->processId());
    TKVShareMemory block;
    const QString all = block.ReadAll();
    EXPECT_FALSE(all.contains("Password"));

    QProcess* second = start("FrameCode=A01;SyncSvr=1;nsrsbh=91110000MA01;");
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(
        waitForLog("command line of a second start: FrameCode=A01;SyncSvr=1;nsrsbh=91110000MA01;"));
    EXPECT_EQ(logLines("another instance runs, handed over"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);

    // Another frame code of the same installation runs beside it, with a section of its own.
    QProcess* other = start("FrameCode=A02;KeepRunning=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 2));
    EXPECT_EQ(other->state(), QProcess::Running);
    const HWND otherWindow = appHandleOf("A02");
    EXPECT_EQ(KVWin::windowProcessId(otherWindow), other->processId());
    EXPECT_EQ(appHandleOf("A01"), firstWindow);

    // "CHKAPPRUN=1" skips the check: two instances of one frame code.
    QProcess* unchecked = start("FrameCode=A01;CHKAPPRUN=1;KeepRunning=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 3));
    EXPECT_EQ(unchecked->state(), QProcess::Running);

    // Closing the application window ends the program normally.
    EXPECT_TRUE(KVWin::postMessage(firstWindow, KVMsg::WM_CLOSE, 0, 0));
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(PortalInstances, CrashedInstanceDoesNotBlockTheNextStart)
{
    // The block lives while a process holds it: this one keeps it through the crash.
    KVRuntime::SetFrameAppCode("A01");
    TKVShareMemory holder;
    QProcess* first = start("FrameCode=A01;KeepRunning=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running"));
    const HWND crashed = appHandleOf("A01");
    first->kill();
    first->waitForFinished();

    // The section still names the dead window; the next start clears it and runs.
    EXPECT_EQ(appHandleOf("A01"), crashed);
    QProcess* next = start("FrameCode=A01;SyncSvr=1;KeepRunning=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 2));
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_EQ(logLines("another instance runs"), 0);
    const HWND current = appHandleOf("A01");
    EXPECT_NE(current, crashed);
    EXPECT_EQ(KVWin::windowProcessId(current), next->processId());
}

} // namespace
