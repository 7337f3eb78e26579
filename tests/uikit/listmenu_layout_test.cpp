#include "uikit/f_ListMenu.h"

#include <gtest/gtest.h>

namespace listmenu_layout_test {

using namespace f_ListMenu;

namespace {

// A vertical list of `count` items of height 32 without margins, with a slider bar that is
// always shown (arrow size 20, no arrow margins).
struct SliderList
{
    TMenuOptions options;
    TScrollBarOptions bar;
    TLayoutInput input;

    explicit SliderList(int count, bool visibleBar = true)
    {
        bar.SetVisible(visibleBar);
        bar.SetScrollBarType(stSlider);
        input.Options = &options;
        input.ScrollBar = &bar;
        input.Entries.assign(size_t(count), TLayoutEntry{});
    }
    TPanelLayout layout(int height = 200, int width = 150, const TPanelLayout& previous = {})
    {
        return LayoutPanel({0, 0, width, height}, input, previous);
    }
};

} // namespace

TEST(ListMenuLayout, SliderLengthAndRatio)
{
    struct Case
    {
        int items;
        int length;
        double ratio;
    } cases[] = {
        {10, 40, 1.0},            // 160 - (320 - 200)
        {40, 20, 1080.0 / 140.0}, // below the minimum of 20
        {6, 20, 1.0},             // everything fits: minimum length, nothing to scroll
    };
    for (const Case& c : cases) {
        SliderList list(c.items);
        const TPanelLayout l = list.layout();
        EXPECT_TRUE(l.BarShown) << c.items;
        EXPECT_EQ(l.TotalHeight, 32 * c.items);
        EXPECT_EQ(l.TrackRect.Bottom - l.TrackRect.Top, 160);
        EXPECT_EQ(l.SliderLength, c.length) << c.items;
        EXPECT_DOUBLE_EQ(l.Ratio, c.ratio) << c.items;
        EXPECT_EQ(l.SliderRect.Top, 20) << c.items; // at the top: nothing scrolled yet
        EXPECT_EQ(l.BarRect, (TRect{130, 0, 150, 200}));
    }
}

TEST(ListMenuLayout, AutoShownBarOnlyWhenItemsOverflow)
{
    SliderList fits(6);
    fits.bar.SetAutoShow(true);
    EXPECT_FALSE(fits.layout().BarShown);
    SliderList overflows(7);
    overflows.bar.SetAutoShow(true);
    EXPECT_TRUE(overflows.layout().BarShown);
    EXPECT_FALSE(SliderList(10, false).layout().BarShown);
}

TEST(ListMenuLayout, DraggingTheSliderScrollsByTheRatio)
{
    struct Case
    {
        int items;
        int drag;
        int offset;
    } cases[] = {
        {10, 30, -30},
        {40, 30, -231},  // -round(30 * 1080 / 140)
        {10, 500, -120}, // kept within the track
    };
    for (const Case& c : cases) {
        SliderList list(c.items);
        TPanelLayout l = list.layout();
        const std::optional<int> offset = DraggedOffset(l, list.bar, l.SliderRect.Top + c.drag);
        ASSERT_TRUE(offset) << c.items;
        EXPECT_EQ(*offset, c.offset) << c.items;
        l.ScrollOffset = *offset;
        PlaceItems(l, list.input);
        EXPECT_EQ(l.Cells[0]->Top, c.offset);
    }
    SliderList list(10);
    const TPanelLayout l = list.layout();
    EXPECT_FALSE(DraggedOffset(l, list.bar, l.SliderRect.Top - 5)); // already at the top
}

TEST(ListMenuLayout, ScrollingStopsAtBothEnds)
{
    SliderList list(10);
    TPanelLayout l = list.layout();
    EXPECT_FALSE(ScrolledOffset(l, list.input, +8)); // toward the first item at offset 0
    EXPECT_EQ(ScrolledOffset(l, list.input, -8), -8);
    l.ScrollOffset = -500;
    PlaceItems(l, list.input);
    EXPECT_EQ(l.ScrollOffset, -120);
    EXPECT_TRUE(l.CanScrollStart);
    EXPECT_FALSE(l.CanScrollEnd);
    EXPECT_FALSE(ScrolledOffset(l, list.input, -8));
    EXPECT_EQ(l.SliderRect.Top, 180 - 40); // last position: ends at the last button
}

TEST(ListMenuLayout, WrappingRunsItemsInColumns)
{
    TMenuOptions options;
    options.SetWrapable(true);
    options.Margins()->SetAll(2, 0, 2, 0);
    TLayoutInput input{&options, nullptr, std::vector<TLayoutEntry>(7)};
    const TPanelLayout l = LayoutPanel({0, 0, 150, 100}, input, {});
    EXPECT_EQ(l.TotalHeight, 224);
    EXPECT_TRUE(l.Wrap);
    EXPECT_EQ(l.WrapCount, 3);
    const int column = 150 / 3;
    const int expectedLeft[] = {2, 2, 2, 2 + column, 2 + column, 2 + column, 2 + 2 * column};
    const int expectedTop[] = {0, 32, 64, 0, 32, 64, 0};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(l.Cells[size_t(i)]);
        EXPECT_EQ(l.Cells[size_t(i)]->Left, expectedLeft[i]) << i;
        EXPECT_EQ(l.Cells[size_t(i)]->Top, expectedTop[i]) << i;
        EXPECT_EQ(l.Cells[size_t(i)]->Right - l.Cells[size_t(i)]->Left, column - 4) << i;
    }
}

