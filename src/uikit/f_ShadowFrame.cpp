/*
 * Builds shadow pictures and shows them in a separate window that trails a form. The ShadowImage
 * functions blur a white shape and turn its brightness into alpha, either once as a template cut
 * up for rectangular forms or afresh for a masked form. TFormShadow watches the form through an
 * event filter: a new size rebuilds the picture, a move only re-places it. One timer serves three
 * steps in turn, the delayed show, the copy of the form's picture and a periodic check, so each
 * step reconnects it.
 */
#include "uikit/f_ShadowFrame.h"

#include "uikit/f_X11Connection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Whether translucent windows are composed over what lies behind them. On X11 that takes a
// compositing manager (the owner of _NET_WM_CM_S0); without one a translucent window shows
// black. Other platforms compose windows themselves.
bool translucentWindowsComposed()
{
    // No X connection is taken to mean another platform.
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return true;
    static const char kManagerSelection[] = "_NET_WM_CM_S0";
    // The 1 asks only for an existing atom, so the name is not created by the question; if nobody
    // has interned it, no manager can own it. The length leaves out the terminating zero. Replies
    // are allocated by xcb and released with free.
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, sizeof kManagerSelection - 1, kManagerSelection),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

// A shadow pixel whose alpha is the blurred brightness (its blue byte) in the shadow colour,
// premultiplied.
QRgb shadowPixel(QRgb blurred, const QColor& color)
{
    // For example, brightness 51 with red 200 gives alpha 51 and red 200 * 51 / 255 = 40.
    const int a = qBlue(blurred);
    const auto premultiplied = [a](int c) { return c * a / 255; };
    return qRgba(premultiplied(color.red()), premultiplied(color.green()),
                 premultiplied(color.blue()), a);
}

// Valid for 32-bit formats only, which both builders use.
QRgb* row(QImage& image, int y)
{
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

} // namespace

namespace ShadowImage {

// Works in place, so the order of the scan is part of the result: in each pass the neighbours
// above have already been blurred and those below have not. Coordinates outside the image are
// clamped, which repeats the border pixels. Four bytes sum to at most 1020, so the shift by 2
// stays within 255.
void Blur(QImage& image, int passes)
{
    const int w = image.width();
    const int h = image.height();
    if (w == 0 || h == 0)
        return;
    auto at = [&](int x, int y) {
        return row(image, std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)];
    };
    for (int i = 1; i <= passes; ++i) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb p1 = at(x - i, y - i), p2 = at(x + i, y - i);
                const QRgb p3 = at(x - i, y + i), p4 = at(x + i, y + i);
                const int r = (qRed(p1) + qRed(p2) + qRed(p3) + qRed(p4)) >> 2;
                const int g = (qGreen(p1) + qGreen(p2) + qGreen(p3) + qGreen(p4)) >> 2;
                const int b = (qBlue(p1) + qBlue(p2) + qBlue(p3) + qBlue(p4)) >> 2;
                QRgb& target = row(image, y)[x];
                target = qRgba(r, g, b, qAlpha(target));
            }
        }
    }
}

QImage MakeTemplate(const QColor& color, int blurPasses)
{
    QImage templ(TemplateSize, TemplateSize, QImage::Format_ARGB32_Premultiplied);
    templ.fill(0);
    // The white square covers 16 to 118, leaving 16 pixels on each side of 135. Its alpha is 0
    // because the colour bytes only carry brightness here; shadowPixel makes real premultiplied
    // pixels of them after the blur.
    for (int y = Margin; y < 119; ++y)
        for (int x = Margin; x < 119; ++x)
            row(templ, y)[x] = qRgba(255, 255, 255, 0);
    Blur(templ, blurPasses);
    for (int y = 0; y < TemplateSize; ++y) {
        for (int x = 0; x < TemplateSize; ++x) {
            QRgb& p = row(templ, y)[x];
            const bool border = x < Margin || x >= 119 || y <= Margin || y >= 119;
            // The inside lies under the form: fully transparent.
            p = border ? shadowPixel(p, color) : 0;
        }
    }
    return templ;
}

QImage BuildRectangular(const QImage& t, int width, int height)
{
    // The corners are copied unscaled and the edges repeat one template column or row, so any size
    // can be made without a new blur. A form of 300 x 200 gives 332 x 232, with corner blocks at x
    // 0 to 31 and 300 to 331.
    const int W = width + 2 * Margin;
    const int H = height + 2 * Margin;
    QImage s(W, H, QImage::Format_ARGB32_Premultiplied);
    s.fill(0);
    auto put = [&](int x, int y, QRgb value) {
        if (x >= 0 && x < W && y >= 0 && y < H)
            row(s, y)[x] = value;
    };
    auto src = [&](int x, int y) { return t.pixel(x, y); };
    const int last = TemplateSize - 32; // 103: first template column/row of the far corners
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            put(x, y, src(x, y));
            put(W - 32 + x, y, src(last + x, y));
            put(x, H - 32 + y, src(x, last + y));
            put(W - 32 + x, H - 32 + y, src(last + x, last + y));
        }
    }
    // Between the corners the middle column 65 is repeated, here from x 31 to W - 33. Below a
    // width of 64 the corner blocks overlap, the right ones written last, and there is no gap to
    // fill.
    if (W > 63) {
        for (int y = 0; y <= 16; ++y)
            for (int x = 31; x <= W - 33; ++x) {
                put(x, y, src(65, y));
                put(x, H - 17 + y, src(65, TemplateSize - 17 + y));
            }
    }
    if (H > 62)
        for (int y = 30; y <= H - 33; ++y)
            for (int x = 0; x < 16; ++x)
                put(x, y, src(x, 65));
    if (H > 63)
        for (int y = 31; y <= H - 33; ++y)
            for (int x = 0; x < 17; ++x)
                put(W - 17 + x, y, src(TemplateSize - 17 + x, 65));
    return s;
}

