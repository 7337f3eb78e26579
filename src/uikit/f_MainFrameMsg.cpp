/*
 * Passes requests to the main frame window, runs work on the main thread, and shows one balloon
 * and one status window for the process. Work gets to the main thread in two ways: runOnGuiThread
 * goes through Qt's event queue and needs only the application object, while RunInMainThread sends
 * a window message and needs a main frame to receive it. ExecuteMainThreadRequest is the receiving
 * half of that message and unpacks the function and data pointers. Both ways carry references to
 * the caller's locals, so the caller has to wait until the work is done.
 */
#include "uikit/f_MainFrameMsg.h"

#include "core/Gbk.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_OutsideText.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace {

// Without an application object the answer is false on every thread.
bool onGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// Window work of the stand-in services below; callers may be on any thread.
void runOnGuiThread(const std::function<void()>& work)
{
    // Without an application the work is dropped, and results that callers capture by reference
    // keep their initial values.
    if (!qApp)
        return;
    // A blocking call queued to the caller's own thread would deadlock, so on the GUI thread the
    // work runs directly. From other threads the wait is what allows callers to capture locals by
    // reference.
    if (onGuiThread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// Adapts a std::function to the plain function pointer that fits in a message; data is the address
// of the caller's function object.
LRESULT callFunction(void* data)
{
    return (*static_cast<const std::function<LRESULT()>*>(data))();
}

// The module's sub-application code: the one being run in the portal.
QString moduleSubAppCode()
{
    return KVRuntime::GetCurSubAppCode();
}

// A small frameless note with a coloured edge: blue for hints and information, orange for
// warnings. It closes itself after its display time.
class BalloonWindow : public QWidget
{
public:
    BalloonWindow(const QString& title, const QString& text, TBalloonPopup::Kind kind)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        // Closing also deletes the balloon, which in turn clears the guarded pointer g_balloon.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // A QWidget subclass paints the background and border of its style sheet only with this
        // attribute set.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("KVBalloon"));
        setProperty("balloonKind", int(kind));
        const QString edge =
            kind == TBalloonPopup::Warning ? QStringLiteral("#E6A23C") : QStringLiteral("#1E6FD9");
        setStyleSheet(QStringLiteral("#KVBalloon{background:#FFFFF0;border:1px solid %1;}"
                                     "QLabel{color:#333333;}")
                          .arg(edge));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(4);
        auto* titleLabel = new QLabel(title, this);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        // A hidden label takes no room in the layout, so a balloon with only a title or only a
        // text shows no gap.
        titleLabel->setVisible(!title.isEmpty());
        layout->addWidget(titleLabel);
        auto* textLabel = new QLabel(text, this);
        textLabel->setWordWrap(true);
        textLabel->setVisible(!text.isEmpty());
        layout->addWidget(textLabel);
        adjustSize();
    }
};

QPointer<QWidget> g_balloon;
QPointer<QWidget> g_splash;

// The shared library's balloon: shows one balloon at a screen point, replacing the last one.
void DoPopupBalloon(const QString& title, const QString& text, int x, int y,
                    TBalloonPopup::Kind kind, int displayTimeMs)
{
    runOnGuiThread([&] {
        if (g_balloon)
            g_balloon->close();
        auto* balloon = new BalloonWindow(title, text, kind);
        balloon->move(x, y);
        balloon->show();
        // The balloon is the timer's context object, so the timer dies with it and cannot close a
        // balloon shown later.
        QTimer::singleShot(displayTimeMs, balloon, &QWidget::close);
        g_balloon = balloon;
    });
}

void DoCloseBalloon()
{
    runOnGuiThread([] {
        if (g_balloon)
            g_balloon->close();
    });
}

} // namespace

void NotifyMainFrame(UINT message)
{
    if (const HWND target = KVRuntime::FindMainFrameWindow())
        KVWin::sendMessage(target, message, 0, 0);
}

// Returns -1 when there is no main frame. A handler may return -1 too, so the value alone does not
// tell the two cases apart.
LRESULT SendMainFrameMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND target = KVRuntime::FindMainFrameWindow();
    if (target == 0)
        return -1;
    return KVWin::sendMessage(target, message, wParam, lParam);
}

void SendCopyDataToMainFrame(quintptr code, const QString& text)
{
    const HWND target = KVRuntime::FindMainFrameWindow();
    if (target == 0)
        return;
    QByteArray payload = Gbk::encode(text);
    // The terminating zero is part of the payload and counts in its length: "AB" is sent as 3
    // bytes.
    payload.append('\0');
    KVWin::sendCopyData(target, code, payload, KVRuntime::GetAppHandle());
}

LRESULT RunInMainThread(TMainThreadProc proc, void* data)
{
    return SendMainFrameMessage(KVMsg::RunInMainThread, reinterpret_cast<WPARAM>(proc),
                                reinterpret_cast<LPARAM>(data));
}

// Sends only the address of work, which stays valid because the caller waits for the message's
// result. Posting the message instead would leave a dangling pointer.
LRESULT RunInMainThread(const std::function<LRESULT()>& work)
{
    return RunInMainThread(&callFunction, const_cast<void*>(static_cast<const void*>(&work)));
}

LRESULT ExecuteMainThreadRequest(WPARAM procedure, LPARAM data)
{
    if (procedure == 0)
        return -1;
    // A standard exception ends here as a log line and -1, so it does not unwind through the
    // message dispatch.
    try {
        return reinterpret_cast<TMainThreadProc>(procedure)(reinterpret_cast<void*>(data));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[Tfrm_MainFrame.WndProc]") +
                                  QString::fromUtf8(e.what());
        return -1;
    }
}

void CloseForm(QWidget* form)
{
    if (form)
        form->close();
}