TEST(ListMenuLayout, DegenerateSizesNeverDivideByZero)
{
    // No content height: wrapping stays off.
    TMenuOptions options;
    options.SetWrapable(true);
    TLayoutInput input{&options, nullptr, std::vector<TLayoutEntry>(3)};
    const TPanelLayout flat = LayoutPanel({0, 0, 100, 0}, input, {});
    EXPECT_FALSE(flat.Wrap);
    EXPECT_EQ(flat.WrapCount, 1);

    // A track no longer than the minimum slider while items overflow: the ratio stays 1.
    SliderList list(10);
    const TPanelLayout tight = list.layout(60); // track 20 == minimum slider
    EXPECT_TRUE(tight.BarShown);
    EXPECT_EQ(tight.SliderLength, 20);
    EXPECT_DOUBLE_EQ(tight.Ratio, 1.0);

    // An empty client rect lays out without trouble.
    const TPanelLayout empty = list.layout(0, 0);
    EXPECT_EQ(empty.Cells.size(), 10u);
}

TEST(ListMenuLayout, SpinButtonsAtTheStartPushItemsDown)
{
    TMenuOptions options;
    TScrollBarOptions bar;
    bar.SetVisible(true);
    bar.SetSpinButtonPosition(spFirst);
    TLayoutInput input{&options, &bar, std::vector<TLayoutEntry>(3)};
    const TPanelLayout first = LayoutPanel({0, 0, 100, 200}, input, {});
    EXPECT_EQ(first.BarRect, (TRect{0, 0, 100, 20}));
    EXPECT_EQ(first.FirstButtonRect, (TRect{0, 0, 50, 20}));
    EXPECT_EQ(first.LastButtonRect, (TRect{50, 0, 100, 20}));
    // Placement follows the bar as the previous layout left it.
    const TPanelLayout second = LayoutPanel({0, 0, 100, 200}, input, first);
    EXPECT_EQ(second.Cells[0]->Top, 20);
    EXPECT_EQ(second.Cells[2]->Top, 84);
}

TEST(ListMenuLayout, BottomAndRightStacksRunFromTheEnd)
{
    TMenuOptions options;
    options.SetAlign(miaBottom);
    TLayoutEntry divider{true, true};
    options.DividerOptions()->SetSize(4);
    TLayoutInput input{&options, nullptr, {TLayoutEntry{}, divider, TLayoutEntry{false, false}}};
    const TPanelLayout l = LayoutPanel({0, 0, 100, 200}, input, {});
    EXPECT_EQ(*l.Cells[1], (TRect{0, 196, 100, 200}));
    EXPECT_EQ(*l.Cells[0], (TRect{0, 164, 100, 196}));
    EXPECT_FALSE(l.Cells[2]); // invisible: no cell

    options.SetAlign(miaRight);
    const TPanelLayout r = LayoutPanel({0, 0, 200, 40}, input, {});
    EXPECT_EQ(*r.Cells[1], (TRect{196, 0, 200, 40}));
    EXPECT_EQ(*r.Cells[0], (TRect{164, 0, 196, 40}));
}

