// The agreement window with the suite's web view, as the portal has it: the program links no web
// engine, and the first page loads the browser library. On an X server of its own the engine
// paints the installation's own agreement page; a page the server does not give shows the
// offline hint, and the refresh shows the page once the server answers.
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "PictureChecks.h"
#include "cloud/CloudAgreementDialog.h"
#include "container/browser/f_BrowserEngine.h"

#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace agreement_web_test {

using namespace Cloud;

namespace {

// The window as the X server shows it.
QImage ScreenPicture(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

// How many pixels of the page area on the screen are within a small distance of `colour`.
int PixelsNear(CloudAgreementDialog& dialog, QColor colour)
{
    const QImage picture = ScreenPicture(dialog);
    const QRect area(dialog.pageHost()->mapTo(&dialog, QPoint(0, 0)), dialog.pageHost()->size());
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                24)
                ++count;
        }
    return count;
}

// Runs the window, lets `act` work in it once shown, then closes it.
void RunAgreement(CloudAgreementDialog& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, &dialog, [&] {
        act();
        dialog.findChild<QPushButton*>("btnCancel")->click();
    });
    dialog.exec();
}

const QColor kBlockColour(0x1e, 0x6f, 0xd9);
const QByteArray kBlockPage = R"(<html><body style="margin:0;background:#ffffff">
<div style="width:300px;height:200px;background:#1e6fd9"></div></body></html>)";

class AgreementWeb : public ::testing::Test
{
protected:
    // As the portal does once at its start: the first page loads the library, whose own
    // routes then take the requests.
    static void SetUpTestSuite() { InstallBrowserEngineOnDemand(); }
    void SetUp() override { ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root())); }

    KVTest::TempInstallation install;
};

// The installation's page, and the built-in copy for an installation laid before it came.
TEST_F(AgreementWeb, TheInstallationsAgreementPageIsPaintedByTheWebView)
{
    const QString page = install.file("AppComs/Cloud/CloudAgreement.html");
    for (const bool laid : {true, false}) {
        SCOPED_TRACE(laid);
        if (!laid)
            ASSERT_TRUE(QFile::remove(page));
        const QUrl url = CloudAgreementUrl();
        EXPECT_EQ(url, laid ? QUrl::fromLocalFile(page)
                            : QUrl("qrc:/install/AppComs/Cloud/CloudAgreement.html"));
        CloudAgreementDialog dialog(url);
        RunAgreement(dialog, [&] {
            EXPECT_TRUE(IsCefLibraryLoaded());
            // The heading of the page, in its colour.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return PixelsNear(dialog, kBlockColour) > 40; }, 60000));
            EXPECT_FALSE(dialog.offline());
            if (laid)
                EXPECT_TRUE(
                    ScreenPicture(dialog).save(KVTest::outputFolder() + "/cloud_agreement.png"));
        });
        EXPECT_GT(dialog.openTime(), 0);
    }
}

TEST_F(AgreementWeb, APageTheServerDoesNotGiveShowsTheOfflineHintUntilARefreshFindsIt)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/agreement.html"), {503, {}, {}});
    CloudAgreementDialog dialog(QUrl(server.url(QStringLiteral("/agreement.html"))));
    RunAgreement(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.offline(); }, 60000));
        QTest::qWait(200);
        const QImage offline = ScreenPicture(dialog);
        EXPECT_TRUE(offline.save(KVTest::outputFolder() + "/cloud_agreement_offline.png"));
        EXPECT_EQ(KVTest::whyControlsNotInPicture(dialog, offline), QString());

        server.setReply(QStringLiteral("/agreement.html"),
                        {200, {{"Content-Type", "text/html"}}, kBlockPage});
        dialog.findChild<QPushButton*>("btnRefresh")->click();
        EXPECT_FALSE(dialog.offline());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return PixelsNear(dialog, kBlockColour) > 20000; }, 60000));
        EXPECT_FALSE(dialog.offline());
    });
    // The page was asked twice (the browser may ask for its icon besides).
    const QList<KVTest::HttpRequest> requests = server.requests();
    EXPECT_EQ(
        std::count_if(requests.begin(), requests.end(),
                      [](const KVTest::HttpRequest& r) { return r.path == "/agreement.html"; }),
        2);
}

} // namespace

} // namespace agreement_web_test
