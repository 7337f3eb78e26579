// The main window of a fresh default installation: the home portal's banner spans the window
// with its backgrounds and shows its channel.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "mainwindow/f_MainFrame.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVSession.h"
#include "uikit/f_MenuBar.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(DefaultMainWindow, HomeBannerSpansTheWindowAndShowsItsChannel)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));

    TPortalMainFrame frame{TMainFrameServices{}};
    ASSERT_TRUE(frame.LoadAppNavBarView());
    frame.Form().show();
    QApplication::processEvents();

    IAppBannerIntf* banner = frame.Form().CurrentBanner();
    ASSERT_TRUE(banner);
    f_MenuBar::TMenuBar* channels = banner->GetNavigatorChannelBar();
    ASSERT_TRUE(channels);
    QStringList titles;
    for (int i = 0; i < channels->Menus()->Count(); ++i)
        titles << channels->Menus()->Items(i)->Title();
    EXPECT_TRUE(titles.contains(QStringLiteral("首页")));
    EXPECT_TRUE(channels->isVisible());
    EXPECT_GT(channels->width(), 0);

    const QImage picture = frame.Form().grab().toImage();
    ASSERT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("default_main_window.png")));
    // The banner's blue runs across the whole width, not only its left edge.
    for (int x : {picture.width() / 2, picture.width() - 20})
        EXPECT_GT(qBlue(picture.pixel(x, 40)), qRed(picture.pixel(x, 40)) + 60) << x;
}

} // namespace
