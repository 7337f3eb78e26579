/*
 * Scrolls a content widget inside a QScrollArea, with two TVundScrollBar objects holding the
 * ranges and positions. Changes to the content's direct children pass through the event filter,
 * which queues one refresh for the next event loop turn; that refresh computes the ranges, settles
 * the bars, then sizes and moves the content to match. Ranges have to be computed before the bars
 * are refreshed.
 */
#include "uikit/vundPanel.h"

#include <QChildEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

namespace vundPanel {

using vundControls::sbHorizontal;
using vundControls::sbVertical;

TVundScrollPanel::TVundScrollPanel(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // fitContent() sizes the content from the ranges, so QScrollArea must not resize it to the
    // view.
    setWidgetResizable(false);
    auto* content = new QWidget;
    content->installEventFilter(this);
    setWidget(content);
    horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
    m_horz = std::make_unique<TVundScrollBar>(this, sbHorizontal);
    m_vert = std::make_unique<TVundScrollBar>(this, sbVertical);
    RefreshScrollBars();
}

TVundScrollPanel::~TVundScrollPanel()
{
    if (widget())
        widget()->removeEventFilter(this);
}

void TVundScrollPanel::SetAutoScroll(bool value)
{
    if (value == m_autoScroll)
        return;
    m_autoScroll = value;
    if (m_autoScroll) {
        RecomputeRanges();
        RefreshScrollBars();
    } else {
        m_horz->SetRange(0);
        m_vert->SetRange(0);
        fitContent();
    }
}

void TVundScrollPanel::RefreshScrollBars()
{
    if (m_updatingScrollBars)
        return;
    // Showing or hiding a bar can resize the viewport, and viewportEvent() then calls back here;
    // the flag makes that inner call return at once.
    QScopedValueRollback guard(m_updatingScrollBars, true);
    // A bar appearing narrows the other direction's view: settle both twice.
    for (int pass = 0; pass < 2; ++pass) {
        m_horz->ApplyAutoScroll(m_autoScroll);
        m_vert->ApplyAutoScroll(m_autoScroll);
    }
    fitContent();
}

void TVundScrollPanel::RecomputeRanges()
{
    m_horz->ComputeAutoRange();
    m_vert->ComputeAutoRange();
}

void TVundScrollPanel::fitContent()
{
    // The scrolled content area: at least the view, as large as the ranges.
    const QSize view = viewport()->size();
    widget()->resize(qMax(m_horz->Range(), view.width()), qMax(view.height(), m_vert->Range()));
    widget()->move(-m_horz->Position(), -m_vert->Position());
}

void TVundScrollPanel::ScrollChildIntoView(QWidget* control)
{
    if (!control)
        return;
    QRect r = control->rect().adjusted(-m_horz->Margin(), -m_vert->Margin(), m_horz->Margin(),
                                       m_vert->Margin());
    r.moveTopLeft(control->mapTo(viewport(), r.topLeft()));
    const QSize client = viewport()->size();
    // Moves the bar by just the overshoot: with position 40 and a view of 300, a start of -15
    // gives 25 and an end of 330 gives 70. A span from 50 to 450 is cut to end at 350, so the
    // position becomes 90.
    auto bring = [](TVundScrollBar* bar, int start, int end, int clientExtent) {
        if (start < 0) {
            bar->SetPosition(bar->Position() + start);
        } else if (end > clientExtent) {
            // A rectangle larger than the view shows its start.
            if (end - start > clientExtent)
                end = start + clientExtent;
            bar->SetPosition(bar->Position() + end - clientExtent);
        }
    };
    // QRect::right() and bottom() name the last pixel inside, while bring() expects the end just
    // past it.
    bring(m_horz.get(), r.left(), r.right() + 1, client.width());
    bring(m_vert.get(), r.top(), r.bottom() + 1, client.height());
}

void TVundScrollPanel::FlipChildren()
{
    int width = viewport()->width();
    const bool byRange = horizontalScrollBar()->isVisibleTo(this) && width < m_horz->Range();
    if (byRange) {
        width = m_horz->Range();
        m_horz->SetPosition(0);
    }
    // With a width of 300, a child 50 wide at 10 lands at 240; a second flip brings it back to 10.
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(width - child->width() - child->x(), child->y());
    if (byRange)
        m_horz->ResetForRightToLeft();
    fitContent();
}

void TVundScrollPanel::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        m_horz->ResetForRightToLeft();
        RefreshScrollBars();
    }
}

void TVundScrollPanel::scrollContentsBy(int, int)
{
    // The bars' values: the positions follow them only after this call.
    widget()->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

bool TVundScrollPanel::viewportEvent(QEvent* event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        if (m_horz->Visible() || m_vert->Visible())
            RefreshScrollBars();
    }
    return handled;
}

bool TVundScrollPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Children arriving, leaving, moving or resizing change the extent: the ranges follow at the
    // next turn of the event loop.
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == widget()) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Qt can send ChildAdded while the child is still being constructed, so its geometry
            // is left to the queued refresh.
            if (child->isWidgetType())
                child->installEventFilter(this);
            scheduleRefresh();
        }
        break;
    case QEvent::ChildRemoved:
        if (watched == widget())
            scheduleRefresh();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The content's own moves and resizes come from fitContent(); answering them would let a
        // refresh trigger the next one.
        if (watched != widget())
            scheduleRefresh();
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void TVundScrollPanel::scheduleRefresh()
{
    if (m_refreshPending || !m_autoScroll)
        return;
    // Many changes in one turn share one refresh. The flag is cleared before the work starts, so a
    // change made during the refresh can queue another.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        RecomputeRanges();
        RefreshScrollBars();
    });
}

} // namespace vundPanel
