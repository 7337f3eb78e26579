// The splash-status relay: a hidden window of the portal that takes status texts (WM_COPYDATA
// 9730) and close requests (9731) from any module of the portal's process and hands them to the
// start-up splash. Other processes cannot reach it: it declares nothing for them.
#pragma once

#include "platform/WinTypes.h"

#include <QString>
#include <memory>

class QObject;

class TAppUniqInitStatus
{
public:
    TAppUniqInitStatus();
    ~TAppUniqInitStatus();
    TAppUniqInitStatus(const TAppUniqInitStatus&) = delete;
    TAppUniqInitStatus& operator=(const TAppUniqInitStatus&) = delete;

    HWND Handle() const { return m_handle; }

    void ShowStatus(const QString& text);
    void CloseStatus();
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Stores the handle (decimal) as "InnerTag_AppInitStatusHandle" in the main-frame
    // sub-application's bag, where modules look for it; false without that bag.
    bool PublishHandle() const;

private:
    std::unique_ptr<QObject> m_window;
    HWND m_handle = 0;
};

// The process-wide relay, created on first use on the calling (main) thread.
TAppUniqInitStatus* GetAppUniqInitStatus();

// The sending side of a module: the text (GBK, zero-terminated) or the close request goes to
// the relay named in the main-frame bag; nothing happens when no relay is published.
void SendStatusToInitRelay(const QString& text);
void SendCloseToInitRelay();

inline constexpr char AppInitStatusHandleTag[] = "InnerTag_AppInitStatusHandle";
