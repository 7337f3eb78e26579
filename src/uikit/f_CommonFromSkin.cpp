/*
 * Replaces a form's native frame by watching the form's events and painting over it.
 * TCommonFormSkin installs itself as an event filter, and a transparent TSkinFrame child calls
 * back into its Paint. Mouse events on the form are classified by HitTest and become moves, system
 * resizes or caption button actions, while show and hide events start the opacity fades. m_frame
 * exists only while the skin is applied; setters called without it store their values, and
 * ApplyMargins brings them to the form on activation.
 */
#include "uikit/f_CommonFromSkin.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QHash>

#include <cmath>
#include <functional>

namespace FormSkin {

// Draws the named picture at the size in the table, or returns a null image for an unknown name.
// The suffix picks the background of a button and the prefix its symbol, so a new button name must
// follow the same pattern.
QImage SkinPicture(const QString& name)
{
    struct Spec
    {
        const char* name;
        int w, h;
    };
    static const Spec specs[] = {
        {"Client_Back", 9, 22},    {"Client_Title", 12, 28}, {"Min_Normal", 30, 19},
        {"Min_Hover", 30, 19},     {"Min_Down", 30, 19},     {"Max_Normal", 30, 22},
        {"Max_Hover", 30, 22},     {"Max_Down", 30, 22},     {"Restore_Normal", 30, 19},
        {"Restore_Hover", 30, 19}, {"Restore_Down", 30, 19}, {"Close_Normal", 33, 19},
        {"Close_Hover", 33, 19},   {"Close_Down", 33, 19}};
    for (const Spec& spec : specs) {
        if (name != QLatin1String(spec.name))
            continue;
        QImage image(spec.w, spec.h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (name == QLatin1String("Client_Back")) {
            image.fill(QColor(0xF4, 0xF8, 0xFC));
        } else if (name == QLatin1String("Client_Title")) {
            QLinearGradient gradient(0, 0, 0, spec.h);
            gradient.setColorAt(0, QColor(0x1B, 0x7C, 0xD0));
            gradient.setColorAt(1, QColor(0x04, 0x67, 0xB2));
            p.fillRect(image.rect(), gradient);
        } else {
            const bool hover = name.endsWith(QLatin1String("Hover"));
            const bool down = name.endsWith(QLatin1String("Down"));
            const bool close = name.startsWith(QLatin1String("Close"));
            // Normal buttons stay transparent and let the title show through. Close turns red,
            // while the others get a translucent white that is stronger when pressed.
            if (hover || down)
                p.fillRect(image.rect(), close ? QColor(down ? 0xB0 : 0xE8, 0x11, 0x23)
                                               : QColor(255, 255, 255, down ? 90 : 50));
            p.setPen(QPen(Qt::white, 1.4));
            const QPointF c(spec.w / 2.0, spec.h / 2.0);
            if (close) {
                p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
                p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
            } else if (name.startsWith(QLatin1String("Min"))) {
                p.drawLine(c + QPointF(-5, 3), c + QPointF(5, 3));
            } else if (name.startsWith(QLatin1String("Max"))) {
                p.drawRect(QRectF(c - QPointF(5, 4), QSizeF(10, 8)));
            } else {
                // The remaining prefix is Restore: a front box plus two lines for the visible
                // edges of a second box behind it.
                p.drawRect(QRectF(c - QPointF(5, 2), QSizeF(8, 6)));
                p.drawLine(c + QPointF(-3, -4), c + QPointF(5, -4));
                p.drawLine(c + QPointF(5, -4), c + QPointF(5, 2));
            }
        }
        return image;
    }
    return {};
}

// Places the buttons from the right edge leftwards. On a form 400 wide with all three, close
// starts at 367 (33 wide), maximise at 337 and minimise at 307 (30 wide each). Without maximise
// its rectangle equals that of close, so minimise moves up to 337.
TButtonRects ButtonRects(int formWidth, const TButtonIcons& icons)
{
    // The sizes are measured once, on the first call, and serve every form.
    static const QSize closeSize = SkinPicture(QStringLiteral("Close_Normal")).size();
    static const int maxWidth = SkinPicture(QStringLiteral("Max_Normal")).width();
    static const int minWidth = SkinPicture(QStringLiteral("Min_Normal")).width();
    TButtonRects rects;
    rects.close = icons.systemMenu ? QRect(formWidth - closeSize.width(), 0, closeSize.width(),
                                           closeSize.height())
                                   : QRect(formWidth, 0, 0, closeSize.height());
    rects.maximise =
        icons.maximise
            ? rects.close.translated(-maxWidth, 0).adjusted(0, 0, maxWidth - closeSize.width(), 0)
            : rects.close;
    rects.minimise = rects.maximise.translated(-minWidth, 0);
    rects.minimise.setWidth(minWidth);
    return rects;
}

// The order of the tests decides overlaps: buttons, then resize zones, then caption. Buttons give
// up their top m rows, and close its right m columns, so the window can still be resized there. In
// a 400 by 300 window with m 5 and all buttons, (380, 10) is Close, (380, 2) is Top and (397, 10)
// is Right.
Hit HitTest(const QPoint& pt, const QSize& window, bool maximised, const TButtonIcons& icons,
            int titleHeight, int m)
{
    const int w = window.width();
    const int h = window.height();
    const TButtonRects rects = ButtonRects(w, icons);
    if (icons.minimise && rects.minimise.adjusted(0, m, 0, 0).contains(pt))
        return Hit::MinButton;
    if (icons.maximise && rects.maximise.adjusted(0, m, 0, 0).contains(pt))
        return Hit::MaxButton;
    if (icons.systemMenu && rects.close.adjusted(0, m, -m, 0).contains(pt))
        return Hit::Close;
    // A maximised window has no resize zones, so its edges count as caption or client.
    if (!maximised) {
        const struct
        {
            QRect zone;
            Hit hit;
        } zones[] = {{{0, 0, m, m}, Hit::TopLeft},
                     {{m, 0, w - 2 * m, m}, Hit::Top},
                     {{w - m, 0, m, m}, Hit::TopRight},
                     {{w - m, m, m, h - 2 * m}, Hit::Right},
                     {{w - m, h - m, m, m}, Hit::BottomRight},
                     {{m, h - m, w - 2 * m, m}, Hit::Bottom},
                     {{0, h - m, m, m}, Hit::BottomLeft},
                     {{0, m, m, h - 2 * m}, Hit::Left}};
        for (const auto& zone : zones)
            if (zone.zone.contains(pt))
                return zone.hit;
    }
    if (QRect(0, 0, w, titleHeight).contains(pt))
        return Hit::Caption;
    return Hit::Client;
}

// Fades the last 100 columns and rows of the picture into its average colour and returns that
// colour, so that a fill of the same colour continues it without a hard edge. Works in place; an
// empty picture is left alone and gives an invalid colour.
QColor BlendEdges(QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w == 0 || h == 0)
        return {};
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // 64-bit sums, because a large picture would overflow an int at up to 255 per pixel.
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb px = source.pixel(x, y);
            red += qRed(px);
            green += qGreen(px);
            blue += qBlue(px);
        }
    const qint64 n = qint64(w) * h;
    const QColor average(int(red / n), int(green / n), int(blue / n));
    constexpr int F = 100;
    QImage blended(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The weight of the source pixel: 255 keeps it and 0 would give the plain average. In
            // a picture 400 wide, column 300 still has 255 and column 399 has 255 - 252 = 3.
            int a = 255;
            if (x >= w - F && y < h - F)
                a = 255 - int(std::lround(2.55 * (x - (w - F))));
            else if (x < w - F && y >= h - F)
                a = 255 - int(std::lround(2.55 * (y - (h - F))));
            else if (x >= w - F && y >= h - F)
                a = 255 -
                    int(std::lround(2.55 * std::min(std::hypot(x - (w - F), y - (h - F)), 99.0)));
            const QRgb px = source.pixel(x, y);
            const auto mix = [a](int avg, int src) {
                return avg + int(std::lround((src - avg) * a / 255.0));
            };
            blended.setPixel(x, y,
                             qRgba(mix(average.red(), qRed(px)), mix(average.green(), qGreen(px)),
                                   mix(average.blue(), qBlue(px)), qAlpha(px)));
        }
    picture = blended;
    return average;
}

} // namespace FormSkin

