// Interaction of the menu bar: mouse handling of levels and items, popup levels with their
// modal loop, and the hosting control.
#include "uikit/f_MenuBar.h"
#include "uikit/f_ModalPopupLoop.h"
#include "uikit/f_UikitAccessible.h"

#include "runtime/KVLog.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace f_MenuBar {

// =============================================================================================
// Level mouse handling

void TQzMenus::MouseDown(int x, int y)
{
    // Items do not react to the press itself: they run on release, through Click. A press off the
    // scroll bar therefore changes nothing here.
    const QPoint point(x, y);
    if (!PointInRect(m_scrollBarRect, point))
        return;
    if (m_vertShown)
        m_container->VertScrollBar()->SetState(sbsDown);
    if (m_horzShown)
        m_container->HorzScrollBar()->SetState(sbsDown);
    // A press on the slider starts a drag, which MouseMove carries on from m_dragOrigin and
    // MouseUp ends. The arrows and the track wait for the release.
    if (PointInRect(m_sliderRect, point)) {
        m_dragging = true;
        m_dragOrigin = point;
    }
    Changed();
}

// Ends a drag, or turns a release on the bar into one scroll step. A release off the bar still
// counts while a drag is on, since otherwise m_dragging would stay set.
void TQzMenus::MouseUp(int x, int y)
{
    const QPoint point(x, y);
    const bool onBar = PointInRect(m_scrollBarRect, point);
    if (!onBar && !m_dragging)
        return;
    for (TScrollBar* bar : {static_cast<TScrollBar*>(m_container->VertScrollBar()),
                            static_cast<TScrollBar*>(m_container->HorzScrollBar())}) {
        // A bar is restored only when it is shown and still sbsDown. It returns to sbsFocused with
        // the pointer on the bar, else to sbsNormal.
        const bool shown = bar == m_container->VertScrollBar() ? m_vertShown : m_horzShown;
        if (shown && bar->State() == sbsDown)
            bar->SetState(onBar ? sbsFocused : sbsNormal);
    }
    // MouseMove has already scrolled during a drag, so the release adds no step of its own.
    if (m_dragging) {
        m_dragging = false;
    } else {
        const int step = m_vertShown ? m_container->VertScrollBar()->Increment()
                                     : m_container->HorzScrollBar()->Increment();
        if (PointInRect(m_firstArrowRect, point)) {
            m_position -= step;
        } else if (PointInRect(m_lastArrowRect, point)) {
            m_position += step;
        } else if (m_vertShown) {
            // A release on the track scrolls by the distance from the pointer to the nearer end of
            // the slider: with the slider from 40 to 60, y = 30 gives -10 and y = 75 gives +15.
            if (y < m_sliderRect.Top)
                m_position += y - m_sliderRect.Top;
            else if (y > m_sliderRect.Bottom)
                m_position += y - m_sliderRect.Bottom;
        } else {
            if (x < m_sliderRect.Left)
                m_position += x - m_sliderRect.Left;
            else if (x > m_sliderRect.Right)
                m_position += x - m_sliderRect.Right;
        }
        // The inner qMax keeps the upper bound from falling below 0, because qBound needs a lower
        // bound that does not exceed the upper one.
        m_position = qBound(0, m_position, qMax(0, m_maxPosition));
    }
    Changed();
}

// Splits a move between the items and the scroll bar. Off the bar and without a drag the items get
// the hover; otherwise the bar does, and during a drag the position follows the pointer.
void TQzMenus::MouseMove(int x, int y)
{
    const QPoint point(x, y);
    // Click takes no coordinates, so it relies on the point and the hovered item left here by the
    // last move.
    m_lastPoint = point;
    const bool barShown = m_vertShown || m_horzShown;
    TVertScrollBar* vbar = m_container->VertScrollBar();
    THorzScrollBar* hbar = m_container->HorzScrollBar();
    if (!barShown || (!m_dragging && !PointInRect(m_scrollBarRect, point))) {
        // The level is told of a change only when a bar really leaves its state, not on every move
        // over the items.
        if (barShown && (vbar->State() != sbsNormal || hbar->State() != sbsNormal)) {
            vbar->SetState(sbsNormal);
            hbar->SetState(sbsNormal);
            Changed();
        }
        hoverUpdate(x, y);
        return;
    }

    // The bar state and the position may both change below; the update pair holds the reports back
    // until EndUpdate.
    BeginUpdate();
    // A floating bar lets the items below it keep the hover. With any other bar, and during a
    // drag, the hovered item is left.
    const bool floating = (m_vertShown && vbar->Float()) || (m_horzShown && hbar->Float());
    if (m_dragging || !floating) {
        if (TQzMenuItem* hovered = this->hovered()) {
            // The hover is cleared before the item hears of it, so code run by MouseLeave already
            // finds no hovered item.
            setHovered(nullptr);
            hovered->MouseLeave();
        }
    } else {
        hoverUpdate(x, y);
    }
    if (m_vertShown && vbar->State() == sbsNormal)
        vbar->SetState(sbsFocused);
    else if (m_horzShown && hbar->State() == sbsNormal)
        hbar->SetState(sbsFocused);
    // The position moves one unit per pointer pixel. With the origin at y = 50, a move to 58 adds
    // 8; the origin is then set to 58, so a further move to 60 adds 2.
    if (m_dragging && m_dragOrigin.x() > 0 && m_dragOrigin.y() > 0) {
        m_position += m_vertShown ? y - m_dragOrigin.y() : x - m_dragOrigin.x();
        m_position = qBound(0, m_position, qMax(0, m_maxPosition));
    }
    m_dragOrigin = point;
    EndUpdate();
}

