/*
 * Computes where child controls go inside a container with margins and padding, and keeps a scroll
 * bar's range, look and position in step with a QScrollArea. A change of align, anchors or margins
 * asks the parent container to realign; a change of padding or size realigns the container itself.
 * Realign gathers the children as plain values, AlignChildren computes rectangles without touching
 * a widget, and the changed ones are then applied. On the scrolling side, requests of the real bar
 * pass through HandleScroll into SetPosition, which clamps and writes the value back, while Update
 * recomputes range, page and visibility in an order that matters.
 */
#include "uikit/vundControls.h"

#include <QElapsedTimer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace vundControls {

// Reads the Requested values rather than the geometry, so between BeginBoundsUpdate and
// EndBoundsUpdate it reports the pending bounds. A child at (10, 10) of 100 by 20 with margins of
// 3 gives 7, 7, 106 and 26 for indexes 0 to 3.
int TVundMargins::OuterBound(int index) const
{
    if (!m_control)
        return 0;
    const TVundCustomControl* c = m_control;
    const bool withMargins = c->parentWidget() != nullptr;
    switch (index) {
    case 0:
        return c->RequestedLeft() - (withMargins ? Left() : 0);
    case 1:
        return c->RequestedTop() - (withMargins ? Top() : 0);
    case 2:
        return c->RequestedWidth() + (withMargins ? Left() + Right() : 0);
    case 3:
        return c->RequestedHeight() + (withMargins ? Top() + Bottom() : 0);
    default:
        return 0;
    }
}

// The inverse of OuterBound: the margins come off the rectangle only when there is a parent, so
// reading the four outer values and passing them back leaves the bounds as they were. Margins
// wider than the rectangle give a negative size, which TVundCustomControl::SetBounds raises to 0.
void TVundMargins::SetOuterBounds(int left, int top, int width, int height)
{
    if (!m_control)
        return;
    if (m_control->parentWidget())
        m_control->SetBounds(left + Left(), top + Top(), width - Left() - Right(),
                             height - Top() - Bottom());
    else
        m_control->SetBounds(left, top, width, height);
}

