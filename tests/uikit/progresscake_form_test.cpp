// The form-only progress pie of the modules library and the data manager tool: shown over its
// owner, which it disables until the progress hides; the default look with larger numbers.
#include "KVTestSupport.h"
#include "PlaceAtShow.h"
#include "uikit/f_ProgressCake.h"

#include <QTest>
#include <gtest/gtest.h>

namespace progresscake_form_test {
namespace {

TEST(ProgressCakeForm, ShowsOverItsDisabledOwnerAndGivesItBackWhenHidden)
{
    QWidget main;
    main.setGeometry(100, 120, 900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    TfrmProgressCake* form = ProgressCakeForm::Form();
    EXPECT_NE(form, GetProgressCake()->Form()) << "a window of its own beside the controller's";
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->look.numberSize, 60);
    EXPECT_FALSE(ProgressCakeForm::IsProgressShowing());

    // Setting the progress alone does not show the window; the values are clamped.
    ProgressCakeForm::ShowProgress(150, QStringLiteral("正在还原数据，请稍候..."));
    EXPECT_FALSE(ProgressCakeForm::IsProgressShowing());
    EXPECT_EQ(form->look.percent, 100);
    ProgressCakeForm::ShowProgress(-5, QStringLiteral("正在还原数据，请稍候..."));
    EXPECT_EQ(form->look.percent, 0);

    // Over the middle of its owner already when it shows.
    KVTest::PlaceAtShow watch;
    form->installEventFilter(&watch);
    ProgressCakeForm::ShowProgressWithOwner(&main);
    form->removeEventFilter(&watch);
    EXPECT_TRUE(ProgressCakeForm::IsProgressShowing());
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(watch.place.center(), main.geometry().center());
    EXPECT_EQ(form->geometry().center(), main.geometry().center());
    const int draws = form->draws();
    ProgressCakeForm::ShowProgress(40, QStringLiteral("正在还原数据，请稍候..."));
    ProgressCakeForm::ShowProgress(40, QStringLiteral("正在还原数据，请稍候..."));
    EXPECT_EQ(form->draws(), draws + 1) << "the same values draw once";
    const QImage picture = ProgressCake::Draw(form->size(), form->look);
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + "progress_cake_form.png"));
    // The default colours: the ring at three o'clock is progress-green at 40 percent.
    const QRectF pie = ProgressCake::PieRect(form->size(), 200);
    EXPECT_GT(picture.pixelColor(int(pie.right()) - 5, int(pie.center().y())).green(), 150);

    ProgressCakeForm::HideProgress(false);
    EXPECT_FALSE(ProgressCakeForm::IsProgressShowing());
    EXPECT_FALSE(main.isEnabled()) << "kept disabled when not asked to enable it";
    ProgressCakeForm::ShowProgressWithOwner(&main);
    ProgressCakeForm::HideProgress(true);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace progresscake_form_test
