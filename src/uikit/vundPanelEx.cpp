/*
 * Paints a panel through an off-screen image and scrolls its child widgets with separately
 * attached scroll bars. RenderPanel() starts from what the parent paints under the panel, adds
 * fill, grid and caption, blends the result if the panel is transparent, and draws the frame last.
 * The same frame widths feed the client margins, so painting and layout have to agree on them.
 * Scrolling moves the children themselves: a resize records how far the panel grew, and the scroll
 * bar update uses that growth and the last bar position to close gaps.
 */
#include "uikit/vundPanelEx.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <vector>

namespace vundPanelEx {

using f_MenuBarGraphics::sdBottom;
using f_MenuBarGraphics::sdLeft;
using f_MenuBarGraphics::sdRight;
using f_MenuBarGraphics::sdTop;

// For each style this has to equal the number of rings frameRings() returns: FrameInnerRect()
// reserves this width, while paintFrame() steps in one pixel per ring.
int FrameWidth(TFrameStyleEx style, int bevelWidth)
{
    switch (style) {
    case fsNone:
        return 0;
    case fsFlat:
        return 1;
    case fsStatus:
    case fsPopup:
        return bevelWidth;
    default:
        return 2;
    }
}

QRect PictureRect(const QSize& picture, TVundPictureOptions options, const QSize& area)
{
    const int pw = picture.width();
    const int ph = picture.height();
    const int rw = area.width();
    const int rh = area.height();
    int w = pw;
    int h = ph;
    const bool proportional = options & poProportional;
    // Proportional alone only shrinks a picture that is too large; a smaller one keeps its size
    // unless tiling or stretching is also set.
    if (options & (poTile | poStretch) || (proportional && (pw > rw || ph > rh))) {
        if (proportional && pw > 0 && ph > 0) {
            const double aspect = double(pw) / ph;
            // The longer side is fitted first and the other side corrects it on overflow. A 200 x
            // 100 picture in a 100 x 30 area first becomes 100 x 50, then 60 x 30.
            if (pw > ph) {
                w = rw;
                h = int(rw / aspect);
                if (h > rh) {
                    h = rh;
                    w = int(aspect * rh);
                }
            } else {
                h = rh;
                w = int(aspect * rh);
                if (w > rw) {
                    w = rw;
                    h = int(rw / aspect);
                }
            }
        } else {
            w = rw;
            h = rh;
        }
    }
    QRect r(0, 0, w, h);
    // For a picture larger than the area the offset is negative, so it is cropped on both sides:
    // 120 wide in 100 starts at -10.
    if (options & poCenter)
        r.translate((rw - w) / 2, (rh - h) / 2);
    return r;
}

// Shifts each channel by the same amount and clamps it to 0..255, so 250 + 20 gives 255 and 10 -
// 30 gives 0. The result is opaque, whatever alpha the flat colour had.
QColor AdjustedFlatColor(const QColor& flat, int adjustment)
{
    const auto adjust = [adjustment](int channel) { return qBound(0, channel + adjustment, 255); };
    return QColor(adjust(flat.red()), adjust(flat.green()), adjust(flat.blue()));
}

void BlendImages(QImage& work, const QImage& background, int value)
{
    // Both images need the same 32-bit layout, because the rows below are read as QRgb.
    // RenderPanel() passes Format_RGB32 images.
    const QImage under = background.convertToFormat(work.format());
    // The value is the weight of the work image: with 64, a top channel of 200 over 100 gives (64
    // * 200 + 191 * 100) / 255, rounded to 125.
    auto mix = [value](int top, int bottom) {
        return int(std::nearbyint((value * top + (255 - value) * bottom) / 255.0));
    };
    const int rows = qMin(work.height(), under.height());
    const int columns = qMin(work.width(), under.width());
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
        const auto* below = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        for (int x = 0; x < columns; ++x)
            line[x] =
                qRgb(mix(qRed(line[x]), qRed(below[x])), mix(qGreen(line[x]), qGreen(below[x])),
                     mix(qBlue(line[x]), qBlue(below[x])));
    }
}

TVundCustomPanelEx::TVundCustomPanelEx(QWidget* parent) : TVundCustomControl(parent)
{
    m_gradient.SetUseGradients(true);
    ApplyClientMargins();
}