QImage BuildFromRegion(const QRegion& region, const QSize& formSize, const QColor& color,
                       int blurPasses)
{
    QImage s(formSize + QSize(2 * Margin, 2 * Margin), QImage::Format_ARGB32_Premultiplied);
    s.fill(0);
    // From form coordinates to shadow coordinates. Parts of the region that reach outside the
    // picture are skipped below.
    const QRegion moved = region.translated(Margin, Margin);
    for (const QRect& r : moved)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (s.rect().contains(x, y))
                    row(s, y)[x] = qRgba(255, 255, 255, 0);
    Blur(s, blurPasses);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // The region is tested again for each pixel because the blur has also darkened pixels
            // inside it, so brightness no longer tells inside from outside.
            QRgb& p = row(s, y)[x];
            p = moved.contains(QPoint(x, y)) ? 0 : shadowPixel(p, color);
        }
    return s;
}

} // namespace ShadowImage

// ---- TFormShadow ---------------------------------------------------------------------------

TFormShadow::TFormShadow(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    // The window has no parent: deleting the form does not delete the shadow, which only hides and
    // detaches.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("KVFormShadow"));
    setGeometry(-1000, 0, 1, 1);
    m_timer.setSingleShot(true);
    if (owner)
        AttachForm(owner);
}

TFormShadow::~TFormShadow()
{
    Detach();
}

void TFormShadow::Detach()
{
    if (m_form) {
        m_form->removeEventFilter(this);
        disconnect(m_form, nullptr, this, nullptr);
    }
    m_form = nullptr;
    m_tracking = false;
    m_timer.stop();
}

void TFormShadow::AttachForm(QWidget* form)
{
    if (form == m_form)
        return;
    Detach();
    m_form = form;
    if (!form)
        return;
    form->installEventFilter(this);
    connect(form, &QObject::destroyed, this, [this] {
        HideShadow();
        Detach();
    });
    m_tracking = true;
    setGeometry(form->geometry());
    // An invalid size equals no real one, so the next build and copy cannot be skipped for the new
    // form.
    m_builtSize = QSize();
    m_copiedSize = QSize();
}

void TFormShadow::SetShadowVisible(bool on)
{
    if (on == m_requested)
        return;
    m_requested = on;
    if (on) {
        // Drops whichever step the timer was serving. It may also still be repeating from the
        // periodic check, which is why ShowTimerTick stops it itself.
        m_timer.disconnect();
        connect(&m_timer, &QTimer::timeout, this, &TFormShadow::ShowTimerTick);
        m_timer.start(20);
    } else {
        // Cleared before hiding, so that the event filter ignores the form from here on.
        m_active = false;
        m_timer.stop();
        HideShadow();
    }
}

void TFormShadow::SetShadowOffset(int offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (m_active && FormShowsNormally())
        PlaceShadow();
}

void TFormShadow::SetShadowColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // Rectangular shadows keep the colour their template was made with.
    if (m_regionMode) {
        // BuildShadow skips a size it has already built; clearing it forces a picture in the new
        // colour.
        m_builtSize = QSize();
        if (m_active && FormShowsNormally())
            FollowForm();
    }
}

void TFormShadow::SetBlurPasses(int passes)
{
    // Takes effect at the next masked build, or when the template is first made; an existing
    // template keeps its blur.
    m_blurPasses = passes;
}

