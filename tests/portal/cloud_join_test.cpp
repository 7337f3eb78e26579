// The cloud backup workflow on the main window: a company switch and the window's close check
// and upload the changed data, and only while the window exists.
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"
#include "cloud/CloudInfObj.h"
#include "cloud/CloudSetupPage.h"
#include "cloud/CloudSupport.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameExports.h"
#include "portal/f_CloudBackupJoin.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "uikit/f_ProgressCake.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

int cloudLogLines(const QString& text)
{
    const QString log =
        KVRuntime::GetLogFolder() + Cloud::CloudLogFileName(QDateTime::currentDateTime().date());
    return KVTest::readLines(log).filter(text).size();
}

TEST(CloudBackupOnTheMainWindow, CompanySwitchAndCloseUploadTheChangedData)
{
    KVTest::TempInstallation install;
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    const QString upload = QStringLiteral("开始数据备份");
    // The taxpayer may use the cloud: the runs' pie is set up before any sub-application.
    Cloud::CloudRegistry::instance().setEnabledCheck([](const QString&) { return true; });
    const auto enabledCheck =
        qScopeGuard([] { Cloud::CloudRegistry::instance().setEnabledCheck({}); });
    TfrmProgressCake* pie = GetProgressCake()->Form();
    pie->look.pieColor1 = pie->look.pieColor2 = pie->look.pieColor3 = QColor(Qt::white);
    {
        TPortalMainFrame frame{TMainFrameServices{}};
        (void)SwitchCompanyEvent(true);
        EXPECT_EQ(cloudLogLines(upload), 1);
        // The runs' pie takes the frame's own blues.
        EXPECT_EQ(pie->look.pieColor1, QColor(62, 119, 186));
        EXPECT_EQ(pie->look.pieColor2, QColor(80, 154, 211));
        EXPECT_EQ(pie->look.pieColor3, QColor(118, 194, 252));
        EXPECT_EQ(cloudLogLines(QStringLiteral("FbNeedReChkRegister=False")), 1);

        TMainFrameServices services;
        JoinCloudBackup(services);
        ASSERT_TRUE(services.shutdown.checkAndAutoEnableCloud);
        ASSERT_TRUE(services.shutdown.uploadModifiedData);
        services.shutdown.uploadModifiedData();
        EXPECT_EQ(cloudLogLines(upload), 2);
    }
    // The window is gone: a switch no longer reaches the workflow.
    EXPECT_FALSE(SwitchCompanyEvent(true));
    EXPECT_EQ(cloudLogLines(upload), 2);
    KVRuntime::SetFrameAppCode(QString());
}

TEST(CloudBackupOnTheMainWindow, ModulesAskTheWindowForItsCloudSetupPage)
{
    KVTest::TempInstallation install;
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    KVTest::ModulesLibrary modules;
    using OpenCloudConfig = void(HWND, QWidget*, char**);
    auto* open = modules.entry<OpenCloudConfig>("OpenCloudConfig");
    ASSERT_NE(open, nullptr);
    QWidget host;
    {
        TPortalMainFrame frame{TMainFrameServices{}};
        KVRuntime::SetMainFrameHandle(frame.AtWork().Commands().Handle());
        open(0, &host, nullptr);
        auto* page =
            host.findChild<QWidget*>(QStringLiteral("Tfrm_CloudSetup"), Qt::FindDirectChildrenOnly);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(dynamic_cast<Cloud::CloudSetupPage*>(page), nullptr);
        EXPECT_FALSE(page->isHidden());
        delete page;
    }
    // Without a main window nothing is made.
    KVRuntime::SetMainFrameHandle(0);
    open(0, &host, nullptr);
    EXPECT_EQ(host.findChild<QWidget*>(), nullptr);
    KVRuntime::SetFrameAppCode(QString());
}

} // namespace
