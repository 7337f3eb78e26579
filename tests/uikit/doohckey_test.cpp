/*
 * Drives a tree widget through a manager that takes over its header clicks, row painting and check
 * boxes, and then gives them back. Each test builds a fresh grid window, attaches its tree with
 * two flags, acts on it by mouse or by code, and looks at sort state, pixels or item states. The
 * first flag ties check boxes to selection, the second turns on sorting by header click. Detaching
 * must restore the delegate and header behaviour that the window had before, so the grid brings
 * its own delegate and click slot to compare with.
 */
#include "KVTestSupport.h"

#include "uikit/f_doohckey.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace doohckey_test {

using namespace f_doohckey;

namespace {

// A list window's grid: a check column and two text columns, its own delegate and its own
// header-click slot that records the sort it finds when it runs.
struct GridWindow
{
    QTreeWidget tree;
    // The view does not take ownership of a delegate set on it, so the window keeps it as a
    // member. Tests compare its address to see whose delegate is in place.
    QStyledItemDelegate ownDelegate;
    QList<QPair<int, int>> clicks; // (clicked column, sort column seen by the slot)

    GridWindow()
    {
        tree.setColumnCount(3);
        tree.setHeaderLabels(
            {QStringLiteral("选择"), QStringLiteral("名称"), QStringLiteral("代码")});
        // Deliberately out of order, so that a sort in either direction changes the rows: "a" to
        // "e" ascending, "e" to "a" descending.
        const QStringList codes{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("e"),
                                QStringLiteral("b"), QStringLiteral("d")};
        for (int i = 0; i < codes.size(); ++i) {
            auto* item =
                new QTreeWidgetItem(&tree, {QString(), QStringLiteral("企业%1").arg(i), codes[i]});
            item->setCheckState(0, Qt::Unchecked);
            // The child rows have a check box too, which lets a test see whether a change on the
            // parent spreads to them.
            auto* child = new QTreeWidgetItem(item, {QString(), QStringLiteral("分支")});
            child->setCheckState(0, Qt::Unchecked);
        }
        tree.setItemDelegate(&ownDelegate);
        // Connected before any manager is attached, as in a real window. Recording the sort column
        // at the time of the call shows whether the sort came before or after this slot.
        QObject::connect(tree.header(), &QHeaderView::sectionClicked, &tree, [this](int column) {
            clicks.append({column, tree.header()->sortIndicatorSection()});
        });
        tree.resize(360, 240);
        tree.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // Clicks the middle of the section, because a press near a section's edge is taken by the
    // header as the start of a resize.
    void clickHeader(int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QHeaderView* header = tree.header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), button, {}, at);
    }

    // Reads the code column of the top-level rows from top to bottom; child rows are left out.
    QStringList codesInOrder() const
    {
        QStringList codes;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            codes << tree.topLevelItem(i)->text(2);
        return codes;
    }

    // The row is a top-level index, not a count of visible lines. The point lies 60 logical pixels
    // into the column, clear of the one-letter codes, and is multiplied by the pixel ratio because
    // the grabbed image is in device pixels.
    QColor rowColour(int row, int column)
    {
        const QRect r = tree.visualItemRect(tree.topLevelItem(row));
        const QImage image = tree.viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(
            QPoint(tree.header()->sectionViewportPosition(column) + 60, r.center().y()) * ratio);
    }
};

} // namespace

TEST(Doohckey, HeaderClicksSortFromColumnOneOnAndTheWindowSlotRunsAfter)
{
    GridWindow window;
    TDoohckeyMgr manager;
    manager.AttachTree(&window.tree, false, true);
    QHeaderView* header = window.tree.header();
    // The starting direction is remembered, not assumed, so the checks below hold for either
    // default.
    const Qt::SortOrder initial = header->sortIndicatorOrder();

    window.clickHeader(0); // never sortable
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    window.clickHeader(2); // becomes the sort column in the current direction
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), initial);
    const QStringList firstOrder = window.codesInOrder();
    window.clickHeader(2); // flips
    EXPECT_NE(header->sortIndicatorOrder(), initial);
    // With five different codes, flipping the direction must give exactly the first order read
    // backwards.
    QStringList reversed(firstOrder.rbegin(), firstOrder.rend());
    EXPECT_EQ(window.codesInOrder(), reversed);
    EXPECT_EQ(window.codesInOrder().first(), header->sortIndicatorOrder() == Qt::AscendingOrder
                                                 ? QStringLiteral("a")
                                                 : QStringLiteral("e"));
    window.clickHeader(1, Qt::RightButton); // the right button does not sort
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    window.clickHeader(1);
    EXPECT_EQ(header->sortIndicatorSection(), 1);

    // The window heard every left click once, after the sort had changed.
    const QList<QPair<int, int>> expected{{0, -1}, {2, 2}, {2, 2}, {1, 1}};
    EXPECT_EQ(window.clicks, expected);
}

