/*
 * Tests a scrolling panel and its two bars, then the margins, padding, alignment and anchors of
 * plain controls. In the panel tests the extent of the tiles on Content() gives a bar its Range,
 * the viewport's size is taken off for ComputedRange, and Position shifts Content() by its
 * negative. Positions and ranges are mostly read right after the call that changes them, while a
 * bar's showing or hiding is awaited through the event loop. The control tests compare geometry
 * worked out by hand from margins, padding and client size.
 */
#include "KVTestSupport.h"

#include "uikit/vundPanel.h"

#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace scrollpanel_test {

using namespace vundPanel;
using namespace vundControls;

namespace {

// A scrolling panel with two tiles of 100 × 60 side by side, reaching (210, 60).
struct TiledPanel
{
    // Must stay declared before the labels: members are initialised in order, and both labels take
    // panel.Content() as their parent, which then owns them.
    TVundScrollPanel panel;
    QLabel* first = new QLabel(QStringLiteral("应用一"), panel.Content());
    QLabel* second = new QLabel(QStringLiteral("应用二"), panel.Content());

    TiledPanel()
    {
        first->setGeometry(0, 0, 100, 60);
        second->setGeometry(110, 0, 100, 60);
        panel.resize(300, 200);
        panel.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and a
        // constructor does not allow that. A failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        settle();
    }
    // Runs the events already pending, without a fixed delay, so that a test starts from a panel
    // that has finished its first layout.
    void settle() { QTest::qWait(0); }
    bool horzShown() const { return panel.horizontalScrollBar()->isVisible(); }
    bool vertShown() const { return panel.verticalScrollBar()->isVisible(); }
};

} // namespace

TEST(ScrollPanel, BarsShowOnlyWhenTheChildrenDoNotFit)
{
    TiledPanel t;
    EXPECT_FALSE(t.horzShown());
    EXPECT_FALSE(t.vertShown());
    // The right edge of the second tile, 110 + 100. The range is the extent of the children even
    // when all of it fits in the 300 pixels.
    EXPECT_EQ(t.panel.HorzScrollBar()->Range(), 210);

    t.panel.resize(150, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    EXPECT_FALSE(t.vertShown());
    TVundScrollBar* horz = t.panel.HorzScrollBar();
    // What cannot be seen at once: a viewport 150 wide gives 210 - 150 = 60.
    EXPECT_EQ(horz->ComputedRange(), 210 - t.panel.viewport()->width());

    horz->SetPosition(1000); // clamped to the computed range
    EXPECT_EQ(horz->Position(), horz->ComputedRange());
    EXPECT_EQ(t.panel.Content()->x(), -horz->Position());

    // Larger again: the position stays within the new range, the bar goes.
    t.panel.resize(190, 200);
    // No wait comes before this, so the clamp has to happen within the resize. In a view 190 wide
    // only 20 remains to scroll, less than the old position.
    EXPECT_LE(horz->Position(), horz->ComputedRange());
    t.panel.resize(300, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.horzShown(); }));
    EXPECT_EQ(horz->Position(), 0);

    // A tile added below the view brings the vertical bar.
    auto* third = new QLabel(QStringLiteral("应用三"), t.panel.Content());
    third->setGeometry(0, 250, 100, 60);
    // A child added to a parent that is already visible stays hidden until it is shown. Its bottom
    // edge, 250 + 60 = 310, becomes the vertical range.
    third->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.vertShown(); }));
    EXPECT_EQ(t.panel.VertScrollBar()->Range(), 310);
}

TEST(ScrollPanel, AutoScrollOffDropsTheRangesAndTheBars)
{
    TiledPanel t;
    // Smaller than the tiles' 210 x 60 in both directions, so both bars are needed.
    t.panel.resize(120, 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown() && t.vertShown(); }));
    t.panel.SetAutoScroll(false);
    // The ranges are 0 as soon as the call returns; only the bars' disappearance needs the event
    // loop.
    EXPECT_EQ(t.panel.HorzScrollBar()->Range(), 0);
    EXPECT_EQ(t.panel.VertScrollBar()->Range(), 0);
    EXPECT_FALSE(t.panel.HorzScrollBar()->AutoScroll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.horzShown() && !t.vertShown(); }));
    // Setting a range by hand also turns the automatic range off.
    t.panel.SetAutoScroll(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    t.panel.HorzScrollBar()->SetRange(500);
    EXPECT_FALSE(t.panel.HorzScrollBar()->AutoScroll());
}

