// The scroll areas of the main window: in a short window the left menu and the page scroll
// instead of being cut off or squeezed below their minimum size.
#pragma once

#include <Qt>

#include <functional>

class QScrollArea;
class QWidget;

namespace ScrollingPane {

// A frameless scroll area in `parent` around `content`, which fills it and keeps at least its
// minimum size; beyond that the bars show (the horizontal one only as `horizontal` allows) and
// the wheel scrolls. Where the content does not fill its background, the parent's shows.
QScrollArea* Around(QWidget* content, QWidget* parent, Qt::ScrollBarPolicy horizontal);

// Keeps `holder`'s minimum height at `contentHeight()`, read again whenever `control` inside it
// paints: a drawn control (the left menu) paints each time what it shows changes. Its scroll
// area can then tell how tall the content is.
void FollowContentHeight(QWidget* control, QWidget* holder, std::function<int()> contentHeight);

} // namespace ScrollingPane
