/*
 * Checks the option objects of the list menu by setting values through their setters and reading
 * back state, change reports or painted pixels. The change tests hang a counter on an object's
 * OnChange and compare its running total after assignments and nested edits. The drawing tests
 * paint onto small white images and then inspect single pixels or count red ones, so they need no
 * window. The rest cover the content rect of a border, the automatic size of icons and the image
 * list reference after its object is destroyed.
 */
#include "uikit/f_ListMenuOptions.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace listmenu_options_test {

using namespace f_ListMenu;

namespace {

// Counts the change reports an options object sends.
struct ChangeCounter
{
    int count = 0;
    explicit ChangeCounter(TOptions& options)
    {
        // The handler keeps this counter's address, so the counter must not be copied or moved,
        // and no change may be reported once it is gone.
        options.OnChange = [this] { ++count; };
    }
};

QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    image.fill(color);
    return image;
}

// The columns of row y whose pixel is red.
QList<int> redColumns(const QImage& image, int y)
{
    // White fails on its green value of 255, while the loose limits still accept slightly blended
    // red. Columns come out in ascending order, so first() and last() give the extent.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60)
            columns << x;
    return columns;
}

} // namespace

TEST(ListMenuOptions, AssignReportsOnceAndOnlyBetweenRelatedClasses)
{
    TMenuOptions source;
    source.SetAlign(miaLeft);
    source.SetWrapable(true);
    source.ContainerOptions()->Padding()->SetLeft(7);
    source.Styles()->FocusedStyle()->SetColor(0x123456);
    source.DividerOptions()->SetSize(5);

    TMenuOptions target;
    ChangeCounter changes(target);
    target.Assign(source);
    // Five values were set at different depths of the source, yet the whole copy counts as a
    // single report.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(target.Align(), miaLeft);
    EXPECT_TRUE(target.Wrapable());
    EXPECT_EQ(target.ContainerOptions()->Padding()->Left(), 7);
    EXPECT_EQ(target.Styles()->FocusedStyle()->Color(), 0x123456);
    EXPECT_EQ(target.DividerOptions()->Size(), 5);

    // Unrelated classes: nothing copied, nothing reported, nothing thrown.
    TMenuStyle style;
    TBorderOptions border;
    border.SetWidth(4);
    ChangeCounter styleChanges(style);
    style.Assign(border);
    border.Assign(style);
    EXPECT_EQ(styleChanges.count, 0);
    EXPECT_EQ(border.Width(), 4);

    // Both automatic flags travel unchanged.
    TMenuContainerOptions off;
    off.SetAutoWidth(false);
    off.SetAutoHeight(false);
    TMenuContainerOptions on;
    on.Assign(off);
    EXPECT_FALSE(on.AutoWidth());
    EXPECT_FALSE(on.AutoHeight());

    // Caption options leave word wrap and the accelerator flag behind.
    TCaptionOptions wrapped;
    wrapped.SetWordWrap(true);
    wrapped.SetShowAccelChar(false);
    wrapped.SetAlignment(taCenter);
    TCaptionOptions plain;
    plain.Assign(wrapped);
    EXPECT_EQ(plain.Alignment(), taCenter);
    // The source holds the opposite of both values expected here, so copying either flag would
    // show.
    EXPECT_FALSE(plain.WordWrap());
    EXPECT_TRUE(plain.ShowAccelChar());
}

TEST(ListMenuOptions, NestedChangesReachTheTopObject)
{
    TMenuOptions options;
    ChangeCounter changes(options);
    // The font sits four objects below the options, so its report has to pass through each owner
    // in turn.
    options.Styles()->NormalStyle()->CaptionOptions()->Font()->SetSize(14);
    EXPECT_EQ(changes.count, 1);
    options.ContainerOptions()->Padding()->SetLeft(3);
    EXPECT_EQ(changes.count, 2);
    options.ContainerOptions()->Padding()->SetLeft(3); // unchanged value
    EXPECT_EQ(changes.count, 2);
    options.SetPopupWay(pwFocus); // stored without a report
    options.SetHereditary(false);
    EXPECT_EQ(changes.count, 2);
}

TEST(ListMenuOptions, BorderContentRectStopsAtTheOppositeEdge)
{
    struct Case
    {
        TSides sides;
        int width;
        // Width 15 on the 20 by 10 rect moves left to 15 and right to 20 - 15 = 5, while top stops
        // at 10 and bottom at 0. The edges cross and the result is inverted, so code using it
        // can't assume Left <= Right.
        TRect expected;
    } cases[] = {
        {AllSides, 0, {0, 0, 20, 10}},
        {AllSides, 2, {2, 2, 18, 8}},
        {TSides(sdLeft | sdTop), 3, {3, 3, 20, 10}},
        // Each side stops at the opposite edge of the outer rect.
        {AllSides, 15, {15, 10, 5, 0}},
        {TSides(sdTop), 30, {0, 10, 20, 10}},
    };
    for (const Case& c : cases) {
        TBorderOptions border;
        border.SetBorderSides(c.sides);
        border.SetWidth(c.width);
        EXPECT_EQ(border.GetContentRect({0, 0, 20, 10}), c.expected) << c.width;
    }
}

