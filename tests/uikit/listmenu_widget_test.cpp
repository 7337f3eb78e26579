/*
 * Drives list menus and popup menus with simulated mouse input and checks the scroll offsets, item
 * states, back buffer and popup geometry that result. sliderList builds a styled list, ShownList
 * puts it on a form, and tests wait in ready() before they touch the layout. Popup keeps control
 * while a popup is open, so those tests start a Script first; its steps wait for the panel, record
 * what is needed and close it. The checks after Popup read the recorded values, since the panel is
 * hidden by then.
 */
#include "uikit/f_ListMenu.h"

#include "KVTestSupport.h"
#include "ScriptedSteps.h"

#include <QApplication>
#include <QDir>
#include <QRegion>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

namespace listmenu_widget_test {

using namespace f_ListMenu;

namespace {

// On a time-out every open popup is hidden, which ends its loop.
struct Script : KVTest::TScriptedSteps
{
    Script()
        : TScriptedSteps([] {
              for (QWidget* widget : QApplication::allWidgets())
                  if (dynamic_cast<TQuenzorPopupPanel*>(widget))
                      widget->hide();
          })
    {
    }
};

// Integer division drops the half: edges 0 and 33 give 16. The point is in the coordinates of the
// widget that owns the rectangle.
QPoint centre(const TRect& r)
{
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void wheel(QWidget* widget, QPoint at, int dy)
{
    // Only the angle delta is filled in; 120 units are one notch of a common wheel, and a negative
    // dy scrolls down. sendEvent delivers before it returns and takes no ownership, so the event
    // can live on the stack and a test can read the offset on its next line.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

QImage swatch(QColor color, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Pixels of a w x h panel where the mask strays from corners of radii rx and ry: pixels well
// inside the shape left out, or pixels well outside a corner's ellipse kept.
int pixelsOffTheRoundedShape(const QRegion& mask, QSize size, double rx, double ry)
{
    // The radii must be above zero, as they divide below, and the panel at least 2 * rx wide and 2
    // * ry high, because std::clamp needs its lower bound not to exceed the upper one. The caller
    // sees to both before it calls.
    int off = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The centre of the nearest corner's ellipse; the sides between the corners are
            // straight.
            const double cx = std::clamp(px, rx, size.width() - rx);
            const double cy = std::clamp(py, ry, size.height() - ry);
            const double dx = (px - cx) / rx, dy = (py - cy) / ry;
            const double distance = dx * dx + dy * dy;
            const bool kept = mask.contains(QPoint(x, y));
            // Between 0.6 and 1.5 either answer is accepted, as edge pixels depend on how the
            // outline is rasterised. With both radii 10, pixel (0, 0) gives 1.805 and must be cut
            // off, (3, 3) gives 0.845 and may go either way, and (5, 5) gives 0.405 and must be
            // kept.
            if ((distance < 0.6 && !kept) || (distance > 1.5 && kept))
                ++off;
        }
    return off;
}

// A form that counts the mouse presses it receives.
class CountingForm : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// A 150 x 200 list of `count` items with a visible slider bar (nothing else takes room).
std::unique_ptr<TQuenzorListMenu> sliderList(QWidget* form, int count)
{
    // The list has both a parent and an owning pointer. Deleting a child takes it off its parent,
    // so the pointer has to go first; a form destroyed earlier would delete the list, and the
    // pointer would then delete it again. Callers therefore declare the form ahead of the list.
    auto list = std::make_unique<TQuenzorListMenu>(form);
    TScrollBarOptions* bar = list->ScrollBarOptions();
    bar->SetVisible(true);
    bar->SetScrollBarType(stSlider);
    bar->NormalStyle()->SetColor(RGBColor(225, 228, 235));
    // The normal and focused slider colours must differ: TheSliderLightsUpOnlyUnderTheMouse tells
    // the two styles apart by reading these colours back from the buffer.
    bar->NormalStyle()->SliderOptions()->SetColor(RGBColor(150, 160, 180));
    bar->FocusedStyle()->SliderOptions()->SetColor(RGBColor(90, 110, 150));
    for (TScrollBarStyle* style : {bar->NormalStyle(), bar->FocusedStyle()}) {
        style->FirstScrollButton()->SetColor(RGBColor(190, 195, 210));
        style->LastScrollButton()->SetColor(RGBColor(190, 195, 210));
    }
    bar->FocusedStyle()->SetColor(RGBColor(215, 220, 230));
    for (int i = 0; i < count; ++i)
        list->Menus()->Add()->SetCaption(QString("Function %1").arg(i + 1));
    list->setGeometry(0, 0, 150, 200);
    return list;
}

// A form showing a slider list; `prepare` runs before the form is shown.
struct ShownList
{
    QWidget form;
    std::unique_ptr<TQuenzorListMenu> list;

    explicit ShownList(int count, const std::function<void(TQuenzorListMenu&)>& prepare = {})
    {
        // The list is created while the form is hidden, so that form.show() shows both; a child
        // added to a visible form would need its own show(). An empty prepare is skipped, since
        // calling an empty std::function throws.
        form.resize(300, 240);
        list = sliderList(&form, count);
        if (prepare)
            prepare(*list);
        form.show();
    }
    // The form is on screen and the list shows its items.
    bool ready()
    {
        // An exposed window does not yet prove that the items are laid out, so the second wait
        // runs the event loop until the menus report themselves as showing. It is not started if
        // the window never appeared.
        return QTest::qWaitForWindowExposed(&form) &&
               QTest::qWaitFor([this] { return list->Menus()->Showing(); });
    }
};

} // namespace

// A list off screen (a popup not yet opened) keeps no back buffer however often its items
// change; it paints one when it shows.
TEST(ListMenuWidget, AListOffScreenKeepsNoBackBufferUntilItShows)
{
    QWidget form;
    form.resize(300, 240);
    const std::unique_ptr<TQuenzorListMenu> list = sliderList(&form, 3);
    list->Menus()->Items(1)->SetCaption("Another caption");
    list->RedrawAll();
    EXPECT_TRUE(list->Buffer().isNull());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->Buffer().isNull(); }));
    // The buffer is measured in device pixels: the 150 x 200 list needs 150 x 200 at a ratio of 1
    // and 225 x 300 at 1.5.
    EXPECT_EQ(list->Buffer().size(), (QSizeF(list->size()) * list->devicePixelRatioF()).toSize());
}

