/*
 * Checks the zone arithmetic of ZoomZone on plain sizes and points, then drags the edges and
 * caption of a real window with synthetic mouse events. While a drag runs only the outline from
 * Band() changes, and the release puts the result on the form. Window tests start from a fresh
 * form at (100, 80) sized 500 by 400, so the expected rectangles are that one changed by the
 * drag's distance.
 */
#include "KVTestSupport.h"

#include "uikit/f_zoomForm.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Handles the event before returning, so a check can follow at once without waiting. The position
// is in the target's own coordinates, and the system cursor does not move.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZoomZones, HitZonesOfA500x400Panel)
{
    const QSize panel(500, 400);
    struct Case
    {
        QPoint point;
        int zone;
        Qt::CursorShape cursor;
    };
    // The bands are 8 deep by default: on a width of 500 the right one starts at 500 - 8 = 492,
    // leaving 491 free, and the bottom one at 400 - 8 = 392. A point in two bands is a corner.
    const Case cases[] = {
        {{0, 0}, ZoomZone::TopLeft, Qt::SizeFDiagCursor}, // raised to (1, 1)
        {{497, 397}, ZoomZone::BottomRight, Qt::SizeFDiagCursor},
        {{497, 3}, ZoomZone::TopRight, Qt::SizeBDiagCursor},
        {{3, 397}, ZoomZone::BottomLeft, Qt::SizeBDiagCursor},
        {{250, 3}, ZoomZone::Top, Qt::SizeVerCursor},
        {{3, 200}, ZoomZone::Left, Qt::SizeHorCursor},
        {{492, 200}, ZoomZone::Right, Qt::SizeHorCursor},
        {{250, 392}, ZoomZone::Bottom, Qt::SizeVerCursor},
        {{8, 8}, ZoomZone::None, Qt::ArrowCursor}, // right and bottom edges excluded
        {{491, 200}, ZoomZone::None, Qt::ArrowCursor},
        {{250, 200}, ZoomZone::None, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        const int zone = ZoomZone::At(panel, c.point);
        EXPECT_EQ(zone, c.zone) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(ZoomZone::Cursor(zone), c.cursor) << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(ZoomZone::At(panel, {10, 10}, 4), ZoomZone::None); // a band below 8 is raised
    EXPECT_EQ(ZoomZone::At(panel, {10, 10}, 12), ZoomZone::TopLeft);
}

TEST(ZoomZones, ResizingKeepsTheMinimumSize)
{
    const QSize minimum(100, 100);
    const QRect form(100, 50, 300, 200);
    struct Case
    {
        int zone;
        QPoint press, current;
        QRect expected;
    };
    // The edge opposite the dragged one stays fixed, even when the minimum stops the drag. The
    // form ends at x = 400: moving Left by 250 would leave a width of 50, so the left edge halts
    // at 400 - 100 = 300.
    const Case cases[] = {
        {ZoomZone::Left, {3, 100}, {53, 100}, QRect(150, 50, 250, 200)},
        {ZoomZone::Left, {3, 100}, {253, 100}, QRect(300, 50, 100, 200)},
        {ZoomZone::Left, {3, 100}, {-47, 100}, QRect(50, 50, 350, 200)},
        {ZoomZone::Top, {150, 3}, {150, 203}, QRect(100, 150, 300, 100)},
        {ZoomZone::BottomRight, {297, 197}, {-153, -153}, QRect(100, 50, 100, 100)},
        {ZoomZone::TopRight, {297, 3}, {347, -7}, QRect(100, 40, 350, 210)},
        {ZoomZone::None, {150, 100}, {10, 10}, form},
    };
    // Resized takes the current point before the press, the reverse of their order in Case. Both
    // are QPoint, so a swap would compile and merely invert the distance.
    for (const Case& c : cases)
        EXPECT_EQ(ZoomZone::Resized(form, c.zone, c.current, c.press, minimum), c.expected)
            << "zone " << c.zone;
}

class ZoomFormWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        form->setGeometry(100, 80, 500, 400);
        auto* layout = new QVBoxLayout(form.get());
        // Without margins the panel covers the whole form, so panel points can be read as form
        // points.
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new QWidget(form.get());
        caption = new QLabel(QStringLiteral("标题"), panel);
        caption->setGeometry(20, 10, 200, 24);
        layout->addWidget(panel);
        form->show();
        zoom = new TZoomForm(form.get());
        zoom->AttachPanel(panel);
        QTest::qWait(10);
    }

    std::unique_ptr<QWidget> form;
    QWidget* panel = nullptr;
    QLabel* caption = nullptr;
    TZoomForm* zoom = nullptr;
};

