/*
 * Copies style settings between option objects and paints an area's border, fill and picture.
 * Composite options create their parts in the constructor and chain them, so a change deep in a
 * style travels up through the objects that hold it. Assignment climbs the class hierarchy: the
 * base class copies its share first, then the class copies its own values and the contents of its
 * parts. Painting centres on TGraphicContainerOptions::Draw, which gets the area inside the border
 * from TBorderOptions, fills it and lays the picture over the fill.
 */
#include "uikit/f_ListMenuOptions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace f_ListMenu {

// ---- TContainerOptions

TContainerOptions::TContainerOptions() : m_margins(std::make_unique<TMargins>())
{
    chain(*m_margins);
}

void TContainerOptions::AssignTo(TPersistentSet& destination) const
{
    // The body works on a destination that is a container too, so it can go through the setters
    // with their clamping and reports. The margins are copied as values into the destination's own
    // object.
    AssignAs<TContainerOptions>(*this, destination, [this](TContainerOptions& t) {
        t.SetWidth(m_width);
        t.SetHeight(m_height);
        t.SetSize(m_size);
        t.m_margins->Assign(*m_margins);
    });
}

// ---- TRoundOptions

void TRoundOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TRoundOptions>(*this, destination, [this](TRoundOptions& t) {
        t.SetWidth(m_width);
        t.SetHeight(m_height);
        t.SetRounds(m_rounds);
    });
}

// ---- TBorderOptions

TRect TBorderOptions::GetContentRect(const TRect& rect) const
{
    // Each side is held back only by the opposite edge of the outer rect, not by its moved
    // counterpart. On Left 0, Right 20 a width of 3 gives 3 and 17, but a width of 30 gives Left
    // 20 and Right 0. Draw tests the result with IsEmpty before it fills.
    TRect inner = rect;
    if (rect.IsEmpty())
        return inner;
    if (m_sides & sdTop)
        inner.Top = qMin(rect.Top + m_width, rect.Bottom);
    if (m_sides & sdBottom)
        inner.Bottom = qMax(rect.Bottom - m_width, rect.Top);
    if (m_sides & sdLeft)
        inner.Left = qMin(rect.Left + m_width, rect.Right);
    if (m_sides & sdRight)
        inner.Right = qMax(rect.Right - m_width, rect.Left);
    return inner;
}

int TBorderOptions::ExtentX() const
{
    // The full width counts for each side that is on, whatever the size of a rect: width 3 gives 6
    // with both sides, 3 with one.
    return ((m_sides & sdLeft) ? m_width : 0) + ((m_sides & sdRight) ? m_width : 0);
}

int TBorderOptions::ExtentY() const
{
    return ((m_sides & sdTop) ? m_width : 0) + ((m_sides & sdBottom) ? m_width : 0);
}

namespace {

// The canvas's clip box: the clip's bounds, or the whole device without a clip.
QRect clipBox(QPainter* canvas)
{
    if (canvas->hasClipping())
        return canvas->clipBoundingRect().toAlignedRect();
    const QPaintDevice* device = canvas->device();
    return QRect(0, 0, device ? device->width() : 0, device ? device->height() : 0);
}

// Clips to the rounded rectangle over rect ∩ clip box; answers that rectangle.
TRect clipRounded(QPainter* canvas, const TRect& rect, const TRoundOptions& rounds)
{
    const TRect box = TRect::fromQRect(clipBox(canvas));
    const TRect r{qMax(rect.Left, box.Left), qMax(rect.Top, box.Top), qMin(rect.Right, box.Right),
                  qMin(rect.Bottom, box.Bottom)};
    QPainterPath path;
    // The options hold whole ellipse diameters while addRoundedRect takes radii, hence the halves:
    // a width of 7 gives a radius of 3.5.
    path.addRoundedRect(r.toQRect(), rounds.Width() / 2.0, rounds.Height() / 2.0);
    // Intersecting keeps the clip that is already set. The new clip outlives this call, so the
    // caller has to save the painter before and restore it afterwards.
    canvas->setClipPath(path, Qt::IntersectClip);
    return r;
}

} // namespace

