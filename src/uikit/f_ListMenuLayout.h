// Geometry of the list-menu family as plain functions over the style options: an item's inner
// rectangles, the panel's cells, wrapping and scroll bar, scrolling by offset and by slider, and
// the automatic size of a popup. The controls only feed them sizes and events.
#pragma once

#include "uikit/f_ListMenuOptions.h"

#include <QSize>
#include <optional>
#include <vector>

namespace f_ListMenu {

// Inner rectangles of one item, in the panel's client pixels.
struct TItemGeometry
{
    TRect ItemRect;
    TRect InnerRect;
    TRect IconRect;
    TRect CaptionRect;
};

// Where an item's icon and caption go inside the cell: `border` is the current look's border,
// `style` the item's current style (none for a divider, which only gets its inner rectangle).
TItemGeometry ItemGeometry(const TRect& cell, const TBorderOptions& border, const TMenuStyle* style,
                           const TMenuOptions& options);

// One entry of a panel's collection as the layout sees it.
struct TLayoutEntry
{
    bool Visible = true;
    bool Divider = false;
};

// The panel's layout state: rectangles, extents, wrapping and scrolling.
struct TPanelLayout
{
    TRect ClientRect;
    TRect BorderedRect;
    TRect ContentRect;
    int TotalWidth = 0;
    int TotalHeight = 0;
    bool Wrap = false;
    int WrapCount = 1;
    TRect BarRect;
    TRect FirstButtonRect;
    TRect LastButtonRect;
    TRect TrackRect;
    TRect SliderRect;
    int SliderLength = 0;
    int ScrollOffset = 0; // 0 or negative
    double Ratio = 1.0;   // offset pixels per slider pixel
    bool BarShown = false;
    bool CanScrollStart = false;
    bool CanScrollEnd = false;
    // One cell per entry; an invisible entry's cell is nullopt (it keeps its old rectangles).
    std::vector<std::optional<TRect>> Cells;

    int ContentWidth() const { return ContentRect.Right - ContentRect.Left; }
    int ContentHeight() const { return ContentRect.Bottom - ContentRect.Top; }
};

// The inputs of a layout: the collection's options (none: no collection), the scroll-bar
// options (none: never a bar) and the entries.
struct TLayoutInput
{
    const TMenuOptions* Options = nullptr;
    const TScrollBarOptions* ScrollBar = nullptr;
    std::vector<TLayoutEntry> Entries;
};

// Full layout of a panel with the given client rect; `previous` carries the scroll offset and
// whether the bar was shown.
TPanelLayout LayoutPanel(const TRect& client, const TLayoutInput& input,
                         const TPanelLayout& previous);
// Places the cells again for the layout's current scroll offset and updates the scroll state.
void PlaceItems(TPanelLayout& layout, const TLayoutInput& input);

// The scroll offset after scrolling by delta (positive toward the first item), or nullopt when
// that scroll does nothing.
std::optional<int> ScrolledOffset(const TPanelLayout& layout, const TLayoutInput& input, int delta);
// The scroll offset for a slider moved to `requestedTop` (clamped to the track), or nullopt
// when the slider would not move.
std::optional<int> DraggedOffset(const TPanelLayout& layout, const TScrollBarOptions& bar,
                                 int requestedTop);

// An item's natural size for a popup's automatic size: the largest icon and caption of the
// four styles, with margins, padding and the largest border.
QSize MeasureNaturalSize(const TMenuOptions& options, const QString& caption);

// The automatic size of a popup panel. `naturalSizes` holds every item's natural size (ignored
// for dividers); `current` is the panel's size before; `wrapCount` the layout's wrap count.
struct TAutoSizeInput
{
    const TMenuOptions* Options = nullptr;
    bool HasVisibleScrollBar = false;
    bool AutoWidth = true;
    bool AutoHeight = true;
    int MinWidth = 0;
    int MinHeight = 0;
    QSize Current;
    int WrapCount = 1;
    std::vector<TLayoutEntry> Entries;
    std::vector<QSize> NaturalSizes;
};
QSize AutoPanelSize(const TAutoSizeInput& input);

} // namespace f_ListMenu
