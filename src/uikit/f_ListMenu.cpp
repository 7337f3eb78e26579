/*
 * Keeps a tree of menu items, paints it into panels and drives it by mouse. A collection owns its
 * items and each item owns a sub-collection, so ownership runs downwards while raw pointers lead
 * back up to the parent. Options and styles are copied down the tree when items are made, and
 * pictures missing from an item are looked up through its parents while painting. A panel first
 * calls PaintTo for each cell; later state changes go through setState and UpdateLook, which
 * repaint that cell alone in the panel's buffer. Sub-menus open inside a panel or as popups, and a
 * collection must be active before either works.
 */
#include "uikit/f_ListMenu.h"

#include "uikit/f_ModalPopupLoop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace f_ListMenu {

namespace {

bool hasPixels(const QImage& image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

} // namespace

// =============================================================================================
// TQuenzorMenuItem

TQuenzorMenuItem::TQuenzorMenuItem(TQuenzorMenus* collection)
    : m_collection(collection), m_parentItem(collection->OwnerItem()),
      m_styles(std::make_unique<TStyles>())
{
    m_styles->OnChange = [this] { UpdateLook(); };
    // m_collection has to be set by now: the new collection reads its owner item's collection
    // while it is being constructed, to inherit the options.
    m_subMenus = std::make_unique<TQuenzorMenus>(this, collection->Owner());
    if (collection->Options()->Hereditary())
        m_subMenus->Options()->Assign(*collection->Options());
}

TQuenzorMenuItem::~TQuenzorMenuItem()
{
    // The children go first, while this item is still whole, because they and their collection
    // point back to it.
    m_subMenus.reset();
}

int TQuenzorMenuItem::Index() const
{
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this)
            return i;
    // Not in the collection, as during construction: Add stores the item once its constructor has
    // returned.
    return -1;
}

TMenuOptions* TQuenzorMenuItem::SubMenuOptions() const
{
    return m_subMenus->Options();
}

void TQuenzorMenuItem::SetSubMenuOptions(const TMenuOptions& value)
{
    m_subMenus->Options()->Assign(value);
}

void TQuenzorMenuItem::SetMenuType(TMenuType value)
{
    setLooked(m_menuType, value);
}

void TQuenzorMenuItem::SetCaption(const QString& value)
{
    setLooked(m_caption, value);
}

void TQuenzorMenuItem::SetEnabled(bool value)
{
    setLooked(m_enabled, value);
}

void TQuenzorMenuItem::SetVisible(bool value)
{
    setLooked(m_visible, value);
}

// Checking a radio item unchecks the rest of its group; unchecking touches no other item, so a
// group may end up with none checked.
void TQuenzorMenuItem::SetChecked(bool value)
{
    m_checked = value;
    if (value && m_radioItem)
        uncheckGroup();
}

void TQuenzorMenuItem::SetRadioItem(bool value)
{
    if (m_radioItem == value)
        return;
    m_radioItem = value;
    if (m_checked && m_radioItem)
        uncheckGroup();
    UpdateLook();
}

void TQuenzorMenuItem::SetGroupIndex(quint8 value)
{
    if (m_groupIndex == value)
        return;
    // The check may throw, so it runs before the new value is stored and a refused change leaves
    // this item as it was. Top-level items have no parent and skip it.
    if (m_parentItem)
        verifyGroupIndex(value);
    m_groupIndex = value;
    if (m_checked && m_radioItem)
        uncheckGroup();
}

// Keeps group indexes from falling along a sub-menu: a higher index before this item is refused,
// and lower ones from this item on are raised. With 1, 2, 2, 5, giving the third item 6 yields 1,
// 2, 6, 6, while giving it 1 throws because the second item holds 2.
void TQuenzorMenuItem::verifyGroupIndex(quint8 value)
{
    TQuenzorMenus* siblings = m_parentItem->SubMenus();
    const int own = Index();
    for (int i = 0; i < own; ++i)
        if (siblings->Items(i)->m_groupIndex > value)
            throw EQuenzorMenuError("Group index cannot be less than a previous menu item's "
                                    "group index");
    for (int i = own; i < siblings->Count(); ++i)
        if (siblings->Items(i)->m_groupIndex < value)
            siblings->Items(i)->m_groupIndex = value;
}

