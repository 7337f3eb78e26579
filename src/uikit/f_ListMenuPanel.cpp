/*
 * Draws a menu panel into an off-screen image and turns mouse, wheel and timer input into
 * scrolling and item clicks, for an embedded list and for a popup. LayoutPanel works out m_layout
 * from the panel's size and its items, applyCells hands the resulting cells to the items, and
 * Paint draws the items first and the frame over them. Scrolling changes only the offset in
 * m_layout, then places and paints again. Bounds must therefore be up to date before Paint runs,
 * and paintEvent normally just copies the finished image to the screen. The menu classes at the
 * end own the item collection and tie its lifetime to the panel's.
 */
#include "uikit/f_ListMenu.h"
#include "uikit/f_UikitAccessible.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace f_ListMenu {

// =============================================================================================
// TQuenzorMenuPanel

TQuenzorMenuPanel::TQuenzorMenuPanel(QWidget* parent) : QWidget(parent)
{
    KVUikitAccessible::Install();
    // Qt does not erase the background before a paint event with this set, so the image copied in
    // paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hovering depends on this: without tracking, move events arrive only while a button is held
    // down.
    setMouseTracking(true);
    m_repeatTimer.setSingleShot(false);
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { repeatStep(); });
}

TQuenzorMenuPanel::TQuenzorMenuPanel(TQuenzorMenus* menus, QWidget* parent)
    : TQuenzorMenuPanel(parent)
{
    m_menus = menus;
}

TQuenzorMenuPanel::~TQuenzorMenuPanel() = default;

// Must run before an item goes away, since mouse moves, presses and dropHoveredItem all call
// through m_hoveredItem. The item itself is not called here.
void TQuenzorMenuPanel::ForgetItem(TQuenzorMenuItem* item)
{
    if (m_hoveredItem == item)
        m_hoveredItem = nullptr;
}

// Describes the items to the layout code. Hidden items keep their entry, so entry i always belongs
// to item i, and applyCells relies on that pairing. Without a menu collection the input stays at
// its defaults.
TLayoutInput TQuenzorMenuPanel::layoutInput() const
{
    TLayoutInput input;
    if (!m_menus)
        return input;
    input.Options = m_menus->Options();
    input.ScrollBar = m_scrollBar;
    input.Entries.reserve(size_t(m_menus->Count()));
    for (int i = 0; i < m_menus->Count(); ++i) {
        const TQuenzorMenuItem* item = m_menus->Items(i);
        input.Entries.push_back({item->Visible(), item->MenuType() == mtDivider});
    }
    return input;
}

void TQuenzorMenuPanel::applyCells()
{
    if (!m_menus)
        return;
    // The layout may hold fewer or more cells than there are items now, so both counts limit the
    // loop. A cell without a value leaves the item's old bounds in place.
    for (int i = 0; i < m_menus->Count() && i < int(m_layout.Cells.size()); ++i)
        if (m_layout.Cells[size_t(i)])
            m_menus->Items(i)->SetItemBounds(*m_layout.Cells[size_t(i)]);
    KVUikitAccessible::ItemsChanged(this);
}

void TQuenzorMenuPanel::Realign()
{
    // The previous layout is an input here as well as the target, so resetting m_layout beforehand
    // would change what LayoutPanel has to work from.
    m_layout = LayoutPanel(TRect::fromQRect(rect()), layoutInput(), m_layout);
    applyCells();
}

// Lays out and paints in one go. While m_copyToScreen is off, PaintFrame and repaintBar draw into
// the image without asking for a screen update, so a half-finished state is not scheduled for
// display.
void TQuenzorMenuPanel::RedrawAll()
{
    m_copyToScreen = false;
    if (m_menus && m_menus->Count() > 0)
        Realign();
    m_copyToScreen = true;
    Paint();
}

