/*
 * Gives accessibility tools a tree for a menu bar that draws its own items: the factory wraps a
 * TMenuControl in a bar interface, which creates a child interface for a shown item when that
 * child is first asked for. Both kinds of interface work from the list that shownItems collects
 * anew for a query, so they follow a bar whose items change. Item pointers may outlive their
 * items, so they are looked up in that list before they are read. A press travels the other way,
 * as mouse events sent to the bar.
 */
#include "mainwindow/f_MenuBarAccessible.h"

#include "uikit/f_MenuBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

using f_MenuBar::TMenuControl;
using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;

namespace {

// The items a bar shows now, depth first: its visible items and the items of the levels that
// are open in place under an expanded item (popup levels are windows of their own).
void collectShown(TQzMenus* menus, QList<TQzMenuItem*>& items)
{
    for (int i = 0; menus && i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        // An item without an area cannot be pointed at or clicked, so it is left out together with
        // its whole subtree.
        if (!item->Visible() || item->ItemRect().IsEmpty())
            continue;
        // The parent goes in before its sub-items; childAt relies on this order.
        items << item;
        TQzMenus* sub = item->SubMenus();
        if (sub && item->Expanded() && !sub->IsPopupLevel())
            collectShown(sub, items);
    }
}

QList<TQzMenuItem*> shownItems(TMenuControl* bar)
{
    QList<TQzMenuItem*> items;
    if (bar)
        collectShown(bar->Menus(), items);
    return items;
}

// One shown item of the bar. The QPointer to the bar turns null when the bar is destroyed, but the
// item is a plain pointer with no such warning, so methods that read the item call isValid first.
// That check compares pointer values only and does not read m_item.
class TMenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TMenuItemAccessible(TMenuControl* bar, TQzMenuItem* item) : m_bar(bar), m_item(item) {}

    // The item may have been freed by a rebuild of the bar: it is read only while it is shown.
    bool isValid() const override { return m_bar && shownItems(m_bar).contains(m_item); }
    // With no QObject to be found by, the interface is registered explicitly in
    // TMenuBarAccessible::child and reached through its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_bar && m_bar->window() ? m_bar->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text type) const override
    {
        if (!isValid())
            return {};
        const QString caption = m_item->Title().trimmed();
        switch (type) {
        case QAccessible::Name:
            // A picture button with caption "" and hint "Settings" gets "Settings" as both its
            // name and its description.
            return caption.isEmpty() ? m_item->Hint() : caption;
        case QAccessible::Description:
            return m_item->Hint();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // ItemRect is in the bar's coordinates, while accessibility wants screen coordinates; only
        // the corner is mapped, as the size stays the same.
        const QRect local = m_item->ItemRect().toQRect();
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            // A client may still hold this interface after the item has gone; it learns so from
            // this flag, and the item is not read.
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.disabled = !m_item->Enabled();
        state.selectable = m_item->CanSelected();
        state.selected = m_item->Selected();
        state.expandable = m_item->SubMenus() && m_item->SubMenus()->Count() > 0;
        state.expanded = m_item->Expanded();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base class, so its address differs
        // from that of this object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // A press is a click of the mouse on the item, delivered from the event loop: the click
    // may open a modal window, which must not block the caller.
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid())
            return;
        // The point is taken now, by value, because the item may be gone when the timer fires. A
        // rectangle at (10,20) of size 100x30 gives (59,34).
        const QPoint centre = m_item->ItemRect().toQRect().center();
        QPointer<TMenuControl> bar = m_bar;
        // With the bar as the timer's context object, the click is dropped if the bar is destroyed
        // before the event loop gets to it.
        QTimer::singleShot(0, bar, [bar, centre] {
            // The bar clicks the item under the mouse: it comes over the item first.
            const struct
            {
                QEvent::Type type;
                Qt::MouseButton button;
                Qt::MouseButtons buttons;
            } steps[] = {{QEvent::MouseMove, Qt::NoButton, Qt::NoButton},
                         {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
                         {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton}};
            for (const auto& step : steps) {
                // Handling one step may destroy the bar, so the pointer is tested again before
                // each event.
                if (!bar)
                    return;
                QMouseEvent event(step.type, centre, bar->mapToGlobal(centre), step.button,
                                  step.buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &event);
            }
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TMenuControl> m_bar;
    TQzMenuItem* m_item;
};

// The bar's interface. It owns the item interfaces through their ids: child registers them,
// refresh deletes those whose items are no longer shown, and the destructor deletes the rest.
class TMenuBarAccessible final : public QAccessibleWidget
{
public:
    explicit TMenuBarAccessible(TMenuControl* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}
    ~TMenuBarAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(refresh().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<TQzMenuItem*> items = refresh();
        if (index < 0 || index >= items.size())
            return nullptr;
        TQzMenuItem* item = items[index];
        // An item keeps its interface for as long as it stays shown, so repeated queries return
        // the same object.
        if (!m_ids.contains(item))
            m_ids.insert(item, QAccessible::registerAccessibleInterface(
                                   new TMenuItemAccessible(bar(), item)));
        return QAccessible::accessibleInterface(m_ids.value(item));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<TQzMenuItem*> items = refresh();
        // An item without an id was never handed out as a child, so it cannot be the one sought.
        for (int i = 0; i < items.size(); ++i)
            if (m_ids.contains(items[i]) &&
                QAccessible::accessibleInterface(m_ids.value(items[i])) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QList<TQzMenuItem*> items = refresh();
        const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
        // Searched backwards because sub-items follow their parent in the list: where their
        // rectangles overlap, the deeper item wins.
        for (int i = items.size() - 1; i >= 0; --i)
            if (items[i]->ItemRect().toQRect().contains(local))
                return child(i);
        return nullptr;
    }

private:
    TMenuControl* bar() const { return static_cast<TMenuControl*>(widget()); }
    // The items shown now; the interfaces of items no longer shown are let go.
    QList<TQzMenuItem*> refresh() const
    {
        const QList<TQzMenuItem*> items = shownItems(bar());
        // Keys are compared but not dereferenced, since an item may already be freed. erase
        // returns the next entry, so the iterator advances only in the other branch.
        for (auto it = m_ids.begin(); it != m_ids.end();) {
            if (items.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_ids.erase(it);
        }
        return items;
    }

    // Mutable because the const queries of the interface fill and prune it.
    mutable QHash<TQzMenuItem*, QAccessible::Id> m_ids;
};

} // namespace

// The class name is ignored and the object's real type decides; nullptr lets Qt go on to other
// factories.
QAccessibleInterface* MenuBarAccessibleFactory(const QString&, QObject* object)
{
    auto* bar = dynamic_cast<TMenuControl*>(object);
    return bar ? new TMenuBarAccessible(bar) : nullptr;
}

void InstallMenuBarAccessibility()
{
    // A local static is initialised once, even with several threads, so later calls install
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&MenuBarAccessibleFactory);
        return true;
    }();
    (void)installed;
}