// Groups exist only inside a sub-menu; top-level items return at once. The flag is cleared
// directly, not through SetChecked, and nothing is repainted here.
void TQuenzorMenuItem::uncheckGroup()
{
    if (!m_parentItem)
        return;
    TQuenzorMenus* siblings = m_parentItem->SubMenus();
    for (int i = 0; i < siblings->Count(); ++i) {
        TQuenzorMenuItem* other = siblings->Items(i);
        if (other != this && other->m_radioItem && other->m_groupIndex == m_groupIndex)
            other->m_checked = false;
    }
}

void TQuenzorMenuItem::setState(quint8 state, bool updateLook)
{
    m_state = state;
    if (updateLook)
        UpdateLook();
}

// Selecting asks OnSelected first, and a handler that clears the flag leaves everything unchanged.
// Items that cannot be selected ignore both directions.
void TQuenzorMenuItem::SetSelected(bool value)
{
    if (!m_canSelected || value == m_selected)
        return;
    if (value) {
        bool allow = true;
        if (OnSelected)
            OnSelected(this, allow);
        if (!allow)
            return;
        // Runs before m_selected is set, otherwise this item would be deselected along with the
        // others.
        m_collection->ClearSelection();
        m_selected = true;
        setState(isSelected, true);
    } else {
        m_selected = false;
        // The state may have moved on from selected, for instance to focused by an opened
        // sub-menu; such a state is left alone.
        if (m_state == isSelected)
            setState(isNormal, true);
    }
}

// Dividers have no style of their own and share the look held in the collection's options.
TGraphicContainerOptions* TQuenzorMenuItem::CurrentLook() const
{
    if (isDivider())
        return m_collection->Options()->DividerOptions();
    return CurrentStyle();
}

namespace {

// Walks from `item` up its parents: the item's own style picture, else (while the options are
// hereditary) its collection's style picture.
template <class PictureOf>
QImage fallBackPicture(const TQuenzorMenuItem* item, int state, PictureOf pictureOf)
{
    // The order is the item's own style, its collection's style, then the same pair for the
    // parent. A collection that is not hereditary ends the walk before its shared picture is
    // considered, and an empty image comes back.
    for (const TQuenzorMenuItem* q = item; q; q = q->ParentItem()) {
        const QImage& own = pictureOf(*q->Styles()->ByState(state));
        if (hasPixels(own))
            return own;
        const TMenuOptions* options = q->Collection()->Options();
        if (!options->Hereditary())
            return {};
        const QImage& shared = pictureOf(*options->Styles()->ByState(state));
        if (hasPixels(shared))
            return shared;
    }
    return {};
}

} // namespace

QImage TQuenzorMenuItem::IconGraphic() const
{
    const TIconOptions* icon = CurrentStyle()->IconOptions();
    // A picture marked as assigned is final even when it is empty, so an item can do without an
    // icon although its parents have one.
    if (hasPixels(icon->Picture()->Graphic()) || icon->PictureAssigned())
        return icon->Picture()->Graphic();
    return fallBackPicture(this, m_state, [](const TMenuStyle& style) -> const QImage& {
        return style.IconOptions()->Picture()->Graphic();
    });
}

QImage TQuenzorMenuItem::BackgroundGraphic() const
{
    const TBackgroundImage* background = CurrentStyle()->BackgroundOptions();
    if (hasPixels(background->Picture()->Graphic()) || background->PictureAssigned())
        return background->Picture()->Graphic();
    return fallBackPicture(this, m_state, [](const TMenuStyle& style) -> const QImage& {
        return style.BackgroundOptions()->Picture()->Graphic();
    });
}