namespace {

// The anchors that an alignment implies by itself. positionChild compares a child's anchors with
// these to tell whether the child needs an anchoring step of its own before it is aligned.
TAnchors naturalAnchors(TAlign align)
{
    switch (align) {
    case alTop:
        return akLeft | akTop | akRight;
    case alBottom:
        return akLeft | akRight | akBottom;
    case alLeft:
        return akLeft | akTop | akBottom;
    case alRight:
        return akRight | akTop | akBottom;
    case alClient:
        return akLeft | akTop | akRight | akBottom;
    default:
        return akLeft | akTop;
    }
}

// Keeps a child's distances to the anchored edges along one axis as the container goes from
// `reference` to `current`; anchored to neither edge, its centre keeps its relative place.
void anchorAxis(int& start, int& length, bool nearEdge, bool farEdge, int current, int reference)
{
    // With reference 200 and current 260: anchored to both edges, length 180 becomes 240; to the
    // far edge only, start 150 becomes 210. Anchored to neither, start 80 and length 40 have their
    // centre at 100, which moves to 130, so start becomes 110. The near edge alone changes
    // nothing. The last case divides by reference, so the caller must rule out 0.
    if (nearEdge && farEdge)
        length = current - (reference - length);
    else if (farEdge)
        start = current - (reference - start);
    else if (!nearEdge)
        start = qRound((start + length / 2) * double(current) / reference) - length / 2;
}

// Whether child `c` goes before list member `l` among the children stacked against one edge.
bool placedBefore(TAlign align, const QRect& c, const QRect& l)
{
    // Decides ties as well: with equal tops or lefts the earlier child stays first, while with
    // equal bottoms or rights the later child goes first and so ends up nearer the edge. Client,
    // custom and free children keep their list order, since the default answers false.
    switch (align) {
    case alTop:
        return c.top() < l.top();
    case alBottom:
        return c.bottom() >= l.bottom();
    case alLeft:
        return c.left() < l.left();
    case alRight:
        return c.right() >= l.right();
    default:
        return false;
    }
}

QSize limited(const TAlignedChild& child, QSize size)
{
    // The order settles conflicts: a maximum below the minimum wins, and the last step keeps the
    // result from going below 0 when margins exceed the slot.
    return size.expandedTo(child.MinimumSize).boundedTo(child.MaximumSize).expandedTo({0, 0});
}

// The part of the client area still free for the children placed next.
struct TFreeArea
{
    // Right and Bottom are exclusive, left plus width and top plus height, unlike QRect::right()
    // and bottom(). Widths are therefore plain differences, without a correction of 1.
    int Left;
    int Top;
    int Right;
    int Bottom;
};

// Works in two stages: anchoring adjusts the old bounds to the container's new size, then
// alignment cuts a slot from the free area and puts the child inside it. Both bounds and free are
// updated in place, so the order of calls decides what each later child gets.
void positionChild(const TAlignedChild& child, TAlign align, QRect& bounds, TFreeArea& free,
                   QSize current, QSize reference)
{
    // An aligned child with anchors other than its natural ones is anchored first, because the
    // alignment still uses its own size across the edge. A top child also anchored to the bottom,
    // for instance, gets its new height here, and that height becomes its slot below.
    if (align == alNone || child.Anchors != naturalAnchors(align)) {
        // A reference with a 0 part means there is no earlier size to measure distances from, as
        // on a container's first alignment, and it would also be a zero divisor in anchorAxis. The
        // child then keeps its present bounds for this step.
        if (child.Anchors != (akLeft | akTop) && reference.width() > 0 && reference.height() > 0) {
            int x = bounds.x(), width = bounds.width(), y = bounds.y(), height = bounds.height();
            anchorAxis(x, width, child.Anchors & akLeft, child.Anchors & akRight, current.width(),
                       reference.width());
            anchorAxis(y, height, child.Anchors & akTop, child.Anchors & akBottom, current.height(),
                       reference.height());
            bounds = QRect(QPoint(x, y), limited(child, {width, height}));
        }
        if (align == alNone)
            return;
    }
    const QRect box = bounds.marginsAdded(child.Margins);
    // The slot spans the free area except in the direction where the child brings its own size:
    // width for left and right, height for top and bottom, both for custom. When earlier children
    // have used up more than there was, the difference is negative and the child's own margin box
    // is used instead.
    int slotWidth = free.Right - free.Left;
    if (slotWidth < 0 || align == alLeft || align == alRight || align == alCustom)
        slotWidth = box.width();
    int slotHeight = free.Bottom - free.Top;
    if (slotHeight < 0 || align == alTop || align == alBottom || align == alCustom)
        slotHeight = box.height();
    int left = free.Left;
    int top = free.Top;
    switch (align) {
    case alTop:
        free.Top += slotHeight;
        break;
    case alBottom:
        free.Bottom -= slotHeight;
        top = free.Bottom;
        break;
    case alLeft:
        free.Left += slotWidth;
        break;
    case alRight:
        free.Right -= slotWidth;
        left = free.Right;
        break;
    case alCustom:
        left = box.left();
        top = box.top();
        break;
    default:
        break;
    }
    // The margins lie inside the slot; a size limit may leave the child smaller or larger.
    const QMargins& m = child.Margins;
    const QSize size =
        limited(child, {slotWidth - m.left() - m.right(), slotHeight - m.top() - m.bottom()});
    bounds = QRect(QPoint(left + m.left(), top + m.top()), size);
    // The slot was taken from the free area before the size limits were known, so the difference
    // is settled now. A top child of height 20 with margins of 2 takes a slot of 24; if its
    // minimum height is 30, it really fills 34, and free.Top moves on by another 10 for the next
    // child.
    const int actualWidth = size.width() + m.left() + m.right();
    const int actualHeight = size.height() + m.top() + m.bottom();
    switch (align) {
    case alTop:
        free.Top += actualHeight - slotHeight;
        break;
    case alBottom:
        free.Bottom += slotHeight - actualHeight;
        break;
    case alLeft:
        free.Left += actualWidth - slotWidth;
        break;
    case alRight:
        free.Right += slotWidth - actualWidth;
        break;
    case alClient:
        free.Right += slotWidth - actualWidth;
        free.Bottom += slotHeight - actualHeight;
        break;
    default:
        break;
    }
}

} // namespace

