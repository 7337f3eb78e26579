/*
 * Works out where everything on a menu panel goes, in plain numbers and without painting.
 * LayoutPanel insets the client rectangle by border and padding, adds up the items, decides on
 * wrapping, sets out the scroll bar and then has PlaceItems fill the cells; the order matters
 * because the steps read fields of the TPanelLayout that earlier ones wrote. Scroll offset, bar
 * flag and ratio are carried over from the previous layout, so scrolling survives a relayout.
 * ScrolledOffset and DraggedOffset turn user input into a new offset but change nothing
 * themselves. ItemGeometry divides one cell between icon and caption, and the last two functions
 * derive sizes from content.
 */
#include "uikit/f_ListMenuLayout.h"

#include <QFontMetrics>
#include <cmath>

namespace f_ListMenu {

// ---- item geometry

namespace {

// A rectangle seen along an axis: Start and End run along it, Near and Far across it. Placement
// written once for the vertical axis serves the horizontal one through this view.
struct TAxisRect
{
    int Start = 0;
    int End = 0;
    int Near = 0;
    int Far = 0;
};

// For a vertical axis Start and End are top and bottom; for a horizontal one they are left and
// right. A rectangle with left 5, top 10, right 50, bottom 30 gives Start 10, End 30, Near 5, Far
// 50 when vertical.
TAxisRect alongAxis(const TRect& r, bool vertical)
{
    return vertical ? TAxisRect{r.Top, r.Bottom, r.Left, r.Right}
                    : TAxisRect{r.Left, r.Right, r.Top, r.Bottom};
}

// The rectangle here merely carries four margin widths into the axis view, so Start and End of the
// result are thicknesses to add or subtract, not coordinates.
TAxisRect alongAxis(const TMargins& m, bool vertical)
{
    return alongAxis(TRect{m.Left(), m.Top(), m.Right(), m.Bottom()}, vertical);
}

// Exact inverse of the rectangle view above; both must be given the same `vertical` or the axes
// come back swapped.
TRect fromAxis(const TAxisRect& a, bool vertical)
{
    return vertical ? TRect{a.Near, a.Start, a.Far, a.End} : TRect{a.Start, a.Near, a.End, a.Far};
}

// Where a piece of `length` sits across `area` inside its margins: 0 near, 1 centred, 2 far.
int placedAcross(const TAxisRect& area, const TAxisRect& margins, int length, int alignment)
{
    if (alignment == 0)
        return area.Near + margins.Near;
    // Centring leaves the margins out: in an area from 0 to 100 a piece of length 20 starts at 40
    // whatever its margins are.
    if (alignment == 1)
        return area.Near + (area.Far - area.Near - length) / 2;
    return area.Far - margins.Far - length;
}

} // namespace

// Splits a cell from the outside in: border, then padding, then icon, and the caption gets what
// remains along the glyph's axis. The same cell must be laid out again when the style changes,
// because icon size, margins and visibility come from the style.
TItemGeometry ItemGeometry(const TRect& cell, const TBorderOptions& border, const TMenuStyle* style,
                           const TMenuOptions& options)
{
    TItemGeometry g;
    g.ItemRect = cell;
    g.InnerRect = border.GetContentRect(cell);
    // Without a style there is no icon or caption to place, so the inner rectangle stays the area
    // inside the border, with no item padding taken off.
    if (!style)
        return g;
    const TRect inner = options.Padding()->Deflate(g.InnerRect);
    g.InnerRect = inner;

    const TIconOptions& icon = *style->IconOptions();
    const TMargins& cm = *style->CaptionOptions()->Margins();
    // The icon's margins count only while the icon is shown.
    TMargins none;
    const TMargins& im = icon.Visible() ? *icon.Margins() : none;

    int iconWidth = 0;
    int iconHeight = 0;
    if (icon.Visible()) {
        // The icon shrinks to the room its margins leave and never goes below 0. An icon 32 wide
        // in an inner width of 24 with margins totalling 4 becomes 20 wide. Width and height are
        // limited separately, so the proportions may change.
        iconWidth = qMax(0, qMin(icon.Width(), inner.Right - inner.Left - im.Horz()));
        iconHeight = qMax(0, qMin(icon.Height(), inner.Bottom - inner.Top - im.Vert()));
    }

    // Icon and caption follow each other along the glyph's axis: across the item for a glyph
    // left or right, down it for a glyph on top or at the bottom.
    const TGlyphLayout glyph = options.GlyphLayout();
    const bool vertical = glyph == glGlyphTop || glyph == glGlyphBottom;
    const bool glyphFirst = glyph == glGlyphLeft || glyph == glGlyphTop;
    const TAxisRect area = alongAxis(inner, vertical);
    const TAxisRect iconMargins = alongAxis(im, vertical);
    const TAxisRect captionMargins = alongAxis(cm, vertical);
    const int along = vertical ? iconHeight : iconWidth;
    const int across = vertical ? iconWidth : iconHeight;
    // The alignment that counts is the one across the glyph's axis. The casts rely on both enums
    // numbering near, centred and far as 0, 1 and 2, which is what placedAcross expects.
    const int alignment = vertical ? int(icon.HorzAlign()) : int(icon.VertAlign());

    TAxisRect iconRect;
    iconRect.Near = placedAcross(area, iconMargins, across, alignment);
    iconRect.Far = iconRect.Near + across;
    TAxisRect caption;
    caption.Near = area.Near + captionMargins.Near;
    caption.Far = area.Far - captionMargins.Far;
    // With an inner width of 200, a left icon of 16 with margins of 4, and caption margins of 2
    // before and 6 after, the icon spans 4 to 20 and the caption 26 to 194. The icon's trailing
    // margin and the caption's leading one add up; they do not overlap.
    if (glyphFirst) {
        iconRect.Start = area.Start + iconMargins.Start;
        iconRect.End = iconRect.Start + along;
        caption.Start = iconRect.End + iconMargins.End + captionMargins.Start;
        caption.End = area.End - captionMargins.End;
    } else {
        // The icon is anchored to the far end first, since the caption's end is measured back from
        // it. With the same numbers the icon spans 180 to 196 and the caption 2 to 170.
        iconRect.End = area.End - iconMargins.End;
        iconRect.Start = iconRect.End - along;
        caption.Start = area.Start + captionMargins.Start;
        caption.End = iconRect.Start - iconMargins.Start - captionMargins.End;
    }
    g.IconRect = fromAxis(iconRect, vertical);
    g.CaptionRect = fromAxis(caption, vertical);
    return g;
}

// ---- panel layout

namespace {

// Size and margins of an entry must be read through here, so that dividers use their own options
// while ordinary items use the menu's. Totals, placement and automatic sizing agree because they
// share this choice.
const TContainerOptions& entryOptions(const TMenuOptions& options, const TLayoutEntry& entry)
{
    if (entry.Divider)
        return *options.DividerOptions();
    return options;
}

// Tells whether a bar is permitted, not whether it is on screen; that is BarShown, which also
// depends on AutoShow and overflow.
bool barVisible(const TLayoutInput& input)
{
    return input.ScrollBar && input.ScrollBar->Visible();
}

// Along the stack the visible entries' sizes and margins add up; across it the total is simply the
// content extent. Three items of 20 with margins of 1 on both sides and one divider of 5 with
// margins of 2 make 66 + 9 = 75.
void totalExtent(TPanelLayout& l, const TLayoutInput& input)
{
    const bool vertical = IsVerticalAlign(input.Options->Align());
    int sum = 0;
    for (const TLayoutEntry& entry : input.Entries) {
        if (!entry.Visible)
            continue;
        const TContainerOptions& o = entryOptions(*input.Options, entry);
        sum += o.Size() + (vertical ? o.Margins()->Vert() : o.Margins()->Horz());
    }
    l.TotalWidth = vertical ? l.ContentWidth() : sum;
    l.TotalHeight = vertical ? sum : l.ContentHeight();
}

void updateWrap(TPanelLayout& l, const TLayoutInput& input)
{
    l.Wrap = false;
    l.WrapCount = 1;
    const bool vertical = IsVerticalAlign(input.Options->Align());
    const int total = vertical ? l.TotalHeight : l.TotalWidth;
    const int content = vertical ? l.ContentHeight() : l.ContentWidth();
    // A content extent of 0 leaves wrapping off rather than dividing by it.
    if (barVisible(input) || !input.Options->Wrapable() || content <= 0 || total <= content)
        return;
    l.Wrap = true;
    // Rounds up: a total of 250 over a content extent of 100 gives 3 columns or rows, while
    // exactly 200 gives 2.
    l.WrapCount = total / content + (total % content ? 1 : 0);
}

void layoutScrollBar(TPanelLayout& l, const TLayoutInput& input)
{
    // Cleared first so that a bar that is switched off, or of another type, leaves no rectangles
    // from an earlier pass.
    l.BarRect = l.FirstButtonRect = l.LastButtonRect = l.TrackRect = l.SliderRect = TRect{};
    if (!barVisible(input))
        return;
    const TScrollBarOptions& bar = *input.ScrollBar;
    const int s = bar.Size();
    const bool vertical = IsVerticalAlign(input.Options->Align());
    const TAxisRect bounds = alongAxis(l.BorderedRect, vertical);
    const TAxisRect padding = alongAxis(*input.Options->ContainerOptions()->Padding(), vertical);
    TAxisRect barRect;

    if (bar.ScrollBarType() == stSpinButton) {
        // A strip across the stack at its start or end, split across into the two buttons.
        barRect.Near = bounds.Near + padding.Near;
        barRect.Far = bounds.Far - padding.Far;
        if (bar.SpinButtonPosition() == spFirst) {
            barRect.Start = bounds.Start + padding.Start;
            barRect.End = barRect.Start + s;
        } else {
            barRect.End = bounds.End - padding.End;
            barRect.Start = barRect.End - s;
        }
        TAxisRect first = barRect;
        TAxisRect last = barRect;
        // The two buttons share an edge, and an odd pixel goes to the second: a strip 21 wide
        // splits into 10 and 11.
        first.Far = barRect.Near + (barRect.Far - barRect.Near) / 2;
        last.Near = first.Far;
        l.BarRect = fromAxis(barRect, vertical);
        l.FirstButtonRect = fromAxis(first, vertical);
        l.LastButtonRect = fromAxis(last, vertical);
        return;
    }
    if (bar.ScrollBarType() != stSlider)
        return;

    // A bar along the stack at its near or far side, with an arrow button at each end and the
    // track between them. Under a row of items the bar runs the whole bordered width.
    const bool atEnd = bar.SliderPosition() == spRight || bar.SliderPosition() == spBottom;
    barRect.Start = bounds.Start + (vertical ? padding.Start : 0);
    barRect.End = bounds.End - (vertical ? padding.End : 0);
    if (atEnd) {
        barRect.Far = bounds.Far - padding.Far;
        barRect.Near = barRect.Far - s;
    } else {
        barRect.Near = bounds.Near + padding.Near;
        barRect.Far = barRect.Near + s;
    }
    const TAxisRect m = alongAxis(*bar.ArrowMargins(), vertical);
    const TAxisRect sm = alongAxis(*bar.SliderMargins(), vertical);
    const int a = bar.ArrowSize();
    // For a bar from 0 to 200 with arrow margins of 2 and an arrow size of 16, the first button
    // spans 2 to 18, the last 182 to 198, and the track between them 18 to 182.
    const TAxisRect first{barRect.Start + m.Start, barRect.Start + m.Start + a,
                          barRect.Near + m.Near, barRect.Far - m.Far};
    const TAxisRect last{barRect.End - m.End - a, barRect.End - m.End, first.Near, first.Far};
    l.BarRect = fromAxis(barRect, vertical);
    l.FirstButtonRect = fromAxis(first, vertical);
    l.LastButtonRect = fromAxis(last, vertical);
    l.TrackRect = fromAxis({first.End, last.Start, barRect.Near, barRect.Far}, vertical);
    // The slider starts at the head of the track with no length. updateScrollState gives it length
    // and position for a vertical stack, once the overflow and the offset are known.
    l.SliderRect =
        fromAxis({first.End, first.End, barRect.Near + sm.Near, barRect.Far - sm.Far}, vertical);
}

// Settles whether the bar shows, brings the offset into range and derives the scroll flags and the
// slider from it. It needs the totals, the content rectangle and the bar's rectangles to be set
// beforehand.
void updateScrollState(TPanelLayout& l, const TLayoutInput& input)
{
    if (!input.ScrollBar)
        return;
    const TScrollBarOptions& bar = *input.ScrollBar;
    l.CanScrollStart = l.CanScrollEnd = false;
    const bool vertical = IsVerticalAlign(input.Options->Align());
    const bool hasItems = !input.Entries.empty();
    const bool overflow =
        hasItems && bar.Visible() &&
        (vertical ? l.TotalHeight > l.ContentHeight() : l.TotalWidth > l.ContentWidth());
    // Without AutoShow a visible bar is shown even when everything fits; with it, overflow is
    // required as well.
    l.BarShown = bar.Visible() && (!bar.AutoShow() || overflow);
    if (!l.BarShown)
        return;
    // In a horizontal row TotalHeight equals ContentHeight, so the excess is 0 and neither scroll
    // flag gets set.
    const int excess = l.TotalHeight - l.ContentHeight();
    if (excess > 0) {
        l.Ratio = 1.0;
        // The offset runs from 0 at the start down to -excess at the end. With an excess of 50, an
        // offset of 10 becomes 0 and can only go towards the end, -70 becomes -50 and can only go
        // back, and -20 can go both ways.
        if (l.ScrollOffset >= 0) {
            l.ScrollOffset = 0;
            l.CanScrollEnd = true;
        } else if (l.ScrollOffset <= -excess) {
            l.ScrollOffset = -excess;
            l.CanScrollStart = true;
        } else {
            l.CanScrollStart = l.CanScrollEnd = true;
        }
    }
    if (bar.ScrollBarType() != stSlider || !vertical)
        return;
    const int track = l.TrackRect.Bottom - l.TrackRect.Top;
    // Making the slider shorter than the track by exactly the excess lets one pixel of slider
    // travel scroll one pixel. A track of 164 with an excess of 40 gives a slider of 124 and 40
    // pixels of travel.
    l.SliderLength = excess > 0 ? track - excess : 0;
    if (l.SliderLength < bar.SliderMinSize()) {
        l.SliderLength = bar.SliderMinSize();
        // A track no longer than the slider keeps the ratio rather than dividing by zero.
        const int room = track - l.SliderLength;
        // Once the minimum length applies, the travel is shorter than the excess and the ratio
        // makes up for it. Track 164, excess 150 and minimum 30 leave 134 pixels of travel, so one
        // slider pixel scrolls about 1.12 pixels.
        if (room > 0 && excess > 0)
            l.Ratio = double(excess) / room;
    }
    int top = l.SliderRect.Top;
    if (l.CanScrollStart && l.CanScrollEnd) {
        const double ratio = l.Ratio > 0 ? l.Ratio : 1.0;
        // The offset is negative, so subtracting it moves the slider down: an offset of -75 at
        // ratio 1.5 puts it 50 pixels below the first button. DraggedOffset is the reverse of this
        // sum.
        top = l.FirstButtonRect.Bottom - int(std::lround(l.ScrollOffset / ratio));
    } else if (l.CanScrollEnd) {
        top = l.FirstButtonRect.Bottom;
    } else if (l.CanScrollStart) {
        top = l.LastButtonRect.Top - l.SliderLength;
    }
    l.SliderRect.Top = top;
    l.SliderRect.Bottom = top + l.SliderLength;
}

// Whether items start after a button strip at the start (or end) of the stack.
bool barAtStart(const TPanelLayout& l, const TScrollBarOptions* bar)
{
    return l.BarShown && bar &&
           ((bar->ScrollBarType() == stSpinButton && bar->SpinButtonPosition() == spFirst) ||
            bar->ScrollBarType() == stSideButton);
}

bool barAtEnd(const TPanelLayout& l, const TScrollBarOptions* bar)
{
    return l.BarShown && bar &&
           ((bar->ScrollBarType() == stSpinButton && bar->SpinButtonPosition() == spLast) ||
            bar->ScrollBarType() == stSideButton);
}

} // namespace

// Fills Cells in step with Entries, so an index means the same item in both; a hidden entry keeps
// an empty slot. Content rectangle, totals, wrapping and bar rectangles must already be in the
// layout, as LayoutPanel arranges.
void PlaceItems(TPanelLayout& l, const TLayoutInput& input)
{
    l.Cells.assign(input.Entries.size(), std::nullopt);
    if (!input.Options || input.Entries.empty()) {
        updateScrollState(l, input);
        return;
    }
    const TMenuOptions& options = *input.Options;
    const TRect& c = l.ContentRect;
    const bool vertical = IsVerticalAlign(options.Align());
    // When wrapped, the content is shared out evenly: 300 pixels in 3 columns give 100 to a
    // column, from which the item's margins are then taken. The division drops any remainder.
    const int wrapWidth = l.Wrap ? l.ContentWidth() / l.WrapCount : l.ContentWidth();
    const int wrapHeight = l.Wrap ? l.ContentHeight() / l.WrapCount : l.ContentHeight();
    const int count = int(input.Entries.size());
    int wrapIndex = 0;

    auto cellSize = [&](const TContainerOptions& o) {
        const TMargins& m = *o.Margins();
        return vertical ? QSize(wrapWidth - m.Horz(), o.Size())
                        : QSize(o.Size(), wrapHeight - m.Vert());
    };
    auto cellAt = [](int left, int top, QSize size) {
        return TRect{left, top, left + size.width(), top + size.height()};
    };

    switch (options.Align()) {
    case miaTop:
    case miaLeft: {
        // updateScrollState corrects the offset only after the cells are placed, so an offset left
        // too far up by a taller panel or a shorter list is pulled back here first. With content
        // from 0 to 100, a total of 150 and an offset of -80, the items would end at 70, so the
        // offset becomes -50.
        if (options.Align() == miaTop && l.ScrollOffset < 0) {
            if (l.ContentHeight() >= l.TotalHeight)
                l.ScrollOffset = 0;
            else if (l.ScrollOffset + c.Top + l.TotalHeight < c.Bottom)
                l.ScrollOffset = l.ContentHeight() - l.TotalHeight;
        }
        const bool afterBar = barAtStart(l, input.ScrollBar);
        int run = vertical ? (afterBar ? l.BarRect.Bottom : c.Top) + l.ScrollOffset
                           : (afterBar ? l.BarRect.Right : c.Left);
        for (int i = 0; i < count; ++i) {
            if (!input.Entries[i].Visible)
                continue;
            const TContainerOptions& o = entryOptions(options, input.Entries[i]);
            const TMargins& m = *o.Margins();
            const QSize size = cellSize(o);
            TRect cell;
            // In a content height of 100, marginless items of 30 fill 0 to 90; the fourth would
            // end at 120 and is placed again at the top of the next column. The second try is
            // accepted as it is, so an item larger than the content area cannot keep the loop
            // going.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (vertical)
                    cell = cellAt(c.Left + m.Left() + (l.Wrap ? wrapIndex * wrapWidth : 0),
                                  run + m.Top(), size);
                else
                    cell = cellAt(run + m.Left(),
                                  c.Top + m.Top() + (l.Wrap ? wrapIndex * wrapHeight : 0), size);
                // A cell that passes the content area starts the next column or row, once.
                if (attempt > 0 || !l.Wrap || (cell.Right <= c.Right && cell.Bottom <= c.Bottom))
                    break;
                ++wrapIndex;
                run = vertical ? c.Top : c.Left;
            }
            run = vertical ? cell.Bottom + m.Bottom() : cell.Right + m.Right();
            l.Cells[i] = cell;
        }
        break;
    }
    case miaBottom:
    case miaRight: {
        const bool beforeBar = barAtEnd(l, input.ScrollBar);
        int run = vertical ? (beforeBar ? l.BarRect.Top : c.Bottom)
                           : (beforeBar ? l.BarRect.Left : c.Right);
        // Going backwards puts the last entry against the far edge while the entries keep their
        // order on screen. With the edge at 100 and marginless items of 20, the last takes 80 to
        // 100 and the one before it 60 to 80.
        for (int i = count - 1; i >= 0; --i) {
            if (!input.Entries[i].Visible)
                continue;
            const TContainerOptions& o = entryOptions(options, input.Entries[i]);
            const TMargins& m = *o.Margins();
            const QSize size = cellSize(o);
            TRect cell;
            if (vertical) {
                const int bottom = run - m.Bottom();
                cell = cellAt(c.Left + m.Left(), bottom - size.height(), size);
                run = cell.Top - m.Top();
            } else {
                const int right = run - m.Right();
                cell = cellAt(right - size.width(), c.Top + m.Top(), size);
                run = cell.Left - m.Left();
            }
            l.Cells[i] = cell;
        }
        break;
    }
    }
    updateScrollState(l, input);
}

