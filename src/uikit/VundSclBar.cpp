/*
 * Lays out, paints and drives a scroll bar whose geometry lives in one TScrollBarLayout.
 * ComputeScrollBarLayout derives it from size, range and position; hit testing, painting and
 * dragging then read the stored m_layout. A press on a button or a space steps the position at
 * once and again on each tick of m_repeat. A press on the thumb instead lets dragThumbTo edit
 * m_layout directly until release, and SetPosition, resizing and painting hold back relayout()
 * meanwhile. Mouse changes go through SetPosition, so OnChange runs before OnScroll.
 */
#include "uikit/VundSclBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace VundSclBar {

namespace {

// Marks a part that is not there. With equal edges contains() is false for every point, and
// mousePressEvent recognises a missing thumb by its negative Left.
const TRect kNoRect{-1, -1, -1, -1};
const QColor kBtnHighlight(255, 255, 255);
const QColor kBtnShadow(160, 160, 160);

// Rounds to the nearest integer, halves to even.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

// Right and Bottom are exclusive, so neighbouring parts that share an edge never both claim a
// pixel.
bool contains(const TRect& r, const QPoint& p)
{
    return p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom;
}

// A rectangle spanning [from, to) along the bar and the whole bar across it.
TRect span(bool vertical, int cross, int from, int to)
{
    return vertical ? TRect{0, from, cross, to} : TRect{from, 0, to, cross};
}

int startOf(bool vertical, const TRect& r)
{
    return vertical ? r.Top : r.Left;
}

int endOf(bool vertical, const TRect& r)
{
    return vertical ? r.Bottom : r.Right;
}

} // namespace

// Works in one dimension along the bar and lets span() turn the results into rectangles for either
// direction. A default bar, 121 long with 16-pixel buttons, has its track from 16 to 105, so t is
// 89. With range 0..100, no page and position 50, the thumb is 16 long and starts at 16 +
// roundEven(73 * 0.5) = 52.
TScrollBarLayout ComputeScrollBarLayout(const TScrollBarMetrics& m)
{
    const bool vertical = m.Kind == sbVertical;
    const int length = vertical ? m.Height : m.Width;
    const int cross = vertical ? m.Width : m.Height;
    const int b = m.BarBtnSize;
    const bool roomForThumb = 2 * b < length;
    TScrollBarLayout layout;
    // When the two buttons would meet or overlap, each gets half the bar and no track remains: a
    // length of 20 with 16-pixel buttons gives 0..10 and 10..20.
    layout.FirstButton =
        roomForThumb ? span(vertical, cross, 0, b) : span(vertical, cross, 0, length / 2);
    layout.SecondButton = roomForThumb ? span(vertical, cross, length - b, length)
                                       : span(vertical, cross, length / 2, length);
    const int trackStart = endOf(vertical, layout.FirstButton);
    const int trackEnd = startOf(vertical, layout.SecondButton);
    const int t = trackEnd - trackStart;
    layout.TrackLength = t;

    // Widened to 64 bits because Max - Min + 1 can exceed an int.
    const qint64 count = qint64(m.Max) - m.Min + 1;
    int thumb;
    // Tested first, so a bar without a page keeps a button-sized thumb even while disabled.
    if (m.PageSize == 0) {
        thumb = b;
    } else if (!m.Enabled || m.PageSize >= count) {
        thumb = 0;
    } else {
        // The thumb takes the page's share of the track: page 20 of 101 values on 89 pixels gives
        // roundEven(17.6) = 18. A range too wide for an int skips the division and ends up at the
        // minimum below.
        thumb = count - 1 > 2147483646 ? 0 : roundEven(double(t) * m.PageSize / double(count));
        // Keeps a small page's thumb large enough to grab: 16-pixel buttons give at least 9
        // pixels. The fallback 9 applies only when a negative button size makes the formula
        // non-positive.
        const int minimum = b / 2 + 1 > 0 ? b / 2 + 1 : 9;
        thumb = qMax(thumb, minimum);
    }
    layout.ThumbLength = thumb;
    // For range 0..100, page 10 gives 91, the highest position stepPosition allows. Without a page
    // the formula gives 101 and the cap at Max brings it to 100.
    layout.Range = int(qMin<qint64>(m.Max, qint64(m.Max) - m.Min - m.PageSize + 1));

    if (thumb + 2 * b < length) {
        const int r = layout.Range;
        // Capping at r keeps the thumb inside the track when the position lies beyond the last
        // page start, and a range of zero or less parks it at the start instead of dividing by it.
        const double f = r <= 0 ? 0.0 : double(qMin(r, m.Position - m.Min)) / r;
        const int top = trackStart + roundEven((t - thumb) * f);
        layout.Thumb = span(vertical, cross, top, top + thumb);
        layout.SpaceBefore = span(vertical, cross, trackStart, top);
        layout.SpaceAfter = span(vertical, cross, top + thumb, trackEnd);
    } else {
        layout.Thumb = kNoRect;
        layout.SpaceBefore = kNoRect;
        // With no room for a thumb, SpaceAfter stands for the whole track. mousePressEvent relies
        // on this and ignores presses there.
        layout.SpaceAfter = roomForThumb ? span(vertical, cross, trackStart, trackEnd) : kNoRect;
    }
    layout.Track = {layout.SpaceBefore.Left, layout.SpaceBefore.Top, layout.SpaceAfter.Right,
                    layout.SpaceAfter.Bottom};
    return layout;
}