// Returns one rectangle for each child, in the order of the input, whatever order they are placed
// in. Children skipped below keep their old bounds in the result, so the caller can match by
// index.
std::vector<QRect> AlignChildren(const std::vector<TAlignedChild>& children, const QRect& client,
                                 QSize current, QSize reference)
{
    std::vector<QRect> bounds;
    for (const TAlignedChild& child : children)
        bounds.push_back(child.Bounds);
    const bool anyPlaced = std::any_of(children.begin(), children.end(), [](const auto& c) {
        return c.Align != alNone || c.Anchors != (akLeft | akTop);
    });
    if (!anyPlaced)
        return bounds;
    TFreeArea free{client.left(), client.top(), client.left() + client.width(),
                   client.top() + client.height()};
    // The order is the layout rule: top and bottom children take the full width, left and right
    // ones share the height that remains, and client children get the rest. In a client area of
    // 200 by 100, a top child of height 20 and a left child of width 50 leave a client child (50,
    // 20) with a size of 150 by 80.
    for (const TAlign align : {alTop, alBottom, alLeft, alRight, alClient, alCustom, alNone}) {
        std::vector<size_t> order;
        for (size_t i = 0; i < children.size(); ++i) {
            // Hidden aligned children take no space. Hidden free children are still processed, so
            // that their anchored distances stay right for when they are shown again.
            if (children[i].Align != align || (align != alNone && !children[i].Visible))
                continue;
            const QRect box = bounds[i].marginsAdded(children[i].Margins);
            // Insertion sort on the margin boxes, using the bounds from before this pass placed
            // anything. The present position of a child thus decides its place in the stack, and
            // moving it past a neighbour swaps the two.
            const auto before = std::find_if(order.begin(), order.end(), [&](size_t j) {
                return placedBefore(align, box, bounds[j].marginsAdded(children[j].Margins));
            });
            order.insert(before, i);
        }
        for (const size_t i : order)
            positionChild(children[i], align, bounds[i], free, current, reference);
    }
    return bounds;
}

TVundCustomControl::TVundCustomControl(QWidget* parent)
    : QWidget(parent), m_margins(std::make_unique<TVundMargins>(this)),
      m_padding(std::make_unique<TVundPadding>(this))
{
    // A padding change concerns this control's own children, so the contents margins are set
    // before they are placed again. A margin change concerns this control's place among its
    // siblings, so the parent does the work.
    m_padding->OnChange = [this] {
        ApplyClientMargins();
        Realign();
    };
    m_margins->OnChange = [this] { realignParent(); };
}

TVundCustomControl::~TVundCustomControl() = default;

QMargins TVundCustomControl::ClientMargins() const
{
    return {m_padding->Left(), m_padding->Top(), m_padding->Right(), m_padding->Bottom()};
}

// During a bounds update only the request is stored and the widget stays put. Otherwise unchanged
// bounds are dropped, which spares a needless geometry call.
void TVundCustomControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, qMax(0, width), qMax(0, height));
    if (m_updating > 0) {
        m_requested = bounds;
        return;
    }
    if (bounds != geometry())
        setGeometry(bounds);
}