TEST(ListMenuOptions, RoundedBorderDrawsOnlyCornersOfBorderedSides)
{
    QImage image = solid(40, 40, Qt::white);
    TBorderOptions border;
    border.SetBorderSides(TSides(sdLeft | sdTop));
    border.SetWidth(2);
    // Red is the low byte of this colour value, which is why the band is tested for red below.
    border.SetColor(0x0000FF);
    TRoundOptions rounds;
    rounds.SetWidth(16);
    rounds.SetHeight(16);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        const TRect inner = border.Draw(&painter, {0, 0, 40, 40}, &rounds);
        EXPECT_EQ(inner, (TRect{2, 2, 40, 40}));
    }
    // The top-left corner outside the arc stays white; right and bottom edges get no band.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // Right and Bottom are exclusive, so 39 is the last pixel of a 40 wide image.
    EXPECT_EQ(image.pixelColor(39, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 39), QColor(Qt::white));
    // Column 20 lies past the 16 pixel wide corner, on the straight part of the top band.
    EXPECT_GT(image.pixelColor(20, 0).red(), 200);
    EXPECT_LT(image.pixelColor(20, 0).green(), 60);
}

TEST(ListMenuOptions, PicturesTileAndStretchInsideTheirBounds)
{
    const QImage tile = solid(10, 10, Qt::red);
    // Two whole tiles and one cut to 5 pixels; nothing right of the area.
    QImage row = solid(40, 10, Qt::white);
    {
        QPainter painter(&row);
        DrawPicture(&painter, &tile, {0, 0, 25, 10}, vaTop, haLeft, reRepeatX, seNone);
    }
    const QList<int> columns = redColumns(row, 5);
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(columns.first(), 0);
    EXPECT_EQ(columns.last(), 24);
    // With first 0 and last 24, a count of 25 also proves that there are no gaps between the
    // tiles.
    EXPECT_EQ(columns.size(), 25);

    struct Case
    {
        const char* name;
        QSize area;
        // The smaller of the two scales wins: for 100 by 30 that is min(100/200, 30/100) = 0.3,
        // giving 60 by 30.
        QSize expected;
    } cases[] = {
        {"wide area", {100, 100}, {100, 50}},
        {"flat area", {100, 30}, {60, 30}},
    };
    const QImage picture = solid(200, 100, Qt::red);
    for (const Case& c : cases) {
        QImage image = solid(120, 120, Qt::white);
        {
            QPainter painter(&image);
            DrawPicture(&painter, &picture, {0, 0, c.area.width(), c.area.height()}, vaTop, haLeft,
                        reNone, seStretchProportional);
        }
        // The picture is aligned to the top left, so row 0 and column 0 are enough to measure its
        // size.
        EXPECT_EQ(redColumns(image, 0).size(), c.expected.width()) << c.name;
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += qRed(image.pixel(0, y)) > 200 && qGreen(image.pixel(0, y)) < 60;
        EXPECT_EQ(rows, c.expected.height()) << c.name;
    }

    // A centred tile wider than the area starts left of it (only its middle shows).
    QImage centred = solid(40, 10, Qt::white);
    const QImage wide = solid(30, 10, Qt::red);
    {
        QPainter painter(&centred);
        // The start is 10 + (10 - 30) / 2 = 0, so the picture would span columns 0 to 29; clipping
        // to the area leaves 10 to 19.
        DrawPicture(&painter, &wide, {10, 0, 20, 10}, vaTop, haCenter, reNone, seNone);
    }
    EXPECT_EQ(redColumns(centred, 5), (QList<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(ListMenuOptions, IconAutoSizeTakesThePictureSize)
{
    TIconOptions autoSized;
    autoSized.SetAutoSize(true);
    autoSized.Picture()->SetGraphic(solid(48, 24, Qt::red));
    EXPECT_EQ(autoSized.Width(), 48);
    EXPECT_EQ(autoSized.Height(), 24);
    EXPECT_TRUE(autoSized.PictureAssigned());

    TIconOptions fixed;
    fixed.Picture()->SetGraphic(solid(48, 24, Qt::red));
    // With automatic size off, the picture leaves the width at its default of 32. Turning it on
    // afterwards must pick up the picture already set, the reverse order of the case above.
    EXPECT_EQ(fixed.Width(), 32);
    fixed.SetAutoSize(true);
    EXPECT_EQ(fixed.Width(), 48);
    EXPECT_EQ(fixed.Height(), 24);

    // An empty picture assigned still counts as assigned.
    TIconOptions cleared;
    EXPECT_FALSE(cleared.PictureAssigned());
    cleared.Picture()->SetGraphic(QImage());
    EXPECT_TRUE(cleared.PictureAssigned());
}

TEST(ListMenuOptions, DestroyedImageListLeavesImagesEmpty)
{
    TMenuOptions options;
    auto* images = new QObject;
    options.SetImages(images);
    EXPECT_EQ(options.Images(), images);
    // The object has no parent, so the test deletes it itself. Images() must then return null, not
    // the old address.
    delete images;
    EXPECT_EQ(options.Images(), nullptr);
}

} // namespace listmenu_options_test
