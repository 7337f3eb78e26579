/*
 * Finds out at start-up whether another instance is running and, if so, brings it to the front and
 * may hand it this one's command line. CheckAppIsRun relies on two signs: a window handle
 * published in shared memory, and a named mutex whose name MutexName builds. The mutex stays in
 * the object after the check so that later starts can detect this instance, until CloseMutex or
 * destruction drops it.
 */
#include "startup/f_AppInitFrame.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "platform/KVPaths.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/NamedMutex.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_pubfuncs.h"

namespace {

const QString kAppGuid = QStringLiteral("{3A415AA9-54F5-4333-91DB-82284E9B3194}");
constexpr int kHandOverTimeoutMs = 512000;

std::unique_ptr<TAppInitFrame> g_initFrame;

} // namespace

TAppInitFrame::TAppInitFrame() = default;
TAppInitFrame::~TAppInitFrame() = default;

QString TAppInitFrame::MutexName(int innerVersion, const QString& frameCode)
{
    const QString mode = KVRuntime::GetIndividuationValue(QStringLiteral("MutexByPath"));
    if (mode == u"1") {
        QString folder = KVPaths::installRoot();
        folder.remove(u'\\').remove(u':').remove(u'.');
        return frameCode + folder;
    }
    if (mode == u"2") {
        QString appNo = KVRuntime::GetKVStaticParam(QStringLiteral("AppNo"), kAppGuid);
        if (appNo.isEmpty())
            appNo = kAppGuid;
        return frameCode + appNo + QString::number(innerVersion);
    }
    // Versions 3 and 4 of a frame get different names here, so the mutex does not keep them from
    // running side by side.
    return frameCode + kAppGuid + QString::number(innerVersion);
}

bool TAppInitFrame::CheckAppIsRun(int innerVersion, const QString& frameCode)
{
    TKVShareMemory* block = GetKVShareMemory();
    const QString appKey = QStringLiteral("MainAppHandle_") + frameCode;
    const QString formKey = QStringLiteral("MainFormHandle_") + frameCode;

    // A section left by a crashed instance names a window that is gone.
    bool running = false;
    const HWND published = SectionHandle(block->ReadMySection(), appKey);
    if (published != 0) {
        running = KVWin::isWindow(published);
        if (!running && !block->ClearMySection())
            KVRuntime::WriteDebugLog(QStringLiteral("CheckAppIsRun: the stale section stays"));
    }

    // Created before the early return below, so a start with CHKAPPRUN=1 holds the mutex too,
    // although it reports no other instance.
    m_mutex = std::make_unique<NamedMutex>(MutexName(innerVersion, frameCode));
    if (!m_mutex->isValid())
        m_mutex.reset();
    if (GetCmdLineParam(QStringLiteral("CHKAPPRUN")) == u"1")
        return false;
    // Either sign is enough; the mutex also covers an instance that has not published a window.
    if (m_mutex && m_mutex->alreadyExists())
        running = true;
    if (!running)
        return false;

    // Another instance runs: searches by title must no longer find this one.
    if (const HWND own = KVRuntime::GetAppHandle())
        KVWin::setWindowTitle(own, QString());

    // Read again because a stale section may have been cleared above.
    const QString section = block->ReadMySection();
    const HWND appHandle = SectionHandle(section, appKey);
    const HWND formHandle = SectionHandle(section, formKey);
    // The running instance's application window answers when its main window is not up yet.
    HWND appWindow = appHandle != 0 && KVWin::isWindow(appHandle) ? appHandle : 0;
    // An instance of another installation publishes under its own section: the mutex names
    // the process that holds it.
    if (appWindow == 0 && m_mutex && m_mutex->alreadyExists())
        appWindow = KVWin::findWindowOfProcess(m_mutex->ownerProcessId(), AppWindowClassName);
    HWND target = appWindow;
    if (appHandle != 0 && formHandle != 0 && KVWin::isWindow(formHandle))
        target = formHandle;
    // The other instance exists but has no window to address, so there is nobody to notify.
    if (target == 0)
        return true;

    KVWin::postMessage(appWindow, BringAppToFrontMessage, 0, 0);

    if (KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_SyncSvr")) ==
        u"1") {
        QByteArray text = Gbk::encode(CmdLineArguments().value(0));
        // The terminator counts in the size sent: "abc" goes over as 4 bytes.
        text.append('\0');
        COPYDATASTRUCT data{KVMsg::PassCommandLine, quint32(text.size()), text.data()};
        LRESULT ignored = 0;
        // Waits up to 512 seconds for the receiver, which keeps the local text and data alive
        // while it reads them.
        KVWin::sendMessageTimeout(target, KVMsg::WM_COPYDATA, KVRuntime::GetAppHandle(),
                                  reinterpret_cast<LPARAM>(&data), kHandOverTimeoutMs, &ignored);
    }
    return true;
}

void TAppInitFrame::ReleaseMutex()
{
    // Gives up ownership but keeps the object; CloseMutex destroys it.
    if (m_mutex)
        m_mutex->release();
}

void TAppInitFrame::CloseMutex()
{
    m_mutex.reset();
}

TAppInitFrame* GetAppInitFrame()
{
    if (!g_initFrame)
        g_initFrame = std::make_unique<TAppInitFrame>();
    return g_initFrame.get();
}

void FreeAppInitFrame()
{
    g_initFrame.reset();
}
