/*
 * Paints picture controls from PNG images and turns mouse, key and enable events into a current
 * picture and signals. An event handler or setter changes a field such as m_current and calls
 * update(); the later paintEvent settles on a picture that exists, and the base class then asks
 * ImageToDraw() and DrawOptions() what to hand to RenderPngControl(), which composes the whole
 * control off screen. Clicked comes from a left press and release inside the control, or from a
 * key on the buttons. Grouped buttons share no group object: they find each other among the
 * children of their parent widget. Handlers emit Clicked as their last step, because a listener
 * may delete the control.
 */
#include "uikit/f_VundImageButton.h"
#include "uikit/f_UikitAccessible.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// Along one axis, a client of 10 and an image of 5 give left = (10 + 1 - 5) / 2 = 3 and right = 8,
// so 3 pixels stay free before the image and 2 after it. An image of 14 gives left = 0 and right =
// 10, which cuts its last 4 pixels.
QRect CenteredImageRect(const QSize& client, const QSize& image)
{
    const int left = std::max(client.width() + 1 - image.width(), 0) / 2;
    const int top = std::max(client.height() + 1 - image.height(), 0) / 2;
    const int right = std::min(left + image.width(), client.width());
    const int bottom = std::min(top + image.height(), client.height());
    // QRect built from two points includes both corners, hence the - 1 on the exclusive right and
    // bottom.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

namespace {

// Negative sides become 0, which gives a null image. The fill is needed because a new QImage holds
// uninitialised pixels.
QImage blankArgb(int width, int height)
{
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Copies source rows [0, f), [f, h - f) stretched, [h - f, h) into a picture of newHeight rows.
QImage sliceRows(const QImage& source, int f, int newHeight)
{
    // With 20 source rows, f = 4 and newHeight = 50, rows 0-3 and 16-19 are copied as they are and
    // the 12 rows between them are stretched to 42. The caller must make sure that 2 * f is below
    // newHeight, or no room is left for the middle.
    const int w = source.width();
    const int h = source.height();
    QImage result = blankArgb(w, newHeight);
    QPainter p(&result);
    // Source mode writes colour and alpha straight into the result instead of blending them with
    // what is there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, w, f), source, QRect(0, 0, w, f));
    p.drawImage(QRect(0, f, w, newHeight - 2 * f), source, QRect(0, f, w, h - 2 * f));
    p.drawImage(QRect(0, newHeight - f, w, f), source, QRect(0, h - f, w, f));
    return result;
}

// The same three-part copy as sliceRows, turned to columns: f columns at each end keep their width
// and the middle takes newWidth - 2 * f.
QImage sliceColumns(const QImage& source, int f, int newWidth)
{
    const int w = source.width();
    const int h = source.height();
    QImage result = blankArgb(newWidth, h);
    QPainter p(&result);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, f, h), source, QRect(0, 0, f, h));
    p.drawImage(QRect(f, 0, newWidth - 2 * f, h), source, QRect(f, 0, w - 2 * f, h));
    p.drawImage(QRect(newWidth - f, 0, f, h), source, QRect(w - f, 0, f, h));
    return result;
}

void drawDashedFrame(QPainter& p, const QSize& size)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    // drawRect with a one pixel pen reaches one pixel past the given width and height, so the size
    // is reduced by 1 to keep the right and bottom lines inside.
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
}

} // namespace

// Only an axis with a kept border gets its target length here; the other keeps the image's own
// length and the caller's drawImage scales it. A 30x20 image for a 100x50 target with fixedWidth 5
// and fixedHeight 0 comes back as 100x20. When both borders apply, columns are cut from the
// picture whose rows are already stretched, so the four corners stay unscaled.
QImage StretchThreeSlice(const QImage& image, const QSize& target, int fixedWidth, int fixedHeight)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    if (fixedHeight > 0 && 2 * fixedHeight < target.height())
        result = sliceRows(result, fixedHeight, target.height());
    if (fixedWidth > 0 && 2 * fixedWidth < target.width())
        result = sliceColumns(result, fixedWidth, target.width());
    return result;
}