namespace {

using namespace FormSkin;

// Hits that are not on the border give no edges; MousePress calls this only for border hits.
Qt::Edges EdgesOf(Hit hit)
{
    switch (hit) {
    case Hit::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case Hit::Top:
        return Qt::TopEdge;
    case Hit::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case Hit::Right:
        return Qt::RightEdge;
    case Hit::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case Hit::Bottom:
        return Qt::BottomEdge;
    case Hit::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case Hit::Left:
        return Qt::LeftEdge;
    default:
        return {};
    }
}

// Processes events until at least `ms` milliseconds have passed.
void DelayWithMessages(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, ms);
}

class TCommonFormSkin;

// Draws the caption band and the border over the form; mouse input goes through to the form.
class TSkinFrame : public QWidget
{
public:
    // The form is the parent and owns the frame. Since the frame takes no mouse input, events over
    // the caption reach the form, where the skin's event filter sees them.
    TSkinFrame(QWidget* form, TCommonFormSkin& skin) : QWidget(form), m_skin(skin)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Stays valid because the skin deletes the frame when it is deactivated, which its destructor
    // also does.
    TCommonFormSkin& m_skin;
};

// One skin serves one form. It does not own the form, and it drops its frame and filter when
// deactivated or destroyed.
class TCommonFormSkin final : public QObject, public ICommonFormSkin
{
public:
    // Sets the form's font and prepares the default pictures at once; the window frame is left
    // alone until SetActive(true).
    explicit TCommonFormSkin(QWidget* form) : m_form(form)
    {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        form->setFont(font);
        m_back = SkinPicture(QStringLiteral("Client_Back"));
        // Blending also yields the colour that Paint and the getters use, so picture and colour
        // are always set as a pair here.
        m_backColor = BlendEdges(m_back);
        m_title = SkinPicture(QStringLiteral("Client_Title"));
        m_titleColor = BlendEdges(m_title);
        for (const char* name : {"Min_Normal", "Min_Hover", "Min_Down", "Max_Normal", "Max_Hover",
                                 "Max_Down", "Restore_Normal", "Restore_Hover", "Restore_Down",
                                 "Close_Normal", "Close_Hover", "Close_Down"})
            m_buttons.insert(QLatin1String(name), SkinPicture(QLatin1String(name)));
        m_hoverTimer.setInterval(30);
        connect(&m_hoverTimer, &QTimer::timeout, this, [this] { HoverTimer(); });
        // The short delay lets the show event finish before FadeIn starts processing events of its
        // own.
        m_showTimer.setInterval(10);
        m_showTimer.setSingleShot(true);
        connect(&m_showTimer, &QTimer::timeout, this, [this] { FadeIn(); });
    }
    // Detaches from the form. If the form is already gone, SetActive returns at once and the frame
    // went with its parent.
    ~TCommonFormSkin() override { SetActive(false); }

