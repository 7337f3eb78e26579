#include "uikit/vundControls.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

namespace vundControls {

int TVundMargins::OuterBound(int index) const
{
    if (!m_control)
        return 0;
    const TVundCustomControl* c = m_control;
    const bool withMargins = c->parentWidget() != nullptr;
    switch (index) {
    case 0:
        return c->RequestedLeft() - (withMargins ? Left() : 0);
    case 1:
        return c->RequestedTop() - (withMargins ? Top() : 0);
    case 2:
        return c->RequestedWidth() + (withMargins ? Left() + Right() : 0);
    case 3:
        return c->RequestedHeight() + (withMargins ? Top() + Bottom() : 0);
    default:
        return 0;
    }
}

void TVundMargins::SetOuterBounds(int left, int top, int width, int height)
{
    if (!m_control)
        return;
    if (m_control->parentWidget())
        m_control->SetBounds(left + Left(), top + Top(), width - Left() - Right(),
                             height - Top() - Bottom());
    else
        m_control->SetBounds(left, top, width, height);
}

TVundCustomControl::TVundCustomControl(QWidget* parent)
    : QWidget(parent), m_margins(std::make_unique<TVundMargins>(this)),
      m_padding(std::make_unique<TVundPadding>(this))
{
    m_padding->OnChange = [this] { ApplyClientMargins(); };
}

TVundCustomControl::~TVundCustomControl() = default;

QMargins TVundCustomControl::ClientMargins() const
{
    return {m_padding->Left(), m_padding->Top(), m_padding->Right(), m_padding->Bottom()};
}

void TVundCustomControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, qMax(0, width), qMax(0, height));
    if (m_updating > 0) {
        m_requested = bounds;
        return;
    }
    if (bounds != geometry())
        setGeometry(bounds);
}

void TVundCustomControl::BeginBoundsUpdate()
{
    if (m_updating++ == 0)
        m_requested = geometry();
}

void TVundCustomControl::EndBoundsUpdate()
{
    if (m_updating == 0)
        return;
    if (--m_updating == 0)
        SetBounds(m_requested.x(), m_requested.y(), m_requested.width(), m_requested.height());
}

void TVundCustomControl::SetRequestedLeft(int value)
{
    if (m_updating > 0)
        m_requested.moveLeft(value);
    else
        move(value, y());
}

void TVundCustomControl::SetRequestedTop(int value)
{
    if (m_updating > 0)
        m_requested.moveTop(value);
    else
        move(x(), value);
}

void TVundCustomControl::SetRequestedWidth(int value)
{
    if (m_updating > 0)
        m_requested.setWidth(value);
    else
        resize(value, height());
}

void TVundCustomControl::SetRequestedHeight(int value)
{
    if (m_updating > 0)
        m_requested.setHeight(value);
    else
        resize(width(), value);
}

void TVundCustomControl::ScrollChildren(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(child->pos() + QPoint(dx, dy));
}

QList<int> SmoothScrollSteps(int total, int steps)
{
    QList<int> moves(steps, total / steps);
    if (total % steps > 0)
        moves.append(total % steps);
    return moves;
}