TVundCustomPanelEx::~TVundCustomPanelEx() = default;

QMargins TVundCustomPanelEx::ClientMargins() const
{
    // A fixed probe rectangle makes the margins independent of the panel's current size, which may
    // still be too small for its frame. With a border width of 3 and one two-pixel frame on all
    // sides, the inner rectangle runs from 5 to 994, so 5 is added on each side.
    const QRect outer(0, 0, 1000, 1000);
    const QRect inner = FrameInnerRect(outer);
    return TVundCustomControl::ClientMargins() + QMargins(inner.left(), inner.top(),
                                                          outer.right() - inner.right(),
                                                          outer.bottom() - inner.bottom());
}

// The border width is taken off all four sides, the two frame widths only off the sides in
// m_borderSides. paintFrame() follows the same rule.
QRect TVundCustomPanelEx::FrameInnerRect(const QRect& rect) const
{
    QRect r =
        rect.marginsRemoved(QMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth));
    for (const TFrameStyleEx style : {m_borderOuter, m_borderInner}) {
        const int w = FrameWidth(style, m_bevelWidth);
        r.adjust(m_borderSides & sdLeft ? w : 0, m_borderSides & sdTop ? w : 0,
                 m_borderSides & sdRight ? -w : 0, m_borderSides & sdBottom ? -w : 0);
    }
    return r;
}

void TVundCustomPanelEx::frameChanged()
{
    // Margins depend on border, bevel, styles and sides, so a setter for one of these has to come
    // through here rather than just repaint.
    ApplyClientMargins();
    update();
}

void TVundCustomPanelEx::SetCaption(const QString& value)
{
    setLook(m_caption, value);
}

void TVundCustomPanelEx::SetAlignment(TAlignment value)
{
    m_alignment = value;
    update();
}

void TVundCustomPanelEx::SetAlignmentVertical(TAlignmentVertical value)
{
    m_alignmentVertical = value;
    frameChanged();
}

void TVundCustomPanelEx::SetBevelWidth(int value)
{
    m_bevelWidth = qMax(0, value);
    frameChanged();
}

void TVundCustomPanelEx::SetBorderWidth(int value)
{
    m_borderWidth = qMax(0, value);
    frameChanged();
}

void TVundCustomPanelEx::SetBorderInner(TFrameStyleEx value)
{
    m_borderInner = value;
    frameChanged();
}

void TVundCustomPanelEx::SetBorderOuter(TFrameStyleEx value)
{
    m_borderOuter = value;
    frameChanged();
}

void TVundCustomPanelEx::SetBorderSides(TSides value)
{
    m_borderSides = TSides(value & f_MenuBarGraphics::AllSides);
    frameChanged();
}

