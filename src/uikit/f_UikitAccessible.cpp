#include "uikit/f_UikitAccessible.h"

#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_VundImageButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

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
    bool focused = false; // the keys are on it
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
    // The interface assistive tools were given for the item, or null: none is made for it.
    QAccessibleInterface* KnownItemInterface(const void* key) const;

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

    // Takes what the control shows now as what assistive tools know of it.
    void Remember() { m_told = ShownNow(); }
    // Tells assistive tools what changed among the shown items since they were last told: the
    // items that came, moved or changed places, the levels that opened or closed, the item the
    // keys came to; nothing of that is told of a control that is not shown. The items that went
    // are told as destroyed through the interfaces the tools were given for them, shown or not,
    // and those interfaces go with them: an item that went has no place among the control's
    // children to be named by any more.
    void Announce();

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
    // An item as assistive tools were last told of it.
    struct TToldItem
    {
        const void* parent = nullptr; // the item it is shown under, null at the top level
        int index = 0;                // among the items shown under its parent
        TDrawnItem shown;
    };
    using TToldItems = QHash<const void*, TToldItem>;

    void tellChanges(const TToldItems& before);
    // Tells of the items no longer shown that assistive tools were given interfaces for, then
    // deletes those interfaces: an item that went takes its interface along, so a control whose
    // items come and go keeps no more than it shows.
    void forgetGoneItems(const TToldItems& before);

    TToldItems ShownNow() const
    {
        TToldItems shown;
        collectShown(nullptr, shown);
        return shown;
    }
    void collectShown(const void* parent, TToldItems& shown) const
    {
        const QList<TDrawnItem> items = ItemsUnder(parent);
        for (int i = 0; i < items.size(); ++i) {
            const TDrawnItem& item = items[i];
            shown.insert(item.key, {parent, i, item});
            collectShown(item.key, shown);
        }
    }
    // A top-level item is told of as the control's child at its index; an item under another
    // has no object of its own to be named by, so it is told of through its interface.
    template <class Event, class What> void tell(const void* key, const TToldItem& item, What what)
    {
        if (item.parent) {
            Event event(ItemInterface(key), what);
            QAccessible::updateAccessibility(&event);
            return;
        }
        Event event(widget(), what);
        event.setChild(QAccessibleWidget::childCount() + item.index);
        QAccessible::updateAccessibility(&event);
    }
    void tell(const void* key, const TToldItem& item, QAccessible::Event type)
    {
        tell<QAccessibleEvent>(key, item, type);
    }
    void tellExpansion(const void* key, const TToldItem& item)
    {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        tell<QAccessibleStateChangeEvent>(key, item, changed);
    }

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
    TToldItems m_told;
};

class TDrawnItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TDrawnItemAccessible(TDrawnItemsAccessible* control, const void* key)
        : m_control(control), m_key(key)
    {
    }

    const void* Key() const { return m_key; }

    // The item went: until its interface is deleted it answers as it was last shown, under the
    // item it was shown under, so that assistive tools can be told which of their objects went.
    void Went(const TDrawnItem& last, const void* parent) { m_went = std::make_pair(last, parent); }

    bool isValid() const override { return m_control->isValid() && lastShown(); }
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
        if (m_went) {
            QAccessibleInterface* known =
                m_went->second ? m_control->KnownItemInterface(m_went->second) : nullptr;
            return known ? known : m_control;
        }
        const auto found = m_control->Find(m_key);
        if (!found || !found->second)
            return m_control;
        return m_control->ItemInterface(found->second);
    }
    QAccessibleInterface* child(int index) const override
    {
        const QList<TDrawnItem> items = shownUnder();
        return index >= 0 && index < items.size() ? m_control->ItemInterface(items[index].key)
                                                  : nullptr;
    }
    int childCount() const override { return int(shownUnder().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const TDrawnItemAccessible*>(child);
        if (!item)
            return -1;
        const QList<TDrawnItem> items = shownUnder();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].key == item->Key())
                return i;
        return -1;
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto found = lastShown();
        if (!found)
            return {};
        if (kind == QAccessible::Name)
            return SpokenName(found->first.name);
        if (kind == QAccessible::Description)
            return found->first.description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto found = lastShown();
        if (!found)
            return {};
        return QRect(m_control->ToScreen(found->first.rect), found->first.rect.size());
    }
    QAccessible::Role role() const override { return m_control->ItemRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto found = lastShown();
        if (!found) {
            state.invalid = true;
            return state;
        }
        const TDrawnItem& item = found->first;
        state.disabled = !item.enabled;
        state.focusable = item.enabled;
        state.hotTracked = item.hot;
        state.focused = item.focused;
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
        const auto found = lastShown();
        if (!found || !found->first.enabled)
            return {};
        return {found->first.opensPopup ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!m_went && actionNames().contains(name))
            m_control->PressLater(m_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The item as shown now and the item it is shown under; once it went, as it was last shown.
    std::optional<std::pair<TDrawnItem, const void*>> lastShown() const
    {
        return m_went ? m_went : m_control->Find(m_key);
    }
    // The items shown under this one; none under an item that went.
    QList<TDrawnItem> shownUnder() const
    {
        return m_went ? QList<TDrawnItem>() : m_control->ItemsUnder(m_key);
    }

    TDrawnItemsAccessible* m_control;
    const void* m_key;
    std::optional<std::pair<TDrawnItem, const void*>> m_went;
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

QAccessibleInterface* TDrawnItemsAccessible::KnownItemInterface(const void* key) const
{
    const QAccessible::Id id = m_items.value(key);
    return id ? QAccessible::accessibleInterface(id) : nullptr;
}

void TDrawnItemsAccessible::Announce()
{
    const TToldItems before = std::exchange(m_told, ShownNow());
    if (widget()->isVisible())
        tellChanges(before);
    forgetGoneItems(before);
}

void TDrawnItemsAccessible::forgetGoneItems(const TToldItems& before)
{
    QList<QAccessible::Id> gone;
    for (auto item = m_items.cbegin(); item != m_items.cend(); ++item) {
        if (m_told.contains(item.key()))
            continue;
        gone << item.value();
        const auto last = before.constFind(item.key());
        if (auto* went =
                static_cast<TDrawnItemAccessible*>(QAccessible::accessibleInterface(item.value()));
            went && last != before.cend())
            went->Went(last->shown, last->parent);
    }
    // All of them answer as they were until each is told of: an item under a group that went
    // with it names the group as its parent.
    for (const QAccessible::Id id : std::as_const(gone))
        if (QAccessibleInterface* went = QAccessible::accessibleInterface(id);
            went && went->isValid()) {
            QAccessibleEvent event(went, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&event);
        }
    for (auto item = m_items.begin(); item != m_items.end();) {
        if (m_told.contains(item.key())) {
            ++item;
            continue;
        }
        QAccessible::deleteAccessibleInterface(item.value());
        item = m_items.erase(item);
    }
}

void TDrawnItemsAccessible::tellChanges(const TToldItems& before)
{
    // The levels whose items are no longer the same ones in the same order.
    QSet<const void*> reordered;
    for (auto old = before.cbegin(); old != before.cend(); ++old)
        if (!m_told.contains(old.key()))
            reordered.insert(old.value().parent);
    const void* focused = nullptr;
    for (auto now = m_told.cbegin(); now != m_told.cend(); ++now) {
        const auto old = before.constFind(now.key());
        if (old == before.cend()) {
            tell(now.key(), now.value(), QAccessible::ObjectShow);
            reordered.insert(now.value().parent);
        } else {
            if (old->parent != now->parent || old->index != now->index)
                reordered.unite({old->parent, now->parent});
            if (old->shown.rect != now->shown.rect)
                tell(now.key(), now.value(), QAccessible::LocationChanged);
            if (old->shown.expanded != now->shown.expanded)
                tellExpansion(now.key(), now.value());
        }
        if (now->shown.focused && (old == before.cend() || !old->shown.focused))
            focused = now.key();
    }
    for (const void* parent : std::as_const(reordered)) {
        if (!parent) {
            QAccessibleEvent event(widget(), QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        } else if (m_told.contains(parent)) {
            QAccessibleEvent event(ItemInterface(parent), QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Last: the item the keys came to is spoken once the items around it are known.
    if (focused)
        tell(focused, m_told.value(focused), QAccessible::Focus);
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
        const auto* bar = dynamic_cast<const f_MenuBar::TMenuControl*>(widget());
        const TQzMenuItem* keyItem = bar && bar->hasFocus() ? bar->KeyItem() : nullptr;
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
            drawn.focused = keyItem && keyItem == item;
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
        if (auto* item = const_cast<TQzMenuItem*>(findItem(m_topLevel(), key)))
            item->Press();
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

// ---- Widgets a press operates ---------------------------------------------------------------

// A widget whose press action does what a click does. The press runs from the event loop: it may
// open a window with a loop of its own, which must not run inside the accessibility call.
class TPressableAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && !PressActionName().isEmpty())
            names.prepend(PressActionName());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name.isEmpty() || name != PressActionName()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QPointer<QWidget> target = widget();
        QTimer::singleShot(0, target, [this, target] {
            if (target && target->isEnabled() && !PressActionName().isEmpty())
                Press();
        });
    }

protected:
    // The action that operates the widget as it is now; empty when it is nothing to press.
    virtual QString PressActionName() const = 0;
    virtual void Press() = 0;
};

// ---- The image buttons ----------------------------------------------------------------------

class TImageButtonAccessible : public TPressableAccessible
{
public:
    explicit TImageButtonAccessible(TPNGControlBase* control)
        : TPressableAccessible(control, QAccessible::Graphic)
    {
    }

    QAccessible::Role role() const override
    {
        const auto* control = static_cast<const TPNGControlBase*>(widget());
        return dynamic_cast<const TPNGImageButton*>(control) && control->AnswersClicks()
                   ? QAccessible::Button
                   : QAccessible::Graphic;
    }

    QString text(QAccessible::Text kind) const override
    {
        // Not the widget's own fallback, which names a control after its group box.
        QString text =
            kind == QAccessible::Name ? widget()->accessibleName() : QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto* captioned = qobject_cast<const TPNGImageButtonEx*>(widget()))
                text = captioned->Caption();
            if (text.isEmpty())
                text = widget()->toolTip();
        }
        return kind == QAccessible::Name ? SpokenName(text) : text;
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

protected:
    QString PressActionName() const override
    {
        return role() == QAccessible::Button ? pressAction() : QString();
    }
    void Press() override { emit static_cast<TPNGControlBase*>(widget())->Clicked(); }
};

// ---- Labels -----------------------------------------------------------------------------------
//
// Labels and buttons get their interface from here whatever they show: Qt asks for a widget's
// interface once, often while the widget is still being made (its first caption announces it),
// so an interface chosen by what the widget shows then would keep the role it had before the
// suite made the label clickable or the button checkable.

// A caption with no letter or digit ("×", "－", "⚙") says nothing when read aloud.
bool SaysSomething(const QString& caption)
{
    return std::any_of(caption.cbegin(), caption.cend(),
                       [](QChar c) { return c.isLetterOrNumber(); });
}

// A label that shows the pointing hand is one the suite made clickable (its window watches the
// label's mouse events): to assistive tools it is a link, and its press action clicks it the way
// the mouse does.
bool IsClickableLabel(const QLabel* label)
{
    return label->testAttribute(Qt::WA_SetCursor) &&
           label->cursor().shape() == Qt::PointingHandCursor;
}

// Sends the label a click of the left button in its middle.
void ClickAsTheMouseDoes(QLabel* label)
{
    const QPointF centre = QRectF(label->rect()).center();
    QPointer<QLabel> target = label;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (!target)
            return;
        QMouseEvent click(type, centre, target->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &click);
    }
}

// Enter and Space click the clickable label the keys are on.
class TKeyFollower final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || key->isAutoRepeat() || !label->isEnabled() || !IsClickableLabel(label) ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
             key->key() != Qt::Key_Space))
            return false;
        ClickAsTheMouseDoes(label);
        return true;
    }
};