void TVundCustomControl::BeginBoundsUpdate()
{
    // Updates nest through the counter, and only the outermost call takes the snapshot. Starting
    // from the present geometry means that parts not set during the update keep their values.
    if (m_updating++ == 0)
        m_requested = geometry();
}

void TVundCustomControl::EndBoundsUpdate()
{
    if (m_updating == 0)
        return;
    // The counter has to reach 0 before SetBounds runs, or SetBounds would only store the request
    // again. An End without a Begin is ignored above, so the counter can't go negative.
    if (--m_updating == 0)
        SetBounds(m_requested.x(), m_requested.y(), m_requested.width(), m_requested.height());
}

// Like the three setters after it, changes one part and leaves the others: during an update in the
// stored rectangle, where moveLeft keeps the width, otherwise on the widget at once.
void TVundCustomControl::SetRequestedLeft(int value)
{
    if (m_updating > 0)
        m_requested.moveLeft(value);
    else
        move(value, y());
}

void TVundCustomControl::SetRequestedTop(int value)
{
    if (m_updating > 0)
        m_requested.moveTop(value);
    else
        move(x(), value);
}

void TVundCustomControl::SetRequestedWidth(int value)
{
    if (m_updating > 0)
        m_requested.setWidth(value);
    else
        resize(value, height());
}

void TVundCustomControl::SetRequestedHeight(int value)
{
    if (m_updating > 0)
        m_requested.setHeight(value);
    else
        resize(width(), value);
}

void TVundCustomControl::SetAlignWithMargins(bool value)
{
    if (value == m_alignWithMargins)
        return;
    m_alignWithMargins = value;
    Realign();
}

void TVundCustomControl::SetAlign(TAlign value)
{
    if (value == m_align)
        return;
    m_align = value;
    realignParent();
}

void TVundCustomControl::SetAnchors(TAnchors value)
{
    if (value == m_anchors)
        return;
    m_anchors = value;
    realignParent();
}

void TVundCustomControl::realignParent()
{
    // A parent of another type places its children by its own means, so the cast fails and nothing
    // is done; the same holds without a parent.
    if (auto* container = dynamic_cast<TVundCustomControl*>(parentWidget()))
        container->Realign();
}

// Takes a snapshot of the direct children, has AlignChildren compute the new bounds and applies
// the differences. The widget list and the result are matched by index, so every widget must get
// an entry, even one that is not a TVundCustomControl and keeps the default alignment and anchors.
void TVundCustomControl::Realign()
{
    if (!m_alignWithMargins)
        return;
    const QList<QWidget*> widgets = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<TAlignedChild> children;
    children.reserve(size_t(widgets.size()));
    for (QWidget* widget : widgets) {
        TAlignedChild child;
        child.Bounds = widget->geometry();
        // isHidden rather than isVisible: children of a container not yet shown are not visible,
        // but they still need their place.
        child.Visible = !widget->isHidden();
        child.MinimumSize = widget->minimumSize();
        child.MaximumSize = widget->maximumSize();
        if (const auto* control = dynamic_cast<const TVundCustomControl*>(widget)) {
            const TVundMargins& m = *control->Margins();
            child.Align = control->m_align;
            child.Anchors = control->m_anchors;
            child.Margins = QMargins(m.Left(), m.Top(), m.Right(), m.Bottom());
        }
        children.push_back(child);
    }
    const QRect client = AdjustClientRect(rect());
    const std::vector<QRect> placed = AlignChildren(children, client, client.size(), m_alignedSize);
    // Stored only after the placement, which needs the previous size as its reference. Anchored
    // children would not follow the container if the new size were stored first.
    m_alignedSize = client.size();
    for (qsizetype i = 0; i < widgets.size(); ++i)
        if (widgets[i]->geometry() != placed[size_t(i)])
            widgets[i]->setGeometry(placed[size_t(i)]);
}

void TVundCustomControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Realign();
}

void TVundCustomControl::ScrollChildren(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(child->pos() + QPoint(dx, dy));
}

