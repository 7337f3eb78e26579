/*
 * Builds menu levels in memory, lays them out in fixed view rectangles and checks the rectangles,
 * states and pixels that come back; nothing needs a visible window. A level is filled and styled
 * first, then Layout turns sizes into rectangles, and Paint draws from them onto a QImage whose
 * colours are searched pixel by pixel. Mouse calls and scrolling work on the rectangles of the
 * last layout, so tests lay out again after a change before they read positions. The remaining
 * tests cover selection, inherited styles, owner notifications, the font fallback and the messages
 * sent when an item is freed.
 */
#include "uikit/f_MenuBar.h"

#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace menubar_layout_test {

using namespace f_MenuBar;

namespace {

// A level whose item styles have no border, so extents are plain sums of sizes.
std::unique_ptr<TQzMenus> plainLevel(TMenuItemAlign align = miaTop, int items = 3)
{
    auto level = std::make_unique<TQzMenus>();
    level->MenuContainer()->SetItemAlign(align);
    // The borders go before the items are added, because an item takes its level's default styles
    // at the moment of Add. A default changed after that would leave the existing items with their
    // borders and shift the expected numbers.
    for (int state = 0; state < 5; ++state)
        level->DefaultStyles()->ByState(state)->Border()->SetWidth(0);
    for (int i = 0; i < items; ++i)
        level->Add()->SetTitle(QString("Item %1").arg(i));
    return level;
}

// The span of each item's area along the stacking direction; (0, 0) for an item not laid out.
QList<QPair<int, int>> spans(const TQzMenus& level)
{
    QList<QPair<int, int>> result;
    // A level stacks along one axis, so only that axis is compared; the extent across it is
    // checked separately where it matters.
    const bool vertical = level.IsVertical();
    for (int i = 0; i < level.Count(); ++i) {
        const TRect& a = level.Items(i)->AreaRect();
        result << (vertical ? qMakePair(a.Top, a.Bottom) : qMakePair(a.Left, a.Right));
    }
    return result;
}

using Spans = QList<QPair<int, int>>;

QImage canvas(int width, int height, QRgb fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill a stray value could match one
    // of the colour searches.
    image.fill(fill);
    return image;
}

// Finds the smallest rectangle around all matching pixels by growing an inverted box. Right and
// Bottom are exclusive: a single match at (3, 4) gives {3, 4, 4, 5}. With no match the box stays
// inverted, which callers detect through IsEmpty, so test that before using its edges or width.
TRect boxOf(const QImage& image, const std::function<bool(QRgb)>& match)
{
    TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                box = {qMin(box.Left, x), qMin(box.Top, y), qMax(box.Right, x + 1),
                       qMax(box.Bottom, y + 1)};
    return box;
}

// A range and not one exact value, because antialiasing blends the edge of an oval with the
// background. Weakly blended pixels still count and strongly blended ones drop out, which is why
// callers compare edges with a tolerance of a pixel.
bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

// All three channels must be high, so neither the dark blue canvas nor a red or green badge fill
// matches, and what is left is the badge text.
bool isWhitish(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}

} // namespace