    bool GetActive() const override { return m_active; }
    bool GetFade() const override { return m_fade; }
    QColor GetBorderColor() const override { return m_borderColor; }
    QColor GetBackColor() const override { return m_backColor; }
    QColor GetTitleColor() const override { return m_titleColor; }
    int GetBorderWidth() const override { return m_borderWidth; }
    int GetTitleHeight() const override { return m_titleHeight; }
    bool GetDrawBackImage() const override { return m_drawBackImage; }

    // Does nothing when the state is unchanged or the form no longer exists. Activation records
    // which buttons and resizing the form allows, then removes the native frame and attaches the
    // painting child and the event filter.
    void SetActive(bool active) override
    {
        if (active == m_active || !m_form)
            return;
        m_active = active;
        if (active) {
            // A form that is already borderless stays as it is.
            m_skinned = !(m_form->windowFlags() & Qt::FramelessWindowHint);
            if (!m_skinned)
                return;
            // Equal minimum and maximum sizes mark a form that cannot be resized; MousePress then
            // ignores its border.
            m_fixedSize = m_form->minimumSize() == m_form->maximumSize();
            const Qt::WindowFlags flags = m_form->windowFlags();
            m_icons.systemMenu = flags.testFlag(Qt::WindowSystemMenuHint) ||
                                 flags.testFlag(Qt::WindowCloseButtonHint);
            m_icons.maximise = flags.testFlag(Qt::WindowMaximizeButtonHint);
            m_icons.minimise = flags.testFlag(Qt::WindowMinimizeButtonHint);
            // Qt hides a visible window when its flags change, and nothing here shows it again, so
            // a form already on screen needs a new show() afterwards.
            m_form->setWindowFlag(Qt::FramelessWindowHint, true);
            m_form->setMouseTracking(true);
            // Has to exist before the next calls, since ApplyMargins, ApplyBackground and Relayout
            // touch the form only when there is a frame.
            m_frame = new TSkinFrame(m_form, *this);
            ApplyMargins();
            // Installed after the flag change, so the hide event that change can cause does not
            // run FadeOut.
            m_form->installEventFilter(this);
            Relayout();
        } else if (m_skinned) {
            m_form->removeEventFilter(this);
            // The QPointer becomes null by itself, which turns later repaint and layout calls into
            // no-ops.
            delete m_frame;
        }
    }
    void SetFade(bool fade) override { m_fade = fade; }
    void SetDrawBackImage(bool draw) override
    {
        if (draw != m_drawBackImage) {
            m_drawBackImage = draw;
            ApplyBackground();
        }
    }
    void SetBorderColor(const QColor& color) override
    {
        m_borderColor = color;
        PaintFrame();
    }
    void SetBorderWidth(int width) override
    {
        m_borderWidth = width;
        ApplyMargins();
    }
    void SetBackColor(const QColor& color) override
    {
        m_backColor = color;
        ApplyBackground();
    }
    void SetTitleColor(const QColor& color) override { m_titleColor = color; }
    void SetTitleHeight(int height) override
    {
        m_titleHeight = height;
        ApplyMargins();
    }
    // Accepts only another TCommonFormSkin; any other implementation is ignored. The buttons and
    // the fixed size found on activation are not copied, as they describe the form rather than the
    // look.
    void Assign(const ICommonFormSkin& source) override
    {
        const auto* other = dynamic_cast<const TCommonFormSkin*>(&source);
        if (!other)
            return;
        m_fade = other->m_fade;
        m_drawBackImage = other->m_drawBackImage;
        m_borderColor = other->m_borderColor;
        m_titleColor = other->m_titleColor;
        m_backColor = other->m_backColor;
        m_back = other->m_back;
        m_title = other->m_title;
        m_buttons = other->m_buttons;
        m_titleHeight = other->m_titleHeight;
        m_borderWidth = other->m_borderWidth;
        // Refreshes margins, background and frame in one call.
        ApplyMargins();
    }
    bool UpdateClientBmp(const QString& file, bool alsoTitle) override
    {
        // Loads into a local image, so a failure leaves the current pictures untouched.
        QImage picture;
        if (!LoadPicture(file, picture, "[TCommonFormSkin.UpdateClientBmp]"))
            return false;
        m_back = picture;
        m_backColor = BlendEdges(m_back);
        if (alsoTitle) {
            m_titleColor = m_backColor;
            // Cut after blending, so the title matches the back picture and shares its average
            // colour. If the picture is lower than the title, the missing rows come out
            // transparent and the title colour shows there.
            m_title = m_back.copy(0, 0, m_back.width(), m_titleHeight);
        }
        ApplyBackground();
        PaintFrame();
        return true;
    }
    bool UpdateTitleBmp(const QString& file, bool stretch) override
    {
        QImage picture;
        if (!LoadPicture(file, picture, "[TCommonFormSkin.UpdateTitleBmp]"))
            return false;
        m_stretchTitle = stretch;
        m_title = picture;
        m_titleColor = BlendEdges(m_title);
        PaintFrame();
        return true;
    }