TEST(ListMenuWidget, DragAndWheelStayWithinTheList)
{
    // Ten 32-pixel items make 320 pixels in a list 200 high, so offsets run from 0 down to -120.
    // One wheel notch moves 8 pixels, and the content follows the slider pixel for pixel: dragging
    // 30 down takes -8 to -38.
    ShownList shown(10);
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();
    ASSERT_TRUE(list->BarShown());

    wheel(list, QPoint(40, 40), +120); // already at the first item
    EXPECT_EQ(list->ScrollOffset(), 0);
    wheel(list, QPoint(40, 40), -120);
    EXPECT_EQ(list->ScrollOffset(), -8);

    // Drag the slider down by 30 pixels from where it stands now.
    const QPoint grip = centre(list->Layout().SliderRect);
    QTest::mouseMove(list, grip);
    QTest::mousePress(list, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(list->Dragging());
    QTest::mouseMove(list, grip + QPoint(0, 30));
    QTest::mouseRelease(list, Qt::LeftButton, {}, grip + QPoint(0, 30));
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(list->ScrollOffset(), -38);

    // Past the end of the track: the last position, where the wheel does nothing more.
    const QPoint again = centre(list->Layout().SliderRect);
    QTest::mouseMove(list, again);
    QTest::mousePress(list, Qt::LeftButton, {}, again);
    // The pointer goes far beyond the list, yet the offset has to stop at -120, and one more notch
    // must not turn that into -128. The last item then ends at 320 - 120 = 200, the list's own
    // bottom edge.
    QTest::mouseMove(list, again + QPoint(0, 400));
    QTest::mouseRelease(list, Qt::LeftButton, {}, again + QPoint(0, 400));
    EXPECT_EQ(list->ScrollOffset(), -120);
    wheel(list, QPoint(40, 40), -120);
    EXPECT_EQ(list->ScrollOffset(), -120);
    EXPECT_EQ(list->Menus()->Items(9)->ItemRect().Bottom, 200);

    // Moving from the slider straight onto an item drops the slider's hot look: no drag.
    QTest::mouseMove(list, centre(list->Layout().SliderRect));
    QTest::mouseMove(list, QPoint(40, 100));
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_FALSE(list->Dragging());
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(40, 100));
}