// Absent parts hold kNoRect and cannot match, so the caller needs no check for them. A point in
// none of the parts gives spNone.
TScrollPart HitTestScrollBar(const TScrollBarLayout& layout, const QPoint& point)
{
    if (contains(layout.FirstButton, point))
        return spFirstButton;
    if (contains(layout.SpaceBefore, point))
        return spSpaceBefore;
    if (contains(layout.Thumb, point))
        return spThumb;
    if (contains(layout.SpaceAfter, point))
        return spSpaceAfter;
    if (contains(layout.SecondButton, point))
        return spSecondButton;
    return spNone;
}

// Builds the triangle tip first, each run two pixels longer than the one before. For adUp in a 16
// by 16 rectangle at the origin, the centre is (7, 7) and the depth 4, giving (7,5,1), (6,6,3),
// (5,7,5) and (4,8,7).
QList<TGlyphRun> ArrowGlyph(TArrowDirection direction, const TRect& rect)
{
    const int w = rect.Right - rect.Left;
    const int h = rect.Bottom - rect.Top;
    const bool sideways = direction == adLeft || direction == adRight;
    // Along the arrow's axis and across it.
    const int along = sideways ? w : h;
    const int across = sideways ? h : w;
    int depth = 0;
    if (along >= 11 && across >= 8)
        depth = 4;
    else if (along >= 9 && across >= 7)
        depth = 3;
    else if (along >= 7 && across >= 6)
        depth = 2;
    if (depth == 0)
        return {};
    const int cx = rect.Left + (w - 1) / 2;
    const int cy = rect.Top + (h - 1) / 2;
    const int tipOffset = depth == 4 ? 2 : 1;
    // Left and up arrows start before the centre and grow forwards; the other two start after it
    // and grow backwards.
    const bool pointsBack = direction == adLeft || direction == adUp;
    QList<TGlyphRun> runs;
    for (int i = 0; i < depth; ++i) {
        const int offset = pointsBack ? -tipOffset + i : tipOffset - i;
        if (sideways)
            runs.append({cx + offset, cy - i, 2 * i + 1});
        else
            runs.append({cx - i, cy + offset, 2 * i + 1});
    }
    return runs;
}

TVundScrollBarView::TVundScrollBarView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
    setMouseTracking(true);
    resize(16, 121);
    connect(&m_repeat, &QTimer::timeout, this, [this] { repeatTick(); });
    relayout();
}

TVundScrollBarView::~TVundScrollBarView()
{
    m_repeat.stop();
    OnDrawControl = nullptr;
    OnChange = nullptr;
    OnEnabledChange = nullptr;
    OnScroll = nullptr;
}

