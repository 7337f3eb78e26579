// Model, layout and painting of the menu bar's items and levels.
#include "uikit/f_MenuBar.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <utility>

namespace f_MenuBar {

namespace {

// Shared by the default pill font set in the item constructor and by the fixed text of the picture
// or ellipse badge.
const QString kBadgeFontName = QStringLiteral("微软雅黑");
// The key colour of the pill bitmap: red 86, green 52, blue 18.
const QColor kPillKeyColor(86, 52, 18);

// Text is measured against a 96-dpi raster device, the same kind the menus paint on.
const QPaintDevice* measureDevice()
{
    // One pixel is enough, because the device's resolution is wanted and not its surface. Being
    // static keeps the returned pointer valid between calls.
    static const QImage scratch(1, 1, QImage::Format_RGB32);
    return &scratch;
}

// Draws a badge's text centred in box: across by its advance, down by the ink of its glyphs,
// so that digits sit in the middle whatever the font's ascent and descent.
void drawCentredText(QPainter* painter, const QRectF& box, const QFont& font, const QString& text)
{
    painter->setFont(font);
    // Measured on the painter's own device, so that the advance and ink match what drawText puts
    // there at that density.
    const QFontMetricsF metrics(font, painter->device());
    const QRectF ink = metrics.tightBoundingRect(text);
    const qreal x = box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2;
    // The ink rectangle is relative to the baseline, with negative values above it. For a box from
    // 0 to 20 and ink from -9 to 0, the baseline is 10 + 4.5 = 14.5, which leaves 5.5 free above
    // and below the glyphs.
    const qreal baseline = box.center().y() - (ink.top() + ink.bottom()) / 2;
    painter->drawText(QPointF(x, baseline), text);
}

// Sets a flag for a scope and puts back what it was.
class FlagScope
{
public:
    // Keeping the former value instead of assuming false lets scopes on the same flag nest: the
    // inner one leaves it set for the outer one.
    explicit FlagScope(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_saved; }

private:
    bool& m_flag;
    bool m_saved;
};

// Length taken in the direction in which items are stacked: top and bottom for a vertical menu,
// left and right for a horizontal one. across() is its counterpart for the other axis. The layout
// and measuring code depends on the two not being mixed.
int along(bool vertical, const TMargins* margins)
{
    return vertical ? MarginsHeight(margins) : MarginsWidth(margins);
}

int across(bool vertical, const TMargins* margins)
{
    return vertical ? MarginsWidth(margins) : MarginsHeight(margins);
}

int borderAlong(bool vertical, const TBorder* border)
{
    return vertical ? BorderWidthY(border) : BorderWidthX(border);
}

int borderAcross(bool vertical, const TBorder* border)
{
    return vertical ? BorderWidthX(border) : BorderWidthY(border);
}

} // namespace

QString FlashNumText(int number)
{
    // 99 gives "99" and 100 gives "99+", so the pill has to hold at most three characters for
    // counts from zero up.
    return number >= 100 ? QStringLiteral("99+") : QString::number(number);
}

// =============================================================================================
// TQzMenuItem

TQzMenuItem::TQzMenuItem(TQzMenus* collection) : m_collection(collection)
{
    m_flashNumFont = std::make_unique<TFont>();
    m_flashNumFont->SetCharset(134);
    m_flashNumFont->SetColor(clWhite);
    m_flashNumFont->SetName(kBadgeFontName);
    m_flashNumFont->SetSize(9);
    m_flashNumFont->SetBold(true);
    m_styles = std::make_unique<TMenuStyles>();
    // The new level names this item's collection as its owner, which is the link that TopLevel,
    // HostControl and SetSelected climb.
    m_subMenus.reset(new TQzMenus(collection, this));
    if (collection->defaultsHereditary()) {
        // The item's styles receive a copy of the collection's defaults, while the sub-level just
        // shares the snapshot. It builds defaults of its own when DefaultStyles is first called on
        // it.
        if (std::shared_ptr<const TDefaultMenuStyles> defaults = collection->defaultsSnapshot()) {
            m_styles->Assign(*defaults);
            m_subMenus->m_inheritedDefaults = std::move(defaults);
        }
    }
    if (collection->MenuContainer()->Hereditary())
        m_subMenus->MenuContainer()->Assign(*collection->MenuContainer());
    // Hooked up after the defaults were assigned, so filling in the initial styles is not reported
    // as a change.
    m_styles->OnChange = [this] { Changed(); };
    bindSubLevel();
    m_flashPicture = std::make_unique<TPicture>();
}

TQzMenuItem::~TQzMenuItem()
{
    *m_alive = false;
    // An exception leaving a destructor would end the process, so whatever the listeners or the
    // panel throw is stopped here.
    try {
        // Walked on a copy, since a window may take itself off the list while it handles the
        // message. The latest listener is told first, and the item's members still exist at this
        // point.
        const QList<HWND> listeners = m_listeners;
        for (auto it = listeners.crbegin(); it != listeners.crend(); ++it)
            KVWin::sendMessage(*it, KVMsg::MenuItemFreed, reinterpret_cast<WPARAM>(this), 1);
        if (m_subMenus && m_subMenus->PopupPanel()) {
            m_subMenus->PopupPanel()->SetModal(true);
            m_subMenus->PopupPanel()->Hide();
        }
    } catch (...) {
        // Freeing an item never fails for its caller.
    }
}

// Decides which sub-level notices reach this item's own level. A structural one passes in every
// case, because gaining or losing items can change whether the sub-menu sign is shown. A mere
// change of look passes only while the sub-level is drawn inline below or beside the item.
void TQzMenuItem::bindSubLevel()
{
    m_subMenus->SetOwnerNotify([this](TQzMenus*, bool structural) {
        if (structural || (m_subMenus->IsInline() && m_expanded))
            Changed();
    });
}

// Takes ownership of a ready-made level and frees the old one. Null and the level already in place
// are ignored. The new level is linked to this collection and item before it is bound, so its
// first notice already travels up the right chain.
void TQzMenuItem::SetSubMenus(std::unique_ptr<TQzMenus> level)
{
    if (!level || level.get() == m_subMenus.get())
        return;
    level->m_ownerCollection = m_collection;
    level->m_ownerItem = this;
    // An owned level finds its window through its owners, see HostControl, so a control from its
    // time as a top level is dropped.
    level->m_control = nullptr;
    m_subMenus = std::move(level);
    bindSubLevel();
    Changed();
}

// Passes the change to the handler that bindItem installs. Until Add has done that, for example
// during construction, changes go nowhere.
void TQzMenuItem::Changed()
{
    if (m_onChange)
        m_onChange(this);
}

void TQzMenuItem::SetTitle(const QString& value)
{
    if (m_title == value)
        return;
    m_title = value;
    Changed();
}

// Also resets the visual state, replacing a selected or expanded look, but leaves m_selected and
// m_expanded as they were.
void TQzMenuItem::SetEnabled(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    m_state = value ? misNormal : misDisabled;
    Changed();
}

void TQzMenuItem::SetShowDivider(bool value)
{
    if (m_showDivider == value)
        return;
    m_showDivider = value;
    Changed();
}

void TQzMenuItem::SetVisible(bool value)
{
    if (m_visible == value)
        return;
    m_visible = value;
    Changed();
}

// A badge is painted over the item and takes no part in measuring or layout, so the badge setters
// ask for a repaint instead of going through Changed(). If the collection's control is not a
// TMenuBar, the value is just stored.
void TQzMenuItem::refreshHostBar()
{
    if (auto* bar = dynamic_cast<TMenuBar*>(m_collection->Control()))
        bar->Repaint();
}

void TQzMenuItem::SetFlashNumFont(const TFont& font)
{
    m_flashNumFont->Assign(font);
    refreshHostBar();
}

// The value 1 is special: paintBadge then draws the picture or the ellipse instead of a pill in
// this colour.
void TQzMenuItem::SetFlashBackColor(TColor value)
{
    m_flashBackColor = value;
    refreshHostBar();
}

void TQzMenuItem::SetFlashNumtopMargin(int value)
{
    m_flashNumTopMargin = value;
    refreshHostBar();
}

void TQzMenuItem::SetFlashNumRightMargin(int value)
{
    m_flashNumRightMargin = value;
    refreshHostBar();
}

// Used by the pill alone, where it is added on both sides of the text in width and in height.
void TQzMenuItem::SetFlashNumInnerMargin(int value)
{
    m_flashNumInnerMargin = value;
    refreshHostBar();
}

// At zero or below the badge disappears, unless m_flashNumAlwaysDisplay keeps it.
void TQzMenuItem::SetFlashNum(int value)
{
    if (m_flashNum == value)
        return;
    m_flashNum = value;
    refreshHostBar();
}

TQzMenuItem* TQzMenuItem::Parent() const
{
    return m_collection->OwnerItem();
}

// Searches the collection on each call. It gives -1 while the item is being constructed or
// destroyed, because Add stores it afterwards and Delete takes it out beforehand.
int TQzMenuItem::Index() const
{
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this)
            return i;
    return -1;
}

