/*
 * Checks picture buttons and a multi-state picture control: how their images are placed, stretched
 * and faded, and how mouse input moves them between states. Small images of one colour stand for
 * the pictures, so a single pixel tells which one was drawn. Helper functions are tested on bare
 * images; the controls are either rendered off screen onto a transparent image or shown in a host
 * window and clicked. Some events are sent straight to the control, others through the window,
 * where delivery by position matters.
 */
#include "KVTestSupport.h"

#include "uikit/f_VundImageButton.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// ARGB32 keeps the alpha of the colour, so half-transparent pictures can be made as well.
QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Round trip through the PNG coder, as the forms load their pictures.
QImage throughPng(const QImage& image)
{
    // The coder may change the pixel format: a palette image comes back as Indexed8, which the
    // test of disabled pictures relies on.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QImage::fromData(bytes, "PNG");
}

// DrawChildren without DrawWindowBackground leaves out the widget's own background. Pixels the
// control does not paint stay transparent, so an alpha of 0 means that nothing was drawn there.
QImage render(QWidget& control)
{
    QImage out(control.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    control.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

} // namespace

TEST(PngImageButton, ImagelessButtonPaintsOnlyDashedFrame)
{
    TPNGImageButton button;
    const QImage out = render(button);
    // With no picture to take its size from, the button has its default size of 50 by 50.
    ASSERT_EQ(out.size(), QSize(50, 50));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::black)); // dash starts at the corner
    EXPECT_EQ(out.pixelColor(25, 25).alpha(), 0);       // nothing inside
    int blackOnTop = 0;
    for (int x = 0; x < 50; ++x)
        blackOnTop += out.pixelColor(x, 0) == QColor(Qt::black);
    // The top row has 50 pixels. More than 10 black ones rule out a missing line, fewer than 45
    // rule out a solid one.
    EXPECT_GT(blackOnTop, 10);
    EXPECT_LT(blackOnTop, 45); // dashed, not solid
}