TRect TBorderOptions::Draw(QPainter* canvas, const TRect& rect, const TRoundOptions* rounds) const
{
    if (!canvas || m_width == 0 || m_sides == 0 || rect.IsEmpty())
        return rect;
    if (!rounds || !rounds->InEffect())
        return DrawBorder(canvas, rect, m_width, m_sides, psSolid, m_color);

    canvas->save();
    const TRect r = clipRounded(canvas, rect, *rounds);
    const TRect inner = DrawBorder(canvas, r, m_width, m_sides, psSolid, m_color);
    // The arcs run along the clip's edge with the pen centred on it, so the clip cuts away the
    // outer half. A pen of 6 for width 3 leaves a band of 3 pixels inside.
    QPen pen(ColorToQColor(m_color), 2 * m_width, Qt::SolidLine);
    canvas->setPen(pen);
    canvas->setBrush(Qt::NoBrush);
    const int rw = rounds->Width();
    const int rh = rounds->Height();
    struct Corner
    {
        TSides sides;
        QRect ellipse;
        int startDegrees;
    };
    // Angles count counter-clockwise from three o'clock, so the quarter starting at 90 degrees is
    // the upper left one and the quarter starting at 270 the lower right.
    const Corner corners[] = {
        {sdTop | sdLeft, QRect(r.Left, r.Top, rw, rh), 90},
        {sdBottom | sdLeft, QRect(r.Left, r.Bottom - rh, rw, rh), 180},
        {sdTop | sdRight, QRect(r.Right - rw, r.Top, rw, rh), 0},
        {sdBottom | sdRight, QRect(r.Right - rw, r.Bottom - rh, rw, rh), 270},
    };
    // A corner needs both of its sides: with only top and left on, just the upper left arc is
    // drawn. drawArc counts in sixteenths of a degree.
    for (const Corner& corner : corners)
        if ((m_sides & corner.sides) == corner.sides)
            canvas->drawArc(corner.ellipse, corner.startDegrees * 16, 90 * 16);
    canvas->restore();
    return inner;
}

void TBorderOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TBorderOptions>(*this, destination, [this](TBorderOptions& t) {
        t.SetBorderSides(m_sides);
        t.SetWidth(m_width);
        t.SetColor(m_color);
    });
}

// ---- TCaptionOptions

void TCaptionOptions::SetFont(const TFont* font)
{
    if (!font)
        return;
    TFont& own = *Font();
    // The bracket gathers the six setters into one change report.
    own.BeginUpdate();
    own.SetColor(font->Color());
    own.SetName(font->Name());
    own.SetSize(font->Size());
    own.SetBold(font->Bold());
    own.SetItalic(font->Italic());
    own.SetUnderline(font->Underline());
    own.EndUpdate();
}

void TCaptionOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TCaptionOptions>(*this, destination, [this](TCaptionOptions& t) {
        TContainerOptions::AssignTo(t);
        t.SetAlignment(Alignment());
        t.SetFont(Font());
        t.SetLayout(Layout());
    });
}

// ---- TPictureOptions

TPictureOptions::TPictureOptions() : m_picture(std::make_unique<TPicture>())
{
    // The picture reports through this callback instead of the chain, so that the size and the
    // assigned flag are up to date before the owners are told.
    m_picture->OnChange = [this] { pictureChanged(); };
}

void TPictureOptions::pictureChanged()
{
    // A cleared picture counts as assigned too, but has no size to take, so the last width and
    // height stay. The size is stored silently, and the one Changed below covers picture and size.
    m_pictureAssigned = true;
    if (m_autoSize && pictureHasSize())
        storeSize(m_picture->Graphic().width(), m_picture->Graphic().height());
    Changed();
}

void TPictureOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TPictureOptions>(*this, destination, [this](TPictureOptions& t) {
        TContainerOptions::AssignTo(t);
        // This comes after the copied size and is virtual. If it switches auto size on in an icon
        // that already holds a 16 by 16 picture, a copied size of 32 by 32 becomes 16 by 16.
        t.SetAutoSize(m_autoSize);
        t.SetStretchEffect(m_stretch);
        t.SetRepeatEffect(m_repeat);
        t.SetHorzAlign(m_horzAlign);
        t.SetVertAlign(m_vertAlign);
        t.SetTransparent(m_transparent);
    });
}

// ---- TIconOptions

void TIconOptions::SetAutoSize(bool value)
{
    if (value == AutoSize())
        return;
    // Without the bracket the new flag would be reported while the old size is still in place.
    // Turning auto size off keeps the last size.
    BeginUpdate();
    TPictureOptions::SetAutoSize(value);
    if (value && pictureHasSize())
        storeSize(Picture()->Graphic().width(), Picture()->Graphic().height());
    EndUpdate();
}

void TIconOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TIconOptions>(*this, destination, [this](TIconOptions& t) {
        TPictureOptions::AssignTo(t);
        t.SetImageIndex(m_imageIndex);
        t.SetVisible(m_visible);
    });
}

// ---- TGraphicContainerOptions

TGraphicContainerOptions::TGraphicContainerOptions()
    : m_round(std::make_unique<TRoundOptions>()), m_border(std::make_unique<TBorderOptions>()),
      m_background(std::make_unique<TBackgroundImage>())
{
    chain(*m_round);
    chain(*m_border);
    chain(*m_background);
}

namespace {

// Only the axis and the mirroring depend on the direction: the centre and box variants of one axis
// look alike, and both square boxes are drawn as the mirrored vertical gradient.
QLinearGradient gradientFor(const QRect& r, TGradientDirection direction, const QColor& start,
                            const QColor& stop)
{
    QLinearGradient gradient;
    bool mirrored = false;
    switch (direction) {
    case gdDiagonalUp:
        gradient = QLinearGradient(r.bottomLeft(), r.topRight());
        break;
    case gdDiagonalDown:
        gradient = QLinearGradient(r.topLeft(), r.bottomRight());
        break;
    case gdHorizontalEnd:
        // QRect::right() is left + width - 1, so one is added to reach the true edge: left 10 and
        // width 100 run from 10 to 110.
        gradient = QLinearGradient(r.left(), 0, r.right() + 1, 0);
        break;
    case gdHorizontalCenter:
    case gdHorizontalBox:
        gradient = QLinearGradient(r.left(), 0, r.right() + 1, 0);
        mirrored = true;
        break;
    case gdVerticalEnd:
        gradient = QLinearGradient(0, r.top(), 0, r.bottom() + 1);
        break;
    case gdVerticalCenter:
    case gdVerticalBox:
    case gdSquareBox:
    case gdBigSquareBox:
        gradient = QLinearGradient(0, r.top(), 0, r.bottom() + 1);
        mirrored = true;
        break;
    }
    gradient.setColorAt(0, start);
    // A mirrored gradient reaches the stop colour halfway and returns to the start colour at the
    // end.
    gradient.setColorAt(mirrored ? 0.5 : 1, stop);
    if (mirrored)
        gradient.setColorAt(1, start);
    return gradient;
}

} // namespace

