// A stand-in for the portal's main window in the window table: it runs message 1366 as the
// main window does and records every other message it receives.
#pragma once

#include "core/Gbk.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <vector>

namespace KVTest {

class FakeMainFrame : public QObject
{
public:
    struct Received
    {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        quintptr copyCode = 0; // WM_COPYDATA only
        QByteArray copyBytes;  // WM_COPYDATA only: the bytes as sent
    };

    FakeMainFrame()
    {
        m_handle = KVWin::registerWindow(
            this, QLatin1String(KVRuntime::MainFrameClassName), QString(),
            [this](UINT m, WPARAM w, LPARAM l) { return handle(m, w, l); },
            KVRuntime::PortalWindowPolicy());
    }

    HWND handle() const { return m_handle; }

    std::vector<Received> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // Texts of the WM_COPYDATA messages with this code, decoded without their zero.
    QStringList copyTexts(quintptr code) const
    {
        QStringList texts;
        for (const Received& r : received())
            if (r.message == KVMsg::WM_COPYDATA && r.copyCode == code)
                texts << Gbk::decode(r.copyBytes.left(r.copyBytes.size() - 1));
        return texts;
    }
    int count(UINT message) const
    {
        int n = 0;
        for (const Received& r : received())
            n += r.message == message;
        return n;
    }

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == KVMsg::RunInMainThread)
            return ExecuteMainThreadRequest(wParam, lParam);
        Received r{message, wParam, lParam, 0, {}};
        if (message == KVMsg::WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            r.copyCode = data->dwData;
            r.copyBytes = QByteArray(static_cast<const char*>(data->lpData), int(data->cbData));
        }
        QMutexLocker lock(&m_mutex);
        m_received.push_back(r);
        return 0;
    }

    HWND m_handle = 0;
    mutable QMutex m_mutex;
    std::vector<Received> m_received;
};

} // namespace KVTest
