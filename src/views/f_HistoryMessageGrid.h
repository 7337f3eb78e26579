// Painting of the module windows' grids: a header with flat coloured cells and a drawn sort
// arrow, and the unread badge at the right end of a message cell.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

// Header cells filled flat with a right and a bottom line. The sorted column is tinted; the
// sort arrow (8 × 10 pixels, 12 pixels from the cell's right edge) shows on every column from
// the first arrowed one on, or only on the sorted column. The header keeps the sort itself:
// QHeaderView turns its own indicator on every click before it reports the click, so that
// indicator cannot tell whether the clicked column was the sorted one.
class TGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    struct TLook
    {
        QColor background;
        QColor sortedBackground;
        QColor line;
        QColor arrow;
        // Columns before this one draw no arrow.
        int firstArrowColumn = 1;
        // False: only the sorted column shows its arrow.
        bool arrowOnEveryColumn = true;
    };

    TGridHeader(const TLook& look, QWidget* parent = nullptr);

    // The rectangle of a section's arrow, in header coordinates.
    static QRect ArrowRect(const QRect& section);

    // A click on a title: its column sorts ascending when it was not the sorted one, else the
    // direction turns round. Returns the direction.
    Qt::SortOrder SortClicked(int column);
    // No column is sorted any more.
    void ClearSort();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TLook m_look;
    int m_sortedColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Draws the cell as usual, then, for an unread message, the "NEW" badge at the cell's right
// end, 10 pixels from the edge and centred vertically. The hovered message text is drawn
// underlined in #FF635C.
class TUnreadBadgeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The item data role that marks a cell's message unread.
    static constexpr int UnreadRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QSize BadgeSize() { return {28, 14}; }
    static QRect BadgeRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
