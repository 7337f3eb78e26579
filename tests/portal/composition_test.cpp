// The portal as its program composes it on a default installation: the process-wide joins that
// main() makes, the daemon of the start-up, and the main window with every service of the
// start-up. No seam the portal declares is left empty: a slot added to a hook structure later
// is found without being listed here.
#include "DefaultContainer.h"
#include "HookSlots.h"
#include "KVTestSupport.h"
#include "desktop/KVMessageBoxWindow.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/KVMessageBox.h"
#include "portal/f_InitFrame.h"
#include "portal/f_MainFrameBinding.h"
#include "portal/f_PortalComposition.h"
#include "runtime/KVServices.h"
#include "startup/f_OtherProcessDaemon.h"

#include <QDialog>
#include <gtest/gtest.h>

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
