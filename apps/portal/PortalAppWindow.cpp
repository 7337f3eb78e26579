#include "PortalAppWindow.h"

#include "core/Gbk.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_AppInitFrame.h"

#include <QApplication>
#include <QWidget>

PortalAppWindow::PortalAppWindow(const QString& title)
{
    m_handle = KVWin::registerWindow(this, QStringLiteral("TApplication"), title,
                                     [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                         return handle(message, wParam, lParam);
                                     });
}

LRESULT PortalAppWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BringAppToFrontMessage) {
        bringToFront();
        return 0;
    }
    if (message == KVMsg::WM_CLOSE) {
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: application window closed"));
        QCoreApplication::quit();
        return 0;
    }
    if (message != KVMsg::WM_COPYDATA)
        return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || data->dwData != KVMsg::PassCommandLine)
        return 0;
    // The main window locates what a second start asks for; without one the request is logged.
    const HWND mainFrame = KVRuntime::GetMainFrameHandle();
    if (mainFrame != 0 && mainFrame != m_handle)
        return KVWin::sendMessage(mainFrame, message, wParam, lParam);
    const auto* text = static_cast<const char*>(data->lpData);
    const QByteArray bytes =
        text ? QByteArray(text, int(qstrnlen(text, data->cbData))) : QByteArray();
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVPortalnew: command line of a second start: %1").arg(Gbk::decode(bytes)));
    return 0;
}

void PortalAppWindow::bringToFront()
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* candidate : windows)
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
    }
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}
