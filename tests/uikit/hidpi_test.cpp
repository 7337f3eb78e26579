// Pictures on a screen of twice the pixel density. Started on an ordinary screen, each case runs
// itself again in a child process whose screen is scaled by 2.
#include "KVTestSupport.h"

#include "uikit/f_ShadowFrame.h"
#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// At ratio 1 the case runs again in a child of this program started on a screen scaled by 2,
// and passes when that run passes; on the dense screen it runs its own body.
void runOnDenseScreen()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("KV_EXPECT_DENSE_SCREEN"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    const bool passed = child.waitForFinished(60000) &&
                        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    const QByteArray output = child.readAll();
    EXPECT_TRUE(passed) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

#define REQUIRE_DENSE_SCREEN()                                                                     \
    do {                                                                                           \
        if (qApp->devicePixelRatio() < 2.0) {                                                      \
            ASSERT_FALSE(qEnvironmentVariableIsSet("KV_EXPECT_DENSE_SCREEN"))                      \
                << "the screen's pixel ratio is " << qApp->devicePixelRatio();                     \
            runOnDenseScreen();                                                                    \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// A pixmap of `logical` size at ratio 2 whose device pixels alternate black and white.
QPixmap finePattern(int logical)
{
    QImage image(logical * 2, logical * 2, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    image.setDevicePixelRatio(2.0);
    return QPixmap::fromImage(image);
}

// How many horizontally neighbouring device pixels of a row differ in colour.
int changesAlongRow(const QImage& image, int y, int fromX, int toX)
{
    int changes = 0;
    for (int x = fromX; x < toX; ++x)
        changes += image.pixel(x, y) != image.pixel(x + 1, y);
    return changes;
}

} // namespace

TEST(HiDpi, ButtonDrawsItsIconInScreenPixels)
{
    REQUIRE_DENSE_SCREEN();
    QWidget form;
    auto* button = new TPNGImageButton(&form);
    button->SetAutoSize(false);
    button->setGeometry(10, 10, 40, 40);
    QImage back(40, 40, QImage::Format_ARGB32);
    back.fill(Qt::blue);
    button->SetPngImg(back);
    button->SetIcon(finePattern(16));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const QImage picture = button->grab().toImage();
    picture.save(KVTest::outputFolder() + QStringLiteral("hidpi_button.png"));
    ASSERT_EQ(picture.size(), QSize(80, 80));
    // The icon covers logical 12..28, device 24..56: every device pixel keeps its own colour.
    EXPECT_EQ(changesAlongRow(picture, 40, 24, 55), 31);
}

TEST(HiDpi, ShadowIsFilteredUpToScreenPixels)
{
    REQUIRE_DENSE_SCREEN();
    QWidget form(nullptr, Qt::FramelessWindowHint);
    form.setGeometry(200, 150, 200, 150);
    TFormShadow shadow;
    shadow.AttachForm(&form);
    form.show();
    shadow.SetShadowVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&shadow] { return shadow.isVisible(); }));

    const QImage picture = shadow.grab().toImage();
    picture.save(KVTest::outputFolder() + QStringLiteral("hidpi_shadow.png"));
    ASSERT_EQ(picture.size(), shadow.size() * 2);
    // Where the shade changes across the soft left edge, it changes from one device pixel to
    // the next, instead of in steps of two pixels of the same shade.
    const QImage& logical = shadow.ShadowBitmap();
    const int y = logical.height() / 2;
    int sloped = 0;
    int smooth = 0;
    for (int x = 1; x < ShadowImage::Margin; ++x) {
        if (logical.pixel(x - 1, y) == logical.pixel(x + 1, y))
            continue;
        ++sloped;
        smooth += picture.pixel(2 * x, 2 * y) != picture.pixel(2 * x + 1, 2 * y);
    }
    ASSERT_GT(sloped, 4);
    EXPECT_GE(smooth, sloped / 2) << smooth << " of " << sloped;
}
