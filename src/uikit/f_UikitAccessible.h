// Accessibility of the toolkit's drawn controls: the menu bar and its popup panels, the list
// menu panels and the PNG image buttons paint their items themselves, so screen readers and
// other assistive tools learn of the items, their captions, places and states only through the
// interfaces installed here. Installed here too: labels the suite makes clickable as links,
// push and tool buttons that stay down as buttons, and the application's open menus among its
// windows.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace KVUikitAccessible {

// Installs the interface factory once; the programs call it before their first window, the drawn
// controls when they are made.
void Install();

// Tells assistive tools what changed among the items a drawn control (menu bar, popup panel,
// list menu) shows: the controls call it when they have laid their items out again and when the
// keys move to another item. Nothing is sent while no assistive tool listens.
void ItemsChanged(QWidget* control);

// Makes a label the suite made clickable (it shows the pointing hand) one the Tab key reaches:
// Enter or Space then click it as the mouse does, so the window watching it sees the click.
void FollowedByKeys(QLabel* label);

// The name a screen reader speaks for a caption: without the spaces it carries for its looks
// ("登  录", "     网络设置").
QString SpokenName(const QString& caption);

} // namespace KVUikitAccessible