// A window is entered once however often it asks, so it gets one MenuItemFreed message from the
// item.
void TQzMenuItem::AddListener(HWND window)
{
    if (!m_listeners.contains(window))
        m_listeners.append(window);
}

void TQzMenuItem::RemoveListener(HWND window)
{
    m_listeners.removeOne(window);
}

// With a popup panel this is the panel's rectangle in global coordinates, not the item's. Without
// one it is the area rectangle exactly as the last layout left it.
TRect TQzMenuItem::GetScreenRect() const
{
    if (const TPopupPanel* panel = m_subMenus->PopupPanel()) {
        const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
        return {origin.x(), origin.y(), origin.x() + panel->width(), origin.y() + panel->height()};
    }
    return m_areaRect;
}

// Selecting asks OnSelected first, which can refuse through its second argument; nothing has been
// altered by then. Deselecting asks nobody. An item that cannot be selected ignores both
// directions.
void TQzMenuItem::SetSelected(bool value)
{
    if (!m_canSelected || value == m_selected)
        return;
    if (value) {
        bool allow = true;
        if (OnSelected)
            OnSelected(this, allow);
        if (!allow)
            return;
        // In a single-selection level the old selection is cleared from the highest ancestor
        // reachable through single-selection levels. With a multi-select top level and two
        // single-select levels below it, selecting in the third level climbs to the second and
        // clears that one with its sub-levels, leaving the top level's selection alone.
        TQzMenus* level = m_collection;
        if (!level->MenuContainer()->MultiSelect()) {
            while (level->m_ownerCollection &&
                   !level->m_ownerCollection->MenuContainer()->MultiSelect())
                level = level->m_ownerCollection;
            level->ClearSelection();
        }
        // Set after the clearing, which visits this item too and would otherwise deselect it
        // again.
        m_selected = true;
        m_state = misSelected;
    } else {
        m_selected = false;
        // Another state, such as misDisabled from SetEnabled, may have replaced the selected one.
        // It is then kept and no change is reported.
        if (m_state != misSelected)
            return;
        m_state = misNormal;
    }
    Changed();
}

// Works for enabled items whose sub-level is inline and has something to show; other calls are
// ignored. OnExpanded can refuse an expansion but is not asked about a collapse. A successful call
// ends in one Changed(), which leads to the notice to the owner.
void TQzMenuItem::SetExpanded(bool value)
{
    if (!m_enabled || !m_subMenus->IsInline() || !m_subMenus->HasVisibleItems() ||
        value == m_expanded)
        return;
    if (value) {
        bool allow = true;
        if (OnExpanded)
            OnExpanded(this, allow);
        if (!allow)
            return;
        // Siblings are collapsed before m_expanded is set, because CollapseAll runs over this item
        // as well and would close it at once.
        if (!m_collection->MenuContainer()->MultiExpand())
            m_collection->CollapseAll();
        m_expanded = true;
        m_state = misExpanded;
    } else {
        m_expanded = false;
        if (m_state != misExpanded)
            return;
        m_state = misNormal;
        // ClearSelection and CollapseAll each finish with a structural notice from EndUpdate. The
        // handler is taken off meanwhile, so the collapse is reported once, by the Changed()
        // below, when the sub-level has settled.
        TQzMenus::TOwnerNotify notify = m_subMenus->OwnerNotify();
        m_subMenus->SetOwnerNotify({});
        if (m_subMenus->MenuContainer()->ClearSelectionOnHide())
            m_subMenus->ClearSelection();
        if (m_subMenus->MenuContainer()->DeepCollapse())
            m_subMenus->CollapseAll();
        m_subMenus->SetOwnerNotify(std::move(notify));
    }
    Changed();
}