// Moves the hover from one item to another: the old item is left before the new one is entered.
// MouseEnter may run a modal popup and return only after it has closed, so it comes last, when the
// new hover is already recorded.
void TQzMenus::hoverUpdate(int x, int y)
{
    TQzMenuItem* hit = ItemAtPos(x, y);
    if (hit == hovered())
        return;
    if (TQzMenuItem* previous = hovered()) {
        setHovered(nullptr);
        previous->MouseLeave();
    }
    setHovered(hit);
    if (hit)
        hit->MouseEnter();
}

// Entering is reported as a change only when a shown bar hides on losing focus; m_mouseInside is
// kept up to date in either case.
void TQzMenus::MouseEnter()
{
    m_mouseInside = true;
    if ((m_vertShown && m_container->VertScrollBar()->HideOnLoseFocus()) ||
        (m_horzShown && m_container->HorzScrollBar()->HideOnLoseFocus()))
        Changed();
}

void TQzMenus::MouseLeave()
{
    m_mouseInside = false;
    // During a drag the bars keep their state, so the slider can still be pulled while the pointer
    // is outside.
    if ((m_vertShown || m_horzShown) && !m_dragging) {
        for (TScrollBar* bar : {static_cast<TScrollBar*>(m_container->VertScrollBar()),
                                static_cast<TScrollBar*>(m_container->HorzScrollBar())})
            if (bar->State() != sbsNormal)
                bar->SetState(sbsNormal);
    }
    if (TQzMenuItem* hovered = this->hovered()) {
        setHovered(nullptr);
        hovered->MouseLeave();
    }
    Changed();
}

// Runs the hovered item unless the last move was on the scroll bar. Callers must have sent a
// MouseMove for the current pointer first, as TMenuControl does on a press.
void TQzMenus::Click()
{
    if (!PointInRect(m_scrollBarRect, m_lastPoint) && hovered())
        hovered()->Click();
}

// =============================================================================================
// Popups of a level

TPopupPanel* TQzMenus::EnsurePopupPanel()
{
    // The panel is created on first need and then reused. Watch reports it through the
    // notification component now and again when it is destroyed.
    if (!m_panel) {
        m_panel = new TPopupPanel(m_notification.get());
        m_notification->Watch(m_panel);
    }
    return m_panel;
}

// Shows this level as a popup at its owner item. With a modal panel the call blocks until the
// popup has closed, and what the level needs afterwards is done here. A top level has no owner
// item and so no popup.
void TQzMenus::ShowPopup()
{
    if (!m_ownerItem || m_container->DisplayStyle() != dsPopup)
        return;
    // The level may be destroyed while PopupAt runs. This local copy of the flag outlives it and
    // tells whether members may still be touched.
    std::shared_ptr<bool> alive = m_alive;
    TPopupPanel* panel = EnsurePopupPanel();
    // Set before the call, because during the modal loop other code asks PopupShowing to avoid
    // opening the same popup twice.
    m_popupShowing = true;
    panel->PopupAt(m_ownerItem);
    if (!*alive)
        return;
    m_popupShowing = false;
    if (m_container->ClearSelectionOnHide())
        ClearSelection();
    if (m_container->DeepCollapse())
        CollapseAll();
}

void TQzMenus::HidePopup()
{
    // ShowPopup sets m_popupShowing only after checking the owner item, so the item can be read
    // once that flag has been tested. A state other than misFocused, such as a selection, is left
    // as it is.
    if (IsPopupLevel() && m_popupShowing && m_ownerItem->State() == misFocused) {
        m_popupShowing = false;
        m_ownerItem->setState(misNormal);
        m_ownerItem->Changed();
    }
    if (m_panel)
        m_panel->Hide();
    // ClosePopups calls HidePopup on the submenus, which comes back here, so the whole tree below
    // this level is closed.
    ClosePopups(nullptr);
}

void TQzMenus::ClosePopups(TQzMenuItem* except)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() != except)
            m_items[i]->SubMenus()->HidePopup();
}

