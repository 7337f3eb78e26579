// The edition and role filters on the function lists, with the session built from a real keyed
// portal database and the account library.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "core/f_DataVO.h"
#include "foundation/f_PrivilegeInterface.h"
#include "login/f_PrivilegeMgr.h"
#include "runtime/KVSession.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;
using LoginTest::EnabledFunctions;

namespace {

const QString kDeclare = QStringLiteral("10100100000001");
const QString kInvoice = QStringLiteral("10100200000001");

TEST(EditionFilter, FunctionsOfOtherEditionsAreSwitchedOff)
{
    const struct
    {
        const char* edition;
        const char* enabled;
    } cases[] = {
        // F2 is "10,50", F3 "100", M1 "10"; the others name no edition.
        {"10", "F1,F2,G1,G2,M1"},
        {"50", "F1,F2,G1,G2"},
        {"100", "F1,F3,G1,G2"},
    };
    TAppFunctionTable apps = LoginTest::SampleApps();
    TPrivilegeMgr privileges(apps);
    for (const auto& c : cases) {
        KVRuntime::SetAppVerTypeCode(QLatin1String(c.edition));
        QString message;
        privileges.ApplySubAppPrivileges(message);
        EXPECT_EQ(EnabledFunctions(apps), QLatin1String(c.enabled)) << c.edition;
        EXPECT_EQ(message, QString());
    }
    KVRuntime::SetAppVerTypeCode(QString());
}

class RoleFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qy = install.addCompany(QStringLiteral("91110000000000001A"), QStringLiteral("甲公司"));
        other = install.addCompany(QStringLiteral("91110000000000002B"), QStringLiteral("乙公司"));
        TRolesMgr roles(apps);
        for (const char* code : {"GW00001", "GW00002", "GW00003"})
            ASSERT_TRUE(roles.AddRole({QLatin1String(code), QLatin1String(code), false}));
        // GW00001: application 01001 with F1 only. GW00002: every application. GW00003: only
        // the other company.
        TRolePermissions tree;
        tree.Code = QStringLiteral("GW00001");
        auto* company = tree.MarkChild(qy, true);
        company->MarkChild(QStringLiteral("01001"), true)->MarkChild(QStringLiteral("F1"), true);
        QString message;
        ASSERT_TRUE(roles.SaveRolePermissions(tree, message));
        TRolePermissions all;
        all.Code = QStringLiteral("GW00002");
        all.MarkChild(qy, true);
        ASSERT_TRUE(roles.SaveRolePermissions(all, message));
        TRolePermissions elsewhere;
        elsewhere.Code = QStringLiteral("GW00003");
        elsewhere.MarkChild(other, true);
        ASSERT_TRUE(roles.SaveRolePermissions(elsewhere, message));
    }

    // Logs in with the role and filters the two sub-applications of the company.
    bool filterAs(const QString& role, QString& message)
    {
        TOperatorInfo rec;
        rec.CZY_DM = QStringLiteral("op");
        rec.JS_DM = role;
        EXPECT_TRUE(privileges.SetGlobalUserInfo(rec, true));
        return privileges.FilterUserAuthrz(rec.CZY_DM, role, message, {kDeclare, kInvoice}, qy);
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    TPrivilegeMgr privileges{apps};
    QString qy;
    QString other;
};

TEST_F(RoleFilter, PermitsDecideWhichFunctionsStay)
{
    const struct
    {
        const char* role;
        bool result;
        const char* enabled;
        bool invoiceHidden;
        const char* message;
    } cases[] = {
        {"0", true, "F1,F2,G1,G2,M1", false, ""},
        {"BUSINESS", true, "F2,G2,M1", false, ""},
        {"SYSTEM", true, "F1,G1,M1", false, ""},
        {"GW00001", true, "F1,M1", true, ""},
        {"GW00002", true, "F1,F2,G1,G2,M1", false, ""},
        {"GW00003", false, "M1", true, nullptr},
        // After a less privileged operator, a more privileged one gets everything back.
        {"0", true, "F1,F2,G1,G2,M1", false, ""},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_EQ(filterAs(QLatin1String(c.role), message), c.result) << c.role;
        EXPECT_EQ(EnabledFunctions(apps), QLatin1String(c.enabled)) << c.role;
        EXPECT_EQ(!apps.Switches(kInvoice).visible, c.invoiceHidden) << c.role;
        EXPECT_TRUE(apps.Switches(kInvoice).enabled) << c.role;
        // A refusal says it in words an operator reads.
        EXPECT_EQ(message, c.message ? QString::fromUtf8(c.message) : NoRightsMessage()) << c.role;
    }
}