TEST(ListMenuLayout, IconAndCaptionPlacement)
{
    TMenuOptions options;
    options.Padding()->SetAll(1, 1, 1, 1);
    TMenuStyle style;
    style.BorderOptions()->SetWidth(2);
    style.IconOptions()->SetWidth(16);
    style.IconOptions()->SetHeight(16);
    style.IconOptions()->Margins()->SetAll(3, 0, 4, 0);
    style.IconOptions()->SetVertAlign(vaCenter);
    style.CaptionOptions()->Margins()->SetAll(5, 0, 6, 0);
    const TRect cell{0, 0, 100, 40};

    struct Case
    {
        TGlyphLayout glyph;
        bool iconVisible;
        TRect icon;
        TRect caption;
    } cases[] = {
        {glGlyphLeft, true, {6, 12, 22, 28}, {31, 3, 91, 37}},
        {glGlyphRight, true, {93 - 16, 12, 93, 28}, {8, 3, 77 - 3 - 6, 37}},
        // An invisible icon leaves the caption the whole inner width.
        {glGlyphRight, false, {97, 20, 97, 20}, {8, 3, 91, 37}},
    };
    for (const Case& c : cases) {
        options.SetGlyphLayout(c.glyph);
        style.IconOptions()->SetVisible(c.iconVisible);
        const TItemGeometry g = ItemGeometry(cell, *style.BorderOptions(), &style, options);
        EXPECT_EQ(g.InnerRect, (TRect{3, 3, 97, 37}));
        EXPECT_EQ(g.IconRect, c.icon) << c.glyph << c.iconVisible;
        EXPECT_EQ(g.CaptionRect, c.caption) << c.glyph << c.iconVisible;
    }
    // A divider only loses its border.
    const TItemGeometry divider = ItemGeometry(cell, *style.BorderOptions(), nullptr, options);
    EXPECT_EQ(divider.InnerRect, (TRect{2, 2, 98, 38}));
}

TEST(ListMenuLayout, CaptionTextRectByLayout)
{
    const TRect area{0, 10, 100, 50};
    EXPECT_EQ(CaptionTextRect(area, tlTop, 12), area);
    EXPECT_EQ(CaptionTextRect(area, tlCenter, 12), (TRect{0, 24, 100, 36}));
    EXPECT_EQ(CaptionTextRect(area, tlBottom, 12), (TRect{0, 38, 100, 50}));
    EXPECT_EQ(CaptionTextRect(area, tlCenter, 60), area); // clipped to the area
}

TEST(ListMenuLayout, PopupSizeFollowsItemsAndMinimum)
{
    TMenuOptions options;
    options.ContainerOptions()->BorderOptions()->SetWidth(1);
    options.ContainerOptions()->Padding()->SetAll(2, 3, 2, 3);
    TAutoSizeInput input;
    input.Options = &options;
    input.Entries.assign(3, TLayoutEntry{});
    input.NaturalSizes.assign(3, QSize(90, 20));
    input.MinWidth = 150;
    input.Current = {200, 200};
    // Vertical: never narrower than the minimum; heights add up.
    EXPECT_EQ(AutoPanelSize(input), QSize(150 + 2 + 4, 96 + 2 + 6));

    // Horizontal: the minimum height holds; widths add up with their margins.
    options.SetAlign(miaLeft);
    options.Margins()->SetAll(1, 0, 1, 0);
    input.MinWidth = 0;
    input.MinHeight = 60;
    EXPECT_EQ(AutoPanelSize(input), QSize(3 * 34 + 2 + 4, 60 + 2 + 6));

    // The container's own automatic sizes off: its padding is left out on that side.
    options.ContainerOptions()->SetAutoWidth(false);
    EXPECT_EQ(AutoPanelSize(input), QSize(3 * 34 + 2, 60 + 2 + 6));
    options.ContainerOptions()->SetAutoHeight(false);
    EXPECT_EQ(AutoPanelSize(input), QSize(3 * 34 + 2, 60 + 2));

    // Without automatic sizes the size stays; repeated sizing never grows it.
    input.AutoWidth = false;
    const QSize once = AutoPanelSize(input);
    input.Current = once;
    EXPECT_EQ(AutoPanelSize(input).width(), once.width());
    EXPECT_EQ(once.width(), 200);
}

// ---- items and collections