QImage TQuenzorMenuItem::DividerBackground() const
{
    const TBackgroundImage* own = m_collection->Options()->DividerOptions()->BackgroundOptions();
    if (hasPixels(own->Picture()->Graphic()) || own->PictureAssigned())
        return own->Picture()->Graphic();
    // The walk begins at this item's own collection and climbs while the collections are
    // hereditary; the first picture with pixels wins.
    for (const TQuenzorMenuItem* q = this; q && q->m_collection->Options()->Hereditary();
         q = q->m_parentItem) {
        const QImage& picture =
            q->m_collection->Options()->DividerOptions()->BackgroundOptions()->Picture()->Graphic();
        if (hasPixels(picture))
            return picture;
    }
    return {};
}

void TQuenzorMenuItem::SetItemBounds(const TRect& rect)
{
    // A hidden item keeps its old rectangle, which is why ItemAt has to skip hidden items.
    if (!m_visible)
        return;
    if (!isDivider()) {
        TIconOptions* icon = CurrentStyle()->IconOptions();
        const QImage& picture = icon->Picture()->Graphic();
        // The icon size is fixed before ItemGeometry runs, since the layout receives this style.
        // Only the item's own picture counts here, not one inherited from a parent.
        if (icon->AutoSize() && hasPixels(picture)) {
            icon->SetWidth(picture.width());
            icon->SetHeight(picture.height());
        }
    }
    m_geometry = ItemGeometry(rect, *CurrentLook()->BorderOptions(),
                              isDivider() ? nullptr : CurrentStyle(), *m_collection->Options());
}

// The full painting of a cell: it saves what lies beneath the item, then paints. Paint can later
// put that background back and draw a new state over it, without translucent layers piling up.
void TQuenzorMenuItem::PaintTo(QPainter* canvas)
{
    if (!canvas)
        return;
    m_painted = true;
    auto* buffer = dynamic_cast<QImage*>(canvas->device());
    const QRect cell = m_geometry.ItemRect.toQRect();
    if (buffer && cell.width() > 0 && cell.height() > 0) {
        const qreal ratio = buffer->devicePixelRatio();
        // The cell is in logical units but copy() takes device pixels. At a ratio of 1.5, a cell
        // at left 11 with width 101 becomes left 16 (from 16.5) and width 152 (from 151.5), so
        // rounding does not cut off the edges.
        const QRect pixels(qFloor(cell.left() * ratio), qFloor(cell.top() * ratio),
                           qCeil(cell.width() * ratio), qCeil(cell.height() * ratio));
        m_snapshot = buffer->copy(pixels);
        m_snapshot.setDevicePixelRatio(ratio);
    } else {
        m_snapshot = QImage();
    }
    Paint(canvas);
}

// Draws from back to front: saved background, item background, icon, caption, border. The border
// follows the contents so they cannot cover it; then comes the OnPaint handler, and the panel's
// frame goes over everything.
void TQuenzorMenuItem::Paint(QPainter* canvas)
{
    if (!canvas || !m_visible)
        return;
    const QRect cell = m_geometry.ItemRect.toQRect();
    if (!m_snapshot.isNull())
        canvas->drawImage(cell, m_snapshot);
    if (isDivider()) {
        const QImage background = DividerBackground();
        CurrentLook()->Draw(canvas, m_geometry.ItemRect, &background, true);
    } else {
        const TMenuStyle* style = CurrentStyle();
        const QImage background = BackgroundGraphic();
        style->Draw(canvas, m_geometry.ItemRect, &background, true);
        const TIconOptions* icon = style->IconOptions();
        if (icon->Visible()) {
            const QImage graphic = IconGraphic();
            if (hasPixels(graphic))
                icon->DrawGraphic(canvas, &graphic, m_geometry.IconRect);
        }
        paintCaption(canvas);
        style->BorderOptions()->Draw(canvas, m_geometry.ItemRect, style->RoundOptions());
    }
    if (OnPaint)
        OnPaint(this, canvas, m_geometry.ItemRect);
    if (TQuenzorMenuPanel* panel = m_collection->Panel())
        panel->PaintFrame(canvas);
}