// Closes the popups of the other branches of the bar. The loop climbs to the top level and swaps
// the item for its ancestor on the way: for an item C under B under the top item A, it ends with A
// as the exception. Popups inside A's own branch are left alone.
void TQzMenus::ClosePopupsExcept(TQzMenuItem* item)
{
    TQzMenus* level = this;
    while (level->m_ownerCollection) {
        item = level->m_ownerItem;
        level = level->m_ownerCollection;
    }
    level->ClosePopups(item);
}

// =============================================================================================
// Item mouse behaviours

void TQzMenuItem::MouseEnter()
{
    // A selected item keeps its look under the pointer, and an item already focused does not open
    // its popup again.
    if (!m_enabled || m_state != misNormal)
        return;
    // The modal popup below can end with this item deleted; the copied flag can still be read
    // then.
    std::shared_ptr<bool> alive = m_alive;
    m_state = misFocused;
    Changed();
    // Popups of other branches close before this item opens its own, so two branches are not open
    // side by side.
    m_collection->ClosePopupsExcept(this);
    TQzMenus* sub = m_subMenus.get();
    if (sub->MenuContainer()->DisplayStyle() == dsPopup && sub->MenuContainer()->AutoPopup() &&
        sub->HasVisibleItems() && !sub->PopupShowing()) {
        // The panel must be modal before ShowPopup, because PopupAt runs its loop only for a modal
        // panel. The lines below rely on that wait.
        sub->EnsurePopupPanel()->SetModal(true);
        sub->ShowPopup(); // returns when the popup has closed
        if (!*alive)
            return;
        // The popup has closed, so the item drops its focused look. OnMouseEnter is thus called
        // after an automatic popup has closed, not when it opens.
        m_state = misNormal;
        Changed();
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TQzMenuItem::MouseLeave()
{
    if (!m_enabled)
        return;
    TQzMenus* sub = m_subMenus.get();
    // While its popup shows, the item stays focused as long as the cursor is over the panel:
    // moving from the item into its popup must not close it.
    if (sub->IsPopupLevel() && sub->PopupShowing()) {
        if (TPopupPanel* panel = sub->PopupPanel()) {
            // The cursor is compared in the panel's own coordinates, where the panel starts at (0,
            // 0): with a panel 150 wide, x = -5 or x = 151 is outside.
            const QPoint cursor = panel->mapFromGlobal(QCursor::pos());
            if (cursor.x() < 0 || cursor.y() < 0 || cursor.x() > panel->width() ||
                cursor.y() > panel->height()) {
                // With the state already normal, HidePopup skips its own reset of the item and of
                // m_popupShowing; ShowPopup clears that flag when PopupAt returns.
                m_state = misNormal;
                sub->HidePopup();
            }
        } else {
            m_state = misNormal;
        }
        Changed();
    } else if (m_state == misFocused) {
        m_state = misNormal;
        Changed();
    }
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// Calls OnClick, then either opens the submenu or selects the item. An item with visible children
// is never selected from here: the method returns after expanding it or showing its popup.
void TQzMenuItem::Click()
{
    if (!m_enabled)
        return;
    // OnClick, clearing the selection and closing popups can all run other code that deletes this
    // item, so the flag is tested again before members are used.
    std::shared_ptr<bool> alive = m_alive;
    if (OnClick) {
        OnClick(this);
        if (!*alive)
            return;
    }
    TQzMenus* sub = m_subMenus.get();
    if (sub->HasVisibleItems()) {
        // An inline submenu is toggled and a popup is opened. With AutoPopup neither happens,
        // because hovering opens that popup in MouseEnter.
        if (sub->IsInline()) {
            SetExpanded(!m_expanded);
        } else if (!sub->MenuContainer()->AutoPopup()) {
            m_state = misFocused;
            if (!sub->PopupShowing()) {
                // Popups of this level are closed first, so the new one is the only one open among
                // its siblings.
                m_collection->ClosePopups(nullptr);
                sub->ShowPopup();
            }
        }
        return;
    }
    if (!m_canSelected || m_state == misSelected)
        return;
    // The selection is cleared from the top level down, so one item of the whole bar is selected
    // after SetSelected below.
    TQzMenus* top = m_collection->TopLevel();
    top->ClearSelection();
    if (m_collection->IsPopupLevel()) {
        TQzMenuItem* ancestor = this;
        while (ancestor->Parent())
            ancestor = ancestor->Parent();
        ancestor->SubMenus()->ClosePopups(nullptr);
    }
    if (*alive)
        SetSelected(true);
}

// Runs the item from the keyboard. An automatic popup opens on hover and not on Click, so such an
// item goes through MouseEnter instead, and its OnClick is not called on this path.
void TQzMenuItem::Press()
{
    const TMenuContainer* container = m_subMenus->MenuContainer();
    if (container->DisplayStyle() == dsPopup && container->AutoPopup() &&
        m_subMenus->HasVisibleItems()) {
        if (!m_subMenus->PopupShowing())
            MouseEnter();
        return;
    }
    Click();
}

// =============================================================================================
// TMenuControl

TMenuControl::TMenuControl(QWidget* parent)
    : QWidget(parent), m_menus(std::make_unique<TQzMenus>(this)),
      m_constraints(std::make_unique<TSizeConstraints>())
{
    KVUikitAccessible::Install();
    bindMenus();
    // Without mouse tracking Qt sends moves only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    resize(200, 100);
}

TMenuControl::~TMenuControl()
{
    // The menus go first, while the control they may refer to still exists.
    m_menus.reset();
}

// Ties a menus object to this control. It must run for every object put in m_menus, or changes in
// the menus would not reach MenusChanged.
void TMenuControl::bindMenus()
{
    m_menus->m_control = this;
    m_menus->SetOwnerNotify(
        [this](TQzMenus* sender, bool structural) { MenusChanged(sender, structural); });
}

void TMenuControl::takeOverMenus(std::unique_ptr<TQzMenus> menus)
{
    // Null leaves the present menus in place.
    if (!menus || menus.get() == m_menus.get())
        return;
    // The object becomes a top level. ClosePopupsExcept climbs along these links, so a link to a
    // former parent would lead it out of this bar.
    menus->m_ownerCollection = nullptr;
    menus->m_ownerItem = nullptr;
    m_menus = std::move(menus);
    bindMenus();
    // The new menus may have another size and other items, so the control is sized and laid out as
    // after a structural change.
    MenusChanged(m_menus.get(), true);
}

// Turns a proposed size into the one the menus need, and writes it back to the container. The
// menus are laid out first, since the automatic size is read from their MenuRect.
bool TMenuControl::CanResize(int& newWidth, int& newHeight)
{
    TMenuContainer* c = m_menus->MenuContainer();
    m_menus->Layout({0, 0, newWidth, newHeight});
    m_laidOut = true;
    // This control is never in a designer, so the auto-sizing always applies.
    const TRect menu = m_menus->MenuRect();
    // A horizontal bar may fit its width to the items, but only when the alignment leaves the
    // width free. A MenuRect 180 wide with margins of 5 on both sides gives 190.
    if (c->AutoWidth() && (m_align == alNone || m_align == alLeft || m_align == alRight) &&
        !c->IsVertical())
        newWidth = RectWidth(menu) + MarginsWidth(c->Margins());
    // The same for the height of a vertical bar, when the alignment does not fix the height.
    if (c->AutoHeight() && (m_align == alNone || m_align == alTop || m_align == alBottom) &&
        c->IsVertical())
        newHeight = RectHeight(menu) + MarginsHeight(c->Margins());
    if (!m_constraints->SameAs(*c->Constraints())) {
        // OnChange is set aside while the container's limits are copied and put back after, so the
        // copy is not reported as a change.
        auto saved = std::move(m_constraints->OnChange);
        m_constraints->Assign(*c->Constraints());
        m_constraints->OnChange = std::move(saved);
    }
    // Setting the container's size would notify MenusChanged, which would come back here through
    // SetBounds. The notification is off until both values are written.
    TQzMenus::TOwnerNotify notify = m_menus->OwnerNotify();
    m_menus->SetOwnerNotify({});
    c->SetHeight(newHeight);
    c->SetWidth(newWidth);
    m_menus->SetOwnerNotify(std::move(notify));
    return true;
}

// Passes a proposed size through the automatic sizing and then the limits. CanResize has side
// effects: it lays out the menus and stores the size in the container, so this is no plain query.
QSize TMenuControl::adjustedSize(QSize size)
{
    int width = size.width();
    int height = size.height();
    if (!CanResize(width, height))
        return this->size();
    return m_constraints->Constrain(QSize(qMax(0, width), qMax(0, height)));
}

void TMenuControl::SetBounds(int left, int top, int width, int height)
{
    const QSize size = adjustedSize(QSize(width, height));
    if (QRect(left, top, size.width(), size.height()) == geometry())
        return;
    const bool resized = size != this->size();
    // Tells resizeEvent that the size has already been adjusted, so it is not adjusted a second
    // time.
    m_settingBounds = true;
    setGeometry(left, top, size.width(), size.height());
    m_settingBounds = false;
    // Qt puts off the resize event of a hidden widget until it is shown, so the resize is noted
    // here as well.
    if (resized)
        m_resized = true;
}

// Brings the control in line with its menus: SetBounds applies the container's size, and Repaint
// follows only if the size stayed the same, because resizeEvent repaints after a resize.
void TMenuControl::MenusChanged(TQzMenus*, bool structural)
{
    m_resized = false;
    m_laidOut = false;
    const TMenuContainer* c = m_menus->MenuContainer();
    SetBounds(x(), y(), c->Width(), c->Height());
    if (structural && !m_laidOut)
        m_menus->Layout({0, 0, width(), height()});
    if (!m_resized)
        Repaint();
}

void TMenuControl::Repaint()
{
    // The layout comes before KeyItems, which skips items with an empty rectangle and so depends
    // on fresh positions.
    m_menus->Layout({0, 0, width(), height()});
    // A bar without an item the keys could reach is no stop of the Tab key.
    setFocusPolicy(KeyItems().isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    update();
    KVUikitAccessible::ItemsChanged(this);
}

void TMenuControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_resized = true;
    if (!m_settingBounds) {
        // A size given from outside (a layout, the parent) passes the same auto-sizing.
        const QSize size = adjustedSize(this->size());
        // The inner resize sends another resizeEvent; with m_settingBounds set, that one skips the
        // adjustment and the recursion ends.
        if (size != this->size()) {
            m_settingBounds = true;
            resize(size);
            m_settingBounds = false;
        }
    }
    Repaint();
}

void TMenuControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_menus->Paint(&painter);
    // The item the keys are on shows a dotted frame while the control has the focus.
    if (const TQzMenuItem* item = hasFocus() ? KeyItem() : nullptr) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // With a pen of 1, drawRect covers one pixel more than the rectangle's width. An item 100
        // wide becomes 97 wide from x = 1 and is drawn on pixels 1 to 98, one pixel inside both
        // edges.
        painter.drawRect(item->ItemRect().toQRect().adjusted(1, 1, -2, -2));
    }
}

namespace {

// The level shown inline under the item, when the item is expanded.
TQzMenus* InlineLevel(const TQzMenuItem* item)
{
    TQzMenus* sub = item->SubMenus();
    return sub && sub->IsInline() && item->Expanded() ? sub : nullptr;
}

// Lists the items the keys can reach in the order shown: an item, then its expanded inline
// children. A hidden item or one without a rectangle is skipped with all below it, while a
// disabled item is left out but its children are still visited. A null level adds nothing.
void CollectKeyItems(const TQzMenus* level, QList<TQzMenuItem*>& items)
{
    for (int i = 0; level && i < level->Count(); ++i) {
        TQzMenuItem* item = level->Items(i);
        if (!item->Visible() || item->ItemRect().IsEmpty())
            continue;
        if (item->Enabled())
            items << item;
        CollectKeyItems(InlineLevel(item), items);
    }
}

// Where an arrow, Home or End key takes the keys' item among `count` items from `at` (-1 when
// on none): -1 when there is none to go to; nothing for another key.
std::optional<int> MovedKeyItem(int key, int at, int count)
{
    // With 5 items, Up from 0 stays at 0 and Down from 4 stays at 4; from none (-1), Up goes to 4
    // and Down to 0. Home gives 0 even for an empty list, so callers also check the result against
    // the count.
    switch (key) {
    case Qt::Key_Up:
        return at < 0 ? count - 1 : qMax(0, at - 1);
    case Qt::Key_Down:
        return qMin(count - 1, at + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return std::nullopt;
    }
}

} // namespace

QList<TQzMenuItem*> TMenuControl::KeyItems() const
{
    QList<TQzMenuItem*> items;
    CollectKeyItems(m_menus.get(), items);
    return items;
}

// m_keyItem may point to an item that is gone or hidden by now. It is only compared with the
// current items, and is returned only when found among them.
TQzMenuItem* TMenuControl::KeyItem() const
{
    const QList<TQzMenuItem*> items = KeyItems();
    const auto found = std::find(items.cbegin(), items.cend(), m_keyItem);
    return found == items.cend() ? nullptr : *found;
}

void TMenuControl::setKeyItem(TQzMenuItem* item)
{
    if (item == m_keyItem)
        return;
    m_keyItem = item;
    update();
    KVUikitAccessible::ItemsChanged(this);
}

void TMenuControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The keys start on the item chosen last, else on the first one.
    if (!KeyItem()) {
        const QList<TQzMenuItem*> items = KeyItems();
        const auto selected = std::find_if(
            items.cbegin(), items.cend(), [](const TQzMenuItem* item) { return item->Selected(); });
        // Assigned directly and not through setKeyItem, since the accessible side is told later by
        // the timer.
        m_keyItem = selected != items.cend() ? *selected
                    : items.isEmpty()        ? nullptr
                                             : items.first();
    }
    update();
    // Qt tells assistive tools of the control as focused once this event has been handled: the
    // item the keys are on is told of after that, from the event loop.
    QTimer::singleShot(0, this, [this] { KVUikitAccessible::ItemsChanged(this); });
}

void TMenuControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    KVUikitAccessible::ItemsChanged(this);
}