TEST(ListMenuWidget, TrackClicksPageByTheSliderLength)
{
    ShownList shown(10);
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();
    // The track stays put while the slider moves within it, so one reading serves the whole test.
    // A click on the free track moves the 40-pixel slider by its own length towards the pointer;
    // from the end, one page back takes its top from Bottom - 40 to Bottom - 80.
    const TRect track = list->Layout().TrackRect;
    const QPoint below((track.Left + track.Right) / 2, track.Bottom - 5);
    QTest::mouseMove(list, below);
    QTest::mouseClick(list, Qt::LeftButton, {}, below);
    EXPECT_EQ(list->Layout().SliderRect.Top, track.Top + 40);
    QTest::mouseClick(list, Qt::LeftButton, {}, below);
    QTest::mouseClick(list, Qt::LeftButton, {}, below);
    EXPECT_EQ(list->Layout().SliderRect.Bottom, track.Bottom); // never past the track end
    const QPoint above((track.Left + track.Right) / 2, track.Top + 2);
    QTest::mouseMove(list, above);
    QTest::mouseClick(list, Qt::LeftButton, {}, above);
    EXPECT_EQ(list->Layout().SliderRect.Top, track.Bottom - 40 - 40);
}

TEST(ListMenuWidget, HoldingTheLastButtonRepeatsUntilTheEnd)
{
    ShownList shown(10);
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();

    const QPoint button = centre(list->Layout().LastButtonRect);
    QTest::mouseMove(list, button);
    QTest::mousePress(list, Qt::LeftButton, {}, button);
    EXPECT_TRUE(list->Repeating());
    EXPECT_EQ(list->ScrollOffset(), 0); // the first wait comes before any step
    // A repeat step is the same 8 pixels as a wheel notch, so the range of 120 takes 15 steps. The
    // limits of 2 and 5 seconds just bound the waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->ScrollOffset() == -8; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->ScrollOffset() == -120; }, 5000));
    // Stops by itself at the last position.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->Repeating(); }));
    QTest::mouseRelease(list, Qt::LeftButton, {}, button);
    EXPECT_EQ(list->ScrollOffset(), -120);

    // Releasing the first button stops its repeat at once.
    const QPoint first = centre(list->Layout().FirstButtonRect);
    QTest::mouseMove(list, first);
    QTest::mousePress(list, Qt::LeftButton, {}, first);
    // One step up from -120 is enough to show that the repeat runs. Releasing right then makes the
    // stop come from the release, not from reaching the top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->ScrollOffset() > -120; }));
    QTest::mouseRelease(list, Qt::LeftButton, {}, first);
    EXPECT_FALSE(list->Repeating());
}

TEST(ListMenuWidget, AutoShownBarIgnoresTheWheelWhenItemsFit)
{
    // Four items take 128 of the 200 pixels, so with auto-show set the bar stays away although
    // sliderList made it visible, and a wheel notch has nothing to scroll.
    ShownList shown(4, [](TQuenzorListMenu& list) { list.ScrollBarOptions()->SetAutoShow(true); });
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();
    list->RedrawAll();
    EXPECT_FALSE(list->BarShown());
    wheel(list, QPoint(40, 40), -120);
    EXPECT_EQ(list->ScrollOffset(), 0);
}

