// The desktop assistant and the deployment joined to the portal's main window: the window
// hands the assistant its context, takes its notifications, starts and closes it, and stops a
// download when it closes. The assistant is its stand-in library, which notes every call.
#include "../company/device_standin.h"
#include "KVAgentStandIn.h"
#include "KVTestSupport.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "container/deploy/f_QuenzorAgent.h"
#include "container/f_FuncExecution.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFramePeriphery.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "portal/f_DesktopAssistantJoin.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AssistantOnTheMainWindow : public ::testing::Test
{
protected:
    AssistantOnTheMainWindow()
    {
        // A helper left by an earlier test would keep using that test's library, so it is dropped
        // before the new copy is laid.
        FreeAgentHelper();
        QDir().mkpath(install.file(QStringLiteral("QuenzorAgent")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KV_QUENZOR_AGENT_LIBRARY),
                                install.file(QStringLiteral("QuenzorAgent/QuenzorAgent.so"))));
        // The first element is spelled std::pair so that the list's type can be deduced; the
        // second then needs only braces.
        for (const auto& [key, value] : {std::pair{"ShowHelpFloat", "1"}, {"AutoShowAgent", "0"}})
            EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("MainView"),
                                       QLatin1String(key), QLatin1String(value)));
        // The number the first test expects to find again as Nsrsbh in the assistant's start
        // parameters.
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                          QStringLiteral("91330100MA2AAAAA1X"));
    }
    // The body runs before the members are destroyed, so the helpers are released while the
    // installation folder still exists.
    ~AssistantOnTheMainWindow() override
    {
        FreeAgentHelper();
        FreeDownloadHelper();
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), QString());
    }

    // One inner list per noted call, holding that call's arguments as text, in order.
    QList<QStringList> calls(const QString& entry) const
    {
        return KVTest::agentCalls(install, entry);
    }

    KVTest::TempInstallation install;
};

TEST_F(AssistantOnTheMainWindow, WindowGivesItsContextStartsItAndTakesItsNotifications)
{
    {
        // The frame lives in an inner block so that its destructor has run before the final check.
        TPortalMainFrame frame{TMainFrameServices{}};
        const std::shared_ptr<IAgentHelper> helper = AgentHelper();
        ASSERT_TRUE(helper);
        ASSERT_TRUE(helper->UseAgentHelpFloat());

        // The helper is made on first use, here by the start-up's call.
        StartDesktopAssistant();
        const auto monitors = calls(QStringLiteral("InitMonitor"));
        // An assertion, because the lines below index the first call.
        ASSERT_EQ(monitors.size(), 1);
        EXPECT_EQ(ReadParamValue(monitors[0][1], QStringLiteral("Nsrsbh")), u"91330100MA2AAAAA1X");
        // The path must end in exactly one slash, whether or not GetAppPath supplies it.
        EXPECT_EQ(ReadParamValue(monitors[0][1], QStringLiteral("Path")),
                  KVRuntime::GetAppPath().endsWith(u'/') ? KVRuntime::GetAppPath()
                                                         : KVRuntime::GetAppPath() + u'/');

        EXPECT_TRUE(ReadParamValue(monitors[0][1], QStringLiteral("runmode")).isEmpty())
            << "a fixed drive is no portable device";
        EXPECT_EQ(calls(QStringLiteral("StartAppMonitor")),
                  (QList<QStringList>{{QStringLiteral("0"), QStringLiteral("1")}}));
        // One showing so far; the later count of three includes it.
        EXPECT_EQ(calls(QStringLiteral("ShowQuenzorAgent")),
                  (QList<QStringList>{{QStringLiteral("1")}}));

        // A module's help list, then the assistant's notification: it reaches the window, which
        // shows the assistant again and keeps the first help item's parameters as the context.
        helper->ShowAgentOnlineHelps(
            QStringLiteral(R"(<OnlineHelps><ShowByID><Group id="g1"><List><Item id="1" )"
                           R"(Title="t" funccode="01001-01" funParams="EmuCode=E7;"/></List>)"
                           R"(</Group></ShowByID></OnlineHelps>)"),
            QStringLiteral("g1"), {});
        ASSERT_EQ(calls(QStringLiteral("AddFixedOptions")).size(), 1);
        EXPECT_EQ(calls(QStringLiteral("AddFixedOptions"))[0][0], u"g1");
        QString params;
        // The reply text is required by the signature but not examined here.
        GetAgentHelper()->AgentNotifyCallback(
            0,
            QStringLiteral(R"([{"ID":"01001-01","Caption":"申报","Hint":"h","Code":"E7",)"
                           R"("Params":"a=1;"}])"),
            params);
        TAgentBridge& bridge = frame.AtWork().Periphery().Agent();
        // The notification takes effect through the event loop, so the test pumps events until the
        // context is filled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bridge.AssistantContext().isEmpty(); }));
        EXPECT_EQ(ReadParamValue(bridge.AssistantContext(), QStringLiteral("EmuCode")), u"E7");
        // The count is cumulative: the start-up's showing and two more since the help list was
        // handed over.
        EXPECT_EQ(calls(QStringLiteral("ShowQuenzorAgent")).size(), 3);

        // A menu-path run that names an assistant item hands it back to the assistant.
        const HWND window = frame.AtWork().Commands().Handle();
        // The first text names no assistant item and must cause no run, which is why two sends
        // leave a single call below.
        for (const char* text : {"menuPath=a|b;", "EmuId=E9;menuPath=a|b;"}) {
            QByteArray bytes(text);
            // Makes the terminating zero part of the array's size, so that it is sent with the
            // payload.
            bytes.append('\0');
            EXPECT_EQ(KVWin::sendCopyData(window, MenuPathNotifyCommand, bytes), 0);
        }
        const auto runs = calls(QStringLiteral("ExecAppRegFuncByCode"));
        ASSERT_EQ(runs.size(), 1);
        // value() gives an empty string for a call noted with fewer arguments, where indexing
        // would run past the end.
        EXPECT_EQ(runs[0].value(2), u"E9");

        EXPECT_TRUE(CloseModuleOnlineHelps());
        EXPECT_FALSE(calls(QStringLiteral("ClearFixedOptions")).isEmpty());
    }
    // Asked afresh, since the pointer taken inside the block has gone with it.
    EXPECT_FALSE(AgentHelper()) << "the closed window's interface stays installed";
}

