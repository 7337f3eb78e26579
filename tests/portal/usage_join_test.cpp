// The usage records of the main window joined to the container and the company context: the
// first view of a sub-application starts its use; a re-login, a change of company and a change
// of the company context each end every open record, and only the re-login makes the next
// report announce the portal's start again. The business component is a real library whose
// exports the test scripts (every step answers "ok").
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "TracedSubAppView.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_PrivilegeModel.h"
#include "mainwindow/f_MainFrame.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Keeps the start and end of every sub-application's use, "start|end <product> <taxpayer>".
class UsageJoinRecorder final : public KVRuntime::IKVEnvUpdate
{
public:
    void Init(const QString&) override {}
    void Finish() override { ++finished; }
    void AppStart(const QString& taxpayer, const QString& product, const QString&) override
    {
        calls << QStringLiteral("start %1 %2").arg(product, taxpayer);
    }
    void AppEnd(const QString& taxpayer, const QString& product, const QString&) override
    {
        calls << QStringLiteral("end %1 %2").arg(product, taxpayer);
    }
    void FuncStart(const QString&, const QString&, const QString&, const QString&) override {}
    void FuncEnd(const QString&, const QString&, const QString&, const QString&) override {}
    void SendRecord(const QString&, const QString&, const QString&, const QString&) override {}
    void SetProxy(const KVRuntime::TEnvUpdateProxy&) override {}

    // The calls so far, one line each, then forgotten.
    std::string take()
    {
        const QString taken = calls.join(u'\n');
        calls.clear();
        return taken.toStdString();
    }

    QStringList calls;
    int finished = 0;
};

class UsageJoin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        FreeAppContainer();
        QDir().mkpath(m_install.file("Modules"));
        const QString module = m_install.file("Modules/KVModules.so");
        ASSERT_TRUE(QFile::copy(USAGE_JOIN_MODULES_FIXTURE, module));
        MainFrameModules::SetModules(
            {{BusinessComponentCode, QStringLiteral("Modules\\KVModules.dll"), true}});
        m_handle = ::dlopen(QFile::encodeName(module).constData(), RTLD_NOW);
        ASSERT_NE(m_handle, nullptr);
        KVRuntime::Services::SetEnvUpdate(m_recorder);

        SubApps::SetBaseApp(QStringLiteral("01"), QStringLiteral("07620100010000"));
        for (const char* code : {"01", "88"}) {
            TSubAppInfo info;
            info.shortCode = QLatin1String(code);
            info.code = info.shortCode + QStringLiteral("0000000000");
            info.path = m_install.root();
            info.enabled = info.visible = true;
            SubApps::RegisterSubApp(std::move(info));
            TAppViewEntity view;
            view.appCode = QLatin1String(code);
            view.id = QLatin1String(code);
            SubApps::SetViewEntity(QLatin1String(code), view);
        }
        TAppViewEntity child;
        child.appCode = QStringLiteral("88");
        child.id = QStringLiteral("C1");
        SubApps::SetViewEntity(QStringLiteral("88-C1"), child);
        companyVO()->setStringParameter(QStringLiteral("QYID"), QStringLiteral("1"));
        companyVO()->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91330000OLD"));

        m_frame = std::make_unique<TPortalMainFrame>(TMainFrameServices{});
        m_context = std::make_unique<TCompanyContext>(*m_frame, [this] { ++m_terminations; });
    }

    void TearDown() override
    {
        m_context.reset();
        m_frame.reset();
        FreeFuncExecution();
        KVRuntime::Services::SetEnvUpdate(nullptr);
        MainFrameModules::SetModules({});
        FreeAppCompentMgr();
        companyVO()->delParameter(QStringLiteral("QYID"));
        companyVO()->delParameter(QStringLiteral("QYSBH"));
        SubApps::Clear();
        if (m_handle)
            ::dlclose(m_handle);
    }

    static TDataVO* companyVO() { return KVRuntime::GetCompanyInfoVO(); }
    // The role may work for the company, given as the privilege window gives it.
    static void permit(const QString& role, const QString& companyId)
    {
        ASSERT_NE(TRolesMgr().AddPermitEntry(role, companyId, QStringLiteral("10"), 0, companyId,
                                             companyId),
                  0);
    }
    // Operator "clerk" of role "R1" logged in, and a new company that role may use (its id).
    QString permittedCompanyOfClerk()
    {
        const QString permitted = m_install.addCompany("B200", QStringLiteral("乙公司"));
        m_install.addOperator("clerk", "Kv#2026unit", false, QString(), "R1");
        m_install.logIn("clerk", "Kv#2026unit");
        KVRuntime::GetUserInfoVO()->setStringParameter("CZY_LB", "R1");
        permit("R1", permitted);
        return permitted;
    }
    TUsageReporter& usage() { return m_frame->AtWork().Periphery().Usage(); }

    // Sub-application "88" in use: its first view opened through function execution.
    void enterSubApp88()
    {
        ASSERT_NE(GetFuncExecution()->GetOrCreateSubAppView(QStringLiteral("88"), QString()),
                  nullptr);
    }

    // Edition "50": company permits come from the operator's role.
    KVTest::EditionInstallation m_install{QStringLiteral("50"), {true, false}};
    void* m_handle = nullptr;
    std::shared_ptr<UsageJoinRecorder> m_recorder = std::make_shared<UsageJoinRecorder>();
    std::unique_ptr<TPortalMainFrame> m_frame;
    std::unique_ptr<TCompanyContext> m_context;
    int m_terminations = 0;
};

