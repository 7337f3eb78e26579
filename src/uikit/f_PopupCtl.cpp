/*
 * Drops an existing control down under an owner widget and waits until the person accepts or
 * dismisses it. Popup() moves the control into a temporary panel, a child of the owner's window,
 * and runs a nested event loop there. An application-wide event filter turns outside clicks, Esc,
 * Enter and loss of activation into the end of that loop. Afterwards the panel gives the control
 * back to its former parent, and Popup() returns whether the choice was accepted.
 */
#include "uikit/f_PopupCtl.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

// Takes the owner and the form in screen coordinates and returns a place relative to the form.
// Alignment 0 lines up the left edges, 1 the right edges, and other values centre the content. An
// owner at (100, 200) sized 80 x 20 with 200 x 150 content, in an 800 x 600 form at (50, 60),
// gives (50, 160, 200, 150) for alignment 0.
QRect PopupGeometry(const QRect& ownerOnScreen, const QSize& content, const QSize& screen,
                    const QRect& formOnScreen, int alignment)
{
    const int ownerLeft = ownerOnScreen.x();
    const int ownerRight = ownerOnScreen.x() + ownerOnScreen.width();
    int w = content.width();
    int h = content.height();
    int y = ownerOnScreen.y() + ownerOnScreen.height();
    int x = alignment == 0   ? ownerLeft
            : alignment == 1 ? ownerRight - w
                             : (ownerLeft + ownerRight - w) / 2;
    if (x + w > screen.width())
        x = ownerRight - w;
    // Without room below, the content goes above the owner: on a screen 1080 high, an owner at y
    // 1000 and 20 high with content of 150 moves it from 1020 to 850.
    if (y + h > screen.height())
        y = ownerOnScreen.y() - h;
    x = std::max(x, 0);
    y = std::max(y, 0);
    int fx = x - formOnScreen.x();
    const int fy = y - formOnScreen.y();
    const int formW = formOnScreen.width();
    const int formH = formOnScreen.height();
    w = std::min(w, formW - 10);
    h = std::min(h, formH - 10);
    // Excess height is cut, excess width is shifted: in an 800 x 600 form, height 150 at fy 500
    // becomes 100, while width 200 at fx 700 moves to fx 600.
    if (fy + h > formH)
        h = formH - fy;
    if (fx + w > formW)
        fx = formW - w;
    return {fx, fy, w, h};
}

namespace {

// The borderless panel that holds the control while it is dropped down.
class TPopupPanel : public QFrame
{
public:
    explicit TPopupPanel(QWidget* content)
        : m_content(content), m_previousParent(content->parentWidget()),
          m_previousGeometry(content->geometry())
    {
        setFrameShape(QFrame::NoFrame);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        setToolTip(content->toolTip());
    }

    // The control must leave before the base destructor runs, since Qt deletes a widget's
    // remaining children with it. One that was destroyed or given another parent meanwhile is left
    // alone.
    ~TPopupPanel() override
    {
        qApp->removeEventFilter(this);
        if (m_content && m_content->parentWidget() == this) {
            m_content->hide();
            m_content->setParent(m_previousParent);
            m_content->setGeometry(m_previousGeometry);
        }
    }