QImage MakeDisabledImage(const QImage& source)
{
    // These formats keep indexes into a colour table, not colours with alpha in each pixel, so the
    // loop below does not fit them.
    if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono ||
        source.format() == QImage::Format_MonoLSB)
        return source;
    // ARGB32 is not premultiplied, so alpha can be lowered without touching the colours. Integer
    // division takes 255 to 85 and 2 to 0. The first scanLine() call detaches the copy, so the
    // source's pixels stay unchanged; a null source has no rows and comes back null.
    QImage faint = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < faint.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(faint.scanLine(y));
        for (int x = 0; x < faint.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) / 3);
    }
    return faint;
}

QImage RenderPngControl(const QImage& image, const QSize& client, const TPngDrawOptions& options,
                        qreal devicePixelRatio)
{
    // The canvas is sized in device pixels, but once its ratio is set the painter works in client
    // coordinates. A 50x50 client at ratio 1.5 gives 75x75 pixels, and the code below still counts
    // to 50.
    QImage canvas(client * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // Without an image the dashed frame is the whole result; the arrow and the icon are skipped
    // too.
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        drawDashedFrame(p, client);
        return canvas;
    }
    const QRect clientRect(QPoint(0, 0), client);
    // Tiling wins when both tile and stretch are set.
    if (options.tile) {
        p.fillRect(clientRect, QBrush(image));
    } else if (options.stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(clientRect,
                    StretchThreeSlice(image, client, options.fixedWidth, options.fixedHeight));
    } else {
        // Natural size, centred; a larger image is cut at the right and bottom.
        const QRect r = CenteredImageRect(client, image.size());
        // r has the clipped size, so using it for the source rectangle too copies pixels one to
        // one instead of shrinking a larger image.
        p.drawImage(r.topLeft(), image, QRect(QPoint(0, 0), r.size()));
    }
    if (!options.popupArrow.isNull()) {
        const QPixmap& arrow = options.popupArrow;
        // The device independent size makes a high resolution pixmap take its logical size. An
        // arrow 8 wide in a client of 50 starts at 50 - 8 - 5 = 37, which leaves 5 pixels free at
        // the right before the offset is added.
        const QSize size = arrow.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint(client.width() - size.width() - 5 + options.popupArrowOffset.x(),
                            (client.height() - size.height()) / 2 + options.popupArrowOffset.y()),
                     arrow);
    }
    // Drawn last, so the icon covers the arrow where they overlap.
    if (!options.icon.isNull()) {
        const QPixmap& icon = options.icon;
        const QSize size = icon.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint((client.width() - size.width()) / 2 + options.iconOffset.x(),
                            (client.height() - size.height()) / 2 + options.iconOffset.y()),
                     icon);
    }
    return canvas;
}

// ---- TPNGControlBase ----------------------------------------------------------------------

TPNGControlBase::TPNGControlBase(QWidget* parent) : QWidget(parent)
{
    KVUikitAccessible::Install();
    // A starting size; with AutoSize on, setting a picture can change it.
    resize(50, 50);
}

// The field is passed by reference so that one comparison serves the boolean options; setting the
// same value again costs no repaint.
void TPNGControlBase::SetOption(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void TPNGControlBase::SetOption(int& field, int value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void TPNGControlBase::SetStretch(bool on)
{
    SetOption(m_options.stretch, on);
}
void TPNGControlBase::SetTile(bool on)
{
    SetOption(m_options.tile, on);
}
void TPNGControlBase::SetFixedWidth(int columns)
{
    // A negative border becomes 0, which StretchThreeSlice takes as no border on that axis.
    SetOption(m_options.fixedWidth, std::max(columns, 0));
}
void TPNGControlBase::SetFixedHeight(int rows)
{
    SetOption(m_options.fixedHeight, std::max(rows, 0));
}

void TPNGControlBase::SetIconOffsetX(int x)
{
    if (x != m_options.iconOffset.x()) {
        m_options.iconOffset.setX(x);
        update();
    }
}

void TPNGControlBase::SetIconOffsetY(int y)
{
    if (y != m_options.iconOffset.y()) {
        m_options.iconOffset.setY(y);
        update();
    }
}

void TPNGControlBase::SetIcon(const QPixmap& icon)
{
    m_options.icon = icon;
    update();
}

// Both virtual calls are made at paint time. Subclasses that replace a missing current picture
// must do so before calling this method.
void TPNGControlBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, RenderPngControl(ImageToDraw(), size(), DrawOptions(), devicePixelRatioF()));
}

