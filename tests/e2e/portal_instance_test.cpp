// Real portal processes on one installation: single instance per frame code, the hand-over of
// a second start, and the shared block as another process sees it.
#include "KVTestSupport.h"

#include "core/f_GlobalDefine.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_KVShareMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PortalInstances : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& portal : m_portals) {
            if (portal->state() != QProcess::NotRunning) {
                portal->kill();
                portal->waitForFinished();
            }
        }
    }

    QProcess* start(const QString& commandLine, const QString& installation = QString())
    {
        EXPECT_TRUE(
            KVTest::layBuildTreePrograms(installation.isEmpty() ? m_install.root() : installation));
        auto portal = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", installation.isEmpty() ? m_install.root() : installation);
        env.insert("KVPORTAL_DRIVES", m_install.root() + "drives");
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
    KVTest::PrivateRuntimeFolder m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_portals;
};

TEST_F(PortalInstances, SecondStartHandsItsCommandLineToTheFirstAndEnds)
{
    QProcess* first = start("FrameCode=A01");
    ASSERT_TRUE(waitForLog("KVPortalnew: running")) << first->readAllStandardError().toStdString();

    // Another process reads the block: the first instance's section names its live window.
    const HWND firstWindow = appHandleOf("A01");
    ASSERT_NE(firstWindow, 0u);
    EXPECT_TRUE(KVWin::isWindow(firstWindow));
    EXPECT_EQ(KVWin::windowProcessId(firstWindow), first->processId());
    TKVShareMemory block;
    const QString all = block.ReadAll();
    EXPECT_FALSE(all.contains("Password"));

    // The first comes to the front, logs the start it stands for and takes the start-up
    // parameters of the command line; its secrets never reach the log.
    QProcess* second =
        start("FrameCode=A01;SyncSvr=1;nsrsbh=91110000MA01;ALLSubAppPathLst=..;PWD=pw1;");
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForLog(
        "command line of a second start: FrameCode=A01;SyncSvr=1;nsrsbh=91110000MA01;PWD=******;"));
    EXPECT_TRUE(waitForLog("second start, parameters dropped: ALLSubAppPathLst"));
    EXPECT_TRUE(waitForLog("a second start was deferred to this instance"));
    EXPECT_EQ(logLines("another instance runs, handed over"), 1);
    EXPECT_EQ(logLines("pw1"), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // Another frame code of the same installation runs beside it, with a section of its own.
    QProcess* other = start("FrameCode=A02");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 2));
    EXPECT_EQ(other->state(), QProcess::Running);
    const HWND otherWindow = appHandleOf("A02");
    EXPECT_EQ(KVWin::windowProcessId(otherWindow), other->processId());
    EXPECT_EQ(appHandleOf("A01"), firstWindow);

    // "CHKAPPRUN=1" skips the check: two instances of one frame code.
    QProcess* unchecked = start("FrameCode=A01;CHKAPPRUN=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 3));
    EXPECT_EQ(unchecked->state(), QProcess::Running);

    // Another process cannot close it: WM_CLOSE is not among what the portal takes from outside.
    EXPECT_FALSE(KVWin::postMessage(firstWindow, KVMsg::WM_CLOSE, 0, 0));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(PortalInstances, StartOfASecondInstallationEndsWhileAnotherRuns)
{
    QProcess* first = start("FrameCode=A01");
    ASSERT_TRUE(waitForLog("KVPortalnew: running"));

    // The same frame code from another installation: one portal per user and frame code.
    QTemporaryDir other;
    QProcess* second = start("FrameCode=A01", other.path());
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    const QDir otherLogs(other.path() + QStringLiteral("/Log"));
    const QStringList logs = otherLogs.entryList({QStringLiteral("Debug_*.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(KVTest::readLines(otherLogs.filePath(logs[0])).filter("another instance runs").size(),
              1);
    // The running portal, found through the lock it holds, comes to the front.
    EXPECT_TRUE(waitForLog("a second start was deferred to this instance"));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(PortalInstances, CrashedInstanceDoesNotBlockTheNextStart)
{
    // The block lives while a process holds it: this one keeps it through the crash.
    KVRuntime::SetFrameAppCode("A01");
    TKVShareMemory holder;
    QProcess* first = start("FrameCode=A01");
    ASSERT_TRUE(waitForLog("KVPortalnew: running"));
    const HWND crashed = appHandleOf("A01");
    first->kill();
    first->waitForFinished();

    // A window socket of another killed process is left in the runtime folder as well.
    QProcess killed;
    killed.start(QStringLiteral(ROUTER_PEER), {"serve", "TKVKilled", ""});
    ASSERT_TRUE(killed.waitForReadyRead(10000));
    const QString killedPrefix = QStringLiteral("w%1").arg(
        quint64(killed.readLine().trimmed().toULongLong()), 16, 16, QChar(u'0'));
    killed.kill();
    killed.waitForFinished();
    const QDir windows(m_runtime.path() + QStringLiteral("/windows"));
    const auto socketsOf = [&](const QString& prefix) {
        return windows.entryList({prefix + u'*'}, QDir::System | QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(socketsOf(killedPrefix).size(), 1);

    // The section still names the dead window; the next start clears it and runs.
    EXPECT_EQ(appHandleOf("A01"), crashed);
    QProcess* next = start("FrameCode=A01;SyncSvr=1");
    ASSERT_TRUE(waitForLog("KVPortalnew: running", 2));
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_EQ(logLines("another instance runs"), 0);
    const HWND current = appHandleOf("A01");
    EXPECT_NE(current, crashed);
    EXPECT_EQ(KVWin::windowProcessId(current), next->processId());
    // The sockets of killed processes are gone.
    EXPECT_TRUE(socketsOf(killedPrefix).isEmpty());
    EXPECT_TRUE(
        socketsOf(QStringLiteral("w%1").arg(quint64(crashed), 16, 16, QChar(u'0'))).isEmpty());
}

// An object under the shared block's name that is not the user's own (another account's, or a
// link planted there) stops the start with its reason on stderr and in the log, and stays as
// it was.
TEST_F(PortalInstances, AnObjectOfAnotherAccountUnderTheBlocksNameStopsTheStartWithItsReason)
{
    const QString block = KVPlatform::sharedMemoryPath(QString::fromLatin1(KVShareMemoryName));
    ASSERT_TRUE(block.startsWith(m_runtime.path()));
    const QString target = m_runtime.path() + QStringLiteral("/planted");
    KVTest::writeFile(target, "planted");
    if (::geteuid() == 0) {
        KVTest::writeFile(block, QByteArray(KVShareMemorySize, '\0'));
        ASSERT_EQ(::chown(QFile::encodeName(block).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(block).constData(), 0666), 0);
    } else {
        ASSERT_TRUE(QFile::link(target, block));
    }
    QProcess* portal = start("FrameCode=A01");
    ASSERT_TRUE(portal->waitForFinished(60000));
    EXPECT_EQ(portal->exitCode(), 1);
    const QString error = QString::fromUtf8(portal->readAllStandardError());
    EXPECT_TRUE(
        error.contains(QStringLiteral("KVPortalnew: 共享内存[%1]不归当前用户所有").arg(block)))
        << error.toStdString();
    EXPECT_EQ(logLines(QStringLiteral("共享内存[%1]不归当前用户所有").arg(block)), 1);
    EXPECT_EQ(logLines("KVPortalnew: running"), 0);
    EXPECT_EQ(KVTest::readFile(target), "planted");
}

} // namespace