TPanelLayout LayoutPanel(const TRect& client, const TLayoutInput& input,
                         const TPanelLayout& previous)
{
    TPanelLayout l;
    l.ClientRect = client;
    l.ScrollOffset = previous.ScrollOffset;
    // Placement reads this flag to leave room for a button strip, yet this layout's own value is
    // decided after placement, so the cells follow the previous layout's answer.
    l.BarShown = previous.BarShown;
    l.Ratio = previous.Ratio;
    if (!input.Options) {
        l.BorderedRect = l.ContentRect = client;
        return l;
    }
    const TMenuContainerOptions& container = *input.Options->ContainerOptions();
    l.BorderedRect = container.BorderOptions()->GetContentRect(client);
    l.ContentRect = container.Padding()->Deflate(l.BorderedRect);
    totalExtent(l, input);
    updateWrap(l, input);
    layoutScrollBar(l, input);
    PlaceItems(l, input);
    return l;
}

// A positive delta moves back towards the start, a negative one towards the end. The flags tested
// come from the last updateScrollState, so the layout must have been placed. The result is not
// limited: an offset of -20 with a delta of 30 yields 10. An empty answer means there is nothing
// to scroll.
std::optional<int> ScrolledOffset(const TPanelLayout& l, const TLayoutInput& input, int delta)
{
    if (delta == 0 || (delta > 0 && l.ScrollOffset >= 0) || !input.Options || !input.ScrollBar ||
        (delta < 0 && !l.CanScrollEnd) || (delta > 0 && !l.CanScrollStart))
        return std::nullopt;
    return l.ScrollOffset + delta;
}

