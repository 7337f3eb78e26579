// The daemon beside the portals, loaded from a default installation as the start-up loads it:
// the main window's "go to A01" channel and a request to open a function in the A01 portal
// start the installation's portal program with that frame code (here a recorder of its
// arguments stands in for a second portal); a locate request's company change and the close
// of the window are noticed by the daemon.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_OtherProcessDaemon.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace other_process_join_test {
namespace {

class OtherProcessJoin : public DefaultMainWindowFixture
{
protected:
    void SetUp() override
    {
        DefaultMainWindowFixture::SetUp();
        // The portal program is a hard link into the build: the link goes, a copy of the
        // argument recorder takes its place.
        ASSERT_TRUE(QFile::remove(install.file(QStringLiteral("KVPortalnew"))));
        ASSERT_TRUE(QFile::copy(install.file(QStringLiteral("KVEmergency")),
                                install.file(QStringLiteral("KVPortalnew"))));
        ASSERT_TRUE(InitializeOtherProcessDaemon(QStringLiteral("A01")));
    }
    void TearDown() override { KVRuntime::Services::SetOtherProcess(nullptr); }

    QStringList daemonLines() const
    {
        return KVTest::readLines(install.file(QStringLiteral("Log/KVDaemon.log")));
    }
    // The argument of each start of the portal program.
    QStringList portalStarts(int expected) const
    {
        QDeadlineTimer deadline(20000);
        QStringList starts;
        do {
            starts.clear();
            for (const QString& line :
                 KVTest::readLines(install.file(QStringLiteral("KVPortalnew.log"))))
                starts << line.section(u'\t', 1);
            if (starts.size() >= expected)
                break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return starts;
    }
    bool daemonNoted(const QString& fragment) const
    {
        for (const QString& line : daemonLines())
            if (line.contains(fragment))
                return true;
        return false;
    }
};

TEST_F(OtherProcessJoin, TheStartOfThePortalIsAnnounced)
{
    EXPECT_TRUE(daemonNoted(
        QStringLiteral("Initialize A01 pid %1").arg(QCoreApplication::applicationPid())))
        << daemonLines().join(u'\n').toStdString();
}

TEST_F(OtherProcessJoin, GoingToTheA01PortalStartsThePortalProgramWithThatFrameCode)
{
    // The channel as the navigation bar binds it.
    TActionList channels;
    IAction* goTo = channels.Add();
    goTo->SetID(QStringLiteral("KV-GOTOA01"));
    goTo->SetVisible(true);
    f_MenuBar::TMenuBar bar;
    GetNavigateDispatch()->BindMenuBar(&bar, &channels, 0);
    f_MenuBar::TQzMenuItem* item = bar.Menus()->Items(0);
    ASSERT_TRUE(item->OnClick);
    item->OnClick(item);
    const QStringList starts = portalStarts(1);
    ASSERT_EQ(starts.size(), 1) << daemonLines().join(u'\n').toStdString();
    EXPECT_EQ(starts[0], QStringLiteral("FrameCode=A01"));
}

TEST_F(OtherProcessJoin, AFunctionForTheA01PortalTravelsWithItsParametersAndReachesARunningOne)
{
    KVRuntime::IKVOtherProcess& daemon = KVRuntime::Services::OtherProcess();
    EXPECT_TRUE(daemon.GotoPortal(QStringLiteral("A01"),
                                  QStringLiteral("OpenInKVMode=2;appcode=01099;FrameCode=A03;")));
    EXPECT_FALSE(daemon.GotoPortal(QStringLiteral("../A01"), QStringLiteral("appcode=01099;")));
    const QStringList starts = portalStarts(1);
    ASSERT_EQ(starts.size(), 1);
    // The request's own frame code never wins; a running A01 portal is told to locate it.
    for (const auto& [key, value] : {std::pair{"OpenInKVMode", "2"}, std::pair{"appcode", "01099"},
                                     std::pair{"FrameCode", "A01"}, std::pair{"SyncSvr", "1"}})
        EXPECT_EQ(GetFuncParamsValue(starts[0], QString::fromUtf8(key)), QString::fromUtf8(value))
            << key;
    EXPECT_TRUE(daemonNoted(QStringLiteral("GotoPortal refused: no frame code [../A01]")));
}

TEST_F(OtherProcessJoin, ACompanyChangeIsNoticedUnlessTheSettingSaysNo)
{
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                      QStringLiteral("91330100MA2CA0001X"));
    const TLocateHooks hooks = PortalLocateHooks([](QString&) { return true; });
    ASSERT_TRUE(hooks.changeCompany(QStringLiteral("pamQysbh=91330100MA2CA0002Y;")));
    EXPECT_TRUE(daemonNoted(QStringLiteral("CompanyChange A01")));

    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("NotifyOtherProcess"), QStringLiteral("0")));
    const qsizetype noticed = daemonLines().filter(QStringLiteral("CompanyChange")).size();
    ASSERT_TRUE(hooks.changeCompany(QStringLiteral("pamQysbh=91330100MA2CA0003Z;")));
    EXPECT_EQ(daemonLines().filter(QStringLiteral("CompanyChange")).size(), noticed);
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
}

TEST(OtherProcessClose, TheCloseOfTheMainWindowIsNoticed)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    ASSERT_TRUE(InitializeOtherProcessDaemon(QStringLiteral("A01")));
    TMainFrameServices services;
    services.terminate = [](int) {};
    services.shutdown.releaseInstanceLock = [] {};
    {
        TPortalMainFrame frame(std::move(services));
        frame.AtWork().Shutdown().SetCloseEnabled(true);
        EXPECT_TRUE(frame.AtWork().Shutdown().FormCloseQuery());
    }
    const QStringList lines = KVTest::readLines(install.file(QStringLiteral("Log/KVDaemon.log")));
    EXPECT_EQ(lines.filter(QStringLiteral("Shutdown A01")).size(), 1)
        << lines.join(u'\n').toStdString();
    KVRuntime::Services::SetOtherProcess(nullptr);
}

} // namespace
} // namespace other_process_join_test