// WA_ForceDisabled is set only when this bar itself was disabled, so a disabled parent does not
// change the layout.
TScrollBarMetrics TVundScrollBarView::metrics() const
{
    return {m_kind,       width(),    height(),
            m_barBtnSize, m_min,      m_max,
            m_pageSize,   m_position, !testAttribute(Qt::WA_ForceDisabled)};
}

void TVundScrollBarView::relayout()
{
    m_layout = ComputeScrollBarLayout(metrics());
}

// Clamps to Min..Max only. Callers that must keep a full page in view limit the value to Max -
// PageSize + 1 themselves.
void TVundScrollBarView::SetPosition(int value)
{
    const int clamped = value < m_min ? m_min : value > m_max ? m_max : value;
    if (clamped == m_position)
        return;
    m_position = clamped;
    // During a drag the layout belongs to dragThumbTo; recomputing it here would pull the thumb
    // from the mouse to the pixel of the rounded position.
    if (!m_dragging) {
        relayout();
        if (!parentWidget() || parentWidget()->isVisible())
            update();
    }
    if (OnChange)
        OnChange(this);
}

// The new maximum is stored before the position is pulled back, since SetPosition clamps against
// it. With page 10 and position 60, a maximum of 50 moves the position to 41 and raises OnChange.
// A value below Min becomes Min.
void TVundScrollBarView::SetMax(int value)
{
    m_max = qMax(value, m_min);
    if (m_pageSize <= 0 && m_max < m_position)
        SetPosition(m_max);
    if (m_pageSize > 0 && m_max - m_pageSize + 1 < m_position)
        SetPosition(m_max - m_pageSize + 1);
    updateEnabled();
    relayout();
    repaint();
}

void TVundScrollBarView::SetMin(int value)
{
    m_min = qMin(value, m_max);
    if (m_position < m_min)
        SetPosition(m_min);
    updateEnabled();
    relayout();
    update();
}

void TVundScrollBarView::SetPageSize(int value)
{
    if (value < 0)
        return;
    m_pageSize = value;
    updateEnabled();
    relayout();
    update();
}

void TVundScrollBarView::SetBarBtnSize(int value)
{
    m_barBtnSize = value;
    relayout();
    update();
}

void TVundScrollBarView::SetAutoHide(bool value)
{
    m_autoHide = value;
    applyAutoHide();
}

void TVundScrollBarView::SetOwnerDraw(bool value)
{
    m_ownerDraw = value;
    update();
}

void TVundScrollBarView::SetKind(TScrollBarKind value)
{
    m_kind = value;
    relayout();
    update();
}

void TVundScrollBarView::SetColor(const QColor& value)
{
    m_color = value;
    update();
}

// Writes the fields directly, bypassing SetPosition. Range 0..100 with page 10 and position 95
// stores 91, the last start that still shows a full page.
void TVundScrollBarView::SetRangeAndPosition(int min, int max, int pageSize, int position)
{
    m_min = min;
    m_max = max;
    m_pageSize = pageSize;
    if (position < min)
        m_position = min;
    else
        m_position = qMin(position, pageSize > 0 ? max - pageSize + 1 : max);
    relayout();
    repaint();
}

// Range 0..100 stays enabled up to page 100, which leaves one step to scroll, and is disabled from
// 101. A change of state comes back through changeEvent, which handles auto-hide and
// OnEnabledChange.
void TVundScrollBarView::updateEnabled()
{
    setEnabled(m_max - m_min >= m_pageSize);
}

void TVundScrollBarView::applyAutoHide()
{
    const bool visible = !m_autoHide || !testAttribute(Qt::WA_ForceDisabled);
    // A bar without a parent would become a window of its own.
    if (parentWidget() && isVisibleTo(parentWidget()) != visible)
        setVisible(visible);
}