void TQzMenuItem::clearRects()
{
    m_itemRect = m_areaRect = m_dividerRect = m_signRect = m_iconRect = m_titleRect = TRect();
}

// Paints from back to front: style background, icon, title, sign, divider, the inline sub-level,
// then the badge. OnPaint comes last and can draw over the whole item. The rectangles come from
// the last Layout; without a current style nothing is painted.
void TQzMenuItem::Paint(QPainter* canvas)
{
    if (!canvas || !m_visible)
        return;
    const TMenuStyle* style = CurrentStyle();
    if (!style)
        return;
    style->Draw(canvas, m_areaRect);
    if (style->Icon()->Visible())
        style->Icon()->Draw(canvas, m_iconRect);
    if (style->Title()->Visible()) {
        style->Title()->Draw(canvas, m_titleRect);
        paintTitleText(canvas, style->Title());
    }
    if (style->SubMenuSign()->Visible() && m_subMenus->HasVisibleItems())
        style->SubMenuSign()->Draw(canvas, m_signRect);
    if (m_showDivider)
        m_collection->MenuContainer()->Divider()->Draw(canvas, m_dividerRect);
    // The same condition under which placeSubLevel lays the sub-level out, so its rectangles
    // belong to the current layout.
    if (m_subMenus->IsInline() && m_expanded)
        m_subMenus->Paint(canvas);
    if (m_flashNum > 0 || m_flashNumAlwaysDisplay)
        paintBadge(canvas);
    if (OnPaint)
        OnPaint(this, canvas, m_areaRect);
}

void TQzMenuItem::paintTitleText(QPainter* canvas, const TMenuTitle* title) const
{
    DrawMenuText(canvas, m_title, m_titleRect, title->TextLook());
}

void TQzMenuItem::paintBadge(QPainter* canvas)
{
    const QString text = FlashNumText(m_flashNum);
    if (m_flashBackColor != 1) {
        // Rebuilt at each painting, so a new number, font, colour or screen density needs no cache
        // handling.
        buildPill(canvas->device() ? canvas->device()->devicePixelRatioF() : 1.0);
        // Placed by the device-independent width, since the image holds more pixels on a dense
        // screen. With the area ending at 200, a pill 30 wide and a right margin of 5, it starts
        // at 165.
        canvas->drawImage(QPointF(m_areaRect.Right - m_pill.deviceIndependentSize().width() -
                                      m_flashNumRightMargin,
                                  m_areaRect.Top + m_flashNumTopMargin),
                          m_pill);
        return;
    }
    const bool pictured = m_flashPicture->HasGraphic();
    // The picture's own size, or 23 by 15 for the plain ellipse. The box sits in the area's upper
    // right corner and the margins then move it left and down.
    const QSize size = pictured ? m_flashPicture->Graphic().size() : QSize(23, 15);
    QRect box(m_areaRect.Right - size.width(), m_areaRect.Top, size.width(), size.height());
    box.translate(-m_flashNumRightMargin, m_flashNumTopMargin);

    canvas->save();
    if (pictured) {
        canvas->drawImage(box.topLeft(), m_flashPicture->DrawableImage());
    } else {
        canvas->setPen(Qt::NoPen);
        canvas->setBrush(ColorToQColor(clRed));
        canvas->drawEllipse(box);
    }
    // This look has a fixed font and white text; m_flashNumFont applies to the pill.
    QFont font(kBadgeFontName);
    font.setPointSize(9);
    canvas->setPen(ColorToQColor(clWhite));
    canvas->setBrush(Qt::NoBrush);
    drawCentredText(canvas, box, font, text);
    canvas->restore();
}