// An item is 48 long by default, so three take 144. Aligned to the bottom or right, the stack
// starts at the view's end less its content, 200 - 144 = 56, and the items keep their order
// instead of being mirrored.
TEST(MenuBarLayout, ItemsStackAlongTheLevel)
{
    struct Case
    {
        const char* name;
        TMenuItemAlign align;
        TRect view;
        // May be empty: the loop tests it first, since calling an empty std::function throws.
        std::function<void(TQzMenus&)> setup;
        Spans expected;
        // The extent counts everything along the stacking direction, including dividers, margins
        // and padding, and not just the item areas listed in the spans.
        int extent;
    } cases[] = {
        {"from the top", miaTop, {0, 0, 100, 300}, {}, {{0, 48}, {48, 96}, {96, 144}}, 144},
        {"from the bottom, first item on top",
         miaBottom,
         {0, 0, 100, 200},
         {},
         {{56, 104}, {104, 152}, {152, 200}},
         144},
        {"from the left", miaLeft, {0, 0, 400, 60}, {}, {{0, 48}, {48, 96}, {96, 144}}, 144},
        {"from the right", miaRight, {0, 0, 200, 60}, {}, {{56, 104}, {104, 152}, {152, 200}}, 144},
        {"divider before its item",
         miaTop,
         {0, 0, 100, 300},
         [](TQzMenus& l) {
             // The divider takes 16 and lies outside the item's area. Placed before item 1 it
             // moves that area from 48 to 64; placed after it, as in the next case, it moves item
             // 2 from 96 to 112. Either way the extent is 3 * 48 + 16 = 160.
             l.MenuContainer()->Divider()->SetDividerPosion(dpBegin);
             l.Items(1)->SetShowDivider(true);
         },
         {{0, 48}, {64, 112}, {112, 160}},
         160},
        {"divider after its item",
         miaTop,
         {0, 0, 100, 300},
         [](TQzMenus& l) { l.Items(1)->SetShowDivider(true); },
         {{0, 48}, {48, 96}, {112, 160}},
         160},
        {"hidden item takes no space",
         miaTop,
         {0, 0, 100, 300},
         [](TQzMenus& l) { l.Items(1)->SetVisible(false); },
         {{0, 48}, {0, 0}, {48, 96}},
         96},
        {"container margins and padding, item margins",
         miaTop,
         {0, 0, 100, 300},
         [](TQzMenus& l) {
             // The first area starts at 5 + 3 + 2 = 10: container margin, container padding, item
             // margin. Neighbouring item margins add up instead of collapsing, so the second
             // starts at 58 + 2 + 2 = 62. The extent is 2 * (5 + 3) + 3 * (2 + 48 + 2) = 172.
             l.MenuContainer()->Margins()->SetAll(5, 5, 5, 5);
             l.MenuContainer()->Padding()->SetAll(3, 3, 3, 3);
             // The items exist already, so their own styles are changed; the level's defaults
             // would reach only items added later.
             for (int i = 0; i < l.Count(); ++i)
                 l.Items(i)->Styles()->NormalStyle()->Margins()->SetAll(0, 2, 0, 2);
         },
         {{10, 58}, {62, 110}, {114, 162}},
         172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto level = plainLevel(c.align);
        if (c.setup)
            c.setup(*level);
        level->Layout(c.view);
        EXPECT_EQ(spans(*level), c.expected);
        EXPECT_EQ(level->ContentExtent(), c.extent);
    }
}

TEST(MenuBarLayout, DividerAndMenuRect)
{
    auto level = plainLevel(miaTop);
    level->Items(1)->SetShowDivider(true);
    level->Layout({0, 0, 100, 300});
    // The divider follows the item's area of 48 to 96. ItemRect joins the two, while MenuRect
    // covers the content and not the whole view: 160 of the 300 available.
    EXPECT_EQ(level->Items(1)->DividerRect(), (TRect{0, 96, 100, 112}));
    EXPECT_EQ(level->Items(1)->ItemRect(), (TRect{0, 48, 100, 112}));
    EXPECT_EQ(level->MenuRect(), (TRect{0, 0, 100, 160}));

    auto bottom = plainLevel(miaBottom);
    bottom->Layout({0, 0, 100, 200});
    EXPECT_EQ(bottom->MenuRect(), (TRect{0, 56, 100, 200}));

    // A level without items must still accept a layout; it has no menu rectangle, and a hit test
    // finds nothing even inside the view.
    auto empty = plainLevel(miaTop, 0);
    empty->Layout({0, 0, 100, 200});
    EXPECT_TRUE(empty->MenuRect().IsEmpty());
    EXPECT_EQ(empty->ItemAtPos(10, 10), nullptr);
}

TEST(MenuBarLayout, ExpandingPushesFollowingItemsAndCollapsingRestoresThem)
{
    auto level = plainLevel(miaTop);
    TQzMenuItem* first = level->Items(0);
    TQzMenuItem* second = level->Items(1);
    first->SubMenus()->Add()->SetTitle("Sub 1");
    first->SubMenus()->Add()->SetTitle("Sub 2");
    second->SubMenus()->Add()->SetTitle("Sub 3");

    first->SetExpanded(true);
    EXPECT_EQ(first->State(), misExpanded);
    level->Layout({0, 0, 100, 400});
    // The open sub-level is stacked between its parent and the next sibling, so the second item
    // moves from 48 to 48 + 2 * 48 = 144. The extent counts the sub-items too: 5 * 48 = 240.
    EXPECT_EQ(spans(*level), (Spans{{0, 48}, {144, 192}, {192, 240}}));
    EXPECT_EQ(spans(*first->SubMenus()), (Spans{{48, 96}, {96, 144}}));
    EXPECT_EQ(level->ContentExtent(), 240);
    // The hit test is asked of the top level but goes down into an expanded one: 100 lies in the
    // second sub-item's span of 96 to 144.
    EXPECT_EQ(level->ItemAtPos(50, 100), first->SubMenus()->Items(1));

    second->SetExpanded(true); // without MultiExpand the sibling closes
    EXPECT_FALSE(first->Expanded());
    EXPECT_EQ(first->State(), misNormal);
    second->SetExpanded(false);
    level->Layout({0, 0, 100, 400});
    EXPECT_EQ(spans(*level), (Spans{{0, 48}, {48, 96}, {96, 144}}));

    bool asked = false;
    // The handler refuses through its reference argument. The item still has two sub-items, so it
    // is the refusal, and not a lack of content, that keeps it closed.
    first->OnExpanded = [&](TQzMenuItem*, bool& allow) {
        asked = true;
        allow = false;
    };
    first->SetExpanded(true);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(first->Expanded());
    level->Items(2)->SetExpanded(true); // nothing under it to show
    EXPECT_FALSE(level->Items(2)->Expanded());
}

TEST(MenuBarLayout, PartsOfAnItem)
{
    auto level = plainLevel(miaTop, 1);
    TQzMenuItem* item = level->Items(0);
    item->SubMenus()->Add();
    item->SubMenus()->MenuContainer()->SetDisplayStyle(dsPopup);
    TMenuStyle* style = item->Styles()->NormalStyle();

    // The sign takes 8 at the right edge and the icon 32 at the left; the title gets what remains,
    // 32 to 192.
    level->Layout({0, 0, 200, 100});
    EXPECT_EQ(item->AreaRect(), (TRect{0, 0, 200, 48}));
    EXPECT_EQ(item->SignRect(), (TRect{192, 0, 200, 48})); // ppRightDown: at the right
    EXPECT_EQ(item->IconRect(), (TRect{0, 0, 32, 48}));
    EXPECT_EQ(item->TitleRect(), (TRect{32, 0, 192, 48}));

    style->SetGlyphLayout(glGlyphTop);
    style->Icon()->Margins()->SetAll(0, 2, 0, 3);
    style->Title()->Margins()->SetAll(1, 1, 1, 1);
    style->Icon()->Padding()->SetAll(4, 4, 4, 4);
    item->SubMenus()->MenuContainer()->SetPopupPosion(ppDownLeft);
    // The size is the item's length along the stack, so the area now ends at 80. With a popup
    // position below the item, the sign takes the bottom 8 of it, 72 to 80, over the full width.
    style->SetSize(80);
    level->Layout({0, 0, 200, 100});
    EXPECT_EQ(item->SignRect(), (TRect{0, 72, 200, 80}));
    // The icon's 32 includes its padding: after the top margin of 2 it fills 2 to 34, and the
    // padding of 4 narrows that to 6 to 30. The title starts at 34 + 3 + 1 = 38 and ends one short
    // of the sign, at 71.
    EXPECT_EQ(item->IconRect(), (TRect{4, 6, 196, 30}));
    EXPECT_EQ(item->TitleRect(), (TRect{1, 38, 199, 71}));
}

TEST(MenuBarLayout, MeasureCountsTitleIconAndSignAcross)
{
    auto level = plainLevel(miaTop, 1);
    TQzMenuItem* item = level->Items(0);
    item->SetTitle("Declarations");
    const TMenuStyle* style = item->CurrentStyle();
    // Text width depends on the resolution of the device, so the expected width is measured for an
    // image and not for whatever screen the test runs on.
    QImage device(1, 1, QImage::Format_RGB32);
    const int text =
        QFontMetrics(style->Title()->Font()->toQFont(), &device).horizontalAdvance("Declarations");
    EXPECT_EQ(level->MeasureItem(item), text + 32); // title beside the icon
    // Guards the comparisons above and below: with a font that gave no real width they could pass
    // without the title being counted.
    EXPECT_GT(text, 40);

    item->SubMenus()->Add();
    item->SubMenus()->MenuContainer()->SetPopupPosion(ppRightDown);
    EXPECT_EQ(level->MeasureItem(item), text + 32 + 2); // the sign's border, not its size
    item->SubMenus()->MenuContainer()->SetPopupPosion(ppDownRight); // sign along: not counted
    EXPECT_EQ(level->MeasureItem(item), text + 32);

    // Across a horizontal level means height. Beside each other, icon and text need only the
    // taller of the two, 32; with the icon on top their heights add up.
    auto bar = plainLevel(miaLeft, 1);
    EXPECT_EQ(bar->MeasureItem(bar->Items(0)), 32); // icon taller than one line of text
    bar->Items(0)->Styles()->NormalStyle()->SetGlyphLayout(glGlyphTop);
    EXPECT_GT(bar->MeasureItem(bar->Items(0)), 32 + 10);
}

// A view model that names no font leaves the application's: the first face the font database
// lists (a Latin one here) would draw the titles' Chinese characters with a fall-back search.
TEST(MenuBarFont, AFontWithoutANameIsTheApplicationsFont)
{
    const QFont before = QGuiApplication::font();
    const QStringList installed = QFontDatabase::families();
    // Two families are needed so that the last one, used for the application, differs from the
    // first one. The assertion comes before setFont, so leaving the test here does not change the
    // application's font.
    ASSERT_GT(installed.size(), 1);
    QFont application = before;
    application.setFamilies({installed.constLast()});
    QGuiApplication::setFont(application);

    f_MenuBarGraphics::TFont unnamed;
    unnamed.SetName(QString());
    unnamed.SetSize(11);
    const QFont shown = unnamed.toQFont();
    // QFontInfo tells which font is really used after matching, so both sides are compared as
    // resolved and not by the names requested.
    EXPECT_EQ(QFontInfo(shown).family().toStdString(),
              QFontInfo(application).family().toStdString());
    EXPECT_EQ(shown.pointSize(), 11);

    f_MenuBarGraphics::TFont named;
    named.SetName(installed.constFirst());
    EXPECT_EQ(QFontInfo(named.toQFont()).family(),
              QFontInfo(QFont(installed.constFirst())).family());
    // The application font is shared by the whole process; left changed, it would alter the text
    // widths in tests that run later. The checks after setFont are EXPECTs, so a failed one still
    // reaches this line.
    QGuiApplication::setFont(before);
}

TEST(MenuBarSelection, SelectionFollowsTheMultiSelectRules)
{
    auto level = plainLevel(miaTop, 2);
    TQzMenuItem* a = level->Items(0);
    TQzMenuItem* b = level->Items(1);
    TQzMenuItem* a1 = a->SubMenus()->Add();
    TQzMenuItem* a2 = a->SubMenus()->Add();

    a1->SetSelected(true);
    EXPECT_EQ(a1->State(), misSelected);
    // With single selection the rule spans levels: choosing b on the top level clears a1 below it,
    // and choosing a2 then clears b again.
    b->SetSelected(true);
    EXPECT_FALSE(a1->Selected());
    EXPECT_EQ(a1->State(), misNormal);
    a2->SetSelected(true);
    EXPECT_FALSE(b->Selected());

    // A multi-select top level keeps its selection when a sub-level item is chosen.
    level->MenuContainer()->SetMultiSelect(true);
    // Multi-selection is decided by the level of the item being chosen. The sub-level stays
    // single, so a1 replaces its sibling a2 but leaves b alone, while choosing b on the
    // multi-select level clears nothing.
    a->SubMenus()->MenuContainer()->SetMultiSelect(false);
    b->SetSelected(true);
    EXPECT_TRUE(a2->Selected());
    a1->SetSelected(true);
    EXPECT_FALSE(a2->Selected());
    EXPECT_TRUE(b->Selected());

    // Called on the top level, this also clears the selection in the sub-levels.
    level->ClearSelection();
    EXPECT_FALSE(a1->Selected() || a2->Selected() || b->Selected());
}

// Items filled within BeginUpdate/EndUpdate notify the level's owner once, at the end, that the
// level changed as a whole (laid out again); outside a batch each change notifies.
TEST(MenuBarItems, ChangesWithinAnUpdateAreOneNotificationAtItsEnd)
{
    auto level = plainLevel(miaTop, 2);
    std::vector<bool> notifications;
    // Set after plainLevel has added its items, so those additions are not recorded. The flag is
    // true for a change that calls for a new layout.
    level->SetOwnerNotify([&](TQzMenus*, bool structural) { notifications.push_back(structural); });
    level->BeginUpdate();
    level->Items(0)->SetTitle("Declarations");
    level->Items(1)->SetEnabled(false);
    level->Add()->SetTitle("Reports");
    EXPECT_TRUE(notifications.empty());
    level->EndUpdate();
    // Three changes of different kinds, a title, a disabled item and an added one, are folded into
    // a single structural notification.
    EXPECT_EQ(notifications, std::vector<bool>{true});

    // Outside a batch a new title is reported at once, and as a change that is not structural.
    level->Items(0)->SetTitle("Payments");
    EXPECT_EQ(notifications, (std::vector<bool>{true, false}));
}

// A new item takes its level's default styles as they are when it is added, and so does its
// sub-level for the items added there; a later change of the level's defaults, or of one
// sub-level's, reaches no other level. Without hereditary defaults items keep the fresh styles.
TEST(MenuBarItems, NewItemsAndTheirSubLevelsTakeTheLevelsDefaultsOfTheirTime)
{
    // The focused size serves as a marker: 30, 40 and 50 show which level's defaults an item was
    // given, and when.
    const auto size = [](const TMenuStyles* styles) { return styles->FocusedStyle()->Size(); };
    TQzMenus top;
    top.DefaultStyles()->FocusedStyle()->SetSize(30);
    TQzMenuItem* first = top.Add();
    TQzMenuItem* second = top.Add();
    top.DefaultStyles()->FocusedStyle()->SetSize(40);
    TQzMenuItem* third = top.Add();
    EXPECT_EQ(size(first->Styles()), 30);
    EXPECT_EQ(size(third->Styles()), 40);
    // The sub-level of the first item still holds 30 although the top level has moved on to 40, so
    // it works from its own copy and does not ask the parent level again.
    EXPECT_EQ(size(first->SubMenus()->Add()->Styles()), 30);
    EXPECT_EQ(size(third->SubMenus()->Add()->Styles()), 40);

    first->SubMenus()->DefaultStyles()->FocusedStyle()->SetSize(50);
    EXPECT_EQ(size(first->SubMenus()->Add()->Styles()), 50);
    EXPECT_EQ(size(second->SubMenus()->Add()->Styles()), 30);
    EXPECT_EQ(size(second->SubMenus()->DefaultStyles()), 30);
    EXPECT_EQ(size(top.DefaultStyles()), 40);
    // The defaults are handed down more than one step: an item on the third level still gets the
    // 30 that second was added with.
    TQzMenuItem* grandChild = second->SubMenus()->Items(0);
    EXPECT_EQ(size(grandChild->SubMenus()->Add()->Styles()), 30);

    TDefaultMenuStyles* defaults = top.DefaultStyles();
    defaults->SetHereditary(false);
    const TMenuStyles freshStyles;
    const int fresh = size(&freshStyles);
    // If the fresh size happened to be 40, the checks below could not tell inherited styles from
    // fresh ones.
    ASSERT_NE(fresh, 40);
    TQzMenuItem* unstyled = top.Add();
    EXPECT_EQ(size(unstyled->Styles()), fresh);
    EXPECT_EQ(size(unstyled->SubMenus()->DefaultStyles()), fresh);
    // The switch itself is not handed down: the new sub-level starts as hereditary, so its own
    // later items follow its defaults.
    EXPECT_TRUE(unstyled->SubMenus()->DefaultStyles()->Hereditary());
}

TEST(MenuBarSelection, VetoedOrImpossibleSelectionChangesNothing)
{
    auto level = plainLevel(miaTop, 2);
    int notifications = 0;
    level->SetOwnerNotify([&](TQzMenus*, bool) { ++notifications; });
    TQzMenuItem* item = level->Items(0);
    item->OnSelected = [](TQzMenuItem*, bool& allow) { allow = false; };
    item->SetSelected(true);
    EXPECT_FALSE(item->Selected());
    EXPECT_EQ(notifications, 0);

    // Barring an item from selection sends no notification, and neither does the refused attempt
    // after it; the count is still 0. Disabling the item below does send one.
    level->Items(1)->SetCanSelected(false);
    level->Items(1)->SetSelected(true);
    EXPECT_FALSE(level->Items(1)->Selected());
    EXPECT_EQ(notifications, 0);

    level->Items(1)->SetEnabled(false);
    EXPECT_EQ(level->Items(1)->State(), misDisabled);
    EXPECT_EQ(notifications, 1);
}

// The oval for one digit is 23 by 15 and sits in the item's top right corner, 200 - 23 = 177. A
// right margin of 5 moves it left to 172 and a top margin of 3 moves it down. The capped number
// keeps the same oval, and zero shows one only when asked to.
TEST(MenuBarBadge, OvalBadge)
{
    struct Case
    {
        const char* name;
        int number;
        bool always;
        int rightMargin;
        int topMargin;
        TRect box; // empty: no badge
    } cases[] = {
        {"one digit", 7, false, 0, 0, {177, 0, 200, 15}},
        {"capped number", 150, false, 0, 0, {177, 0, 200, 15}},
        {"moved by its margins", 7, false, 5, 3, {172, 3, 195, 18}},
        {"zero", 0, false, 0, 0, {}},
        {"zero always shown", 0, true, 0, 0, {177, 0, 200, 15}},
    };
    // Kept across the loop, so the one-digit case has to stand before the capped number that is
    // compared with it.
    int textWidthOfSeven = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto level = plainLevel(miaTop, 1);
        TQzMenuItem* item = level->Items(0);
        TMenuStyle* style = item->Styles()->NormalStyle();
        // With background, title and icon gone, the badge is the only source of red and white
        // pixels on the canvas.
        style->SetTransparent(true);
        style->Title()->SetVisible(false);
        style->Icon()->SetVisible(false);
        level->MenuContainer()->SetTransparent(true);
        item->SetFlashNum(c.number);
        item->SetFlashNumAlwaysdisplay(c.always);
        item->SetFlashNumRightMargin(c.rightMargin);
        item->SetFlashNumtopMargin(c.topMargin);
        level->Layout({0, 0, 200, 100});
        QImage image = canvas(200, 100, qRgb(0, 0, 128));
        {
            // The painter has its own block so that painting has ended before the pixels are read.
            QPainter painter(&image);
            level->Paint(&painter);
        }
        const TRect red = boxOf(image, isRed);
        if (c.box.IsEmpty()) {
            EXPECT_TRUE(red.IsEmpty()) << red;
            continue;
        }
        EXPECT_NEAR(red.Left, c.box.Left, 1);
        EXPECT_NEAR(red.Right, c.box.Right, 1);
        EXPECT_NEAR(red.Top, c.box.Top, 1);
        EXPECT_NEAR(red.Bottom, c.box.Bottom, 1);
        const TRect text = boxOf(image, isWhitish);
        ASSERT_FALSE(text.IsEmpty());
        EXPECT_GE(text.Left, c.box.Left);
        EXPECT_LE(text.Right, c.box.Right + 2);
        if (c.number == 7 && c.rightMargin == 0)
            textWidthOfSeven = RectWidth(text);
        if (c.number == 150) {
            EXPECT_GT(RectWidth(text), textWidthOfSeven * 2) << "\"99+\" is wider than \"7\"";
        }
    }
    // 99 is the last number shown in full; from 100 on the text is cut to "99+", so 150 reads the
    // same as 100.
    EXPECT_EQ(FlashNumText(99), "99");
    EXPECT_EQ(FlashNumText(100), "99+");
}

