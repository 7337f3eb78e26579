// What the main window gives function execution and the modules library: its menu-bar logo, and
// the process's navigation dispatcher (the one "GetNavDispatch" hands out) wired to this window
// with a list-menu select handler for as long as the window lives.
#include "KVTestSupport.h"
#include "container/f_FuncExecution.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_MainFrame.h"
#include "portal/f_MainFrameBinding.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(MainWindowNavigationHooks, LogoAndTheExportedDispatcherBelongToTheWindow)
{
    KVTest::TempInstallation install;
    {
        TPortalMainFrame frame{TMainFrameServices{}};
        QImage logo(24, 18, QImage::Format_ARGB32);
        logo.fill(Qt::darkGreen);
        GetFuncExecution()->Host().SetMenuBarLogo(logo);
        EXPECT_EQ(frame.Form().imgMenuLog()->pixmap().size(), logo.size());
        GetFuncExecution()->Host().SetMenuBarLogo(QImage());
        EXPECT_TRUE(frame.Form().imgMenuLog()->pixmap().isNull()) << "a null picture clears it";

        TNavigateDispatch* dispatch = GetNavigateDispatch();
        EXPECT_EQ(dispatch->Host(), &frame.Form());
        EXPECT_TRUE(dispatch->GetSelectHandler()) << "list-menu items of the library can run";
    }
    EXPECT_FALSE(GetNavigateDispatch()->GetSelectHandler()) << "no handler outlives the window";
    EXPECT_EQ(GetNavigateDispatch()->Host(), nullptr);
}

} // namespace