void TQzMenuItem::buildPill(qreal devicePixelRatio)
{
    const QString text = FlashNumText(m_flashNum);
    const QFont font = m_flashNumFont->toQFont();
    const QFontMetrics metrics(font, const_cast<QPaintDevice*>(measureDevice()));
    const int w8 = metrics.horizontalAdvance(QStringLiteral("8"));
    const int margin = m_flashNumInnerMargin;
    const int textHeight = metrics.height();
    // One digit more than the text holds leaves room for the round ends. With digits 7 wide, text
    // 16 high and margin 2, "5" gives 2 * 7 + 4 = 18 by 20 and is widened to a circle of 20, while
    // "99+" gives 4 * 7 + 4 = 32 by 20.
    int width = (text.length() + 1) * w8 + 2 * margin;
    int height = 2 * margin + textHeight;
    height = qMax(height, 2 * margin + w8);
    width = qMax(width, height);
    // A negative inner margin can bring the size down to nothing. The null image then makes
    // drawImage draw nothing.
    if (width <= 0 || height <= 0) {
        m_pill = QImage();
        return;
    }

    // Drawn at the screen's pixel density; width and height stay in device-independent pixels.
    QImage pill(qCeil(width * devicePixelRatio), qCeil(height * devicePixelRatio),
                QImage::Format_RGB32);
    // Must be set before the painter is opened, so that the drawing below can use
    // device-independent coordinates.
    pill.setDevicePixelRatio(devicePixelRatio);
    pill.fill(kPillKeyColor);
    {
        QPainter painter(&pill);
        // Shape antialiasing stays at its default, off. Blended edge pixels would no longer equal
        // the key colour and would remain as a fringe around the pill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorToQColor(m_flashBackColor));
        painter.drawRoundedRect(QRect(0, 0, width, height), height / 2.0, height / 2.0);
        painter.setPen(ColorToQColor(m_flashNumFont->Color()));
        painter.setBrush(Qt::NoBrush);
        drawCentredText(&painter, QRectF(0, 0, width, height), font, text);
    }
    // Transparent where the key colour is left.
    QImage transparent = pill.convertToFormat(QImage::Format_ARGB32);
    // The key with full alpha, 0xFF563412, is what untouched pixels hold after the conversion from
    // RGB32. The comparison is exact, so a back colour equal to the key would become transparent
    // too.
    const QRgb key = kPillKeyColor.rgb();
    for (int y = 0; y < transparent.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(transparent.scanLine(y));
        for (int x = 0; x < transparent.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    m_pill = transparent;
}

// =============================================================================================
// TQzMenus: collection and notification

TQzMenus::TQzMenus(TMenuControl* control) : m_control(control)
{
    init();
}

TQzMenus::TQzMenus(TQzMenus* ownerCollection, TQzMenuItem* ownerItem)
    : m_ownerCollection(ownerCollection), m_ownerItem(ownerItem)
{
    init();
}

// Common to both constructors. A change in the container is passed on as a change of look, not of
// structure. The notification component drops m_panel when the panel is removed elsewhere, so the
// level does not keep using a dead window.
void TQzMenus::init()
{
    m_container = std::make_unique<TMenuContainer>();
    m_container->OnChange = [this] { Changed(); };
    m_notification = std::make_unique<TNotificationComponent>();
    m_notification->OnNotification = [this](QObject* component, TOperation operation) {
        if (operation == opRemove && component == m_panel.data())
            m_panel = nullptr;
    };
}

// Creates the level's own defaults on first use, starting from the inherited ones if there are
// any. The returned object stays owned by this level.
TDefaultMenuStyles* TQzMenus::DefaultStyles() const
{
    if (!m_defaultStyles) {
        m_defaultStyles = std::make_unique<TDefaultMenuStyles>();
        // The exchange gives up the share in the inherited snapshot, as the own copy replaces it
        // from here on. OnChange is set after the copying, so that step triggers nothing.
        if (m_inheritedDefaults)
            m_defaultStyles->Assign(*std::exchange(m_inheritedDefaults, nullptr));
        // Drops just this level's reference. Sub-levels that already hold the snapshot keep it
        // unchanged.
        m_defaultStyles->OnChange = [this] { m_defaultsSnapshot.reset(); };
    }
    // The caller may change them.
    m_defaultsSnapshot.reset();
    return m_defaultStyles.get();
}

// Own defaults decide first, then inherited ones. With neither the answer is true, and
// defaultsSnapshot then returns null, which the item constructor skips.
bool TQzMenus::defaultsHereditary() const
{
    if (m_defaultStyles)
        return m_defaultStyles->Hereditary();
    return !m_inheritedDefaults || m_inheritedDefaults->Hereditary();
}

// A level without defaults of its own hands on the very object it inherited, so a whole branch can
// share one copy.
std::shared_ptr<const TDefaultMenuStyles> TQzMenus::defaultsSnapshot() const
{
    if (!m_defaultStyles)
        return m_inheritedDefaults;
    // Hereditary is a plain stored value, changed without a notice.
    if (!m_defaultsSnapshot || m_defaultsSnapshot->Hereditary() != m_defaultStyles->Hereditary()) {
        // A new copy is made instead of updating the old one, because items created earlier may
        // still share that one and must not see the change.
        auto copy = std::make_shared<TDefaultMenuStyles>();
        copy->Assign(*m_defaultStyles);
        m_defaultsSnapshot = std::move(copy);
    }
    return m_defaultsSnapshot;
}

TQzMenus::~TQzMenus()
{
    *m_alive = false;
    // Set first, so that removing the panel and the items sends no notices to an owner that may
    // itself be going away.
    m_destroying = true;
    delete m_panel.data();
    setHovered(nullptr);
    // Each item leaves the list before it is destroyed, last one first. Code reached from its
    // destructor therefore finds a collection that no longer contains it.
    while (!m_items.empty()) {
        std::unique_ptr<TQzMenuItem> doomed = std::move(m_items.back());
        m_items.pop_back();
    }
}

TQzMenuItem* TQzMenus::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

// The collection owns the item; the returned pointer is valid until Delete, Clear or the
// collection's end. The item is stored and bound before update(), so a handler that reacts to the
// notice already finds it in the list.
TQzMenuItem* TQzMenus::Add()
{
    auto* item = new TQzMenuItem(this);
    m_items.emplace_back(item);
    bindItem(item);
    update();
    return item;
}

void TQzMenus::bindItem(TQzMenuItem* item)
{
    item->m_onChange = [this](TQzMenuItem* sender) { Changed(sender); };
}

// Has to run before the item is freed, otherwise m_hovered would be left dangling.
void TQzMenus::forgetItem(TQzMenuItem* item)
{
    if (m_hovered == item)
        setHovered(nullptr);
}

// Takes the item out of the list, clears the hover, destroys it and then reports, so the owner
// lays out a consistent list. An index out of range is ignored without a notice.
void TQzMenus::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    std::unique_ptr<TQzMenuItem> doomed = std::move(m_items[std::size_t(index)]);
    m_items.erase(m_items.begin() + index);
    forgetItem(doomed.get());
    doomed.reset();
    update();
}

void TQzMenus::Clear()
{
    if (m_items.empty())
        return;
    // Bundles the notices of the single deletions into the one from EndUpdate.
    BeginUpdate();
    while (!m_items.empty())
        Delete(Count() - 1);
    EndUpdate();
}

void TQzMenus::ClearItems()
{
    Clear();
    setHovered(nullptr);
}

// Calls nest, and a notice goes out when the count is back at zero, even if nothing was changed in
// between. A surplus call does not push the count below zero.
void TQzMenus::EndUpdate()
{
    if (m_updateCount > 0)
        --m_updateCount;
    update();
}

// Reports a structural change, meaning that the list may have changed. m_busy holds notices back
// while Layout runs, for changes made there would otherwise ask for another layout from inside the
// current one.
void TQzMenus::update()
{
    if (m_destroying || m_busy || m_updateCount > 0)
        return;
    if (m_ownerNotify)
        m_ownerNotify(this, true);
}

void TQzMenus::Changed(TQzMenuItem*)
{
    // Within BeginUpdate/EndUpdate an item's change is folded into the notification EndUpdate
    // gives, which lays the level out and repaints it anyway.
    if (m_destroying || m_busy || m_updateCount > 0)
        return;
    if (m_ownerNotify)
        m_ownerNotify(this, false);
}

// The position counts pixels of slider travel, not of content; Layout converts it through m_ratio.
// With a limit of 108, a value of 150 becomes 108 and a negative one 0.
void TQzMenus::SetVerScrollPostion(int value)
{
    m_position = qBound(0, value, qMax(0, m_maxPosition));
    Changed();
}

TQzMenus* TQzMenus::TopLevel()
{
    TQzMenus* level = this;
    while (level->m_ownerCollection)
        level = level->m_ownerCollection;
    return level;
}

// Finds the window this level is shown in: the nearest popup panel at or above it, else the top
// level's control. A popup level whose panel does not exist yet falls through to its owner.
QWidget* TQzMenus::HostControl() const
{
    const TQzMenus* level = this;
    while (level) {
        if (level->IsPopupLevel() && level->m_panel)
            return level->m_panel;
        if (!level->m_ownerCollection)
            return level->m_control;
        level = level->m_ownerCollection;
    }
    return nullptr;
}

// =============================================================================================
// TQzMenus: queries

TQzMenuItem* TQzMenus::ItemAtPos(int x, int y) const
{
    const QPoint point(x, y);
    // Inline sub-levels are laid out in the same coordinates as their owners, so the point goes
    // down unchanged. Dividers and item margins lie outside the area rectangles and hit nothing.
    for (const auto& item : m_items) {
        if (!item->Visible())
            continue;
        if (PointInRect(item->AreaRect(), point))
            return item.get();
        if (item->Expanded())
            if (TQzMenuItem* hit = item->SubMenus()->ItemAtPos(x, y))
                return hit;
    }
    return nullptr;
}

// Goes down through every sub-level, collapsed and popup ones included. An item that cannot be
// selected ignores the call itself, but its sub-level is cleared all the same.
void TQzMenus::ClearSelection()
{
    BeginUpdate();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        TQzMenuItem* item = m_items[i].get();
        item->SetSelected(false);
        if (item->SubMenus()->Count() > 0)
            item->SubMenus()->ClearSelection();
    }
    EndUpdate();
}

