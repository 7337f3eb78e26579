// Widgets placed on a tool bar with QToolBar::addWidget. The tool bar lays them out through the
// action addWidget returns and shows every widget whose action is visible, so a widget's own
// setVisible there has no lasting effect: showing and hiding goes through that action.
#pragma once

class QAction;
class QWidget;

// The action of a widget on its tool bar; nullptr when the widget is not on one.
QAction* ToolbarWidgetAction(const QWidget* widget);

// Shows or hides the widget: through its tool-bar action when it sits on a tool bar, else
// itself.
void SetToolbarWidgetVisible(QWidget* widget, bool visible);
// Whether the widget is meant to be seen: its tool-bar action is visible, or (off a tool bar)
// it is not hidden itself.
bool IsToolbarWidgetShown(const QWidget* widget);