// The cheaper path after a scroll: the items are placed from the existing layout, without a new
// LayoutPanel run. The new offset must already be stored in m_layout.
void TQuenzorMenuPanel::placeAndPaint()
{
    PlaceItems(m_layout, layoutInput());
    applyCells();
    Paint();
}

// A positive delta moves toward the start and a negative one toward the end. The offset is 0 at
// the start and below 0 once scrolled. When ScrolledOffset gives no value, nothing is placed or
// painted.
void TQuenzorMenuPanel::ScrollBy(int delta)
{
    if (!m_menus)
        return;
    const std::optional<int> offset = ScrolledOffset(m_layout, layoutInput(), delta);
    if (!offset)
        return;
    m_layout.ScrollOffset = *offset;
    placeAndPaint();
}

void TQuenzorMenuPanel::DragSliderTo(const QPoint& point)
{
    if (!m_scrollBar || !m_menus)
        return;
    // The slider follows the pointer by the distance moved since the press. With the slider top at
    // 40, a press at y 50 and the pointer now at y 65, the requested top is 65 + 40 - 50 = 55.
    const int requested = point.y() + m_dragSliderTop - m_dragMouse.y();
    const std::optional<int> offset = DraggedOffset(m_layout, *m_scrollBar, requested);
    if (!offset)
        return;
    m_layout.ScrollOffset = *offset;
    placeAndPaint();
}

// Keeps the image at the widget's size in device pixels: 200 by 100 at a ratio of 1.5 gives 300 by
// 150. An image that already fits is kept with its contents; a widget without area ends up with a
// null image, which callers must check for.
void TQuenzorMenuPanel::ensureBuffer()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_buffer.size() == pixels && qFuzzyCompare(m_buffer.devicePixelRatio(), ratio))
        return;
    if (pixels.isEmpty()) {
        m_buffer = QImage();
        return;
    }
    m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_buffer.setDevicePixelRatio(ratio);
    m_buffer.fill(palette().color(QPalette::Window));
}

void TQuenzorMenuPanel::Paint()
{
    // A panel off screen (a popup not yet opened) keeps no back buffer: its first paint event
    // paints one. Grabs of a hidden panel paint through that event too.
    if (!isVisible() && !m_inPaintEvent) {
        m_buffer = QImage();
        return;
    }
    ensureBuffer();
    if (m_buffer.isNull())
        return;
    if (!m_menus) {
        m_buffer.fill(palette().color(QPalette::Window));
        if (!m_inPaintEvent)
            update();
        return;
    }
    // Items may call back into the panel while they draw. This flag keeps repaintBar from opening
    // a second painter on the same image, which Qt does not allow.
    m_painting = true;
    QPainter painter(&m_buffer);
    m_copyToScreen = false;
    const TRect client = TRect::fromQRect(rect());
    m_menus->Options()->ContainerOptions()->Draw(&painter, client, nullptr, true);
    if (m_menus->Showing()) {
        const TRect& content = m_layout.ContentRect;
        for (int i = 0; i < m_menus->Count(); ++i) {
            TQuenzorMenuItem* item = m_menus->Items(i);
            // Only items that start beyond the right or bottom edge are skipped. One scrolled
            // partly off the top is still drawn, and the padding painted later covers what sticks
            // out into it.
            if (item->Visible() && item->ItemRect().Left < content.Right &&
                item->ItemRect().Top < content.Bottom)
                item->PaintTo(&painter);
        }
    }
    // Switched on again before PaintFrame, so the finished image leads to one screen update at the
    // end instead of one per item.
    m_copyToScreen = true;
    PaintFrame(&painter);
    m_painting = false;
}

void TQuenzorMenuPanel::PaintFrame(QPainter* canvas)
{
    if (m_menus && m_menus->Showing() && canvas) {
        paintPadding(canvas);
        paintScrollBar(canvas);
        m_menus->Options()->ContainerOptions()->BorderOptions()->Draw(
            canvas, TRect::fromQRect(rect()), nullptr);
    }
    // Inside a paint event the image is copied right afterwards, and calling update() there would
    // schedule another paint event.
    if (m_copyToScreen && !m_inPaintEvent)
        update();
}