    bool Run(QWidget* owner, int alignment)
    {
        QWidget* form = owner->window();
        // As a child and not a window of its own, the panel is positioned in the form's
        // coordinates and clipped to it, which is why PopupGeometry() fits the content into the
        // form.
        setParent(form);
        const QRect ownerOnScreen(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        // Measured before the control changes parent, so the drop-down starts from the size it
        // had.
        const QSize content = m_content->size();
        m_content->setParent(this);
        m_content->move(0, 0);
        m_content->show();
        const QSize screen = form->screen() ? form->screen()->size() : QSize(1920, 1080);
        const QRect formOnScreen(form->mapToGlobal(QPoint(0, 0)), form->size());
        const QRect place = PopupGeometry(ownerOnScreen, content, screen, formOnScreen, alignment);
        m_content->resize(place.size());
        setGeometry(place);
        raise();
        show();
        // The keys choose in the dropped control, as in a combo box's list.
        m_content->setFocus(Qt::PopupFocusReason);
        m_accepted = false;
        qApp->installEventFilter(this);
        // Blocks here, with events still handled, until End() quits the loop.
        m_loop.exec();
        qApp->removeEventFilter(this);
        hide();
        return m_accepted;
    }

    void End(bool accepted)
    {
        // An acceptance sticks: a later cancel, such as a deactivation arriving before the loop
        // has ended, does not undo it.
        m_accepted = m_accepted || accepted;
        m_loop.quit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress: {
            // The window system hands a press to the top-level window first, which passes it on
            // to the widget under the pointer: only a widget tells where the press is.
            if (!watched->isWidgetType())
                return false;
            if (isInside(watched))
                return false;
            // The click that dismisses the drop-down does nothing else.
            End(false);
            return true;
        }
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
                // Only the drop-down closes, not the window under it.
                End(false);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter in the dropped control chooses what it shows, and goes no further.
                if (!isInside(watched))
                    return false;
                End(true);
                return true;
            default:
                return false;
            }
        case QEvent::ApplicationDeactivate:
        case QEvent::WindowDeactivate:
            // Other windows losing activation do not matter. The event is only observed and goes
            // on to its receiver.
            if (watched == window() || event->type() == QEvent::ApplicationDeactivate)
                End(false);
            return false;
        default:
            return false;
        }
    }

private:
    bool isInside(QObject* watched) const
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == this || isAncestorOf(widget));
    }

    // Guarded pointers, because the control or its former parent may be destroyed while the loop
    // runs.
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousParent;
    QRect m_previousGeometry;
    QEventLoop m_loop;
    bool m_accepted = false;
};

class TPopupControl final : public IPopupControl
{
public:
    ~TPopupControl() override { ClosePopup(); }

    bool IsPoppedUp() const override { return m_panel != nullptr; }
    QWidget* GetPopupOwner() const override { return m_owner; }
    QWidget* GetControl() const override { return m_control; }
    void SetControl(QWidget* control) override { m_control = control; }
    void SetOnBeforePopup(TNotify notify) override { m_before = std::move(notify); }
    void SetOnAfterPopup(TNotify notify) override { m_after = std::move(notify); }

    bool Popup(QWidget* owner, int alignment) override
    {
        // Refuses a second drop-down while one is open, and a control that is unset or already
        // destroyed.
        if (m_panel || !m_control || !owner)
            return false;
        m_owner = owner;
        QWidget* focus = QApplication::focusWidget();
        // Runs before the panel reads the control's geometry, so a size set by the handler counts
        // for the drop-down.
        if (m_before)
            m_before(m_control);
        bool accepted = false;
        {
            TPopupPanel panel(m_control);
            m_panel = &panel;
            accepted = panel.Run(owner, alignment);
            // Cleared before the notification, so IsPoppedUp() is already false there, though the
            // control returns to its parent only when this block ends.
            m_panel = nullptr;
            if (m_after)
                m_after(m_control);
        }
        if (focus && QApplication::applicationState() == Qt::ApplicationActive)
            focus->setFocus();
        m_owner = nullptr;
        return accepted;
    }

    // Only ends the loop, as accepted; Popup() does the clearing up once control returns to it.
    // CancelPopup() differs in the answer alone.
    void ClosePopup() override
    {
        if (m_panel)
            m_panel->End(true);
    }
    void CancelPopup() override
    {
        if (m_panel)
            m_panel->End(false);
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_control;
    TPopupPanel* m_panel = nullptr;
    TNotify m_before, m_after;
};

} // namespace

std::shared_ptr<IPopupControl> NewPopupControl()
{
    return std::make_shared<TPopupControl>();
}

// The control is not owned: it is held by a guarded pointer and must live until Popup() is called.
std::shared_ptr<IPopupControl> CreatePopupControl(QWidget* control)
{
    auto popup = NewPopupControl();
    popup->SetControl(control);
    return popup;
}