void TQuenzorMenuItem::paintCaption(QPainter* canvas) const
{
    DrawMenuText(canvas, m_caption, m_geometry.CaptionRect,
                 CurrentStyle()->CaptionOptions()->TextLook());
}

void TQuenzorMenuItem::UpdateLook()
{
    // The rectangle stays the same, but a new state or caption can move the icon and text inside
    // it.
    SetItemBounds(m_geometry.ItemRect);
    TQuenzorMenuPanel* panel = m_collection->Panel();
    // Repainting waits until PaintTo has saved a background. It is also skipped while the panel
    // paints, because an image can have only one active painter at a time.
    if (!m_painted || !panel || panel->Painting() || panel->Buffer().isNull())
        return;
    QPainter painter(&panel->Buffer());
    Paint(&painter);
}

// Focuses a normal item and, with popups set to open on focus, opens its sub-menu. An item whose
// sub-menu is showing is left alone.
void TQuenzorMenuItem::MouseEnter()
{
    if (isDivider() || !m_enabled || m_subMenus->Showing() || m_state != isNormal)
        return;
    setState(isFocused, true);
    const TMenuOptions* sub = SubMenuOptions();
    if (sub->ShowStyle() == ssPopup && sub->PopupWay() == pwFocus) {
        m_collection->CloseSubMenus();
        if (m_subMenus->Count() > 0) {
            // A popup's CloseMenu switches the collection off, so it must be made active again
            // before each opening.
            m_subMenus->SetActive(true);
            m_subMenus->PopupAtOwnerItem();
        }
    }
}

void TQuenzorMenuItem::MouseLeave()
{
    // While the sub-menu is open the owner keeps its focused look, although the mouse has moved on
    // into the sub-menu.
    if (isDivider() || !m_enabled || m_subMenus->Showing())
        return;
    if (m_state == isFocused)
        setState(isNormal, true);
}

void TQuenzorMenuItem::Click()
{
    if (isDivider() || !m_enabled)
        return;
    // The handler runs before the item's own reaction, and the item is still used afterwards, so a
    // handler must not delete it.
    if (OnClick)
        OnClick(this);
    // A click on a selected item ends with the handler: it neither opens a sub-menu nor closes the
    // menu.
    if (m_state == isSelected)
        return;
    const TMenuOptions* sub = SubMenuOptions();
    if (m_subMenus->Count() > 0) {
        setState(isFocused, true);
        if (sub->ShowStyle() == ssPanel) {
            if (m_subMenus->Showing())
                m_subMenus->CloseMenu();
            else
                m_subMenus->ShowInPanel();
        } else if (sub->PopupWay() == pwClick) {
            // This also closes the item's own sub-menu, which puts the item back to normal; Popup
            // focuses it again.
            m_collection->CloseSubMenus();
            m_subMenus->SetActive(true);
            m_subMenus->PopupAtOwnerItem();
        }
        return;
    }
    if (!m_canSelected)
        return;
    m_collection->ClearSelection();
    SetSelected(true);
    // Choosing an entry closes the whole chain. For an entry under B, itself under A, the loop
    // climbs to A, and closing A's sub-menu closes B's with it.
    if (sub->ShowStyle() == ssPopup && m_parentItem) {
        TQuenzorMenuItem* top = m_parentItem;
        while (top->m_parentItem)
            top = top->m_parentItem;
        top->SubMenus()->CloseMenu();
    }
}

QSize TQuenzorMenuItem::MeasureNaturalSize() const
{
    return f_ListMenu::MeasureNaturalSize(*m_collection->Options(), m_caption);
}

