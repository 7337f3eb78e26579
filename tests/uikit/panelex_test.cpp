#include "KVTestSupport.h"

#include "uikit/vundPanelEx.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace panelex_test {

using namespace vundPanelEx;
using VundSclBar::TVundScrollBarView;

namespace {

struct PictureCase
{
    QSize picture;
    TVundPictureOptions options;
    QSize area;
    QRect expected;
};

// A form of a known colour holding panels, shown offscreen.
struct PanelForm
{
    QWidget form;
    explicit PanelForm(const QColor& colour = QColor(255, 0, 0))
    {
        form.setAutoFillBackground(true);
        QPalette palette = form.palette();
        palette.setColor(QPalette::Window, colour);
        form.setPalette(palette);
        form.resize(420, 260);
    }
    void show()
    {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

QColor pixelOf(TVundCustomPanelEx* panel, QPoint at)
{
    return panel->RenderPanel().pixelColor(at);
}

} // namespace

TEST(PanelEx, PictureRectTable)
{
    const PictureCase cases[] = {
        // Wider than the panel, kept in proportion and centred.
        {{200, 100}, poProportional | poCenter, {100, 100}, QRect(0, 25, 100, 50)},
        {{200, 100}, 0, {100, 100}, QRect(0, 0, 200, 100)},
        {{50, 50}, poCenter, {100, 100}, QRect(25, 25, 50, 50)},
        {{50, 50}, poStretch, {100, 80}, QRect(0, 0, 100, 80)},
        {{50, 50}, poTile, {100, 80}, QRect(0, 0, 100, 80)},
        // Tall: the height fills, the width follows.
        {{100, 200}, poProportional, {100, 100}, QRect(0, 0, 50, 100)},
        // Smaller than the panel: proportional alone leaves it as it is.
        {{50, 20}, poProportional, {100, 100}, QRect(0, 0, 50, 20)},
        // Wide but the height runs out first.
        {{300, 100}, poProportional | poCenter, {100, 20}, QRect(20, 0, 60, 20)},
        {{100, 300}, poProportional | poStretch, {20, 100}, QRect(0, 0, 20, 60)},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(PictureRect(c.picture, c.options, c.area), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " options " << int(c.options);
}

TEST(PanelEx, FramesAndPaddingNarrowTheClientArea)
{
    TVundCustomPanelEx panel;
    panel.resize(100, 60);
    panel.SetBorderOuter(fsFlat);
    panel.SetBorderInner(fsRaised);
    EXPECT_EQ(panel.contentsRect(), QRect(3, 3, 94, 54));
    panel.SetBorderOuter(fsStatus);
    panel.SetBevelWidth(4);
    EXPECT_EQ(panel.contentsRect(), QRect(6, 6, 88, 48));
    panel.SetBorderSides(f_MenuBarGraphics::sdLeft);
    panel.Padding()->SetAll(1, 2, 3, 4);
    EXPECT_EQ(panel.contentsRect(), QRect(7, 2, 90, 54));
    EXPECT_EQ(panel.AdjustClientRect(panel.rect()), panel.contentsRect());
}

TEST(PanelEx, FillCaptionTransparencyAndBlendAreGrabbed)
{
    PanelForm f;
    auto* plain = new TVundCustomPanelEx(&f.form);
    plain->setGeometry(10, 10, 120, 60);
    plain->SetCaption(QStringLiteral("默认面板"));
    auto* clear = new TVundCustomPanelEx(&f.form);
    clear->setGeometry(140, 10, 120, 60);
    clear->SetCaption(QStringLiteral("看不见"));
    clear->SetBorderOuter(fsFlat);
    clear->SetTransparent(true);
    auto* half = new TVundCustomPanelEx(&f.form);
    half->setGeometry(270, 10, 120, 60);
    half->SetColor(Qt::white);
    half->SetTransparent(true);
    half->SetTransparentValue(128);
    auto* gradient = new TVundCustomPanelEx(&f.form);
    gradient->setGeometry(10, 90, 120, 60);
    gradient->SetUseGradients(true);
    gradient->SetGradientColorStart(QColor(0, 0, 255));
    gradient->SetGradientColorStop(QColor(255, 255, 255));
    gradient->SetBorderOuter(fsRaised);
    auto* grid = new TVundCustomPanelEx(&f.form);
    grid->setGeometry(140, 90, 120, 60);
    grid->SetShowGrid(true);
    grid->SetGridStyle(gsSolidLines);
    grid->SetGridColor(QColor(0, 128, 0));
    auto* picture = new TVundCustomPanelEx(&f.form);
    picture->setGeometry(270, 90, 100, 100);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 200));
    picture->SetBackgroundOptions(poProportional | poCenter);
    picture->SetBackgroundPicture(image);
    f.show();

    // The default panel: button-face fill, the caption dark around the centre.
    EXPECT_EQ(pixelOf(plain, {2, 2}), QColor(240, 240, 240));
    const QImage plainLook = plain->RenderPanel();
    int dark = 0;
    for (int x = 30; x < 90; ++x)
        dark += plainLook.pixelColor(x, 30).lightness() < 128;
    EXPECT_GT(dark, 0);
    // Fully transparent: the form's red and the frame only (button shadow lightened by the
    // default adjustment of 30), no caption.
    EXPECT_EQ(pixelOf(clear, {60, 30}), QColor(255, 0, 0));
    EXPECT_EQ(pixelOf(clear, {0, 30}), QColor(190, 190, 190));
    // Half: white blended over red, 128 / 255 of the way.
    EXPECT_EQ(pixelOf(half, {60, 30}), QColor(255, 128, 128));
    // The grid: every 8th pixel from 7 on.
    EXPECT_EQ(pixelOf(grid, {7, 30}), QColor(0, 128, 0));
    EXPECT_EQ(pixelOf(grid, {8, 30}), QColor(240, 240, 240));
    // The picture at (0, 25)-(100, 75); above it the form shows through.
    EXPECT_EQ(pixelOf(picture, {50, 50}), QColor(0, 0, 200));
    EXPECT_EQ(pixelOf(picture, {50, 10}), QColor(255, 0, 0));
    EXPECT_EQ(pixelOf(picture, {50, 80}), QColor(255, 0, 0));

    ASSERT_TRUE(f.form.grab().save(KVTest::outputFolder() + QStringLiteral("panelex.png")));
}

// A grid step of nothing (or less) draws no lines across that axis; the other axis keeps its
// lines every step.
TEST(PanelEx, AGridStepOfNothingDrawsNoLinesAcrossItsAxis)
{
    const QColor grey(240, 240, 240);
    const QColor green(0, 128, 0);
    const struct
    {
        int xStep, yStep;
        QPoint vertical, horizontal; // a pixel of each kind of line, where there is one
        QColor verticalColour, horizontalColour;
    } cases[] = {
        {10, 0, {9, 30}, {20, 9}, green, grey},
        {0, 10, {9, 30}, {20, 9}, grey, green},
        {-3, 10, {2, 30}, {20, 9}, grey, green},
        {10, -3, {9, 30}, {20, 2}, green, grey},
    };
    for (const auto& c : cases) {
        TVundCustomPanelEx panel;
        panel.resize(120, 60);
        panel.SetShowGrid(true);
        panel.SetGridStyle(gsSolidLines);
        panel.SetGridColor(green);
        panel.SetGridXSize(c.xStep);
        panel.SetGridYSize(c.yStep);
        EXPECT_EQ(pixelOf(&panel, c.vertical), c.verticalColour) << c.xStep << " x " << c.yStep;
        EXPECT_EQ(pixelOf(&panel, c.horizontal), c.horizontalColour) << c.xStep << " x " << c.yStep;
    }
}

TEST(PanelEx, BorderBandLiesInsideThePanelAroundItsFrames)
{
    PanelForm f;
    auto* panel = new TVundCustomPanelEx(&f.form);
    panel->setGeometry(10, 10, 100, 60);
    panel->SetColor(QColor(0, 0, 255));
    panel->SetFlatColor(QColor(0, 200, 0));
    panel->SetFlatColorAdjustment(0);
    panel->SetBorderOuter(fsFlat);
    panel->SetBorderWidth(3);
    f.show();
    EXPECT_EQ(panel->contentsRect(), QRect(4, 4, 92, 52));
    const QImage look = panel->RenderPanel();
    for (const QPoint at : {QPoint(0, 0), QPoint(2, 30), QPoint(99, 59), QPoint(50, 57)})
        EXPECT_EQ(look.pixelColor(at), QColor(0, 0, 255)) << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(3, 30), QPoint(50, 3), QPoint(96, 30), QPoint(50, 56)})
        EXPECT_EQ(look.pixelColor(at), QColor(0, 200, 0)) << at.x() << "," << at.y();
    panel->SetBorderWidth(0);
    EXPECT_EQ(panel->contentsRect(), QRect(1, 1, 98, 58));
    EXPECT_EQ(panel->RenderPanel().pixelColor(0, 30), QColor(0, 200, 0));
}

