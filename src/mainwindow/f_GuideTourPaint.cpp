// The tour's overlay as drawn: the mask with the highlight's hole, the pointer, the message box
// with its wrapped texts, and the buttons placed in their containers.
#include "mainwindow/f_GuideTour.h"

#include "mainwindow/f_GuidePainting.h"

#include <QPainter>

// Nothing is measured here; the next RenderOverlay wraps the texts anew and clears the mark.
void TFunNavigation::invalidateLayout()
{
    m_layoutDirty = true;
}

void TFunNavigation::Refresh()
{
    invalidateLayout();
    paintNow();
}

void TFunNavigation::paintNow()
{
    if (isVisible())
        update();
}

// Expects m_messageArea to hold the full text area of the box and narrows it: the title is cut off
// the top, the message gets the rest. A second call without setting the area again would narrow it
// twice.
void TFunNavigation::layoutMessage()
{
    QRect area = m_messageArea;
    if (!m_title.isEmpty()) {
        m_titleArea = MovedEdges(area, m_content.Title.ExtendRect);
        const QFont titleFont = GuideFont(m_content.Title.Font);
        m_titleLines = WrappedLines(m_title, titleFont, m_titleArea.width());
        m_titleArea.setHeight(int(m_titleLines.size()) * QFontMetrics(titleFont).height());
        // QRect::bottom() is the last row inside, so +2 leaves one free row: a title at y 10 with
        // height 60 ends at row 69 and the message starts from 71.
        area.setTop(m_titleArea.bottom() + 2);
    } else {
        m_titleLines.clear();
        m_titleArea = QRect();
    }
    m_messageArea = MovedEdges(area, m_content.Message.ExtendRect);
    const QFont messageFont = GuideFont(m_content.Message.Font);
    m_messageLines = m_message.isEmpty()
                         ? QStringList()
                         : WrappedLines(m_message, messageFont, m_messageArea.width());
    m_messageLineHeight = GuideLineHeight(messageFont);
    m_visibleLines =
        VisibleLineCount(int(m_messageLines.size()), m_messageLineHeight, m_messageArea.height());
    // An old line index means nothing after wrapping, so the text starts from its top again.
    m_firstLine = 0;
    m_layoutDirty = false;
}

// Needs m_boxRect and m_messageArea of the current frame, so RenderOverlay calls it after the
// layout. The positions set here are also what buttonAt tests.
void TFunNavigation::placeButtons()
{
    // The scroll buttons at the right edge of the message area.
    const QRect scroll = MovedEdges(m_messageArea, m_content.ScrollBar.ExtendRect);
    TButtonState& up = m_buttons[PageUp];
    TButtonState& down = m_buttons[PageDown];
    TButtonState& thumb = m_buttons[PagePos];
    up.X = scroll.right() - up.FrameWidth;
    up.Y = scroll.top();
    down.X = up.X;
    down.Y = scroll.bottom() - down.FrameHeight;
    thumb.X = down.X + (down.FrameWidth - thumb.FrameWidth) / 2;
    // The thumb's track leaves one free row at either end. With the up button at y 100 and 16 high
    // the lowest thumb position is 117; with the down button at 300 and a thumb 20 high the
    // highest is 279.
    m_thumbMin = up.Y + up.FrameHeight + 1;
    m_thumbMax = down.Y - thumb.FrameHeight - 1;
    // During a drag mouseMoveEvent sets the thumb, and computing it from the line would make it
    // jump from line to line.
    if (!m_dragging)
        thumb.Y = ThumbYForLine(m_firstLine, TotalLines(), m_thumbMin, m_thumbMax);
    for (TButtonState& button : m_buttons) {
        button.Width = button.IsScrollButton ? button.FrameWidth : button.Layout.Width;
        button.Height = button.IsScrollButton ? button.FrameHeight : button.Layout.Height;
    }

    const QSize target = m_target ? m_target->size() : size();
    for (size_t i = ScrollButtonCount; i < m_buttons.size(); ++i) {
        TButtonState& button = m_buttons[i];
        // The whole target is the container unless the button names the message box or the message
        // area.
        QRect container(QPoint(0, 0), target);
        if (button.Container == RCMsgBox)
            container = m_boxRect;
        else if (button.Container == RCMsgArea)
            container = m_messageArea;
        const QRect placed =
            AlignedIn(container, QSize(button.Width, button.Height), button.Layout.VerAlign,
                      button.Layout.HorAlign, button.Layout.X, button.Layout.Y);
        button.X = placed.x();
        button.Y = placed.y();
    }
}

