/*
 * Draws borders and pictures onto small white QImage canvases and reads the pixels back, and
 * checks rectangle arithmetic, change notification, assignment and default values of the menu bar
 * option classes. The drawing tests paint inside an inner scope, so the QPainter is finished
 * before the canvas is inspected through the pixel helpers. The notification tests hang a counter
 * on OnChange and compare it after edits to the object or to the parts nested in it. Picture file
 * reading is checked partly in a child process, because what an earlier test loaded would
 * otherwise stay in the process.
 */
#include "KVTestSupport.h"
#include "uikit/f_MenuBarOptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace menubar_graphics_test {

using namespace f_MenuBarOptions;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// A new QImage has undefined pixels, so the fill is needed before a test can treat every non-white
// pixel as painted.
QImage whiteCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// Bounding box of the pixels that are not white, as a TRect (exclusive right and bottom).
TRect paintedBox(const QImage& image, QRgb only = 0)
{
    // The box starts inverted, so the first painted pixel sets all four edges. A canvas with no
    // matching pixel returns these start values, which match none of the boxes the tests expect.
    TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Zero means that any colour but white counts. It cannot clash with a real filter
            // colour made by qRgb, since that sets the alpha byte to 255.
            if (pixel == kWhite || (only && pixel != only))
                continue;
            // The added 1 makes the right and bottom edges exclusive: a single pixel at (7, 7)
            // gives {7, 7, 8, 8}.
            box = {qMin(box.Left, x), qMin(box.Top, y), qMax(box.Right, x + 1),
                   qMax(box.Bottom, y + 1)};
        }
    return box;
}

// Counts over the half-open range from..to, so the full count for a row equals to - from.
int countInRow(const QImage& image, int y, QRgb color, int from, int to)
{
    int count = 0;
    for (int x = from; x < to; ++x)
        count += image.pixel(x, y) == color;
    return count;
}

} // namespace