bool TFormShadow::FormShowsNormally() const
{
    return m_form && m_form->isWindow() && m_form->isVisible() &&
           !(m_form->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TFormShadow::BuildShadow()
{
    if (!m_active || !m_form || !m_form->isWindow())
        return;
    const QSize formSize = m_form->size();
    if (formSize == m_builtSize)
        return;
    const QRegion mask = m_form->mask();
    // No mask, or a mask of a single rectangle, counts as rectangular and uses the template.
    m_regionMode = mask.rectCount() > 1;
    if (m_regionMode) {
        m_bitmap = ShadowImage::BuildFromRegion(mask, formSize, m_color, m_blurPasses);
    } else {
        if (m_template.isNull())
            m_template = ShadowImage::MakeTemplate(m_color, m_blurPasses);
        m_bitmap = ShadowImage::BuildRectangular(m_template, formSize.width(), formSize.height());
    }
    m_builtSize = formSize;
    // The new picture does not contain the form's image yet, so CopyFormImage has to run again
    // even for the same size.
    m_copiedSize = QSize();
    ++m_buildCount;
    update();
}

void TFormShadow::PlaceShadow()
{
    if (!m_form || m_bitmap.isNull())
        return;
    // A form at (100, 50) with offset 4 puts the shadow at (88, 38): the offset moves it right and
    // down, the margin left and up.
    setGeometry(QRect(m_form->pos() +
                          QPoint(m_offset - ShadowImage::Margin, m_offset - ShadowImage::Margin),
                      m_bitmap.size()));
}

void TFormShadow::ShowShadow()
{
    // Also covers the case where nothing has been built, since a null image has width 0.
    if (m_bitmap.width() < 6 || m_bitmap.height() < 6)
        return;
    setWindowOpacity(m_form ? m_form->windowOpacity() : 1.0);
    if (!isVisible()) {
        show();
        // Keep the form in front of its shadow.
        if (m_form)
            m_form->raise();
    }
}

void TFormShadow::HideShadow()
{
    hide();
}

void TFormShadow::FollowForm()
{
    if (!FormShowsNormally()) {
        HideShadow();
        return;
    }
    // Has to be read before BuildShadow, which stores the new size. Each rebuild restarts the 200
    // ms wait, so during a steady resize the form is grabbed only after the size settles.
    const bool rebuilt = m_form->size() != m_builtSize;
    BuildShadow();
    PlaceShadow();
    ShowShadow();
    m_tracking = true;
    if (rebuilt)
        StartRefresh();
}

void TFormShadow::ShowTimerTick()
{
    m_timer.stop();
    // Without composition the shadow would be a black frame around the form.
    m_active = m_requested && translucentWindowsComposed();
    if (m_active)
        FollowForm();
    else
        HideShadow();
    // Composition is checked in this step only, so a compositing manager started later is noticed
    // when the shadow is switched off and on again.
    StartRefresh();
}

void TFormShadow::StartRefresh()
{
    m_timer.stop();
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, &TFormShadow::RefreshTimerTick);
    m_timer.setSingleShot(true);
    m_timer.start(200);
}

void TFormShadow::RefreshTimerTick()
{
    m_timer.stop();
    CopyFormImage();
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, &TFormShadow::WatchdogTick);
    m_timer.setSingleShot(false);
    m_timer.start(5000);
}

void TFormShadow::WatchdogTick()
{
    // Tracking ends once the form is found hidden, and the later ticks do nothing until FollowForm
    // sets it again.
    if (!m_tracking)
        return;
    if (!m_form || !m_form->isVisible()) {
        HideShadow();
        m_tracking = false;
    }
}

void TFormShadow::CopyFormImage()
{
    // A masked form is left out: its grabbed picture is a full rectangle and would cover the
    // shadow in the cut-away parts.
    if (!m_form || !m_active || m_regionMode || m_form->size() == m_copiedSize)
        return;
    m_copiedSize = m_form->size();
    // The picture is normally 32 larger than the form; less than 18 means the form has grown since
    // the build. With a picture 332 wide, a form of 300 passes and one of 320 does not. The next
    // build resets the copied size.
    if (m_bitmap.width() <= m_copiedSize.width() + 17 ||
        m_bitmap.height() <= m_copiedSize.height() + 17)
        return;
    // The form's picture under the form, so that a resize never shows a hole.
    QPainter p(&m_bitmap);
    // Source mode replaces the transparent pixels instead of blending with them, and RGB32 makes
    // the copied area opaque.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(ShadowImage::Margin, ShadowImage::Margin,
                m_form->grab().toImage().convertToFormat(QImage::Format_RGB32));
    p.end();
    update();
}

bool TFormShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_form || !m_active)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
    case QEvent::Resize:
        FollowForm();
        break;
    case QEvent::Move:
        if (FormShowsNormally()) {
            PlaceShadow();
            ShowShadow();
        } else {
            HideShadow();
        }
        break;
    case QEvent::Hide:
        HideShadow();
        break;
    default:
        break;
    }
    // False in every case: the filter only observes, and the form still receives its events.
    return false;
}

void TFormShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Replaces what the window held, so transparent pixels clear it as well.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Built in device-independent pixels; on a denser screen it is filtered up to the screen's
    // pixels instead of doubling them.
    const qreal ratio = devicePixelRatioF();
    if (qFuzzyCompare(ratio, 1.0) || m_bitmap.isNull()) {
        p.drawImage(0, 0, m_bitmap);
        return;
    }
    // At ratio 2 a picture of 332 x 232 is scaled to 664 x 464; setting the ratio on it makes it
    // draw at 332 x 232 again.
    QImage dense =
        m_bitmap.scaled(m_bitmap.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    dense.setDevicePixelRatio(ratio);
    p.drawImage(0, 0, dense);
}