QString FlatScrollBarStyleSheet(const TFlatBarLook& look, int styleExtent)
{
    const bool vertical = look.Kind == sbVertical;
    const QString bar =
        vertical ? QStringLiteral("QScrollBar:vertical") : QStringLiteral("QScrollBar:horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
    const QString orientation =
        vertical ? QStringLiteral(":vertical") : QStringLiteral(":horizontal");
    const QString minimumLength = QStringLiteral("min-") + along;
    if (look.Style == fbRegular) {
        QString sheet;
        if (look.Size > 0)
            sheet += QStringLiteral("%1 { %2: %3px; }\n").arg(bar, across).arg(look.Size);
        if (look.ButtonSize > 0)
            sheet +=
                QStringLiteral("QScrollBar::add-line%1, QScrollBar::sub-line%1 { %2: %3px; }\n")
                    .arg(orientation, along)
                    .arg(look.ButtonSize);
        if (look.ThumbSize > 0)
            sheet += QStringLiteral("QScrollBar::handle%1 { %2: 10px; }\n")
                         .arg(orientation, minimumLength);
        return sheet;
    }
    // Flat: one-colour track, a darker thumb and buttons without a raised edge; the hot-track
    // look lights the thumb and the button under the mouse.
    const int size = look.Size > 0 ? look.Size : styleExtent;
    const int button = look.ButtonSize > 0 ? look.ButtonSize : styleExtent;
    const QString track = look.Color.name();
    const QString thumb = look.Color.darker(140).name();
    const QString face = look.Color.darker(115).name();
    const QString lit = look.Color.darker(170).name();
    QString sheet;
    sheet += QStringLiteral("%1 { background: %2; border: none; %3: %4px; margin: %5; }\n")
                 .arg(bar, track, across)
                 .arg(size)
                 .arg(vertical ? QStringLiteral("%1px 0 %1px 0").arg(button)
                               : QStringLiteral("0 %1px 0 %1px").arg(button));
    sheet += QStringLiteral("QScrollBar::handle%1 { background: %2; border: none; %3: %4px; }\n")
                 .arg(orientation, thumb, minimumLength)
                 .arg(look.ThumbSize > 0 ? 10 : qMax(8, button / 2));
    sheet += QStringLiteral("QScrollBar::add-line%1, QScrollBar::sub-line%1 { background: %2; "
                            "border: none; %3: %4px; subcontrol-origin: margin; }\n")
                 .arg(orientation, face, along)
                 .arg(button);
    sheet += QStringLiteral("QScrollBar::sub-line%1 { subcontrol-position: %2; }\n"
                            "QScrollBar::add-line%1 { subcontrol-position: %3; }\n")
                 .arg(orientation, vertical ? QStringLiteral("top") : QStringLiteral("left"),
                      vertical ? QStringLiteral("bottom") : QStringLiteral("right"));
    const auto directions = vertical ? QStringList{QStringLiteral("up"), QStringLiteral("down")}
                                     : QStringList{QStringLiteral("left"), QStringLiteral("right")};
    for (const QString& direction : directions)
        sheet += QStringLiteral("QScrollBar::%1-arrow%2 { image: url(:/uikit/arrow_%1.png); }\n")
                     .arg(direction, orientation);
    sheet +=
        QStringLiteral("QScrollBar::add-page%1, QScrollBar::sub-page%1 { background: none; }\n")
            .arg(orientation);
    if (look.Style == fbHotTrack)
        sheet += QStringLiteral("QScrollBar::handle%1:hover, QScrollBar::add-line%1:hover, "
                                "QScrollBar::sub-line%1:hover { background: %2; }\n")
                     .arg(orientation, lit);
    return sheet;
}

TVundScrollBar::TVundScrollBar(QScrollArea* owner, TScrollBarKind kind)
    : m_owner(owner), m_kind(kind)
{
    QScrollBar* own = bar();
    own->setTracking(m_tracking);
    applyLook();
    // Every request of the real bar goes through HandleScroll; its own arithmetic is undone.
    QObject::connect(own, &QAbstractSlider::actionTriggered, own, [this](int action) {
        QScrollBar* b = bar();
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            HandleScroll(scLineUp, 0);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            HandleScroll(scLineDown, 0);
            break;
        case QAbstractSlider::SliderPageStepSub:
            HandleScroll(scPageUp, 0);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            HandleScroll(scPageDown, 0);
            break;
        case QAbstractSlider::SliderToMinimum:
            HandleScroll(scTop, 0);
            break;
        case QAbstractSlider::SliderToMaximum:
            HandleScroll(scBottom, 0);
            break;
        case QAbstractSlider::SliderMove:
            // Without tracking the thumb moves alone; the release places the content.
            if (b->isSliderDown() && !m_tracking)
                return;
            HandleScroll(scTrack, b->sliderPosition());
            break;
        default:
            return;
        }
        b->setSliderPosition(m_position);
    });
    QObject::connect(own, &QAbstractSlider::sliderReleased, own,
                     [this] { HandleScroll(scPosition, bar()->sliderPosition()); });
    // Wheel and keys of the area move the bar directly; the position follows.
    QObject::connect(own, &QAbstractSlider::valueChanged, own, [this](int value) {
        if (value != m_position) {
            m_position = value;
            if (OnPositionChanged)
                OnPositionChanged();
        }
    });
}

QScrollBar* TVundScrollBar::bar() const
{
    return m_kind == sbHorizontal ? m_owner->horizontalScrollBar() : m_owner->verticalScrollBar();
}

QScrollBar* TVundScrollBar::otherBar() const
{
    return m_kind == sbHorizontal ? m_owner->verticalScrollBar() : m_owner->horizontalScrollBar();
}

void TVundScrollBar::Assign(const TVundScrollBar& source)
{
    SetVisible(source.m_visible);
    SetPosition(source.m_position);
    SetIncrement(source.m_increment);
}

int TVundScrollBar::VisibleExtent(bool ownBar, bool assumeOther) const
{
    if (!m_owner)
        return 0;
    const QSize view = m_owner->viewport()->size();
    const int extent = m_kind == sbVertical ? view.height() : view.width();
    if (ownBar)
        return extent;
    // The area the other bar takes or gives back; the area's frame lies outside the viewport.
    const int metric = m_owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_owner);
    const bool otherShown = otherBar()->isVisibleTo(m_owner);
    if (assumeOther && !otherShown)
        return extent - metric;
    if (!assumeOther && otherShown)
        return extent + metric;
    return extent;
}

void TVundScrollBar::ComputeAutoRange()
{
    if (!m_owner || !m_owner->widget())
        return;
    int extent = 0;
    for (const QWidget* child :
         m_owner->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        const QRect r = child->geometry();
        extent = qMax(extent, m_kind == sbHorizontal ? r.right() + 1 : r.bottom() + 1);
    }
    m_range = extent + m_margin;
}

void TVundScrollBar::ApplyAutoScroll(bool value)
{
    m_autoScroll = value;
    if (m_autoScroll)
        ComputeAutoRange();
    Update();
}

