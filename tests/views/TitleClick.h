// Clicks on the titles of a grid's header, delivered as a person's are.
#pragma once

#include <QHeaderView>
#include <QTest>

namespace KVTest {

// Clicks a column's title: the press and release go to the header's window at the title's centre.
inline void clickTitle(const QHeaderView* header, int column)
{
    QWidget* window = header->window();
    const QPoint title(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      header->viewport()->mapTo(window, title));
}

} // namespace KVTest