// ---- TPNGImageButton ----------------------------------------------------------------------

TPNGImageButton::TPNGImageButton(QWidget* parent) : TPNGControlBase(parent) {}

const QImage& TPNGImageButton::Image(State state) const
{
    // The result is a reference, so State::None needs an image that outlives the call.
    static const QImage none;
    switch (state) {
    case State::Over:
        return m_over;
    case State::Down:
        return m_down;
    case State::Up:
        return m_up;
    case State::Img:
        return m_img;
    case State::Disabled:
        return m_disabled;
    case State::None:
        break;
    }
    return none;
}

void TPNGImageButton::MakeCurrent(State state)
{
    if (m_current == state)
        return;
    m_current = state;
    update();
}

// Runs after the field has been replaced, so Image(changed) is the new picture. Losing the picture
// on show sets State::None, which the next paintEvent turns into Img. With AutoSize the other
// pictures can only enlarge the button, while the normal one sets its size: from 50x50, an Over
// picture of 60x30 gives 60x50, and an Img picture of 40x30 then gives 40x30.
void TPNGImageButton::StateImageChanged(State changed)
{
    const QImage& image = Image(changed);
    if (!HasPicture(image) && m_current == changed) {
        m_current = State::None;
    } else if (m_autoSize) {
        int w = width();
        int h = height();
        if (w < image.width() || changed == State::Img)
            w = image.width();
        if (h < image.height() || changed == State::Img)
            h = image.height();
        resize(std::max(w, 0), std::max(h, 0));
    }
    update();
    emit PictureChanged();
}

// The field and the state must name the same picture, because StateImageChanged reads it back
// through Image(state).
void TPNGImageButton::SetStateImage(QImage& field, State state, const QImage& image)
{
    field = image;
    StateImageChanged(state);
}

void TPNGImageButton::SetPngOver(const QImage& image)
{
    SetStateImage(m_over, State::Over, image);
}
void TPNGImageButton::SetPngDown(const QImage& image)
{
    SetStateImage(m_down, State::Down, image);
}
void TPNGImageButton::SetPngUp(const QImage& image)
{
    SetStateImage(m_up, State::Up, image);
}
void TPNGImageButton::SetPngDisabled(const QImage& image)
{
    SetStateImage(m_disabled, State::Disabled, image);
}

void TPNGImageButton::SetPngImg(const QImage& image)
{
    SetStateImage(m_img, State::Img, image);
    if (m_autoSize && !image.isNull())
        resize(image.size());
}

void TPNGImageButton::SetPopupArrow(const QPixmap& arrow)
{
    m_popupArrow = arrow;
    update();
}

void TPNGImageButton::SetPopupArrowOffsetX(int x)
{
    if (x != m_popupArrowOffset.x()) {
        m_popupArrowOffset.setX(x);
        update();
    }
}

void TPNGImageButton::SetPopupArrowOffsetY(int y)
{
    if (y != m_popupArrowOffset.y()) {
        m_popupArrowOffset.setY(y);
        update();
    }
}

void TPNGImageButton::SetPopupMenu(QMenu* menu)
{
    // Held through a QPointer and not owned: once the menu is destroyed it reads as null, and both
    // DrawOptions and contextMenuEvent test for that.
    m_popupMenu = menu;
    if (menu)
        update();
}

QImage TPNGImageButton::ImageToDraw() const
{
    // While the button is disabled its disabled picture wins whatever m_current says. Otherwise a
    // state without a picture yields a null image, which is drawn as the dashed frame.
    if (!isEnabled() && m_disabled.width() != 0)
        return m_disabled;
    return Image(m_current);
}

