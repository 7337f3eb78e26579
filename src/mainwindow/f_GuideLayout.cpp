/*
 * Works out where the parts of a guide step go, with plain arithmetic on rectangles and no widgets
 * or shared state. PlacePointer comes first: it picks the pointer's direction and its far end, and
 * PlaceMessageBox then hangs the message box on that end. The last four functions turn between
 * text lines and the position of a scroll thumb. QRect's right() and bottom() are the last pixel
 * inside, which explains the corrections by 1.
 */
#include "mainwindow/f_GuideLayout.h"

#include <algorithm>

// The offsets are added to the edges, so negative Left and Top but positive Right and Bottom make
// the rectangle larger. At x 10 with width 100, edges of -5 and 5 give x 5 and width 110.
QRect MovedEdges(const QRect& rect, const TNavEdges& edges)
{
    return QRect(QPoint(rect.left() + edges.Left, rect.top() + edges.Top),
                 QPoint(rect.right() + edges.Right, rect.bottom() + edges.Bottom));
}

namespace {

// With start 0, extent 200 and size 50, centred gives 75 and far end gives 150. The offset is
// added in all cases, so a far-aligned part needs a negative one to move inward.
int alignedStart(int start, int extent, int size, quint8 align, int offset)
{
    switch (align) {
    case 1:
        return start + extent / 2 - size / 2 + offset;
    case 2:
        return start + extent - size + offset;
    default:
        return start + offset;
    }
}

} // namespace

QRect AlignedIn(const QRect& container, QSize size, quint8 verAlign, quint8 horAlign, int x, int y)
{
    return QRect(alignedStart(container.x(), container.width(), size.width(), horAlign, x),
                 alignedStart(container.y(), container.height(), size.height(), verAlign, y),
                 size.width(), size.height());
}

// The pointer leaves the highlight towards the middle of the target, and far is the end where the
// message box is attached.
TPointerPlacement PlacePointer(const QRect& highlight, QSize target, QSize pointer,
                               QSize messageText)
{
    const int hx = highlight.x();
    const int hy = highlight.y();
    const int hw = highlight.width();
    const int hh = highlight.height();
    const int pw = pointer.width();
    const int ph = pointer.height();
    // The message box as it would sit centred in the target.
    const int refLeft = target.width() / 2 - messageText.width() / 2 - 5;
    const int refRight = refLeft + messageText.width() + 5;

    TPointerPlacement placement;
    // Half the pointer's size is added to the highlight's centre, so the pointer flips a little
    // before the highlight itself passes the middle.
    placement.mirrorH = hx + hw / 2 + pw / 2 > target.width() / 2;
    placement.mirrorV = hy + hh / 2 + ph / 2 > target.height() / 2;
    placement.start = QPoint(hx + hw / 2, placement.mirrorV ? hy : hy + hh);
    placement.far =
        placement.start + QPoint(placement.mirrorH ? -pw : pw, placement.mirrorV ? -ph : ph);
    // Slides the pointer sideways towards the edge of the centred box, but no further than the
    // highlight reaches. Say refLeft is 245 and the highlight runs from 20 to 220: start 120 and
    // far 180 lack 65, with 100 allowed, so they become 185 and 245.
    int shift = 0;
    if (!placement.mirrorH && placement.far.x() < refLeft)
        shift = std::min(refLeft - placement.far.x(), hx + hw - placement.start.x());
    else if (placement.mirrorH && placement.far.x() > refRight)
        shift = -std::min(placement.far.x() - refRight, placement.start.x() - hx);
    placement.start.rx() += shift;
    placement.far.rx() += shift;
    return placement;
}

TMessageBoxPlacement PlaceMessageBox(QSize target, QSize picture, const QMargins& frame,
                                     const TPointerPlacement* pointer)
{
    // The frame is the picture's border around the text, so the text area is the picture less the
    // frame.
    const QSize textSize(picture.width() - frame.left() - frame.right(),
                         picture.height() - frame.top() - frame.bottom());
    const QRect centred((target.width() - textSize.width()) / 2,
                        (target.height() - textSize.height()) / 2, textSize.width(),
                        textSize.height());
    QRect text = centred;
    if (pointer) {
        // The far end becomes the corner of the text area nearest to the pointer: with mirrorV the
        // box sits above that point, with mirrorH to the left of it.
        if (pointer->mirrorV)
            text.moveBottom(pointer->far.y());
        else
            text.moveTop(pointer->far.y());
        if (pointer->mirrorH)
            text.moveRight(pointer->far.x());
        else
            text.moveLeft(pointer->far.x());
    }
    QRect whole = text.marginsAdded(frame);
    if (pointer && text.x() != centred.x() && text.y() != centred.y()) {
        // Moved both ways by the pointer: keep the whole picture inside the target.
        if (whole.top() < 0)
            text.translate(0, -whole.top());
        else if (whole.bottom() >= target.height())
            text.translate(0, target.height() - 1 - whole.bottom());
        if (whole.left() < 0)
            text.translate(-whole.left(), 0);
        else if (whole.right() >= target.width())
            text.translate(target.width() - 1 - whole.right(), 0);
        // The text was moved, so the picture's place has to be derived from it again before it is
        // returned.
        whole = text.marginsAdded(frame);
    }
    return {text, QRect(whole.topLeft(), picture)};
}

int VisibleLineCount(int total, int lineHeight, int areaHeight)
{
    // Catches a line height of 0 before the division below, and text that fits completely.
    if (lineHeight <= 0 || total * lineHeight <= areaHeight)
        return total;
    const int whole = areaHeight / lineHeight;
    // A last line cut by up to 6 pixels still counts. With lines of 20, an area of 95 leaves 15
    // and shows 5 lines; an area of 90 leaves 10 and shows 4.
    return whole + (areaHeight - whole * lineHeight >= lineHeight - 6 ? 1 : 0);
}

int ScrolledFirstLine(int first, int delta, int total)
{
    // The last line may be scrolled up to the top of the area, and an empty text stays at 0.
    return std::clamp(first + delta, 0, std::max(0, total - 1));
}

int ThumbYForLine(int first, int total, int minimum, int maximum)
{
    if (total <= 1 || first >= total - 1)
        return maximum;
    return minimum + int(double(first) / double(total - 1) * double(maximum - minimum));
}

int FirstLineForThumbY(int y, int total, int minimum, int maximum)
{
    // std::clamp needs its bounds in order, so a track with maximum below minimum is reduced to
    // one point; the next test then returns 0 before the division.
    const int thumb = std::clamp(y, minimum, std::max(minimum, maximum));
    if (thumb <= minimum)
        return 0;
    if (thumb >= maximum)
        return std::max(0, total - 1);
    return int(double(total) * double(thumb - minimum) / double(maximum - minimum));
}
