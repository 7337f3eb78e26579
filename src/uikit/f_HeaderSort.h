// Column sorting by header clicks, shared by the grids of the module windows.
#pragma once

#include <QHeaderView>

// The direction after another click on the sorted column.
inline Qt::SortOrder FlippedSortOrder(Qt::SortOrder order)
{
    return order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// The decorated grids' rule: a click on another column moves the sort there and keeps the
// direction; a click on the sorted column flips it. Returns the new direction.
inline Qt::SortOrder MoveOrFlipHeaderSort(QHeaderView* header, int column)
{
    const Qt::SortOrder current = header->sortIndicatorOrder();
    const Qt::SortOrder order =
        header->sortIndicatorSection() == column ? FlippedSortOrder(current) : current;
    header->setSortIndicator(column, order);
    return order;
}