// Each style is drawn 3 pixels wide on a 40 by 40 canvas. The ink must then lie in rows and
// columns 0 to 2 and 37 to 39, and the returned rectangle tells whether room was taken for the
// border.
TEST(MenuBarGraphics, BorderStylesDrawStripsLinesOrNothing)
{
    const QRgb black = qRgb(0, 0, 0);
    struct Case
    {
        TPenStyle style;
        bool drawn;
        bool gaps; // dashed rows have white pixels between the dashes
    } cases[] = {{psSolid, true, false}, {psDash, true, true}, {psClear, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        TBorder border;
        border.SetWidth(3);
        border.SetStyle(c.style);
        border.SetColor(clBlack);
        QImage image = whiteCanvas(40, 40);
        TRect inner;
        {
            QPainter painter(&image);
            inner = border.Draw(&painter, {0, 0, 40, 40});
        }
        // ContentRect does not look at the style: a clear border still insets by its width here,
        // while Draw returns the whole rectangle for it. Layout code and drawing code therefore
        // get different answers for psClear.
        EXPECT_EQ(border.ContentRect({0, 0, 40, 40}), (TRect{3, 3, 37, 37}));
        if (!c.drawn) {
            EXPECT_EQ(inner, (TRect{0, 0, 40, 40}));
            EXPECT_EQ(countInRow(image, 0, black, 0, 40), 0);
            continue;
        }
        EXPECT_EQ(inner, (TRect{3, 3, 37, 37}));
        for (int row : {0, 1, 2, 37, 38, 39}) {
            // Columns 3 to 36 leave out the corners, where the vertical strips also put ink. That
            // makes 34 pixels, all black for a solid line and fewer for a dashed one.
            const int inked = countInRow(image, row, black, 3, 37);
            EXPECT_GT(inked, 0) << "row " << row;
            if (c.gaps)
                EXPECT_LT(inked, 34) << "row " << row;
            else
                EXPECT_EQ(inked, 34) << "row " << row;
        }
        // Columns are only required to hold some ink between the corners, for the solid and the
        // dashed style alike.
        for (int column : {0, 1, 2, 37, 38, 39}) {
            int inked = 0;
            for (int y = 3; y < 37; ++y)
                inked += image.pixel(column, y) == black;
            EXPECT_GT(inked, 0) << "column " << column;
        }
        EXPECT_EQ(countInRow(image, 3, black, 3, 37), 0); // nothing inside the border
        EXPECT_EQ(image.pixel(20, 20), kWhite);
    }
}

TEST(MenuBarGraphics, WideBorderOnSmallRectGivesInvertedContent)
{
    TBorder border;
    border.SetWidth(8);
    // The inset is not clamped: left becomes 0 + 8 = 8 and right 10 - 8 = 2, so the result is
    // inverted. Callers have to cope with a right edge smaller than the left one.
    EXPECT_EQ(border.ContentRect({0, 0, 10, 10}), (TRect{8, 8, 2, 2}));
    EXPECT_EQ(border.ContentRect({5, 5, 5, 9}), (TRect{5, 5, 5, 9})); // empty stays as it is
    // With two sides switched on only those edges move: left 0 + 8 = 8 and bottom 10 - 8 = 2,
    // while top and right stay.
    border.SetBorderSides(sdLeft | sdBottom);
    EXPECT_EQ(border.ContentRect({0, 0, 10, 10}), (TRect{8, 0, 10, 2}));
    // The width per axis sums the sides that are on, which is one side of 8 on each axis here.
    EXPECT_EQ(BorderWidthX(&border), 8);
    EXPECT_EQ(BorderWidthY(&border), 8);
    EXPECT_EQ(DeflateByBorder({0, 0, 10, 10}, &border), (TRect{8, 0, 10, 2}));
    // Inflating undoes deflating exactly, even from an inverted rectangle, because neither step
    // clamps.
    EXPECT_EQ(InflateByBorder({8, 0, 10, 2}, &border), (TRect{0, 0, 10, 10}));
    // A null border counts as no border and leaves the rectangle alone.
    EXPECT_EQ(DeflateByBorder({1, 2, 3, 4}, nullptr), (TRect{1, 2, 3, 4}));
}

TEST(MenuBarGraphics, RectangleHelpers)
{
    // Mode 1 centres and mode 2 aligns to the far edge, keeping the size and the other axis: (25 -
    // 10) / 2 = 7 after integer division, and 25 - 10 = 15.
    EXPECT_EQ(AlignRectHorz({0, 0, 25, 25}, {0, 0, 10, 10}, 1), (TRect{7, 0, 17, 10}));
    EXPECT_EQ(AlignRectHorz({0, 0, 25, 25}, {0, 0, 10, 10}, 2), (TRect{15, 0, 25, 10}));
    // The inner rectangle is taller than the outer one, so the offset is negative: (4 - 9) / 2
    // gives -2, not -3, and the bottom is -2 + 9 = 7.
    EXPECT_EQ(AlignRectVert({0, 0, 4, 4}, {0, 0, 10, 9}, 1), (TRect{0, -2, 10, 7})); // toward zero
    // The right and bottom edges count as inside here, unlike the exclusive edges that paintedBox
    // returns.
    EXPECT_TRUE(PointInRect({0, 0, 10, 10}, {10, 10}));
    EXPECT_FALSE(PointInRect({0, 0, 10, 10}, {11, 5}));
    TMargins margins;
    // The arguments run left, top, right, bottom, so the 20 by 20 rectangle shrinks to 20 - 3 = 17
    // and 20 - 4 = 16 on its far edges.
    margins.SetAll(1, 2, 3, 4);
    EXPECT_EQ(DeflateByMargins({0, 0, 20, 20}, &margins), (TRect{1, 2, 17, 16}));
    EXPECT_EQ(InflateByMargins({1, 2, 17, 16}, &margins), (TRect{0, 0, 20, 20}));
    // The width adds left and right, 1 + 3 = 4. Null margins count as zero.
    EXPECT_EQ(MarginsWidth(&margins), 4);
    EXPECT_EQ(MarginsHeight(nullptr), 0);
}

TEST(MenuBarGraphics, UpdateBracketFoldsChangesAndChainsReachTheOwner)
{
    TGraphicContainer layer;
    int changes = 0;
    layer.OnChange = [&] { ++changes; };

    // Inside the bracket the layer's own setters and the edit of its nested border are held back,
    // and EndUpdate reports them as one change.
    layer.BeginUpdate();
    layer.SetColor(clRed);
    layer.SetSize(10);
    layer.Border()->SetWidth(2);
    EXPECT_EQ(changes, 0);
    layer.EndUpdate();
    EXPECT_EQ(changes, 1);

    layer.SetColor(clRed); // same value: no change
    EXPECT_EQ(changes, 1);
    layer.Margins()->SetLeft(4);
    // The picture sits two levels below the layer, yet its edit arrives exactly once. With the
    // margin edit before it, the count goes from 1 to 3.
    layer.BackgroundImage()->Picture()->SetGraphic(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_EQ(changes, 3);
}

TEST(MenuBarGraphics, AssignCopiesBetweenRelatedClassesOnly)
{
    TMargins margins;
    margins.SetAll(1, 2, 3, 4);
    TPadding padding;
    int changes = 0;
    padding.OnChange = [&] { ++changes; };
    // Four fields change but the listener hears of it once.
    padding.Assign(margins);
    EXPECT_EQ((TRect{padding.Left(), padding.Top(), padding.Right(), padding.Bottom()}),
              (TRect{1, 2, 3, 4}));
    EXPECT_EQ(changes, 1);

    TBorder border;
    border.SetWidth(5);
    TMargins untouched;
    // A border is not related to margins, so the assignment is silently ignored and the margins
    // stay at zero.
    untouched.Assign(border);
    EXPECT_EQ(untouched.Left() + untouched.Top() + untouched.Right() + untouched.Bottom(), 0);

    TGraphicLayer source;
    source.SetColor(clRed);
    source.Border()->SetWidth(3);
    source.Padding()->SetTop(6);
    TGraphicContainer target; // a descendant takes the layer part
    target.Assign(source);
    EXPECT_EQ(target.Color(), clRed);
    EXPECT_EQ(target.Border()->Width(), 3);
    EXPECT_EQ(target.Padding()->Top(), 6);
}

TEST(MenuBarGraphics, PicturePlacement)
{
    const QRgb red = qRgb(255, 0, 0);
    // Expected boxes follow from the sizes. Centring 10 in 25 starts at 7. A 40 by 20 picture in
    // 100 by 30 scales by 30 / 20 = 1.5 to 60 by 30, and in 100 by 80 by 100 / 40 = 2.5 to 100 by
    // 50. Stretching along x keeps the height of 10, which is centred in 30 at offset 10.
    struct Case
    {
        const char* name;
        QSize picture;
        TRect rect;
        TStretchEffect stretch;
        TRepeatEffect repeat;
        THorzAlign horz;
        TVertAlign vert;
        TRect expected;
    } cases[] = {
        {"centred", {10, 10}, {0, 0, 25, 25}, seNone, reNone, haCenter, vaCenter, {7, 7, 17, 17}},
        {"bottom right, offset rect",
         {10, 10},
         {5, 5, 30, 30},
         seNone,
         reNone,
         haRight,
         vaBottom,
         {20, 20, 30, 30}},
        {"proportional, limited by height",
         {40, 20},
         {0, 0, 100, 30},
         seStretchProportional,
         reNone,
         haLeft,
         vaTop,
         {0, 0, 60, 30}},
        {"proportional, limited by width",
         {40, 20},
         {0, 0, 100, 80},
         seStretchProportional,
         reNone,
         haLeft,
         vaTop,
         {0, 0, 100, 50}},
        {"stretch x, centred vertically",
         {10, 10},
         {0, 0, 50, 30},
         seStretchX,
         reNone,
         haLeft,
         vaCenter,
         {0, 10, 50, 20}},
        {"stretch all",
         {10, 10},
         {3, 4, 33, 24},
         seStretchAll,
         reNone,
         haLeft,
         vaTop,
         {3, 4, 33, 24}},
        {"tiles stay inside the rect",
         {16, 8},
         {2, 2, 42, 12},
         seNone,
         reRepeatAll,
         haLeft,
         vaTop,
         {2, 2, 42, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(red);
        // The canvas is larger than every case's rectangle, so paint that spills over the right or
        // bottom edge shows up in the box.
        QImage canvas = whiteCanvas(120, 100);
        {
            QPainter painter(&canvas);
            // DrawPicture takes vertical before horizontal alignment and repeat before stretch,
            // the reverse of the field order in Case.
            DrawPicture(&painter, &picture, c.rect, c.vert, c.horz, c.repeat, c.stretch);
        }
        EXPECT_EQ(paintedBox(canvas), c.expected);
    }
}

TEST(MenuBarGraphics, RepeatXTilesFromTheLeftAndClipsTheLast)
{
    // A 16-pixel tile whose first column is blue marks where each tile starts.
    const QRgb blue = qRgb(0, 0, 255);
    QImage tile(16, 6, QImage::Format_RGB32);
    tile.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 6; ++y)
        tile.setPixel(0, y, blue);
    QImage canvas = whiteCanvas(80, 20);
    {
        QPainter painter(&canvas);
        // The rectangle is 40 pixels wide, so tiles start at 10, 26 and 42 and the third is cut
        // after 8 pixels at x = 50. Repeating along x only leaves a single row of tiles, 6 pixels
        // high.
        DrawPicture(&painter, &tile, {10, 0, 50, 20}, vaTop, haLeft, reRepeatX, seNone);
    }
    QList<int> starts;
    // The scan covers the whole canvas width, so a tile that starts outside the rectangle would be
    // found too.
    for (int x = 0; x < 80; ++x)
        if (canvas.pixel(x, 0) == blue)
            starts << x;
    EXPECT_EQ(starts, (QList<int>{10, 26, 42}));
    EXPECT_EQ(paintedBox(canvas), (TRect{10, 0, 50, 6}));
}

TEST(MenuBarGraphics, PictureLayerDrawsItsPictureWithoutReportingAChange)
{
    TBackgroundImage layer;
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 255));
    TPicture source;
    source.SetGraphic(picture);
    layer.SetPicture(source);
    layer.SetTransparent(false);
    int changes = 0;
    // The counter is attached after the setup, so it sees only what drawing itself reports.
    layer.OnChange = [&] { ++changes; };
    QImage canvas = whiteCanvas(10, 10);
    {
        QPainter painter(&canvas);
        layer.Draw(&painter, {2, 2, 10, 10});
        // A null painter is accepted and must not report a change either.
        layer.Draw(nullptr, {2, 2, 10, 10});
    }
    EXPECT_EQ(paintedBox(canvas), (TRect{2, 2, 6, 6}));
    EXPECT_EQ(changes, 0);
    layer.Picture()->SetGraphic(QImage()); // the picture's own change still reaches the layer
    EXPECT_EQ(changes, 1);
}

TEST(MenuBarGraphics, PicturesOfOneUnchangedFileShareOneDecodingAndAChangedFileIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    // The modification time is set by hand, so the test does not depend on how fast it runs or how
    // fine the file system's clock is. An ASSERT in the lambda leaves only the lambda, not the
    // test.
    const auto writePicture = [&](QRgb color, int size, const QDateTime& modified) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path));
        QFile file(path);
        // ReadWrite does not truncate, so the saved picture survives being opened just to set its
        // time.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-60);
    writePicture(qRgba(0, 0, 255, 255), 4, first);
    TPicture normal, focused;
    ASSERT_TRUE(normal.LoadFromFile(path));
    ASSERT_TRUE(focused.LoadFromFile(path));
    // Equal addresses prove that both pictures share one pixel buffer. constBits is needed, since
    // bits() would detach a shared image and give it a copy of its own.
    EXPECT_EQ(normal.Graphic().constBits(), focused.Graphic().constBits());

    // Rewritten with another picture of the same size: the new time alone tells it apart.
    writePicture(qRgba(255, 0, 0, 255), 4, first.addSecs(1));
    TPicture after;
    ASSERT_TRUE(after.LoadFromFile(path));
    EXPECT_EQ(after.Graphic().pixel(0, 0), qRgba(255, 0, 0, 255));
    // The picture loaded earlier keeps its blue pixels; rereading the file does not reach into
    // images already handed out.
    EXPECT_EQ(normal.Graphic().pixel(0, 0), qRgba(0, 0, 255, 255));

    // Same time, another file size.
    const qint64 sizeBefore = QFileInfo(path).size();
    writePicture(qRgba(0, 255, 0, 255), 64, first.addSecs(1));
    // Guards the premise of this step: with the time unchanged, the file size is the only
    // difference left to notice.
    ASSERT_NE(QFileInfo(path).size(), sizeBefore);
    ASSERT_TRUE(after.LoadFromFile(path));
    EXPECT_EQ(after.Graphic().size(), QSize(64, 64));

    // A file that is gone or not a picture leaves the graphic as it was.
    QFile::remove(path);
    EXPECT_FALSE(after.LoadFromFile(path));
    // Opening for writing creates an empty file, so this second failure comes from the content
    // rather than from a missing file.
    QFile(path).open(QIODevice::WriteOnly);
    EXPECT_FALSE(after.LoadFromFile(path));
    EXPECT_EQ(after.Graphic().size(), QSize(64, 64));
}