// The offset is half the difference, rounded up: 10 - 5 = 5 gives 3, and 10 - 6 = 4 gives 2. A
// picture larger than the control starts at 0 and the rectangle is limited to the control's size.
TEST(PngImageButton, UnstretchedImageIsCentredOrCutAtRightAndBottom)
{
    struct Case
    {
        QSize client, image;
        QRect expected;
    };
    const Case cases[] = {
        {{10, 10}, {5, 5}, QRect(3, 3, 5, 5)}, // odd difference: extra pixel left and top
        {{10, 10}, {6, 6}, QRect(2, 2, 6, 6)},
        {{10, 10}, {20, 14}, QRect(0, 0, 10, 10)}, // larger: from the top-left, cut
        {{26, 26}, {16, 16}, QRect(5, 5, 16, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredImageRect(c.client, c.image), c.expected) << c.image.width();

    // Drawn: a larger image keeps its top-left pixels unscaled.
    QImage big = solid(20, 20, Qt::blue);
    // The red pixel tells the cases apart. Scaled to half size it would land near (4, 4), and
    // centred cutting would put source pixel (14, 14), which is blue, at (9, 9).
    big.setPixelColor(9, 9, Qt::red);
    TPngDrawOptions options;
    const QImage out = RenderPngControl(big, QSize(10, 10), options);
    EXPECT_EQ(out.pixelColor(9, 9), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(PngImageButton, ThreeSliceKeepsBordersOnlyWhenTwiceBorderIsBelowTarget)
{
    // 30 rows: 10 red, 10 green, 10 blue.
    QImage image = solid(4, 30, Qt::green);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 4; ++x) {
            image.setPixelColor(x, y, Qt::red);
            image.setPixelColor(x, y + 20, Qt::blue);
        }
    // At height 20 the two borders of 10 would leave no middle, so the image comes back with its
    // own 30 rows instead of the target's 20.
    EXPECT_EQ(StretchThreeSlice(image, QSize(4, 20), 0, 10).height(), 30); // 2*10 not below 20

    // One row more is enough: rows 0 to 9 are the red border, row 10 is the green middle squeezed
    // to a single row, and rows 11 to 20 are the blue border.
    const QImage sliced = StretchThreeSlice(image, QSize(4, 21), 0, 10);
    ASSERT_EQ(sliced.height(), 21);
    EXPECT_EQ(sliced.pixelColor(0, 9), QColor(Qt::red));
    EXPECT_EQ(sliced.pixelColor(0, 10), QColor(Qt::green));
    EXPECT_EQ(sliced.pixelColor(0, 11), QColor(Qt::blue));

    // The same image turned on its side is 30 wide, so with borders of 10 the middle has to grow
    // from 10 to 41 columns to reach 61.
    const QImage wide =
        StretchThreeSlice(image.transformed(QTransform().rotate(90)), QSize(61, 4), 10, 0);
    EXPECT_EQ(wide.width(), 61);
}

TEST(PngImageButton, DisablingDerivesFaintImageOnceAndPaletteStaysUnchanged)
{
    TPNGImageButton button;
    button.SetPngImg(throughPng(solid(20, 20, QColor(200, 40, 40))));
    EXPECT_EQ(button.size(), QSize(20, 20)); // AutoSize
    // No disabled picture was set, so disabling the button makes one from the normal picture: the
    // same colour with a third of the alpha, 255 / 3 = 85.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentState(), TPNGImageButton::State::Disabled);
    EXPECT_EQ(button.PngDisabled().pixelColor(3, 3).alpha(), 255 / 3);
    EXPECT_EQ(render(button).pixelColor(10, 10).alpha(), 85);

    // The derived picture stays when the normal one changes later.
    button.SetPngImg(solid(20, 20, Qt::blue));
    // Red 200 comes from the first picture; one derived again from the blue picture would have red
    // 0.
    EXPECT_EQ(button.PngDisabled().pixelColor(3, 3).red(), 200);

    // A palette image is handed back as it is, not faded. The format check before the comparison
    // makes sure the image really came through the coder as Indexed8.
    QImage palette(8, 8, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 128, 255)});
    palette.fill(1);
    const QImage loaded = throughPng(palette);
    ASSERT_EQ(loaded.format(), QImage::Format_Indexed8);
    EXPECT_EQ(MakeDisabledImage(loaded), loaded);
}

TEST(PngImageButton, MouseStatesFollowPressReleaseAndLeave)
{
    QWidget host;
    host.resize(100, 100);
    auto* button = new TPNGImageButton(&host);
    button->SetPngImg(solid(30, 30, Qt::gray));
    button->SetPngOver(solid(30, 30, Qt::yellow));
    button->SetPngDown(solid(30, 30, Qt::darkGray));
    button->SetPngUp(solid(30, 30, Qt::green));
    int clicks = 0, ups = 0;
    QObject::connect(button, &TPNGImageButton::Clicked, [&] { ++clicks; });
    QObject::connect(button, &TPNGImageButton::MouseUp, [&] { ++ups; });
    host.show();

    // Without a position QTest clicks the widget's centre. Press and release are sent separately
    // here so the state between them can be read.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->CurrentState(), TPNGImageButton::State::Down);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->CurrentState(), TPNGImageButton::State::Up);
    // Without a pressed picture, a second click on a button showing PngUp ends on PngOver.
    button->SetPngDown(QImage());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->CurrentState(), TPNGImageButton::State::Over);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(ups, 2);

    // The right button changes nothing and raises nothing.
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(button->CurrentState(), TPNGImageButton::State::Over);
    EXPECT_EQ(ups, 2);

    // Sent by hand, so the result does not depend on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->CurrentState(), TPNGImageButton::State::Img);

    // A disabled button must take no click, so the count stays at the 2 reached above.
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST(PngImageButton, ClearingNormalImageShrinksAutoSizedButton)
{
    TPNGImageButton button;
    button.SetPngImg(solid(24, 24, Qt::gray));
    button.SetPngOver(solid(24, 24, Qt::yellow));
    // The enter event is made by hand to bring the button into the Over state without moving a
    // pointer.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    ASSERT_EQ(button.CurrentState(), TPNGImageButton::State::Over);
    // The size follows the normal picture alone: clearing it gives 0 by 0, although the 24 by 24
    // hover picture is still set and current.
    button.SetPngImg(QImage());
    EXPECT_EQ(button.size(), QSize(0, 0));
}

TEST(PngImageButtonEx, GroupReleaseAndCaption)
{
    QWidget host;
    host.resize(300, 60);
    host.setStyleSheet(QStringLiteral("background:#1E6FD9;"));
    TPNGImageButtonEx* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new TPNGImageButtonEx(&host);
        buttons[i]->SetPngImg(solid(90, 40, QColor(255, 255, 255, 60)));
        buttons[i]->SetPngDown(solid(90, 40, QColor(255, 255, 255, 160)));
        buttons[i]->SetGroupIndex(1);
        // The buttons stand at x = 5, 100 and 195, each 90 wide and 40 high, with gaps of 5
        // between them.
        buttons[i]->move(5 + i * 95, 10);
        buttons[i]->SetCaption(QStringLiteral("选项%1").arg(i + 1));
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_TRUE(buttons[0]->Down());
    // A down button ignores the release: it keeps the pressed picture, also when the mouse
    // leaves it.
    EXPECT_EQ(buttons[0]->CurrentState(), TPNGImageButton::State::Down);
    // The first point is over button 0, which spans x 5 to 94 and y 10 to 49. The second is right
    // of and below all three, so the pointer really leaves the button.
    QTest::mouseMove(host.windowHandle(), QPoint(50, 30));
    QTest::mouseMove(host.windowHandle(), QPoint(295, 55));
    EXPECT_EQ(buttons[0]->CurrentState(), TPNGImageButton::State::Down);

    // Setting Down in code releases the others but does not show PngDown.
    buttons[2]->SetDown(true);
    EXPECT_FALSE(buttons[0]->Down());
    // The released button must drop its pressed picture as well as its Down flag.
    EXPECT_EQ(buttons[0]->CurrentState(), TPNGImageButton::State::Img);
    EXPECT_NE(buttons[2]->CurrentState(), TPNGImageButton::State::Down);
    // A button of a group with no window around it has no others to release.
    TPNGImageButtonEx alone;
    alone.SetGroupIndex(1);
    alone.SetDown(true);
    EXPECT_TRUE(alone.Down());

    buttons[1]->setEnabled(false);
    host.grab().save(KVTest::outputFolder() + QStringLiteral("png_button_group.png"));

    // The caption is centred: with a wide button its ink sits around the middle.
    const QImage out = render(*buttons[2]);
    // Looks for the leftmost and rightmost column with caption ink. The limit of 200 lies above
    // the alpha of both pictures, 60 and 160, so the button's face is not counted.
    int minX = out.width(), maxX = -1;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (out.pixelColor(x, y).alpha() > 200) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // Needed before the next check: with no ink at all the starting values would give (90 - 1) / 2
    // = 44.5, which would pass as centred.
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 45.0, 4.0);
}

