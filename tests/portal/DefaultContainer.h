// The application container of a default installation, loaded as the start-up loads it (frame
// "A01"), with the build tree's programs laid beside it. The container and the sub-application
// table belong to the process: the scope starts from empty ones and leaves empty ones behind.
#pragma once

#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <gtest/gtest.h>

#include <memory>

class DefaultContainerScope
{
public:
    DefaultContainerScope() { startAfresh(); }
    ~DefaultContainerScope() { startAfresh(); }
    DefaultContainerScope(const DefaultContainerScope&) = delete;
    DefaultContainerScope& operator=(const DefaultContainerScope&) = delete;

    ::testing::AssertionResult Load(const QString& installationRoot)
    {
        // The view module that reads navigation files comes with the programs.
        if (!KVTest::layBuildTreePrograms(installationRoot))
            return ::testing::AssertionFailure() << "the build tree's programs were not laid";
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        QString error;
        if (!GetAppContainer()->LoadBaseAppContainerInfo(error) ||
            !GetAppContainer()->LoadBaseAppFuncsAnd3rdApps(error) ||
            !GetAppContainer()->LoadAllSubAppFuncConfigs(error))
            return ::testing::AssertionFailure() << error.toStdString();
        return ::testing::AssertionSuccess();
    }

private:
    static void startAfresh()
    {
        FreeAppContainer();
        SubApps::Clear();
    }
};

// The portal's main window on a default installation in a temporary folder, its navigation bar
// loaded.
class DefaultMainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(container.Load(install.root()));
        frame = std::make_unique<TPortalMainFrame>(TMainFrameServices{});
        ASSERT_TRUE(frame->LoadAppNavBarView());
    }

    KVTest::TempInstallation install;
    DefaultContainerScope container;
    std::unique_ptr<TPortalMainFrame> frame;
};

// The left menu's item of that title that runs a function (depth first; groups are searched, not
// returned, and placeholders are skipped).
inline f_MenuBar::TQzMenuItem* LeftMenuItem(f_MenuBar::TQzMenus* menus, const QString& title)
{
    for (int i = 0; menus && i < menus->Count(); ++i) {
        f_MenuBar::TQzMenuItem* item = menus->Items(i);
        if (item->SubMenus() && item->SubMenus()->Count() > 1) {
            if (f_MenuBar::TQzMenuItem* found = LeftMenuItem(item->SubMenus(), title))
                return found;
        } else if (item->Tag() != -1 && item->Title() == title) {
            return item;
        }
    }
    return nullptr;
}