// The slider shows the focused style's slider colour while the mouse is over it, the normal
// style's otherwise.
TEST(ListMenuWidget, TheSliderLightsUpOnlyUnderTheMouse)
{
    ShownList shown(10);
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();
    ASSERT_TRUE(list->BarShown());
    // Reads the back buffer, not the screen. Nothing waits between a move and the read, so the
    // list has to repaint the slider while it handles the move.
    const auto sliderColour = [list] {
        return list->Buffer().pixelColor(centre(list->Layout().SliderRect));
    };
    // Moves go to the window, so that Qt finds the widget under the pointer and sends enter and
    // leave events as for a real mouse. The list sits at the form's origin, which makes its
    // coordinates valid for the window too.
    QWindow* window = shown.form.windowHandle();
    QTest::mouseMove(window, QPoint(40, 40));
    EXPECT_EQ(sliderColour(), QColor(150, 160, 180));
    QTest::mouseMove(window, centre(list->Layout().SliderRect));
    EXPECT_EQ(sliderColour(), QColor(90, 110, 150));
    QTest::mouseMove(window, QPoint(40, 40));
    EXPECT_EQ(sliderColour(), QColor(150, 160, 180));
}

// The sub-items of an item shown in the panel (not as a popup) are no collection the list menu
// has made active: a click on their item opens nothing, so the light over it follows the mouse
// on to the next item as over any other.
TEST(ListMenuWidget, AClickOnAnItemWithPanelSubItemsKeepsTheLightWithTheMouse)
{
    ShownList shown(3, [](TQuenzorListMenu& list) {
        list.Menus()->Items(0)->SubMenus()->Add()->SetCaption("Monthly");
    });
    ASSERT_TRUE(shown.ready());
    TQuenzorMenuItem* withSubItems = shown.list->Menus()->Items(0);
    TQuenzorMenuItem* next = shown.list->Menus()->Items(1);
    QWindow* window = shown.form.windowHandle();
    QTest::mouseMove(window, centre(withSubItems->ItemRect()));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(withSubItems->ItemRect()));
    EXPECT_EQ(withSubItems->State(), isFocused);
    EXPECT_FALSE(withSubItems->SubMenus()->Showing());
    QTest::mouseMove(window, centre(next->ItemRect()));
    EXPECT_EQ(withSubItems->State(), isNormal);
    EXPECT_EQ(next->State(), isFocused);
}

TEST(ListMenuWidget, ChangingACaptionRepaintsOnlyThatItem)
{
    ShownList shown(3);
    ASSERT_TRUE(shown.ready());
    TQuenzorListMenu* list = shown.list.get();
    const QRect cell = list->Menus()->Items(1)->ItemRect().toQRect();
    // This strip covers the rows over the changed item, 0 to 31 with 32-pixel items. Equal pixels
    // here show that the neighbour kept its picture, while the cell itself must differ.
    const QRect above(0, 0, cell.right() - 30, cell.top());
    const QImage before = list->Buffer().copy();
    list->Menus()->Items(1)->SetCaption("A much longer caption");
    EXPECT_NE(list->Buffer().copy(cell), before.copy(cell));
    EXPECT_EQ(list->Buffer().copy(above), before.copy(above));
}

