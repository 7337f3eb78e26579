// The copy-data commands 2305-2310 as another module sends them to the main window: readying
// and freeing a sub-application's view, its company per taxpayer, the question whether that is
// done, and the clearing of a taxpayer's context; each runs the module's exports as asked.
#include "../container/ExecutionFixture.h"
#include "core/Gbk.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/MessageRouter.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"

#include <QScopeGuard>

namespace company_views_test {

using namespace MainFrameCmd;

namespace {

class CompanyViews : public ExecutionFixture
{
protected:
    CompanyViews()
    {
        // The context's operations use the process's function execution.
        SetExecutionHost(host);
        context.InstallHandlers(frame.AtWork().Commands());
    }
    ~CompanyViews() override { FreeFuncExecution(); }

    LRESULT send(quintptr code, const QString& params)
    {
        QByteArray text = Gbk::encode(params);
        text.append('\0');
        return KVWin::sendCopyData(frame.AtWork().Commands().Handle(), code, text);
    }

    TPortalMainFrame frame{TMainFrameServices{}};
    TCompanyContext context{frame};
};

TEST_F(CompanyViews, ViewAndCompanyAreReadiedOncePerTaxpayerAndFreedOnRequest)
{
    const QString first = QStringLiteral("SubAppCode=88;Nsrsbh=91330100A;");
    const QString second = QStringLiteral("SubAppCode=88;Nsrsbh=91330100B;");
    const struct
    {
        quintptr code;
        QString params;
        LRESULT answer;
        QStringList exportsRun; // by this command
    } steps[] = {
        {IsSubAppCompanyInit, first, -1, {}},
        // A company needs its view readied first.
        {InitSubAppCompany, first, -1, {}},
        {InitSubAppView, QStringLiteral("SubAppCode=99;"), -1, {}},
        {InitSubAppView, QStringLiteral("SubAppCode=88;"), 0, {"InitSubApp"}},
        {InitSubAppCompany, first, 0, {"InitCompany"}},
        {IsSubAppCompanyInit, first, 0, {}},
        {IsSubAppCompanyInit, QStringLiteral("Nsrsbh=91330100A;"), -1, {}},
        {IsSubAppCompanyInit, second, -1, {}},
        // Readied once per taxpayer.
        {InitSubAppCompany, first, 0, {}},
        {InitSubAppCompany, second, 0, {"InitCompany"}},
        {IsSubAppCompanyInit, second, 0, {}},
        {FreeSubAppCompany, first, 0, {"FreeCompany"}},
        {IsSubAppCompanyInit, first, -1, {}},
        {FreeSubAppCompany, first, 0, {}},
        {IsSubAppCompanyInit, second, 0, {}},
        // Clearing a taxpayer's context forgets its companies without freeing them.
        {ClearCompanyContext, QStringLiteral("nsrsbh=91330100B;"), 0, {}},
        {IsSubAppCompanyInit, second, -1, {}},
        {FreeSubAppView, QStringLiteral("SubAppCode=88;"), 0, {"FreeView"}},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(QStringLiteral("step %1: %2 %3")
                         .arg(++index)
                         .arg(step.code)
                         .arg(step.params)
                         .toStdString());
        clearTrace();
        EXPECT_EQ(send(step.code, step.params), step.answer);
        EXPECT_EQ(exportsRun(), step.exportsRun);
    }
}

TEST_F(CompanyViews, AViewWhoseModuleRefusesIsNotReadied)
{
    qputenv("KV_SUBAPP_FAIL_INIT", "1");
    EXPECT_EQ(send(InitSubAppView, QStringLiteral("SubAppCode=88;")), -1);
    EXPECT_EQ(send(InitSubAppCompany, QStringLiteral("SubAppCode=88;Nsrsbh=91330100A;")), -1);
    EXPECT_EQ(exportsRun(), QStringList{QStringLiteral("InitSubApp")});
    qunsetenv("KV_SUBAPP_FAIL_INIT");
    EXPECT_EQ(send(InitSubAppView, QStringLiteral("SubAppCode=88;")), 0);
}

// A module that refuses to ready or to free a company leaves its mark as it was, and the sender
// is told (-1).
TEST_F(CompanyViews, ACompanyTheModuleRefusesKeepsItsMark)
{
    const QString company = QStringLiteral("SubAppCode=88;Nsrsbh=91330100A;");
    ASSERT_EQ(send(InitSubAppView, QStringLiteral("SubAppCode=88;")), 0);
    const struct
    {
        const char* refusal; // the module's switch that makes it refuse
        quintptr code;
        LRESULT answer;
        LRESULT readied; // the question's answer after the command
    } steps[] = {
        {"KV_SUBAPP_FAIL_INIT_COMPANY", InitSubAppCompany, -1, -1},
        {nullptr, InitSubAppCompany, 0, 0},
        {"KV_SUBAPP_FAIL_FREE_COMPANY", FreeSubAppCompany, -1, 0},
        {nullptr, FreeSubAppCompany, 0, -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(step.code).arg(QLatin1String(step.refusal)).toStdString());
        if (step.refusal)
            qputenv(step.refusal, "1");
        const auto allow = qScopeGuard([&step] {
            if (step.refusal)
                qunsetenv(step.refusal);
        });
        EXPECT_EQ(send(step.code, company), step.answer);
        EXPECT_EQ(send(IsSubAppCompanyInit, company), step.readied);
    }
}

} // namespace

} // namespace company_views_test