// Fills the four bands between the bordered area and the content area. It has to run after the
// items, because it also wipes off the parts of them that reach into the padding. Bands without
// width or height are skipped, and overlapping corners do no harm as the colour is the same.
void TQuenzorMenuPanel::paintPadding(QPainter* canvas) const
{
    const TRect& b = m_layout.BorderedRect;
    const TRect& c = m_layout.ContentRect;
    const QColor color = ColorToQColor(m_menus->Options()->ContainerOptions()->Color());
    auto band = [&](int l, int t, int r, int bottom) {
        if (r > l && bottom > t)
            canvas->fillRect(QRect(l, t, r - l, bottom - t), color);
    };
    band(b.Left, b.Top, c.Left, b.Bottom);
    band(b.Left, b.Top, b.Right, c.Top);
    band(c.Right, b.Top, b.Right, b.Bottom);
    band(b.Left, c.Bottom, b.Right, b.Bottom);
}

void TQuenzorMenuPanel::paintScrollBar(QPainter* canvas) const
{
    if (!m_layout.BarShown || !m_scrollBar)
        return;
    const TScrollBarOptions& bar = *m_scrollBar;
    if (bar.ScrollBarType() == stSlider) {
        bar.CurrentStyle()->Draw(canvas, m_layout.BarRect, nullptr, true);
        const TScrollBarStyle* look = m_sliderHot ? bar.FocusedStyle() : bar.NormalStyle();
        look->SliderOptions()->Draw(canvas, m_layout.SliderRect, nullptr, true);
    } else if (bar.ScrollBarType() == stSpinButton) {
        bar.CurrentStyle()->Draw(canvas, m_layout.BarRect, nullptr, true);
    }
    // Being unable to scroll wins over being hovered, so a button at its end of the range looks
    // disabled even under the pointer.
    const TScrollBarStyle* first = !m_layout.CanScrollStart ? bar.DisableStyle()
                                   : m_firstHot             ? bar.FocusedStyle()
                                                            : bar.NormalStyle();
    first->FirstScrollButton()->Draw(canvas, m_layout.FirstButtonRect, nullptr, true);
    const TScrollBarStyle* last = !m_layout.CanScrollEnd ? bar.DisableStyle()
                                  : m_lastHot            ? bar.FocusedStyle()
                                                         : bar.NormalStyle();
    last->LastScrollButton()->Draw(canvas, m_layout.LastButtonRect, nullptr, true);
}

// Redraws just the bar over the existing image, for hover changes. Without an image there is
// nothing to patch, since the next paint event builds all of it.
void TQuenzorMenuPanel::repaintBar()
{
    if (m_buffer.isNull() || m_painting)
        return;
    QPainter painter(&m_buffer);
    paintScrollBar(&painter);
    painter.end();
    if (m_copyToScreen && !m_inPaintEvent)
        update();
}

void TQuenzorMenuPanel::paintEvent(QPaintEvent*)
{
    m_inPaintEvent = true;
    const qreal ratio = devicePixelRatioF();
    // Covers a panel that has just become visible and one whose pixel size has changed, as when it
    // moves to a screen with another ratio.
    if (m_buffer.isNull() || m_buffer.size() != (QSizeF(size()) * ratio).toSize())
        Paint();
    QPainter painter(this);
    if (!m_buffer.isNull())
        painter.drawImage(0, 0, m_buffer);
    m_inPaintEvent = false;
}

void TQuenzorMenuPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) {
        Realign();
        Paint();
    }
}