TEST(ListMenuWidget, PopupIsClampedAboveTheFormBottomAndClosesOnAnOutsidePress)
{
    CountingForm form;
    form.resize(400, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TQuenzorPopupMenu menu(&form);
    for (int i = 0; i < 5; ++i)
        menu.Menus()->Add()->SetCaption(QString("Command %1").arg(i + 1));

    QRect shown;
    Script script;
    script
        .then([&] { return menu.Panel() && menu.Panel()->isVisible(); },
              [&] {
                  shown = menu.Panel()->geometry();
                  QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(10, 10));
              })
        .then({}, [] {});
    // The script has to be started before Popup: steps started after that call would come too late
    // to close the popup it is waiting on.
    script.start();
    menu.Popup(form.mapToGlobal(QPoint(350, 280)).x(), form.mapToGlobal(QPoint(350, 280)).y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.finished(); }));
    EXPECT_FALSE(script.timedOut());
    // Five 32-pixel items make 160. The popup is asked for at y = 280 but has to end 3 pixels
    // above the form's bottom, at 297, which puts its top at 137. QRect::bottom() is the last row
    // inside, hence the + 1.
    EXPECT_EQ(shown.height(), 5 * 32);
    EXPECT_EQ(shown.bottom() + 1, 300 - 3);
    EXPECT_EQ(shown.left(), 350); // a popup near the right edge is not moved
    EXPECT_FALSE(menu.Panel()->isVisible());
    // The press that closed the popup reaches the form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.presses == 1; }));
    EXPECT_EQ(menu.PopupPoint(), form.mapToGlobal(QPoint(350, 280)));
}

TEST(ListMenuWidget, RoundedPopupIsMaskedToCornersOfHalfTheRoundSize)
{
    QWidget form;
    form.resize(400, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const struct
    {
        int width, height; // of the round options; a zero switches rounding off
    } rounds[] = {{20, 20}, {10, 60}, {60, 10}, {0, 20}};
    // Corner radii are half the round size: 20 x 20 gives 10 and 10, 10 x 60 gives 5 and 30, 60 x
    // 10 gives 30 and 5. The uneven pairs would expose a swap of width and height.
    for (const auto& round : rounds) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(round.width).arg(round.height).toStdString());
        TQuenzorPopupMenu menu(&form);
        for (int i = 0; i < 5; ++i)
            menu.Menus()->Add()->SetCaption(QString("Command %1").arg(i + 1));
        TRoundOptions& options = *menu.MenuOptions()->ContainerOptions()->RoundOptions();
        options.SetWidth(round.width);
        options.SetHeight(round.height);

        QRegion mask;
        QSize size;
        Script script;
        script
            .then([&] { return menu.Panel() && menu.Panel()->isVisible(); },
                  [&] {
                      mask = menu.Panel()->mask();
                      size = menu.Panel()->size();
                      QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(390, 290));
                  })
            .then({}, [] {});
        script.start();
        menu.Popup(form.mapToGlobal(QPoint(20, 20)).x(), form.mapToGlobal(QPoint(20, 20)).y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.finished(); }));
        ASSERT_FALSE(script.timedOut());
        // The largest radius tried is 30, so 60 is the least size at which opposite corners do not
        // overlap and the bounds given to std::clamp stay in order.
        ASSERT_GE(size.width(), 60);
        ASSERT_GE(size.height(), 60);
        if (round.width == 0) {
            // A widget without a mask reports an empty region. Leaving the round here also keeps a
            // zero radius out of the helper's division.
            EXPECT_TRUE(mask.isEmpty());
            continue;
        }
        EXPECT_EQ(pixelsOffTheRoundedShape(mask, size, round.width / 2.0, round.height / 2.0), 0);
    }
}

TEST(ListMenuWidget, EmptyPopupReturnsAtOnce)
{
    QWidget form;
    form.resize(200, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TQuenzorPopupMenu menu(&form);
    bool rescued = false;
    // Should Popup enter its loop, nobody would close the empty popup and the test would hang. The
    // timer can fire only while an event loop runs; after 3 seconds it hides the panel and sets
    // rescued, which turns the hang into a failure.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        rescued = true;
        menu.Panel()->hide();
    });
    watchdog.start(3000);
    menu.Popup(10, 10);
    EXPECT_FALSE(rescued);
    EXPECT_FALSE(menu.Panel()->isVisible());
    EXPECT_FALSE(menu.Menus()->Showing());
}

