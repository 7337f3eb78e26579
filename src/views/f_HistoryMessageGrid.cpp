/*
 * Draws the grid's header cells and unread badges by hand. The sort column and direction live in
 * the header itself: SortClicked and ClearSort change them and ask for a repaint, and paintSection
 * reads them to choose the tint and the arrow shading. The badge delegate lets the style draw the
 * cell, narrowed first when a badge is due, and then paints the badge in the space left free.
 */
#include "views/f_HistoryMessageGrid.h"

#include "uikit/f_HeaderSort.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBadgeColor(0xFF, 0x63, 0x5C);

} // namespace

TGridHeader::TGridHeader(const TLook& look, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_look(look)
{
    // A header made directly starts with sections that report no clicks.
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignCenter);
}

QRect TGridHeader::ArrowRect(const QRect& section)
{
    // QRect::right() is the last pixel inside, hence the + 1. A 100 × 30 section at 0,0 gives x =
    // 99 + 1 - 12 - 8 = 80 and y = 14 - 4 = 10.
    return QRect(section.right() + 1 - 12 - 8, section.center().y() - 4, 8, 10);
}

Qt::SortOrder TGridHeader::SortClicked(int column)
{
    m_sortOrder = column == m_sortedColumn ? FlippedSortOrder(m_sortOrder) : Qt::AscendingOrder;
    m_sortedColumn = column;
    viewport()->update();
    return m_sortOrder;
}

void TGridHeader::ClearSort()
{
    // -1 matches no column, so the next click starts ascending whatever m_sortOrder still holds.
    m_sortedColumn = -1;
    viewport()->update();
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    const bool sorted = m_sortedColumn == logicalIndex;
    painter->fillRect(rect, sorted && m_look.sortedBackground.isValid() ? m_look.sortedBackground
                                                                        : m_look.background);
    painter->setPen(m_look.line);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QVariant title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole);
    const bool arrowed =
        logicalIndex >= m_look.firstArrowColumn && (m_look.arrowOnEveryColumn || sorted);
    // 22 is the 12 pixels of margin, the 8 of the arrow and a gap of 2, so a long title stays
    // clear of the arrow.
    const QRect textRect = rect.adjusted(4, 0, arrowed ? -22 : -4, 0);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignCenter, title.toString());

    if (arrowed) {
        // An up and a down triangle; the sorted direction is drawn solid, the other faint.
        const QRectF box = ArrowRect(rect);
        const qreal half = 4;
        QPainterPath up, down;
        up.moveTo(box.left(), box.top() + half);
        up.lineTo(box.right() + 1, box.top() + half);
        up.lineTo(box.center().x() + 0.5, box.top());
        up.closeSubpath();
        down.moveTo(box.left(), box.bottom() + 1 - half);
        down.lineTo(box.right() + 1, box.bottom() + 1 - half);
        down.lineTo(box.center().x() + 0.5, box.bottom() + 1);
        down.closeSubpath();
        QColor faint = m_look.arrow;
        faint.setAlpha(70);
        const bool ascending = m_sortOrder == Qt::AscendingOrder;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // An unsorted column shows both triangles solid; only the sorted one has a faint half.
        painter->setBrush(!sorted || ascending ? m_look.arrow : faint);
        painter->drawPath(up);
        painter->setBrush(!sorted || !ascending ? m_look.arrow : faint);
        painter->drawPath(down);
    }
    painter->restore();
}

QRect TUnreadBadgeDelegate::BadgeRect(const QRect& cell)
{
    const QSize size = BadgeSize();
    // For a 200 × 30 cell at 0,0: x = 199 + 1 - 10 - 28 = 162 and y = 14 - 7 + 1 = 8, leaving 8
    // rows above and below. The + 1 makes up for center() rounding down.
    return QRect(cell.right() + 1 - 10 - size.width(), cell.center().y() - size.height() / 2 + 1,
                 size.width(), size.height());
}

void TUnreadBadgeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const bool unread = index.data(UnreadRole).toBool();
    // Narrowed before the style draws, so the text ends short of the badge.
    if (unread)
        cell.rect.setRight(BadgeRect(option.rect).left() - 4);
    if (option.state & QStyle::State_MouseOver && !cell.text.isEmpty()) {
        cell.font.setUnderline(true);
        cell.palette.setColor(QPalette::Text, kBadgeColor);
    }
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    if (!unread)
        return;
    const QRectF badge = BadgeRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBadgeColor);
    painter->drawRoundedRect(badge, 6, 6);
    // Taken from option.font, not cell.font, so the hover underline stays off the badge.
    QFont font = option.font;
    font.setPixelSize(9);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, QStringLiteral("NEW"));
    painter->restore();
}
