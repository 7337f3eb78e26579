// The agency managers published in the company value object, against the account library.
#include "KVEditionInstallation.h"

#include "company/f_AgencyMgr.h"
#include "company/f_CompanyListMgr.h"
#include "company/f_CompanyMgrService.h"
#include "company/f_CompanyOperations.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_SelectCompany.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVHost.h"
#include "runtime/KVSession.h"
#include "startup/f_AppCompentMgr.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// Adds an agency to the account library and returns its id. AddAgent writes the id back into the
// same parameter string, under QyID, so params has to be a modifiable variable that is read again
// after the call. A failure is reported with EXPECT_EQ because gtest's ASSERT macros return
// without a value and so cannot be used in a function that returns a QString; the caller carries
// on with whatever QyID holds.
QString addAgent(IKvAccountInterFace& accounts, const QString& nsrsbh, const QString& name)
{
    QString params = SetFuncParamsValue(QString(), "nsrsbh", nsrsbh);
    params = SetFuncParamsValue(params, "qymc", name);
    EXPECT_EQ(accounts.AddAgent(params), 0) << params.toStdString();
    return GetFuncParamsValue(params, "QyID");
}

} // namespace

// Walks one manager object through loading, listing, a failed load and saving. The steps build on
// each other: each expectation depends on which agency was loaded last and on what the user info
// held at that moment.
TEST(AgencyManagers, AgentIsPublishedReloadedInPlaceAndListsItsCompanies)
{
    EditionInstallation install(QStringLiteral("100"));
    IKvAccountInterFace& accounts = install.accounts();
    const QString first = addAgent(accounts, "AG001", QStringLiteral("甲代理"));
    const QString second = addAgent(accounts, "AG002", QStringLiteral("乙代理"));
    QString company = SetFuncParamsValue(QString(), "nsrsbh", "C1");
    company = SetFuncParamsValue(company, "qymc", QStringLiteral("客户"));
    // The client is tied to the second agency and the first is left with none, so the company
    // counts further down tell the two apart: 0 for first, 1 for second.
    company = SetFuncParamsValue(company, "agentid", second);
    ASSERT_EQ(accounts.AddAgentCompany(company), 0);

    ASSERT_TRUE(SetGlobalAgentInfo(QString())); // the first agency
    // The pointer is kept for the whole test. Later calls load other agencies into this same
    // object, so its fields change under the pointer.
    TBaseAgencyMgrImpl* agent = PublishedAgencyManager("DLJGXX");
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->GetID(), first);
    EXPECT_EQ(KVRuntime::GetCompanyInfoVO()->getStringParameter("DLQYSBH"), "AG001");
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("DLQYSBH"), "AG001");

    ASSERT_TRUE(SetGlobalAgentInfo(second));
    // The same address as before shows that publishing another agency refills the existing manager
    // instead of replacing it, so a pointer taken earlier now reads the second agency.
    EXPECT_EQ(PublishedAgencyManager("DLJGXX"), agent);
    EXPECT_EQ(agent->GetName(), QStringLiteral("乙代理"));
    EXPECT_EQ(KVRuntime::gsAgencyInfo(), QStringLiteral("乙代理"));
    EXPECT_EQ(GetAgencyID(), second);

    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", second);
    QStringList lines;
    ASSERT_TRUE(agent->CompanyLines(lines));
    ASSERT_EQ(lines.size(), 1);
    // Only the tail of the line is compared, which leaves open whatever comes before nsrsbh.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(";nsrsbh=C1;qymc=客户")))
        << lines[0].toStdString();

    // Loaded again for another operator's agency, the manager lists that agency's companies.
    KVRuntime::GetUserInfoVO()->setStringParameter("CZY_LB", "0");
    // MAINID and the id given to LoadInfo are changed together, so the operator's agency and the
    // loaded agency agree each time the companies are counted.
    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", first);
    agent->LoadInfo(first);
    EXPECT_EQ(agent->CompanyCount(), 0);
    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", second);
    agent->LoadInfo(second);
    EXPECT_EQ(agent->CompanyCount(), 1);
    KVRuntime::GetUserInfoVO()->delParameter("CZY_LB");

    // A failed load keeps the fields and still publishes the name.
    KVRuntime::SetgsAgencyInfo(QString());
    // The last successful load was of second, so the kept code is AG002. The published name was
    // emptied just before, so finding it filled again proves that this call published it and that
    // it is not left over from earlier.
    agent->LoadInfo("987654");
    EXPECT_EQ(agent->GetCode(), "AG002");
    EXPECT_EQ(KVRuntime::gsAgencyInfo(), QStringLiteral("乙代理"));

    // SetName changes only the object in memory: loading again without saving brings the stored
    // name back. The second round puts SaveInfo between the two, and then the new name survives
    // the load.
    agent->SetName(QStringLiteral("乙代理新"));
    agent->LoadInfo(second);
    EXPECT_EQ(agent->GetName(), QStringLiteral("乙代理"));
    agent->SetName(QStringLiteral("乙代理新"));
    ASSERT_TRUE(agent->SaveInfo()) << agent->LastError().toStdString();
    agent->LoadInfo(second);
    EXPECT_EQ(agent->GetName(), QStringLiteral("乙代理新"));
    KVRuntime::GetCompanyInfoVO()->delParameter("DLJGXX");
    KVRuntime::GetCompanyInfoVO()->delParameter("DLQYSBH");
}