void TQuenzorMenuPanel::setHot(bool& flag, bool value, bool repaint)
{
    if (flag == value)
        return;
    flag = value;
    // The flag's address tells which part it stands for. A button that loses the pointer must also
    // stop its timer, or the list would go on scrolling; the slider has no timer.
    if (!value && (&flag == &m_firstHot || &flag == &m_lastHot))
        stopRepeat();
    if (repaint)
        repaintBar();
}

void TQuenzorMenuPanel::leaveBar()
{
    if (m_overBar) {
        m_overBar = false;
        if (m_scrollBar)
            m_scrollBar->SetCurrentState(0);
        repaintBar();
    }
    setHot(m_sliderHot, false);
    // A button that cannot scroll is drawn disabled whether hovered or not, so its change of state
    // needs no repaint.
    setHot(m_firstHot, false, m_layout.CanScrollStart);
    setHot(m_lastHot, false, m_layout.CanScrollEnd);
}

void TQuenzorMenuPanel::dropHoveredItem(bool closeSubMenus)
{
    if (!m_hoveredItem)
        return;
    TQuenzorMenuItem* item = m_hoveredItem;
    // Cleared before the calls below, so that code they trigger finds no hovered item and cannot
    // drop the same one twice.
    m_hoveredItem = nullptr;
    if (closeSubMenus)
        item->SubMenus()->CloseMenu();
    item->MouseLeave();
}

void TQuenzorMenuPanel::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    event->accept();
    if (!isEnabled())
        return;
    const QPoint p = event->position().toPoint();
    TQuenzorMenuItem* found = nullptr;
    if (m_dragging) {
        DragSliderTo(p);
    } else if (m_layout.BarShown && PointInRect(m_layout.BarRect, p)) {
        if (!m_overBar) {
            m_overBar = true;
            setFocus();
            if (m_scrollBar)
                m_scrollBar->SetCurrentState(1);
            repaintBar();
        }
        const bool onSlider = PointInRect(m_layout.SliderRect, p);
        // At most one part is hot at a time: the slider comes first, then the first button, then
        // the last.
        const bool onFirst = !onSlider && PointInRect(m_layout.FirstButtonRect, p);
        const bool onLast = !onSlider && !onFirst && PointInRect(m_layout.LastButtonRect, p);
        setHot(m_sliderHot, onSlider);
        setHot(m_firstHot, onFirst, m_layout.CanScrollStart);
        setHot(m_lastHot, onLast, m_layout.CanScrollEnd);
    } else {
        leaveBar();
        if (m_menus)
            found = m_menus->ItemAt(p.x(), p.y());
    }
    // Over the bar and during a drag nothing is found, so the item is told that the pointer left.
    // The pointer to it is kept, which lets a press on the slider or a turn of the wheel over the
    // bar still close its sub-menus.
    if (m_hoveredItem && m_hoveredItem != found)
        m_hoveredItem->MouseLeave();
    if (found) {
        m_hoveredItem = found;
        found->MouseEnter();
    }
}

void TQuenzorMenuPanel::mousePressEvent(QMouseEvent* event)
{
    // Taken here: a press passed on to the form would count as a press outside a popup.
    event->accept();
    // Recorded before the checks on the bar, because the release needs it for clicks on items as
    // well.
    m_pressed = event->button() == Qt::LeftButton;
    if (!isEnabled() || !m_layout.BarShown || event->button() != Qt::LeftButton)
        return;
    if (m_sliderHot) {
        if (m_dragging)
            return;
        m_dragging = true;
        m_dragMouse = event->position().toPoint();
        m_dragSliderTop = m_layout.SliderRect.Top;
        // Read before dropHoveredItem clears the hovered item. Only sub-menus shown as popups are
        // closed when a drag begins.
        const bool popupSubMenus =
            m_hoveredItem && m_hoveredItem->SubMenuOptions()->ShowStyle() == ssPopup;
        dropHoveredItem(popupSubMenus);
    } else if (m_firstHot && m_layout.CanScrollStart) {
        startRepeat(+1);
    } else if (m_lastHot && m_layout.CanScrollEnd) {
        startRepeat(-1);
    }
}

void TQuenzorMenuPanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(p);
    m_pressed = false;
    // An item's click may run code that deletes this panel, so its members must not be touched
    // afterwards unless the guard still holds.
    QPointer<TQuenzorMenuPanel> self(this);
    if (click)
        Click(p);
    if (!self || !m_layout.BarShown)
        return;
    stopRepeat();
    // Cleared only after Click has run: Click returns early during a drag, so letting go of the
    // slider does not also count as a click on the bar.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void TQuenzorMenuPanel::Click(const QPoint& p)
{
    if (!isEnabled() || !m_menus)
        return;
    if (!m_layout.BarShown || !PointInRect(m_layout.BarRect, p)) {
        if (TQuenzorMenuItem* item = m_menus->ItemAt(p.x(), p.y()))
            item->Click();
        return;
    }
    if (m_dragging || !m_scrollBar)
        return;
    const int increment = m_scrollBar->Increment();
    if (PointInRect(m_layout.FirstButtonRect, p)) {
        // This is the single step of a short press; the timer adds its own steps only when the
        // button is held for 300 ms or more.
        if (m_layout.CanScrollStart)
            ScrollBy(increment);
    } else if (PointInRect(m_layout.LastButtonRect, p)) {
        if (m_layout.CanScrollEnd)
            ScrollBy(-increment);
    } else if (!PointInRect(m_layout.SliderRect, p) && PointInRect(m_layout.TrackRect, p)) {
        // A page jump: the slider moves by its own length toward the click.
        m_dragSliderTop = m_layout.SliderRect.Top;
        const int length = m_layout.SliderLength;
        // Builds a false press point so that DragSliderTo yields one slider length. With top 40
        // and length 30, a click at y 100 stores 70 and requests 100 + 40 - 70 = 70; a click at y
        // 10 stores 40 and requests 10.
        m_dragMouse =
            QPoint(p.x(), p.y() > m_layout.SliderRect.Top ? p.y() - length : p.y() + length);
        DragSliderTo(p);
    }
}

void TQuenzorMenuPanel::wheelEvent(QWheelEvent* event)
{
    if (m_overBar)
        dropHoveredItem(true);
    event->accept();
    // The wheel is ignored while a drag or a held button is already moving the list, so two
    // sources do not change the offset at once.
    if (!isEnabled() || !m_menus || !m_layout.BarShown || m_dragging || m_repeating || !m_scrollBar)
        return;
    const int dy = event->angleDelta().y();
    if (dy < 0 && m_layout.CanScrollEnd)
        ScrollBy(-m_scrollBar->Increment());
    else if (dy > 0 && m_layout.CanScrollStart)
        ScrollBy(m_scrollBar->Increment());
}

void TQuenzorMenuPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}

void TQuenzorMenuPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    MouseLeft();
}

// During a drag the bar keeps its hot state although the pointer is outside, so the slider still
// looks held. Sub-menus of the hovered item are not closed from here.
void TQuenzorMenuPanel::MouseLeft()
{
    stopRepeat();
    if (m_layout.BarShown && !m_dragging)
        leaveBar();
    dropHoveredItem(false);
}

void TQuenzorMenuPanel::startRepeat(int direction)
{
    m_repeating = true;
    m_repeatDirection = direction;
    // A first wait before the repeat sets in, then a step every 100 ms.
    m_repeatTimer.start(300);
}

void TQuenzorMenuPanel::stopRepeat()
{
    m_repeating = false;
    m_repeatTimer.stop();
}

void TQuenzorMenuPanel::repeatStep()
{
    // The range can run out while the button is held, so each tick checks again. Toward the start
    // an offset of -40 still leaves room and 0 does not.
    const bool canGo = m_repeatDirection > 0 ? m_layout.ScrollOffset < 0 : m_layout.CanScrollEnd;
    if (!m_repeating || !m_scrollBar || !canGo) {
        stopRepeat();
        return;
    }
    // Replaces the longer first wait from the first tick on.
    m_repeatTimer.setInterval(100);
    ScrollBy(m_repeatDirection * m_scrollBar->Increment());
}

