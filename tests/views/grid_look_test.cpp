// The drawn parts of the module grids, read back from offscreen grabs: the unread badge at the
// right end of the message cell and the sort arrows of the message-history and log-viewer
// headers.
#include "KVTestSupport.h"
#include "TitleClick.h"

#include "runtime/KVMessageCenter.h"
#include "runtime/KVPortalSchema.h"
#include "views/f_FrmHistoryMessage.h"
#include "views/f_HistoryMessageGrid.h"
#include "views/f_LogMgrForm.h"

#include <QHeaderView>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// countColour accepts a difference of up to 11 per channel, so the badge's green of 99 takes in 88
// to 110. Exact equality would miss pixels blended at the edges.
const QColor kBadge(0xFF, 0x63, 0x5C);
const QColor kArrow(0x3C, 0x3A, 0x3A);

// Pixels of about that colour inside the rectangle of the image.
int countColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int found = 0;
    // Clipping keeps pixelColor inside the image. With no overlap the rectangle is empty, its
    // bottom above its top, so the loops do not run and the count is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12 &&
                qAbs(c.blue() - colour.blue()) < 12)
                ++found;
        }
    }
    return found;
}

// A grid grabbed whole: its header above its rows, in the grid's own coordinates.
struct GridShot
{
    // The picture is frozen here, while header() and cell() ask the live grid on each call, so a
    // new shot is needed once columns or rows have moved. In the initialiser grid is the
    // parameter, which is why image can be filled before the member of that name.
    explicit GridShot(QTreeWidget* grid, const QString& png)
        : image(grid->grab().toImage()), grid(grid)
    {
        EXPECT_TRUE(image.save(KVTest::outputFolder() + png));
    }
    QRect header(int column) const
    {
        // Section positions count from the header's viewport; adding the header's own place in the
        // grid makes them match the image.
        const QHeaderView* h = grid->header();
        return QRect(h->sectionViewportPosition(column), 0, h->sectionSize(column), h->height())
            .translated(h->pos());
    }
    QRect cell(int row, int column) const
    {
        // visualItemRect spans the row, so it is cut with a strip as wide as the column, 100000
        // being merely tall enough not to trim it. Shifting by the viewport's position then allows
        // for the header above the rows. The row must exist.
        return grid->visualItemRect(grid->topLevelItem(row))
            .intersected(QRect(grid->header()->sectionViewportPosition(column), 0,
                               grid->header()->sectionSize(column), 100000))
            .translated(grid->viewport()->pos());
    }

    QImage image;
    QTreeWidget* grid;
};

struct Column
{
    const char* title;
    int width;
};

void expectColumns(const QTreeWidget* grid, std::initializer_list<Column> columns)
{
    // A failed ASSERT leaves only this helper, not the calling test. It keeps the loop from asking
    // for columns the grid lacks.
    ASSERT_EQ(grid->columnCount(), int(columns.size()));
    int column = 0;
    for (const Column& expected : columns) {
        EXPECT_EQ(grid->headerItem()->text(column), QString::fromUtf8(expected.title)) << column;
        EXPECT_EQ(grid->header()->sectionSize(column), expected.width) << column;
        ++column;
    }
}

} // namespace

TEST(GridLook, ColumnsHaveTheirTitlesAndWidths)
{
    KVTest::TempInstallation install;
    KVRuntime::TKVMemoryMessageCenter center;
    TfrmHistoryMessage history(center, {});
    ASSERT_TRUE(history.btnSearchClick());
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    // The message takes the width the other columns leave in the row.
    const int message = history.vstInfo->viewport()->width() - 40 - 108 - 154;
    expectColumns(history.vstInfo, {{"", 40}, {"类型", 108}, {"信息", message}, {"时间", 154}});
    EXPECT_EQ(history.vstInfo->header()->height(), 35);
    ASSERT_EQ(history.vstInfo->topLevelItemCount(), 10);
    EXPECT_EQ(history.vstInfo->visualItemRect(history.vstInfo->topLevelItem(0)).height(), 35);

    QString error;
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    Tfrm_Log log;
    log.InitLogView();
    expectColumns(log.vstLog, {{" ", 40},
                               {"发生日期/时间", 150},
                               {"操作员", 80},
                               {"日志类别", 70},
                               {"日志级别", 60},
                               {"系统类别", 120},
                               {"日志内容", 600}});
}

