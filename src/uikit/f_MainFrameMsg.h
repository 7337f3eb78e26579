// How module windows reach the portal's main window: its messages, running a procedure on the
// main thread through it, bringing a window to the front, balloon hints, the waiting status text
// and message boxes by message code.
#pragma once

#include "platform/KVMessageBox.h"
#include "platform/WinTypes.h"

#include <QRect>
#include <QString>
#include <array>
#include <functional>

class QWidget;

// Sends (message, 0, 0) to the main window.
void NotifyMainFrame(UINT message);
// The main window's answer; -1 when there is no main window.
LRESULT SendMainFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
// WM_COPYDATA with the code as data word and the GBK text with its terminating zero; the
// application's handle travels as the first parameter. Nothing when there is no main window.
void SendCopyDataToMainFrame(quintptr code, const QString& text);

// A procedure run on the main thread: one pointer argument, an integer result.
using TMainThreadProc = LRESULT (*)(void* data);
// Runs proc(data) on the main thread through the main window's message 1366 and waits for it.
// -1 without a main window (the procedure does not run).
LRESULT RunInMainThread(TMainThreadProc proc, void* data);
// The same for a callable.
LRESULT RunInMainThread(const std::function<LRESULT()>& work);
// The main window's side of message 1366: -1 when no procedure is given; a procedure that
// throws a std::exception yields -1 and one debug line "[Tfrm_MainFrame.WndProc]<message>".
LRESULT ExecuteMainThreadRequest(WPARAM procedure, LPARAM data);

void CloseForm(QWidget* form);
// Restores a minimised window, raises and activates it; true when it is the active window then.
bool ForceForegroundWindow(QWidget* window);

// Balloon hints: one process-wide object whose settings stay from call to call.
class TBalloonPopup
{
public:
    enum Kind : quint8 { Hint = 0, Information = 1, Warning = 2 };

    Kind kind = Hint;
    quint8 flag = 1;
    std::array<quint8, 16> area{};
    QWidget* owner = nullptr;
    int displayTimeMs = 5000;
    int offsetX = 0;
    int offsetY = 0;

    void ShowAt(const QString& title, const QString& text, int x, int y);
    void ShowHint(const QString& title, const QString& text, int x, int y);
    void ShowInfoHint(const QString& title, const QString& text, int x, int y);
    // Under the window: position 0 its left edge, 1 and 2 left of it, 3 its middle, 4 its right.
    void ShowAtWindow(const QString& title, const QString& text, int position, QWidget* window);
    void ShowWarningAtWindow(const QString& title, QWidget* window, int position);
    void Close();

    // The screen point ShowAtWindow uses for a window's screen rectangle.
    QPoint PointUnder(const QRect& screenRect, int position) const;
};

TBalloonPopup& GetBalloonPopup();
// The balloon on screen, nullptr when none is showing.
QWidget* CurrentBalloonWindow();

// The waiting status text of long operations (one small window for the process).
void ShowSplashStatus(const QString& text);
void CloseSplashStatus();
// The status window while shown, nullptr otherwise.
QWidget* CurrentSplashStatusWindow();
// Shows the waiting text while it lives: closed when the work ends, also by an exception.
class TSplashStatusScope
{
public:
    explicit TSplashStatusScope(const QString& text) { ShowSplashStatus(text); }
    ~TSplashStatusScope() { CloseSplashStatus(); }
    TSplashStatusScope(const TSplashStatusScope&) = delete;
    TSplashStatusScope& operator=(const TSplashStatusScope&) = delete;
};

// Message boxes and texts of this module by message code.
KVMessageBox::Result ModuleInforMsg(const QString& messageId, const QString& params,
                                    unsigned flags);
QString ModuleGetMsg(const QString& messageId, const QString& params,
                     const QString& extra = QString());

// Runs a window step on the main thread: at once when called there, else through
// RunInMainThread, waiting for it. False when it could not run (a worker without main window).
bool RunFormStepOnMainThread(const std::function<void()>& step);

// Constructs a window on the main thread from any thread; nullptr when a worker asks while
// there is no main window to run the step.
template <class Form, class... Args> Form* CreateFormOnMainThread(Args... args)
{
    Form* form = nullptr;
    RunFormStepOnMainThread([&] { form = new Form(args...); });
    return form;
}
// Tears a window down on the main thread from any thread; nullptr is ignored.
void FreeFormOnMainThread(QWidget* form);
