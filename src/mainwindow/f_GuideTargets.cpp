/*
 * Finds what a tour step points at by walking the live widget tree and the menu levels of a menu
 * bar, and does the reverse for the control finder. Forward, a comma-separated path is split, its
 * first name picks a top-level window and the later names are searched below it; menu titles are
 * then followed level by level to a rectangle. Backward, the widget under a screen point is looked
 * up from the windows down and its paths are put together while the recursion returns. No widget
 * is remembered between calls, but looking up a menu item expands levels and may open a popup.
 */
#include "mainwindow/f_GuideTargets.h"

#include "uikit/f_MenuBar.h"

#include <QApplication>
#include <QWidget>

using f_MenuBar::TMenuBar;
using f_MenuBar::TMenuControl;
using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;

namespace {

QList<QWidget*> childWidgets(const QWidget* parent)
{
    return parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// Depth-first: each control's own name before its children.
QWidget* findByName(const QWidget* parent, const QString& name,
                    const std::function<bool(QWidget*)>& accept)
{
    // A control with the right name that `accept` turns down is still searched for matching
    // children.
    for (QWidget* child : childWidgets(parent)) {
        if (child->objectName() == name && (!accept || accept(child)))
            return child;
        if (QWidget* found = findByName(child, name, accept))
            return found;
    }
    return nullptr;
}

TQzMenuItem* visibleItemTitled(const TQzMenus* level, const QString& title)
{
    // A null level simply has no items here, so callers may pass SubMenus() unchecked.
    for (int i = 0; level && i < level->Count(); ++i) {
        TQzMenuItem* item = level->Items(i);
        if (item->Visible() && item->Title() == title)
            return item;
    }
    return nullptr;
}

bool hasVisibleItems(const TQzMenus* level)
{
    for (int i = 0; level && i < level->Count(); ++i)
        if (level->Items(i)->Visible())
            return true;
    return false;
}

bool hasSubItems(const TQzMenuItem* item)
{
    return item->SubMenus() && item->SubMenus()->Count() > 0;
}

// The item's rectangle in the bar's client coordinates.
QRect rectOnBar(const TQzMenuItem* item, const TMenuBar* bar)
{
    // Items of a sub-level can be hosted by another widget than the bar. Their position then goes
    // through screen coordinates, while the size stays as it is.
    const QRect rect = item->ItemRect().toQRect();
    const QWidget* host = item->Collection() ? item->Collection()->HostControl() : nullptr;
    if (!host || host == bar)
        return rect;
    return QRect(bar->mapFromGlobal(host->mapToGlobal(rect.topLeft())), rect.size());
}

// The titles of the deepest visible item under the point, joined by ",".
QString menuTitlesAt(const TQzMenus* level, QPoint point)
{
    for (int i = 0; level && i < level->Count(); ++i) {
        const TQzMenuItem* item = level->Items(i);
        if (!item->Visible())
            continue;
        // Expanded sub-items are asked before the item itself, so the deepest hit wins and gives,
        // say, "File,Open" instead of "File".
        if (item->SubMenus() && item->Expanded()) {
            const QString deeper = menuTitlesAt(item->SubMenus(), point);
            if (!deeper.isEmpty())
                return item->Title() + u',' + deeper;
        }
        if (item->ItemRect().toQRect().contains(point))
            return item->Title();
    }
    return QString();
}

QString classNameOf(const QWidget* widget)
{
    // The meta-object would give a name with its namespace, or that of a base class, so the menu
    // bar gets its plain name here.
    if (dynamic_cast<const TMenuBar*>(widget))
        return QStringLiteral("TMenuBar");
    return QString::fromLatin1(widget->metaObject()->className());
}

// The finder's search of `control` for the widget `target`, as in the finder's display.
bool searchControl(const QWidget* control, const QWidget* target, QPoint globalPos,
                   TNavControlPaths& paths)
{
    // Reached when a window itself is the target. FindPath stays empty, which NavControlPathsAt
    // takes as the sign to use the window's name alone.
    if (control == target) {
        paths.NamePath = control->objectName();
        return true;
    }
    for (QWidget* child : childWidgets(control)) {
        bool found = false;
        if (child == target) {
            found = true;
            paths.NamePath = paths.FindPath = child->objectName();
            paths.ClassPath = classNameOf(child);
            if (auto* bar = dynamic_cast<TMenuBar*>(child))
                paths.MenuPath = menuTitlesAt(bar->Menus(), bar->mapFromGlobal(globalPos));
        } else {
            found = searchControl(child, target, globalPos, paths);
        }
        if (found) {
            // Each level on the way back puts itself in front, while FindPath keeps the target's
            // name. For button B on panel P of window W, NamePath becomes "W, P, B" and FindPath
            // stays "B".
            paths.NamePath = control->objectName() + QStringLiteral(", ") + paths.NamePath;
            paths.ClassPath = classNameOf(control) + QStringLiteral(", ") + paths.ClassPath;
            return true;
        }
    }
    return false;
}

// The widget under a point of the screen; where the window system cannot tell (offscreen), the
// shown windows are asked from the last to the first.
QWidget* widgetAtPoint(QPoint globalPos)
{
    if (QWidget* widget = QApplication::widgetAt(globalPos))
        return widget;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* window = windows.at(i);
        if (!window->isVisible() || !window->geometry().contains(globalPos))
            continue;
        // childAt gives null over a bare part of the window; then the window itself is the answer.
        QWidget* child = window->childAt(window->mapFromGlobal(globalPos));
        return child ? child : window;
    }
    return nullptr;
}

} // namespace