TPngDrawOptions TPNGImageButton::DrawOptions() const
{
    // Works on a copy, so the arrow appears only while the button is enabled and has both a menu
    // and an arrow picture; m_options stays unchanged.
    TPngDrawOptions options = m_options;
    if (isEnabled() && m_popupMenu && !m_popupArrow.isNull()) {
        options.popupArrow = m_popupArrow;
        options.popupArrowOffset = m_popupArrowOffset;
    }
    return options;
}

void TPNGImageButton::paintEvent(QPaintEvent* event)
{
    // Must come before the base paints, since ImageToDraw reads m_current. It is set directly
    // because this very paint already shows it, and MakeCurrent would ask for another.
    if (m_current == State::None || Image(m_current).width() < 1)
        m_current = State::Img;
    TPNGControlBase::paintEvent(event);
    // The button the keys are on shows a dotted frame.
    if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // On a 50x50 button the lines run from 1 to 48, leaving one pixel free on each side.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

// Qt calls this when something connects to a signal. Tab focus alone means a mouse click does not
// move the focus here. The policy stays after a disconnect, so keyPressEvent asks AnswersClicks()
// again.
void TPNGImageButton::connectNotify(const QMetaMethod& signal)
{
    // A picture somebody listens to is a button, which the Tab key reaches.
    if (signal == QMetaMethod::fromSignal(&TPNGControlBase::Clicked))
        setFocusPolicy(Qt::TabFocus);
    TPNGControlBase::connectNotify(signal);
}

void TPNGImageButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that a held key clicks once. A key click sends no MouseDown or
    // MouseUp and does not change the picture; keys not handled go to the base class.
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !event->isAutoRepeat() && isEnabled() && AnswersClicks()) {
        event->accept();
        emit Clicked(); // last: a click handler may close the form and free this button
        return;
    }
    TPNGControlBase::keyPressEvent(event);
}

void TPNGImageButton::focusInEvent(QFocusEvent* event)
{
    TPNGControlBase::focusInEvent(event);
    update();
}

void TPNGImageButton::focusOutEvent(QFocusEvent* event)
{
    TPNGControlBase::focusOutEvent(event);
    update();
}

void TPNGImageButton::HandleMouseEnter()
{
    // Without an Over picture the current one stays, but the signal is still sent.
    if (HasPicture(m_over))
        MakeCurrent(State::Over);
    emit MouseEntered();
}

void TPNGImageButton::HandleMouseLeave()
{
    if (HasPicture(m_img))
        MakeCurrent(State::Img);
    emit MouseLeft();
}

void TPNGImageButton::HandleMouseDown(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (HasPicture(m_down))
        MakeCurrent(State::Down);
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TPNGImageButton::HandleMouseUp(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // Takes the first state that has a picture and is not already current. After a press shows
    // Down, a button without an Up picture goes to Over, and without that to Img.
    for (State candidate : {State::Up, State::Over, State::Img}) {
        if (HasPicture(Image(candidate)) && m_current != candidate) {
            MakeCurrent(candidate);
            break;
        }
    }
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TPNGImageButton::enterEvent(QEnterEvent*)
{
    if (isEnabled())
        HandleMouseEnter();
}

void TPNGImageButton::leaveEvent(QEvent*)
{
    if (isEnabled())
        HandleMouseLeave();
}

void TPNGImageButton::mousePressEvent(QMouseEvent* event)
{
    // A press of another button clears the flag, so a click needs the left press to be the latest
    // one.
    m_pressedInside = event->button() == Qt::LeftButton;
    HandleMouseDown(event);
}

void TPNGImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, hence
    // the test against rect(). The result is taken before the flag is cleared and before
    // HandleMouseUp emits MouseUp, so listeners get MouseUp before Clicked; isEnabled() is asked
    // afterwards because a MouseUp listener may have disabled the button.
    const bool click = m_pressedInside && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressedInside = false;
    HandleMouseUp(event);
    // Last: a click handler may close the form and free this button.
    if (click && isEnabled())
        emit Clicked();
}

void TPNGImageButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press that began the double click already counted as the first click; the release
    // that ends it must not give a second one.
    m_pressedInside = false;
    // Qt sends the double click in place of the second press, so the Down picture and MouseDown
    // have to come from here.
    HandleMouseDown(event);
    if (isEnabled())
        emit DoubleClicked();
}