void TVundScrollBar::Update()
{
    if (!m_owner)
        return;
    const bool shown = m_visible && NeedsBar();
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_kind == sbHorizontal)
        m_owner->setHorizontalScrollBarPolicy(policy);
    else
        m_owner->setVerticalScrollBarPolicy(policy);
    // The viewport now shows what it will show.
    m_computedRange = m_visible ? qMax(m_range - VisibleExtent(true, false), 0) : 0;
    QScrollBar* own = bar();
    const int page = VisibleExtent(true, false);
    own->setRange(0, m_computedRange);
    own->setPageStep(qMax(1, page));
    SetPosition(m_position);
    if (own->value() != m_position)
        own->setValue(m_position);
    m_pageIncrement = VisibleExtent(true, false) * 9 / 10;
    if (m_smooth)
        m_increment = qMax(1, m_pageIncrement / 10);
    own->setSingleStep(m_increment);
}

void TVundScrollBar::SetPosition(int value)
{
    const int clamped = qBound(0, value, m_computedRange);
    if (clamped == m_position)
        return;
    m_position = clamped;
    // The area moves its content with the bar's value.
    if (m_owner && bar()->value() != m_position)
        bar()->setValue(m_position);
    if (OnPositionChanged)
        OnPositionChanged();
}

void TVundScrollBar::SetRange(int value)
{
    m_autoScroll = false;
    const int range = qMax(value, 0);
    if (range == m_range)
        return;
    m_range = range;
    Update();
}

void TVundScrollBar::SetAutoScroll(bool value)
{
    if (value != m_autoScroll)
        ApplyAutoScroll(value);
}

void TVundScrollBar::SetVisible(bool value)
{
    m_visible = value;
    Update();
}

void TVundScrollBar::SetTracking(bool value)
{
    m_tracking = value;
    if (m_owner)
        bar()->setTracking(value);
}

void TVundScrollBar::SetColor(const QColor& value)
{
    if (value != m_color)
        m_parentColor = false;
    changeLook(m_color, value);
}

void TVundScrollBar::SetParentColor(bool value)
{
    if (value == m_parentColor)
        return;
    m_parentColor = value;
    if (value)
        SetColor(QColor(161, 201, 224));
}

void TVundScrollBar::SetButtonSize(int value)
{
    changeLook(m_buttonSize, qMax(0, value));
}

void TVundScrollBar::SetSize(int value)
{
    changeLook(m_size, qMax(0, value));
}

void TVundScrollBar::SetStyle(TFlatBarStyle value)
{
    changeLook(m_style, value);
}

void TVundScrollBar::SetThumbSize(int value)
{
    changeLook(m_thumbSize, qMax(0, value));
}

void TVundScrollBar::applyLook()
{
    if (!m_owner)
        return;
    QScrollBar* own = bar();
    QPalette palette = own->palette();
    palette.setColor(QPalette::Window, m_color);
    palette.setColor(QPalette::Button, m_color);
    own->setPalette(palette);
    const int extent = own->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, own);
    own->setStyleSheet(FlatScrollBarStyleSheet(
        {m_kind, m_style, m_size, m_buttonSize, m_thumbSize, m_color}, extent));
}

void TVundScrollBar::ResetForRightToLeft()
{
    if (!m_owner || m_kind != sbHorizontal || !bar()->isVisibleTo(m_owner))
        return;
    SetPosition(m_owner->layoutDirection() == Qt::RightToLeft ? m_range : 0);
}

void TVundScrollBar::moveBy(int delta)
{
    SetPosition(m_position + delta);
}

void TVundScrollBar::HandleScroll(TScrollCode code, int trackPosition)
{
    const bool step =
        code == scLineUp || code == scLineDown || code == scPageUp || code == scPageDown;
    const int sign = code == scLineUp || code == scPageUp ? -1 : 1;
    if (m_smooth && step) {
        const bool line = code == scLineUp || code == scLineDown;
        QElapsedTimer sinceStep;
        sinceStep.start();
        for (const int move :
             SmoothScrollSteps(line ? m_increment : m_pageIncrement, line ? 4 : 12)) {
            if (move == 0)
                continue;
            const qint64 rest = m_smoothDelayMs - sinceStep.elapsed();
            if (rest > 0)
                QThread::msleep(ulong(rest));
            sinceStep.restart();
            moveBy(sign * move);
            if (m_owner)
                m_owner->viewport()->repaint();
        }
        return;
    }
    switch (code) {
    case scLineUp:
    case scLineDown:
        moveBy(sign * m_increment);
        break;
    case scPageUp:
    case scPageDown:
        moveBy(sign * VisibleExtent(true, false));
        break;
    case scPosition:
        SetPosition(trackPosition);
        break;
    case scTrack:
        if (m_tracking)
            SetPosition(trackPosition);
        break;
    case scTop:
        SetPosition(0);
        break;
    case scBottom:
        SetPosition(m_computedRange);
        break;
    }
}

} // namespace vundControls
