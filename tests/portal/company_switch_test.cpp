// A change of the current company asked for with 1319 (by a module or by another program of the
// user), sent to the main window's command table, with the built modules library as the
// business component: only a company the logged-in operator may work for is taken, and the
// window and the shared block other programs read then name the new company.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_PrivilegeModel.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/MessageRouter.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_KVShareMemory.h"
#include "uikit/f_CustomForm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>

namespace company_switch_test {
namespace {

class CompanySwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        FreeAppContainer();
        ASSERT_TRUE(QDir().mkpath(m_install.file(QStringLiteral("Modules"))));
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/KVModules.so"),
                                m_install.file(QStringLiteral("Modules/KVModules.so"))));
        MainFrameModules::SetModules(
            {{BusinessComponentCode, QStringLiteral("Modules\\KVModules.dll"), true}});

        // Operator "clerk" of role R1 works for 甲 and 乙, not for 丙; 甲 is current.
        m_current = m_install.addCompany(QStringLiteral("91330000A100"), QStringLiteral("甲公司"));
        m_permitted =
            m_install.addCompany(QStringLiteral("91330000B200"), QStringLiteral("乙公司"));
        m_foreign = m_install.addCompany(QStringLiteral("91330000C300"), QStringLiteral("丙公司"));
        m_install.addOperator(QStringLiteral("clerk"), QStringLiteral("Kv#2026unit"), false,
                              QString(), QStringLiteral("R1"));
        m_install.logIn(QStringLiteral("clerk"), QStringLiteral("Kv#2026unit"));
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QStringLiteral("R1"));
        for (const QString& company : {m_current, m_permitted})
            ASSERT_NE(TRolesMgr().AddPermitEntry(QStringLiteral("R1"), company,
                                                 QStringLiteral("10"), 0, company, company),
                      0);
        QString request = QStringLiteral("QYID=%1;").arg(m_current);
        QString error;
        ASSERT_TRUE(GetAppCompentMgr()->InitGlobalCompanyInfo(request, error))
            << error.toStdString();

        m_frame = std::make_unique<TPortalMainFrame>(TMainFrameServices{});
        m_context = std::make_unique<TCompanyContext>(*m_frame, [this] { ++m_terminations; });
        m_context->InstallHandlers(m_frame->AtWork().Commands());
        m_frame->RefreshStatusBar();
    }

    void TearDown() override
    {
        m_context.reset();
        m_frame.reset();
        FreeFuncExecution();
        MainFrameModules::SetModules({});
        FreeAppCompentMgr();
        KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYMC"));
        SubApps::Clear();
    }

    // The command as copy data to the main window; its answer.
    LRESULT send(MainFrameCmd::CopyData code, const QString& params)
    {
        QByteArray text = Gbk::encode(params);
        text.append('\0');
        return KVWin::sendCopyData(m_frame->AtWork().Commands().Handle(), code, text);
    }
    void askForCompany(const QString& companyId)
    {
        send(MainFrameCmd::ChangeCompanyContext, QStringLiteral("QYID=%1;").arg(companyId));
    }

    // What the window says about the company: its label and the status bar.
    QString shownCompany() const
    {
        return m_frame->Form().lbl_qymc_bottom()->text() + u'|' + m_frame->StatusLabel()->text();
    }

    KVTest::EditionInstallation m_install{QStringLiteral("100"), {true, false}};
    QString m_current, m_permitted, m_foreign;
    std::unique_ptr<TPortalMainFrame> m_frame;
    std::unique_ptr<TCompanyContext> m_context;
    int m_terminations = 0;
};

// A module's page that answers the main window's question (1331) with 999 while its work
// must not be left, as a business module's page does.
class BusyPage : public Tfrm_Custom
{
public:
    using Tfrm_Custom::Tfrm_Custom;
    LRESULT answer = 999;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return message == 1331 ? answer : Tfrm_Custom::WindowProc(message, wParam, lParam);
    }
};

TEST_F(CompanySwitch, OnlyACompanyOfTheOperatorIsTakenAndTheWindowAndTheSharedBlockNameIt)
{
    ASSERT_TRUE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();

    askForCompany(m_foreign);
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);
    // Nor does a switch of the taxpayer context (2304) reach it.
    EXPECT_EQ(send(MainFrameCmd::SwitchCompanyContext,
                   QStringLiteral("Nsrsbh=91330000C300;QYID=%1;").arg(m_foreign)),
              LRESULT(-1));
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);
    EXPECT_TRUE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();

    askForCompany(m_permitted);
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_permitted);
    EXPECT_TRUE(shownCompany().contains(QStringLiteral("乙公司"))) << shownCompany().toStdString();
    EXPECT_FALSE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();
    // Other programs of the user read the new company from the shared block.
    EXPECT_EQ(ReadParamValue(GetKVShareMemory()->ReadMySection(), QStringLiteral("nsrsbh")),
              u"91330000B200");
    EXPECT_EQ(m_terminations, 0);
}