void TPNGImageButton::changeEvent(QEvent* event)
{
    // Qt sends this event after the change, so isEnabled() already gives the new value. m_current
    // is set directly since the update() below covers both branches.
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            if (HasPicture(m_img))
                m_current = State::Img;
        } else {
            // Derived once; later changes of the normal image do not renew it.
            if (m_disabled.isNull() || m_disabled.width() < 1)
                m_disabled = MakeDisabledImage(m_img);
            m_current = State::Disabled;
        }
        update();
    }
    TPNGControlBase::changeEvent(event);
}

void TPNGImageButton::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once and does not wait for the menu to close.
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
}

// ---- TPNGImageButtonEx --------------------------------------------------------------------

TPNGImageButtonEx::TPNGImageButtonEx(QWidget* parent) : TPNGImageButton(parent) {}

void TPNGImageButtonEx::SetDown(bool down)
{
    if (m_downState == down)
        return;
    // The flag must be set before ReleaseGroup, which does nothing for a button that is not down.
    m_downState = down;
    update();
    if (m_groupIndex != 0 && m_downState)
        ReleaseGroup();
}

// Keeps at most one button down among those with the same non-zero group index and the same direct
// parent; buttons inside another container are not found. If A is down and B is pressed in group
// 1, B calls this, A's flag is cleared and A returns to its Img picture. The others' flags are
// written directly, so their own SetDown does not run.
void TPNGImageButtonEx::ReleaseGroup()
{
    if (!parentWidget() || m_groupIndex == 0 || !m_downState)
        return;
    for (QObject* child : parentWidget()->children()) {
        auto* other = qobject_cast<TPNGImageButtonEx*>(child);
        if (!other || other == this || other->m_groupIndex != m_groupIndex)
            continue;
        other->m_downState = false;
        if (HasPicture(other->PngImg()))
            other->MakeCurrent(State::Img);
        other->update();
    }
}

void TPNGImageButtonEx::SetAlignment(Qt::Alignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        update();
    }
}

void TPNGImageButtonEx::SetCaption(const QString& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        update();
    }
}

void TPNGImageButtonEx::SetCaptionOffsetX(int x)
{
    if (x != m_captionOffset.x()) {
        m_captionOffset.setX(x);
        update();
    }
}

void TPNGImageButtonEx::SetCaptionOffsetY(int y)
{
    if (y != m_captionOffset.y()) {
        m_captionOffset.setY(y);
        update();
    }
}

void TPNGImageButtonEx::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the caption lies over the picture, the icon and the focus frame.
    TPNGImageButton::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(m_caption);
    const int h = metrics.height();
    // For a button 100 wide and a caption 40 wide, x is 30 when centred, 2 at the left and 58 at
    // the right. A centred caption wider than the button starts at a negative x and loses both
    // ends to the clip.
    int x = (width() - w) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = 2;
    else if (m_alignment & Qt::AlignRight)
        x = width() - w - 2;
    const int y = (height() - h) / 2;
    // The Active colours are used for an enabled button even when its window is not the active
    // one.
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setClipRect(rect());
    p.drawText(QRect(x + m_captionOffset.x(), y + m_captionOffset.y(), w, h),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
}

void TPNGImageButtonEx::HandleMouseEnter()
{
    // A grouped button that is down keeps its picture while the pointer passes over it;
    // MouseEntered is sent all the same.
    if (!(m_groupIndex != 0 && m_downState) && HasPicture(PngOver()))
        MakeCurrent(State::Over);
    emit MouseEntered();
}

void TPNGImageButtonEx::HandleMouseLeave()
{
    if (!(m_groupIndex != 0 && m_downState) && HasPicture(PngImg()))
        MakeCurrent(State::Img);
    emit MouseLeft();
}

void TPNGImageButtonEx::HandleMouseDown(QMouseEvent* event)
{
    // The base shows the Down picture and emits MouseDown before the button latches. Only a
    // grouped button with a Down picture latches, and pressing it again does not release it: that
    // takes another button of the group or SetDown(false).
    TPNGImageButton::HandleMouseDown(event);
    if (event->button() == Qt::LeftButton && isEnabled() && HasPicture(PngDown()) &&
        m_groupIndex != 0 && !m_downState) {
        m_downState = true;
        update();
        ReleaseGroup();
    }
}