TEST(ScrollPanel, ThumbTrackMovesOnlyWithTrackingAndLineStepsUseTheIncrement)
{
    TiledPanel t;
    t.panel.resize(120, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    TVundScrollBar* horz = t.panel.HorzScrollBar();
    // A thumb still being dragged is ignored while tracking is off; scPosition, the thumb let go,
    // moves the view either way.
    horz->HandleScroll(scTrack, 40);
    EXPECT_EQ(horz->Position(), 0);
    horz->HandleScroll(scPosition, 40);
    EXPECT_EQ(horz->Position(), 40);
    EXPECT_EQ(t.first->mapTo(&t.panel, QPoint()).x(), -40);
    horz->SetTracking(true);
    horz->HandleScroll(scTrack, 20);
    EXPECT_EQ(horz->Position(), 20);

    // The real bar's arrow goes through the same path.
    t.panel.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The step starts from the 20 left by the tracked move. The wanted position must stay below
    // the computed range, or clamping would hide the increment.
    EXPECT_EQ(horz->Position(), 20 + horz->Increment());
    horz->HandleScroll(scBottom, 0);
    EXPECT_EQ(horz->Position(), horz->ComputedRange());
    horz->HandleScroll(scTop, 0);
    EXPECT_EQ(horz->Position(), 0);
}

TEST(ScrollPanel, SmoothStepsSplitTheMoveAndEndWithTheRemainder)
{
    // The step is the distance divided by the count, rounded down, and what is left over becomes
    // one more step. 10 over 4 gives four 2s and a remainder of 2; 8 over 4 leaves nothing, so no
    // zero step is added; 90 over 12 gives twelve 7s and a 6.
    EXPECT_EQ(SmoothScrollSteps(10, 4), QList<int>({2, 2, 2, 2, 2}));
    EXPECT_EQ(SmoothScrollSteps(8, 4), QList<int>({2, 2, 2, 2}));
    EXPECT_EQ(SmoothScrollSteps(90, 12), QList<int>(12, 7) << 6);

    TiledPanel t;
    t.panel.resize(120, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    TVundScrollBar* horz = t.panel.HorzScrollBar();
    horz->SetSmooth(true);
    horz->SetIncrement(10);
    QList<int> seen;
    horz->OnPositionChanged = [&] { seen << horz->Position(); };
    horz->HandleScroll(scLineDown, 0);
    // The callback sees every intermediate position, and all steps are done before HandleScroll
    // returns, since nothing waits here. The last one lands exactly on the increment of 10.
    EXPECT_EQ(seen, QList<int>({2, 4, 6, 8, 10}));

    // Only the line and page steps are smooth: a thumb let go, or a jump to an end, goes at once.
    const struct
    {
        TScrollCode code;
        int trackPosition;
        int position;
    } jumps[] = {{scPosition, 40, 40}, {scBottom, 0, horz->ComputedRange()}, {scTop, 0, 0}};
    // The order matters: the jumps start from 10, 40 and the far end in turn, so each is a real
    // move with one position to report.
    for (const auto& jump : jumps) {
        seen.clear();
        horz->HandleScroll(jump.code, jump.trackPosition);
        EXPECT_EQ(seen, QList<int>{jump.position}) << int(jump.code);
    }
}

TEST(ScrollPanel, ScrollChildIntoViewBringsATileInWithTheMargins)
{
    TiledPanel t;
    t.panel.resize(120, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    t.panel.HorzScrollBar()->SetMargin(5);
    t.panel.RefreshScrollBars();
    // The tiles' 210 plus the margin of 5 beyond the last one.
    EXPECT_EQ(t.panel.HorzScrollBar()->Range(), 215);
    t.panel.ScrollChildIntoView(t.second);
    const int view = t.panel.viewport()->width();
    // The tile's right edge and its margin, 210 + 5, are brought to the right edge of the view.
    EXPECT_EQ(t.panel.HorzScrollBar()->Position(), 215 - view);
    t.panel.ScrollChildIntoView(t.first);
    // The left margin would ask for position -5, which is held at 0.
    EXPECT_EQ(t.panel.HorzScrollBar()->Position(), 0);
    // A null child must be accepted; the test only requires that the call returns.
    t.panel.ScrollChildIntoView(nullptr);
}

TEST(ScrollPanel, FlatLooksSetTheBarsThicknessButtonsThumbAndColour)
{
    TiledPanel t;
    t.panel.resize(120, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown() && t.vertShown(); }));
    TVundScrollBar* horz = t.panel.HorzScrollBar();
    TVundScrollBar* vert = t.panel.VertScrollBar();
    QScrollBar* realVert = t.panel.verticalScrollBar();
    // Read before any size is set, as the reference for SetSize(0), which has to give the style's
    // own width back.
    const int styleExtent = realVert->sizeHint().width();

    // The regular look keeps the platform's drawing: no sheet until a size is asked for.
    EXPECT_TRUE(realVert->styleSheet().isEmpty());
    vert->SetSize(24);
    EXPECT_TRUE(QTest::qWaitFor([&] { return realVert->width() == 24; }));
    vert->SetSize(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return realVert->width() == styleExtent; }));

    horz->SetStyle(fbFlat);
    horz->SetSize(14);
    horz->SetButtonSize(18);
    horz->SetThumbSize(5);
    horz->SetColor(QColor(200, 220, 240));
    vert->SetStyle(fbHotTrack);
    QScrollBar* realHorz = t.panel.horizontalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return realHorz->height() == 14; }));
    const QString sheet = realHorz->styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("background: #c8dcf0"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("min-width: 10px"))) << "thumb of 10 pixels";
    EXPECT_TRUE(realVert->styleSheet().contains(QStringLiteral(":hover")));
    EXPECT_FALSE(sheet.contains(QStringLiteral(":hover")));
    // The buttons sit at the ends, outside the groove: at the start the thumb begins after the
    // first button, along either bar.
    const QImage flatHorz = realHorz->grab().toImage();
    // With buttons of 18, x 20 lies just inside the thumb at position 0, and y 7 is the middle of
    // a bar 14 high. The thumb is painted in the bar's colour darkened.
    EXPECT_EQ(flatHorz.pixel(20, 7), QColor(200, 220, 240).darker(140).rgb());
    const QImage flatVert = realVert->grab().toImage();
    // No button size was set on this bar, so its button is as long as the bar is wide; two pixels
    // further on is the thumb.
    EXPECT_EQ(flatVert.pixel(styleExtent / 2, styleExtent + 2), vert->Color().darker(140).rgb());

    // Back to the default colour through ParentColor, which goes off with that change.
    horz->SetParentColor(true);
    EXPECT_EQ(horz->Color(), QColor(161, 201, 224));
    EXPECT_FALSE(horz->ParentColor());
    horz->SetParentColor(true);
    EXPECT_TRUE(horz->ParentColor()) << "the colour did not change this time";

    t.panel.resize(160, 50);
    QTest::qWait(50);
    // The picture is for looking at; the test itself requires only that it can be saved.
    ASSERT_TRUE(t.panel.grab().save(QDir(KVTest::outputFolder()).filePath("scrollpanel_flat.png")));
}

