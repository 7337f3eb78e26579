/*
 * Lets the user move and resize a top-level form through a panel inside it, showing an outline
 * during the drag and setting the form's geometry once at the end. The event filter turns the
 * panel's mouse events into PanelPressed, PanelMoved and FinishDrag; BeginMove starts a move from
 * another control, whose events are then followed too. ShowBand records the bounds that FinishDrag
 * applies, and a visible outline is its sign that there is something to apply. A timer hides the
 * outline when the panel stops hearing of the mouse.
 */
#include "uikit/f_zoomForm.h"

#include "platform/TickCount.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The outline of the new bounds: a stay-on-top window cut down to its one-pixel frame, so that
// it shows the same with or without a compositing window manager.
class BandForm : public QWidget
{
public:
    BandForm()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("KVZoomBand"));
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The mask depends on the size, so each resize rebuilds it: 100 by 50 minus its inner 98
        // by 48 leaves a ring one pixel wide.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(1, 1, -1, -1))));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges just outside the rectangle given, hence
        // the -1, which brings them back under the mask.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Left and top belong to the rectangle, right and bottom do not, so adjoining zones share no
// point.
bool inRect(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

} // namespace

namespace ZoomZone {

int At(const QSize& panel, QPoint point, int band)
{
    // The band is at least 8 pixels wide, and points left of or above the panel count as 1, inside
    // it. With a 400 by 300 panel and a band of 8, (395, 3) is TopRight, (200, 3) is Top and (-20,
    // 150) is Left. Corners are tested before edges.
    const int b = std::max(band, 8);
    const int x = std::max(point.x(), 1);
    const int y = std::max(point.y(), 1);
    const int w = panel.width();
    const int h = panel.height();
    if (inRect(x, y, 0, 0, b, b))
        return TopLeft;
    if (inRect(x, y, w - b, h - b, w, h))
        return BottomRight;
    if (inRect(x, y, w - b, 0, w, b))
        return TopRight;
    if (inRect(x, y, 0, h - b, b, h))
        return BottomLeft;
    if (inRect(x, y, b, 0, w - b, b))
        return Top;
    if (inRect(x, y, 0, b, b, h - b))
        return Left;
    if (inRect(x, y, w - b, b, w, h - b))
        return Right;
    if (inRect(x, y, b, h - b, w - b, h))
        return Bottom;
    return None;
}

Qt::CursorShape Cursor(int zone)
{
    switch (zone) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect Resized(const QRect& form, int zone, QPoint current, QPoint press, QSize minimum)
{
    int left = form.left(), top = form.top(), width = form.width(), height = form.height();
    // The left edge moves and the right one stays, so the shift itself is limited. From left 100
    // and width 400, a drag of 150 with a minimum of 300 is cut to 100, giving left 200 and width
    // 300; limiting the width alone would push the form along.
    auto moveLeft = [&] {
        int d = current.x() - press.x();
        if (d > 0 && width - d < minimum.width())
            d = width - minimum.width();
        left += d;
        width -= d;
    };
    auto moveTop = [&] {
        int d = current.y() - press.y();
        if (d > 0 && height - d < minimum.height())
            d = height - minimum.height();
        top += d;
        height -= d;
    };
    // Here the left edge stays, so limiting the width is enough: pressed at 398 and now at 448, a
    // width of 400 becomes 450.
    auto moveRight = [&] { width = std::max(current.x() + width - press.x(), minimum.width()); };
    auto moveBottom = [&] {
        height = std::max(current.y() + height - press.y(), minimum.height());
    };
    switch (zone) {
    case Top:
        moveTop();
        break;
    case TopLeft:
        moveTop();
        moveLeft();
        break;
    case Left:
        moveLeft();
        break;
    case TopRight:
        moveTop();
        moveRight();
        break;
    case Right:
        moveRight();
        break;
    case Bottom:
        moveBottom();
        break;
    case BottomLeft:
        moveBottom();
        moveLeft();
        break;
    case BottomRight:
        moveBottom();
        moveRight();
        break;
    default:
        return form;
    }
    return QRect(left, top, width, height);
}

} // namespace ZoomZone

// The tick starts at creation, so BeginMove also refuses moves in the first 600 milliseconds.
TZoomForm::TZoomForm(QWidget* form) : QObject(form), m_lastDisableTick(GetTickCount())
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(100);
    connect(&m_watch, &QTimer::timeout, this, &TZoomForm::WatchTick);
}

TZoomForm::~TZoomForm()
{
    DetachPanel();
    // The outline has no parent widget that would delete it.
    delete m_band;
}

QWidget* TZoomForm::OuterForm() const
{
    return m_panel ? m_panel->window() : nullptr;
}

void TZoomForm::DetachPanel()
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = nullptr;
    followSender(nullptr);
}

void TZoomForm::followSender(QWidget* sender)
{
    // The panel's own filter belongs to AttachPanel and DetachPanel. Removing it here, at the end
    // of a drag begun on the panel itself, would leave the panel unwatched.
    if (m_sender && m_sender != m_panel)
        m_sender->removeEventFilter(this);
    m_sender = sender;
    if (m_sender && m_sender != m_panel)
        m_sender->installEventFilter(this);
}

void TZoomForm::AttachPanel(QWidget* panel)
{
    DetachPanel();
    m_panel = panel;
    SetActive(true);
    if (panel) {
        // Tracking delivers moves with no button down, which the cursor shape over the edges
        // needs.
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
    }
}

void TZoomForm::SetActive(bool on)
{
    m_active = on;
    if (m_panel && QWidget::mouseGrabber() == m_panel)
        m_panel->releaseMouse();
    // BeginMove measures its 600 milliseconds from here: switched off at tick 5000, a move is
    // refused at 5400 and accepted at 5600.
    if (!on)
        m_lastDisableTick = GetTickCount();
    if (m_band)
        m_band->hide();
    else
        m_band = new BandForm;
}