// Closes the expanded items of this level. Whether deeper levels close with them is decided in
// SetExpanded by each sub-level's DeepCollapse.
void TQzMenus::CollapseAll()
{
    BeginUpdate();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Expanded())
            m_items[i]->SetExpanded(false);
    EndUpdate();
}

// A visible item counts if it takes up room, through a style size or a divider size other than
// zero. SetExpanded and the sub-menu sign depend on this answer.
bool TQzMenus::HasVisibleItems() const
{
    const int dividerSize = m_container->Divider()->Size();
    return std::any_of(m_items.begin(), m_items.end(), [dividerSize](const auto& item) {
        if (!item->Visible())
            return false;
        const TMenuStyle* style = item->CurrentStyle();
        return (style && style->Size() != 0) || (item->ShowDivider() && dividerSize != 0);
    });
}

// The length the level needs in its stacking direction, expanded inline sub-levels included. With
// 10 for the container's own spacing and three items of size 30 with margins of 1 and 1, it is 10
// + 3 * 32 = 106. The sums per item must stay in step with placeArea, placeDivider and
// placeSubLevel, as Layout decides about the scroll bar with this value.
int TQzMenus::ContentExtent() const
{
    const bool v = IsVertical();
    const TMenuContainer* c = m_container.get();
    int extent = along(v, c->Margins()) + along(v, c->Padding()) + borderAlong(v, c->Border());
    for (const auto& item : m_items) {
        if (!item->Visible())
            continue;
        if (const TMenuStyle* style = item->CurrentStyle())
            extent += along(v, style->Margins()) + style->Size();
        if (item->ShowDivider())
            extent += along(v, c->Divider()->Margins()) + c->Divider()->Size();
        if (item->SubMenus()->IsInline() && item->Expanded())
            extent += item->SubMenus()->ContentExtent();
    }
    return extent;
}

// The room an item needs across the stacking direction, that is its width in a vertical menu and
// its height in a horizontal one. Zero for a null item or one without a style.
int TQzMenus::MeasureItem(const TQzMenuItem* item) const
{
    const TMenuStyle* style = item ? item->CurrentStyle() : nullptr;
    if (!style)
        return 0;
    const bool v = IsVertical();
    const TMenuTitle* title = style->Title();
    const TMenuIcon* icon = style->Icon();

    const QFontMetrics metrics(title->Font()->toQFont(),
                               const_cast<QPaintDevice*>(measureDevice()));
    const int text = v ? metrics.horizontalAdvance(item->Title()) : metrics.height();
    const int titlePart = text + across(v, title->Margins()) + across(v, title->Padding()) +
                          borderAcross(v, title->Border());
    const int iconPart =
        across(v, icon->Margins()) + borderAcross(v, icon->Border()) + icon->Size();

    const bool sideBySide =
        style->GlyphLayout() == glGlyphLeft || style->GlyphLayout() == glGlyphRight;
    int size;
    // Parts beside each other add up in width but share the height, and stacked parts do the
    // opposite. A title part of 80 and an icon part of 24 need 104 in a vertical menu with the
    // icon at the left, and 80 with it on top.
    if (v)
        size = sideBySide ? titlePart + iconPart : qMax(titlePart, iconPart);
    else
        size = sideBySide ? qMax(titlePart, iconPart) : titlePart + iconPart;

    const TQzMenus* sub = item->SubMenus();
    const TSubMenuSign* sign = style->SubMenuSign();
    if (sub->HasVisibleItems() && sign->Visible()) {
        const TPopupPosion position = sub->MenuContainer()->PopupPosion();
        // Relies on the order of the TPopupPosition values: the up and down ones run to
        // ppDownRight, the left and right ones start at ppLeftUp. The sign counts here if it
        // stands beside the title in a vertical menu, or above or below it in a horizontal one.
        const bool signAcross = v ? position >= ppLeftUp : position <= ppDownRight;
        if (signAcross)
            size += across(v, sign->Margins()) + borderAcross(v, sign->Border());
    }
    return size + across(v, style->Margins()) + across(v, style->Padding()) +
           borderAcross(v, style->Border());
}