// A function no loaded table describes is judged by the session's permit tree of the company.
TEST_F(RoleFilter, ThePermitTreeGrantsOnlyTheFunctionsItNamesInTheCompany)
{
    const struct
    {
        const char* role;
        const char* function;
        bool granted;
    } cases[] = {
        {"0", "F2", true},        {"GW00001", "F1", true}, {"GW00001", "f1", true},
        {"GW00001", "F2", false}, {"GW00001", " ", false}, {"GW00003", "F1", false},
    };
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYID"), qy);
    for (const auto& c : cases) {
        QString message;
        filterAs(QLatin1String(c.role), message);
        EXPECT_EQ(PermitTreeGrantsFunction(QLatin1String(c.function)), c.granted)
            << c.role << " " << c.function;
    }
    company->delParameter(QStringLiteral("QYID"));
}

TEST_F(RoleFilter, WithoutSessionTheFilterFails)
{
    QString message;
    EXPECT_FALSE(privileges.FilterUserAuthrz(QStringLiteral("op"), QStringLiteral("GW00002"),
                                             message, {kDeclare}, qy));
    EXPECT_EQ(message, QStringLiteral("[70018511]过滤用户系统权限发生错误。"));
}

// The session names the applications of the current company for a company asked by its text.
TEST_F(RoleFilter, TheSessionNamesTheCompanysApplicationsOnlyForACompanyText)
{
    QString message;
    ASSERT_TRUE(filterAs(QStringLiteral("GW00001"), message));
    TPSession* session = CurrentPSession();
    ASSERT_NE(session, nullptr);
    session->ReloadPermits();
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYID"), qy);
    const auto restore =
        qScopeGuard([] { KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYID")); });
    QStringList list;
    EXPECT_TRUE(session->GetCompanyAppCodes(QStringLiteral("甲公司"), list));
    EXPECT_EQ(list.size(), 1);
    EXPECT_FALSE(session->GetCompanyAppCodes(QString(), list));
    EXPECT_TRUE(list.isEmpty());
}

// A new login publishes the operator without a session: the session left from the operator
// before still holds that operator's permits when the filter loads the company's permits, as the
// portal's privilege step does. They are the new operator's then.
TEST_F(RoleFilter, ANewLoginFiltersWithTheNewOperatorsPermits)
{
    QString message;
    ASSERT_TRUE(filterAs(QStringLiteral("0"), message));
    TOperatorInfo rec;
    rec.CZY_DM = QStringLiteral("kp");
    rec.JS_DM = QStringLiteral("GW00001");
    ASSERT_TRUE(privileges.SetGlobalUserInfo(rec, false));
    auto* session = dynamic_cast<TPSessionImpl*>(CurrentPSession());
    ASSERT_NE(session, nullptr);
    (void)session->LoadCompanyPermits(QStringLiteral("QYID=%1;FilterUserAuth=1").arg(qy));
    EXPECT_TRUE(
        privileges.FilterUserAuthrz(rec.CZY_DM, rec.JS_DM, message, {kDeclare, kInvoice}, qy));
    EXPECT_EQ(EnabledFunctions(apps), QStringLiteral("F1,M1"));
}

// An application installed while an operator of a built-in post works is filtered, at the next
// filter of the current company, by that post's rule as the company's other applications are;
// the other companies' permits stay as they were loaded.
TEST_F(RoleFilter, AnApplicationInstalledAfterTheLoginIsFilteredForTheCurrentCompany)
{
    QString message;
    ASSERT_TRUE(filterAs(QStringLiteral("BUSINESS"), message));
    const QString added = QStringLiteral("10100300000001");
    TFuncState business;
    business.code = QStringLiteral("H1");
    business.ptype = QStringLiteral("BUSINESS");
    TFuncState system = business;
    system.code = QStringLiteral("H2");
    system.ptype = QStringLiteral("SYSTEM");
    apps.AddApp({QStringLiteral("01003"), added, QStringLiteral("新应用"), {business, system}, {}});

    auto* session = dynamic_cast<TPSessionImpl*>(CurrentPSession());
    ASSERT_NE(session, nullptr);
    (void)session->LoadCompanyPermits(QStringLiteral("QYID=%1;FilterUserAuth=1").arg(qy));
    EXPECT_TRUE(privileges.FilterUserAuthrz(QStringLiteral("op"), QStringLiteral("BUSINESS"),
                                            message, {kDeclare, kInvoice, added}, qy));
    EXPECT_EQ(EnabledFunctions(apps), QStringLiteral("F2,G2,H1,M1"));
    EXPECT_TRUE(apps.Switches(added).visible);
    const auto* tree = static_cast<TRolePermissions*>(session->GetRolePermissions());
    ASSERT_NE(tree->FindCompany(other), nullptr);
    EXPECT_EQ(tree->FindCompany(other)->GetCount(), 2) << "the other company's applications";
}

} // namespace