// Enter and Space run the item the keys are on; the arrows, Home and End move it. Other keys go on
// to QWidget.
void TMenuControl::keyPressEvent(QKeyEvent* event)
{
    const QList<TQzMenuItem*> items = KeyItems();
    const int at = int(items.indexOf(KeyItem()));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // While an earlier call is still running the key is swallowed: it neither runs an item nor
        // reaches the parent.
        if (at >= 0 && !m_busy) {
            event->accept();
            // Press may open a popup and return only when it has closed, so the event is accepted
            // beforehand.
            route([&] { items[at]->Press(); });
            // What the item ran may have taken the focus from the window's controls while it
            // worked (disabled or hid them): the keys come back here, not to nowhere.
            QTimer::singleShot(0, this, [this] {
                if (!QApplication::focusWidget() && isActiveWindow() && isVisible() && isEnabled())
                    setFocus(Qt::OtherFocusReason);
            });
            return;
        }
        event->accept();
        return;
    default:
        break;
    }
    // The bar goes along its items with either pair of arrows.
    const int key = event->key() == Qt::Key_Left    ? int(Qt::Key_Up)
                    : event->key() == Qt::Key_Right ? int(Qt::Key_Down)
                                                    : event->key();
    const std::optional<int> to = MovedKeyItem(key, at, int(items.size()));
    if (!to) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (*to >= 0 && *to < items.size())
        setKeyItem(items[*to]);
    event->accept();
}

