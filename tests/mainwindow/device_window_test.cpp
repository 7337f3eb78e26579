// The main window on the portable device, against the device library stand-in (its calls read
// back from WNBCalls.log): a skin change shows or hides the pull-out link by the skin's setting,
// and closing the window backs up the device's certificates and logs the answer; off the device
// only the skip is logged.
#include "../company/device_standin.h"
#include "KVTestSupport.h"
#include "desktop/KVSkin.h"
#include "mainwindow/f_DevicePanel.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// "yyyy-MM-dd hh:mm:ss.zzz " before each line of the debug log.
constexpr int ShutdownDeviceTimestampLength = 24;

} // namespace

TEST(DeviceWindow, ASkinChangeShowsOrHidesThePullOutLinkBySetting)
{
    KVTest::TempInstallation install;
    DeviceTest::Drives drives;
    // Library and removable drive are set up before the window, so the device is already there
    // when the link is created.
    ASSERT_TRUE(DeviceTest::placeLibrary(install.file(QStringLiteral("Wanderbook/")),
                                         QStringLiteral("WNBAppSafeguard.so")));
    // The installation root itself is the removable drive, which makes the program count as
    // running from the device.
    drives.addExisting(install.root(), TDriveInfo::Kind::Removable);
    DeviceTest::ProcessDevice device{std::make_unique<TWNBExtInterface>(
        TWNBLibraryPlaces{QString(), install.root()}, drives.provider(), nullptr)};
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    // Fetched once and used after each skin change, so a change has to show or hide this same
    // label and not build a new one.
    QLabel* link = atWork.Periphery().Device().lblPopQdk();
    ASSERT_NE(link, nullptr);
    // Going 0, 1, 0 tests both directions, so a link that can only be hidden or only be shown
    // would fail.
    for (const char* shown : {"0", "1", "0"}) {
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("StatusBar"),
            QStringLiteral("ShowPopQDK"), QLatin1String(shown)));
        KVWin::sendMessage(atWork.Commands().Handle(), MainFrameCmd::ReapplySkin, 0, 0);
        // The frame is not shown in this test, so isVisible() would be false for each setting.
        // isHidden() tells the label's own state.
        EXPECT_EQ(link->isHidden(), *shown == '0') << "ShowPopQDK=" << shown;
    }

    // The micro portal's skin file comes before the system configuration.
    TSubAppInfo portal;
    // The path ends in a slash because the skin file's name is appended to it directly.
    portal.code = portal.shortCode = QStringLiteral("09000");
    portal.path = install.file(QStringLiteral("Apps/Portal/"));
    SubApps::RegisterSubApp(portal);
    SubApps::SetMicroPortalCode(portal.shortCode);
    ASSERT_TRUE(QDir().mkpath(portal.path + QStringLiteral("AppComs/Skins")));
    // The two files disagree on purpose: 0 in the skin and 1 in the system configuration. The
    // configuration alone would show the link, as the 1 step of the loop proved, so a hidden link
    // means the skin won.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        portal.path + QStringLiteral("AppComs/Skins/SysSkin.ini"), QStringLiteral("StatusBar"),
        QStringLiteral("ShowPopQDK"), QStringLiteral("0")));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("StatusBar"),
                                               QStringLiteral("ShowPopQDK"), QStringLiteral("1")));
    KVWin::sendMessage(atWork.Commands().Handle(), MainFrameCmd::ReapplySkin, 0, 0);
    EXPECT_TRUE(link->isHidden()) << "the micro portal's skin file";
}

TEST(ShutdownOnDevice, TheDevicesCertificatesAreBackedUpAndTheAnswerLogged)
{
    struct Row
    {
        bool onDevice;
        bool deviceRefuses;
        QStringList lines;
        int calls;
    };
    // When the device accepts, the text after ret= is empty; when it refuses, its message stands
    // there. Off the device a single skip line replaces both, and the library gets no call.
    const Row rows[] = {
        {true, false, {"FormCloseQuery 3", "WNBAppCABack", "WNBAppCABack ret="}, 1},
        {true,
         true,
         {"FormCloseQuery 3", "WNBAppCABack", "WNBAppCABack ret=ResultMsgStr=device refused"},
         1},
        {false, false, {"FormCloseQuery 3", "未运行WNBAppCABack"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.onDevice ? "on the device" : "off the device") +
                     (row.deviceRefuses ? ", refusing" : ""));
        // Each row has its own installation, so the library's call log starts empty and the counts
        // need no starting value.
        KVTest::TempInstallation install;
        DeviceTest::Drives drives;
        const QString folder = install.file(QStringLiteral("Wanderbook/"));
        ASSERT_TRUE(DeviceTest::placeLibrary(folder, QStringLiteral("WNBAppSafeguard.so")));
        // The removable drive is the only difference between on and off the device; the library is
        // in place for each row.
        if (row.onDevice)
            drives.addExisting(install.root(), TDriveInfo::Kind::Removable);
        if (row.deviceRefuses) {
            ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("WNBFail_WNBAppCABack"), {}));
        }
        DeviceTest::ProcessDevice device{std::make_unique<TWNBExtInterface>(
            TWNBLibraryPlaces{QString(), install.root()}, drives.provider(), nullptr)};

        // Lives outside the block because the window's terminate callback writes to it until the
        // window is gone.
        QList<int> exitCodes;
        {
            Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
            TMainFrameServices services;
            // Records the exit code in place of ending the process, which would take the test
            // program with it.
            services.terminate = [&](int code) { exitCodes << code; };
            TMainFrameAtWork atWork(frame, services);
            atWork.Shutdown().SetCloseEnabled(true);
            frame.close();
        }
        // One end with code 0 in each row: a refused backup must not keep the portal from closing.
        EXPECT_EQ(exitCodes, QList<int>({0}));
        QStringList lines;
        bool inStep = false;
        // Keeps the lines from "FormCloseQuery 3" up to the next line that starts with
        // FormCloseQuery, which switches inStep off again. Lines of other steps are dropped, so
        // the comparison covers this step alone.
        for (const QString& line : KVTest::readLines(KVRuntime::DebugLogFile())) {
            const QString text = line.mid(ShutdownDeviceTimestampLength);
            if (text.startsWith(QStringLiteral("FormCloseQuery")))
                inStep = text == u"FormCloseQuery 3";
            if (inStep)
                lines << text;
        }
        EXPECT_EQ(lines.join(u'\n').toStdString(), row.lines.join(u'\n').toStdString());
        // This pattern has no closing space, so a call with parameters would match too; the check
        // of the trimmed text below then fails it.
        const QStringList calls = KVTest::readLines(folder + QStringLiteral("WNBCalls.log"))
                                      .filter(QRegularExpression(QStringLiteral("^WNBAppCABack")));
        EXPECT_EQ(calls.size(), row.calls);
        // The device gets an empty request in its buffer.
        for (const QString& call : calls)
            EXPECT_EQ(call.trimmed(), u"WNBAppCABack");
        // Runs once the window is gone, so the next row's close begins with the event reset.
        ResetSafeExitEvent();
    }
}
