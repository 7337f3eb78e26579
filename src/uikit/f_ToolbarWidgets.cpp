/*
 * Resolves a widget's tool-bar action by searching its parent bar, so setter and query act on that
 * action or else the widget.
 */
#include "uikit/f_ToolbarWidgets.h"

#include <QAction>
#include <QToolBar>

QAction* ToolbarWidgetAction(const QWidget* widget)
{
    // Only the direct parent counts: a widget nested in a container on the bar yields nullptr.
    const auto* bar = qobject_cast<const QToolBar*>(widget->parentWidget());
    if (!bar)
        return nullptr;
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == widget)
            return action;
    return nullptr;
}

void SetToolbarWidgetVisible(QWidget* widget, bool visible)
{
    if (QAction* action = ToolbarWidgetAction(widget))
        action->setVisible(visible);
    else
        widget->setVisible(visible);
}

bool IsToolbarWidgetShown(const QWidget* widget)
{
    if (const QAction* action = ToolbarWidgetAction(widget))
        return action->isVisible();
    // Unlike !isVisible(), isHidden() stays false for a child whose parent is merely not shown
    // yet.
    return !widget->isHidden();
}
