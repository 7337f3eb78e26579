/*
 * Carries splash texts and close requests from modules to the start-up splash through a hidden
 * window. PublishHandle puts the window's handle into the main-frame bag; the two Send functions
 * read it back from there and send WM_COPYDATA, which WndProc unpacks and passes to ShowStatus or
 * CloseStatus. Until the handle is published, sending has no effect. The one shared relay lives in
 * g_relay and is built on first request.
 */
#include "startup/f_AppUniqInitStatus.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QObject>

namespace {

TDataVO* mainFrameBag()
{
    const TSubAppInfo* info = SubApps::GetMainFrameInfo();
    return info ? info->params.get() : nullptr;
}

HWND publishedRelay()
{
    const TDataVO* bag = mainFrameBag();
    if (!bag)
        return 0;
    // An absent or non-numeric entry leaves ok false and yields 0, which both senders take to mean
    // that there is no relay.
    bool ok = false;
    const HWND relay =
        HWND(bag->getStringParameter(AppInitStatusHandleTag).trimmed().toULongLong(&ok));
    return ok ? relay : 0;
}

struct RelayHolder
{
    std::unique_ptr<TAppUniqInitStatus> relay;
    ~RelayHolder()
    {
        // This runs while static objects are destroyed at exit, where an exception leaving the
        // destructor would end the process through std::terminate.
        try {
            relay.reset();
        } catch (...) {
        }
    }
};

RelayHolder g_relay;

} // namespace

TAppUniqInitStatus::TAppUniqInitStatus() : m_window(std::make_unique<QObject>())
{
    // The callback keeps this, so the object must stay at its address; the deleted copy operations
    // see to that.
    m_handle = KVWin::registerWindow(m_window.get(), QStringLiteral("TAppUniqInitStatus"),
                                     QString(), [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                         return WndProc(message, wParam, lParam);
                                     });
}

// The window goes with its owner object, so no message reaches a destroyed relay.
TAppUniqInitStatus::~TAppUniqInitStatus() = default;

void TAppUniqInitStatus::ShowStatus(const QString& text)
{
    ShowSplashStatus(text);
}

void TAppUniqInitStatus::CloseStatus()
{
    CloseSplashStatus();
}

LRESULT TAppUniqInitStatus::WndProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message != KVMsg::WM_COPYDATA)
        return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data)
        return 0;
    if (data->dwData == KVMsg::SplashShowText) {
        QByteArray bytes;
        if (data->lpData && data->cbData > 0) {
            const auto* text = static_cast<const char*>(data->lpData);
            // The text ends at its first zero byte or at cbData, whichever comes first, so a block
            // without a terminator is not read past its end.
            bytes = QByteArray(text, int(qstrnlen(text, data->cbData)));
        }
        ShowStatus(Gbk::decode(bytes));
    } else if (data->dwData == KVMsg::SplashClose) {
        CloseStatus();
    }
    return 0;
}

bool TAppUniqInitStatus::PublishHandle() const
{
    TDataVO* bag = mainFrameBag();
    if (!bag)
        return false;
    bag->setStringParameter(AppInitStatusHandleTag, QString::number(m_handle));
    return true;
}

TAppUniqInitStatus* GetAppUniqInitStatus()
{
    if (!g_relay.relay)
        g_relay.relay = std::make_unique<TAppUniqInitStatus>();
    return g_relay.relay.get();
}

void SendStatusToInitRelay(const QString& text)
{
    const HWND relay = publishedRelay();
    if (relay == 0)
        return;
    QByteArray bytes = Gbk::encode(text);
    bytes.append('\0');
    KVWin::sendCopyData(relay, KVMsg::SplashShowText, bytes);
}

void SendCloseToInitRelay()
{
    const HWND relay = publishedRelay();
    if (relay != 0)
        KVWin::sendCopyData(relay, KVMsg::SplashClose, QByteArray());
}