TEST_F(UsageJoin, TheFirstViewOfASubApplicationStartsItsUseOnce)
{
    TFuncExecution* execution = GetFuncExecution();
    ASSERT_NE(execution->GetOrCreateSubAppView(QStringLiteral("88"), QStringLiteral("C1")),
              nullptr);
    enterSubApp88();
    ASSERT_NE(execution->GetOrCreateSubAppView(QStringLiteral("01"), QString()), nullptr);
    EXPECT_EQ(m_recorder->take(), std::string("start 07620100010000 91330000OLD\n"
                                              "start 880000000000 91330000OLD"))
        << "the portal's own start first; the base application's view adds nothing";
    EXPECT_EQ(usage().OpenRecords().size(), 2);
}

TEST_F(UsageJoin, ReLoginAndCompanyChangesEndEveryOpenRecord)
{
    enterSubApp88();
    m_recorder->take();

    // A re-login ends both records, the latest first, and the next report starts the portal
    // again.
    QString params;
    EXPECT_TRUE(m_context->ReLoginOrChangeCompany(params, true, false));
    EXPECT_EQ(m_recorder->take(), std::string("end 880000000000 91330000OLD\n"
                                              "end 07620100010000 91330000OLD"));
    EXPECT_TRUE(usage().OpenRecords().isEmpty());
    usage().ReportFuncUsage(QStringLiteral("88"), false, true);
    EXPECT_EQ(m_recorder->take(), std::string("start 07620100010000 91330000OLD\n"
                                              "start 880000000000 91330000OLD"))
        << "the portal's start is announced again";

    // A change of company ends them too, but the portal's start is not announced again.
    companyVO()->setStringParameter(QStringLiteral("QYID"), QStringLiteral("1"));
    params.clear();
    EXPECT_TRUE(m_context->ReLoginOrChangeCompany(params, false, false));
    EXPECT_EQ(m_recorder->take(), std::string("end 880000000000 91330000OLD\n"
                                              "end 07620100010000 91330000OLD"));
    usage().ReportFuncUsage(QStringLiteral("88"), false, true);
    EXPECT_EQ(m_recorder->take(), std::string("start 880000000000 91330000OLD"));

    // So does a change of the company context (1319) to a company the operator may use.
    const QString permitted = permittedCompanyOfClerk();
    m_frame->FirstLoad = true;
    EXPECT_TRUE(m_context->ChangeCurCompany("QYID=" + permitted + ";"));
    EXPECT_EQ(m_recorder->take(), std::string("end 880000000000 91330000OLD"));
    EXPECT_TRUE(usage().OpenRecords().isEmpty());
    EXPECT_EQ(m_terminations, 0);
    EXPECT_TRUE(m_frame->FirstLoad) << "the main window was not loaded again";

    // A request that names no company changes nothing, and says so.
    EXPECT_FALSE(m_context->ChangeCurCompany(QStringLiteral("NeedReload=1;")));
    EXPECT_TRUE(m_frame->FirstLoad);

    // A change that asks for it loads the main window again, and says it changed.
    EXPECT_TRUE(m_context->ChangeCurCompany("QYID=" + permitted + ";NeedReload=1;"));
    EXPECT_FALSE(m_frame->FirstLoad) << "the main window was loaded again";
}