QList<int> SmoothScrollSteps(int total, int steps)
{
    // Ten pixels in 4 parts give 2, 2, 2, 2 and a last move of 2; three pixels give four zeros and
    // then 3. The sum equals a positive total, and steps must be above 0 because it is the
    // divisor.
    QList<int> moves(steps, total / steps);
    if (total % steps > 0)
        moves.append(total % steps);
    return moves;
}

QString FlatScrollBarStyleSheet(const TFlatBarLook& look, int styleExtent)
{
    const bool vertical = look.Kind == sbVertical;
    const QString bar =
        vertical ? QStringLiteral("QScrollBar:vertical") : QStringLiteral("QScrollBar:horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
    const QString orientation =
        vertical ? QStringLiteral(":vertical") : QStringLiteral(":horizontal");
    const QString minimumLength = QStringLiteral("min-") + along;
    // Each rule is written only for a size above 0, so a regular look without sizes yields an
    // empty sheet and leaves the drawing to the platform style.
    if (look.Style == fbRegular) {
        QString sheet;
        if (look.Size > 0)
            sheet += QStringLiteral("%1 { %2: %3px; }\n").arg(bar, across).arg(look.Size);
        if (look.ButtonSize > 0)
            sheet +=
                QStringLiteral("QScrollBar::add-line%1, QScrollBar::sub-line%1 { %2: %3px; }\n")
                    .arg(orientation, along)
                    .arg(look.ButtonSize);
        if (look.ThumbSize > 0)
            sheet += QStringLiteral("QScrollBar::handle%1 { %2: 10px; }\n")
                         .arg(orientation, minimumLength);
        return sheet;
    }
    // Flat: one-colour track, a darker thumb and buttons without a raised edge; the hot-track
    // look lights the thumb and the button under the mouse.
    const int size = look.Size > 0 ? look.Size : styleExtent;
    const int button = look.ButtonSize > 0 ? look.ButtonSize : styleExtent;
    const QString track = look.Color.name();
    const QString thumb = look.Color.darker(140).name();
    const QString face = look.Color.darker(115).name();
    // The hot colour is darker than the thumb's, 170 against 140, so the part under the mouse
    // stands out by deepening.
    const QString lit = look.Color.darker(170).name();
    QString sheet;
    // The margin at both ends keeps the thumb clear of the arrow buttons, which the later rule
    // places there through subcontrol-origin: margin. With a button length of 17, a vertical bar
    // gets a margin of 17px 0 17px 0, so both rules must use the same button value.
    sheet += QStringLiteral("%1 { background: %2; border: none; %3: %4px; margin: %5; }\n")
                 .arg(bar, track, across)
                 .arg(size)
                 .arg(vertical ? QStringLiteral("%1px 0 %1px 0").arg(button)
                               : QStringLiteral("0 %1px 0 %1px").arg(button));
    // ThumbSize acts as a switch here: any value above 0 gives a minimum of 10. Otherwise half the
    // button counts, but at least 8, so a button of 30 gives 15 and one of 12 gives 8.
    sheet += QStringLiteral("QScrollBar::handle%1 { background: %2; border: none; %3: %4px; }\n")
                 .arg(orientation, thumb, minimumLength)
                 .arg(look.ThumbSize > 0 ? 10 : qMax(8, button / 2));
    sheet += QStringLiteral("QScrollBar::add-line%1, QScrollBar::sub-line%1 { background: %2; "
                            "border: none; %3: %4px; subcontrol-origin: margin; }\n")
                 .arg(orientation, face, along)
                 .arg(button);
    sheet += QStringLiteral("QScrollBar::sub-line%1 { subcontrol-position: %2; }\n"
                            "QScrollBar::add-line%1 { subcontrol-position: %3; }\n")
                 .arg(orientation, vertical ? QStringLiteral("top") : QStringLiteral("left"),
                      vertical ? QStringLiteral("bottom") : QStringLiteral("right"));
    const auto directions = vertical ? QStringList{QStringLiteral("up"), QStringLiteral("down")}
                                     : QStringList{QStringLiteral("left"), QStringLiteral("right")};
    for (const QString& direction : directions)
        sheet += QStringLiteral("QScrollBar::%1-arrow%2 { image: url(:/uikit/arrow_%1.png); }\n")
                     .arg(direction, orientation);
    sheet +=
        QStringLiteral("QScrollBar::add-page%1, QScrollBar::sub-page%1 { background: none; }\n")
            .arg(orientation);
    if (look.Style == fbHotTrack)
        sheet += QStringLiteral("QScrollBar::handle%1:hover, QScrollBar::add-line%1:hover, "
                                "QScrollBar::sub-line%1:hover { background: %2; }\n")
                     .arg(orientation, lit);
    return sheet;
}

// The owner must not be null, since bar() is used at once. The connections have the real bar as
// their context and use this object in their handlers, so it must stay alive as long as the bar
// can send signals.
TVundScrollBar::TVundScrollBar(QScrollArea* owner, TScrollBarKind kind)
    : m_owner(owner), m_kind(kind)
{
    QScrollBar* own = bar();
    own->setTracking(m_tracking);
    applyLook();
    // Every request of the real bar goes through HandleScroll; its own arithmetic is undone.
    QObject::connect(own, &QAbstractSlider::actionTriggered, own, [this](int action) {
        QScrollBar* b = bar();
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            HandleScroll(scLineUp, 0);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            HandleScroll(scLineDown, 0);
            break;
        case QAbstractSlider::SliderPageStepSub:
            HandleScroll(scPageUp, 0);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            HandleScroll(scPageDown, 0);
            break;
        case QAbstractSlider::SliderToMinimum:
            HandleScroll(scTop, 0);
            break;
        case QAbstractSlider::SliderToMaximum:
            HandleScroll(scBottom, 0);
            break;
        case QAbstractSlider::SliderMove:
            // Without tracking the thumb moves alone; the release places the content.
            if (b->isSliderDown() && !m_tracking)
                return;
            HandleScroll(scTrack, b->sliderPosition());
            break;
        default:
            return;
        }
        // Qt has already moved the slider position by its own step but not yet taken it over as
        // the value. Putting m_position back here makes the value end where HandleScroll placed
        // it, and not a step further.
        b->setSliderPosition(m_position);
    });
    QObject::connect(own, &QAbstractSlider::sliderReleased, own,
                     [this] { HandleScroll(scPosition, bar()->sliderPosition()); });
    // Wheel and keys of the area move the bar directly; the position follows.
    QObject::connect(own, &QAbstractSlider::valueChanged, own, [this](int value) {
        if (value != m_position) {
            m_position = value;
            if (OnPositionChanged)
                OnPositionChanged();
        }
    });
}

