#include "uikit/f_ListMenuLayout.h"

#include <QFontMetrics>
#include <cmath>

namespace f_ListMenu {

// ---- item geometry

namespace {

TRect moveTo(const TRect& r, int left, int top)
{
    return {left, top, left + (r.Right - r.Left), top + (r.Bottom - r.Top)};
}

} // namespace

TItemGeometry ItemGeometry(const TRect& cell, const TBorderOptions& border, const TMenuStyle* style,
                           const TMenuOptions& options)
{
    TItemGeometry g;
    g.ItemRect = cell;
    g.InnerRect = border.GetContentRect(cell);
    if (!style)
        return g;
    const TRect inner = options.Padding()->Deflate(g.InnerRect);
    g.InnerRect = inner;
    const int innerWidth = inner.Right - inner.Left;
    const int innerHeight = inner.Bottom - inner.Top;

    const TIconOptions& icon = *style->IconOptions();
    const TMargins& cm = *style->CaptionOptions()->Margins();
    // The icon's margins count only while the icon is shown.
    TMargins none;
    const TMargins& im = icon.Visible() ? *icon.Margins() : none;

    TRect iconRect{inner.Left, inner.Top, inner.Left, inner.Top};
    if (icon.Visible()) {
        iconRect.Right = qMax(inner.Left, inner.Left + qMin(icon.Width(), innerWidth - im.Horz()));
        iconRect.Bottom = qMax(inner.Top, inner.Top + qMin(icon.Height(), innerHeight - im.Vert()));
    }
    const int w = iconRect.Right - iconRect.Left;
    const int h = iconRect.Bottom - iconRect.Top;
    TRect caption{inner.Left, inner.Top, inner.Left, inner.Top};

    switch (options.GlyphLayout()) {
    case glGlyphLeft:
    case glGlyphRight: {
        int top = inner.Top;
        switch (icon.VertAlign()) {
        case vaTop:
            top = inner.Top + im.Top();
            break;
        case vaCenter:
            top = inner.Top + (innerHeight - h) / 2;
            break;
        case vaBottom:
            top = inner.Bottom - im.Bottom() - h;
            break;
        }
        caption.Top = inner.Top + cm.Top();
        caption.Bottom = inner.Bottom - cm.Bottom();
        if (options.GlyphLayout() == glGlyphLeft) {
            iconRect = moveTo(iconRect, inner.Left + im.Left(), top);
            caption.Left = iconRect.Right + im.Right() + cm.Left();
            caption.Right = inner.Right - cm.Right();
        } else {
            iconRect = moveTo(iconRect, inner.Right - im.Right() - w, top);
            caption.Left = inner.Left + cm.Left();
            caption.Right = iconRect.Left - im.Left() - cm.Right();
        }
        break;
    }
    case glGlyphTop:
    case glGlyphBottom: {
        int left = inner.Left;
        switch (icon.HorzAlign()) {
        case haLeft:
            left = inner.Left + im.Left();
            break;
        case haCenter:
            left = inner.Left + (innerWidth - w) / 2;
            break;
        case haRight:
            left = inner.Right - im.Right() - w;
            break;
        }
        if (options.GlyphLayout() == glGlyphTop) {
            iconRect = moveTo(iconRect, left, inner.Top + im.Top());
            caption.Top = iconRect.Bottom + im.Bottom() + cm.Top();
            caption.Bottom = inner.Bottom - cm.Bottom();
        } else {
            iconRect = moveTo(iconRect, left, inner.Bottom - im.Bottom() - h);
            caption.Top = inner.Top + cm.Top();
            caption.Bottom = iconRect.Top - im.Top() - cm.Bottom();
        }
        caption.Left = inner.Left + cm.Left();
        caption.Right = inner.Right - cm.Right();
        break;
    }
    }
    g.IconRect = iconRect;
    g.CaptionRect = caption;
    return g;
}

TRect CaptionTextRect(const TRect& captionRect, TTextLayout layout, int textHeight)
{
    TRect r = captionRect;
    if (layout == tlTop)
        return r;
    if (layout == tlBottom) {
        r.Top = captionRect.Bottom - textHeight;
    } else {
        r.Top = captionRect.Top + (captionRect.Bottom - captionRect.Top - textHeight) / 2;
        r.Bottom = r.Top + textHeight;
    }
    r.Top = qMax(r.Top, captionRect.Top);
    r.Bottom = qMin(r.Bottom, captionRect.Bottom);
    return r;
}

// ---- panel layout

namespace {

const TContainerOptions& entryOptions(const TMenuOptions& options, const TLayoutEntry& entry)
{
    if (entry.Divider)
        return *options.DividerOptions();
    return options;
}

bool barVisible(const TLayoutInput& input)
{
    return input.ScrollBar && input.ScrollBar->Visible();
}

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
    l.WrapCount = total / content + (total % content ? 1 : 0);
}

void layoutScrollBar(TPanelLayout& l, const TLayoutInput& input)
{
    l.BarRect = l.FirstButtonRect = l.LastButtonRect = l.TrackRect = l.SliderRect = TRect{};
    if (!barVisible(input))
        return;
    const TScrollBarOptions& bar = *input.ScrollBar;
    const TRect& b = l.BorderedRect;
    const TPadding& p = *input.Options->ContainerOptions()->Padding();
    const int s = bar.Size();
    const bool vertical = IsVerticalAlign(input.Options->Align());

    if (bar.ScrollBarType() == stSpinButton) {
        if (vertical) {
            l.BarRect.Left = b.Left + p.Left();
            l.BarRect.Right = b.Right - p.Right();
            if (bar.SpinButtonPosition() == spFirst) {
                l.BarRect.Top = b.Top + p.Top();
                l.BarRect.Bottom = l.BarRect.Top + s;
            } else {
                l.BarRect.Bottom = b.Bottom - p.Bottom();
                l.BarRect.Top = l.BarRect.Bottom - s;
            }
            const int half = (l.BarRect.Right - l.BarRect.Left) / 2;
            l.FirstButtonRect = l.LastButtonRect = l.BarRect;
            l.FirstButtonRect.Right = l.BarRect.Left + half;
            l.LastButtonRect.Left = l.FirstButtonRect.Right;
        } else {
            l.BarRect.Top = b.Top + p.Top();
            l.BarRect.Bottom = b.Bottom - p.Bottom();
            if (bar.SpinButtonPosition() == spFirst) {
                l.BarRect.Left = b.Left + p.Left();
                l.BarRect.Right = l.BarRect.Left + s;
            } else {
                l.BarRect.Right = b.Right - p.Right();
                l.BarRect.Left = l.BarRect.Right - s;
            }
            const int half = (l.BarRect.Bottom - l.BarRect.Top) / 2;
            l.FirstButtonRect = l.LastButtonRect = l.BarRect;
            l.FirstButtonRect.Bottom = l.BarRect.Top + half;
            l.LastButtonRect.Top = l.FirstButtonRect.Bottom;
        }
        return;
    }
    if (bar.ScrollBarType() != stSlider)
        return;

    const TMargins& m = *bar.ArrowMargins();
    const TMargins& sm = *bar.SliderMargins();
    const int a = bar.ArrowSize();
    const bool atEnd = bar.SliderPosition() == spRight || bar.SliderPosition() == spBottom;
    if (vertical) {
        l.BarRect.Top = b.Top + p.Top();
        l.BarRect.Bottom = b.Bottom - p.Bottom();
        if (atEnd) {
            l.BarRect.Right = b.Right - p.Right();
            l.BarRect.Left = l.BarRect.Right - s;
        } else {
            l.BarRect.Left = b.Left + p.Left();
            l.BarRect.Right = l.BarRect.Left + s;
        }
        const int left = l.BarRect.Left + m.Left();
        const int right = l.BarRect.Right - m.Right();
        l.FirstButtonRect = {left, l.BarRect.Top + m.Top(), right, l.BarRect.Top + m.Top() + a};
        l.LastButtonRect = {left, l.BarRect.Bottom - m.Bottom() - a, right,
                            l.BarRect.Bottom - m.Bottom()};
        l.TrackRect = {l.BarRect.Left, l.FirstButtonRect.Bottom, l.BarRect.Right,
                       l.LastButtonRect.Top};
        l.SliderRect = {l.BarRect.Left + sm.Left(), l.FirstButtonRect.Bottom,
                        l.BarRect.Right - sm.Right(), l.FirstButtonRect.Bottom};
    } else {
        l.BarRect.Left = b.Left;
        l.BarRect.Right = b.Right;
        if (atEnd) {
            l.BarRect.Bottom = b.Bottom - p.Bottom();
            l.BarRect.Top = l.BarRect.Bottom - s;
        } else {
            l.BarRect.Top = b.Top + p.Top();
            l.BarRect.Bottom = l.BarRect.Top + s;
        }
        const int top = l.BarRect.Top + m.Top();
        const int bottom = l.BarRect.Bottom - m.Bottom();
        l.FirstButtonRect = {l.BarRect.Left + m.Left(), top, l.BarRect.Left + m.Left() + a, bottom};
        l.LastButtonRect = {l.BarRect.Right - m.Right() - a, top, l.BarRect.Right - m.Right(),
                            bottom};
        l.TrackRect = {l.FirstButtonRect.Right, l.BarRect.Top, l.LastButtonRect.Left,
                       l.BarRect.Bottom};
        l.SliderRect = {l.FirstButtonRect.Right, l.BarRect.Top + sm.Top(), l.FirstButtonRect.Right,
                        l.BarRect.Bottom - sm.Bottom()};
    }
}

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
    l.BarShown = bar.Visible() && (!bar.AutoShow() || overflow);
    if (!l.BarShown)
        return;
    const int excess = l.TotalHeight - l.ContentHeight();
    if (excess > 0) {
        l.Ratio = 1.0;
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
    l.SliderLength = excess > 0 ? track - excess : 0;
    if (l.SliderLength < bar.SliderMinSize()) {
        l.SliderLength = bar.SliderMinSize();
        // A track no longer than the slider keeps the ratio rather than dividing by zero.
        const int room = track - l.SliderLength;
        if (room > 0 && excess > 0)
            l.Ratio = double(excess) / room;
    }
    int top = l.SliderRect.Top;
    if (l.CanScrollStart && l.CanScrollEnd) {
        const double ratio = l.Ratio > 0 ? l.Ratio : 1.0;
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
    const int top = qMax(l.TrackRect.Top, qMin(requestedTop, lowest));
    if (top == l.SliderRect.Top)
        return std::nullopt;
    return -int(std::lround((top - l.TrackRect.Top) * l.Ratio));
}

// ---- natural and automatic sizes

QSize MeasureNaturalSize(const TMenuOptions& options, const QString& caption)
{
    QSize icon;
    QSize text;
    int borderX = 0;
    int borderY = 0;
    for (int state = 0; state < 4; ++state) {
        const TMenuStyle& style = *options.Styles()->ByState(state);
        const TIconOptions& io = *style.IconOptions();
        if (io.Visible()) {
            const QImage& picture = io.Picture()->Graphic();
            QSize size(io.Width(), io.Height());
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
    int width = 0;
    int height = 0;
    if (IsVerticalAlign(options.Align())) {
        width = options.Size() + options.Margins()->Horz();
        for (size_t i = 0; i < in.Entries.size(); ++i) {
            if (i < in.NaturalSizes.size())
                width = qMax(width, in.NaturalSizes[i].width());
            if (in.AutoWidth)
                width = qMax(width, in.MinWidth);
            const TContainerOptions& o = entryOptions(options, in.Entries[i]);
            height += o.Size() + o.Margins()->Vert();
        }
        if (!in.AutoHeight && wraps)
            width *= in.WrapCount;
    } else {
        height = options.Height() + options.Margins()->Vert();
        for (size_t i = 0; i < in.Entries.size(); ++i) {
            if (i < in.NaturalSizes.size())
                height = qMax(height, in.NaturalSizes[i].height());
            if (in.AutoHeight)
                height = qMax(height, in.MinHeight);
            const TContainerOptions& o = entryOptions(options, in.Entries[i]);
            width += o.Size() + o.Margins()->Horz();
        }
        if (!in.AutoWidth && wraps)
            height *= in.WrapCount;
    }
    const TMenuContainerOptions& container = *options.ContainerOptions();
    const TBorderOptions& border = *container.BorderOptions();
    // Border and padding are added only to a computed extent: adding them to the current size
    // would grow the panel at every popup.
    if (in.AutoWidth) {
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