// The operator's agency loads as both kinds of manager; the name published is that of the kind
// the edition serves, though the other kind has no record and publishes an empty one.
TEST(AgencyManagers, SetAgencyInfoPublishesTheNameOfTheKindTheEditionServes)
{
    // Each case creates a record of one kind only. In edition 100 the agency exists and the
    // accounting person does not, in edition 50 the reverse, so the kind without a record must not
    // overwrite the expected name with its empty one.
    const struct
    {
        const char* edition;
        bool agent, accountant; // which records exist
        const char* published;
    } cases[] = {{"100", true, false, "甲代理"}, {"50", false, true, "张会计"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        EditionInstallation install{QLatin1String(c.edition)};
        if (c.agent)
            (void)addAgent(install.accounts(), "AG001", QStringLiteral("甲代理"));
        if (c.accountant) {
            QString person = SetFuncParamsValue(QString(), "xm", QStringLiteral("张会计"));
            person = SetFuncParamsValue(person, "mobile", "13800000002");
            ASSERT_EQ(install.accounts().AddAccounting(person), 0) << person.toStdString();
        }
        // Has to hold on the second pass too, after the first has published an agency. Without
        // this check, a true result after SetAgencyInfo could come from an earlier state.
        ASSERT_FALSE(KVRuntime::CheckAgencyExist());
        ASSERT_TRUE(SetAgencyInfo());
        EXPECT_EQ(KVRuntime::gsAgencyInfo(), QString::fromUtf8(c.published));
        // A name published later, empty or not, leaves the agency in place.
        KVRuntime::SetgsAgencyInfo(QString());
        EXPECT_TRUE(KVRuntime::CheckAgencyExist());
        KVRuntime::GetCompanyInfoVO()->delParameter("DLQYSBH");
        KVRuntime::GetMainFrameDataVO()->delParameter("DLQYSBH");
    }
}

// Making a company current publishes the agency, the way SetAgencyInfo does, in the accounting
// firm's and the tax agent's editions only.
TEST(AgencyManagers, MakingACompanyCurrentPublishesTheAgencyInTheAgencyEditionsOnly)
{
    // Both an agency and an accounting person are added in every case, so the edition alone
    // decides the outcome: nothing for 10, the person's name for 50, the agency's name for 100.
    const struct
    {
        const char* edition;
        const char* published;
    } cases[] = {{"10", ""}, {"50", "张会计"}, {"100", "甲代理"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        EditionInstallation install{QLatin1String(c.edition)};
        (void)addAgent(install.accounts(), "AG001", QStringLiteral("甲代理"));
        QString person = SetFuncParamsValue(QString(), "xm", QStringLiteral("张会计"));
        person = SetFuncParamsValue(person, "mobile", "13800000002");
        ASSERT_EQ(install.accounts().AddAccounting(person), 0) << person.toStdString();
        const QString qyid = install.addCompany(QStringLiteral("C1"), QStringLiteral("客户"));
        // Emptied first so that the name read after InitGlobalCompanyInfo can only come from that
        // call. For edition 10 the expected value is this same empty string, meaning the call
        // published no name.
        KVRuntime::SetgsAgencyInfo(QString());
        QString params = SetFuncParamsValue(QString(), "QYID", qyid);
        ASSERT_TRUE(InitGlobalCompanyInfo(params)) << params.toStdString();
        EXPECT_EQ(KVRuntime::gsAgencyInfo(), QString::fromUtf8(c.published));
        KVRuntime::SetgsAgencyInfo(QString());
        KVRuntime::GetCompanyInfoVO()->delParameter("DLQYSBH");
        KVRuntime::GetMainFrameDataVO()->delParameter("DLQYSBH");
    }
}

// The device keeps the taxpayer ids of the agency's companies in the tax agent's edition, asked
// of the company service of the installation's modules library.
TEST(AgencyManagers, TheDeviceKeepsTheAgencysTaxpayerIdsInTheTaxAgentsEdition)
{
    EditionInstallation install(QStringLiteral("100"));
    // QFile::copy does not create directories, so the target directory must exist before the
    // library is copied into it. The copy in turn must be in place before DeviceTaxpayerIds needs
    // the company service.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Modules"))));
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/KVModules.so"),
                            install.file(QStringLiteral("Modules/KVModules.so"))));
    const QString agent = addAgent(install.accounts(), "AG001", QStringLiteral("甲代理"));
    QString company = SetFuncParamsValue(QString(), "nsrsbh", "C1");
    company = SetFuncParamsValue(company, "qymc", QStringLiteral("客户"));
    company = SetFuncParamsValue(company, "agentid", agent);
    ASSERT_EQ(install.accounts().AddAgentCompany(company), 0);
    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", agent);

    EXPECT_EQ(DeviceTaxpayerIds(), QStringList{QStringLiteral("C1")});
    // The service is released while install still exists, since it comes from the library inside
    // that installation; install is destroyed only at the end of the test.
    ReleaseCompanyServiceIntf();
    KVRuntime::GetUserInfoVO()->delParameter("MAINID");
    KVRuntime::GetCompanyInfoVO()->delParameter("DLJGXX");
    KVRuntime::GetCompanyInfoVO()->delParameter("DLQYSBH");
    KVRuntime::GetMainFrameDataVO()->delParameter("DLQYSBH");
}

