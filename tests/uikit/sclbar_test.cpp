#include "KVTestSupport.h"

#include "uikit/VundSclBar.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace sclbar_test {

using namespace VundSclBar;

namespace {

constexpr TRect kNone{-1, -1, -1, -1};

struct LayoutCase
{
    const char* name;
    TScrollBarMetrics metrics;
    TRect first, second, thumb, before, after;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.name;
}

class ScrollBarLayoutTable : public ::testing::TestWithParam<LayoutCase>
{
};

TScrollBarMetrics vertical(int height, int min, int max, int page, int position,
                           bool enabled = true)
{
    return {sbVertical, 16, height, 16, min, max, page, position, enabled};
}

// A bar on a shown parent, so that it paints, gets mouse events and can hide itself.
struct BarOnForm
{
    QWidget form;
    TVundScrollBarView* bar = new TVundScrollBarView(&form);
    QList<bool> startChanges;
    QList<TScrollCode> codes;
    int lastChanges = 0;

    BarOnForm()
    {
        form.resize(100, 140);
        bar->OnScroll = [this](TVundScrollBarView*, bool start, TScrollCode code, TScrollMode,
                               int) {
            startChanges << start;
            codes << code;
        };
        bar->OnLastChange = [this](TVundScrollBarView*) { ++lastChanges; };
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

} // namespace

TEST_P(ScrollBarLayoutTable, PartsLieWhereExpected)
{
    const LayoutCase& c = GetParam();
    const TScrollBarLayout layout = ComputeScrollBarLayout(c.metrics);
    EXPECT_EQ(layout.FirstButton, c.first);
    EXPECT_EQ(layout.SecondButton, c.second);
    EXPECT_EQ(layout.Thumb, c.thumb);
    EXPECT_EQ(layout.SpaceBefore, c.before);
    EXPECT_EQ(layout.SpaceAfter, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    ScrollBarView, ScrollBarLayoutTable,
    ::testing::Values(
        // 16 x 121, button 16, range 0..100: the thumb is 16 long over a track of 89.
        LayoutCase{"Default",
                   vertical(121, 0, 100, 0, 0),
                   {0, 0, 16, 16},
                   {0, 105, 16, 121},
                   {0, 16, 16, 32},
                   {0, 16, 16, 16},
                   {0, 32, 16, 105}},
        LayoutCase{"AtTheEnd",
                   vertical(121, 0, 100, 0, 100),
                   {0, 0, 16, 16},
                   {0, 105, 16, 121},
                   {0, 89, 16, 105},
                   {0, 16, 16, 89},
                   {0, 105, 16, 105}},
        // Halfway: 73 × 0.5 = 36.5 rounds to the even 36.
        LayoutCase{"HorizontalHalfway",
                   {sbHorizontal, 121, 16, 16, 0, 100, 0, 50, true},
                   {0, 0, 16, 16},
                   {105, 0, 121, 16},
                   {52, 0, 68, 16},
                   {16, 0, 52, 16},
                   {68, 0, 105, 16}},
        // A page of 20 of 101 positions: thumb round(89 × 20 / 101) = 18, range 81.
        LayoutCase{"PagedAtTheEnd",
                   vertical(121, 0, 100, 20, 81),
                   {0, 0, 16, 16},
                   {0, 105, 16, 121},
                   {0, 87, 16, 105},
                   {0, 16, 16, 87},
                   {0, 105, 16, 105}},
        // A tiny page still gets the minimum thumb of 16 div 2 + 1.
        LayoutCase{"MinimumThumb",
                   vertical(121, 0, 1000, 1, 0),
                   {0, 0, 16, 16},
                   {0, 105, 16, 121},
                   {0, 16, 16, 25},
                   {0, 16, 16, 16},
                   {0, 25, 16, 105}},
        // Shorter than two buttons: they split the length, no thumb, no spaces.
        LayoutCase{"TooShort",
                   vertical(30, 0, 100, 0, 0),
                   {0, 0, 16, 15},
                   {0, 15, 16, 30},
                   kNone,
                   kNone,
                   kNone},
        // A page covering the whole range: a thumb of length 0.
        LayoutCase{"PageCoversRange",
                   vertical(121, 0, 100, 101, 0, false),
                   {0, 0, 16, 16},
                   {0, 105, 16, 121},
                   {0, 16, 16, 16},
                   {0, 16, 16, 16},
                   {0, 16, 16, 105}},
        // Room for the buttons but not for the thumb: the space after is the whole track.
        LayoutCase{"NoRoomForThumb",
                   vertical(40, 0, 100, 0, 0),
                   {0, 0, 16, 16},
                   {0, 24, 16, 40},
                   kNone,
                   kNone,
                   {0, 16, 16, 24}}));

TEST(ScrollBarView, HitTestAndArrowGlyphSizes)
{
    const TScrollBarLayout layout = ComputeScrollBarLayout(vertical(121, 0, 100, 0, 0));
    EXPECT_EQ(HitTestScrollBar(layout, {8, 3}), spFirstButton);
    EXPECT_EQ(HitTestScrollBar(layout, {8, 20}), spThumb);
    EXPECT_EQ(HitTestScrollBar(layout, {8, 60}), spSpaceAfter);
    EXPECT_EQ(HitTestScrollBar(layout, {8, 110}), spSecondButton);
    EXPECT_EQ(HitTestScrollBar(layout, {20, 60}), spNone);

    // A pressed 16 x 16 up button draws in its 10 x 10 inside: the medium glyph, tip on top.
    const QList<TGlyphRun> medium{{7, 6, 1}, {6, 7, 3}, {5, 8, 5}};
    EXPECT_EQ(ArrowGlyph(adUp, {3, 3, 13, 13}), medium);
    EXPECT_EQ(ArrowGlyph(adLeft, {0, 0, 16, 16}).size(), 4); // large: tip at cx - 2
    EXPECT_EQ(ArrowGlyph(adLeft, {0, 0, 16, 16}).first(), (TGlyphRun{5, 7, 1}));
    EXPECT_EQ(ArrowGlyph(adRight, {0, 0, 16, 16}).first(), (TGlyphRun{9, 7, 1}));
    EXPECT_EQ(ArrowGlyph(adDown, {0, 0, 6, 7}).size(), 2); // small
    EXPECT_TRUE(ArrowGlyph(adDown, {0, 0, 5, 7}).isEmpty());
}

TEST(ScrollBarView, HoldingAButtonStepsAtOnceThenAfterTheWaitThenEvery50ms)
{
    BarOnForm f;
    f.bar->SetPosition(50);
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(f.bar, Qt::LeftButton, {}, {8, 5});
    EXPECT_EQ(f.bar->Position(), 49);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->Position() == 48; }, 3000));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(f.bar->RepeatInterval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->Position() <= 45; }, 3000));

    // Off the button the steps stop; back on it they resume at 50 ms.
    QTest::mouseMove(f.bar, {8, 60});
    EXPECT_FALSE(f.bar->RepeatRunning());
    const int held = f.bar->Position();
    QTest::mouseMove(f.bar, {8, 5});
    EXPECT_TRUE(f.bar->RepeatRunning());
    EXPECT_EQ(f.bar->RepeatInterval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->Position() < held; }, 3000));
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, {8, 5});
    EXPECT_FALSE(f.bar->RepeatRunning());
    EXPECT_EQ(f.bar->PressedPart(), spNone);

    // One press reports the start of a change exactly once.
    EXPECT_EQ(f.startChanges.count(true), 1);
    EXPECT_TRUE(f.startChanges.first());
    EXPECT_EQ(f.lastChanges, 1);
}