// =============================================================================================
// TQuenzorPopupPanel

TQuenzorPopupPanel::TQuenzorPopupPanel(QWidget* parent) : TQuenzorMenuPanel(parent)
{
    resize(200, 200);
    hide();
}

void TQuenzorPopupPanel::AutoSizePanel()
{
    TQuenzorMenus* menus = Menus();
    if (!menus || (!m_autoWidth && !m_autoHeight))
        return;
    // With one side automatic the other is fixed, and the wrap count read below has to come from a
    // layout made for the current size.
    if (m_autoWidth != m_autoHeight)
        Realign();
    TAutoSizeInput input;
    input.Options = menus->Options();
    input.HasVisibleScrollBar = ScrollBarOptions() && ScrollBarOptions()->Visible();
    input.AutoWidth = m_autoWidth;
    input.AutoHeight = m_autoHeight;
    input.MinWidth = m_minWidth;
    input.MinHeight = m_minHeight;
    input.Current = size();
    input.WrapCount = Layout().WrapCount;
    for (int i = 0; i < menus->Count(); ++i) {
        const TQuenzorMenuItem* item = menus->Items(i);
        // Entries and natural sizes run in parallel, one of each per item, hidden items included.
        input.Entries.push_back({item->Visible(), item->MenuType() == mtDivider});
        input.NaturalSizes.push_back(item->MeasureNaturalSize());
    }
    resize(AutoPanelSize(input));
}

// Finds the window the popup will live in: the one holding the owner item's panel for a sub-menu,
// otherwise the one above the collection's owner. Failing that it takes the active window, then
// some other visible top-level window. The popup never hosts itself. Menus() must not be null,
// which ShowAt checks first.
QWidget* TQuenzorPopupPanel::hostForm() const
{
    auto formAbove = [](QObject* object) -> QWidget* {
        for (; object; object = object->parent())
            if (object->isWidgetType())
                return static_cast<QWidget*>(object)->window();
        return nullptr;
    };
    TQuenzorMenus* menus = Menus();
    QWidget* host = nullptr;
    if (TQuenzorMenuItem* owner = menus->OwnerItem()) {
        if (TQuenzorMenuPanel* panel = owner->Collection()->Panel())
            host = panel->window();
        else
            host = formAbove(owner->Collection()->Owner());
    } else {
        host = formAbove(menus->Owner());
    }
    if (host == this)
        host = nullptr;
    if (!host)
        host = QApplication::activeWindow();
    if (!host)
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != this && widget->isVisible()) {
                host = widget;
                break;
            }
    return host;
}

bool TQuenzorPopupPanel::ShowAt(int x, int y)
{
    TQuenzorMenus* menus = Menus();
    if (!menus || menus->Count() == 0)
        return false;
    QWidget* host = hostForm();
    if (!host)
        return false;
    AutoSizePanel();
    // The popup becomes a child of the host, so it is positioned in the host's coordinates and not
    // the screen's.
    QPoint at = host->mapFromGlobal(QPoint(x, y));
    const int clientHeight = host->height();
    // In a host 600 high, a popup 200 high asked for at y 450 would end at 650, so it moves up to
    // 600 - 200 - 3 = 397.
    if (at.y() + height() > clientHeight)
        at.setY(clientHeight - height() - 3);
    // Reparenting hides the widget and makes it a plain child of the host, so the size is set
    // again and show() must come later.
    if (parentWidget() != host) {
        const QSize keep = size();
        setParent(host);
        resize(keep);
    }
    move(at);
    show();
    const TRoundOptions& rounds = *menus->Options()->ContainerOptions()->RoundOptions();
    // The mask is cut to the present size, so it is rebuilt at each opening. Corner width and
    // height are halved into radii: 12 gives 6.
    if (rounds.InEffect()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width(), height()), rounds.Width() / 2.0,
                            rounds.Height() / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    raise();
    Realign();
    RedrawAll();
    return true;
}