void TZoomForm::BeginMove(QWidget* sender, int x, int y)
{
    if (!m_panel || !sender)
        return;
    // The anchor is kept in panel coordinates, like the points PanelMoved gets, so the two can be
    // subtracted.
    m_anchor = m_panel->mapFromGlobal(sender->mapToGlobal(QPoint(x, y)));
    if (QWidget::mouseGrabber() == m_panel)
        m_panel->releaseMouse();
    // The press that ends a double click on the caption must not start a move.
    if (!m_active || GetTickCount() - m_lastDisableTick < 600)
        return;
    m_dragging = true;
    m_moved = false;
    // The pressed control holds the mouse while the button is down: its moves drive the drag.
    // No grab of our own, so that a double click still reaches the control.
    followSender(sender);
    StartWatch(m_anchor);
}

void TZoomForm::ShowBand(const QRect& bounds)
{
    if (!m_band)
        return;
    m_bandBounds = bounds;
    m_band->setGeometry(bounds);
    m_band->show();
}

void TZoomForm::PanelPressed(QPoint p)
{
    m_pressPoint = p;
    m_pressZone = ZoomZone::At(m_panel->size(), p);
    StartWatch(p);
}

bool TZoomForm::PanelMoved(QPoint p, Qt::MouseButtons buttons)
{
    m_lastMove = p;
    QWidget* form = OuterForm();
    if (m_dragging) {
        // A press without motion shows no outline, and FinishDrag then leaves the form alone.
        if (p != m_anchor)
            m_moved = true;
        // The form stays put during the drag, so the whole distance from the anchor is added each
        // time: a form at (100, 100), anchor (50, 10) and pointer (80, 30) put the outline at
        // (130, 120).
        if (m_moved && form)
            ShowBand(form->geometry().translated(p - m_anchor));
        return true;
    }
    m_panel->setCursor(ZoomZone::Cursor(ZoomZone::At(m_panel->size(), p)));
    // The outline never offers a size the form would refuse.
    if ((buttons & Qt::LeftButton) && form && m_pressZone >= ZoomZone::Left &&
        m_pressZone <= ZoomZone::BottomRight)
        ShowBand(ZoomZone::Resized(form->geometry(), m_pressZone, p, m_pressPoint,
                                   m_minimum.expandedTo(form->minimumSize())));
    return false;
}

void TZoomForm::FinishDrag()
{
    // Cleared before processEvents below, which may deliver more mouse events.
    m_dragging = false;
    followSender(nullptr);
    if (m_panel && QWidget::mouseGrabber() == m_panel)
        m_panel->releaseMouse();
    if (!m_active || !m_band || !m_band->isVisible())
        return;
    m_applying = true;
    // The bounds as computed, not as the outline reports them: a window manager answers the
    // outline's moves late, and may first report it at a place of its own choosing.
    const QRect bounds = m_bandBounds;
    // The hide is processed before the form changes. Those events may also alter the form or show
    // the outline again, so the form is looked up afterwards and the outline hidden once more.
    m_band->hide();
    QCoreApplication::processEvents();
    QWidget* form = OuterForm();
    if (form && form->geometry() != bounds) {
        form->setUpdatesEnabled(false);
        form->setGeometry(bounds);
        form->setUpdatesEnabled(true);
    }
    if (m_band)
        m_band->hide();
    m_applying = false;
}

void TZoomForm::StartWatch(QPoint p)
{
    m_lastMove = p;
    m_previousMove = p;
    m_watchRunning = true;
    m_lastCursor = QCursor::pos();
    m_watch.start();
}

void TZoomForm::WatchTick()
{
    m_watch.stop();
    const QPoint cursor = QCursor::pos();
    // A resting pointer proves nothing, so the timer just runs on while a press is being watched.
    if (cursor == m_lastCursor) {
        if (m_watchRunning)
            m_watch.start();
        return;
    }
    m_lastCursor = cursor;
    if (m_lastMove == m_previousMove) {
        // The button went up, or the mouse left, without the panel seeing it.
        if (m_band && m_band->isVisible())
            m_band->hide();
        m_watchRunning = false;
        m_applying = false;
        return;
    }
    m_previousMove = m_lastMove;
    m_watch.start();
}

bool TZoomForm::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panel || (watched != m_panel && watched != m_sender))
        return false;
    // Points in the panel's coordinates, also for the control a drag started on.
    const auto panelPoint = [this](QEvent* mouse) {
        return m_panel->mapFromGlobal(static_cast<QMouseEvent*>(mouse)->globalPosition().toPoint());
    };
    // The control's moves are consumed during a drag, but its release is passed on so that it does
    // not stay pressed.
    if (watched != m_panel) {
        if (event->type() == QEvent::MouseMove && m_active && m_dragging)
            return PanelMoved(panelPoint(event), static_cast<QMouseEvent*>(event)->buttons());
        if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
            FinishDrag();
            m_watchRunning = false;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        PanelPressed(panelPoint(event));
        return false;
    case QEvent::MouseMove: {
        if (!m_active)
            return false;
        return PanelMoved(panelPoint(event), static_cast<QMouseEvent*>(event)->buttons());
    }
    case QEvent::MouseButtonRelease: {
        // Read first, because FinishDrag clears the flag. The release is swallowed after a move
        // but not after a resize.
        const bool wasDragging = m_dragging;
        FinishDrag();
        m_watchRunning = false;
        // A later drag on a child the panel hears of only by propagation resizes nothing.
        m_pressZone = ZoomZone::None;
        return wasDragging;
    }
    default:
        return false;
    }
}