// Draws from back to front: mask, highlight, box, pointer, texts, buttons. It also stores the box,
// text and button places that the mouse handlers use, so those are valid only after a first paint.
QImage TFunNavigation::RenderOverlay()
{
    const QSize target = m_target ? m_target->size() : size();
    QImage frame(target, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    // An empty size gives a null image, on which QPainter cannot begin.
    if (target.isEmpty())
        return frame;
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const bool lit = !m_highlight.isEmpty();

    // The highlight picture: its text area becomes the highlight moved by its ExtendRect.
    const QRect lightText = MovedEdges(m_highlight, m_content.HighLight.ExtendRect);
    QImage light = lit ? NineGridResized(m_highlightPicture.image, lightText.size()) : QImage();
    const QMargins lightInsets = TextAreaInsets(m_highlightPicture.image);
    // The picture is moved back by its insets so that its text area, not its corner, lies on the
    // highlight. With the text area at (100, 80) and insets of 12 and 10 it is drawn at (88, 70).
    const QPoint lightAt = lightText.topLeft() - QPoint(lightInsets.left(), lightInsets.top());

    if (!m_mask.image.isNull()) {
        QImage mask = m_mask.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
        // The hole uses the same picture and position as the highlight drawn later, so both fit.
        // It is cut even when HighLight.Visible is false and only the picture is left out.
        if (!light.isNull())
            PunchHole(light, mask, lightAt, m_content.HighLight.ColorKey,
                      m_content.HighLight.AlphaBlend);
        // AlphaBlend runs from 0 to 255, so 128 gives about half opacity. It is set back to 1.0 or
        // the later layers would be faded too.
        painter.setOpacity(m_content.Mask.AlphaBlend / 255.0);
        painter.drawImage(0, 0, mask);
        painter.setOpacity(1.0);
    }
    if (!light.isNull() && m_content.HighLight.Visible) {
        painter.drawImage(lightAt, light);
        if (const TStepsCfg* step = CurrentStep(); step && !step->FunCaption.isEmpty())
            DrawGuideLines(painter, step->FunCaption.split(u'\n'), m_highlight,
                           m_content.HighLight.Font, m_content.HighLight.VerAlign,
                           m_content.HighLight.HorAlign);
    }

    // The message box, placed at the far end of the pointer.
    QImage box = m_messageBox.image;
    if (!box.isNull() && (m_content.Message.Width > 0 || m_content.Message.Height > 0)) {
        const QMargins insets = TextAreaInsets(box);
        const QSize wanted(m_content.Message.Width > 0 ? m_content.Message.Width : box.width(),
                           m_content.Message.Height > 0 ? m_content.Message.Height : box.height());
        // NineGridResized takes the size of the text area, hence the insets come off first: 400 x
        // 200 with insets of 10 on each side asks for 380 x 180.
        QImage resized = NineGridResized(box, wanted.shrunkBy(insets));
        // The new image does not carry the entry by itself, and the insets and text area of box
        // are asked for again below.
        resized.setText(QStringLiteral("TextArea"), box.text(QStringLiteral("TextArea")));
        box = resized;
    }
    QRect pointerBase = m_highlight;
    if (const TStepsCfg* step = CurrentStep()) {
        const TNavEdges& m = step->Content.Pointer.Margins;
        // Right and Bottom are added to the size, not to the edges: Left 5 and Right 10 move the
        // left edge by 5 and the right edge by 15.
        pointerBase = QRect(pointerBase.x() + m.Left, pointerBase.y() + m.Top,
                            pointerBase.width() + m.Right, pointerBase.height() + m.Bottom);
    }
    const QMargins pointerInsets = TextAreaInsets(m_pointer.image);
    const TPointerPlacement pointer =
        PlacePointer(pointerBase, target, TextAreaSize(m_pointer.image), TextAreaSize(box));
    const QMargins boxInsets = TextAreaInsets(box);
    const TNavEdges& margins = m_content.Message.Margins;
    // Distances from the picture's edges to the text. A positive margin moves an edge right or
    // down, so it adds on the left and top but subtracts on the right and bottom: an inset of 20
    // with a margin of 5 gives 25 on the left and 15 on the right.
    const QMargins frameParts(boxInsets.left() + margins.Left, boxInsets.top() + margins.Top,
                              boxInsets.right() - margins.Right,
                              boxInsets.bottom() - margins.Bottom);
    // Without a highlight there is no pointer to attach the box to, which nullptr tells
    // PlaceMessageBox.
    const TMessageBoxPlacement placed =
        PlaceMessageBox(target, box.size(), frameParts, lit ? &pointer : nullptr);
    m_boxRect = placed.picture;
    if (!box.isNull())
        painter.drawImage(placed.picture.topLeft(), box);
    if (lit && !m_pointer.image.isNull())
        painter.drawImage(pointer.topLeft() - QPoint(pointerInsets.left(), pointerInsets.top()),
                          m_pointer.image.mirrored(pointer.mirrorH, pointer.mirrorV));

    // Texts: wrapped again only when marked.
    if (m_layoutDirty || m_messageArea.isNull()) {
        m_messageArea = placed.text;
        layoutMessage();
    } else {
        // The box only moved: the wrapped lines and the scroll position stay and the areas follow.
        // The shift is measured between raw text origins, because layoutMessage has already
        // changed m_messageArea and its corner is no longer comparable.
        const QPoint shift = placed.text.topLeft() - m_lastTextOrigin;
        m_messageArea.translate(shift);
        m_titleArea.translate(shift);
    }
    m_lastTextOrigin = placed.text.topLeft();
    DrawGuideLines(painter, m_titleLines, m_titleArea, m_content.Title.Font,
                   m_content.Title.VerAlign, m_content.Title.HorAlign);
    DrawGuideLines(painter, m_messageLines.mid(m_firstLine, m_visibleLines), m_messageArea,
                   m_content.Message.Font, VATop, m_content.Message.HorAlign);

    placeButtons();
    for (const TButtonState& button : m_buttons) {
        if (!ButtonShown(button))
            continue;
        // The state picks the frame: state 2 with frames 32 high reads the rows 64 to 95.
        const QRect source(0, button.State * button.FrameHeight, button.FrameWidth,
                           button.FrameHeight);
        const QRect place(button.X, button.Y, button.Width, button.Height);
        painter.save();
        if (button.Angle > 0) {
            // Turned about the button's own centre, so it stays in its place; restore() below
            // keeps the turn away from the caption and the next buttons.
            const QPointF centre = QRectF(place).center();
            painter.translate(centre);
            painter.rotate(button.Angle);
            painter.translate(-centre);
        }
        painter.drawImage(place, button.Picture, source);
        painter.restore();
        QString caption = button.Caption.trimmed();
        // Asked a second time for the caption it may put in; the answer is not needed, as
        // ButtonShown has already let the button through.
        if (!button.IsScrollButton && m_onButtonCheck)
            m_onButtonCheck(button.Action, caption);
        if (!caption.isEmpty())
            DrawGuideLines(painter, caption.split(u'\n'),
                           QRect(button.X - 4, button.Y - 2, button.Width + 4, button.Height + 2),
                           button.Layout.Font, VAMid, HAMid);
    }
    return frame;
}

void TFunNavigation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the alpha as well, so transparent parts replace what was there instead of
    // letting it show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, RenderOverlay());
}