// =============================================================================================
// TQuenzorListMenu

TQuenzorListMenu::TQuenzorListMenu(QWidget* parent)
    : TQuenzorMenuPanel(parent), m_ownMenus(std::make_unique<TQuenzorMenus>(this, this)),
      m_ownBar(std::make_unique<TScrollBarOptions>())
{
    m_ownMenus->SetActive(true);
    SetMenus(m_ownMenus.get());
    SetScrollBarOptions(m_ownBar.get());
}

TQuenzorListMenu::~TQuenzorListMenu()
{
    // Detached first, so that the panel holds no pointer to the collection while it is destroyed
    // and when the base destructor runs.
    SetMenus(nullptr);
    m_ownMenus.reset();
}

void TQuenzorListMenu::paintEvent(QPaintEvent* event)
{
    // Items and frame are drawn only while the collection is showing. The first paint switches
    // that on and redraws the image before the base class copies it.
    if (Menus() && !Menus()->Showing()) {
        Menus()->SetShowing(true);
        RedrawAll();
    }
    TQuenzorMenuPanel::paintEvent(event);
}

// =============================================================================================
// TQuenzorPopupMenu

TQuenzorPopupMenu::TQuenzorPopupMenu(QObject* owner)
    : QObject(owner), m_panel(new TQuenzorPopupPanel()),
      m_menus(std::make_unique<TQuenzorMenus>(m_panel.data(), this)),
      m_scrollBar(std::make_unique<TScrollBarOptions>())
{
    m_menus->SetActive(true);
    m_panel->SetMenus(m_menus.get());
    m_scrollBar->OnChange = [this] { m_menus->ShowInPanel(); };
}

TQuenzorPopupMenu::~TQuenzorPopupMenu()
{
    // The collection lets go of the panel, then the panel is deleted while the collection it
    // points to still exists, and the collection goes last.
    m_menus->SetPanel(nullptr);
    delete m_panel.data();
    m_menus.reset();
}

// The panel is tested here and in the accessors below because ShowAt makes it a child of the host
// window, which deletes it along with itself.
bool TQuenzorPopupMenu::AutoWidth() const
{
    return m_panel && m_panel->AutoWidth();
}

bool TQuenzorPopupMenu::AutoHeight() const
{
    return m_panel && m_panel->AutoHeight();
}

void TQuenzorPopupMenu::SetAutoWidth(bool value)
{
    if (m_panel)
        m_panel->SetAutoWidth(value);
}

void TQuenzorPopupMenu::SetAutoHeight(bool value)
{
    if (m_panel)
        m_panel->SetAutoHeight(value);
}

int TQuenzorPopupMenu::Width() const
{
    return m_panel ? m_panel->width() : 0;
}

int TQuenzorPopupMenu::Height() const
{
    return m_panel ? m_panel->height() : 0;
}

void TQuenzorPopupMenu::SetWidth(int value)
{
    if (!m_panel)
        return;
    m_panel->resize(value, m_panel->height());
    // The width also becomes the minimum, so automatic sizing later receives it as a lower bound.
    // SetHeight does the same for the height.
    m_panel->SetMinWidth(value);
}

void TQuenzorPopupMenu::SetHeight(int value)
{
    if (!m_panel)
        return;
    m_panel->resize(m_panel->width(), value);
    m_panel->SetMinHeight(value);
}

void TQuenzorPopupMenu::Popup(int x, int y)
{
    m_popupPoint = QPoint(x, y);
    m_menus->SetActive(true);
    m_menus->Popup(x, y);
}

} // namespace f_ListMenu