std::optional<int> DraggedOffset(const TPanelLayout& l, const TScrollBarOptions& bar,
                                 int requestedTop)
{
    if (bar.ScrollBarType() != stSlider)
        return std::nullopt;
    const int lowest = l.TrackRect.Bottom - l.SliderLength;
    // Keeps the slider inside the track; should it be longer than the track, the track's top wins.
    const int top = qMax(l.TrackRect.Top, qMin(requestedTop, lowest));
    // An unchanged position gives no offset, so a drag that is already at its limit asks for no
    // new layout.
    if (top == l.SliderRect.Top)
        return std::nullopt;
    // With the track starting at 18 and ratio 1.5, dragging the slider's top to 58 gives -(40 ×
    // 1.5) = -60.
    return -int(std::lround((top - l.TrackRect.Top) * l.Ratio));
}

// ---- natural and automatic sizes

QSize MeasureNaturalSize(const TMenuOptions& options, const QString& caption)
{
    QSize icon;
    QSize text;
    int borderX = 0;
    int borderY = 0;
    // All four states are measured and the largest extents kept, so an item sized this way has
    // room for whichever look it takes on. The largest icon and the widest caption may come from
    // different states.
    for (int state = 0; state < 4; ++state) {
        const TMenuStyle& style = *options.Styles()->ByState(state);
        const TIconOptions& io = *style.IconOptions();
        if (io.Visible()) {
            const QImage& picture = io.Picture()->Graphic();
            QSize size(io.Width(), io.Height());
            // An automatic size takes the picture's own dimensions, but a missing picture falls
            // back to the configured width and height.
            if (io.AutoSize() && !picture.isNull())
                size = picture.size();
            icon = icon.expandedTo(size + QSize(io.Margins()->Horz(), io.Margins()->Vert()));
        }
        if (!caption.isEmpty()) {
            const TCaptionOptions& co = *style.CaptionOptions();
            const QFontMetrics metrics(co.Font()->toQFont());
            const QSize extent(metrics.horizontalAdvance(caption), metrics.height());
            text = text.expandedTo(extent + QSize(co.Margins()->Horz(), co.Margins()->Vert()));
        }
        borderX = qMax(borderX, style.BorderOptions()->ExtentX());
        borderY = qMax(borderY, style.BorderOptions()->ExtentY());
    }
    QSize size = icon;
    if (options.GlyphLayout() == glGlyphLeft || options.GlyphLayout() == glGlyphRight)
        size.rwidth() += text.width();
    else
        size.rheight() += text.height();
    // The item's margins belong to the result because AutoPanelSize compares it with an extent
    // that includes them too.
    size += QSize(options.Margins()->Horz() + options.Padding()->Horz() + borderX,
                  options.Margins()->Vert() + options.Padding()->Vert() + borderY);
    return size;
}