void TGraphicContainerOptions::Draw(QPainter* canvas, const TRect& rect, const QImage* graphic,
                                    bool drawBorder) const
{
    if (!canvas)
        return;
    const bool rounded = m_round->InEffect();
    const TPicture* own = m_background->Picture();
    // A passed image wins only when it is not null; otherwise the own image is taken, which may be
    // empty as well, so hasPicture is worked out afterwards.
    const QImage* picture = graphic && !graphic->isNull() ? graphic : &own->Graphic();
    const bool hasPicture = !picture->isNull() && picture->width() > 0 && picture->height() > 0;
    const QColor color = ColorToQColor(m_color);

    if (!m_useGradients && !hasPicture) {
        const TRect inner =
            drawBorder ? m_border->Draw(canvas, rect, nullptr) : m_border->GetContentRect(rect);
        if (m_transparent || inner.IsEmpty())
            return;
        canvas->save();
        if (rounded) {
            canvas->setRenderHint(QPainter::Antialiasing);
            canvas->setPen(color);
            canvas->setBrush(color);
            canvas->drawRoundedRect(inner.toQRect(), m_round->Width() / 2.0,
                                    m_round->Height() / 2.0);
        } else {
            canvas->fillRect(inner.toQRect(), color);
        }
        canvas->restore();
        return;
    }

    canvas->save();
    TRect inner;
    // With rounding the clip goes on first, so that fill and picture are cut at the corners, and
    // the border waits until the end. Without it the border is painted at once and answers the
    // inside.
    if (rounded) {
        clipRounded(canvas, rect, *m_round);
        inner = m_border->GetContentRect(rect);
    } else {
        inner = drawBorder ? m_border->Draw(canvas, rect, nullptr) : m_border->GetContentRect(rect);
    }
    if (!m_transparent && !inner.IsEmpty()) {
        if (m_useGradients)
            canvas->fillRect(inner.toQRect(), gradientFor(inner.toQRect(), m_gradientDirection,
                                                          ColorToQColor(m_gradientStart),
                                                          ColorToQColor(m_gradientStop)));
        else
            canvas->fillRect(inner.toQRect(), color);
    }
    if (hasPicture)
        m_background->DrawGraphic(canvas, picture, inner);
    canvas->restore();
    // Drawn after the restore because the border sets its own rounded clip, and last so that its
    // band covers the edges of fill and picture.
    if (rounded && drawBorder)
        m_border->Draw(canvas, rect, m_round.get());
}

void TGraphicContainerOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TGraphicContainerOptions>(*this, destination, [this](TGraphicContainerOptions& t) {
        TContainerOptions::AssignTo(t);
        t.SetColor(m_color);
        t.SetGradientColorStart(m_gradientStart);
        t.SetGradientColorStop(m_gradientStop);
        t.SetGradientDirection(m_gradientDirection);
        t.SetUseGradients(m_useGradients);
        t.SetTransparent(m_transparent);
        // The parts are assigned, not replaced, which keeps the destination's chain links and the
        // pointers its getters have given out.
        t.m_round->Assign(*m_round);
        t.m_border->Assign(*m_border);
        t.m_background->Assign(*m_background);
    });
}

// ---- TMenuContainerOptions

TMenuContainerOptions::TMenuContainerOptions() : m_padding(std::make_unique<TPadding>())
{
    chain(*m_padding);
}

void TMenuContainerOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TMenuContainerOptions>(*this, destination, [this](TMenuContainerOptions& t) {
        TGraphicContainerOptions::AssignTo(t);
        t.SetMinWidth(m_minWidth);
        t.SetMinHeight(m_minHeight);
        t.SetAutoWidth(m_autoWidth);
        t.SetAutoHeight(m_autoHeight);
        t.m_padding->Assign(*m_padding);
    });
}

// ---- TMenuStyle

TMenuStyle::TMenuStyle()
    : m_caption(std::make_unique<TCaptionOptions>()), m_icon(std::make_unique<TIconOptions>())
{
    chain(*m_caption);
    chain(*m_icon);
}

void TMenuStyle::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TMenuStyle>(*this, destination, [this](TMenuStyle& t) {
        TGraphicContainerOptions::AssignTo(t);
        t.m_caption->Assign(*m_caption);
        t.m_icon->Assign(*m_icon);
    });
}

// ---- TStyles

TStyles::TStyles()
{
    for (auto& style : m_styles) {
        style = std::make_unique<TMenuStyle>();
        chain(*style);
    }
}