// Two kinds of unusable number behave differently. State 3 has a place but no picture, so the
// index stays as it was; 7 is no state at all and takes the control back to 1.
TEST(PngImageState, ChoosesStateByNumberAndFallsBackToFirst)
{
    TPNGImageState state;
    state.SetPngState1(solid(16, 16, Qt::red));
    state.SetPngState2(solid(16, 16, Qt::green));
    state.SetStateIndex(3); // no third picture: nothing changes
    EXPECT_EQ(state.StateIndex(), 1);
    state.SetStateIndex(2);
    EXPECT_EQ(render(state).pixelColor(8, 8), QColor(Qt::green));
    state.SetStateIndex(7);
    EXPECT_EQ(state.StateIndex(), 1);
    state.SetStateIndex(2);

    // The current picture cleared: the next paint shows the first, whatever the index.
    state.SetPngState2(QImage());
    // Clearing a picture leaves the index at 2. The fallback to the first picture happens in
    // painting and is not written back.
    EXPECT_EQ(state.StateIndex(), 2);
    EXPECT_EQ(render(state).pixelColor(8, 8), QColor(Qt::red));
}

// A press let go outside the control is no click; let go at its last pixel, it is one.
TEST(PngImageButton, APressLetGoOutsideIsNoClick)
{
    // All three control types share the signal of their base class, so one loop can check them
    // through the base pointer.
    QWidget form;
    form.resize(300, 100);
    auto* plain = new TPNGImageButton(&form);
    auto* extended = new TPNGImageButtonEx(&form);
    auto* state = new TPNGImageState(&form);
    const QList<TPNGControlBase*> controls{plain, extended, state};
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setGeometry(20 + 90 * i, 20, 60, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (TPNGControlBase* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        int clicks = 0;
        // The lambda refers to the counter of this round, so a control must not be clicked again
        // once its turn is over.
        QObject::connect(control, &TPNGControlBase::Clicked, [&clicks] { ++clicks; });
        QTest::mousePress(control, Qt::LeftButton);
        // The release goes to the control that was pressed, at x = 65 for a width of 60, five
        // pixels past its right edge.
        QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(control->width() + 5, 10));
        EXPECT_EQ(clicks, 0);
        QTest::mousePress(control, Qt::LeftButton);
        // bottomRight() of a QRect is the last pixel inside it, here (59, 39), so this release
        // still counts. An edge test that is off by one would lose the click.
        QTest::mouseRelease(control, Qt::LeftButton, {}, control->rect().bottomRight());
        EXPECT_EQ(clicks, 1);
    }
}

TEST(PngImageButton, DoubleClickGivesOneClickAndOneDoubleClick)
{
    QWidget form;
    form.resize(300, 100);
    auto* plain = new TPNGImageButton(&form);
    auto* extended = new TPNGImageButtonEx(&form);
    auto* state = new TPNGImageState(&form);
    const QList<TPNGControlBase*> controls{plain, extended, state};
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setGeometry(20 + 90 * i, 20, 60, 40);
    // The pictures have the same 60 by 40 size as the geometry set above, so automatic sizing does
    // not change the layout. The state control gets no picture and must still report its clicks.
    plain->SetPngImg(solid(60, 40, Qt::blue));
    extended->SetPngImg(solid(60, 40, Qt::blue));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    for (TPNGControlBase* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        int clicks = 0;
        int doubleClicks = 0;
        QObject::connect(control, &TPNGControlBase::Clicked, [&clicks] { ++clicks; });
        QObject::connect(control, &TPNGControlBase::DoubleClicked,
                         [&doubleClicks] { ++doubleClicks; });
        // Through the window, as the window system delivers a double click: press, release,
        // press, double click, release.
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, control->geometry().center());
        // The sequence contains two releases over the control, yet only one click may be counted;
        // the second half is reported as the double click.
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(doubleClicks, 1);
    }
}