TEST(MenuBarBadge, PictureBadgeTakesThePlaceOfTheOval)
{
    auto level = plainLevel(miaTop, 1);
    TQzMenuItem* item = level->Items(0);
    item->Styles()->NormalStyle()->SetTransparent(true);
    item->Styles()->NormalStyle()->Title()->SetVisible(false);
    level->MenuContainer()->SetTransparent(true);
    QImage picture(10, 6, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0));
    item->FlashPicture()->SetGraphic(picture);
    item->SetFlashNum(3);
    level->Layout({0, 0, 200, 100});
    QImage image = canvas(200, 100, qRgb(0, 0, 128));
    {
        QPainter painter(&image);
        level->Paint(&painter);
    }
    // The picture is drawn at its own size of 10 by 6, flush with the top right corner: 200 - 10 =
    // 190. The number is set as well, yet no red appears, so the picture replaces the oval and is
    // not drawn over it.
    EXPECT_EQ(boxOf(image, [](QRgb p) { return p == qRgb(0, 255, 0); }), (TRect{190, 0, 200, 6}));
    EXPECT_TRUE(boxOf(image, isRed).IsEmpty());
}

TEST(MenuBarBadge, PillBadge)
{
    const QRgb green = qRgb(0, 160, 0);
    // Filled by the first pass with 7 and compared in the second with 150, so the order of the
    // numbers matters.
    int widthOfOneDigit = 0;
    for (int number : {7, 150}) {
        SCOPED_TRACE(number);
        auto level = plainLevel(miaTop, 1);
        TQzMenuItem* item = level->Items(0);
        item->Styles()->NormalStyle()->SetTransparent(true);
        item->Styles()->NormalStyle()->Title()->SetVisible(false);
        level->MenuContainer()->SetTransparent(true);
        // Giving the badge a background colour selects the pill; without one the red oval is
        // drawn.
        item->SetFlashBackColor(RGBColor(0, 160, 0));
        item->SetFlashNum(number);
        item->SetFlashNumRightMargin(4);
        item->SetFlashNumtopMargin(2);
        level->Layout({0, 0, 200, 100});
        QImage image = canvas(200, 100, qRgb(0, 0, 128));
        {
            QPainter painter(&image);
            level->Paint(&painter);
        }
        // Read after Paint, which is when the bitmap for the current number has been drawn.
        const QImage& pill = item->PillBitmap();
        ASSERT_FALSE(pill.isNull());
        EXPECT_GE(pill.width(), pill.height());
        EXPECT_EQ(qAlpha(pill.pixel(0, 0)), 0); // key colour made transparent
        EXPECT_EQ(qAlpha(pill.pixel(pill.width() - 1, pill.height() - 1)), 0);
        // The point lies just inside the left end at half height, left of the text. The mask drops
        // the alpha byte so that only the colour is compared.
        EXPECT_EQ(pill.pixel(2, pill.height() / 2) & 0xFFFFFF, green & 0xFFFFFF);
        if (number == 7) {
            EXPECT_EQ(pill.width(), pill.height()); // raised to a circle
            widthOfOneDigit = pill.width();
        } else {
            EXPECT_GT(pill.width(), widthOfOneDigit);
        }
        const TRect painted = boxOf(image, [&](QRgb p) { return p == green; });
        EXPECT_NEAR(painted.Right, 200 - 4, 1);
        EXPECT_NEAR(painted.Top, 2, 1);
        EXPECT_NEAR(RectWidth(painted), pill.width(), 1);
        // This is where the bitmap's own top left pixel lands on the canvas. It must show the
        // background, or the pill would have been drawn as a full rectangle.
        EXPECT_EQ(image.pixel(200 - 4 - pill.width(), 2), qRgb(0, 0, 128)); // corner stays clear
    }
}