// =============================================================================================
// TQzMenus: layout

void TQzMenus::Layout(const TRect& rect)
{
    // Setting a scroll bar's state or an item's state below may raise change notices; the flag
    // keeps them from starting a layout within this one.
    FlagScope busy(m_busy);
    const TMenuContainer* c = m_container.get();
    const bool vertical = IsVertical();

    m_viewRect = DeflateByMargins(rect, c->Margins());
    TRect work = m_viewRect;
    m_scrollBarRect = TRect();
    m_vertShown = m_horzShown = false;

    // Scroll bar: shown when forced or when the content does not fit; cut from the work rect
    // unless it floats over the items.
    int extent = 0;
    TScrollBar* bar = vertical ? static_cast<TScrollBar*>(c->VertScrollBar())
                               : static_cast<TScrollBar*>(c->HorzScrollBar());
    if (bar->Visible()) {
        extent = ContentExtent();
        const int room = vertical ? RectHeight(work) : RectWidth(work);
        // Without AutoShow the bar is there even when everything fits, and is then given the
        // disabled state below.
        if (!bar->AutoShow() || room < extent) {
            (vertical ? m_vertShown : m_horzShown) = true;
            // A bar that is focused or held down keeps its state, so a layout in the middle of a
            // drag does not reset its look.
            if (bar->State() != sbsFocused && bar->State() != sbsDown)
                bar->SetState(room < extent ? sbsNormal : sbsDisabled);
            TRect strip = work;
            if (vertical) {
                // The strip holds the bar and its margins. A size of 10 with margins of 2 and 2
                // takes 14 from the work rectangle, and m_scrollBarRect gets back the 10 in the
                // middle.
                const int thickness = bar->Size() + MarginsWidth(bar->Margins());
                if (c->VertScrollBar()->ScrollBarPosition() == vpLeft) {
                    strip.Right = strip.Left + thickness;
                    if (!bar->Float())
                        work.Left = strip.Right;
                } else {
                    strip.Left = strip.Right - thickness;
                    if (!bar->Float())
                        work.Right = strip.Left;
                }
            } else {
                const int thickness = bar->Size() + MarginsHeight(bar->Margins());
                if (c->HorzScrollBar()->ScrollBarPosition() == hpTop) {
                    strip.Bottom = strip.Top + thickness;
                    if (!bar->Float())
                        work.Top = strip.Bottom;
                } else {
                    strip.Top = strip.Bottom - thickness;
                    if (!bar->Float())
                        work.Bottom = strip.Top;
                }
            }
            m_scrollBarRect = DeflateByMargins(strip, bar->Margins());
        }
    }

    if ((m_vertShown || m_horzShown) && m_position != 0) {
        // Position, limit and ratio are those computed by the last DrawScrollBar. At the limit the
        // exact overhang is used, because the truncated product could fall a pixel short of the
        // end. With a ratio of 2.78, position 50 moves the content by 138 pixels.
        const int view = vertical ? RectHeight(m_viewRect) : RectWidth(m_viewRect);
        const int offset =
            m_position == m_maxPosition ? extent - view : static_cast<int>(m_position * m_ratio);
        work = vertical ? OffsetRectY(work, -offset) : OffsetRectX(work, -offset);
    }

    const TRect content = DeflateByBorder(DeflateByMargins(work, c->Padding()), c->Border());
    TRect occupied = content;
    // The stack is the room still free and is open at its far end, so items keep their full size
    // beyond the visible part. An inline sub-level laid out in it also finds plenty of room and
    // needs no scroll bar of its own just because the view is small.
    TRect stack = content;
    bool laidOut = false;
    const TMenuItemAlign align = c->ItemAlign();
    const bool forward = align == miaTop || align == miaLeft;
    switch (align) {
    case miaTop:
        stack.Bottom = 10000;
        break;
    case miaBottom:
        stack.Top = -10000;
        break;
    case miaLeft:
        stack.Right = 10000;
        break;
    case miaRight:
        stack.Left = -10000;
        break;
    }
    const int count = Count();
    for (int n = 0; n < count; ++n) {
        // Bottom and right alignment place the last item first, at the outer edge, so the items
        // still read from top to bottom or left to right. Hidden items pass through layoutItem
        // too, which empties their rectangles.
        TQzMenuItem* item = m_items[std::size_t(forward ? n : count - 1 - n)].get();
        layoutItem(item, stack);
        if (!item->Visible())
            continue;
        laidOut = true;
        switch (align) {
        case miaTop:
            occupied.Bottom = item->m_itemRect.Bottom;
            break;
        case miaBottom:
            occupied.Top = item->m_itemRect.Top;
            break;
        case miaLeft:
            occupied.Right = item->m_itemRect.Right;
            break;
        case miaRight:
            occupied.Left = item->m_itemRect.Left;
            break;
        }
    }
    // The extent actually used, widened again by the padding and border taken off before. It stays
    // empty without a visible item, which placeSubLevel checks, and DrawScrollBar takes its length
    // as the content length.
    m_menuRect =
        laidOut ? InflateByBorder(InflateByMargins(occupied, c->Padding()), c->Border()) : TRect();
}

// The placing steps each cut their share from the near end of work, so the next part or item
// starts where the last one stopped. m_itemRect starts as the whole remaining room and has its far
// edge pulled in by each step.
void TQzMenus::layoutItem(TQzMenuItem* item, TRect& work)
{
    item->clearRects();
    if (!item->Visible())
        return;
    item->m_itemRect = work;
    const TMenuDivider* divider = m_container->Divider();
    // Begin and end follow the stacking direction: with bottom alignment, a divider at the
    // beginning lies below its item.
    if (item->ShowDivider() && divider->DividerPosion() == dpBegin)
        placeDivider(item, work);
    // The inline sub-level always lies below or right of its item's area.
    const TMenuItemAlign align = m_container->ItemAlign();
    if (align == miaBottom || align == miaRight) {
        placeSubLevel(item, work);
        placeArea(item, work);
    } else {
        placeArea(item, work);
        placeSubLevel(item, work);
    }
    if (item->ShowDivider() && divider->DividerPosion() == dpEnd)
        placeDivider(item, work);
    layoutParts(item);
}