void TVundCustomPanelEx::SetTransparent(bool value)
{
    m_transparent = value;
    // An opaque panel promises Qt to paint all its pixels, so Qt may skip what lies beneath; a
    // transparent panel must not make that promise.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TVundCustomPanelEx::SetTransparentValue(int value)
{
    // The range keeps both blending weights, the value and 255 minus the value, from going
    // negative.
    m_transparentValue = qBound(0, value, 255);
    update();
}

void TVundCustomPanelEx::SetBackgroundPicture(const QImage& value)
{
    m_picture = value;
    if (m_pictureOptions & poAutoSize && !m_picture.isNull() && m_picture.width() > 0 &&
        m_picture.height() > 0)
        SetBounds(RequestedLeft(), RequestedTop(), m_picture.width(), m_picture.height());
    update();
}

void TVundCustomPanelEx::SetBackgroundOptions(TVundPictureOptions value)
{
    m_pictureOptions = value;
    // Passing the current picture through its own setter applies a newly set poAutoSize at once
    // and repaints.
    SetBackgroundPicture(m_picture);
}

// The parent is rendered without the DrawChildren flag; with it, the parent would paint this panel
// too, which would call back here without end.
QImage TVundCustomPanelEx::captureBackground()
{
    const qreal ratio = devicePixelRatioF();
    // The image is allocated in device pixels, so a 100 x 50 panel at ratio 2 gets 200 x 100.
    // Setting the ratio on it lets the painters keep using the panel's logical coordinates.
    QImage background(size() * ratio, QImage::Format_RGB32);
    background.setDevicePixelRatio(ratio);
    QWidget* parent = parentWidget();
    background.fill(parent ? parent->palette().color(QPalette::Window) : m_color);
    if (!parent)
        return background;
    // What the parent itself paints under the panel (its siblings are windows of their own).
    parent->render(&background, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    return background;
}

std::pair<QColor, QColor> TVundCustomPanelEx::gradientColors() const
{
    using namespace f_MenuBarGraphics;
    if (!m_themeAware || !VisualThemesEnabled())
        return {m_gradientStart, m_gradientStop};
    return {ColorToQColor(clInactiveCaptionText), ColorToQColor(clInactiveCaption)};
}

void TVundCustomPanelEx::paintFill(QPainter& canvas, const QRect& r, const QImage& background)
{
    // A gradient takes precedence over the picture, and the picture over the plain colour. The
    // gradient colours are set again on each paint, so a change of theme or property is picked up
    // by the next repaint.
    if (m_useGradients) {
        const auto [start, stop] = gradientColors();
        m_gradient.SetGradientColorStart(
            f_MenuBarGraphics::RGBColor(start.red(), start.green(), start.blue()));
        m_gradient.SetGradientColorStop(
            f_MenuBarGraphics::RGBColor(stop.red(), stop.green(), stop.blue()));
        m_gradient.SetGradientDirection(m_gradientDirection);
        m_gradient.Draw(&canvas, f_MenuBarGraphics::TRect::fromQRect(r), nullptr, false);
        return;
    }
    if (m_picture.isNull() || m_picture.width() == 0 || m_picture.height() == 0) {
        canvas.fillRect(r, m_color);
        return;
    }
    // Outside the picture's rectangle what lies under the panel stays visible.
    canvas.drawImage(0, 0, background);
    // PictureRect() knows only the size and answers relative to 0, 0; that fits here because
    // RenderPanel() passes rect().
    const QRect place = PictureRect(m_picture.size(), m_pictureOptions, r.size());
    QImage picture = m_picture;
    // RGB32 has no alpha, so without poTransparent even see-through pixels of the picture are
    // painted solid.
    if (!(m_pictureOptions & poTransparent))
        picture = picture.convertToFormat(QImage::Format_RGB32);
    if (m_pictureOptions & poTile)
        canvas.fillRect(place, QBrush(picture));
    else
        canvas.drawImage(place, picture);
}

void TVundCustomPanelEx::paintGridLines(QPainter& canvas, const QRect& r) const
{
    // A spacing of 0 or less yields no lines in that direction and keeps the division from
    // failing.
    const int nx = m_gridXSize > 0 ? r.width() / m_gridXSize : 0;
    const int ny = m_gridYSize > 0 ? r.height() / m_gridYSize : 0;
    canvas.save();
    canvas.setPen(m_gridColor);
    // These ends are exclusive, unlike QRect::right() and bottom(), hence the - 1 in the solid
    // lines.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    // Lines sit on the last pixel of each cell: a width of 100 with a spacing of 30 gives three
    // lines, at 29, 59 and 89.
    auto xAt = [&](int i) { return r.left() + i * m_gridXSize - 1; };
    auto yAt = [&](int j) { return r.top() + j * m_gridYSize - 1; };
    if (m_gridStyle == gsDots) {
        for (int i = 1; i <= nx; ++i)
            for (int j = 1; j <= ny; ++j)
                canvas.drawPoint(xAt(i), yAt(j));
    } else if (m_gridStyle == gsSolidLines) {
        for (int i = 1; i <= nx; ++i)
            canvas.drawLine(xAt(i), r.top(), xAt(i), bottom - 1);
        for (int j = 1; j <= ny; ++j)
            canvas.drawLine(r.left(), yAt(j), right - 1, yAt(j));
    } else {
        // Every second pixel, starting one after the line's start.
        for (int i = 1; i <= nx; ++i)
            for (int y = r.top() + 1; y < bottom; y += 2)
                canvas.drawPoint(xAt(i), y);
        for (int j = 1; j <= ny; ++j)
            for (int x = r.left() + 1; x < right; x += 2)
                canvas.drawPoint(x, yAt(j));
    }
    canvas.restore();
}

void TVundCustomPanelEx::paintCaptionText(QPainter& canvas, QRect r) const
{
    if (m_caption.isEmpty())
        return;
    canvas.save();
    // A painter on an image does not take over the widget's font, so it is set before the text is
    // measured.
    canvas.setFont(font());
    r.setLeft(r.left() + 1);
    const int horizontal = m_alignment == f_ListMenu::taLeftJustify    ? Qt::AlignLeft
                           : m_alignment == f_ListMenu::taRightJustify ? Qt::AlignRight
                                                                       : Qt::AlignHCenter;
    const int flags = horizontal | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    // Measuring with the same flags as drawing makes the text wrap at the same places, so the
    // height used for vertical placement is right.
    const int h = canvas.fontMetrics().boundingRect(r, flags, m_caption).height();
    if (m_alignmentVertical == avCenter) {
        // In a height of 100, text 20 high starts at 40. Text higher than the panel gets a
        // negative top and is cut at both ends.
        const int top = (r.top() + r.top() + r.height() - h) / 2;
        r = QRect(r.left(), top, r.width(), h);
    } else if (m_alignmentVertical == avBottom) {
        // One pixel stays free below the text: in a height of 100, text 20 high starts at 79 and
        // ends at 98.
        r.setTop(r.top() + r.height() - h - 1);
    }
    // Disabled text looks engraved: a highlight copy one pixel down and right, then the shadow
    // copy over it. The shadow has to come second to stay readable.
    if (!isEnabled()) {
        canvas.setPen(m_borderHighlight);
        canvas.drawText(r.translated(1, 1), flags, m_caption);
        canvas.setPen(m_borderShadow);
    } else {
        canvas.setPen(palette().color(QPalette::WindowText));
    }
    canvas.drawText(r, flags, m_caption);
    canvas.restore();
}

namespace {

// The rings of a frame style from the outside in: (top and left colour, bottom and right colour).
std::vector<std::pair<QColor, QColor>> frameRings(TFrameStyleEx style, int bevelWidth,
                                                  const QColor& highlight, const QColor& shadow,
                                                  const QColor& flat, const QColor& border,
                                                  const QColor& face)
{
    const QColor dark(105, 105, 105);
    switch (style) {
    case fsNone:
        return {};
    case fsFlat:
        return {{flat, flat}};
    case fsFlatBold:
    case fsFlatRounded:
        return {{border, border}, {border, border}};
    case fsGroove:
        // A groove and a bump use the same two rings in opposite order, so light seems to fall
        // into one and onto the other.
        return {{shadow, highlight}, {highlight, shadow}};
    case fsBump:
        return {{highlight, shadow}, {shadow, highlight}};
    case fsLowered:
        return {{shadow, highlight}, {dark, face}};
    case fsButtonDown:
        return {{dark, highlight}, {shadow, face}};
    case fsRaised:
        return {{face, dark}, {highlight, shadow}};
    case fsButtonUp:
        return {{highlight, dark}, {face, shadow}};
    case fsStatus:
        // Each unit of bevel width is one identical ring; the lower bound keeps a negative width
        // from turning into a huge size_t.
        return std::vector<std::pair<QColor, QColor>>(size_t(qMax(0, bevelWidth)),
                                                      {shadow, highlight});
    case fsPopup:
        return std::vector<std::pair<QColor, QColor>>(size_t(qMax(0, bevelWidth)),
                                                      {highlight, shadow});
    }
    return {};
}

} // namespace

void TVundCustomPanelEx::paintFrame(QPainter& canvas, QRect r) const
{
    canvas.save();
    // The border band lies outside the frames, in the panel's colour (what lies under a
    // transparent panel shows through it).
    if (m_borderWidth > 0 && !m_transparent) {
        const QRegion band =
            QRegion(r) - QRegion(r.marginsRemoved(
                             QMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth)));
        for (const QRect& part : band)
            canvas.fillRect(part, m_color);
    }
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    const QColor flat = AdjustedFlatColor(m_flatColor, m_flatColorAdjustment);
    // The rectangle keeps shrinking across both styles, so the inner frame starts where the outer
    // one ended.
    for (const TFrameStyleEx style : {m_borderOuter, m_borderInner}) {
        for (const auto& [topLeft, bottomRight] :
             frameRings(style, m_bevelWidth, m_borderHighlight, m_borderShadow, flat, m_borderColor,
                        m_color)) {
            // On a panel too small for its frame, drawing stops here. The rectangle stays empty,
            // so the second style stops at its first ring too.
            if (r.isEmpty())
                break;
            // Bottom and right go first, so the top-right and bottom-left corners, which two lines
            // share, end up in the top and left colour.
            canvas.setPen(bottomRight);
            if (m_borderSides & sdBottom)
                canvas.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            if (m_borderSides & sdRight)
                canvas.drawLine(r.right(), r.top(), r.right(), r.bottom());
            canvas.setPen(topLeft);
            if (m_borderSides & sdTop)
                canvas.drawLine(r.left(), r.top(), r.right(), r.top());
            if (m_borderSides & sdLeft)
                canvas.drawLine(r.left(), r.top(), r.left(), r.bottom());
            // Only a side that was drawn moves inwards; on an omitted side the neighbouring lines
            // keep running to the edge.
            r.adjust(m_borderSides & sdLeft ? 1 : 0, m_borderSides & sdTop ? 1 : 0,
                     m_borderSides & sdRight ? -1 : 0, m_borderSides & sdBottom ? -1 : 0);
        }
    }
    canvas.restore();
}

QImage TVundCustomPanelEx::RenderPanel()
{
    const QImage background = captureBackground();
    const QRect r = rect();
    QImage content;
    if (m_transparent && m_transparentValue == 255) {
        // 255 means fully transparent: only the frame is drawn over what lies under the panel.
        content = background;
    } else {
        // The fill goes onto a copy because the untouched background is needed again for the
        // blend.
        QImage work = background.copy();
        QPainter canvas(&work);
        paintFill(canvas, r, background);
        if (m_showGrid)
            paintGridLines(canvas, r);
        paintCaptionText(canvas, r);
        // The painter has to let go of the image before BlendImages() writes to its scan lines
        // directly.
        canvas.end();
        if (m_transparent)
            BlendImages(work, background, m_transparentValue);
        content = work;
    }
    // The frame is drawn after the blend, so it keeps its full colours while fill, grid and
    // caption are mixed with the background.
    QPainter canvas(&content);
    paintFrame(canvas, r);
    return content;
}

void TVundCustomPanelEx::paintEvent(QPaintEvent*)
{
    // The temporary painter ends with this statement, so an OnPaint handler can open its own
    // painter on the panel.
    QPainter(this).drawImage(0, 0, RenderPanel());
    if (OnPaint)
        OnPaint(this);
}

void TVundCustomPanelEx::resizeEvent(QResizeEvent* event)
{
    TVundCustomControl::resizeEvent(event);
    const QSize old = event->oldSize();
    // Only real growth counts: 200 to 260 records 60, while shrinking or a first resize without a
    // valid old size records 0. Both values are set before the updates that use and reset them.
    m_hGrowth = old.width() > 0 && old.width() < width() ? width() - old.width() : 0;
    m_vGrowth = old.height() > 0 && old.height() < height() ? height() - old.height() : 0;
    UpdateVScrollBar();
    UpdateHScrollBar();
}

void TVundCustomPanelEx::moveEvent(QMoveEvent* event)
{
    TVundCustomControl::moveEvent(event);
    UpdateVScrollBar();
    UpdateHScrollBar();
}

void TVundCustomPanelEx::enterEvent(QEnterEvent* event)
{
    TVundCustomControl::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TVundCustomPanelEx::leaveEvent(QEvent* event)
{
    TVundCustomControl::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TVundCustomPanelEx::setVisible(bool visible)
{
    TVundCustomControl::setVisible(visible);
    // The bars are separate widgets, so they have to be shown and hidden along with the panel.
    for (TVundScrollBarView* bar : {m_hBar.data(), m_vBar.data()})
        if (bar)
            bar->setVisible(visible);
}

void TVundCustomPanelEx::SetHScrollBar(TVundScrollBarView* bar)
{
    attachScrollBar(bar, false);
}

void TVundCustomPanelEx::SetVScrollBar(TVundScrollBarView* bar)
{
    attachScrollBar(bar, true);
}

void TVundCustomPanelEx::attachScrollBar(TVundScrollBarView* bar, bool vertical)
{
    (vertical ? m_vBar : m_hBar) = bar;
    if (bar) {
        bar->setEnabled(true);
        bar->setVisible(false);
        // Children move against the bar: going from 10 to 25 gives a delta of -15. The stored
        // position must follow, or the next change would move them by the same distance again.
        bar->OnChange = [this, vertical](TVundScrollBarView* sender) {
            int& last = vertical ? m_lastVPosition : m_lastHPosition;
            const int delta = last - sender->Position();
            vertical ? ScrollChildren(0, delta) : ScrollChildren(delta, 0);
            last = sender->Position();
        };
        bar->OnLastChange = [this](TVundScrollBarView*) { update(); };
    }
    updateScrollBar(vertical);
}

void TVundCustomPanelEx::UpdateHScrollBar()
{
    updateScrollBar(false);
}

void TVundCustomPanelEx::UpdateVScrollBar()
{
    updateScrollBar(true);
}

void TVundCustomPanelEx::updateScrollBar(bool vertical)
{
    TVundScrollBarView* bar = vertical ? m_vBar : m_hBar;
    if (!bar || !parentWidget() || m_scrollUpdating)
        return;
    int& growth = vertical ? m_vGrowth : m_hGrowth;
    int& last = vertical ? m_lastVPosition : m_lastHPosition;
    auto scroll = [&](int delta) {
        vertical ? ScrollChildren(0, delta) : ScrollChildren(delta, 0);
    };
    const int client = vertical ? height() : width();
    int extent = 0;
    // Children have already been shifted by the bar's position, so this extent is what remains
    // past the origin; adding the position gives the full extent. isHidden() skips explicitly
    // hidden children but still counts the others before the window is shown.
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            extent = qMax(extent, vertical ? child->geometry().bottom() + 1
                                           : child->geometry().right() + 1);
    const int p = bar->Position();
    bool toggle = false;
    if (client < extent + p) {
        toggle = !bar->isVisibleTo(parentWidget());
        // The last index of the full extent: position 50 and extent 250 give 299.
        const int m = p + extent - 1;
        // The panel grew while scrolled and left a gap after the last child. Growing from 200 to
        // 260 at position 100 with extent 200 moves the children by 60 and the bar to 40, but
        // never past the start.
        if (p > 0 && extent < client && growth > 0) {
            const int g = qMin(growth, p);
            bar->SetRangeAndPosition(0, m, client, p - g);
            // Here the children's extent shrank instead. With a client size of 200, position 100
            // and extent 150, the gap of 50 is closed by moving the children by 50 and the bar to
            // 50.
            scroll(g);
        } else if (growth == 0 && m < bar->Max() && p > 0 && extent < client) {
            const int k = qMin(p, client - extent);
            scroll(k);
            bar->SetRangeAndPosition(0, m, client, p - k);
        } else {
            bar->SetRangeAndPosition(0, m, client, p);
        }
        growth = 0;
        last = bar->Position();
    } else {
        // With everything fitting, the children return to their unscrolled places before the
        // position is cleared; otherwise the old offset would be lost and they would stay shifted.
        if (p > 0)
            scroll(p);
        growth = 0;
        last = 0;
        bar->SetRangeAndPosition(0, 0, 0, 0);
        toggle = bar->isVisibleTo(parentWidget());
    }
    if (m_hBar && m_vBar && m_hBar->Both() != m_vBar->isVisibleTo(parentWidget()))
        m_hBar->SetBoth(m_vBar->isVisibleTo(parentWidget()));
    if (toggle) {
        // Changing the bar's visibility can make the parent lay out again and move or resize this
        // panel, which calls back here; the flag makes those calls return early.
        m_scrollUpdating = true;
        bar->setVisible(!bar->isVisibleTo(parentWidget()));
        m_scrollUpdating = false;
    }
}

} // namespace vundPanelEx
