/*
 * Paints the progress picture into an image and shows it in a frameless translucent window.
 * ProgressCake::Draw turns a look into the whole picture; the form keeps it and its paint event
 * only copies it, so a changed look shows after the next redraw. Two singletons made on first use
 * sit on top, the controller and the bare form, each with a window of its own. Both need the
 * application object to exist first and are freed while it is being destroyed.
 */
#include "uikit/f_ProgressCake.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace ProgressCake {

// Centred across but 40 pixels above the middle, leaving room for the hint. In a 500 x 300 window
// a pie of 200 lies at (150, 10) and ends at y 210.
QRectF PieRect(const QSize& size, int pieSize)
{
    return {double((size.width() - pieSize) / 2), double((size.height() - pieSize) / 2 - 40),
            double(pieSize), double(pieSize)};
}

// Pads the text by 20 pixels at the sides and 10 above and below, then keeps it in the window's
// width, at least 10 below the pie and at most 80 high. Text of 100 x 16 at (200, 242) gives 140 x
// 36 at (180, 232).
QRect BubbleRect(const QRectF& b, int windowWidth, const QRectF& pie)
{
    const double top = pie.y() + pie.height() + 10;
    return QRect(int(std::max(b.x() - 20, 0.0)), int(std::max(b.y() - 10, top)),
                 int(std::min(b.width() + 40, double(windowWidth))),
                 int(std::min(b.height() + 20, 80.0)));
}

namespace {

// With y growing downwards a positive angle turns clockwise on the screen: 90 degrees takes twelve
// o'clock to three.
QPointF RotatePoint(const QPointF& p, const QPointF& c, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    return {c.x() + std::cos(a) * (p.x() - c.x()) - std::sin(a) * (p.y() - c.y()),
            c.y() + std::sin(a) * (p.x() - c.x()) + std::cos(a) * (p.y() - c.y())};
}

void Knob(QPainter& p, const QPointF& centre, double k, const QColor& outer, const QColor& inner)
{
    const QRectF disc(centre.x() - k / 2, centre.y() - k / 2, k, k);
    p.setBrush(outer);
    p.drawEllipse(disc);
    p.setBrush(inner);
    p.drawEllipse(disc.adjusted(2, 2, -2, -2));
}

} // namespace

QImage Draw(const QSize& size, const TProgressCakeLook& look)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = PieRect(size, look.pieSize);
    // Ring width and knob diameter: a pie of 200 gives 40 and 20. The division by 5 is between
    // integers.
    const double t = look.pieSize / 5;
    const double k = t / 2;
    const double sweep = look.percent / 100.0 * 360.0;

    p.setBrush(QColor(233, 233, 233));
    p.drawEllipse(r);
    QLinearGradient progress(r.topLeft(), r.bottomLeft());
    progress.setColorAt(0, look.pieColor2);
    progress.setColorAt(1, look.pieColor1);
    p.setBrush(progress);
    // Qt counts angles counter-clockwise from three o'clock: start at twelve, sweep clockwise.
    p.drawPie(r, 90 * 16, -int(std::lround(sweep * 16)));
    // This near-white disc covers the middle of the pie and so leaves a ring; it has to come after
    // the pie and before the number.
    QLinearGradient inner(r.topLeft(), r.bottomLeft());
    inner.setColorAt(0, QColor(255, 255, 255));
    inner.setColorAt(1, QColor(252, 252, 252));
    p.setBrush(inner);
    p.drawEllipse(r.adjusted(t, t, -t, -t));

    // The knobs sit on the middle line of the ring. At 25 percent the sweep is 90 degrees and the
    // end knob stands at three o'clock; at 100 it is back on the start knob and loses its white
    // rim.
    const QPointF start(r.center().x(), r.y() + t / 2);
    Knob(p, start, k, Qt::white, look.pieColor2);
    const QPointF end = RotatePoint(start, r.center(), sweep);
    Knob(p, end, k, look.percent == 100 ? look.pieColor3 : QColor(Qt::white), look.pieColor3);

    QFont number(QStringLiteral("宋体"));
    number.setPixelSize(look.numberSize);
    p.setFont(number);
    p.setPen(QColor(104, 104, 104));
    p.drawText(r.translated(0, 6), Qt::AlignCenter,
               look.prefix + QString::number(look.percent) + look.suffix);

    QFont hintFont(QStringLiteral("宋体"));
    hintFont.setPixelSize(look.hintSize);
    p.setFont(hintFont);
    const QRectF layout(0, r.y() + look.pieSize + 10, size.width(), 60);
    const QRectF bounds = p.boundingRect(layout, Qt::AlignCenter, look.hint);
    QRect bubble = BubbleRect(bounds, size.width(), r);
    if (look.hintBubble && !look.hint.isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(bubble, 6, 6);
        p.fillPath(path, QColor(0, 0, 0, 90));
        p.setPen(QColor(10, 10, 10));
        p.drawText(layout, Qt::AlignCenter, look.hint);
        p.setPen(Qt::white);
    } else {
        QLinearGradient shade(layout.topLeft(), layout.bottomLeft());
        shade.setColorAt(0, QColor(150, 150, 250));
        shade.setColorAt(1, QColor(150, 150, 150));
        p.setPen(QPen(QBrush(shade), 1));
        p.drawText(layout, Qt::AlignCenter, look.hint);
        p.setPen(Qt::black);
    }
    // The hint is drawn a second time, normally one pixel up and left of the first copy, which
    // then shows as its shadow.
    bubble.translate(-1, -1);
    p.drawText(bubble, Qt::AlignCenter, look.hint);
    return image;
}

} // namespace ProgressCake

