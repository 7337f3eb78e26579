// The modal loop of a drawn popup menu (the list menu's and the menu bar's): a nested event loop
// that lasts while the popup is shown. Only the innermost open popup judges the application's
// events: focus and activation losses are dropped, so the popup stays up while the user works
// in it, and a mouse event it does not take ends it. That event reaches its window once the
// popup has closed, so the click that closed a menu also does its own work.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QEventLoop;
class QMouseEvent;
class QWidget;

namespace f_MenuBarGraphics {

class TModalPopupLoop : public QObject
{
public:
    // Whether a mouse event of this type, outside the popup, ends it.
    using TEndsPopup = std::function<bool(int eventType)>;
    // Whether the popup takes a mouse event aimed at `target` itself.
    using TTakes = std::function<bool(QObject* target, const QMouseEvent& event)>;

    TModalPopupLoop(QWidget* popup, TEndsPopup endsPopup, TTakes takes);
    ~TModalPopupLoop() override;

    // Runs while the popup is shown: until it hides or is destroyed, Exit is called or the
    // application quits. Returns at once when the popup is not shown.
    void Run();
    void Exit();
    bool Running() const { return m_loop != nullptr; }
    // Posts the mouse event that ended the loop to its window; it arrives after whatever the
    // caller does next, such as closing the menu.
    void HandOnEndingEvent();

    // A press, a double click or a move; a menu bar also ends its popup when the mouse moves
    // elsewhere.
    static bool IsPress(int eventType);
    static bool IsPressOrMove(int eventType);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_popup;
    TEndsPopup m_endsPopup;
    TTakes m_takes;
    QEventLoop* m_loop = nullptr;
    QPointer<QObject> m_endingTarget;
    std::unique_ptr<QEvent> m_endingEvent;
};

} // namespace f_MenuBarGraphics
