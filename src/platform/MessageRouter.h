// Window handles and messages: a handle table of in-process endpoints; SendMessage runs the
// receiver's handler on the receiver's thread and waits, PostMessage queues it there.
// Every window is also reachable from the other processes of the same user through a local
// socket in the runtime folder, named after its handle, class and title; only WM_COPYDATA and
// private messages that carry no address are accepted from another process.
#pragma once

#include "platform/KVExport.h"
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>
#include <functional>

namespace KVWin {

using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Registers a window endpoint. Its handler runs on `owner`'s thread; the handle is
// released when `owner` is destroyed. Never returns 0. Handles are unique across processes:
// the high 32 bits are the owning process id.
KVRT_API HWND registerWindow(QObject* owner, const QString& className, const QString& title,
                             Handler handler);
KVRT_API void unregisterWindow(HWND window);
// True for a live window of this or another process of the same user.
KVRT_API bool isWindow(HWND window);
// True when the window belongs to this process.
KVRT_API bool isLocalWindow(HWND window);
// The process a handle belongs to.
KVRT_API qint64 windowProcessId(HWND window);
KVRT_API void setWindowTitle(HWND window, const QString& title);
// Class and title of a window of this process; empty for others.
KVRT_API QString windowTitle(HWND window);
KVRT_API QString windowClass(HWND window);
// First window with that class and title; an empty text matches any. Windows of this process
// come first, then those of the user's other processes. 0 when none.
KVRT_API HWND findWindow(const QString& className, const QString& title);

// 0 when the window does not exist, or when another process refused or did not answer.
KVRT_API LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same with a time-out for a window of another process; false when the message was not
// delivered and answered in time (or was refused).
KVRT_API bool sendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 int timeoutMs, LRESULT* result);
// False when the window does not exist (or another process refused the message).
KVRT_API bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COPYDATA with a byte payload; the receiver sees a COPYDATASTRUCT valid during the call.
KVRT_API LRESULT sendCopyData(HWND window, quintptr command, const QByteArray& payload,
                              WPARAM sender = 0);

// Whether another process may send this message: WM_COPYDATA (except the commands that carry
// an address of the receiving process) and the private messages known to carry no address.
KVRT_API bool acceptedFromOtherProcess(UINT message, quintptr copyDataCommand = 0);

} // namespace KVWin