QSize AutoPanelSize(const TAutoSizeInput& in)
{
    if (!in.Options || (!in.AutoWidth && !in.AutoHeight))
        return in.Current;
    const TMenuOptions& options = *in.Options;
    const bool wraps = !in.HasVisibleScrollBar && options.Wrapable() && in.WrapCount > 1;
    // Across the stack the largest item decides, along it the items add up.
    const bool vertical = IsVerticalAlign(options.Align());
    const bool autoAcross = vertical ? in.AutoWidth : in.AutoHeight;
    const bool autoAlong = vertical ? in.AutoHeight : in.AutoWidth;
    const int minAcross = vertical ? in.MinWidth : in.MinHeight;
    const auto acrossOf = [vertical](QSize size) {
        return vertical ? size.width() : size.height();
    };
    const TAxisRect margins = alongAxis(*options.Margins(), vertical);
    int across = (vertical ? options.Size() : options.Height()) + margins.Near + margins.Far;
    int along = 0;
    for (size_t i = 0; i < in.Entries.size(); ++i) {
        // Natural sizes may be fewer than the entries; those without one still count towards the
        // length of the stack.
        if (i < in.NaturalSizes.size())
            across = qMax(across, acrossOf(in.NaturalSizes[i]));
        if (autoAcross)
            across = qMax(across, minAcross);
        const TContainerOptions& o = entryOptions(options, in.Entries[i]);
        const TAxisRect m = alongAxis(*o.Margins(), vertical);
        along += o.Size() + m.Start + m.End;
    }
    // When the length along the stack is fixed and the items wrap, the panel needs room for all
    // columns: 120 across with a wrap count of 3 becomes 360.
    if (!autoAlong && wraps)
        across *= in.WrapCount;
    int width = vertical ? across : along;
    int height = vertical ? along : across;
    const TMenuContainerOptions& container = *options.ContainerOptions();
    const TBorderOptions& border = *container.BorderOptions();
    // Border and padding are added only to a computed extent: adding them to the current size
    // would grow the panel at every popup.
    if (in.AutoWidth) {
        // The border is always part of a computed width, the padding only if the container asks
        // for it: 120 with a border extent of 2 and padding of 8 gives 130, or 122 without the
        // padding.
        width += border.ExtentX();
        if (container.AutoWidth())
            width += container.Padding()->Horz();
    } else {
        width = in.Current.width();
    }
    if (in.AutoHeight) {
        height += border.ExtentY();
        if (container.AutoHeight())
            height += container.Padding()->Vert();
    } else {
        height = in.Current.height();
    }
    return {width, height};
}

} // namespace f_ListMenu