// Reserves size plus margins; layoutParts takes the margins off later. With top alignment, work
// starting at 100, size 30 and margins of 2 and 2, the area is 100 to 134 and work goes on at 134.
// Without a style nothing is used up.
void TQzMenus::placeArea(TQzMenuItem* item, TRect& work)
{
    const TMenuStyle* style = item->CurrentStyle();
    if (!style)
        return;
    const bool v = IsVertical();
    const int size = style->Size() + along(v, style->Margins());
    TRect area = work;
    switch (m_container->ItemAlign()) {
    case miaTop:
        area.Bottom = area.Top + size;
        item->m_itemRect.Bottom = work.Top = area.Bottom;
        break;
    case miaBottom:
        area.Top = area.Bottom - size;
        item->m_itemRect.Top = work.Bottom = area.Top;
        break;
    case miaLeft:
        area.Right = area.Left + size;
        item->m_itemRect.Right = work.Left = area.Right;
        break;
    case miaRight:
        area.Left = area.Right - size;
        item->m_itemRect.Left = work.Right = area.Left;
        break;
    }
    item->m_areaRect = area;
}

void TQzMenus::placeDivider(TQzMenuItem* item, TRect& work)
{
    const TMenuDivider* divider = m_container->Divider();
    const TMargins* m = divider->Margins();
    TRect rect = DeflateByMargins(work, m);
    switch (m_container->ItemAlign()) {
    case miaTop:
        rect.Bottom = rect.Top + divider->Size();
        // The far margin is added back so that the next part keeps its distance. From 100 with
        // margins of 3 and 4 and a size of 1, the divider lies at 103 to 104 and work continues at
        // 108.
        item->m_itemRect.Bottom = work.Top = rect.Bottom + m->Bottom();
        break;
    case miaBottom:
        rect.Top = rect.Bottom - divider->Size();
        item->m_itemRect.Top = work.Bottom = rect.Top - m->Top();
        break;
    case miaLeft:
        rect.Right = rect.Left + divider->Size();
        item->m_itemRect.Right = work.Left = rect.Right + m->Right();
        break;
    case miaRight:
        rect.Left = rect.Right - divider->Size();
        item->m_itemRect.Left = work.Right = rect.Left - m->Left();
        break;
    }
    item->m_dividerRect = rect;
}

void TQzMenus::placeSubLevel(TQzMenuItem* item, TRect& work)
{
    TQzMenus* sub = item->SubMenus();
    if (!sub->IsInline() || !item->Expanded())
        return;
    // The sub-level gets the whole remaining room, and its MenuRect then tells how much it used.
    // That rectangle lies inside the container's margins, so the far margin is added when work is
    // moved on.
    sub->Layout(work);
    const TRect menu = sub->MenuRect();
    const TMargins* m = sub->MenuContainer()->Margins();
    if (RectWidth(menu) > 0 && RectHeight(menu) > 0) {
        switch (m_container->ItemAlign()) {
        case miaTop:
            item->m_itemRect.Bottom = work.Top = menu.Bottom + m->Bottom();
            break;
        case miaBottom:
            item->m_itemRect.Top = work.Bottom = menu.Top - m->Top();
            break;
        case miaLeft:
            item->m_itemRect.Right = work.Left = menu.Right + m->Right();
            break;
        case miaRight:
            item->m_itemRect.Left = work.Right = menu.Left - m->Left();
            break;
        }
    } else if (item->State() == misExpanded) {
        // Nothing was laid out below the item, so it does not keep the expanded look.
        item->setState(misNormal);
    }
    // Layout had set the view to the open-ended room. Cut to the menu, it limits the container
    // background that Paint draws to the part in use.
    sub->m_viewRect = menu;
}

void TQzMenus::layoutParts(TQzMenuItem* item)
{
    const TMenuStyle* style = item->CurrentStyle();
    if (!style)
        return;
    // Up to here the area included the style's margins. Taking them off changes the stored
    // rectangle, so this may run once per placeArea.
    item->m_areaRect = DeflateByMargins(item->m_areaRect, style->Margins());
    TRect rest =
        DeflateByMargins(DeflateByBorder(item->m_areaRect, style->Border()), style->Padding());

    const TSubMenuSign* sign = style->SubMenuSign();
    if (sign->Visible() && item->SubMenus()->HasVisibleItems()) {
        const TMargins* m = sign->Margins();
        TRect s = DeflateByMargins(rest, m);
        // The sign takes the side on which the popup opens, before icon and title share the rest.
        // In a width of 100 with ppRightUp, size 10 and margins of 4 and 4, it lies at 86 to 96
        // and the rest ends at 82.
        switch (item->SubMenus()->MenuContainer()->PopupPosion()) {
        case ppUpLeft:
        case ppUpRight:
            s.Bottom = s.Top + sign->Size();
            rest.Top = s.Bottom + m->Bottom();
            break;
        case ppDownLeft:
        case ppDownRight:
            s.Top = s.Bottom - sign->Size();
            rest.Bottom = s.Top - m->Top();
            break;
        case ppLeftUp:
        case ppLeftDown:
            s.Right = s.Left + sign->Size();
            rest.Left = s.Right + m->Right();
            break;
        case ppRightUp:
        case ppRightDown:
            s.Left = s.Right - sign->Size();
            rest.Right = s.Left - m->Left();
            break;
        }
        item->m_signRect = s;
    }

    const TMenuIcon* icon = style->Icon();
    const TMenuTitle* title = style->Title();
    if (icon->Visible()) {
        const TMargins* im = icon->Margins();
        const TMargins* tm = title->Margins();
        TRect i = DeflateByMargins(rest, im);
        TRect t = DeflateByMargins(rest, tm);
        // The icon takes its size from one side, and the title's edge facing it moves past both
        // margins. From 0, with icon margins of 2, size 16 and title margins of 3, the icon spans
        // 2 to 18 and the title starts at 18 + 2 + 3 = 23.
        switch (style->GlyphLayout()) {
        case glGlyphLeft:
            i.Right = i.Left + icon->Size();
            t.Left = i.Right + im->Right() + tm->Left();
            break;
        case glGlyphRight:
            i.Left = i.Right - icon->Size();
            t.Right = i.Left - im->Left() - tm->Right();
            break;
        case glGlyphTop:
            i.Bottom = i.Top + icon->Size();
            t.Top = i.Bottom + im->Bottom() + tm->Top();
            break;
        case glGlyphBottom:
            i.Top = i.Bottom - icon->Size();
            t.Bottom = i.Top - im->Top() - tm->Bottom();
            break;
        }
        if (title->Visible())
            item->m_titleRect = t;
        // The padding comes off after the title was placed, so it shrinks the picture without
        // moving the text.
        item->m_iconRect = DeflateByMargins(i, icon->Padding());
    } else if (title->Visible()) {
        item->m_titleRect = DeflateByMargins(rest, title->Margins());
    }
}