// The target of the link a label shows ("<a href=...>浏览</a>"); empty when it shows none.
QString LinkOf(const QLabel* label)
{
    if (!Qt::mightBeRichText(label->text()))
        return {};
    static const QRegularExpression anchor(
        QStringLiteral(R"(<a\s[^>]*href\s*=\s*["']([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = anchor.match(label->text());
    return match.hasMatch() ? match.captured(1) : QString();
}

class TLabelAccessible final : public TPressableAccessible
{
public:
    explicit TLabelAccessible(QLabel* label) : TPressableAccessible(label, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override
    {
        if (IsClickableLabel(label()) || !LinkOf(label()).isNull())
            return QAccessible::Link;
        return label()->text().isEmpty() && !label()->pixmap().isNull() ? QAccessible::Graphic
                                                                        : QAccessible::StaticText;
    }
    // Named by what it shows: the widget's own fallback would name it after its group box.
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        QString text = label()->accessibleName();
        if (!text.isEmpty())
            return SpokenName(text);
        text = Qt::mightBeRichText(label()->text())
                   ? QTextDocumentFragment::fromHtml(label()->text()).toPlainText()
                   : label()->text();
        text = text.simplified();
        return SpokenName(SaysSomething(text) || role() == QAccessible::StaticText ||
                                  label()->toolTip().isEmpty()
                              ? text
                              : label()->toolTip());
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = role() == QAccessible::Link;
        return state;
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && label()->buddy())
            if (QAccessibleInterface* field =
                    QAccessible::queryAccessibleInterface(label()->buddy()))
                relations.append({field, QAccessible::Labelled});
        return relations;
    }

protected:
    QString PressActionName() const override
    {
        return role() == QAccessible::Link ? pressAction() : QString();
    }
    // A click as the mouse makes it: the window watching the label sees it; a link the label
    // shows is followed as a click on it follows it.
    void Press() override
    {
        const QString link = LinkOf(label());
        if (!link.isNull()) {
            emit label()->linkActivated(link);
            return;
        }
        ClickAsTheMouseDoes(label());
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// ---- Push and tool buttons -----------------------------------------------------------------

// A button that stays down while its panel shows (a "查找..." that opens the find bar) is a
// button that toggles, not an option to tick: Qt would report it as a check box.
bool IsToggleButton(const QAbstractButton* button)
{
    return button->isCheckable() && !button->autoExclusive();
}

QMenu* MenuOf(const QAbstractButton* button)
{
    if (const auto* push = qobject_cast<const QPushButton*>(button))
        return push->menu();
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->menu();
    return nullptr;
}

// Push and tool buttons: a button whatever it shows, named by its hint when its caption is a
// sign, toggling when it stays down.
class TButtonAccessible final : public TPressableAccessible
{
public:
    explicit TButtonAccessible(QAbstractButton* button)
        : TPressableAccessible(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        return MenuOf(button()) ? QAccessible::ButtonMenu : QAccessible::Button;
    }
    // Named by its caption: the widget's own fallback would name it after its group box.
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        QString text = button()->accessibleName();
        if (!text.isEmpty())
            return SpokenName(text);
        text = SpokenName(QString(button()->text()).remove(QLatin1Char('&')));
        return SaysSomething(text) || button()->toolTip().isEmpty()
                   ? text
                   : SpokenName(button()->toolTip());
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = IsToggleButton(button());
        state.checked = state.checkable && button()->isChecked();
        state.pressed = button()->isDown();
        state.hasPopup = MenuOf(button()) != nullptr;
        if (const auto* push = qobject_cast<const QPushButton*>(button()))
            state.defaultButton = push->isDefault();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = TPressableAccessible::actionNames();
        if (button()->isEnabled() && MenuOf(button()))
            names.insert(1, showMenuAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != showMenuAction()) {
            TPressableAccessible::doAction(name);
            return;
        }
        QPointer<QAbstractButton> target = button();
        QTimer::singleShot(0, target, [target] {
            if (auto* push = qobject_cast<QPushButton*>(target.data()))
                push->showMenu();
            else if (auto* tool = qobject_cast<QToolButton*>(target.data()))
                tool->showMenu();
        });
    }

protected:
    QString PressActionName() const override
    {
        return IsToggleButton(button()) ? toggleAction() : pressAction();
    }
    void Press() override { button()->click(); }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// ---- The application ------------------------------------------------------------------------

// Qt lists an application's windows without its pop-ups, so a screen reader walking the
// windows never meets an open menu (the system menu among them): the open top-level menus are
// listed after the windows.
class TApplicationAccessible final : public QAccessibleApplication
{
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(openMenus().size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu*> menus = openMenus();
        return index - windows < menus.size()
                   ? QAccessible::queryAccessibleInterface(menus[index - windows])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || !child)
            return index;
        const int menu = int(openMenus().indexOf(qobject_cast<QMenu*>(child->object())));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + menu;
    }

private:
    // The shown menus that are no sub-menu of another (those are children of its item).
    static QList<QMenu*> openMenus()
    {
        QList<QMenu*> menus;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* menu = qobject_cast<QMenu*>(window);
            if (!menu || !menu->isVisible())
                continue;
            const QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(menu);
            const QAccessibleInterface* parent = shown ? shown->parent() : nullptr;
            if (parent && parent->object() == qApp)
                menus << menu;
        }
        return menus;
    }
};

// A drawn control's interface starts from what the control shows when it is made: the changes
// after that are what assistive tools are told of.
QAccessibleInterface* Remembering(TDrawnItemsAccessible* accessible)
{
    accessible->Remember();
    return accessible;
}

QAccessibleInterface* DrawnControlFactory(const QString&, QObject* object)
{
    if (object && object == qApp)
        return new TApplicationAccessible;
    // The drawn controls are widgets; other objects (the web engine's items among them) are
    // never looked at through their run-time type.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* label = qobject_cast<QLabel*>(object))
        return new TLabelAccessible(label);
    if (qobject_cast<QPushButton*>(object) || qobject_cast<QToolButton*>(object))
        return new TButtonAccessible(static_cast<QAbstractButton*>(object));
    if (auto* bar = dynamic_cast<f_MenuBar::TMenuControl*>(object))
        return Remembering(
            new TMenuLevelAccessible(bar, QAccessible::MenuBar, [bar] { return bar->Menus(); }));
    if (auto* panel = dynamic_cast<f_MenuBar::TPopupPanel*>(object))
        return Remembering(new TMenuLevelAccessible(panel, QAccessible::PopupMenu,
                                                    [panel] { return panel->Level(); }));
    if (auto* list = dynamic_cast<TQuenzorMenuPanel*>(object))
        return Remembering(new TListMenuAccessible(list));
    if (auto* button = dynamic_cast<TPNGControlBase*>(object))
        return new TImageButtonAccessible(button);
    return nullptr;
}

} // namespace

void ItemsChanged(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    if (auto* drawn =
            dynamic_cast<TDrawnItemsAccessible*>(QAccessible::queryAccessibleInterface(control)))
        drawn->Announce();
}

void FollowedByKeys(QLabel* label)
{
    static TKeyFollower* follower = new TKeyFollower;
    label->setFocusPolicy(Qt::TabFocus);
    label->installEventFilter(follower);
}

QString SpokenName(const QString& caption)
{
    static const QRegularExpression padding(QStringLiteral("(?<=\\p{Han})\\s+(?=\\p{Han})"));
    return caption.simplified().remove(padding);
}

void Install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(DrawnControlFactory); });
}

} // namespace KVUikitAccessible