TMenuStyle* TStyles::ByState(int state) const
{
    // A state of -1 or 4 answers the normal style instead of reading outside the array.
    return (state >= 0 && state < 4) ? m_styles[state].get() : m_styles[0].get();
}

void TStyles::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TStyles>(*this, destination, [this](TStyles& t) {
        for (int i = 0; i < 4; ++i)
            t.m_styles[i]->Assign(*m_styles[i]);
    });
}

// ---- TMenuOptions

TMenuOptions::TMenuOptions()
    : m_padding(std::make_unique<TPadding>()),
      m_container(std::make_unique<TMenuContainerOptions>()), m_styles(std::make_unique<TStyles>()),
      m_divider(std::make_unique<TDividerOptions>())
{
    chain(*m_padding);
    chain(*m_container);
    chain(*m_styles);
    chain(*m_divider);
}

void TMenuOptions::SetImages(QObject* images)
{
    m_images = images;
    Changed();
}

void TMenuOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TMenuOptions>(*this, destination, [this](TMenuOptions& t) {
        TContainerOptions::AssignTo(t);
        t.SetPopupWay(m_popupWay);
        t.SetShowStyle(m_showStyle);
        t.SetAlign(m_align);
        t.m_padding->Assign(*m_padding);
        // Both option sets now refer to the same image object. Unlike SetImages, this store makes
        // no report of its own.
        t.m_images = m_images;
        t.SetGlyphLayout(m_glyphLayout);
        t.m_container->Assign(*m_container);
        t.m_divider->Assign(*m_divider);
        t.m_styles->Assign(*m_styles);
        t.SetHereditary(m_hereditary);
        t.SetWrapable(m_wrapable);
    });
}

// ---- TScrollBarStyle

TScrollBarStyle::TScrollBarStyle()
    : m_slider(std::make_unique<TScrollBarSliderOptions>()),
      m_first(std::make_unique<TScrollButtonOptions>()),
      m_last(std::make_unique<TScrollButtonOptions>())
{
    chain(*m_slider);
    chain(*m_first);
    chain(*m_last);
}

void TScrollBarStyle::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TScrollBarStyle>(*this, destination, [this](TScrollBarStyle& t) {
        TGraphicContainerOptions::AssignTo(t);
        t.m_slider->Assign(*m_slider);
        t.m_first->Assign(*m_first);
        t.m_last->Assign(*m_last);
    });
}

// ---- TScrollBarOptions

TScrollBarOptions::TScrollBarOptions()
    : m_sliderMargins(std::make_unique<TMargins>()), m_arrowMargins(std::make_unique<TMargins>())
{
    // Replaces the inherited default of 32; width and height keep it.
    SetSize(20);
    for (auto& style : m_styles) {
        style = std::make_unique<TScrollBarStyle>();
        chain(*style);
    }
    chain(*m_sliderMargins);
    chain(*m_arrowMargins);
}

void TScrollBarOptions::AssignTo(TPersistentSet& destination) const
{
    AssignAs<TScrollBarOptions>(*this, destination, [this](TScrollBarOptions& t) {
        TContainerOptions::AssignTo(t);
        t.SetScrollBarType(m_type);
        t.SetSliderPosition(m_sliderPosition);
        t.SetSpinButtonPosition(m_spinPosition);
        t.SetIncrement(m_increment);
        t.SetTracking(m_tracking);
        t.SetVisible(m_visible);
        // All four looks are copied whatever the current state, and that state itself stays the
        // destination's own.
        for (int i = 0; i < 4; ++i)
            t.m_styles[i]->Assign(*m_styles[i]);
        t.m_sliderMargins->Assign(*m_sliderMargins);
        t.SetSliderMinSize(m_sliderMinSize);
        t.m_arrowMargins->Assign(*m_arrowMargins);
        t.SetArrowSize(m_arrowSize);
    });
}

} // namespace f_ListMenu