TEST(PanelEx, TheFlatFrameTakesItsColourShiftedByTheAdjustment)
{
    struct Case
    {
        QColor flat;
        int adjustment;
        QColor drawn;
    };
    const Case cases[] = {
        {QColor(160, 160, 160), 30, QColor(190, 190, 190)},
        {QColor(0, 200, 0), 0, QColor(0, 200, 0)},
        // Each channel stays within 0..255.
        {QColor(10, 240, 128), 30, QColor(40, 255, 158)},
        {QColor(10, 240, 128), -50, QColor(0, 190, 78)},
    };
    PanelForm f;
    auto* panel = new TVundCustomPanelEx(&f.form);
    panel->setGeometry(10, 10, 100, 40);
    panel->SetBorderOuter(fsFlat);
    f.show();
    EXPECT_EQ(panel->FlatColorAdjustment(), 30);
    for (const Case& c : cases) {
        panel->SetFlatColor(c.flat);
        panel->SetFlatColorAdjustment(c.adjustment);
        const QImage look = panel->RenderPanel();
        EXPECT_EQ(look.pixelColor(0, 20), c.drawn)
            << c.flat.name().toStdString() << " " << c.adjustment;
        EXPECT_EQ(look.pixelColor(99, 20), c.drawn);
        // Only the frame: the fill keeps the panel's colour.
        EXPECT_EQ(look.pixelColor(50, 20), QColor(240, 240, 240));
    }
}

