// The portal as its program composes it on a default installation: the process-wide joins that
// main() makes, the daemon of the start-up, and the main window with every service of the
// start-up. No seam the portal declares is left empty: a slot added to a hook structure later
// is found without being listed here.
#include "DefaultContainer.h"
#include "HookSlots.h"
#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "desktop/KVMessageBoxWindow.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/IniFile.h"
#include "platform/KVMessageBox.h"
#include "platform/TickCount.h"
#include "portal/f_InitFrame.h"
#include "portal/f_MainFrameBinding.h"
#include "portal/f_PortalComposition.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_OtherProcessDaemon.h"

#include <QDialog>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace composition_test {
namespace {

TEST(PortalComposition, EverySeamThePortalDeclaresIsSet)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    JoinPortalProcess();
    ASSERT_TRUE(InitializeOtherProcessDaemon(QStringLiteral("A01")));

    using KVMessageBox::DetailKind;
    for (const DetailKind kind : {DetailKind::Text, DetailKind::HtmlText, DetailKind::HtmlFile,
                                  DetailKind::Url, DetailKind::Solution}) {
        KVMessageBox::Request box;
        box.text = QStringLiteral("x");
        box.detailKind = kind;
        const std::unique_ptr<QDialog> dialog(KVMessageBox::makeDetailDialog(box));
        EXPECT_NE(dialog, nullptr) << int(kind);
    }
    EXPECT_NE(KVRuntime::Services::SimpleMenuMaker(), nullptr);
    EXPECT_NE(dynamic_cast<TOtherProcessDaemon*>(&KVRuntime::Services::OtherProcess()), nullptr);

    TPortalStart start;
    start.CreateMainFrame();
    ASSERT_NE(start.MainFrame(), nullptr);
    QStringList empty;
    HookSlots::emptySlots(start.MainFrame()->AtWork().Services(),
                          QStringLiteral("TMainFrameServices"), empty);
    EXPECT_TRUE(empty.isEmpty()) << empty.join(QStringLiteral(", ")).toStdString();

    KVRuntime::Services::SetOtherProcess(nullptr);
}

// After the login the start's timings go to the usage records only where the environment
// updater is installed.
TEST(PortalComposition, TheStartsTimingsAreSentOnlyWithTheEnvironmentUpdater)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    const auto updater = std::make_shared<KVTest::RecordingEnvUpdate>();
    KVRuntime::Services::SetEnvUpdate(updater);
    const auto unset = qScopeGuard([] { KVRuntime::Services::SetEnvUpdate(nullptr); });
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "with the updater" : "without the updater");
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("NeedInstallerKvEnvUpdate"),
                                   installed ? QStringLiteral("1") : QStringLiteral("0")));
        updater->sent.clear();
        TPortalStart start;
        start.CreateMainFrame();
        KVRuntime::GetMainFrameDataVO()->setHandleParameter(QStringLiteral("BeginMainFrameTime"),
                                                            GetTickCount());
        start.MainFrame()->AtWork().PostLogin().tm_LoadDefaultTimer();
        const bool timed =
            std::any_of(updater->sent.begin(), updater->sent.end(),
                        [](const auto& record) { return record.event == u"Rdcj_HZYT_Run_XL"; });
        EXPECT_EQ(timed, installed);
    }
}

// The walk finds an empty slot at any depth, so that the test above can fail.
TEST(PortalComposition, TheWalkNamesEachEmptySlot)
{
    TMainFrameServices services;
    services.postLogin.setBusy = [](bool) {};
    QStringList empty;
    HookSlots::emptySlots(services, QStringLiteral("S"), empty);
    EXPECT_FALSE(empty.contains(QStringLiteral("S#1#1"))) << "setBusy is set";
    EXPECT_TRUE(empty.contains(QStringLiteral("S#1#2")));
    EXPECT_TRUE(empty.contains(QStringLiteral("S#5"))) << "logout";
    EXPECT_TRUE(empty.contains(QStringLiteral("S#12#1"))) << "menu visibility's current root";
}

} // namespace
} // namespace composition_test