void TPNGImageButtonEx::HandleMouseUp(QMouseEvent* event)
{
    // A button that stays down keeps its Down picture and sends no MouseUp. Clicked still follows,
    // because mouseReleaseEvent emits it on its own.
    if (m_downState)
        return;
    TPNGImageButton::HandleMouseUp(event);
}

// ---- TPNGImageState -----------------------------------------------------------------------

TPNGImageState::TPNGImageState(QWidget* parent) : TPNGControlBase(parent) {}

const QImage& TPNGImageState::StateImage(int number) const
{
    static const QImage none;
    return number >= 0 && number <= 3 ? m_states[number] : none;
}

// The field must be m_states[number]. An empty picture sets m_current to 0, and the next
// paintEvent then takes picture 1 if there is one. With AutoSize the control first grows to hold
// the picture, and after PictureChanged pictures 1 to 3 set the exact size: from 50x50, a 40x60
// picture gives 50x60 and then 40x60. The disabled picture, number 0, stops at 50x60.
void TPNGImageState::SetState(QImage& field, int number, const QImage& image)
{
    field = image;
    if (image.isNull() || image.width() <= 0) {
        m_current = 0;
    } else if (m_autoSize) {
        resize(std::max(width(), image.width()), std::max(height(), image.height()));
    }
    update();
    emit PictureChanged();
    if (m_autoSize && number != 0 && !image.isNull())
        resize(image.size());
}

void TPNGImageState::SetPngState1(const QImage& image)
{
    SetState(m_states[1], 1, image);
}
void TPNGImageState::SetPngState2(const QImage& image)
{
    SetState(m_states[2], 2, image);
}
void TPNGImageState::SetPngState3(const QImage& image)
{
    SetState(m_states[3], 3, image);
}
void TPNGImageState::SetStateDisabled(const QImage& image)
{
    SetState(m_states[0], 0, image);
}

void TPNGImageState::SetStateIndex(int index)
{
    // An index of 5 or 0 becomes 1. If that picture is missing, both m_stateIndex and m_current
    // keep their values.
    const int number = (index == 2 || index == 3) ? index : 1;
    const QImage& image = StateImage(number);
    if (image.isNull() || image.width() <= 0)
        return;
    m_stateIndex = number;
    // The two numbers can differ: a new control has m_stateIndex 1 but m_current 0 until a paint
    // or this call finds a picture.
    if (m_current != number) {
        m_current = number;
        update();
    }
}

QImage TPNGImageState::ImageToDraw() const
{
    if (!isEnabled() && m_states[0].width() > 0)
        return m_states[0];
    // Slot 0 holds the disabled picture, so a current number of 0 must give a null image and not
    // m_states[0].
    return m_current > 0 ? m_states[m_current] : QImage();
}

void TPNGImageState::paintEvent(QPaintEvent* event)
{
    // Chosen before the base paints, since ImageToDraw reads m_current.
    if (m_current == 0 && m_states[1].width() > 0)
        m_current = 1;
    TPNGControlBase::paintEvent(event);
}

void TPNGImageState::enterEvent(QEnterEvent*)
{
    // The pointer does not change the picture here, unlike on the buttons; it only sends the
    // signal.
    emit MouseEntered();
}
void TPNGImageState::leaveEvent(QEvent*)
{
    emit MouseLeft();
}

void TPNGImageState::mousePressEvent(QMouseEvent* event)
{
    m_pressedInside = event->button() == Qt::LeftButton;
}

void TPNGImageState::mouseReleaseEvent(QMouseEvent* event)
{
    // The same click rule as on the buttons: the left button pressed and released inside the
    // control.
    const bool click = m_pressedInside && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressedInside = false;
    if (click && isEnabled())
        emit Clicked();
}

// m_pressedInside is already false after the first release and is not set here, so the release
// that ends a double click gives no second Clicked.
void TPNGImageState::mouseDoubleClickEvent(QMouseEvent*)
{
    if (isEnabled())
        emit DoubleClicked();
}
