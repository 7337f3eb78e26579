/*
 * Keeps a sibling widget laid exactly over the body: an event filter on the body follows its moves
 * and resizes, while the panel's own child and show events decide when it appears and measures
 * again.
 */
#include "mainwindow/f_BrowserPanel.h"

#include <QChildEvent>
#include <QEvent>

TBrowserPanel::TBrowserPanel(QWidget* body) : QWidget(body->parentWidget()), m_body(body)
{
    setObjectName(QStringLiteral("pnlBroswer"));
    hide();
    body->installEventFilter(this);
    takeBodyBounds();
}

void TBrowserPanel::ShowOverBody()
{
    takeBodyBounds();
    show();
    raise();
}

bool TBrowserPanel::event(QEvent* event)
{
    // ChildAdded also arrives for children that are not widgets, such as a layout; those must not
    // bring the panel up.
    if (event->type() == QEvent::ChildAdded &&
        static_cast<QChildEvent*>(event)->child()->isWidgetType())
        ShowOverBody();
    else if (event->type() == QEvent::Show)
        takeBodyBounds();
    return QWidget::event(event);
}

bool TBrowserPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        takeBodyBounds();
    return QWidget::eventFilter(watched, event);
}

void TBrowserPanel::takeBodyBounds()
{
    if (m_body)
        setGeometry(m_body->geometry());
}