    // Paints from back to front: title colour, picture, icon and text, buttons, then the border.
    // With the default height 25 and border 1, the title colour covers the top 26 rows and the
    // picture starts at row 1.
    void Paint(QPainter& p, const QSize& size)
    {
        const int w = size.width();
        const int h = size.height();
        const int b = m_borderWidth;
        p.fillRect(0, 0, w, m_titleHeight + b, m_titleColor);
        if (m_stretchTitle)
            p.drawImage(QRect(0, b, w, m_titleHeight), m_title);
        else
            p.drawImage(QPoint(0, b), m_title, QRect(0, 0, w, m_titleHeight));
        int textLeft = 8;
        if (m_icons.systemMenu && !QApplication::windowIcon().isNull()) {
            p.drawPixmap(6, 6, QApplication::windowIcon().pixmap(16, 16));
            // Leaves room for the 16-pixel icon at 6 and a gap of 4.
            textLeft = 26;
        }
        QFont font = m_form->font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(textLeft, b, w - textLeft, m_titleHeight), Qt::AlignVCenter,
                   m_form->windowTitle());
        const TButtonRects rects = ButtonRects(w, m_icons);
        const bool maximised = m_form->isMaximized();
        const auto draw = [&](const QRect& rect, const QString& kind, bool hover, bool down) {
            const QString state = down    ? QStringLiteral("_Down")
                                  : hover ? QStringLiteral("_Hover")
                                          : QStringLiteral("_Normal");
            // A hovered button sits one pixel higher than a normal or pressed one.
            p.drawImage(QPoint(rect.x(), hover && !down ? b : b + 1),
                        m_buttons.value(kind + state));
        };
        if (m_icons.minimise)
            draw(rects.minimise, QStringLiteral("Min"), m_hover == Hit::MinButton,
                 m_pressed == Hit::MinButton);
        if (m_icons.maximise)
            draw(rects.maximise, maximised ? QStringLiteral("Restore") : QStringLiteral("Max"),
                 m_hover == Hit::MaxButton, m_pressed == Hit::MaxButton);
        if (m_icons.systemMenu)
            draw(rects.close, QStringLiteral("Close"), m_hover == Hit::Close,
                 m_pressed == Hit::Close);
        // Comes last, so the border stays visible over the title picture and the close button at
        // the right edge.
        p.fillRect(0, 0, w, b, m_borderColor);
        p.fillRect(0, 0, b, h, m_borderColor);
        p.fillRect(w - b, 0, b, h, m_borderColor);
        p.fillRect(0, h - b, w, b, m_borderColor);
    }