TEST(ListMenuItems, RadioGroupsUnderAParentItem)
{
    TQuenzorMenus top(static_cast<TQuenzorMenuItem*>(nullptr), nullptr);
    TQuenzorMenuItem* parent = top.Add();
    TQuenzorMenuItem* a = parent->SubMenus()->Add();
    TQuenzorMenuItem* b = parent->SubMenus()->Add();
    for (TQuenzorMenuItem* item : {a, b})
        item->SetRadioItem(true);
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());

    // In a top collection both stay checked.
    TQuenzorMenuItem* c = top.Add();
    TQuenzorMenuItem* d = top.Add();
    c->SetRadioItem(true);
    d->SetRadioItem(true);
    c->SetChecked(true);
    d->SetChecked(true);
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(d->Checked());
}

TEST(ListMenuItems, GroupIndexBelowAPreviousSiblingIsRefused)
{
    TQuenzorMenus top(static_cast<TQuenzorMenuItem*>(nullptr), nullptr);
    TQuenzorMenus& subs = *top.Add()->SubMenus();
    TQuenzorMenuItem* first = subs.Add();
    TQuenzorMenuItem* second = subs.Add();
    TQuenzorMenuItem* third = subs.Add();
    second->SetGroupIndex(2);
    EXPECT_EQ(third->GroupIndex(), 2); // later siblings are raised
    EXPECT_EQ(first->GroupIndex(), 0);
    EXPECT_THROW(third->SetGroupIndex(1), EQuenzorMenuError);
    EXPECT_EQ(third->GroupIndex(), 2);
    EXPECT_EQ(second->GroupIndex(), 2);
    // Down to a previous sibling's index: only earlier siblings bound it, never its own.
    EXPECT_NO_THROW(third->SetGroupIndex(3));
    EXPECT_NO_THROW(third->SetGroupIndex(2));
    EXPECT_EQ(third->GroupIndex(), 2);
}

TEST(ListMenuItems, HereditaryStylesAndPictureFallBacks)
{
    TQuenzorMenus top(static_cast<TQuenzorMenuItem*>(nullptr), nullptr);
    top.Options()->Styles()->NormalStyle()->SetColor(0x00AA00);
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    top.Options()->Styles()->NormalStyle()->IconOptions()->Picture()->SetGraphic(icon);

    TQuenzorMenuItem* item = top.Add();
    EXPECT_EQ(item->Styles()->NormalStyle()->Color(), 0x00AA00);
    // Pictures are not copied with the styles: the icon comes from the collection's styles.
    EXPECT_TRUE(item->Styles()->NormalStyle()->IconOptions()->Picture()->Graphic().isNull());
    EXPECT_EQ(item->IconGraphic().size(), QSize(8, 8));
    // A sub-item falls back through its parent's styles.
    TQuenzorMenuItem* sub = item->SubMenus()->Add();
    EXPECT_EQ(sub->IconGraphic().size(), QSize(8, 8));
    // Once its own picture was assigned, even empty, no fall-back happens.
    sub->Styles()->NormalStyle()->IconOptions()->Picture()->SetGraphic(QImage());
    EXPECT_TRUE(sub->IconGraphic().isNull());

    top.Options()->SetHereditary(false);
    TQuenzorMenuItem* fresh = top.Add();
    EXPECT_NE(fresh->Styles()->NormalStyle()->Color(), 0x00AA00);
    EXPECT_TRUE(fresh->IconGraphic().isNull());
}

TEST(ListMenuItems, SelectionAndClicks)
{
    TQuenzorMenus top(static_cast<TQuenzorMenuItem*>(nullptr), nullptr);
    TQuenzorMenuItem* a = top.Add();
    TQuenzorMenuItem* b = top.Add();
    int clicks = 0;
    a->OnClick = [&](TQuenzorMenuItem*) { ++clicks; };
    a->Click();
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(a->State(), isSelected);
    a->Click(); // already selected: the handler runs, nothing else changes
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(a->Selected());

    b->OnSelected = [](TQuenzorMenuItem*, bool& allow) { allow = false; };
    b->Click();
    EXPECT_FALSE(b->Selected());
    EXPECT_FALSE(a->Selected()); // the previous selection was cleared before the refusal

    b->SetVisible(false);
    a->SetItemBounds({0, 0, 50, 10});
    EXPECT_EQ(top.ItemAt(50, 10), a); // edges included
    EXPECT_EQ(top.ItemAt(51, 10), nullptr);

    TQuenzorMenuItem* divider = top.Add();
    divider->SetMenuType(mtDivider);
    divider->Click();
    EXPECT_FALSE(divider->Selected());
}

} // namespace listmenu_layout_test