// =============================================================================================
// TQzMenus: painting

void TQzMenus::Paint(QPainter* canvas)
{
    if (!canvas)
        return;
    // The background fills the view, the items follow, and the scroll bars come last so that a
    // floating bar lies on top of the items.
    m_container->Draw(canvas, m_viewRect);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->Paint(canvas);
    if (m_vertShown)
        DrawScrollBar(canvas, m_container->VertScrollBar(),
                      m_container->VertScrollBar()->SliderMinHeight());
    if (m_horzShown)
        DrawScrollBar(canvas, m_container->HorzScrollBar(),
                      m_container->HorzScrollBar()->SliderMinWidth());
}

// Besides painting, this computes the slider length, the position limit and the ratio that
// SetVerScrollPostion and the next Layout work with. It must run after Layout, whose menu, view
// and bar rectangles it reads.
void TQzMenus::DrawScrollBar(QPainter* canvas, TScrollBar* bar, int minimumSliderLength)
{
    // Cleared ahead of the early returns, so a bar that is not drawn leaves no slider or arrow
    // rectangles from an earlier painting.
    m_sliderRect = m_firstArrowRect = m_lastArrowRect = TRect();
    if (!canvas || !bar)
        return;
    const bool vertical = dynamic_cast<TVertScrollBar*>(bar) != nullptr;
    const TScrollBarStyle* style = bar->StateStyle();
    const TSlider* slider = style->Slider();
    const TScrollArrow* first = style->FirstArrow();
    const TScrollArrow* last = style->LastArrow();
    const TRect track =
        DeflateByBorder(DeflateByMargins(m_scrollBarRect, style->Padding()), style->Border());
    TRect sliderRect = track, firstRect = track, lastRect = track;

    const int firstLength =
        along(vertical, first->Margins()) + first->Size() + borderAlong(vertical, first->Border());
    const int lastLength =
        along(vertical, last->Margins()) + last->Size() + borderAlong(vertical, last->Border());
    const int menuLength = vertical ? RectHeight(m_menuRect) : RectWidth(m_menuRect);
    const int viewLength = vertical ? RectHeight(m_viewRect) : RectWidth(m_viewRect);
    int firstEnd, lastStart;
    if (vertical) {
        firstEnd = firstRect.Bottom = track.Top + firstLength;
        lastStart = lastRect.Top = track.Bottom - lastLength;
    } else {
        firstEnd = firstRect.Right = track.Left + firstLength;
        lastStart = lastRect.Left = track.Right - lastLength;
    }
    const int travel = lastStart - firstEnd;
    // Without content or room there is nothing to scroll: no bar is drawn and the menu rests
    // at its start.
    if (menuLength <= 0 || travel <= 0) {
        m_maxPosition = 0;
        m_position = 0;
        m_ratio = 1.0;
        return;
    }
    // The slider takes the share of the travel that the view has of the content: travel 180, view
    // 200 and content 500 give 72. The product is formed in 64 bits to avoid overflow, and the
    // minimum keeps the slider large enough for long menus.
    const int sliderLength =
        qMax(static_cast<int>(qint64(travel) * viewLength / menuLength), minimumSliderLength);
    m_maxPosition = travel - sliderLength;
    // The slider would fill the track, either because the content fits or because the minimum
    // length leaves no play. The reset also avoids dividing by zero in the ratio below.
    if (sliderLength >= travel) {
        m_maxPosition = 0;
        m_position = 0;
        m_ratio = 1.0;
        return;
    }
    // The content or the track may have shrunk since the position was set.
    m_position = qBound(0, m_position, m_maxPosition);
    // Content pixels per pixel of slider travel. Continuing the example, (500 - 200) / (180 - 72)
    // is about 2.78.
    m_ratio = double(menuLength - viewLength) / (travel - sliderLength);
    if (vertical) {
        sliderRect.Top = firstEnd + m_position;
        // The slider's margins are added here and taken off again for m_sliderRect, which thus
        // keeps the computed length.
        sliderRect.Bottom = sliderRect.Top + sliderLength + MarginsHeight(slider->Margins());
    } else {
        sliderRect.Left = firstEnd + m_position;
        sliderRect.Right = sliderRect.Left + sliderLength + MarginsWidth(slider->Margins());
    }
    m_sliderRect = DeflateByMargins(sliderRect, slider->Margins());
    m_firstArrowRect = DeflateByMargins(firstRect, first->Margins());
    m_lastArrowRect = DeflateByMargins(lastRect, last->Margins());

    const TVertScrollBar* vbar = m_container->VertScrollBar();
    const THorzScrollBar* hbar = m_container->HorzScrollBar();
    // A bar that hides without the mouse skips just the drawing. This test has to stay below the
    // computations, since scrolling needs the range and the rectangles even while the bar is
    // hidden.
    const bool drawn = (m_vertShown && (!vbar->HideOnLoseFocus() || m_mouseInside)) ||
                       (m_horzShown && (!hbar->HideOnLoseFocus() || m_mouseInside));
    if (!drawn)
        return;
    style->Draw(canvas, m_scrollBarRect);
    slider->Draw(canvas, m_sliderRect);
    first->Draw(canvas, m_firstArrowRect);
    last->Draw(canvas, m_lastArrowRect);
}

} // namespace f_MenuBar