TEST(ScrollBarView, HoldingTheTrackPagesUntilTheThumbReachesTheMouse)
{
    BarOnForm f;
    f.bar->SetWaitInterval(20);
    QTest::mousePress(f.bar, Qt::LeftButton, {}, {8, 80});
    EXPECT_EQ(f.bar->Position(), 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->HotPart() == spThumb; }, 3000));
    const int reached = f.bar->Position();
    QTest::qWait(150);
    EXPECT_EQ(f.bar->Position(), reached);
    const TScrollBarLayout& layout = f.bar->Layout();
    EXPECT_LE(layout.Thumb.Top, 80);
    EXPECT_GT(layout.Thumb.Bottom, 80);
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, {8, 80});
    EXPECT_TRUE(f.codes.contains(scLarge));
}

TEST(ScrollBarView, DraggingTheThumbMapsItsPlaceToThePosition)
{
    BarOnForm f;
    QTest::mousePress(f.bar, Qt::LeftButton, {}, {8, 24});
    EXPECT_EQ(f.bar->PressedPart(), spThumb);
    QTest::mouseMove(f.bar, {8, 60}); // thumb from 16 to 52: round(100 × 36 / 73) = 49
    EXPECT_EQ(f.bar->Position(), 49);
    EXPECT_EQ(f.bar->Layout().Thumb, (TRect{0, 52, 16, 68}));
    QTest::mouseMove(f.bar, {8, 400}); // held at the end
    EXPECT_EQ(f.bar->Position(), 100);
    QTest::mouseMove(f.bar, {8, -50});
    EXPECT_EQ(f.bar->Position(), 0);
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, {8, 20});
    EXPECT_EQ(f.codes, QList<TScrollCode>({scTrackMove, scTrackMove, scTrackMove}));
    EXPECT_EQ(f.startChanges, QList<bool>({true, false, false}));

    // Releasing raises the last-change event even when nothing moved.
    QTest::mouseClick(f.bar, Qt::LeftButton, {}, {8, 20});
    EXPECT_EQ(f.lastChanges, 2);
}

TEST(ScrollBarView, APageOverTheWholeRangeDisablesAndAutoHideHides)
{
    BarOnForm f;
    f.bar->SetAutoHide(true);
    EXPECT_TRUE(f.bar->isVisible());
    f.bar->SetPageSize(101);
    EXPECT_FALSE(f.bar->isEnabled());
    EXPECT_FALSE(f.bar->isVisible());
    f.bar->SetMax(200);
    EXPECT_TRUE(f.bar->isEnabled());
    EXPECT_TRUE(f.bar->isVisible());
    // The panel's range call stores without enabling checks.
    f.bar->SetRangeAndPosition(0, 10, 50, -5);
    EXPECT_TRUE(f.bar->isEnabled());
    EXPECT_EQ(f.bar->Position(), 0);
    f.bar->SetRangeAndPosition(0, 100, 20, 95);
    EXPECT_EQ(f.bar->Position(), 81);
}

} // namespace sclbar_test