// Asks for the facts three times: before an agency exists, with an agency and two clients, and for
// an edition that has no agency facts.
TEST(AgencyManagers, DataTransferToolLearnsTheAgencysMobileAndCompanyCount)
{
    EditionInstallation install(QStringLiteral("100"));
    IKvAccountInterFace& accounts = install.accounts();
    EXPECT_FALSE(DataToolAgencyFacts(QStringLiteral("100")).present) << "no agency yet";

    QString agency = SetFuncParamsValue(QString(), "nsrsbh", "AG001");
    agency = SetFuncParamsValue(agency, "qymc", QStringLiteral("甲代理"));
    // This field is the one that comes back as facts.mobile. The addAgent helper does not set it,
    // so the agency is built by hand here.
    agency = SetFuncParamsValue(agency, "bsylxhm", "13800000001");
    ASSERT_EQ(accounts.AddAgent(agency), 0);
    const QString agentId = GetFuncParamsValue(agency, "QyID");
    for (const char* nsrsbh : {"C1", "C2"}) {
        QString company = SetFuncParamsValue(QString(), "nsrsbh", nsrsbh);
        company = SetFuncParamsValue(company, "qymc", QStringLiteral("客户"));
        company = SetFuncParamsValue(company, "agentid", agentId);
        ASSERT_EQ(accounts.AddAgentCompany(company), 0);
    }
    // An agency operator of the agency.
    KVRuntime::GetUserInfoVO()->setStringParameter("CZY_LB", "0");
    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", agentId);

    const TAgencyFacts facts = DataToolAgencyFacts(QStringLiteral("100"));
    EXPECT_TRUE(facts.present);
    EXPECT_EQ(facts.mobile, u"13800000001");
    EXPECT_EQ(facts.companyCount, 2);
    // The records, the operator and the installation are unchanged from the call above; only the
    // edition passed in differs, so the argument decides whether facts are present.
    EXPECT_FALSE(DataToolAgencyFacts(QStringLiteral("10")).present);
    KVRuntime::GetUserInfoVO()->delParameter("MAINID");
    KVRuntime::GetUserInfoVO()->delParameter("CZY_LB");
}

// A company list made without a main id serves the first agency in the tax-agent edition and
// the first accounting person in the accounting-firm edition.
TEST(AgencyManagers, ACompanyListWithoutAMainIdServesTheFirstAgencyOrAccountingPerson)
{
    {
        // Each edition has its own block, so the first installation is destroyed before the second
        // is created.
        EditionInstallation install(QStringLiteral("100"));
        (void)install.addCompany(QStringLiteral("C0"), QStringLiteral("不属代理"));
        const QString agent = addAgent(install.accounts(), "AG001", QStringLiteral("甲代理"));
        QString client = SetFuncParamsValue(QString(), "nsrsbh", "C1");
        client = SetFuncParamsValue(client, "qymc", QStringLiteral("客户"));
        client = SetFuncParamsValue(client, "agentid", agent);
        ASSERT_EQ(install.accounts().AddAgentCompany(client), 0);
        // The third argument is the empty main id, which the list has to resolve by itself. The
        // fourth is true here and false in the accounting-firm block; the others are the same in
        // both. C0 was added without an agency, so a count of 1 shows that it is left out.
        const TCompanyListMgr list(QStringLiteral("op"), QStringLiteral("0"), QString(), true, true,
                                   false, true);
        EXPECT_EQ(list.MainID(), agent);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Records()[0].value(QStringLiteral("nsrsbh")), QStringLiteral("C1"));
    }
    {
        EditionInstallation install(QStringLiteral("50"));
        QString person = SetFuncParamsValue(QString(), "xm", QStringLiteral("张会计"));
        person = SetFuncParamsValue(person, "mobile", "13800000002");
        ASSERT_EQ(install.accounts().AddAccounting(person), 0);
        const TCompanyListMgr list(QStringLiteral("op"), QStringLiteral("0"), QString(), false,
                                   true, false, true);
        // AddAccounting writes the new person's id back into the parameters as userID, where
        // AddAgent uses QyID.
        EXPECT_EQ(list.MainID(), GetFuncParamsValue(person, "userID"));
    }
}