TEST(ListMenuWidget, ClickingALeafClosesTheWholeCascade)
{
    QWidget form;
    form.resize(500, 300);
    TQuenzorListMenu list(&form);
    list.setGeometry(0, 0, 120, 200);
    TQuenzorMenuItem* top = list.Menus()->Add();
    top->SetCaption("Declare");
    top->SubMenuOptions()->SetShowStyle(ssPopup);
    TQuenzorMenuItem* middle = top->SubMenus()->Add();
    middle->SetCaption("Monthly");
    TQuenzorMenuItem* leaf = middle->SubMenus()->Add();
    leaf->SetCaption("Value added");
    int leafClicks = 0;
    leaf->OnClick = [&](TQuenzorMenuItem*) { ++leafClicks; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.Menus()->Showing(); }));

    // The inner lambda captures the pointer by value, because the parameter is gone by the time
    // the script calls it. The null check covers the time before a level has a panel.
    auto shown = [](TQuenzorMenus* menus) {
        return [menus] { return menus->Panel() && menus->Panel()->isVisible(); };
    };
    QPoint firstLevel;
    Script script;
    script
        .then(shown(top->SubMenus()),
              [&] {
                  TQuenzorMenuPanel* panel = top->SubMenus()->Panel();
                  firstLevel = panel->pos();
                  QTest::mouseClick(panel, Qt::LeftButton, {}, centre(middle->ItemRect()));
              })
        .then(shown(middle->SubMenus()),
              [&] {
                  TQuenzorMenuPanel* panel = middle->SubMenus()->Panel();
                  QTest::mouseClick(panel, Qt::LeftButton, {}, centre(leaf->ItemRect()));
              })
        // Popups left open time the script out, which closes them.
        .then([&] { return !top->SubMenus()->Panel()->isVisible(); }, [] {});
    // Started ahead of the click that opens the first popup; from there one step opens the second
    // level and the next clicks the leaf, which has to close both.
    script.start();
    QTest::mouseClick(&list, Qt::LeftButton, {}, centre(top->ItemRect()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.finished(); }));
    EXPECT_FALSE(script.timedOut());

    EXPECT_EQ(firstLevel, QPoint(120, 0)); // beside the owner item, its top lined up
    EXPECT_EQ(leafClicks, 1);
    EXPECT_TRUE(leaf->Selected());
    EXPECT_FALSE(top->SubMenus()->Panel()->isVisible());
    EXPECT_FALSE(middle->SubMenus()->Panel()->isVisible());
    EXPECT_FALSE(top->SubMenus()->Showing());
    EXPECT_EQ(top->State(), isNormal);
}