QScrollBar* TVundScrollBar::bar() const
{
    return m_kind == sbHorizontal ? m_owner->horizontalScrollBar() : m_owner->verticalScrollBar();
}

QScrollBar* TVundScrollBar::otherBar() const
{
    return m_kind == sbHorizontal ? m_owner->verticalScrollBar() : m_owner->horizontalScrollBar();
}

// The order matters: SetVisible runs Update, which computes this bar's range, and the position is
// then clamped to that range. The increment is only stored and reaches the real bar with the next
// Update.
void TVundScrollBar::Assign(const TVundScrollBar& source)
{
    SetVisible(source.m_visible);
    SetPosition(source.m_position);
    SetIncrement(source.m_increment);
}

// Starts from the viewport's present size. With ownBar the plain extent is returned. Otherwise the
// other bar's thickness is taken off when it is assumed but not shown, or added back when it is
// shown but not assumed: a height of 283 with a shown bar of 17 counts as 300.
int TVundScrollBar::VisibleExtent(bool ownBar, bool assumeOther) const
{
    if (!m_owner)
        return 0;
    const QSize view = m_owner->viewport()->size();
    const int extent = m_kind == sbVertical ? view.height() : view.width();
    if (ownBar)
        return extent;
    // The area the other bar takes or gives back; the area's frame lies outside the viewport.
    const int metric = m_owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_owner);
    const bool otherShown = otherBar()->isVisibleTo(m_owner);
    if (assumeOther && !otherShown)
        return extent - metric;
    if (!assumeOther && otherShown)
        return extent + metric;
    return extent;
}

