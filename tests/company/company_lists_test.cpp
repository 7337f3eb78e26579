// Company lists per edition and role, from the account library built with the suite and a real
// keyed portal database.
#include "KVEditionInstallation.h"

#include "company/f_CompanyListMgr.h"
#include "company/f_CompanyOperations.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// A fatal assertion here returns from this helper alone, so a failed statement marks the test as
// failed but the calling test goes on to its next line.
void run(const char* alias, const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(ExecSimQuery(QLatin1String(alias), statement, values, query, error, false))
        << error.toStdString();
}

// Keeps the order of the list, so comparing its result checks the order of the companies as well
// as which ones are present.
QStringList numbersOf(const TCompanyListMgr& list)
{
    QStringList numbers;
    for (const TTextRecord& record : list.Records())
        numbers << record.value("nsrsbh");
    return numbers;
}

// Three companies in the account store, the second without a taxpayer id; their ids.
QStringList threeCompanies(EditionInstallation& install)
{
    const QStringList ids{install.addCompany("A100", QStringLiteral("甲公司")),
                          install.addCompany("B200", QStringLiteral("乙公司")),
                          install.addCompany("C300", QStringLiteral("丙公司"))};
    // Blanks the id of the second company after it is added: the row stays in the store, and the
    // lists are expected to pass over it.
    run("KvAccountStore", "UPDATE companies SET nsrsbh='' WHERE qyid=?", {ids[1]});
    return ids;
}

// A role whose company permits name only the company.
void permitOnly(const QString& role, const QString& qyid)
{
    run(KVRuntime::MainAppCon,
        "INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE, KZDM) VALUES('c', 'c', '10', ?)", {qyid});
    // The permit is found again as the highest PRMS_DM, so this must follow the insert above
    // directly; another permit added in between would be given to the role instead.
    run(KVRuntime::MainAppCon,
        "INSERT INTO KV_ROLEPRMS(JS_DM, PRMS_DM) SELECT ?, max(PRMS_DM) FROM KV_PRMSMAP", {role});
}

} // namespace

TEST(CompanyLists, EnterpriseEditionListsTheFirstCompanyWithATaxpayerId)
{
    EditionInstallation install(QStringLiteral("10"));
    const QStringList ids = threeCompanies(install);
    run("KvAccountStore", "UPDATE companies SET nsrsbh='' WHERE qyid=?", {ids[0]});
    // A later company with a taxpayer id stays out of the list.
    install.addCompany("D400", QStringLiteral("丁公司"));

    // R1 has been given no permits here, yet gets the same list as role 0: in this edition the
    // role does not narrow the list.
    for (const QString role : {"0", "R1"}) {
        TCompanyListMgr list("op", role, QString(), true, false, false, true);
        EXPECT_EQ(numbersOf(list), QStringList{"C300"}) << role.toStdString();
    }
    // The list of all numbers is not cut to the first company: with A100 and B200 blanked it still
    // joins C300 and D400.
    EXPECT_EQ(GetAllCompanyNsrsbhList(), "C300,D400");
}

TEST(CompanyLists, AccountingFirmFiltersByRolePermitsExceptForBuiltInRoles)
{
    EditionInstallation install(QStringLiteral("50"));
    const QStringList ids = threeCompanies(install);
    permitOnly("R1", ids[2]);

    const struct
    {
        const char* role;
        // Roles 0 and SYSTEM have no permit rows and see each company with a taxpayer id. R1 sees
        // the one it was permitted, and R2, also without permits, gets an empty list rather than
        // the full one.
        QStringList numbers;
    } cases[] = {
        {"0", {"A100", "C300"}}, {"SYSTEM", {"A100", "C300"}}, {"R1", {"C300"}}, {"R2", {}}};
    for (const auto& c : cases) {
        TCompanyListMgr list("op", c.role, "main", true, true, false, true);
        EXPECT_EQ(numbersOf(list), c.numbers) << c.role;
    }
    EXPECT_EQ(GetAllCompanyNsrsbhList(), "A100,C300");
}

TEST(CompanyLists, FiltersMatchAnywhereIgnoringCaseAndLeaveOutACompany)
{
    EditionInstallation install(QStringLiteral("50"));
    const QString a = install.addCompany("ab123x", QStringLiteral("北京Alpha"));
    install.addCompany("ZZ999", QStringLiteral("上海alphabet"));
    // 2 + 45 = 47 characters, 94 bytes at two bytes each, which is over the limit of 80.
    install.addCompany("AB456", QStringLiteral("广州") + QStringLiteral("京").repeated(45));
    TCompanyListMgr list("op", "0", "main", true, false, false, true);
    ASSERT_EQ(list.Count(), 3);
    // A name of 80 bytes or more is listed as its first 39 characters.
    EXPECT_EQ(list.Records()[2].value("qymc").size(), 39);

    const struct
    {
        const char* number;
        const char* name;
        const char* leaveOut;
        // The number filter is trimmed before matching, so " AB " finds ab123x and AB456. Given
        // together, number and name must both match. The last value is compared with the company
        // id, not the number, so "999" does not drop ZZ999.
        QStringList numbers;
    } cases[] = {{"", "", "", {"ab123x", "ZZ999", "AB456"}},
                 {" AB ", "", "", {"ab123x", "AB456"}},
                 {"", "ALPHA", "", {"ab123x", "ZZ999"}},
                 {"123", "alpha", "", {"ab123x"}},
                 {"", "", "999", {"ab123x", "ZZ999", "AB456"}}};
    for (const auto& c : cases) {
        QList<TTextRecord> found;
        ASSERT_TRUE(list.GetBaseInfoList(found, c.number, c.name, c.leaveOut));
        QStringList numbers;
        for (const TTextRecord& r : found)
            numbers << r.value("nsrsbh");
        EXPECT_EQ(numbers, c.numbers) << c.number << "/" << c.name;
    }
    QList<TTextRecord> found;
    ASSERT_TRUE(list.GetBaseInfoList(found, "", "", a));
    EXPECT_EQ(found.size(), 2);
    // Leaving a company out affects one query's result; removing it shortens the list itself, from
    // 3 to 2.
    list.RemoveCompany(a);
    EXPECT_EQ(list.Count(), 2);
}
