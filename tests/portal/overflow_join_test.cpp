// The main window's "more" popup follows the channel list of the navigation bar: filled when
// the bar is loaded and again when the container refreshes the channels' visibility.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "mainwindow/f_MainFrame.h"
#include "portal/f_MainFrameBinding.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"

#include <gtest/gtest.h>

namespace {

using ChannelOverflowOnTheMainWindow = DefaultMainWindowFixture;

TEST_F(ChannelOverflowOnTheMainWindow, ThePopupFollowsTheLoadedAndRefreshedChannels)
{
    TChannelOverflow& overflow = frame->AtWork().ChannelOverflow();
    f_MenuBar::TMenuBar* bar = frame->Form().CurrentBanner()->GetNavigatorChannelBar();
    ASSERT_TRUE(bar);
    // The bar holds one item per channel and the "more" item.
    const int channels = bar->Menus()->Count() - 1;
    ASSERT_GT(channels, 0);
    EXPECT_EQ(overflow.PopMenuMore()->Menus()->Count(), channels);
    QStringList shownOnBar;
    for (int i = 0; i < channels; ++i)
        if (bar->Menus()->Items(i)->Visible())
            shownOnBar << bar->Menus()->Items(i)->Name();
    EXPECT_EQ(overflow.VisibleChannelIds(), shownOnBar);

    overflow.SetPopMenuMore(nullptr, {});
    ASSERT_EQ(overflow.PopMenuMore()->Menus()->Count(), 0);
    ASSERT_TRUE(GetFuncExecution()->FastRefreshAppNavBar());
    EXPECT_EQ(overflow.PopMenuMore()->Menus()->Count(), channels);
}

} // namespace