// =============================================================================================
// TQuenzorMenus

TQuenzorMenus::TQuenzorMenus(TQuenzorMenuItem* ownerItem, QObject* owner)
    : m_options(std::make_unique<TMenuOptions>()), m_ownerItem(ownerItem), m_owner(owner)
{
    // Options are inherited before OnChange is connected, so copying them does not call
    // ShowInPanel on a half-built collection.
    inheritOptions();
    m_options->OnChange = [this] { ShowInPanel(); };
}

TQuenzorMenus::TQuenzorMenus(TQuenzorMenuPanel* panel, QObject* owner)
    : TQuenzorMenus(static_cast<TQuenzorMenuItem*>(nullptr), owner)
{
    m_panel = panel;
}

TQuenzorMenus::~TQuenzorMenus()
{
    // Inactive first, so a change during the teardown cannot make ShowInPanel draw. The items go
    // before the panel, which is told of each one, and only a panel made by Popup is deleted.
    m_active = false;
    Clear();
    if (m_ownsPanel)
        delete m_panel.data();
}

void TQuenzorMenus::SetPanel(TQuenzorMenuPanel* panel)
{
    m_panel = panel;
    m_ownsPanel = false;
}

void TQuenzorMenus::inheritOptions()
{
    // Inheriting happens once; a repeated call would overwrite options set since.
    if (m_inherited)
        return;
    m_inherited = true;
    if (m_ownerItem && m_ownerItem->Collection()->Options()->Hereditary())
        m_options->Assign(*m_ownerItem->Collection()->Options());
}

TQuenzorMenuItem* TQuenzorMenus::Add()
{
    // The item joins the list before Update, so a visible panel already shows it. The collection
    // keeps ownership; the returned pointer holds until the item is deleted or cleared.
    m_items.push_back(std::make_unique<TQuenzorMenuItem>(this));
    TQuenzorMenuItem* item = m_items.back().get();
    Notify(item);
    Update();
    return item;
}

void TQuenzorMenus::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The panel must drop the item while it still exists. An index out of range is ignored.
    if (m_panel)
        m_panel->ForgetItem(m_items[size_t(index)].get());
    m_items.erase(m_items.begin() + index);
    Update();
}

void TQuenzorMenus::Clear()
{
    while (!m_items.empty()) {
        if (m_panel)
            m_panel->ForgetItem(m_items.back().get());
        m_items.pop_back();
    }
}

void TQuenzorMenus::Notify(TQuenzorMenuItem* item)
{
    if (m_options->Hereditary())
        item->Styles()->Assign(*m_options->Styles());
}

void TQuenzorMenus::Update()
{
    if (m_panel && m_panel->isVisible())
        ShowInPanel();
}

// Dividers and disabled items are returned too; MouseEnter, MouseLeave and Click turn them away
// themselves.
TQuenzorMenuItem* TQuenzorMenus::ItemAt(int x, int y) const
{
    for (const auto& item : m_items)
        if (item->Visible() && PointInRect(item->ItemRect(), QPoint(x, y)))
            return item.get();
    return nullptr;
}

void TQuenzorMenus::ClearSelection()
{
    for (const auto& item : m_items)
        if (item->Selected())
            item->SetSelected(false);
}

void TQuenzorMenus::CloseSubMenus()
{
    for (const auto& item : m_items)
        item->SubMenus()->CloseMenu();
}

// Closes from the innermost sub-menu outwards and can be repeated without harm. A popup is also
// hidden and made inactive, while a collection shown in a panel stays active and can be drawn
// again. The owner item returns to its normal look.
void TQuenzorMenus::CloseMenu()
{
    CloseSubMenus();
    m_showing = false;
    if (m_isPopup) {
        m_active = false;
        if (m_panel)
            m_panel->hide();
    }
    if (m_ownerItem && (m_ownerItem->State() == isFocused || m_ownerItem->State() == isSelected))
        m_ownerItem->setState(isNormal, true);
}

