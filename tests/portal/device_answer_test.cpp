// Whether the portal runs from the portable tax device: every part of the portal that asks gets
// the same answer, which follows where the installation lies.
#include "../company/device_standin.h"
#include "KVTestSupport.h"
#include "cloud/CloudEnableSwitch.h"
#include "settings/f_InvoiceNotice.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_UsageRecords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace DeviceAnswerTest {
namespace {

// Sets up an installation on a fixed drive and then on a removable one, and compares what the
// company snapshot, usage record, cloud facts and notice request each report with the expected
// answer for that drive.
TEST(DeviceAnswer, EveryCallerFollowsTheDriveTheInstallationLiesOn)
{
    for (const TDriveInfo::Kind drive : {TDriveInfo::Kind::Fixed, TDriveInfo::Kind::Removable}) {
        const bool onDevice = drive == TDriveInfo::Kind::Removable;
        SCOPED_TRACE(onDevice ? "removable drive" : "fixed drive");
        KVTest::TempInstallation install;
        // The drive carries the device software.
        const DeviceTest::InstallationOnDrive device(install.root(), drive);
        ASSERT_TRUE(device.placed());
        // A mismatch here ends the whole test, since the checks below build on this answer.
        ASSERT_EQ(IsRunningFromDevice(), onDevice);

        EXPECT_EQ(TakeCompanySnapshot().onPortableDevice, onDevice);
        const TUsageRecord record = BuildInstallRecord(TakeUsageContext(), QString());
        // Matched as raw text, so key order and spacing count: a removable drive must give "-1", a
        // fixed one "0".
        const QString isQdk = QStringLiteral(R"({"key":"IsQdk","value":"%1"})")
                                  .arg(onDevice ? QStringLiteral("-1") : QStringLiteral("0"));
        EXPECT_TRUE(record.request.contains(isQdk)) << record.request.toStdString();
        const Cloud::CloudEnableFacts cloud = Cloud::InstallationCloudEnableFacts();
        EXPECT_EQ(cloud.runsAtQdk(), onDevice);
        EXPECT_EQ(cloud.runsAtQdk5(), ISRunAtQDK5());
        // On a fixed drive both must be false; on a removable one either suffices.
        EXPECT_EQ(cloud.runsAtQdk4() || cloud.runsAtQdk5(), onDevice);
        const QList<TNoticeRequestEntry> entries = BuildNoticeRequestEntries(QStringLiteral("N1"));
        EXPECT_EQ(std::any_of(entries.cbegin(), entries.cend(),
                              [](const TNoticeRequestEntry& e) {
                                  return e.productCode == u"07040100050000";
                              }),
                  onDevice);
    }
}

} // namespace
} // namespace DeviceAnswerTest