// Every mouse event and item press of the bar goes into the menus through here. A call may run a
// modal popup loop, during which further events can arrive; m_busy drops those instead of entering
// the menus a second time.
template <class Call> void TMenuControl::route(Call call)
{
    if (m_busy) {
        KVRuntime::WriteDebugLog(QStringLiteral("TMenuControl.Can not response ... "));
        return;
    }
    // Declared before the guard and so destroyed after it: the guard can still ask whether the
    // control survived the call. The guard clears m_busy on an exception as well.
    QPointer<TMenuControl> self(this);
    m_busy = true;
    struct Release
    {
        QPointer<TMenuControl>& control;
        ~Release()
        {
            if (control)
                control->m_busy = false;
        }
    } release{self};
    call();
}

void TMenuControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The item under a press is the one pressed, even when no move said the pointer is there
    // (a menu the item opened had the pointer, and was closed without a move).
    route([&] { m_menus->MouseMove(p.x(), p.y()); });
    route([&] { m_menus->MouseDown(p.x(), p.y()); });
}

void TMenuControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Click comes first and may delete the control, so MouseUp follows only if it still exists.
    // MouseUp runs for any button and also outside the control, so that a drag ends in these cases
    // too.
    QPointer<TMenuControl> self(this);
    if (event->button() == Qt::LeftButton && rect().contains(p))
        route([&] { m_menus->Click(); });
    if (self)
        route([&] { m_menus->MouseUp(p.x(), p.y()); });
}

void TMenuControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    route([&] { m_menus->MouseMove(p.x(), p.y()); });
}

void TMenuControl::enterEvent(QEnterEvent*)
{
    route([&] { m_menus->MouseEnter(); });
}

void TMenuControl::leaveEvent(QEvent*)
{
    route([&] { m_menus->MouseLeave(); });
}

TMenuBar::TMenuBar(QWidget* parent) : TMenuControl(parent)
{
    // With alLeft, CanResize may fit the width to the items but does not change the height.
    SetAlign(alLeft);
}

void TMenuBar::SetMenus(std::unique_ptr<TQzMenus> menus)
{
    takeOverMenus(std::move(menus));
}

// =============================================================================================
// TPopupPanel and its modal loop

TPopupPanel::TPopupPanel(TNotificationComponent* owner) : QWidget(nullptr)
{
    Q_UNUSED(owner);
    KVUikitAccessible::Install();
    // Promises Qt that every pixel is painted; paintEvent keeps that by filling the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    setPalette(palette);
    setMouseTracking(true);
    // The base method is called because the panel's own Hide does nothing while the panel is not
    // modal.
    QWidget::hide();
}

TPopupPanel::~TPopupPanel()
{
    unbindLevel();
}

// Gives the level back the notification it had before the popup. Relayout installs one that
// captures this panel, so this must happen before the panel lets go of the level or is destroyed.
void TPopupPanel::unbindLevel()
{
    if (m_level && m_item && m_item->SubMenus() == m_level)
        m_level->SetOwnerNotify(std::move(m_savedNotify));
    m_savedNotify = {};
}

// Places the panel beside the item, as a child of the host's window, and shows it. A modal panel
// keeps the call here until its loop ends. Without a host, or when the host is itself the window,
// nothing is shown.
void TPopupPanel::PopupAt(TQzMenuItem* item)
{
    if (!item)
        return;
    QWidget* host = item->Collection()->HostControl();
    if (!host)
        return;
    QWidget* form = host->window();
    if (!form || form == host)
        return;
    // A level still bound from an earlier popup gets its notification back before m_savedNotify is
    // overwritten.
    unbindLevel();
    m_item = item;
    m_host = host;
    m_form = form;
    m_level = item->SubMenus();
    // Must be read before Relayout, which replaces the notification with the panel's own.
    m_savedNotify = m_level->OwnerNotify();
    Relayout();
    if (parentWidget() != form) {
        // setParent moves a widget to (0, 0) of its new parent and hides it, so the geometry from
        // Relayout is set again and show comes after.
        const QRect bounds = geometry();
        setParent(form);
        setGeometry(bounds);
    }
    // Opened from the keys: the keys go on in the popup, from its first item.
    const bool byKeys = host->hasFocus();
    show();
    raise();
    if (byKeys) {
        const QList<TQzMenuItem*> items = keyItems();
        m_keyItem = items.isEmpty() ? nullptr : items.first();
        setFocus(Qt::PopupFocusReason);
    }
    if (!m_modal)
        return;
    // What runs inside the loop may delete the panel.
    QPointer<TPopupPanel> self(this);
    runModalLoop();
    if (self)
        Hide();
}