TEST(PanelEx, AThemeAwareGradientTakesTheThemesCaptionColours)
{
    PanelForm f;
    auto* panel = new TVundCustomPanelEx(&f.form);
    panel->setGeometry(10, 10, 100, 40);
    panel->SetUseGradients(true);
    panel->SetGradientColorStart(QColor(255, 0, 0));
    panel->SetGradientColorStop(QColor(255, 0, 0));
    f.show();
    ASSERT_TRUE(f_MenuBarGraphics::VisualThemesEnabled());
    EXPECT_TRUE(panel->ThemeAware());
    const QImage themed = panel->RenderPanel();
    // From the inactive caption text's colour on the left to the inactive caption's on the right.
    EXPECT_LT(qAbs(themed.pixelColor(0, 20).red() - 67), 8);
    EXPECT_LT(qAbs(themed.pixelColor(99, 20).blue() - 219), 8);
    ASSERT_TRUE(f.form.grab().save(KVTest::outputFolder() + QStringLiteral("panelex_theme.png")));
    panel->SetThemeAware(false);
    EXPECT_EQ(panel->RenderPanel().pixelColor(50, 20), QColor(255, 0, 0));
}

TEST(PanelEx, BlendRoundsHalvesToEvenAndZeroIsTheBackground)
{
    QImage work(2, 1, QImage::Format_RGB32);
    work.setPixelColor(0, 0, QColor(200, 0, 255));
    work.setPixelColor(1, 0, QColor(10, 10, 10));
    QImage under(2, 1, QImage::Format_RGB32);
    under.fill(QColor(100, 255, 0));
    QImage blended = work;
    BlendImages(blended, under, 128);
    // (128 × 200 + 127 × 100) / 255 = 150.2; (127 × 255) / 255 = 127; 128 × 255 / 255 = 128.
    EXPECT_EQ(blended.pixelColor(0, 0), QColor(150, 127, 128));
    BlendImages(work, under, 0);
    EXPECT_EQ(work.pixelColor(1, 0), QColor(100, 255, 0));

    // Over a wider background each pixel is blended once, the first of the second row too.
    QImage rows(2, 2, QImage::Format_RGB32);
    rows.fill(QColor(200, 0, 255));
    QImage wider(3, 2, QImage::Format_RGB32);
    wider.fill(QColor(100, 255, 0));
    BlendImages(rows, wider, 128);
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        EXPECT_EQ(rows.pixelColor(at), QColor(150, 127, 128)) << at.x() << "," << at.y();
}

TEST(PanelEx, EnablingAgainRestoresOnlyTheChildrenThatWereEnabled)
{
    TVundCustomPanelEx panel;
    auto* a = new QLabel(&panel);
    auto* b = new QLabel(&panel);
    auto* off = new QLabel(&panel);
    off->setEnabled(false);
    panel.setEnabled(false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    panel.setEnabled(true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(off->isEnabled());
}

TEST(PanelEx, AttachedVerticalBarShowsOnOverflowAndScrollsTheChildren)
{
    PanelForm f(QColor(255, 255, 255));
    auto* panel = new TVundCustomPanelEx(&f.form);
    panel->setGeometry(10, 10, 200, 100);
    auto* child = new QLabel(QStringLiteral("行"), panel);
    child->setGeometry(0, 0, 50, 80);
    auto* bar = new TVundScrollBarView(&f.form);
    bar->setGeometry(212, 10, 16, 100);
    f.show();

    bar->setEnabled(false);
    panel->SetVScrollBar(bar);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_FALSE(bar->isVisible()); // the content fits

    child->setGeometry(0, 0, 50, 150); // moving a child alone does not update the bar
    EXPECT_FALSE(bar->isVisible());
    panel->resize(200, 99);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->Max(), 149);
    EXPECT_EQ(bar->PageSize(), 99);
    EXPECT_EQ(bar->Position(), 0) << "the bar comes with the children where they were";
    EXPECT_EQ(child->y(), 0);

    bar->SetPosition(30);
    EXPECT_EQ(child->y(), -30);
    bar->SetPosition(10);
    EXPECT_EQ(child->y(), -10);

    // Growing while the children still overflow: the room gained below shows what was above.
    bar->SetPosition(30);
    panel->resize(200, 130);
    EXPECT_EQ(child->y(), 0);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_TRUE(bar->isVisible());
    panel->resize(200, 99);
    bar->SetPosition(10);

    // Growing so that the content fits scrolls the children back to the top and hides the bar.
    panel->resize(200, 200);
    EXPECT_EQ(child->y(), 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->Position(), 0);

    // The bar goes and comes with its panel.
    panel->resize(200, 99);
    ASSERT_TRUE(bar->isVisible());
    panel->hide();
    EXPECT_FALSE(bar->isVisible());
    panel->show();
    EXPECT_TRUE(bar->isVisible());
}

} // namespace panelex_test