// A change of the company context shows the view it left again: freed with the old company,
// then initialised anew (view and company) and activated for the new one.
TEST_F(UsageJoin, ACompanyChangeShowsTheViewItLeftAgainForTheNewCompany)
{
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath(QStringLiteral("trace.txt"));
    qputenv("KV_SUBAPP_TRACE", QFile::encodeName(trace));
    ASSERT_TRUE(AddTracedViewModule(*SubApps::EditSubAppInfo(QStringLiteral("88")),
                                    m_install.file(QStringLiteral("Apps/88/"))));
    QString params;
    ASSERT_TRUE(GetFuncExecution()->EnterSubApp(QStringLiteral("88"), params))
        << params.toStdString();
    QFile::remove(trace);

    const QString permitted = permittedCompanyOfClerk();
    EXPECT_TRUE(m_context->ChangeCurCompany("QYID=" + permitted + ";"));
    QStringList run;
    for (const QString& line : KVTest::readLines(trace))
        run << line.section(u'|', 0, 0);
    EXPECT_EQ(run.mid(0, 2), QStringList({"FreeView", "InitSubApp"}));
    qunsetenv("KV_SUBAPP_TRACE");
}

// The operator who logs out (from the menus or at another program's request) finds the window
// at the next login as it was left: its state and place go into that operator's own
// configuration before the login window takes over.
TEST_F(UsageJoin, AReLoginKeepsTheLeavingOperatorsWindow)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("leaver"));
    Tfrm_MainFrame& window = m_frame->Form();
    window.show();
    if (window.WindowState() == 2)
        window.ToggleMaximize();
    window.setGeometry(QRect(150, 90, 900, 500));
    QString params;
    EXPECT_TRUE(m_context->ReLoginOrChangeCompany(params, true, false));

    user->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("leaver"));
    const auto kept = [](const char* key) {
        return KVRuntime::GetUserConfigParam(QStringLiteral("MainView"), QLatin1String(key));
    };
    EXPECT_EQ(kept("MaxWindowState"), QStringLiteral("0"));
    EXPECT_EQ(QStringList({kept("WindowLeft"), kept("WindowTop"), kept("WindowWidth"),
                           kept("WindowHeight")}),
              QStringList({"150", "90", "900", "500"}));
    user->delParameter(QStringLiteral("CZY_DM"));
}

TEST_F(UsageJoin, ChoosingTheSameCompanyAgainKeepsTheRecordsOpen)
{
    enterSubApp88();
    m_recorder->take();
    // The scripted selection hands back no company id: the same as the current one.
    companyVO()->setStringParameter(QStringLiteral("QYID"), QString());
    QString params;
    EXPECT_FALSE(m_context->ReLoginOrChangeCompany(params, false, false));
    EXPECT_EQ(m_recorder->take(), "");
    EXPECT_EQ(usage().OpenRecords().size(), 2);
}

TEST_F(UsageJoin, TheCloseOfTheWindowEndsTheOpenRecordsAndFinishesTheReporting)
{
    m_context.reset();
    m_frame.reset();
    TMainFrameServices services;
    services.terminate = [](int) {};
    services.shutdown.releaseInstanceLock = [] {};
    m_frame = std::make_unique<TPortalMainFrame>(std::move(services));
    enterSubApp88();
    m_recorder->take();
    m_frame->AtWork().Shutdown().SetCloseEnabled(true);
    EXPECT_TRUE(m_frame->AtWork().Shutdown().FormCloseQuery());
    EXPECT_TRUE(usage().OpenRecords().isEmpty());
    EXPECT_EQ(m_recorder->finished, 1);
}

} // namespace