bool ForceForegroundWindow(QWidget* window)
{
    if (!window)
        return false;
    bool active = false;
    runOnGuiThread([&] {
        // Back to the size it had before: a maximised window comes back maximised.
        if (window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
        }
        // Leaves only the lambda; the function then returns true.
        if (window->isActiveWindow()) {
            active = true;
            return;
        }
        window->raise();
        window->activateWindow();
        // The window system may activate the window a little later, so false means that it is not
        // active yet.
        active = window->isActiveWindow();
    });
    return active;
}

// Uses the kind set last. The hint, information and warning calls change it for good, so a direct
// call after a warning is orange as well.
void TBalloonPopup::ShowAt(const QString& title, const QString& text, int x, int y)
{
    DoPopupBalloon(title, text, x, y, kind, displayTimeMs);
}

void TBalloonPopup::ShowHint(const QString& title, const QString& text, int x, int y)
{
    kind = Hint;
    ShowAt(title, text, x, y);
}

void TBalloonPopup::ShowInfoHint(const QString& title, const QString& text, int x, int y)
{
    kind = Information;
    ShowAt(title, text, x, y);
}

// Gives the point just below a rectangle. For left 100, top 50, width 80 and height 20 without
// offsets, y is 71, and x is 100, 85, 65, 140 or 180 for positions 0 to 4. The horizontal offset
// counts only for position 0, the vertical one for all; an unknown position gives x 0.
QPoint TBalloonPopup::PointUnder(const QRect& r, int position) const
{
    // r.right() of QRect is inclusive; the window's right edge lies one pixel further.
    const int left = r.left();
    const int right = r.left() + r.width();
    int x = 0;
    switch (position) {
    case 0:
        x = offsetX + left;
        break;
    case 1:
        x = left - 15;
        break;
    case 2:
        x = left - 35;
        break;
    case 3:
        x = left + (right - left) / 2;
        break;
    case 4:
        x = right;
        break;
    default:
        x = 0;
        break;
    }
    return QPoint(x, r.top() + r.height() + 1 + offsetY);
}

void TBalloonPopup::ShowAtWindow(const QString& title, const QString& text, int position,
                                 QWidget* window)
{
    if (!window)
        return;
    QRect screenRect;
    // Widget geometry is read on the GUI thread, and the blocking call guarantees that screenRect
    // is filled before it is used.
    runOnGuiThread([&] { screenRect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()); });
    const QPoint p = PointUnder(screenRect, position);
    ShowAt(title, text, p.x(), p.y());
}

// The message goes in as the title with an empty text, so it appears in bold and alone.
void TBalloonPopup::ShowWarningAtWindow(const QString& title, QWidget* window, int position)
{
    kind = Warning;
    ShowAtWindow(title, QString(), position, window);
}

void TBalloonPopup::Close()
{
    DoCloseBalloon();
}

// One object shared by all callers, so its kind, offsets and display time carry over from one use
// to the next.
TBalloonPopup& GetBalloonPopup()
{
    static TBalloonPopup popup;
    return popup;
}

QWidget* CurrentBalloonWindow()
{
    return g_balloon.data();
}

void ShowSplashStatus(const QString& text)
{
    runOnGuiThread([&] {
        // Created on first use and then reused, because CloseSplashStatus only hides it.
        if (!g_splash) {
            auto* window = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint |
                                                   Qt::WindowStaysOnTopHint);
            OutsideText::MakePlain(window)->setObjectName(QStringLiteral("KVSplashStatus"));
            window->setAlignment(Qt::AlignCenter);
            window->setMinimumSize(320, 60);
            window->setStyleSheet(QStringLiteral(
                "#KVSplashStatus{background:#FFFFFF;border:1px solid #1E6FD9;color:#333333;"
                "padding:12px;}"));
            g_splash = window;
        }
        // The cast holds because g_splash is only ever given the QLabel made above.
        auto* label = static_cast<QLabel*>(g_splash.data());
        label->setText(text);
        label->adjustSize();
        // Needs the size from adjustSize. With the screen's centre at 960, 540 and a label of 320
        // by 60, whose own centre is 159, 29, the label goes to 801, 511.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            label->move(screen->availableGeometry().center() - label->rect().center());
        label->show();
        label->raise();
    });
}

void CloseSplashStatus()
{
    // Hidden, not deleted: the status window may have taken the activation, and the window
    // system still holds it as the window to deactivate while the next activation is delivered.
    // Showing a splash window processes events, so a deferred delete would run in the middle of
    // that delivery.
    runOnGuiThread([] {
        if (g_splash)
            g_splash->hide();
    });
}

QWidget* CurrentSplashStatusWindow()
{
    // The hidden window still exists between uses, so its visibility decides whether there is a
    // current one.
    return g_splash && g_splash->isVisible() ? g_splash.data() : nullptr;
}

KVMessageBox::Result ModuleInforMsg(const QString& messageId, const QString& params, unsigned flags)
{
    return KVRuntime::InforMsgA(messageId, moduleSubAppCode(), params, flags);
}

QString ModuleGetMsg(const QString& messageId, const QString& params, const QString& extra)
{
    return KVRuntime::GetMsgA(messageId, moduleSubAppCode(), params, extra);
}

void FreeFormOnMainThread(QWidget* form)
{
    if (form)
        RunFormStepOnMainThread([form] { delete form; });
}

// Returns true once the step has run to its end. Off the GUI thread it needs the main frame: the
// step's 1 sets success apart from the -1 for a missing window or a caught exception. On the GUI
// thread an exception goes straight to the caller.
bool RunFormStepOnMainThread(const std::function<void()>& step)
{
    if (onGuiThread()) {
        step();
        return true;
    }
    return RunInMainThread([&]() -> LRESULT {
               step();
               return 1;
           }) == 1;
}