TfrmProgressCake::TfrmProgressCake(Variant variant) : m_variant(variant)
{
    setObjectName(QStringLiteral("frmProgressCake"));
    setWindowTitle(QStringLiteral("进度饼"));
    if (variant == Variant::FormOnly) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        look.numberSize = 60;
    } else {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(QFont(QStringLiteral("宋体")));
    resize(500, 300);
}

void TfrmProgressCake::redraw()
{
    m_picture = ProgressCake::Draw(size(), look);
    ++m_draws;
    update();
}

void TfrmProgressCake::SetPercent(int percent)
{
    if (percent == look.percent)
        return;
    look.percent = std::clamp(percent, 0, 100);
    redraw();
}

void TfrmProgressCake::SetHint(const QString& text)
{
    if (text == look.hint)
        return;
    look.hint = text;
    redraw();
}

void TfrmProgressCake::setVisible(bool visible)
{
    // Placed before the window is mapped, not while it is being shown: the window manager then
    // finds it where it is meant to be. The form alone stands over its main window; the
    // controller's in the middle of the screen.
    if (visible && !isVisible()) {
        // The owner may be a widget inside a window, so its top-level window is the one to centre
        // on.
        const QWidget* main = owner ? owner->window() : nullptr;
        if (m_variant == Variant::FormOnly && main && main->isVisible())
            move(main->geometry().center() - rect().center());
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::setVisible(visible);
}

void TfrmProgressCake::showEvent(QShowEvent*)
{
    // Picks up values written straight into the look, such as the colours, which do not redraw by
    // themselves.
    redraw();
}

void TfrmProgressCake::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

TProgressCake::TProgressCake() : m_form(std::make_unique<TfrmProgressCake>())
{
    Reset();
}

void TProgressCake::Reset()
{
    // Bypasses SetPercent, so a visible window keeps its old picture until the next redraw. Hint,
    // colours and owner stay.
    m_form->look.percent = 0;
    m_form->look.prefix.clear();
    m_form->look.suffix = QStringLiteral("%");
}

void TProgressCake::ShowProgress(int percent, const QString& text)
{
    SetPercent(std::clamp(percent, 0, 100));
    SetHint(text);
    if (m_form->isVisible())
        m_form->raise();
    else
        m_form->show();
}

void TProgressCake::HideProgress(bool reenableOwner)
{
    // The QPointer reads null once the owner is destroyed. It is cleared below, so SetOwnerWindow
    // is needed again before the next operation.
    if (reenableOwner && m_form->owner)
        m_form->owner->setEnabled(true);
    m_form->owner = nullptr;
    m_form->hide();
}

namespace {
TProgressCake* g_cake = nullptr;
TfrmProgressCake* g_form = nullptr;
// Freed while the application still exists: its windows cannot outlive it.
void FreeProgressCake()
{
    delete g_cake;
    g_cake = nullptr;
}
void FreeProgressForm()
{
    delete g_form;
    g_form = nullptr;
}
} // namespace

TProgressCake* GetProgressCake()
{
    if (!g_cake) {
        g_cake = new TProgressCake;
        qAddPostRoutine(FreeProgressCake);
    }
    return g_cake;
}

namespace ProgressCakeForm {

TfrmProgressCake* Form()
{
    if (!g_form) {
        g_form = new TfrmProgressCake(TfrmProgressCake::Variant::FormOnly);
        qAddPostRoutine(FreeProgressForm);
    }
    return g_form;
}

void ShowProgressWithOwner(QWidget* owner)
{
    TfrmProgressCake* form = Form();
    // Set before show(), because setVisible reads the owner to choose the position.
    form->owner = owner;
    if (owner)
        owner->setEnabled(false);
    form->show();
}

void ShowProgress(int percent, const QString& text)
{
    TfrmProgressCake* form = Form();
    form->SetPercent(std::clamp(percent, 0, 100));
    form->SetHint(text);
}

void HideProgress(bool reenableOwner)
{
    TfrmProgressCake* form = Form();
    if (reenableOwner && form->owner)
        form->owner->setEnabled(true);
    form->hide();
}

bool IsProgressShowing()
{
    // Reads the pointer instead of calling Form(), so that asking does not create the window.
    return g_form && g_form->isVisible();
}

} // namespace ProgressCakeForm
