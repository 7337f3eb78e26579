#include "uikit/f_UikitAccessible.h"

#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_VundImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <mutex>
#include <optional>

namespace KVUikitAccessible {

namespace {

// One item a control draws, as the control shows it now. `key` is the item's address, used
// only to recognise it again; it is never followed.
struct TDrawnItem
{
    const void* key = nullptr;
    QString name;
    QString description;
    QRect rect; // in the control's client coordinates
    bool enabled = true;
    bool hot = false;
    bool selected = false;
    bool checked = false;
    bool expandable = false;
    bool expanded = false;
    bool opensPopup = false;
};

class TDrawnItemAccessible;

// The interface of a control that draws items: its child widgets first, then the items it
// shows at its top level; an item's own children are the items shown inline under it.
class TDrawnItemsAccessible : public QAccessibleWidget
{
public:
    TDrawnItemsAccessible(QWidget* control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {
    }
    ~TDrawnItemsAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The items shown under `parent` (the top level for null), in their order.
    virtual QList<TDrawnItem> ItemsUnder(const void* parent) const = 0;
    // Does what a click on the shown item does.
    virtual void Press(const void* key) = 0;
    virtual QAccessible::Role ItemRole() const { return QAccessible::MenuItem; }

    // The shown item and the item it is shown under (null at the top level).
    std::optional<std::pair<TDrawnItem, const void*>> Find(const void* key) const
    {
        return findUnder(nullptr, key);
    }

    QAccessibleInterface* ItemInterface(const void* key);

    // Presses later, from the event loop: a press may open a popup with a loop of its own,
    // which must not run inside the accessibility call.
    void PressLater(const void* key)
    {
        QPointer<QWidget> control = widget();
        QTimer::singleShot(0, control, [this, control, key] {
            if (control && Find(key))
                Press(key);
        });
    }

    QPoint ToScreen(const QRect& rect) const { return widget()->mapToGlobal(rect.topLeft()); }

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(ItemsUnder(nullptr).size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const QList<TDrawnItem> items = ItemsUnder(nullptr);
        if (index - widgets >= items.size())
            return nullptr;
        return const_cast<TDrawnItemsAccessible*>(this)->ItemInterface(items[index - widgets].key);
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (const TDrawnItem& item : ItemsUnder(nullptr)) {
            if (QRect(ToScreen(item.rect), item.rect.size()).contains(x, y))
                return const_cast<TDrawnItemsAccessible*>(this)->ItemInterface(item.key);
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    std::optional<std::pair<TDrawnItem, const void*>> findUnder(const void* parent,
                                                                const void* key) const
    {
        for (const TDrawnItem& item : ItemsUnder(parent)) {
            if (item.key == key)
                return std::make_pair(item, parent);
            if (auto found = findUnder(item.key, key))
                return found;
        }
        return std::nullopt;
    }

    QHash<const void*, QAccessible::Id> m_items;
};

class TDrawnItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TDrawnItemAccessible(TDrawnItemsAccessible* control, const void* key)
        : m_control(control), m_key(key)
    {
    }

    const void* Key() const { return m_key; }

    bool isValid() const override { return m_control->isValid() && m_control->Find(m_key); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control->window(); }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (const TDrawnItem& item : m_control->ItemsUnder(m_key)) {
            if (QRect(m_control->ToScreen(item.rect), item.rect.size()).contains(x, y))
                return m_control->ItemInterface(item.key);
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        const auto found = m_control->Find(m_key);
        if (!found || !found->second)
            return m_control;
        return m_control->ItemInterface(found->second);
    }
    QAccessibleInterface* child(int index) const override
    {
        const QList<TDrawnItem> items = m_control->ItemsUnder(m_key);
        return index >= 0 && index < items.size() ? m_control->ItemInterface(items[index].key)
                                                  : nullptr;
    }
    int childCount() const override { return int(m_control->ItemsUnder(m_key).size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const TDrawnItemAccessible*>(child);
        if (!item)
            return -1;
        const QList<TDrawnItem> items = m_control->ItemsUnder(m_key);
        for (int i = 0; i < items.size(); ++i)
            if (items[i].key == item->Key())
                return i;
        return -1;
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto found = m_control->Find(m_key);
        if (!found)
            return {};
        if (kind == QAccessible::Name)
            return found->first.name;
        if (kind == QAccessible::Description)
            return found->first.description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto found = m_control->Find(m_key);
        if (!found)
            return {};
        return QRect(m_control->ToScreen(found->first.rect), found->first.rect.size());
    }
    QAccessible::Role role() const override { return m_control->ItemRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto found = m_control->Find(m_key);
        if (!found) {
            state.invalid = true;
            return state;
        }
        const TDrawnItem& item = found->first;
        state.disabled = !item.enabled;
        state.focusable = item.enabled;
        state.hotTracked = item.hot;
        state.selectable = true;
        state.selected = item.selected;
        state.checked = item.checked;
        state.expandable = item.expandable;
        state.expanded = item.expandable && item.expanded;
        state.collapsed = item.expandable && !item.expanded;
        state.hasPopup = item.opensPopup;
        state.invisible = item.rect.isEmpty();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        const auto found = m_control->Find(m_key);
        if (!found || !found->first.enabled)
            return {};
        return {found->first.opensPopup ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (actionNames().contains(name))
            m_control->PressLater(m_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TDrawnItemsAccessible* m_control;
    const void* m_key;
};

QAccessibleInterface* TDrawnItemsAccessible::ItemInterface(const void* key)
{
    if (const QAccessible::Id id = m_items.value(key))
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(id))
            return known;
    auto* item = new TDrawnItemAccessible(this, key);
    m_items.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

int TDrawnItemsAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const TDrawnItemAccessible*>(child);
    if (!item)
        return QAccessibleWidget::indexOfChild(child);
    const QList<TDrawnItem> items = ItemsUnder(nullptr);
    for (int i = 0; i < items.size(); ++i)
        if (items[i].key == item->Key())
            return QAccessibleWidget::childCount() + i;
    return -1;
}

// ---- The menu bar and its popup panels ------------------------------------------------------

using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;

class TMenuLevelAccessible : public TDrawnItemsAccessible
{
public:
    TMenuLevelAccessible(QWidget* control, QAccessible::Role role,
                         std::function<TQzMenus*()> topLevel)
        : TDrawnItemsAccessible(control, role), m_topLevel(std::move(topLevel))
    {
    }

    QList<TDrawnItem> ItemsUnder(const void* parent) const override
    {
        const TQzMenus* level =
            parent ? shownSubLevel(static_cast<const TQzMenuItem*>(findItem(m_topLevel(), parent)))
                   : m_topLevel();
        QList<TDrawnItem> items;
        if (!level)
            return items;
        for (int i = 0; i < level->Count(); ++i) {
            const TQzMenuItem* item = level->Items(i);
            if (!item->Visible() || item->ItemRect().IsEmpty())
                continue;
            const TQzMenus* sub = item->SubMenus();
            const bool hasSub = sub && sub->HasVisibleItems();
            TDrawnItem drawn;
            drawn.key = item;
            drawn.name = !item->Title().isEmpty() ? item->Title() : item->Hint();
            drawn.description = item->Hint() != drawn.name ? item->Hint() : QString();
            drawn.rect = item->ItemRect().toQRect();
            drawn.enabled = item->Enabled();
            drawn.hot = item->State() == f_MenuBar::misFocused;
            drawn.selected = item->Selected();
            drawn.expandable = hasSub && sub->IsInline();
            drawn.expanded = item->Expanded();
            drawn.opensPopup = hasSub && !sub->IsInline();
            items.append(drawn);
        }
        return items;
    }

    void Press(const void* key) override
    {
        auto* item = const_cast<TQzMenuItem*>(findItem(m_topLevel(), key));
        if (!item)
            return;
        // A level that pops up when pointed at opens the way pointing opens it; a click
        // would only select its item.
        const TQzMenus* sub = item->SubMenus();
        const auto* container = sub->MenuContainer();
        if (container->DisplayStyle() == f_MenuBar::dsPopup && container->AutoPopup() &&
            sub->HasVisibleItems()) {
            if (!sub->PopupShowing())
                item->MouseEnter();
            return;
        }
        item->Click();
    }

private:
    // The inline sub-level shown under the item; popup levels show in panels of their own.
    static const TQzMenus* shownSubLevel(const TQzMenuItem* item)
    {
        if (!item || !item->SubMenus() || !item->SubMenus()->IsInline() || !item->Expanded())
            return nullptr;
        return item->SubMenus();
    }
    static const TQzMenuItem* findItem(const TQzMenus* level, const void* key)
    {
        if (!level)
            return nullptr;
        for (int i = 0; i < level->Count(); ++i) {
            const TQzMenuItem* item = level->Items(i);
            if (item == key)
                return item;
            if (const TQzMenuItem* found = findItem(shownSubLevel(item), key))
                return found;
        }
        return nullptr;
    }

    std::function<TQzMenus*()> m_topLevel;
};

// ---- The list menu panels -------------------------------------------------------------------

using f_ListMenu::TQuenzorMenuItem;
using f_ListMenu::TQuenzorMenuPanel;

class TListMenuAccessible : public TDrawnItemsAccessible
{
public:
    explicit TListMenuAccessible(TQuenzorMenuPanel* panel)
        : TDrawnItemsAccessible(panel,
                                panel->isWindow() ? QAccessible::PopupMenu : QAccessible::List)
    {
    }

    QAccessible::Role ItemRole() const override
    {
        return role() == QAccessible::List ? QAccessible::ListItem : QAccessible::MenuItem;
    }

    QList<TDrawnItem> ItemsUnder(const void* parent) const override
    {
        QList<TDrawnItem> items;
        const auto* menus = panel()->Menus();
        if (parent || !menus)
            return items;
        const QRect client = panel()->rect();
        for (int i = 0; i < menus->Count(); ++i) {
            const TQuenzorMenuItem* item = menus->Items(i);
            const QRect rect = item->ItemRect().toQRect();
            if (!item->Visible() || item->MenuType() == f_ListMenu::mtDivider ||
                !client.intersects(rect))
                continue;
            TDrawnItem drawn;
            drawn.key = item;
            drawn.name = item->Caption();
            drawn.description = item->Hint() != drawn.name ? item->Hint() : QString();
            drawn.rect = rect;
            drawn.enabled = item->Enabled();
            drawn.hot = item->State() == f_ListMenu::isFocused;
            drawn.selected = item->Selected();
            drawn.checked = item->Checked();
            drawn.opensPopup = item->SubMenus() && item->SubMenus()->Count() > 0;
            items.append(drawn);
        }
        return items;
    }

    void Press(const void* key) override
    {
        const auto* menus = panel()->Menus();
        for (int i = 0; menus && i < menus->Count(); ++i)
            if (menus->Items(i) == key)
                menus->Items(i)->Click();
    }

private:
    TQuenzorMenuPanel* panel() const { return static_cast<TQuenzorMenuPanel*>(widget()); }
};

// ---- The image buttons ----------------------------------------------------------------------

class TImageButtonAccessible : public QAccessibleWidget
{
public:
    explicit TImageButtonAccessible(TPNGControlBase* control)
        : QAccessibleWidget(control, dynamic_cast<TPNGImageButton*>(control) ? QAccessible::Button
                                                                             : QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto* captioned = qobject_cast<const TPNGImageButtonEx*>(widget()))
                text = captioned->Caption();
            if (text.isEmpty())
                text = widget()->toolTip();
        }
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* grouped = qobject_cast<const TPNGImageButtonEx*>(widget())) {
            state.checkable = grouped->GroupIndex() != 0;
            state.checked = state.checkable && grouped->Down();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Button && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (role() != QAccessible::Button || !widget()->isEnabled())
            return;
        QPointer<TPNGControlBase> button = static_cast<TPNGControlBase*>(widget());
        QTimer::singleShot(0, button, [button] {
            if (button)
                emit button->Clicked();
        });
    }
};

QAccessibleInterface* DrawnControlFactory(const QString&, QObject* object)
{
    // The drawn controls are widgets; other objects (the web engine's items among them) are
    // never looked at through their run-time type.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* bar = dynamic_cast<f_MenuBar::TMenuControl*>(object))
        return new TMenuLevelAccessible(bar, QAccessible::MenuBar, [bar] { return bar->Menus(); });
    if (auto* panel = dynamic_cast<f_MenuBar::TPopupPanel*>(object))
        return new TMenuLevelAccessible(panel, QAccessible::PopupMenu,
                                        [panel] { return panel->Level(); });
    if (auto* list = dynamic_cast<TQuenzorMenuPanel*>(object))
        return new TListMenuAccessible(list);
    if (auto* button = dynamic_cast<TPNGControlBase*>(object))
        return new TImageButtonAccessible(button);
    return nullptr;
}

} // namespace

void Install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(DrawnControlFactory); });
}

} // namespace KVUikitAccessible
