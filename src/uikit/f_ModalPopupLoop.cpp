/*
 * Keeps the caller inside Run while a popup is shown and decides, through an application-wide
 * event filter, which events end it. Open loops form a stack that the filter consults, so an outer
 * popup waits while an inner one judges. The event that ended a loop is kept as a copy until
 * HandOnEndingEvent posts it, which belongs after Run has returned.
 */
#include "uikit/f_ModalPopupLoop.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

namespace f_MenuBarGraphics {

namespace {

// The loops of the open popups, innermost last.
std::vector<TModalPopupLoop*>& openLoops()
{
    static std::vector<TModalPopupLoop*> loops;
    return loops;
}

} // namespace

// Both callbacks must be set, as the filter calls them without testing for empty.
TModalPopupLoop::TModalPopupLoop(QWidget* popup, TEndsPopup endsPopup, TTakes takes)
    : m_popup(popup), m_endsPopup(std::move(endsPopup)), m_takes(std::move(takes))
{
}

TModalPopupLoop::~TModalPopupLoop()
{
    Exit();
}

void TModalPopupLoop::Run()
{
    if (!m_popup || !m_popup->isVisible())
        return;
    QEventLoop loop;
    m_loop = &loop;
    openLoops().push_back(this);
    qApp->installEventFilter(this);
    const QMetaObject::Connection gone =
        connect(m_popup, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QMetaObject::Connection quitting =
        connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(gone);
    disconnect(quitting);
    qApp->removeEventFilter(this);
    std::erase(openLoops(), this);
    m_loop = nullptr;
}

void TModalPopupLoop::Exit()
{
    if (m_loop)
        m_loop->exit();
}

void TModalPopupLoop::HandOnEndingEvent()
{
    // postEvent takes ownership, hence the release. If the target has been destroyed, its QPointer
    // is null and the copy is freed below.
    if (m_endingEvent && m_endingTarget)
        QCoreApplication::postEvent(m_endingTarget, m_endingEvent.release());
    m_endingEvent.reset();
    m_endingTarget = nullptr;
}

bool TModalPopupLoop::IsPress(int eventType)
{
    switch (eventType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

bool TModalPopupLoop::IsPressOrMove(int eventType)
{
    return eventType == QEvent::MouseMove || IsPress(eventType);
}

bool TModalPopupLoop::eventFilter(QObject* watched, QEvent* event)
{
    // A popup destroyed while its loop runs judges nothing more.
    if (!m_popup)
        return false;
    // Tested before the innermost check, so an outer popup that is hidden ends its own loop even
    // while an inner one is open.
    if (event->type() == QEvent::Hide && watched == m_popup) {
        Exit();
        return false;
    }
    if (openLoops().empty() || openLoops().back() != this)
        return false;
    switch (event->type()) {
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
        return true;
    default:
        break;
    }
    // m_endsPopup must accept mouse event types only, because the cast below relies on it.
    if (!m_endsPopup(event->type()) || !watched->isWidgetType())
        return false;
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (m_takes(watched, mouse))
        return false;
    // The first such event is kept for the window it was meant for; later ones are dropped
    // while the loop ends.
    if (!m_endingEvent) {
        m_endingTarget = watched;
        // The original event lives only for this delivery, so a clone is kept.
        m_endingEvent.reset(mouse.clone());
    }
    Exit();
    return true;
}

} // namespace f_MenuBarGraphics
