// The menu bars the suite draws itself (channel bar, system bar, left menu) as screen readers
// and accessibility tools see them: the bar is a menu bar whose children are its shown items,
// each named by its caption (its hint when it has none, as the picture buttons of the system
// bar) and pressed like a click of the mouse.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The factory for QAccessible::installFactory; nullptr for any other object.
QAccessibleInterface* MenuBarAccessibleFactory(const QString& className, QObject* object);
// Installs the factory once per process.
void InstallMenuBarAccessibility();