// The taxpayer context switch (2304) looks the company up by its taxpayer id only where the
// request names no company.
TEST_F(CompanySwitch, TheContextSwitchTakesTheCompanyTheRequestNames)
{
    EXPECT_EQ(send(MainFrameCmd::SwitchCompanyContext,
                   QStringLiteral("Nsrsbh=91330000Z999;QYID=%1;").arg(m_permitted)),
              LRESULT(0));
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_permitted);
    EXPECT_EQ(send(MainFrameCmd::SwitchCompanyContext, QStringLiteral("Nsrsbh=91330000A100;")),
              LRESULT(0));
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);
}

// A company page that saved the current company under a new name tells the main window
// (3029): the label and the status bar name the company as it is now.
TEST_F(CompanySwitch, ASavedCompanyNameShowsAtOnce)
{
    ASSERT_TRUE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYMC"),
                                                      QStringLiteral("甲新名称公司"));
    send(MainFrameCmd::IndustryName, QString());
    EXPECT_TRUE(shownCompany().contains(QStringLiteral("甲新名称公司")))
        << shownCompany().toStdString();
    EXPECT_FALSE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();
}

TEST_F(CompanySwitch, NoCompanyIsTakenWhileTheActivePageAnswers999)
{
    // The first page takes the home sheet; the busy one opens in a tab of its own.
    auto* home = new Tfrm_Custom(m_frame->Form().pnl_Client());
    send(MainFrameCmd::OpenModuleForm, QStringLiteral("!00!|F|0100|home|%1").arg(home->Handle()));
    QPointer<BusyPage> page = new BusyPage(m_frame->Form().pnl_Client());
    send(MainFrameCmd::OpenModuleForm,
         QStringLiteral("!00!|F|0101|busy page|%1").arg(page->Handle()));
    ASSERT_EQ(m_frame->AtWork().Tabs().QueryActiveFuncForm(), 999);

    askForCompany(m_permitted);
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);
    EXPECT_TRUE(shownCompany().contains(QStringLiteral("甲公司"))) << shownCompany().toStdString();
    EXPECT_TRUE(page);

    // Once the page lets go, the same request is taken.
    page->answer = 0;
    askForCompany(m_permitted);
    EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_permitted);
    EXPECT_TRUE(shownCompany().contains(QStringLiteral("乙公司"))) << shownCompany().toStdString();
    delete page;
}

// A change asked for from the menu (1313) is refused, and the person told, when the operator's
// session (made by the modules library at login) permits one company only; his own company can
// still be loaded again.
TEST_F(CompanySwitch, AnOperatorOfOneCompanyIsToldHeCannotChange)
{
    ASSERT_TRUE(TRolesMgr().AddRole({QStringLiteral("R1"), QStringLiteral("两家")}));
    ASSERT_TRUE(TRolesMgr().AddRole({QStringLiteral("R2"), QStringLiteral("一家")}));
    m_install.addOperator(QStringLiteral("solo"), QStringLiteral("Kv#2026solo"), false, QString(),
                          QStringLiteral("R2"));
    ASSERT_NE(TRolesMgr().AddPermitEntry(QStringLiteral("R2"), m_current, QStringLiteral("10"), 0,
                                         m_current, m_current),
              0);
    const QString refusal = KVRuntime::GetMsg(QStringLiteral("101039"));
    ASSERT_FALSE(refusal.isEmpty());
    // The frames that serve several companies (A02, A03) never tell him so.
    const struct
    {
        const char* op;
        const char* password;
        const char* frame;
        bool refused;
    } cases[] = {{"solo", "Kv#2026solo", "A01", true},
                 {"solo", "Kv#2026solo", "A02", false},
                 {"solo", "Kv#2026solo", "A03", false},
                 {"clerk", "Kv#2026unit", "A01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " in " + c.frame);
        KVRuntime::SetFrameAppCode(QLatin1String(c.frame));
        m_install.logIn(QLatin1String(c.op), QLatin1String(c.password));
        QString request =
            SetFuncParamsValue(QString(), QStringLiteral("CZY_DM"), QLatin1String(c.op));
        QString error;
        ASSERT_TRUE(GetAppCompentMgr()->InitGlobalUserInfo(request, error)) << error.toStdString();
        ASSERT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);

        KVTest::MessageBoxRecorder boxes;
        send(MainFrameCmd::ChangeCompany, QStringLiteral("pamQysbh=91330000B200;"));
        const bool told = std::any_of(boxes.requests().begin(), boxes.requests().end(),
                                      [&](const auto& box) { return box.text.contains(refusal); });
        EXPECT_EQ(told, c.refused);
        EXPECT_EQ(SessionForbidsCompanyChange(), c.refused);
        // Whatever the frame, a company outside his list is never taken.
        const bool his = QLatin1String(c.op) == u"clerk";
        EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), his ? m_permitted : m_current);
        if (!his) {
            // A module may still have his own company loaded again (1319).
            EXPECT_EQ(
                send(MainFrameCmd::ChangeCompanyContext, QStringLiteral("QYID=%1;").arg(m_current)),
                LRESULT(0));
            EXPECT_EQ(KVRuntime::CompanyInfoValue("QYID"), m_current);
        }
        EXPECT_EQ(m_terminations, 0);
        (void)send(MainFrameCmd::ChangeCompanyContext, QStringLiteral("QYID=%1;").arg(m_current));
    }
    KVRuntime::SetFrameAppCode(QString());
}

} // namespace
} // namespace company_switch_test