TEST(Doohckey, ZebraRowsAndHeaderLookAreGrabbed)
{
    GridWindow window;
    TDoohckeyMgr manager;
    manager.AttachTree(&window.tree, true, true);
    // This item has code "b", so it ends up at row 1 or row 3. If the sort is ascending, its open
    // child lies between rows 1 and 2, and row 2 must still be plain: the stripes count top-level
    // rows, not visible lines.
    window.tree.topLevelItem(3)->setExpanded(true);
    window.clickHeader(2);
    // Lets pending events run, so layout and painting have caught up with the sort before pixels
    // are read.
    QTest::qWait(0);
    EXPECT_EQ(window.tree.visualItemRect(window.tree.topLevelItem(0)).height(), kRowHeight);
    EXPECT_EQ(window.tree.header()->height(), kHeaderHeight);
    EXPECT_EQ(window.rowColour(0, 2), window.tree.palette().color(QPalette::Base));
    EXPECT_EQ(window.rowColour(1, 2), kZebraColor);
    EXPECT_EQ(window.rowColour(2, 2), window.tree.palette().color(QPalette::Base));
    const QImage header = window.tree.header()->grab().toImage();
    EXPECT_EQ(header.pixelColor(QPoint(window.tree.header()->sectionSize(1) + 20, 3) *
                                header.devicePixelRatio()),
              kHeaderColor);
    ASSERT_TRUE(
        window.tree.grab().save(KVTest::outputFolder() + QStringLiteral("doohckey_grid.png")));

    // The stripes belong to the manager's hooks, so row 1 returns to the palette's base colour.
    manager.DetachTree(&window.tree);
    EXPECT_EQ(window.rowColour(1, 2), window.tree.palette().color(QPalette::Base));
}

TEST(Doohckey, DetachGivesBackTheEarlierHandlersAndAttachingTwiceDoesNotStack)
{
    GridWindow window;
    TDoohckeyMgr manager;
    manager.DetachTree(&window.tree); // never attached: nothing
    manager.AttachTree(&window.tree, false, true);
    EXPECT_NE(window.tree.itemDelegate(), &window.ownDelegate);
    // Qt sets this attribute on a widget that was given a style of its own, so it tells whether
    // the manager's header style is in place.
    EXPECT_TRUE(window.tree.header()->testAttribute(Qt::WA_SetStyle));

    // The new false for sorting is ignored while the tree is attached, which is why the click on
    // column 2 below still sorts.
    manager.AttachTree(&window.tree, false, false); // re-hooked with the first flags
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.IndexOfTree(&window.tree), 0);
    window.clickHeader(2);
    EXPECT_EQ(window.tree.header()->sortIndicatorSection(), 2);

    manager.DetachTree(&window.tree);
    EXPECT_EQ(manager.IndexOfTree(&window.tree), -1);
    // This also guards the double attach: had the second call stored the manager's own delegate as
    // the earlier one, detaching would give back the wrong object.
    EXPECT_EQ(window.tree.itemDelegate(), &window.ownDelegate);
    EXPECT_FALSE(window.tree.header()->testAttribute(Qt::WA_SetStyle));
    // The header is the platform's again: a click on column 0 sorts it, and the window's slot
    // still hears it. The look stays.
    window.clickHeader(0);
    EXPECT_EQ(window.tree.header()->sortIndicatorSection(), 0);
    // One click on column 2 while attached and one on column 0 after detaching.
    EXPECT_EQ(window.clicks.size(), 2);
    EXPECT_EQ(window.tree.header()->height(), kHeaderHeight);
}

TEST(Doohckey, ChecksAndSelectionFollowEachOther)
{
    GridWindow window;
    // Several rows must stay selected at once; in single selection each setSelected(true) would
    // drop the row before it.
    window.tree.setSelectionMode(QAbstractItemView::MultiSelection);
    for (int i = 0; i < window.tree.topLevelItemCount(); ++i)
        window.tree.topLevelItem(i)->setExpanded(true);
    TDoohckeyMgr manager;
    manager.AttachTree(&window.tree, true, false);

    window.tree.topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(window.tree.topLevelItem(1)->isSelected());

    // Clearing the selection must also uncheck row 1, checked just above. The loop below confirms
    // it, as row 1 is odd and expected to be unchecked.
    window.tree.clearSelection();
    for (int row : {0, 2, 4})
        window.tree.topLevelItem(row)->setSelected(true);
    for (int row = 0; row < window.tree.topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = window.tree.topLevelItem(row);
        EXPECT_EQ(item->checkState(0), row % 2 == 0 ? Qt::Checked : Qt::Unchecked) << row;
        // The children are expanded and have boxes of their own, yet selecting the parent must
        // leave them alone.
        EXPECT_EQ(item->child(0)->checkState(0), Qt::Unchecked) << row;
    }
    window.tree.topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(window.tree.topLevelItem(2)->isSelected());

    // Without the sync flag nothing follows.
    manager.DetachTree(&window.tree);
    // The detach before this is needed, since attaching an already attached tree keeps its first
    // flags.
    manager.AttachTree(&window.tree, false, false);
    window.tree.topLevelItem(3)->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(window.tree.topLevelItem(3)->isSelected());
}

} // namespace doohckey_test