// Run by the case below in a fresh process of its own, where no image has been read before: the
// folder with the pictures is its last argument.
TEST(MenuBarGraphicsChild, DISABLED_ReadsPictureFilesWithoutLoadingTheImagePlugins)
{
    const QString folder = QCoreApplication::arguments().last();
    const QImage png = DecodedPictureFile(folder + QStringLiteral("/icon.png"));
    EXPECT_EQ(png.size(), QSize(5, 3));
    EXPECT_EQ(png.pixel(0, 0), qRgba(0, 0, 255, 255));
    // The process's memory map lists the libraries it has loaded. It is read before the second
    // file is decoded, so only the png can be the cause of an entry.
    EXPECT_FALSE(KVTest::readFile(QStringLiteral("/proc/self/maps")).contains("/imageformats/"))
        << "a png file loaded the image plug-ins";
    // A file whose content is of another kind than its name says is read all the same.
    const QImage mislabelled = DecodedPictureFile(folder + QStringLiteral("/photo.png"));
    // JPEG compression need not keep exact colours, so only the size is compared.
    EXPECT_EQ(mislabelled.size(), QSize(6, 4));
}

TEST(MenuBarGraphics, PictureFilesAreReadByTheirSuffixsFormatAndOtherwiseByTheirContent)
{
    QTemporaryDir dir;
    QImage icon(5, 3, QImage::Format_ARGB32);
    icon.fill(qRgba(0, 0, 255, 255));
    ASSERT_TRUE(icon.save(dir.filePath(QStringLiteral("icon.png"))));
    QImage photo(6, 4, QImage::Format_RGB32);
    photo.fill(qRgb(200, 10, 10));
    // The explicit format overrides the suffix, which gives JPEG content under a png name.
    ASSERT_TRUE(photo.save(dir.filePath(QStringLiteral("photo.png")), "JPG"));
    EXPECT_EQ(
        KVTest::runTestInChild(QStringLiteral("MenuBarGraphicsChild.DISABLED_"
                                              "ReadsPictureFilesWithoutLoadingTheImagePlugins"),
                               {dir.path()}),
        0);
}