void TQuenzorMenus::ShowInPanel()
{
    if (!m_active)
        return;
    // An empty collection just has its panel painted; it does not count as showing and leaves the
    // owner item's state alone.
    if (m_items.empty()) {
        if (m_panel)
            m_panel->Paint();
        return;
    }
    m_showing = true;
    if (m_panel)
        m_panel->RedrawAll();
    if (m_ownerItem && m_ownerItem->State() != isFocused)
        m_ownerItem->setState(isFocused, true);
}

// Beside a vertical menu the popup opens at the panel's right edge, level with the owner item;
// otherwise it opens below the panel, shifted left by its own margin.
void TQuenzorMenus::PopupAtOwnerItem()
{
    if (!m_ownerItem)
        return;
    const TQuenzorMenus* parent = m_ownerItem->Collection();
    TQuenzorMenuPanel* reference = parent->Panel();
    if (!reference)
        return;
    const TMenuOptions& parentOptions = *parent->Options();
    QPoint at;
    if (IsVerticalAlign(parentOptions.Align())) {
        at = QPoint(reference->width(), m_ownerItem->ItemRect().Top);
        // With a top margin of 2, padding of 3 and a border of 1, an owner item at 40 puts the
        // popup at 34, so its first item starts at 40 again.
        if (parentOptions.Size() == m_options->Size()) {
            // The first sub-item lines up with the owner item.
            const TMenuContainerOptions& container = *m_options->ContainerOptions();
            at.ry() -= m_options->Margins()->Top() + container.Padding()->Top() +
                       container.BorderOptions()->Width();
        }
    } else {
        at = QPoint(m_ownerItem->ItemRect().Left - m_options->Margins()->Left(),
                    reference->height());
    }
    const QPoint screen = reference->mapToGlobal(at);
    Popup(screen.x(), screen.y());
}

// Shows the menu, runs it until it ends and returns with it closed, also when ShowAt fails. An
// inactive or empty collection does nothing.
void TQuenzorMenus::Popup(int x, int y)
{
    if (!m_active || m_items.empty())
        return;
    m_showing = true;
    m_isPopup = true;
    auto* panel = dynamic_cast<TQuenzorPopupPanel*>(m_panel.data());
    // Either there is no panel yet or it is of another kind. The new one has no parent widget, so
    // the collection owns it, and later calls reuse it.
    if (!panel) {
        if (m_ownsPanel)
            delete m_panel.data();
        panel = new TQuenzorPopupPanel();
        panel->SetMenus(this);
        panel->SetMinWidth(m_options->ContainerOptions()->MinWidth());
        panel->SetMinHeight(m_options->ContainerOptions()->MinHeight());
        m_panel = panel;
        m_ownsPanel = true;
    }
    if (panel->ShowAt(x, y)) {
        if (m_ownerItem && m_ownerItem->State() != isFocused)
            m_ownerItem->setState(isFocused, true);
        runPopupLoop(panel);
    }
    CloseMenu();
}

void TQuenzorMenus::runPopupLoop(TQuenzorPopupPanel* panel)
{
    f_MenuBarGraphics::TModalPopupLoop loop(
        panel, &f_MenuBarGraphics::TModalPopupLoop::IsPress,
        [panel = QPointer<QWidget>(panel)](QObject* target, const QMouseEvent&) {
            // Tells the loop whether the target is the popup or a widget inside it. The guarded
            // pointer makes the answer false once the panel has been destroyed.
            auto* widget = static_cast<QWidget*>(target);
            return panel && (widget == panel || panel->isAncestorOf(widget));
        });
    loop.Run();
    // The menu closes before the event that ended the loop is handed on, so whatever that event
    // triggers finds it already hidden.
    CloseMenu();
    loop.HandOnEndingEvent();
}

} // namespace f_ListMenu
