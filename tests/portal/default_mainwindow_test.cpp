// The main window of a fresh default installation: the home portal's banner spans the window
// with its backgrounds and shows its channel; the company's name goes where the skin says.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "mainwindow/f_MainFrame.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using DefaultMainWindow = DefaultMainWindowFixture;

TEST_F(DefaultMainWindow, HomeBannerSpansTheWindowAndShowsItsChannel)
{
    frame->Form().show();
    QApplication::processEvents();

    IAppBannerIntf* banner = frame->Form().CurrentBanner();
    ASSERT_TRUE(banner);
    f_MenuBar::TMenuBar* channels = banner->GetNavigatorChannelBar();
    ASSERT_TRUE(channels);
    QStringList titles;
    for (int i = 0; i < channels->Menus()->Count(); ++i)
        titles << channels->Menus()->Items(i)->Title();
    EXPECT_TRUE(titles.contains(QStringLiteral("首页")));
    EXPECT_TRUE(channels->isVisible());
    EXPECT_GT(channels->width(), 0);

    const QImage picture = frame->Form().grab().toImage();
    ASSERT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("default_main_window.png")));
    // The banner's blue runs across the whole width, not only its left edge.
    for (int x : {picture.width() / 2, picture.width() - 20})
        EXPECT_GT(qBlue(picture.pixel(x, 40)), qRed(picture.pixel(x, 40)) + 60) << x;
}

// The company's place follows the skin: the micro portal's skin file first, then the system
// configuration.
TEST_F(DefaultMainWindow, TheCompanyNameGoesWhereTheSkinSays)
{
    IAppBannerIntf* banner = frame->Form().CurrentBanner();
    ASSERT_TRUE(banner);
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    ASSERT_TRUE(portal);
    const QString skinFile = QDir(SubApps::GetSubAppPath(portal->code))
                                 .filePath(QStringLiteral("AppComs/Skins/SysSkin.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(skinFile).absolutePath()));

    struct Row
    {
        const char* skinValue; // nullptr: the skin file lacks the key
        const char* systemValue;
        bool inBanner;
    };
    const Row rows[] = {
        {"top", "bottom", true},
        {"bottom", "top", false},
        {nullptr, "top", true},
        {nullptr, "bottom", false},
    };
    for (const Row& row : rows) {
        const std::string label =
            (row.skinValue ? row.skinValue : "-") + std::string("/") + row.systemValue;
        ASSERT_TRUE(QFile::remove(skinFile) || !QFile::exists(skinFile));
        if (row.skinValue)
            ASSERT_TRUE(KVRuntime::WriteIniValueString(skinFile, QStringLiteral("StatusBar"),
                                                       QStringLiteral("CompanyNamePos"),
                                                       QLatin1String(row.skinValue)));
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("StatusBar"),
            QStringLiteral("CompanyNamePos"), QLatin1String(row.systemValue)));

        frame->ShowCompanyName(QStringLiteral("甲公司[A100]"));
        EXPECT_EQ(banner->GetCompanyTitle(),
                  row.inBanner ? QStringLiteral("甲公司[A100]") : QString())
            << label;
        EXPECT_EQ(frame->Form().lbl_qymc_bottom()->text().contains(QStringLiteral("甲公司[A100]")),
                  !row.inBanner)
            << label;
        EXPECT_EQ(frame->Form().imgCaptionBottom()->isHidden(), row.inBanner) << label;
    }
}

} // namespace