// One form goes through hover, open and sort in turn, so the order of the steps matters; shot
// holds the state before all three.
TEST(GridLook, UnreadBadgeSitsAtTheRightEndOfTheMessageCellAndArrowsOnEveryTitle)
{
    KVTest::TempInstallation install;
    KVRuntime::TKVMemoryMessageCenter center;
    QList<KVRuntime::TKVMessage> list;
    for (int n = 1; n <= 3; ++n) {
        KVRuntime::TKVMessage m;
        m.id = QString::number(n);
        m.content = QStringLiteral("关于申报期限的通知%1").arg(n);
        m.typeName = QStringLiteral("通知公告");
        // Sent on 1, 2 and 3 December, inside the search range set below. The read message has the
        // middle date, so it lands in row 1 whether dates run up or down.
        m.sendTime = QDateTime(QDate(2026, 12, n), QTime(9, 0));
        m.read = n == 2;
        m.bizCode = QStringLiteral("tcfk");
        list << m;
    }
    ASSERT_TRUE(center.AddMessages(list));
    HistoryMessage::THistoryParams params;
    params.startDate = QDate(2026, 12, 1);
    params.endDate = QDate(2026, 12, 31);
    TfrmHistoryMessage form(center, params);
    ASSERT_TRUE(form.btnSearchClick());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.grab().save(KVTest::outputFolder() + "message_history_badges.png"));
    GridShot shot(form.vstInfo, "message_history_grid.png");

    for (int row = 0; row < 3; ++row) {
        const bool unread = row != 1; // the second message was read
        const QRect info = shot.cell(row, 2);
        const QRect badge = TUnreadBadgeDelegate::BadgeRect(info);
        EXPECT_EQ(info.right() - badge.right(), 10);
        EXPECT_EQ(countColour(shot.image, badge, kBadge) > 40, unread) << "row " << row;
        EXPECT_EQ(countColour(shot.image, shot.cell(row, 3), kBadge), 0) << "row " << row;
    }
    // The message is written in the text colour; under the mouse it takes the badge's colour.
    const QRect readMessage = shot.cell(1, 2);
    EXPECT_EQ(countColour(shot.image, readMessage, kBadge), 0);
    // The rectangle is in grid coordinates while the event goes to the form's window, hence the
    // mapTo. The repaint may come later, so each poll grabs the grid afresh.
    QTest::mouseMove(form.windowHandle(), form.vstInfo->mapTo(&form, readMessage.center()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return countColour(form.vstInfo->grab().toImage(), readMessage, kBadge) > 0; }));
    // The message is a link: the pointing hand over it, the arrow over the other cells.
    EXPECT_EQ(form.vstInfo->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(form.windowHandle(), form.vstInfo->mapTo(&form, shot.cell(1, 1).center()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.vstInfo->viewport()->cursor().shape() == Qt::ArrowCursor; }));
    QTest::mouseMove(form.windowHandle(), QPoint(1, 1));

    // A message opened from its cell loses its badge; the other unread one keeps its own.
    form.runFunction = [](const QString&, QString&) { return 0; };
    // runFunction has just been replaced by one that returns 0, so opening the message ends there
    // and only the effect on the row is left to check.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.vstInfo->mapTo(&form, shot.cell(0, 2).center()));
    // The earlier image still shows the first badge, so a new one is needed; the cell rectangles
    // from shot are reused. Row 1 is left out below because it had no badge to lose.
    const QImage opened = form.vstInfo->grab().toImage();
    for (const auto& [row, badged] : {std::pair{0, false}, std::pair{2, true}}) {
        const QRect badge = TUnreadBadgeDelegate::BadgeRect(shot.cell(row, 2));
        EXPECT_EQ(countColour(opened, badge, kBadge) > 40, badged) << "row " << row;
    }

    for (int column = 0; column < 4; ++column) {
        const QRect arrow = TGridHeader::ArrowRect(shot.header(column));
        EXPECT_EQ(countColour(shot.image, arrow, kArrow) > 10, column > 0) << "column " << column;
    }
    // Sorting keeps the arrow, now pointing one way: the down half fades.
    KVTest::clickTitle(form.vstInfo->header(), 1);
    GridShot sorted(form.vstInfo, "message_history_sorted.png");
    const QRect arrow = TGridHeader::ArrowRect(sorted.header(1));
    const QRect upper(arrow.left(), arrow.top(), arrow.width(), 4);
    // bottom() is inclusive, so starting at bottom() - 3 takes the last four rows: 18 to 21 for an
    // arrow on rows 10 to 21.
    const QRect lower(arrow.left(), arrow.bottom() - 3, arrow.width(), 4);
    EXPECT_GT(countColour(sorted.image, upper, kArrow), countColour(sorted.image, lower, kArrow));
    // This header has no tint for the sorted column: it stays as white as the others.
    for (int column : {1, 2})
        EXPECT_EQ(sorted.image.pixelColor(sorted.header(column).topLeft() + QPoint(3, 3)),
                  QColor(Qt::white))
            << column;
}

TEST(GridLook, LogViewerTintsAndArrowsOnlyTheSortedColumn)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    Tfrm_Log form;
    form.InitLogView();
    // The columns add up to 1120 and do not all fit in 900, but column 5 starts at 40 + 150 + 80 +
    // 70 + 60 = 400 and is 120 wide, so the sections checked below lie inside the picture.
    form.resize(900, 400);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    KVTest::clickTitle(form.vstLog->header(), 2);
    ASSERT_TRUE(form.grab().save(KVTest::outputFolder() + "log_viewer_sorted.png"));
    GridShot shot(form.vstLog, "log_viewer_grid.png");
    for (int column : {1, 2, 5}) {
        const QRect arrow = TGridHeader::ArrowRect(shot.header(column));
        EXPECT_EQ(countColour(shot.image, arrow, kArrow) > 10, column == 2) << column;
        // Three pixels in from the corner is plain background, so the colour can be compared
        // exactly, without the tolerance the arrow needs.
        const QPoint corner = shot.header(column).topLeft() + QPoint(3, 3);
        EXPECT_EQ(shot.image.pixelColor(corner),
                  column == 2 ? QColor(0xF7, 0xF7, 0xF7) : QColor(0xE4, 0xF4, 0xFF))
            << column;
    }
    form.close();
}