TEST_F(AssistantOnTheMainWindow, OnThePortableDeviceTheAssistantIsToldItsRunMode)
{
    // Must be in place before the assistant starts, as the run mode travels in the InitMonitor
    // parameters. Declared before the frame, it also outlasts it.
    const DeviceTest::InstallationOnDrive device(install.root(), TDriveInfo::Kind::Removable);
    ASSERT_TRUE(device.placed());
    // Confirms the pretended drive is in effect; without it a missing run mode would say nothing
    // about the assistant.
    ASSERT_TRUE(IsRunningFromDevice());

    TPortalMainFrame frame{TMainFrameServices{}};
    StartDesktopAssistant();
    const auto monitors = calls(QStringLiteral("InitMonitor"));
    ASSERT_EQ(monitors.size(), 1);
    EXPECT_EQ(ReadParamValue(monitors[0][1], QStringLiteral("runmode")), u"qdk");
    // Reading the parameter yields one value and would hide a repeated entry, so the raw text is
    // counted.
    EXPECT_EQ(monitors[0][1].count(QStringLiteral("runmode=")), 1) << monitors[0][1].toStdString();
}

// No window is made: the joined hooks are called by hand, in the order window parts, then
// assistant.
TEST_F(AssistantOnTheMainWindow, ClosingClosesTheAssistantAndStopsADownload)
{
    TMainFrameServices services;
    JoinAssistantAndDeployment(services);
    // Both hooks must be filled before they are called below.
    ASSERT_TRUE(services.shutdown.closeFloatingAssistant);
    ASSERT_TRUE(services.shutdown.destroyWindowParts);
    // Asking for the helper creates it and loads the library, so there is an assistant to close.
    ASSERT_TRUE(GetAgentHelper()->Agent().IsLoaded());

    services.shutdown.destroyWindowParts();
    // Stopping a download shows as the quitting mark on the process's download helper.
    EXPECT_TRUE(GetDownloadHelper()->Warper().Quitting());
    services.shutdown.closeFloatingAssistant();
    EXPECT_EQ(calls(QStringLiteral("CloseQuenzorAgent")).size(), 1);
}

} // namespace