protected:
    // Returning true keeps an event from the form. That happens to mouse input the skin has used
    // itself; everything else is passed on after the skin has reacted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_form)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            Relayout();
            break;
        case QEvent::Show:
            // Only forms without a parent widget fade.
            if (!m_form->parentWidget())
                m_showTimer.start();
            break;
        case QEvent::Hide:
            // A form hidden again before the delay ends must not start fading in.
            m_showTimer.stop();
            if (!m_form->parentWidget())
                FadeOut();
            break;
        case QEvent::WindowTitleChange:
        // The picture of the middle button depends on the window being maximised or not.
        case QEvent::WindowStateChange:
            PaintFrame();
            break;
        case QEvent::MouseMove:
            return MouseMove(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonPress:
            return MousePress(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return MouseRelease(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->position().y() < m_titleHeight) {
                ToggleMaximised();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    friend class TSkinFrame;

    Hit HitAt(const QPoint& point) const
    {
        return HitTest(point, m_form->size(), m_form->isMaximized(), m_icons, m_titleHeight,
                       m_resizeMargin);
    }

    // Moves the window during a caption drag and otherwise notes when the pointer enters a button.
    // Leaving a button is left to HoverTimer, because no move event needs to arrive once the
    // pointer is outside the window.
    bool MouseMove(QMouseEvent* event)
    {
        const QPoint at = event->position().toPoint();
        if (m_dragging && (event->buttons() & Qt::LeftButton)) {
            m_form->move(event->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        const Hit hit = HitAt(at);
        const bool overButton = hit == Hit::MinButton || hit == Hit::MaxButton || hit == Hit::Close;
        if (overButton && hit != m_hover) {
            m_hover = hit;
            PaintFrame();
            m_hoverTimer.start();
        }
        return false;
    }

    // Only marks a button as pressed; its action waits for the release. A caption press starts a
    // drag, and a border press hands over to the window system. Presses in the client area go on
    // to the form.
    bool MousePress(QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        const Hit hit = HitAt(event->position().toPoint());
        if (hit == Hit::MinButton || hit == Hit::MaxButton || hit == Hit::Close) {
            m_pressed = hit;
            PaintFrame();
            return true;
        }
        if (hit == Hit::Caption && !m_form->isMaximized()) {
            m_dragging = true;
            // Keeps the grabbed point under the cursor: MouseMove subtracts this offset from the
            // global position to get the new top-left corner.
            m_dragOffset = event->globalPosition().toPoint() - m_form->frameGeometry().topLeft();
            return true;
        }
        // startSystemResize belongs to the native window, so a form without a window handle cannot
        // use it.
        if (hit != Hit::Client && hit != Hit::Caption && !m_fixedSize && m_form->windowHandle()) {
            m_form->windowHandle()->startSystemResize(EdgesOf(hit));
            return true;
        }
        return false;
    }

    // Runs the action only if the release lands on the button that was pressed, so moving away
    // cancels it. The full rectangles are used here, without the resize margin that HitTest takes
    // off.
    bool MouseRelease(QMouseEvent* event)
    {
        m_dragging = false;
        const Hit pressed = m_pressed;
        if (pressed == Hit::Client)
            return false;
        // Cleared before the action, because close() can hide the form and FadeOut then processes
        // events inside this call.
        m_pressed = Hit::Client;
        PaintFrame();
        const TButtonRects rects = ButtonRects(m_form->width(), m_icons);
        const QPoint at = event->position().toPoint();
        if (pressed == Hit::MinButton && rects.minimise.contains(at))
            m_form->showMinimized();
        else if (pressed == Hit::MaxButton && rects.maximise.contains(at))
            ToggleMaximised();
        else if (pressed == Hit::Close && rects.close.contains(at))
            m_form->close();
        return true;
    }

    // Runs every 30 ms while a button is highlighted and asks for the global cursor position. It
    // stops itself once the pointer is elsewhere; moving straight to another button has already
    // updated m_hover in MouseMove.
    void HoverTimer()
    {
        const QPoint at = m_form->mapFromGlobal(QCursor::pos());
        if (HitAt(at) != m_hover) {
            m_hover = Hit::Client;
            m_hoverTimer.stop();
            PaintFrame();
        }
    }

    void ToggleMaximised()
    {
        if (m_form->isMaximized())
            m_form->showNormal();
        else
            m_form->showMaximized();
    }

    // Raises the opacity in eleven steps, cut to whole 255ths: 50 percent becomes 127 / 255. With
    // fading off, the form is simply made opaque.
    void FadeIn()
    {
        if (m_fade)
            WithoutInput([this] {
                for (int p = 0; p <= 100; p += 10) {
                    m_form->setWindowOpacity(std::trunc(p * 2.55) / 255.0);
                    DelayWithMessages(1);
                }
            });
        m_form->setWindowOpacity(1.0);
    }

    void FadeOut()
    {
        if (!m_fade)
            return;
        WithoutInput([this] {
            for (int p = 100; p >= 0; p -= 20) {
                m_form->setWindowOpacity(std::trunc(p * 2.55) / 255.0);
                DelayWithMessages(1);
            }
        });
        // Restores full opacity, so the next show does not begin with an invisible form.
        m_form->setWindowOpacity(1.0);
    }

    // The form takes no input while it fades. Disabling it takes the keys off its controls for
    // good, so the control that held them, or was to take them once the form is active, gets
    // them back afterwards.
    void WithoutInput(const std::function<void()>& fade)
    {
        // Saved rather than assumed true, so a form that was disabled before the fade stays
        // disabled.
        const bool enabled = m_form->isEnabled();
        // A QPointer, because events handled during the fade may delete the control.
        const QPointer<QWidget> focus = m_form->focusWidget();
        m_form->setEnabled(false);
        fade();
        m_form->setEnabled(enabled);
        // Leaves the focus alone if another control took it in the meantime.
        if (focus && focus->isEnabled() && !m_form->focusWidget())
            focus->setFocus(Qt::OtherFocusReason);
    }

    // Reserves room so that a layout on the form keeps its controls clear of the painted frame.
    // Title 25 and border 1 give a top margin of 26 and 1 on the other sides.
    void ApplyMargins()
    {
        if (m_frame)
            m_form->setContentsMargins(m_borderWidth, m_titleHeight + m_borderWidth, m_borderWidth,
                                       m_borderWidth);
        ApplyBackground();
        PaintFrame();
    }

    // Puts the picture or the plain colour into the form's palette and lets Qt fill the background
    // with it.
    void ApplyBackground()
    {
        if (!m_frame)
            return;
        QPalette palette = m_form->palette();
        if (m_drawBackImage) {
            QBrush brush(m_back);
            // Moves the origin of the repeating texture past the border and the title, which would
            // otherwise hide its first rows.
            brush.setTransform(QTransform::fromTranslate(m_borderWidth, m_titleHeight));
            palette.setBrush(QPalette::Window, brush);
        } else {
            palette.setBrush(QPalette::Window,
                             m_formColor.isValid() ? m_formColor : palette.color(QPalette::Window));
        }
        m_form->setPalette(palette);
        m_form->setAutoFillBackground(true);
    }

    // Fits the frame to the form after each resize. Raising it again keeps it above child widgets
    // added since the last time.
    void Relayout()
    {
        if (!m_frame)
            return;
        m_frame->setGeometry(m_form->rect());
        m_frame->raise();
        m_frame->show();
        const bool normal = !m_form->isMaximized() && !m_form->isFullScreen();
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, m_form->width(), m_form->height()), normal ? 2.5 : 0,
                            normal ? 2.5 : 0);
        // Rounds the corners of a normal window. An empty region removes the mask, so a maximised
        // or full-screen window reaches into the corners of the screen.
        m_form->setMask(normal ? QRegion(path.toFillPolygon().toPolygon()) : QRegion());
        PaintFrame();
    }

    void PaintFrame()
    {
        if (m_frame)
            m_frame->update();
    }

    // Fails silently for a missing file or another extension, and logs only a file that exists but
    // cannot be decoded.
    static bool LoadPicture(const QString& file, QImage& picture, const char* prefix)
    {
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (!QFileInfo::exists(file) ||
            (suffix != QLatin1String("bmp") && suffix != QLatin1String("png")))
            return false;
        if (!picture.load(file)) {
            qDebug().noquote() << prefix << QStringLiteral("cannot read ") + file;
            return false;
        }
        return true;
    }

    // Both are QPointers because the form may be destroyed before the skin, taking the frame with
    // it.
    QPointer<QWidget> m_form;
    QPointer<TSkinFrame> m_frame;
    bool m_active = false;
    // Whether activation really replaced the frame. It stays false for a form that was borderless
    // already, so deactivation leaves that form alone.
    bool m_skinned = false;
    bool m_fixedSize = false;
    bool m_fade = true;
    bool m_drawBackImage = true;
    bool m_stretchTitle = false;
    QColor m_borderColor = QColor(0xA2, 0xA2, 0xA2);
    QColor m_titleColor, m_backColor, m_formColor = Qt::white;
    QImage m_back, m_title;
    QHash<QString, QImage> m_buttons;
    int m_titleHeight = 25;
    int m_borderWidth = 1;
    int m_resizeMargin = 5;
    TButtonIcons m_icons;
    // Hit::Client doubles as "no button" in m_hover and m_pressed.
    Hit m_hover = Hit::Client;
    Hit m_pressed = Hit::Client;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QTimer m_hoverTimer, m_showTimer;
};

// Defined down here because it needs the complete TCommonFormSkin.
void TSkinFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_skin.Paint(p, size());
}

} // namespace

// The skin starts inactive. The caller has to hold the pointer for as long as the skin should
// apply, since releasing the last reference deactivates it.
std::shared_ptr<ICommonFormSkin> CreateCommonFormSkin(QWidget* form)
{
    return std::make_shared<TCommonFormSkin>(form);
}