TEST(MenuBarItems, FreedItemTellsItsListenersLastFirst)
{
    QObject firstOwner;
    QObject secondOwner;
    struct Call
    {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Call> calls;
    HWND first = 0;
    HWND second = 0;
    first =
        KVWin::registerWindow(&firstOwner, "Listener", "first", [&](UINT m, WPARAM w, LPARAM l) {
            // The handle is captured by reference because it gets its value only when
            // registerWindow returns, after this handler has been built.
            calls.push_back({first, m, w, l});
            return LRESULT(0);
        });
    second =
        KVWin::registerWindow(&secondOwner, "Listener", "second", [&](UINT m, WPARAM w, LPARAM l) {
            calls.push_back({second, m, w, l});
            return LRESULT(0);
        });

    auto level = plainLevel(miaTop, 2);
    TQzMenuItem* item = level->Items(1);
    item->AddListener(first);
    item->AddListener(second);
    item->AddListener(first); // listed once
    level->Items(0)->AddListener(first);
    level->Items(0)->RemoveListener(first);
    // Taken as a plain number before the deletion; afterwards the pointer may no longer be
    // followed, but the number can still be compared with the message.
    const WPARAM address = reinterpret_cast<WPARAM>(item);

    level->Delete(1);
    // No event loop runs between Delete and this check, so the messages must be delivered
    // directly. An assertion is used because the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].window, second);
    EXPECT_EQ(calls[1].window, first);
    for (const Call& call : calls) {
        EXPECT_EQ(call.message, KVMsg::MenuItemFreed);
        EXPECT_EQ(call.wParam, address);
        EXPECT_EQ(call.lParam, 1);
    }
    level.reset(); // the other item has no listener left
    EXPECT_EQ(calls.size(), 2u);
}

TEST(MenuBarScrolling, BarAppearsWhenContentOverflows)
{
    // The content is 144 long, so a view of 100 overflows and one of 200 does not. With automatic
    // showing off, a wanted bar stays even when the content fits, but disabled; an unwanted bar
    // stays away despite the overflow.
    struct Case
    {
        const char* name;
        bool visible;
        bool autoShow;
        int viewHeight;
        bool shown;
        quint8 state;
    } cases[] = {
        {"overflowing", true, true, 100, true, sbsNormal},
        {"fitting", true, true, 200, false, sbsDisabled},
        {"forced while fitting", true, false, 200, true, sbsDisabled},
        {"not wanted", false, false, 100, false, sbsDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto level = plainLevel(miaTop);
        TVertScrollBar* bar = level->MenuContainer()->VertScrollBar();
        bar->SetVisible(c.visible);
        bar->SetAutoShow(c.autoShow);
        level->Layout({0, 0, 100, c.viewHeight});
        EXPECT_EQ(level->VertBarShown(), c.shown);
        EXPECT_EQ(bar->State(), c.state);
        if (c.shown) {
            // The bar takes 20 from the right side of the view and the items are narrowed to end
            // where it begins, so the two do not overlap.
            EXPECT_EQ(level->ScrollBarRect(), (TRect{80, 0, 100, c.viewHeight}));
            EXPECT_EQ(level->Items(0)->AreaRect().Right, 80);
        }
    }
}

namespace {

// Five 48-pixel items in a 100-pixel view with a vertical bar whose arrows are 10 long:
// track 80, slider max(80 * 100 / 240, 20) = 33, travel 47.
std::unique_ptr<TQzMenus> scrollingLevel()
{
    auto level = plainLevel(miaTop, 5);
    TVertScrollBar* bar = level->MenuContainer()->VertScrollBar();
    bar->SetVisible(true);
    // The arrows get the same length in all four state styles, so the track and slider figures
    // above hold whichever state the bar is in.
    for (TScrollBarStyle* style :
         {bar->NormalStyle(), bar->FocusedStyle(), bar->DisableStyle(), bar->DownStyle()}) {
        style->FirstArrow()->SetSize(10);
        style->LastArrow()->SetSize(10);
    }
    return level;
}

// Layout comes first because painting uses its rectangles. Tests call this again after scrolling,
// before reading item areas or the slider again.
void layOutAndPaint(TQzMenus& level)
{
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    level.Layout({0, 0, 100, 100});
    level.Paint(&painter);
}

} // namespace

TEST(MenuBarScrolling, ArrowClicksStepWithinTheTravel)
{
    auto level = scrollingLevel();
    layOutAndPaint(*level);
    ASSERT_EQ(level->MaxPosition(), 47);
    EXPECT_EQ(level->SliderRect(), (TRect{80, 10, 100, 43}));
    const TRect last = level->LastArrowRect();
    EXPECT_EQ(last, (TRect{80, 90, 100, 100}));

    // An arrow acts on the release alone, and one click moves the slider by 8.
    level->MouseUp(90, 95);
    EXPECT_EQ(level->VerScrollPostion(), 8);
    // Eleven clicks would add up to 88, so this runs into the limit of 47; one click back from
    // there gives 47 - 8 = 39.
    for (int i = 0; i < 10; ++i)
        level->MouseUp(90, 95);
    EXPECT_EQ(level->VerScrollPostion(), 47);
    level->MouseUp(90, 5);
    EXPECT_EQ(level->VerScrollPostion(), 39);

    layOutAndPaint(*level);
    level->MouseUp(90, 20); // above the slider: moves by the distance to it
    // After the new layout the slider starts at 10 + 39 = 49. A click at 20 is 29 above it, which
    // leaves 39 - 29 = 10.
    EXPECT_EQ(level->VerScrollPostion(), 39 + 20 - (10 + 39));
    level->SetVerScrollPostion(1000);
    EXPECT_EQ(level->VerScrollPostion(), 47);
    layOutAndPaint(*level);
    EXPECT_EQ(level->Items(4)->AreaRect().Bottom, 100); // at the end the last item ends the view
}

// A bar whose colours nobody set draws its slider in the system's scroll-bar grey.
TEST(MenuBarScrolling, AnUnstyledBarDrawsItsSliderInTheScrollBarColour)
{
    auto level = scrollingLevel();
    QImage image = canvas(100, 100, qRgb(0, 0, 128));
    {
        QPainter painter(&image);
        level->Layout({0, 0, 100, 100});
        level->Paint(&painter);
    }
    const TRect slider = level->SliderRect();
    ASSERT_FALSE(slider.IsEmpty());
    // Sampled at the middle of the slider, away from its edges, where neighbouring parts could
    // affect the colour.
    EXPECT_EQ(image.pixelColor((slider.Left + slider.Right) / 2, (slider.Top + slider.Bottom) / 2),
              QColor(200, 200, 200));
}

TEST(MenuBarScrolling, DraggingTheSliderMovesTheContentByTheRatio)
{
    auto level = scrollingLevel();
    layOutAndPaint(*level);
    const double ratio = level->Ratio();
    // Content that does not fit, 240 - 100 = 140, divided by the slider's travel of 47: each pixel
    // of dragging moves the content by almost 3.
    EXPECT_DOUBLE_EQ(ratio, 140.0 / 47.0);

    level->MouseMove(90, 20);
    // At 20 the press falls on the slider, which spans 10 to 43, so it starts a drag and not a
    // jump along the track.
    level->MouseDown(90, 20);
    EXPECT_TRUE(level->Dragging());
    EXPECT_EQ(level->MenuContainer()->VertScrollBar()->State(), sbsDown);
    level->MouseMove(90, 30);
    EXPECT_EQ(level->VerScrollPostion(), 10);
    layOutAndPaint(*level);
    // The position counts slider pixels, not content pixels: 10 * 140 / 47 is 29.78, cut to 29, so
    // the first item starts at -29.
    EXPECT_EQ(level->Items(0)->AreaRect().Top, -int(10 * ratio));
    // The release must end the drag wherever the mouse is, here below the view, and must not count
    // as a click that moves the slider further.
    level->MouseUp(90, 120); // released off the bar
    EXPECT_FALSE(level->Dragging());
    EXPECT_EQ(level->MenuContainer()->VertScrollBar()->State(), sbsNormal);
    EXPECT_EQ(level->VerScrollPostion(), 10);
}

TEST(MenuBarScrolling, ForcedBarWithoutContentDrawsNothing)
{
    for (int items : {0, 1}) {
        SCOPED_TRACE(items);
        auto level = plainLevel(miaTop, items);
        TVertScrollBar* bar = level->MenuContainer()->VertScrollBar();
        bar->SetVisible(true);
        bar->SetAutoShow(false);
        // Both styles get a red slider, so one drawn in either state would be found by the pixel
        // search.
        bar->NormalStyle()->Slider()->SetColor(clRed);
        bar->DisableStyle()->Slider()->SetColor(clRed);
        // Set before any layout, when no travel is known; the position has to be back at 0 once
        // there is nothing to scroll.
        level->SetVerScrollPostion(5);
        QImage image = canvas(100, 100, qRgb(0, 0, 0));
        {
            QPainter painter(&image);
            level->Layout({0, 0, 100, 100});
            level->Paint(&painter);
            // With no height even the single item overflows, yet there is no track to move along.
            // The checks below see this last layout, while the image keeps whatever either paint
            // left on it.
            level->Layout({0, 0, 100, 0}); // no room at all
            level->Paint(&painter);
        }
        EXPECT_TRUE(level->VertBarShown());
        EXPECT_EQ(level->MaxPosition(), 0);
        EXPECT_EQ(level->VerScrollPostion(), 0);
        EXPECT_TRUE(level->SliderRect().IsEmpty());
        EXPECT_TRUE(boxOf(image, isRed).IsEmpty());
    }
}

namespace {

// A one-item level showing only a badge of `number`, green pill or red oval, painted at a pixel
// ratio; the picture in device pixels.
QImage paintedBadge(TQzMenus& level, int number, bool pill, qreal ratio)
{
    TQzMenuItem* item = level.Items(0);
    item->Styles()->NormalStyle()->SetTransparent(true);
    item->Styles()->NormalStyle()->Title()->SetVisible(false);
    item->Styles()->NormalStyle()->Icon()->SetVisible(false);
    level.MenuContainer()->SetTransparent(true);
    if (pill)
        item->SetFlashBackColor(RGBColor(0, 160, 0));
    item->SetFlashNum(number);
    item->SetFlashNumRightMargin(10);
    item->SetFlashNumtopMargin(10);
    level.Layout({0, 0, 200, 100});
    QImage image = canvas(qRound(200 * ratio), qRound(100 * ratio), qRgb(0, 0, 128));
    // With the ratio set, the painter works in logical units, so the same layout of 200 by 100
    // fills an image of 400 by 200 at ratio 2.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    level.Paint(&painter);
    return image;
}

// Looser than comparing with the exact fill of (0, 160, 0), so slightly blended edge pixels count
// as well. White text fails on red and blue, the dark canvas on green.
bool isPillGreen(QRgb p)
{
    return qGreen(p) > 120 && qRed(p) < 100 && qBlue(p) < 100;
}

} // namespace

TEST(MenuBarBadge, TextSitsInTheMiddleOfTheBadge)
{
    for (const bool pill : {false, true}) {
        for (const int number : {7, 150}) {
            SCOPED_TRACE(QString("%1 %2").arg(pill ? "pill" : "oval").arg(number).toStdString());
            auto level = plainLevel(miaTop, 1);
            const QImage image = paintedBadge(*level, number, pill, 1.0);
            // White counts as part of the badge, so a text that reached the rim would still lie
            // within the measured box.
            const TRect badge = boxOf(image, [pill](QRgb p) {
                return pill ? isPillGreen(p) || isWhitish(p) : isRed(p) || isWhitish(p);
            });
            const TRect text = boxOf(image, isWhitish);
            ASSERT_FALSE(badge.IsEmpty());
            ASSERT_FALSE(text.IsEmpty());
            // Only the vertical centres are compared. Dividing by 2.0 keeps half pixels, which
            // appear when text and badge differ by an odd height.
            EXPECT_NEAR((text.Top + text.Bottom) / 2.0, (badge.Top + badge.Bottom) / 2.0, 1.0)
                << "text " << text << " in badge " << badge;
        }
    }
}

TEST(MenuBarBadge, PillIsDrawnAtThePixelRatioOfItsCanvas)
{
    auto plain = plainLevel(miaTop, 1);
    const TRect atOne = boxOf(paintedBadge(*plain, 7, true, 1.0), isPillGreen);
    // A second level is used so that the bitmap checked below comes from the painting at ratio 2
    // alone.
    auto dense = plainLevel(miaTop, 1);
    const QImage image = paintedBadge(*dense, 7, true, 2.0);
    image.save(KVTest::outputFolder() + QStringLiteral("menubar_pill_at_ratio_2.png"));

    const QImage& pill = dense->Items(0)->PillBitmap();
    EXPECT_EQ(pill.devicePixelRatio(), 2.0);
    // size() is in device pixels, so the bitmap really holds twice the pixels each way and is not
    // a small one stretched.
    EXPECT_EQ(pill.size(), (pill.deviceIndependentSize() * 2).toSize());
    // The same place and size as at ratio 1, in twice the pixels.
    const TRect atTwo = boxOf(image, isPillGreen);
    // Two device pixels are one logical pixel at this ratio, the same tolerance as in the tests at
    // ratio 1.
    EXPECT_NEAR(atTwo.Left, 2 * atOne.Left, 2);
    EXPECT_NEAR(atTwo.Top, 2 * atOne.Top, 2);
    EXPECT_NEAR(atTwo.Right, 2 * atOne.Right, 2);
    EXPECT_NEAR(atTwo.Bottom, 2 * atOne.Bottom, 2);
}

// The item under the mouse may sit on an expanded level below the bar's; when that level frees
// its items, the bar forgets the item instead of telling a freed one that the mouse left.
TEST(MenuBarHover, AFreedItemOfAnExpandedLevelIsNoLongerUnderTheMouse)
{
    auto level = plainLevel(miaTop, 2);
    TQzMenuItem* first = level->Items(0);
    first->SubMenus()->Add()->SetTitle("Sub 1");
    first->SetExpanded(true);
    layOutAndPaint(*level);
    const TQzMenuItem* sub = first->SubMenus()->Items(0);
    const TRect area = sub->AreaRect();
    // Two pixels in from the corner is surely inside the item. The move is sent to the top level,
    // which reports the sub-item as hovered.
    level->MouseMove(area.Left + 2, area.Top + 2);
    ASSERT_EQ(level->HoveredItem(), sub);

    // This frees the hovered item, so sub must not be followed from here on. The next move would
    // otherwise have to tell a freed item that the mouse left it.
    first->SubMenus()->Clear();
    EXPECT_EQ(level->HoveredItem(), nullptr);
    const TRect second = level->Items(1)->AreaRect();
    level->MouseMove(second.Left + 2, second.Top + 2);
    EXPECT_EQ(level->HoveredItem(), level->Items(1));
}

} // namespace menubar_layout_test