TEST(ScrollPanel, RightToLeftMirrorsTheChildrenAcrossTheRangeAndStartsAtItsEnd)
{
    TiledPanel t;
    // All fits: the children mirror across the view.
    t.panel.FlipChildren();
    const int view = t.panel.viewport()->width();
    // A mirrored child lands at view - x - width: the first at view - 0 - 100, the second at view
    // - 110 - 100. Flipping again restores both.
    EXPECT_EQ(t.first->x(), view - 100);
    EXPECT_EQ(t.second->x(), view - 210);
    t.panel.FlipChildren();
    EXPECT_EQ(t.first->x(), 0);

    // Narrower than the children: mirrored across the range, shown from the right-hand end.
    t.panel.resize(150, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.horzShown(); }));
    TVundScrollBar* horz = t.panel.HorzScrollBar();
    // Away from both ends, so that the next check proves the change of direction moved the view.
    horz->SetPosition(30);
    t.panel.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(horz->Position(), horz->ComputedRange()) << "the start of a right-to-left layout";
    t.panel.FlipChildren();
    EXPECT_EQ(t.first->x(), 210 - 100);
    EXPECT_EQ(t.second->x(), 0);
    EXPECT_EQ(horz->Position(), horz->ComputedRange());
    EXPECT_EQ(t.panel.Content()->x(), -horz->ComputedRange());
    // The thumb stands at the right, where the view is.
    EXPECT_EQ(t.panel.horizontalScrollBar()->value(), t.panel.horizontalScrollBar()->maximum());
    const QPoint firstOnPanel = t.first->mapTo(&t.panel, QPoint());
    // The first tile's right edge meets that of the view: 110 - (210 - view) + 100 = view.
    EXPECT_EQ(firstOnPanel.x() + 100, t.panel.viewport()->width());

    t.panel.setLayoutDirection(Qt::LeftToRight);
    // Only the direction changed back; the children keep their mirrored places, as FlipChildren
    // was not called again.
    EXPECT_EQ(horz->Position(), 0);
    EXPECT_EQ(t.panel.Content()->x(), 0);
}