TEST_F(ZoomFormWindow, CornerDragShowsOutlineAndAppliesItOnRelease)
{
    // The distance counts from the press, not from the previous move: (47, 47) is (-450, -350)
    // away and stops at 100 by 100, yet (297, 247), (-200, -150) away, still gives 300 by 250.
    sendMouse(panel, QEvent::MouseButtonPress, {497, 397}, Qt::LeftButton);
    sendMouse(panel, QEvent::MouseMove, {47, 47}, Qt::LeftButton);
    ASSERT_TRUE(zoom->Band()->isVisible());
    EXPECT_EQ(zoom->Band()->geometry(), QRect(100, 80, 100, 100));
    EXPECT_EQ(form->geometry(), QRect(100, 80, 500, 400)); // only the outline follows
    sendMouse(panel, QEvent::MouseMove, {297, 247}, Qt::LeftButton);
    zoom->Band()->grab().save(KVTest::outputFolder() + QStringLiteral("zoom_band.png"));
    sendMouse(panel, QEvent::MouseButtonRelease, {297, 247}, Qt::NoButton);
    EXPECT_FALSE(zoom->Band()->isVisible());
    EXPECT_EQ(form->geometry(), QRect(100, 80, 300, 250));
    EXPECT_FALSE(zoom->Applying());
}

TEST_F(ZoomFormWindow, ReleaseAppliesTheComputedBoundsWhereverTheOutlineIsReported)
{
    sendMouse(panel, QEvent::MouseButtonPress, {497, 397}, Qt::LeftButton);
    sendMouse(panel, QEvent::MouseMove, {417, 337}, Qt::LeftButton);
    ASSERT_TRUE(zoom->Band()->isVisible());
    // A busy window manager reports the outline at the place it first put it.
    zoom->Band()->move(0, 0);
    // The drag is (-80, -60), so 500 by 400 becomes 420 by 340. Bounds read back from the
    // displaced outline would put the form at (0, 0).
    sendMouse(panel, QEvent::MouseButtonRelease, {417, 337}, Qt::NoButton);
    EXPECT_EQ(form->geometry(), QRect(100, 80, 420, 340));
}

TEST_F(ZoomFormWindow, CaptionDragMovesAfterTheGuardTimeAndAStillDragChangesNothing)
{
    // A caption press within 600 ms of the last deactivation (creation counts) is ignored.
    zoom->SetActive(false);
    // Activating again does not end the guard time, so the press that follows starts no drag.
    zoom->SetActive(true);
    zoom->BeginMove(caption, 5, 5);
    EXPECT_FALSE(zoom->Dragging());
    QTest::qWait(650);

    // The drag follows the pressed caption's mouse and grabs nothing, so that the second press
    // of a double click reaches the caption.
    zoom->BeginMove(caption, 5, 5); // panel point (25, 15)
    ASSERT_TRUE(zoom->Dragging());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    sendMouse(caption, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_FALSE(zoom->Dragging());
    EXPECT_FALSE(zoom->Band()->isVisible());
    EXPECT_EQ(form->geometry(), QRect(100, 80, 500, 400));

    zoom->BeginMove(caption, 5, 5);
    // The form, and the caption with it, stays put during the drag, so caption points remain
    // comparable: (35, 25) - (5, 5) shifts the outline by (30, 20), from (100, 80) to (130, 100).
    sendMouse(caption, QEvent::MouseMove, {35, 25}, Qt::LeftButton);
    EXPECT_EQ(zoom->Band()->geometry(), QRect(130, 100, 500, 400));
    sendMouse(caption, QEvent::MouseButtonRelease, {35, 25}, Qt::NoButton);
    EXPECT_EQ(form->geometry(), QRect(130, 100, 500, 400));
}

TEST_F(ZoomFormWindow, ReleaseUnseenByThePanelHidesOutlineWithoutApplying)
{
    // This drag by -50 would make the form 450 wide; with no release delivered it must still be
    // 500 at the end.
    sendMouse(panel, QEvent::MouseButtonPress, {497, 200}, Qt::LeftButton);
    sendMouse(panel, QEvent::MouseMove, {447, 200}, Qt::LeftButton);
    ASSERT_TRUE(zoom->Band()->isVisible());
    // The mouse goes on moving elsewhere; the panel hears nothing more.
    QCursor::setPos(700, 600);
    QTest::qWait(150);
    QCursor::setPos(720, 620);
    for (int waited = 0; zoom->Band()->isVisible() && waited < 1000; waited += 20)
        QTest::qWait(20);
    EXPECT_FALSE(zoom->Band()->isVisible());
    EXPECT_EQ(form->geometry(), QRect(100, 80, 500, 400));
}