void TVundScrollBar::ComputeAutoRange()
{
    if (!m_owner || !m_owner->widget())
        return;
    int extent = 0;
    for (const QWidget* child :
         m_owner->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        const QRect r = child->geometry();
        // QRect's right and bottom are inclusive, hence the 1: a child at top 180 with height 40
        // ends at 220. The geometry is relative to the content widget, so the present scroll
        // position does not enter the result.
        extent = qMax(extent, m_kind == sbHorizontal ? r.right() + 1 : r.bottom() + 1);
    }
    m_range = extent + m_margin;
}

void TVundScrollBar::ApplyAutoScroll(bool value)
{
    m_autoScroll = value;
    if (m_autoScroll)
        ComputeAutoRange();
    Update();
}

void TVundScrollBar::Update()
{
    if (!m_owner)
        return;
    // Visibility is decided first and the policy set before anything is measured again, because
    // showing or hiding a bar can change the viewport. A range of 500 with 300 visible leaves 200
    // to scroll, while an invisible bar gets a computed range of 0 and so returns to position 0.
    const bool shown = m_visible && NeedsBar();
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_kind == sbHorizontal)
        m_owner->setHorizontalScrollBarPolicy(policy);
    else
        m_owner->setVerticalScrollBarPolicy(policy);
    // The viewport now shows what it will show.
    m_computedRange = m_visible ? qMax(m_range - VisibleExtent(true, false), 0) : 0;
    QScrollBar* own = bar();
    const int page = VisibleExtent(true, false);
    own->setRange(0, m_computedRange);
    own->setPageStep(qMax(1, page));
    // Clamps the position to the new range. SetPosition returns early when the position is already
    // right, so the bar's own value is checked separately afterwards.
    SetPosition(m_position);
    if (own->value() != m_position)
        own->setValue(m_position);
    // A page keeps a tenth of the view in sight: 300 pixels give 270. Smooth scrolling derives the
    // line step from that, here 27, and so replaces a value given to SetIncrement.
    m_pageIncrement = VisibleExtent(true, false) * 9 / 10;
    if (m_smooth)
        m_increment = qMax(1, m_pageIncrement / 10);
    own->setSingleStep(m_increment);
}

void TVundScrollBar::SetPosition(int value)
{
    const int clamped = qBound(0, value, m_computedRange);
    if (clamped == m_position)
        return;
    // The member is set before the bar, so the valueChanged handler finds both equal and stays
    // silent. Without this order OnPositionChanged would run twice for one change.
    m_position = clamped;
    // The area moves its content with the bar's value.
    if (m_owner && bar()->value() != m_position)
        bar()->setValue(m_position);
    if (OnPositionChanged)
        OnPositionChanged();
}

void TVundScrollBar::SetRange(int value)
{
    // Setting a range by hand ends the automatic one, even when the value is the same as before.
    m_autoScroll = false;
    const int range = qMax(value, 0);
    if (range == m_range)
        return;
    m_range = range;
    Update();
}

void TVundScrollBar::SetAutoScroll(bool value)
{
    if (value != m_autoScroll)
        ApplyAutoScroll(value);
}

void TVundScrollBar::SetVisible(bool value)
{
    m_visible = value;
    Update();
}

void TVundScrollBar::SetTracking(bool value)
{
    m_tracking = value;
    if (m_owner)
        bar()->setTracking(value);
}