TEST(MenuBarOptions, NewStylesHaveTheirStateColoursAndOnePixelBorders)
{
    TMenuStyles styles;
    const TColor expected[5] = {clMenu, clBtnFace, clGradientInactiveCaption,
                                clGradientActiveCaption, clGradientActiveCaption};
    for (int state = 0; state < 5; ++state) {
        const TMenuStyle* style = styles.ByState(state);
        // Stops the test before the null pointer would be used below.
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->Color(), expected[state]);
        EXPECT_EQ(style->Border()->Width(), 1);
        EXPECT_EQ(style->Border()->Color(), clInactiveBorder);
        EXPECT_EQ(style->Size(), 48);
        EXPECT_EQ(style->SubMenuSign()->Size(), 8);
        EXPECT_TRUE(style->Title()->Transparent());
    }
    // Valid states are 0 to 4. Anything outside gives null, so callers must check the result
    // before using it.
    EXPECT_EQ(styles.ByState(5), nullptr);
    EXPECT_EQ(styles.ByState(-1), nullptr);

    TMenuContainer container;
    EXPECT_EQ(container.Width(), 200);
    EXPECT_EQ(container.Height(), 100);
    EXPECT_EQ(container.PopupPosion(), ppRightDown);
    EXPECT_EQ(container.VertScrollBar()->Size(), 20);
    EXPECT_EQ(container.VertScrollBar()->State(), sbsDisabled);
    EXPECT_EQ(container.Divider()->Size(), 16);
    EXPECT_EQ(container.Divider()->DividerPosion(), dpEnd);
}