TEST(MarginControl, MarginBoxBoundsBracketAndPadding)
{
    QWidget parent;
    TVundCustomControl control(&parent);
    control.setGeometry(10, 20, 100, 50);
    control.Margins()->SetAll(2, 3, 4, 5);
    // Indexes 0 and 1 are the left and top of the margin box, 10 - 2 and 20 - 3. Indexes 2 and 3
    // are its width and height, not its right and bottom edges: 100 + 2 + 4 and 50 + 3 + 5.
    EXPECT_EQ(control.Margins()->OuterBound(0), 8);
    EXPECT_EQ(control.Margins()->OuterBound(1), 17);
    EXPECT_EQ(control.Margins()->OuterBound(2), 106);
    EXPECT_EQ(control.Margins()->OuterBound(3), 58);
    control.Margins()->SetOuterBounds(0, 0, 60, 40);
    // The reverse way: the margins are taken off the box, leaving 60 - 6 by 40 - 8 at (2, 3).
    EXPECT_EQ(control.geometry(), QRect(2, 3, 54, 32));
    // Without a parent the margins do not count.
    TVundCustomControl alone;
    alone.setGeometry(10, 20, 100, 50);
    alone.Margins()->SetAll(2, 3, 4, 5);
    EXPECT_EQ(alone.Margins()->OuterBound(2), 100);

    control.BeginBoundsUpdate();
    control.SetBounds(1, 1, 30, 30);
    control.SetRequestedWidth(70);
    // Between Begin and End the new bounds are only stored. The end applies them together, with
    // the later width of 70 in place of the 30 from SetBounds.
    EXPECT_EQ(control.geometry(), QRect(2, 3, 54, 32));
    EXPECT_EQ(control.RequestedWidth(), 70);
    control.EndBoundsUpdate();
    EXPECT_EQ(control.geometry(), QRect(1, 1, 70, 30));
    control.EndBoundsUpdate(); // unbalanced: nothing

    control.Padding()->SetAll(1, 2, 3, 4);
    // The control is now 70 x 30, less 1 + 3 across and 2 + 4 down.
    EXPECT_EQ(control.contentsRect(), QRect(1, 2, 66, 24));
    auto* child = new QWidget(&control);
    child->setGeometry(5, 5, 10, 10);
    control.ScrollChildren(-3, 4);
    EXPECT_EQ(child->pos(), QPoint(2, 9));
}