// At either limit the position does not change and no event is raised. Otherwise OnScroll reports
// the distance really moved: from 88 with range 0..100, page 10 and a large change of 8, the
// target 96 is cut to 91 and the reported change is 3.
void TVundScrollBarView::stepPosition(bool small, bool decrement)
{
    const int delta = (small ? m_smallChange : m_largeChange) * (decrement ? -1 : 1);
    int next = qMax(m_position + delta, m_min);
    next = qMin(next, m_max - m_pageSize + 1);
    // Needed without a page, where the previous limit is Max + 1.
    next = qMin(next, m_max);
    if (next == m_position)
        return;
    const int old = m_position;
    SetPosition(next);
    if (OnScroll)
        OnScroll(this, m_firstChange, small ? scSmall : scLarge, decrement ? smDec : smAdd,
                 qAbs(next - old));
}

void TVundScrollBarView::startRepeat(bool small, bool decrement)
{
    m_repeatSmall = small;
    m_repeatDecrement = decrement;
    m_firstChange = true;
    if (m_repeat.isActive()) {
        m_repeat.stop();
        m_firstChange = false;
        m_repeat.start(50);
        return;
    }
    // The first step happens on the press itself with m_firstChange set, so OnScroll can tell it
    // from the repeats. The next one waits m_waitInterval, which lets a short click step just
    // once.
    stepPosition(small, decrement);
    m_firstChange = false;
    m_repeat.start(m_waitInterval);
}

// Steps only while the pointer is on the pressed part. Paging therefore pauses once the thumb
// arrives under the mouse, although the timer keeps running.
void TVundScrollBarView::repeatTick()
{
    // The thumb may have reached the mouse while a space is held.
    if (m_pressed == spSpaceBefore || m_pressed == spSpaceAfter)
        m_hot = HitTestScrollBar(m_layout, m_lastMouse);
    if (m_pressed == m_hot)
        stepPosition(m_repeatSmall, m_repeatDecrement);
    // Only the first wait is long; from then on ticks come every 50 ms.
    if (m_repeat.interval() == m_waitInterval)
        m_repeat.setInterval(50);
}

int TVundScrollBarView::along(const QPoint& point) const
{
    return m_kind == sbVertical ? point.y() : point.x();
}

// Takes the wanted start of the thumb along the bar, clamps it to the track and derives the
// position from it, the reverse of ComputeScrollBarLayout. With t 89, thumb 16 and range 0..100, a
// start of 52 gives roundEven(100 * 36 / 73) = 49. The rectangles follow the mouse by pixel even
// when the position does not change.
void TVundScrollBarView::dragThumbTo(int start)
{
    const bool vertical = m_kind == sbVertical;
    const int cross = vertical ? width() : height();
    const int thumb = m_layout.ThumbLength;
    const int trackStart = endOf(vertical, m_layout.FirstButton);
    const int trackEnd = startOf(vertical, m_layout.SecondButton);
    if (start > trackStart)
        start = start + thumb < trackEnd ? start : trackEnd - thumb;
    else
        start = trackStart;
    m_layout.Thumb = span(vertical, cross, start, start + thumb);
    const int t = m_layout.TrackLength;
    const int next =
        t == thumb ? 0
                   : roundEven(double(m_layout.Range) * (start - trackStart) / (t - thumb)) + m_min;
    m_layout.SpaceBefore = span(vertical, cross, trackStart, start);
    m_layout.SpaceAfter = span(vertical, cross, start + thumb, trackEnd);
    m_layout.Track = {m_layout.SpaceBefore.Left, m_layout.SpaceBefore.Top,
                      m_layout.SpaceAfter.Right, m_layout.SpaceAfter.Bottom};
    if (next != m_position) {
        const int old = m_position;
        SetPosition(next);
        if (OnScroll)
            OnScroll(this, m_firstChange, scTrackMove, old >= next ? smDec : smAdd,
                     qAbs(next - old));
        m_firstChange = false;
    }
    update();
}

void TVundScrollBarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_repeat.stop();
        m_firstChange = true;
        const QPoint at = event->position().toPoint();
        m_lastMouse = at;
        m_hot = HitTestScrollBar(m_layout, at);
        TScrollPart part = m_hot;
        // A bar without a thumb has nothing to page through, so its track does not react.
        if (m_layout.Thumb.Left < 0 && part == spSpaceAfter)
            part = spNone;
        if (part != m_pressed) {
            // Set before startRepeat, because repeatTick compares m_pressed with m_hot.
            m_pressed = part;
            update();
            switch (part) {
            case spFirstButton:
                startRepeat(true, true);
                break;
            case spSecondButton:
                startRepeat(true, false);
                break;
            case spSpaceBefore:
                startRepeat(false, true);
                break;
            case spSpaceAfter:
                startRepeat(false, false);
                break;
            default:
                break;
            }
        }
        if (m_pressed == spThumb) {
            m_dragging = true;
            // Both starting points are kept so that each move is measured from the press. Grabbing
            // at 60 a thumb that starts at 52 and moving to 70 asks for a start of 62, without
            // accumulated rounding.
            m_dragMouseStart = along(at);
            m_dragThumbStart = startOf(m_kind == sbVertical, m_layout.Thumb);
        }
    }
    QWidget::mousePressEvent(event);
}

void TVundScrollBarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const TScrollPart hot = HitTestScrollBar(m_layout, at);
    if (hot != m_hot) {
        const bool repeating = m_pressed != spNone && m_pressed != spThumb;
        // Sliding off the held part stops the repeat, and sliding back resumes it at the short
        // interval without a new initial wait.
        if (repeating && m_hot == m_pressed) {
            m_repeat.stop();
            m_firstChange = false;
        } else if (repeating && hot == m_pressed) {
            m_repeat.start(50);
        }
        m_hot = hot;
        update();
    }
    if (m_pressed == spThumb && m_dragging)
        dragThumbTo(along(at) - m_dragMouseStart + m_dragThumbStart);
    else
        m_lastMouse = at;
    QWidget::mouseMoveEvent(event);
}

void TVundScrollBarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_repeat.stop();
        m_dragging = false;
        m_firstChange = false;
        m_pressed = spNone;
        // Must follow the clearing of m_dragging. It snaps the thumb to its position: with range
        // 0..10 on the default bar, a thumb dropped at 50 means position 5 and moves to 52.
        relayout();
        m_hot = HitTestScrollBar(m_layout, event->position().toPoint());
        update();
    }
    QWidget::mouseReleaseEvent(event);
    // Runs last, once the press state is cleared and the layout is final.
    if (event->button() == Qt::LeftButton && OnLastChange)
        OnLastChange(this);
}

void TVundScrollBarView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_mouseInside = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
    repaint();
}

void TVundScrollBarView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_mouseInside = false;
    m_hot = spNone;
    if (OnMouseLeave)
        OnMouseLeave(this);
    update();
}

void TVundScrollBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // Disabling the bar itself ends a held press, so the timer cannot go on stepping it. A change
    // caused only by the parent skips this but still raises OnEnabledChange.
    if (testAttribute(Qt::WA_ForceDisabled)) {
        m_pressed = spNone;
        m_hot = spNone;
        m_repeat.stop();
    }
    applyAutoHide();
    if (OnEnabledChange)
        OnEnabledChange(this);
}

void TVundScrollBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_dragging)
        relayout();
}

// bsUp serves as the hover look and bsExclusive as the idle one. A button shows bsDown only while
// the pointer is still on it, whereas the thumb stays down for the whole press wherever the
// pointer goes. While one part is pressed, no other button or thumb shows hover.
TButtonState TVundScrollBarView::partState(TDrawScrollBar type) const
{
    if (testAttribute(Qt::WA_ForceDisabled))
        return bsDisabled;
    switch (type) {
    case dsLeftBtn:
    case dsRightBtn: {
        const TScrollPart part = type == dsLeftBtn ? spFirstButton : spSecondButton;
        if (m_pressed != spNone)
            return m_pressed == part && m_hot == part ? bsDown : bsExclusive;
        return m_hot == part ? bsUp : bsExclusive;
    }
    case dsTrack:
        if (m_pressed != spNone)
            return m_pressed == spThumb ? bsDown : bsExclusive;
        return m_hot == spThumb ? bsUp : bsExclusive;
    case dsSpace:
        if (m_pressed == spNone)
            return bsUp;
        return m_pressed == spFirstButton || m_pressed == spSecondButton ? bsExclusive : bsDown;
    case dsSpaceLeft:
        return m_pressed == spSpaceBefore ? bsDown : bsExclusive;
    case dsSpaceRight:
        return m_pressed == spSpaceAfter ? bsDown : bsExclusive;
    case dsBackground:
        break;
    }
    return bsExclusive;
}

