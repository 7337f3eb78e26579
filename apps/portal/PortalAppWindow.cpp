/*
 * Registers a window handle and answers the messages sent to it. handle() sorts them by number,
 * and a command line goes on through takeCommandLine(), which filters, logs and forwards it. Only
 * a forwarded command line can return something other than 0, namely the result of the send.
 */
#include "PortalAppWindow.h"

#include "core/Gbk.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

PortalAppWindow::PortalAppWindow(const QString& title)
{
    m_handle = KVWin::registerWindow(
        this, QLatin1String(AppWindowClassName), title,
        [this](UINT message, WPARAM wParam, LPARAM lParam) {
            return handle(message, wParam, lParam);
        },
        KVRuntime::PortalWindowPolicy());
}

LRESULT PortalAppWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BringAppToFrontMessage) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: a second start was deferred to this instance"));
        bringToFront();
        return 0;
    }
    if (message == KVMsg::WM_CLOSE) {
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: application window closed"));
        // This only asks the event loop to end: the sender still gets its answer, then app.exec()
        // returns in main and the clean-up there runs.
        QCoreApplication::quit();
        return 0;
    }
    if (message != KVMsg::WM_COPYDATA)
        return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || data->dwData != KVMsg::PassCommandLine)
        return 0;
    return takeCommandLine(*data, wParam);
}

LRESULT PortalAppWindow::takeCommandLine(const COPYDATASTRUCT& data, WPARAM sender)
{
    const auto* text = static_cast<const char*>(data.lpData);
    // The length stops at the first zero byte or at cbData, whichever comes first, so text without
    // a terminator is not read past its block: "abc" plus a zero with cbData 4 gives 3 bytes.
    const QByteArray bytes =
        text ? QByteArray(text, int(qstrnlen(text, data.cbData))) : QByteArray();
    // Another program wrote it: only the start-up parameters go on.
    QStringList dropped;
    const QString kept = KeepStartupParams(Gbk::decode(bytes), dropped);
    if (!dropped.isEmpty())
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: second start, parameters dropped: %1")
                                     .arg(dropped.join(u',')));
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: command line of a second start: %1")
                                 .arg(KVRuntime::RedactParams(kept)));
    // The main window locates what a second start asks for.
    const HWND mainFrame = KVRuntime::FindMainFrameWindow();
    // Sending to m_handle would bring the same message back here without end.
    if (mainFrame == 0 || mainFrame == m_handle)
        return 0;
    QByteArray forwarded = Gbk::encode(kept);
    // Makes the terminator count in the array's size: 10 encoded bytes go out as 11.
    forwarded.append('\0');
    return KVWin::sendCopyData(mainFrame, KVMsg::PassCommandLine, forwarded, sender);
}

void PortalAppWindow::bringToFront()
{
    QWidget* window = QApplication::activeWindow();
    // No window is active while another program has the focus, so the first visible top-level
    // window is taken, or null if none is visible.
    if (!window) {
        const auto windows = QApplication::topLevelWidgets();
        const auto shown = std::find_if(windows.cbegin(), windows.cend(),
                                        [](const QWidget* w) { return w->isVisible(); });
        window = shown == windows.cend() ? nullptr : *shown;
    }
    (void)ForceForegroundWindow(window);
}