void TPopupPanel::runModalLoop()
{
    TModalPopupLoop loop(this, &TModalPopupLoop::IsPressOrMove,
                         [this](QObject* target, const QMouseEvent& event) {
                             return admitsMouseEvent(target, event.globalPosition());
                         });
    // m_loop points to an object on this stack frame, so it is reset before the method returns,
    // unless the panel itself is gone.
    m_loop = &loop;
    QPointer<TPopupPanel> self(this);
    loop.Run();
    if (!self)
        return;
    m_loop = nullptr;
    // The event that ended the popup goes to its window now that the popup is gone.
    loop.HandOnEndingEvent();
}

// Decides which mouse events pass while the popup is open: those for the panel and its children,
// and those over the item that opened it. The edges of the item's area do not count: in an area
// from 0 to 100, x = 100 is refused.
bool TPopupPanel::admitsMouseEvent(QObject* target, const QPointF& globalPos) const
{
    auto* widget = static_cast<QWidget*>(target);
    if (widget == this || isAncestorOf(widget))
        return true;
    if (!m_item || !m_host)
        return false;
    const QPointF local = m_host->mapFromGlobal(globalPos);
    const TRect& area = m_item->AreaRect();
    return local.x() > area.Left && local.x() < area.Right && local.y() > area.Top &&
           local.y() < area.Bottom;
}

// Can run twice for one popup, from HidePopup and again from PopupAt after the loop. The second
// run finds m_level already null and has no notification to restore.
void TPopupPanel::Hide()
{
    if (!m_modal)
        return;
    // Keys the popup held go back to the bar that opened it.
    if (hasFocus() && m_host)
        m_host->setFocus(Qt::PopupFocusReason);
    // Needs m_level, so it comes before that is cleared.
    unbindLevel();
    m_level = nullptr;
    m_keyItem = nullptr;
    setVisible(false);
}

QList<TQzMenuItem*> TPopupPanel::keyItems() const
{
    QList<TQzMenuItem*> items;
    CollectKeyItems(m_level, items);
    return items;
}

void TPopupPanel::keyPressEvent(QKeyEvent* event)
{
    const QList<TQzMenuItem*> items = keyItems();
    const int at = int(items.indexOf(m_keyItem));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (at >= 0) {
            // Hide clears m_keyItem and hands the focus back to the bar, so the item is kept in a
            // local and pressed once the popup is closed.
            TQzMenuItem* pressed = items[at];
            Hide();
            pressed->Press();
        }
        return;
    case Qt::Key_Escape:
    case Qt::Key_Left:
        Hide();
        return;
    default:
        break;
    }
    const std::optional<int> to = MovedKeyItem(event->key(), at, int(items.size()));
    if (!to) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The range test covers an empty popup, where Home still yields 0.
    if (*to >= 0 && *to < items.size() && items[*to] != m_keyItem) {
        m_keyItem = items[*to];
        update();
        KVUikitAccessible::ItemsChanged(this);
    }
}

void TPopupPanel::refresh()
{
    Relayout();
    update();
}