TEST(MenuBarOptions, DeepEditsReachTheOwnerAndPlainValuesDoNot)
{
    TMenuContainer container;
    TMenuStyles styles;
    int containerChanges = 0;
    int styleChanges = 0;
    container.OnChange = [&] { ++containerChanges; };
    styles.OnChange = [&] { ++styleChanges; };

    // Each edit is made two or three objects below the owner and must be reported there once,
    // giving 3.
    styles.NormalStyle()->Title()->Font()->SetSize(14);
    styles.NormalStyle()->SubMenuSign()->SetSize(12);
    styles.ExpandedStyle()->Icon()->IconImage()->SetHorzAlign(haRight);
    EXPECT_EQ(styleChanges, 3);

    container.VertScrollBar()->DownStyle()->Slider()->SetColor(clRed);
    container.Constraints()->SetMaxWidth(300);
    container.SetMultiSelect(true);
    EXPECT_EQ(containerChanges, 3);
    // These setters store their value without notifying, so the count stays at 3. Code that relies
    // on OnChange does not hear of them.
    container.SetAutoPopup(false);
    container.SetPopupPosion(ppDownLeft);
    container.SetDeepCollapse(true);
    container.VertScrollBar()->SetIncrement(30);
    container.VertScrollBar()->SetScrollBarPosition(vpLeft);
    EXPECT_EQ(containerChanges, 3);
}

