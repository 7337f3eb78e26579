// Column sorting by header clicks, shared by the grids of the module windows.
#pragma once

#include <QHeaderView>

// Marks `column` as sorted: ascending when it was not the sorted column, else the direction
// flips. Returns the new direction.
inline Qt::SortOrder ToggleHeaderSort(QHeaderView* header, int column)
{
    const Qt::SortOrder order = header->isSortIndicatorShown() &&
                                        header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    return order;
}
