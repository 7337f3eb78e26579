// Window handles and messages: a handle table of in-process endpoints; SendMessage runs the
// receiver's handler on the receiver's thread and waits, PostMessage queues it there.
#pragma once

#include "platform/KVExport.h"
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>
#include <functional>

namespace KVWin {

using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Registers a window endpoint. Its handler runs on `owner`'s thread; the handle is
// released when `owner` is destroyed. Never returns 0.
KVRT_API HWND registerWindow(QObject* owner, const QString& className, const QString& title,
                             Handler handler);
KVRT_API void unregisterWindow(HWND window);
KVRT_API bool isWindow(HWND window);
KVRT_API void setWindowTitle(HWND window, const QString& title);
KVRT_API QString windowTitle(HWND window);
KVRT_API QString windowClass(HWND window);
// First window with that class and title; an empty text matches any. 0 when none.
KVRT_API HWND findWindow(const QString& className, const QString& title);

// 0 when the window does not exist.
KVRT_API LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// False when the window does not exist.
KVRT_API bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COPYDATA with a byte payload; the receiver sees a COPYDATASTRUCT valid during the call.
KVRT_API LRESULT sendCopyData(HWND window, quintptr command, const QByteArray& payload,
                              WPARAM sender = 0);

} // namespace KVWin
