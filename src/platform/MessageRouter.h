// Window handles and messages: a handle table of in-process endpoints; SendMessage runs the
// receiver's handler on the receiver's thread and waits, PostMessage queues it there.
// A window is also reachable from the other processes of the same user through a local socket
// in the runtime folder, named after its handle, class and title; it accepts from them only the
// messages its registration declares (none by default). A thread waiting for the answer of
// another process keeps answering the messages other processes send to its own windows, so two
// processes sending to each other do not stall.
#pragma once

#include "platform/KVExport.h"
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace KVWin {

using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// What a window accepts from other processes: the private messages and the WM_COPYDATA
// commands it names. A message whose parameters are addresses must never be named: an
// address of another process means nothing here. Empty: in-process messages only.
struct KVRT_API CrossProcessPolicy
{
    std::vector<UINT> messages;
    std::vector<quintptr> copyDataCommands;

    bool accepts(UINT message, quintptr copyDataCommand) const;
};

// Registers a window endpoint. Its handler runs on `owner`'s thread; the handle is
// released when `owner` is destroyed. Never returns 0. Handles are unique across processes:
// the high 32 bits are the owning process id.
KVRT_API HWND registerWindow(QObject* owner, const QString& className, const QString& title,
                             Handler handler, CrossProcessPolicy fromOtherProcesses = {});
KVRT_API void unregisterWindow(HWND window);
// True for a live window of this or another process of the same user.
KVRT_API bool isWindow(HWND window);
// True when the window belongs to this process.
KVRT_API bool isLocalWindow(HWND window);
// The object a window of this process was registered for; nullptr for others.
KVRT_API QObject* windowOwner(HWND window);
// The process a handle belongs to.
KVRT_API qint64 windowProcessId(HWND window);
KVRT_API void setWindowTitle(HWND window, const QString& title);
// Class and title of a window of this process; empty for others.
KVRT_API QString windowTitle(HWND window);
KVRT_API QString windowClass(HWND window);
// First window with that class and title; an empty text matches any. Windows of this process
// come first, then those of the user's other processes. 0 when none.
KVRT_API HWND findWindow(const QString& className, const QString& title);
// The same among the windows of this process only.
KVRT_API HWND findLocalWindow(const QString& className, const QString& title);
// First live window of that class of another process of the user; 0 when none.
KVRT_API HWND findWindowOfProcess(qint64 processId, const QString& className);
// Removes the sockets that windows of ended processes left in the runtime folder (a process
// killed never removes its own); answers how many.
KVRT_API int removeStaleWindowSockets();

// Where the window sockets report what they refuse: connections of other users, and of
// processes beyond the bound of connections (each kind at most once in ten seconds). The
// runtime points it at the framework log.
KVRT_API void setRouterLog(std::function<void(const QString&)> log);

// 0 when the window does not exist, or when another process refused or did not answer; -1 for
// copy data of 300 KiB or more to a window of another process (refused at once, or by a
// receiver that takes less).
KVRT_API LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same with a time-out for a window of another process; false when the message was not
// delivered and answered in time (or was refused).
KVRT_API bool sendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 int timeoutMs, LRESULT* result);
// False when the window does not exist (or another process refused the message).
KVRT_API bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True while the calling thread runs the handler of a message that another process sent: a
// request any program of the user can make, which the person is asked about before it changes
// what they see.
KVRT_API bool handlingOtherProcessMessage();

// WM_COPYDATA with a byte payload; the receiver sees a COPYDATASTRUCT valid during the call.
KVRT_API LRESULT sendCopyData(HWND window, quintptr command, const QByteArray& payload,
                              WPARAM sender = 0);

} // namespace KVWin