TEST(ListMenuWidget, GrabsOfAListMenuAndAPopupMenu)
{
    QWidget form;
    form.resize(420, 260);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, QColor(236, 240, 246));
    form.setPalette(palette);
    form.setAutoFillBackground(true);

    auto list = sliderList(&form, 9);
    list->setGeometry(10, 10, 170, 200);
    TMenuOptions* options = list->MenuOptions();
    options->BeginUpdate();
    options->ContainerOptions()->SetColor(RGBColor(250, 251, 253));
    options->ContainerOptions()->BorderOptions()->SetWidth(1);
    options->ContainerOptions()->BorderOptions()->SetColor(RGBColor(160, 170, 190));
    options->ContainerOptions()->Padding()->SetAll(3, 3, 3, 3);
    options->Margins()->SetAll(2, 1, 2, 1);
    options->SetSize(30);
    TStyles* styles = options->Styles();
    styles->NormalStyle()->SetColor(RGBColor(250, 251, 253));
    styles->FocusedStyle()->SetUseGradients(true);
    styles->FocusedStyle()->SetGradientColorStart(RGBColor(225, 235, 250));
    styles->FocusedStyle()->SetGradientColorStop(RGBColor(190, 210, 240));
    styles->SelectedStyle()->SetColor(RGBColor(45, 100, 180));
    styles->SelectedStyle()->CaptionOptions()->Font()->SetColor(clWhite);
    styles->SelectedStyle()->CaptionOptions()->Font()->SetBold(true);
    for (int state = 0; state < 4; ++state) {
        TMenuStyle* style = styles->ByState(state);
        style->IconOptions()->SetWidth(16);
        style->IconOptions()->SetHeight(16);
        style->IconOptions()->SetVertAlign(vaCenter);
        style->IconOptions()->Margins()->SetAll(6, 0, 6, 0);
        style->IconOptions()->Picture()->SetGraphic(swatch(QColor(70, 140, 90)));
    }
    options->EndUpdate();
    // Items already added keep their styles; take the shared ones again.
    for (int i = 0; i < list->Menus()->Count(); ++i)
        list->Menus()->Items(i)->SetStyles(*styles);
    list->Menus()->Items(2)->SetSelected(true);
    list->Menus()->Items(4)->SetMenuType(mtDivider);
    options->DividerOptions()->SetSize(6);
    options->DividerOptions()->SetColor(RGBColor(200, 205, 215));

    TQuenzorPopupMenu menu(&form);
    menu.MenuOptions()->ContainerOptions()->SetColor(RGBColor(255, 255, 255));
    menu.MenuOptions()->ContainerOptions()->BorderOptions()->SetWidth(1);
    menu.MenuOptions()->ContainerOptions()->BorderOptions()->SetColor(RGBColor(120, 130, 150));
    menu.MenuOptions()->Styles()->FocusedStyle()->SetColor(RGBColor(210, 225, 245));
    for (int state = 0; state < 4; ++state) {
        TIconOptions* icon = menu.MenuOptions()->Styles()->ByState(state)->IconOptions();
        icon->SetWidth(16);
        icon->SetHeight(16);
        icon->SetVertAlign(vaCenter);
        icon->Margins()->SetAll(8, 0, 8, 0);
        icon->Picture()->SetGraphic(swatch(QColor(200, 120, 40)));
    }
    menu.SetWidth(150);
    for (const char* caption : {"Open", "Print", "Export", "Properties"})
        menu.Menus()->Add()->SetCaption(caption);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Menus()->Showing(); }));
    QTest::mouseMove(list.get(), QPoint(60, 50)); // hover the second item

    // The back buffer holds device pixels; grabs are named after the pixel ratio.
    const qreal ratio = list->devicePixelRatioF();
    EXPECT_EQ(list->Buffer().devicePixelRatio(), ratio);
    EXPECT_EQ(list->Buffer().size(), (QSizeF(list->size()) * ratio).toSize());
    const QString suffix = ratio == 1.0 ? QString() : QString("@%1x").arg(ratio);
    const QString listFile =
        QDir(KVTest::outputFolder()).filePath(QString("listmenu_list%1.png").arg(suffix));
    ASSERT_TRUE(list->grab().save(listFile));
    EXPECT_EQ(list->Menus()->Items(1)->State(), isFocused);

    const QString formFile =
        QDir(KVTest::outputFolder()).filePath(QString("listmenu_popup%1.png").arg(suffix));
    bool saved = false;
    Script script;
    script
        .then([&] { return menu.Panel()->isVisible(); },
              [&] {
                  // Hover, grab and closing click share one step, since the popup is visible only
                  // while Popup runs. With 32-pixel items y = 48 falls on the second one, and (5,
                  // 250) lies outside both the list and the popup.
                  QTest::mouseMove(menu.Panel(), QPoint(40, 48));
                  saved = form.grab().save(formFile);
                  QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(5, 250));
              })
        .then({}, [] {});
    script.start();
    const QPoint at = form.mapToGlobal(QPoint(220, 30));
    menu.Popup(at.x(), at.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.finished(); }));
    EXPECT_TRUE(saved);
    EXPECT_GE(menu.Width(), 150);
}

} // namespace listmenu_widget_test