QStringList SplitNavPath(const QString& path)
{
    QStringList names;
    for (const QString& part : path.split(u','))
        if (const QString name = part.trimmed(); !name.isEmpty())
            names << name;
    return names;
}

QWidget* FindNavForm(const QString& name)
{
    // Hidden windows count as well; of equal names the first in Qt's list is taken.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name)
            return window;
    return nullptr;
}

QWidget* FindNavControl(const QString& findPath, const std::function<bool(QWidget*)>& accept)
{
    const QStringList names = SplitNavPath(findPath);
    if (names.isEmpty())
        return nullptr;
    QWidget* form = FindNavForm(names.first());
    // A one-name path returns the window without asking `accept`.
    if (!form || names.size() == 1)
        return form;
    // For "form,panel,button" the whole form is searched for "button" first and for "panel" only
    // if that fails. The button need not lie on the panel.
    for (qsizetype i = names.size() - 1; i >= 1; --i)
        if (QWidget* found = findByName(form, names.at(i), accept))
            return found;
    return nullptr;
}

QWidget* LiveWidgetByNumber(const QString& number)
{
    bool ok = false;
    const quintptr address = number.trimmed().toULongLong(&ok);
    if (!ok || address == 0)
        return nullptr;
    // The number is compared with the addresses of existing widgets and not turned into a pointer,
    // so a stale one just finds nothing.
    for (QWidget* widget : QApplication::allWidgets())
        if (quintptr(widget) == address)
            return widget;
    return nullptr;
}

bool OpenNavMenuPopup(TQzMenuItem* topItem)
{
    TQzMenus* level = topItem ? topItem->SubMenus() : nullptr;
    // All conditions are tested before a panel is requested, so a refused item gets none from
    // here.
    if (!level || !level->IsPopupLevel() || !level->MenuContainer()->AutoPopup() ||
        !hasVisibleItems(level))
        return false;
    f_MenuBar::TPopupPanel* panel = level->EnsurePopupPanel();
    // The tour goes on while the popup shows.
    panel->SetModal(false);
    level->ShowPopup();
    // Success is read from the panel itself, because the caller measures the popup next.
    return level->PopupPanel() && level->PopupPanel()->isVisible();
}

QRect NavMenuItemRect(QWidget* control, const QString& menuPath, QString& error,
                      const TNavOpenPopup& openPopup)
{
    const QStringList titles = SplitNavPath(menuPath);
    auto* bar = dynamic_cast<TMenuBar*>(control);
    const QString name = control ? control->objectName() : QString();
    if (!bar) {
        error = name + QStringLiteral("不是一个TMenuBar控件，路径") + menuPath +
                QStringLiteral("无法查找");
        return QRect();
    }
    // A blank path gives an empty rectangle without an error text, and so does an unknown first
    // title. Callers must test the rectangle, not the error.
    if (titles.isEmpty())
        return QRect();
    QRect rect;
    const TQzMenus* top = bar->Menus();
    for (int i = 0; top && i < top->Count(); ++i) {
        // The loop does not end at a match: of several visible top-level items with the same
        // title, the last one decides.
        TQzMenuItem* item = top->Items(i);
        if (!item->Visible() || item->Title() != titles.first())
            continue;
        TQzMenuItem* current = item;
        for (qsizetype t = 1; t < titles.size(); ++t) {
            if (!hasSubItems(current))
                continue; // titles below an item without sub-items are skipped
            // The level must be open before its items are looked up, and it stays expanded after
            // the call.
            current->SetExpanded(true);
            current = visibleItemTitled(current->SubMenus(), titles.at(t));
            if (!current) {
                error = name + QStringLiteral("中没找到对应菜单") + menuPath;
                return QRect();
            }
        }
        // Rectangles are read after the bar has been repainted with the levels expanded.
        bar->Repaint();
        rect = rectOnBar(current, bar);
        if (titles.size() > 1 && openPopup && openPopup(item)) {
            const QRect panel = item->GetScreenRect().toQRect();
            // The item is measured again now that the popup is open. With the popup at x 30 and
            // 160 wide, and the item at top 50 and 24 high, the result is (30, 50, 160, 24).
            const QRect found = rectOnBar(current, bar);
            rect = QRect(bar->mapFromGlobal(panel.topLeft()).x(), found.top(), panel.width(),
                         found.height());
        }
    }
    return rect;
}

TNavControlPaths NavControlPathsAt(QPoint globalPos)
{
    TNavControlPaths paths;
    const QWidget* target = widgetAtPoint(globalPos);
    if (!target)
        return paths;
    const QWidgetList forms = QApplication::topLevelWidgets();
    for (qsizetype i = forms.size() - 1; i >= 0; --i) {
        TNavControlPaths found;
        if (!forms.at(i)->isVisible() || !searchControl(forms.at(i), target, globalPos, found))
            continue;
        // Yields the form FindNavControl reads: the window's name, then the control's.
        found.FindPath = found.FindPath.isEmpty()
                             ? forms.at(i)->objectName()
                             : forms.at(i)->objectName() + u',' + found.FindPath;
        return found;
    }
    return paths;
}