void TVundScrollBarView::paintEvent(QPaintEvent*)
{
    if (!m_dragging)
        relayout();
    const bool ownerDrawn = m_ownerDraw && OnDrawControl;
    const bool mouseIn = m_mouseInside || m_dragging;
    QPainter painter(this);
    // Painted in this order, later parts over earlier ones: the thumb has to follow dsSpace, whose
    // track rectangle lies beneath it. An owner-draw callback receives every entry, including
    // those set to kNoRect.
    const std::pair<TDrawScrollBar, TRect> parts[] = {
        {dsBackground, TRect{0, 0, width(), height()}},
        {dsSpace, m_layout.Track},
        {dsTrack, m_layout.Thumb},
        {dsLeftBtn, m_layout.FirstButton},
        {dsRightBtn, m_layout.SecondButton},
        {dsSpaceLeft, m_layout.SpaceBefore},
        {dsSpaceRight, m_layout.SpaceAfter},
    };
    for (const auto& [type, rect] : parts) {
        const TButtonState state = type == dsBackground ? bsExclusive : partState(type);
        if (ownerDrawn)
            OnDrawControl(&painter, m_kind, type, rect, state, mouseIn);
        else
            DrawPart(&painter, type, rect, state);
    }
}

void TVundScrollBarView::DrawPart(QPainter* canvas, TDrawScrollBar type, const TRect& rect,
                                  TButtonState state)
{
    if (rect.IsEmpty())
        return;
    const QRect r = rect.toQRect();
    if (type == dsSpaceLeft || type == dsSpaceRight) {
        canvas->fillRect(r, state == bsDown ? QColor(Qt::black) : m_color);
        return;
    }
    canvas->fillRect(r, m_color);
    // A one-pixel edge: sunken when pressed, raised otherwise.
    const bool down = state == bsDown;
    canvas->setPen(down ? kBtnShadow : kBtnHighlight);
    canvas->drawLine(r.topLeft(), r.topRight());
    canvas->drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the bottom and right lines take the two corners they share with the first
    // pair.
    canvas->setPen(down ? kBtnHighlight : kBtnShadow);
    canvas->drawLine(r.bottomLeft(), r.bottomRight());
    canvas->drawLine(r.topRight(), r.bottomRight());
    // Shrinking the rectangle gives a pressed button a smaller arrow on the same centre: 16 by 16
    // becomes 10 by 10, and the glyph depth drops from 4 to 3.
    const TRect inner =
        down ? TRect{rect.Left + 3, rect.Top + 3, rect.Right - 3, rect.Bottom - 3} : rect;
    if (type != dsLeftBtn && type != dsRightBtn)
        return;
    const bool vertical = m_kind == sbVertical;
    const TArrowDirection direction =
        type == dsLeftBtn ? (vertical ? adUp : adLeft) : (vertical ? adDown : adRight);
    const bool sideways = direction == adLeft || direction == adRight;
    canvas->setPen(state == bsDisabled ? kBtnShadow : QColor(Qt::black));
    for (const TGlyphRun& run : ArrowGlyph(direction, inner)) {
        // drawLine includes its end point, hence the - 1.
        if (sideways)
            canvas->drawLine(run.X, run.Y, run.X, run.Y + run.Length - 1);
        else
            canvas->drawLine(run.X, run.Y, run.X + run.Length - 1, run.Y);
    }
}

} // namespace VundSclBar
