#include "KVTestSupport.h"

#include "uikit/f_ShadowFrame.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace shadow_test {

using namespace ShadowImage;

TEST(ShadowImage, BlurAveragesDiagonalNeighboursAndKeepsAlpha)
{
    QImage image(5, 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 7));
    reinterpret_cast<QRgb*>(image.scanLine(3))[3] = qRgba(200, 100, 40, 7);
    Blur(image, 1);
    // (2,2) reads (1,1) (3,1) (1,3) (3,3): one of four is lit.
    const QRgb p = image.pixel(2, 2);
    EXPECT_EQ(qRed(p), 50);
    EXPECT_EQ(qGreen(p), 25);
    EXPECT_EQ(qBlue(p), 10);
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 7);
}

TEST(ShadowImage, RectangularShadowOfA400x300Form)
{
    const QImage templ = MakeTemplate(Qt::black, 2);
    ASSERT_EQ(templ.size(), QSize(135, 135));
    const QImage shadow = BuildRectangular(templ, 400, 300);
    ASSERT_EQ(shadow.size(), QSize(432, 332));

    auto alpha = [&](int x, int y) { return qAlpha(shadow.pixel(x, y)); };
    // Under the form: transparent; at the outer edge: faint; next to the form: dark.
    EXPECT_EQ(alpha(216, 166), 0);
    EXPECT_LT(alpha(0, 0), 10);
    EXPECT_LT(alpha(216, 0), alpha(216, 15));
    EXPECT_GT(alpha(216, 16), 150);
    EXPECT_LT(alpha(0, 166), alpha(15, 166));
    // The four sides fade alike, the edges are constant along their length.
    EXPECT_NEAR(alpha(8, 166), alpha(423, 166), 40);
    EXPECT_NEAR(alpha(216, 8), alpha(216, 323), 40);
    EXPECT_EQ(alpha(100, 8), alpha(300, 8));
    EXPECT_EQ(alpha(8, 80), alpha(8, 250));
    // Black shadow: premultiplied colour bytes stay 0.
    EXPECT_EQ(qRed(shadow.pixel(216, 10)), 0);

    // A coloured template carries its colour, premultiplied.
    const QRgb red = MakeTemplate(QColor(255, 0, 0), 2).pixel(65, 10);
    EXPECT_EQ(qRed(red), qAlpha(red));
    EXPECT_EQ(qGreen(red), 0);

    QImage look(shadow.size(), QImage::Format_ARGB32);
    look.fill(Qt::white);
    QPainter(&look).drawImage(0, 0, shadow);
    look.save(KVTest::outputFolder() + QStringLiteral("shadow_400x300.png"));
}

TEST(ShadowImage, RegionShadowIsTransparentInsideAndDarkAlongTheOutline)
{
    const QRegion ellipse(QRect(0, 0, 60, 40), QRegion::Ellipse);
    const QImage shadow = BuildFromRegion(ellipse, QSize(60, 40), Qt::black, 2);
    ASSERT_EQ(shadow.size(), QSize(92, 72));
    EXPECT_EQ(qAlpha(shadow.pixel(46, 36)), 0); // centre of the ellipse
    EXPECT_GT(qAlpha(shadow.pixel(46, 15)), 0); // just above the ellipse's top
    EXPECT_EQ(qAlpha(shadow.pixel(18, 18)), 0); // the form's corner, far from the outline
}

class ShadowWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        form->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
        form->setGeometry(200, 150, 400, 300);
        shadow = std::make_unique<TFormShadow>();
        shadow->AttachForm(form.get());
        form->show();
        shadow->SetShadowVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return shadow->isVisible(); }));
    }

    std::unique_ptr<QWidget> form;
    std::unique_ptr<TFormShadow> shadow;
};

TEST_F(ShadowWindow, FollowsTheFormAndHidesWhenMaximisedOrMinimised)
{
    ASSERT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), QRect(184, 134, 432, 332));
    const int builds = shadow->BuildCount();

    form->move(250, 170);
    EXPECT_EQ(shadow->geometry().topLeft(), QPoint(234, 154));
    EXPECT_EQ(shadow->BuildCount(), builds); // a move only re-places

    form->resize(300, 200);
    EXPECT_EQ(shadow->geometry().size(), QSize(332, 232));
    EXPECT_EQ(shadow->BuildCount(), builds + 1);

    // The shadow follows the form's state from a timer: wait for it, never for a fixed time.
    form->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shadow->isVisible(); }));
    form->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([this] { return shadow->isVisible(); }));
    form->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shadow->isVisible(); }));
    form->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([this] { return shadow->isVisible(); }));
    QTest::qWait(250); // only for the picture: the refresh copies the form's picture under it
    shadow->grab().save(KVTest::outputFolder() + QStringLiteral("shadow_window.png"));

    shadow->SetShadowVisible(false);
    EXPECT_FALSE(shadow->isVisible());
}

TEST_F(ShadowWindow, FreedFormDetachesAndShadowServesAnother)
{
    form.reset();
    EXPECT_FALSE(shadow->isVisible());
    EXPECT_EQ(shadow->AttachedForm(), nullptr);

    QWidget second(nullptr, Qt::FramelessWindowHint);
    second.setGeometry(10, 20, 120, 80);
    shadow->AttachForm(&second);
    second.show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return shadow->isVisible(); }));
    EXPECT_EQ(shadow->geometry(), QRect(-6, 4, 152, 112));

    // A form inside another widget gets no shadow.
    QWidget host;
    QWidget embedded(&host);
    TFormShadow none;
    none.AttachForm(&embedded);
    none.SetShadowVisible(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.isVisible());
    EXPECT_TRUE(none.ShadowBitmap().isNull());
}

} // namespace shadow_test