TEST(MarginControl, EdgeAlignedChildrenStackTheirMarginBoxesInsideThePadding)
{
    TVundCustomControl container;
    container.resize(200, 150);
    container.Padding()->SetAll(5, 6, 7, 8);
    auto* first = new TVundCustomControl(&container);
    auto* second = new TVundCustomControl(&container);
    auto* side = new TVundCustomControl(&container);
    auto* rest = new TVundCustomControl(&container);
    auto* plain = new QWidget(&container);
    plain->setGeometry(20, 20, 10, 10);
    first->resize(50, 20);
    second->resize(50, 30);
    side->resize(40, 10);
    for (TVundCustomControl* child : {first, second})
        child->Margins()->SetAll(2, 3, 2, 3);
    first->SetAlign(alTop);
    second->SetAlign(alTop);
    side->SetAlign(alRight);
    rest->SetAlign(alClient);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 50, 20)) << "nothing moves without AlignWithMargins";

    container.SetAlignWithMargins(true);
    // The padding leaves a client area of 188 x 136 at (5, 6); the child's margins then bring it
    // to x 7, y 9 and width 184.
    EXPECT_EQ(first->geometry(), QRect(7, 9, 184, 20));
    EXPECT_EQ(second->geometry(), QRect(7, 9 + 20 + 3 + 3, 184, 30));
    // Below the two: the right column, then the rest of the client area.
    const int below = 9 + 20 + 3 + 3 + 30 + 3;
    EXPECT_EQ(side->geometry(), QRect(200 - 7 - 40, below, 40, 150 - 8 - below));
    EXPECT_EQ(rest->geometry(), QRect(5, below, 200 - 7 - 40 - 5, 150 - 8 - below));
    // A plain QWidget has no alignment and stays where it was put.
    EXPECT_EQ(plain->geometry(), QRect(20, 20, 10, 10));

    // A child placed above the others goes first; margins changed later count at once.
    second->move(0, 0);
    second->Margins()->SetAll(0, 0, 0, 0);
    EXPECT_EQ(second->geometry(), QRect(5, 6, 188, 30));
    EXPECT_EQ(first->geometry(), QRect(7, 6 + 30 + 3, 184, 20));

    // The top children fill the height: the column and the rest are left no height at all.
    container.show();
    // Adds up to 70: the padding's 6 and 8, the second child's 30, and the first child's 20 with
    // its margins of 3 and 3.
    container.resize(200, 6 + 30 + 3 + 20 + 3 + 8);
    EXPECT_EQ(side->height(), 0);
    EXPECT_EQ(rest->height(), 0);
}

TEST(MarginControl, ASizeLimitMovesTheRestByTheRealSize)
{
    // The first child's stored height (40) is above its limit (12): the second follows the
    // limited margin box, not the slot.
    TAlignedChild limited;
    limited.Align = alTop;
    limited.Bounds = QRect(0, 0, 50, 40);
    limited.Margins = QMargins(0, 2, 0, 2);
    limited.MaximumSize = QSize(QWIDGETSIZE_MAX, 12);
    TAlignedChild next;
    next.Align = alTop;
    next.Bounds = QRect(0, 100, 50, 10);
    const std::vector<QRect> placed =
        AlignChildren({limited, next}, QRect(0, 0, 100, 100), {100, 100}, {0, 0});
    EXPECT_EQ(placed[0], QRect(0, 2, 100, 12));
    // The limited box ends at 2 + 12 + 2 = 16. Counting the stored height of 40 would have put
    // this child at 44.
    EXPECT_EQ(placed[1], QRect(0, 16, 100, 10));
}

TEST(MarginControl, AnchoredChildrenFollowTheEdgesTheyAreAnchoredTo)
{
    TVundCustomControl container;
    container.resize(200, 150);
    container.SetAlignWithMargins(true);
    auto* right = new TVundCustomControl(&container);
    right->setGeometry(150, 10, 30, 20);
    right->SetAnchors(akTop | akRight);
    auto* both = new TVundCustomControl(&container);
    both->setGeometry(10, 40, 100, 20);
    both->SetAnchors(akLeft | akTop | akRight);
    auto* neither = new TVundCustomControl(&container);
    neither->setGeometry(90, 70, 20, 20);
    neither->SetAnchors(akTop);
    auto* bottom = new TVundCustomControl(&container);
    bottom->setGeometry(10, 120, 20, 20);
    bottom->SetAnchors(akLeft | akBottom);
    container.show();
    // Qt holds back resize events for a hidden widget, so the container is shown first and the
    // resize below reaches its children at once.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));

    container.resize(240, 170);
    // The container grows by 40 x 20. Right-anchored only: x moves by 40. Anchored on both sides:
    // the width grows by 40. On neither: x moves by half, 20. Bottom-anchored: y moves by 20.
    EXPECT_EQ(right->geometry(), QRect(190, 10, 30, 20));
    EXPECT_EQ(both->geometry(), QRect(10, 40, 140, 20));
    EXPECT_EQ(neither->geometry(), QRect(110, 70, 20, 20)) << "its centre stays at the middle";
    EXPECT_EQ(bottom->geometry(), QRect(10, 140, 20, 20));
}

} // namespace scrollpanel_test
