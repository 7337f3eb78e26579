// The cloud backup workflow on the main window: a company switch and the window's close check
// and upload the changed data, and only while the window exists.
#include "KVTestSupport.h"
#include "cloud/CloudSupport.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameExports.h"
#include "portal/f_CloudBackupJoin.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDateTime>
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
    {
        TPortalMainFrame frame{TMainFrameServices{}};
        (void)SwitchCompanyEvent(true);
        EXPECT_EQ(cloudLogLines(upload), 1);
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

} // namespace