void TVundScrollBar::SetColor(const QColor& value)
{
    // Must come before changeLook, which overwrites m_color and would make the comparison useless.
    if (value != m_color)
        m_parentColor = false;
    changeLook(m_color, value);
}

void TVundScrollBar::SetParentColor(bool value)
{
    if (value == m_parentColor)
        return;
    m_parentColor = value;
    if (value)
        SetColor(QColor(161, 201, 224));
}

void TVundScrollBar::SetButtonSize(int value)
{
    changeLook(m_buttonSize, qMax(0, value));
}

void TVundScrollBar::SetSize(int value)
{
    changeLook(m_size, qMax(0, value));
}

void TVundScrollBar::SetStyle(TFlatBarStyle value)
{
    changeLook(m_style, value);
}

void TVundScrollBar::SetThumbSize(int value)
{
    changeLook(m_thumbSize, qMax(0, value));
}

void TVundScrollBar::applyLook()
{
    if (!m_owner)
        return;
    QScrollBar* own = bar();
    QPalette palette = own->palette();
    palette.setColor(QPalette::Window, m_color);
    palette.setColor(QPalette::Button, m_color);
    own->setPalette(palette);
    const int extent = own->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, own);
    own->setStyleSheet(FlatScrollBarStyleSheet(
        {m_kind, m_style, m_size, m_buttonSize, m_thumbSize, m_color}, extent));
}

void TVundScrollBar::ResetForRightToLeft()
{
    if (!m_owner || m_kind != sbHorizontal || !bar()->isVisibleTo(m_owner))
        return;
    // m_range is larger than the furthest position, but SetPosition clamps it to the computed
    // range: 500 with 300 visible ends at 200.
    SetPosition(m_owner->layoutDirection() == Qt::RightToLeft ? m_range : 0);
}

void TVundScrollBar::moveBy(int delta)
{
    SetPosition(m_position + delta);
}

// Line and page codes are relative and, with smooth scrolling, are split into timed moves; the
// other codes set a position directly. trackPosition counts only for scPosition and scTrack.
// Bounds need no check here, since SetPosition clamps each result.
void TVundScrollBar::HandleScroll(TScrollCode code, int trackPosition)
{
    const bool step =
        code == scLineUp || code == scLineDown || code == scPageUp || code == scPageDown;
    const int sign = code == scLineUp || code == scPageUp ? -1 : 1;
    if (m_smooth && step) {
        const bool line = code == scLineUp || code == scLineDown;
        QElapsedTimer sinceStep;
        sinceStep.start();
        for (const int move :
             SmoothScrollSteps(line ? m_increment : m_pageIncrement, line ? 4 : 12)) {
            if (move == 0)
                continue;
            // Only the rest of the delay is slept, so time spent on moving and painting counts
            // towards it. The loop holds the calling thread and no paint events are handled
            // meanwhile, which is why the viewport is repainted directly after each move.
            const qint64 rest = m_smoothDelayMs - sinceStep.elapsed();
            if (rest > 0)
                QThread::msleep(ulong(rest));
            sinceStep.restart();
            moveBy(sign * move);
            if (m_owner)
                m_owner->viewport()->repaint();
        }
        return;
    }
    switch (code) {
    case scLineUp:
    case scLineDown:
        moveBy(sign * m_increment);
        break;
    case scPageUp:
    case scPageDown:
        // Without smooth scrolling a page is the whole visible extent, not the nine tenths of
        // m_pageIncrement.
        moveBy(sign * VisibleExtent(true, false));
        break;
    case scPosition:
        SetPosition(trackPosition);
        break;
    case scTrack:
        if (m_tracking)
            SetPosition(trackPosition);
        break;
    case scTop:
        SetPosition(0);
        break;
    case scBottom:
        SetPosition(m_computedRange);
        break;
    }
}

} // namespace vundControls