TEST(MenuBarOptions, AssignmentRules)
{
    TMenuContainer source;
    source.SetAutoWidth(false);
    source.SetAutoHeight(true);
    source.SetDisplayStyle(dsPopup);
    source.SetAutoHide(true);
    source.Divider()->SetDividerPosion(dpBegin);
    source.Divider()->SetSize(4);
    source.VertScrollBar()->SetIncrement(17);
    TMenuContainer target;
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    target.Assign(source);
    EXPECT_FALSE(target.AutoWidth());
    EXPECT_TRUE(target.AutoHeight());
    EXPECT_EQ(target.DisplayStyle(), dsPopup);
    EXPECT_FALSE(target.AutoHide()); // not copied
    EXPECT_EQ(target.Divider()->Size(), 4);
    EXPECT_EQ(target.Divider()->DividerPosion(), dpEnd); // a divider's position stays
    EXPECT_EQ(target.VertScrollBar()->Increment(), 17);
    // The copied values and nested parts are reported together as one change.
    EXPECT_EQ(changes, 1);

    // A scroll bar's state styles: the one set is copied, one left default makes the other
    // side's own default again.
    TVertScrollBar styled;
    styled.DownStyle()->Slider()->SetColor(clRed);
    TVertScrollBar copy;
    copy.FocusedStyle()->Slider()->SetColor(clWhite);
    copy.Assign(styled);
    EXPECT_EQ(copy.DownStyle()->Slider()->Color(), clRed);
    // The expected colour is read from a fresh scroll bar, so the check holds whatever the default
    // is.
    EXPECT_EQ(copy.FocusedStyle()->Slider()->Color(),
              TVertScrollBar().FocusedStyle()->Slider()->Color());

    TSubMenuSign hidden;
    hidden.SetVisible(false);
    TSubMenuSign sign;
    sign.Assign(hidden);
    EXPECT_FALSE(sign.Visible());

    TMenuTitle title;
    title.Font()->SetName("WenQuanYi Micro Hei");
    title.Font()->SetBold(true);
    title.SetAlignment(taCenter);
    TMenuStyle style;
    // Assigning a title carries its font along, so the name and bold flag arrive together with the
    // alignment.
    style.Title()->Assign(title);
    EXPECT_EQ(style.Title()->Font()->Name(), "WenQuanYi Micro Hei");
    EXPECT_TRUE(style.Title()->Font()->Bold());
    EXPECT_EQ(style.Title()->Alignment(), taCenter);

    TDefaultMenuStyles defaults;
    defaults.SetHereditary(false);
    defaults.FocusedStyle()->SetColor(clRed);
    TMenuStyles plain;
    // The plain styles take the state styles from the default ones. The Hereditary flag is checked
    // separately, between two objects of the class that has it.
    plain.Assign(defaults);
    EXPECT_EQ(plain.FocusedStyle()->Color(), clRed);
    TDefaultMenuStyles other;
    other.Assign(defaults);
    EXPECT_FALSE(other.Hereditary());
}

} // namespace menubar_graphics_test