// Works out the popup's size from its items and its place from the owner item, then sets the
// geometry. It runs on opening and again on each change the level reports while the popup is
// bound.
void TPopupPanel::Relayout()
{
    if (!m_level || !m_item)
        return;
    TQzMenus* level = m_level;
    TMenuContainer* c = level->MenuContainer();
    // The steps below change the container and the view rectangle. Were they reported to the
    // panel, refresh would call this method again from within itself.
    level->SetOwnerNotify({});
    const TMenuItemAlign savedAlign = c->ItemAlign();

    int width = c->Width();
    int height = c->Height();
    auto largestMeasure = [level] {
        int largest = 0;
        for (int i = 0; i < level->Count(); ++i)
            if (level->Items(i)->Visible())
                largest = qMax(largest, level->MeasureItem(level->Items(i)));
        return largest;
    };
    const TSizeConstraints* limits = c->Constraints();
    if (level->IsVertical()) {
        if (c->AutoWidth()) {
            // Margins of 2 and 2, a widest item of 120, padding of 4 and 4 and borders of 1 and 1
            // give 134. A limit of 0 means none; the minimum is applied last and wins over a
            // smaller maximum.
            width = MarginsWidth(c->Margins()) + largestMeasure() + MarginsWidth(c->Padding()) +
                    BorderWidthX(c->Border());
            if (limits->MaxWidth() != 0)
                width = qMin(width, limits->MaxWidth());
            if (limits->MinWidth() != 0)
                width = qMax(width, limits->MinWidth());
        }
        int layoutHeight = c->Height();
        if (c->AutoHeight()) {
            // To find the needed height the items are laid out from the top in far more room than
            // they should need. The height is then the bottom of MenuRect plus the bottom margin;
            // another alignment would shift the items within that room.
            c->SetItemAlign(miaTop);
            layoutHeight = 10000;
        }
        level->Layout({0, 0, width, layoutHeight});
        if (c->AutoHeight())
            height = level->MenuRect().Bottom + c->Margins()->Bottom();
        // The layout may have left a view as tall as the trial room, so it is cut back to the real
        // height.
        TRect view = level->ViewRect();
        view.Bottom = height;
        level->SetViewRect(view);
    } else {
        if (c->AutoHeight()) {
            height = MarginsHeight(c->Margins()) + largestMeasure() + MarginsHeight(c->Padding()) +
                     BorderWidthY(c->Border());
            if (limits->MaxHeight() != 0)
                height = qMin(height, limits->MaxHeight());
            if (limits->MinHeight() != 0)
                height = qMax(height, limits->MinHeight());
        }
        int layoutWidth = c->Width();
        // The horizontal case does the same with width and left alignment.
        if (c->AutoWidth()) {
            c->SetItemAlign(miaLeft);
            layoutWidth = 10000;
        }
        level->Layout({0, 0, layoutWidth, height});
        if (c->AutoWidth())
            width = level->MenuRect().Right + c->Margins()->Right();
        TRect view = level->ViewRect();
        view.Right = width;
        level->SetViewRect(view);
    }
    // Restored while the notification is still off, so neither the trial alignment nor its reset
    // is reported.
    c->SetItemAlign(savedAlign);
    width = qMax(0, width);
    height = qMax(0, height);

    const TRect& a = m_item->AreaRect();
    int x = 0;
    int y = 0;
    // The first word of a position names the side of the item, the second the direction along it.
    // For an area from (10, 0) to (60, 30) and a popup 150 wide, ppDownLeft gives x = 60 - 150 =
    // -90 and y = 30.
    switch (c->PopupPosion()) {
    case ppUpLeft:
        x = a.Right - width;
        y = a.Top - height;
        break;
    case ppUpRight:
        x = a.Left;
        y = a.Top - height;
        break;
    case ppDownLeft:
        x = a.Right - width;
        y = a.Bottom;
        break;
    case ppDownRight:
        x = a.Left;
        y = a.Bottom;
        break;
    case ppLeftUp:
        x = a.Left - width;
        y = a.Bottom - height;
        break;
    case ppLeftDown:
        x = a.Left - width;
        y = a.Top;
        break;
    case ppRightUp:
        x = a.Right;
        y = a.Bottom - height;
        break;
    case ppRightDown:
        x = a.Right;
        y = a.Top;
        break;
    }
    if (m_host && m_form) {
        // The item's area is in host coordinates, while the panel is a child of the window. After
        // the mapping the popup is moved inside the window: x = 700 with a width of 150 in a
        // window of 800 becomes 650.
        const QPoint mapped = m_host->mapTo(m_form, QPoint(x, y));
        x = mapped.x();
        y = mapped.y();
        if (x < 0)
            x = 0;
        else if (x + width > m_form->width())
            x = m_form->width() - width;
        if (y < 0)
            y = 0;
        else if (y + height > m_form->height())
            y = m_form->height() - height;
    }
    setGeometry(x, y, width, height);
    // From now on a change in the level refreshes the popup instead of the bar, until unbindLevel
    // restores the old notification.
    level->SetOwnerNotify([this](TQzMenus*, bool) { refresh(); });
    KVUikitAccessible::ItemsChanged(this);
}

void TPopupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (m_level)
        m_level->Paint(&painter);
    // The item the keys are on shows a dotted frame, as in the bar.
    if (m_keyItem && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_keyItem->ItemRect().toQRect().adjusted(1, 1, -2, -2));
    }
}

void TPopupPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_level)
        m_level->MouseDown(int(event->position().x()), int(event->position().y()));
}

void TPopupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    QPointer<TPopupPanel> self(this);
    if (m_level && event->button() == Qt::LeftButton && rect().contains(p))
        m_level->Click();
    // Click may have deleted the panel or closed the popup, which sets m_level to null, so both
    // are tested again.
    if (self && m_level)
        m_level->MouseUp(p.x(), p.y());
}

void TPopupPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_level)
        m_level->MouseMove(int(event->position().x()), int(event->position().y()));
}

void TPopupPanel::enterEvent(QEnterEvent*)
{
    if (m_level)
        m_level->MouseEnter();
}

void TPopupPanel::leaveEvent(QEvent*)
{
    if (m_level)
        m_level->MouseLeave();
}

} // namespace f_MenuBar
