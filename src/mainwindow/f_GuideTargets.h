// What a guided tour step points at: a control of one of the application's windows named by
// a path of object names, an item of a menu bar named by its titles, or a control handed over
// by number. Controls are always looked up in the live widget tree.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <qwindowdefs.h>

class QWidget;

// The names of a path ("form, panel, button"), trimmed, empty ones dropped.
QStringList SplitNavPath(const QString& path);

// The top-level window whose object name is exactly `name`, in screen order.
QWidget* FindNavForm(const QString& name);

// A control by path: the first name is a top-level window, the others names of controls on it;
// the last name that finds a control (searched depth-first) wins, the window itself for a
// one-name path. `accept` may reject a found control, and the search goes on with the next
// name towards the second.
QWidget* FindNavControl(const QString& findPath,
                        const std::function<bool(QWidget*)>& accept = nullptr);

// The live widget of this process whose address reads as the decimal number, else null. A
// number that designates no widget is never used as one.
QWidget* LiveWidgetByNumber(const QString& number);

namespace f_MenuBar {
class TQzMenuItem;
}
// Opens the popup sub-menu of a top-level menu item for a tour; true when it shows.
using TNavOpenPopup = std::function<bool(f_MenuBar::TQzMenuItem* topItem)>;

// The rectangle of the menu item named by its titles, in the menu bar's client coordinates;
// an empty rectangle with the reason in error when the control is no menu bar or the path
// names no visible item. Sub-levels on the way are expanded. For an item below a top-level
// item whose popup `openPopup` opens, the rectangle spans the popup's width at the item's rows.
QRect NavMenuItemRect(QWidget* control, const QString& menuPath, QString& error,
                      const TNavOpenPopup& openPopup = nullptr);
// Opens the item's popup sub-menu without a modal loop when its menu shows sub-menus as
// popups and opens them by itself, and the item has visible sub-items.
bool OpenNavMenuPopup(f_MenuBar::TQzMenuItem* topItem);

// The icons the desktop shows, as its icon view lists them.
class IDesktopIcons
{
public:
    virtual ~IDesktopIcons() = default;
    // The screen bounds of the icon labelled exactly `label` (of equal labels the first);
    // empty when the desktop shows no such icon or lists no icons.
    virtual QRect IconBounds(const QString& label) = 0;
    // Lets go of the desktop's icon view; the next lookup looks for it again.
    virtual void Forget() = 0;
    // Whether the window is what shows at every one of the screen points (nothing covers it).
    virtual bool ShowsAt(WId window, const QList<QPoint>& points) = 0;
};

// What the control finder shows for the control at a point of the screen.
struct TNavControlPaths
{
    QString ClassPath;
    QString FindPath;
    QString MenuPath;
    QString NamePath;
};
TNavControlPaths NavControlPathsAt(QPoint globalPos);
