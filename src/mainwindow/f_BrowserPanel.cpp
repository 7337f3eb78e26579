#include "mainwindow/f_BrowserPanel.h"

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
