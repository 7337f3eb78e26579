// The company service object against the account library and the keyed portal database.
#include "KVEditionInstallation.h"
#include "SmsCodes.h"

#include "KVTestSupport.h"
#include "company/f_AgencyMgr.h"
#include "company/f_CompanyDb.h"
#include "company/f_CompanyMgrService.h"
#include "company/f_CompanyRecords.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// The filter goes in as a parameter text and the companies come back as a JSON array, whose length
// is the result. Text that does not parse also counts as 0 companies, so the check on the return
// code is what tells a failed call from an empty list.
int companiesOfType(IKvAccountInterFace& accounts, const char* type)
{
    QString list;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyType"), QLatin1String(type));
    EXPECT_EQ(accounts.GetCompanyList(list, params), 0);
    return int(QJsonDocument::fromJson(list.toUtf8()).array().size());
}

// Reads the company row straight from the portal database, past the service under test, so a test
// sees what was stored and not what the service reports. Once the row is deleted the result is an
// empty text, which the deletion test relies on.
QString rowName(const QString& qyid)
{
    return CompanyDb::Text(QStringLiteral("SELECT QYMC FROM KV_QYKZXX WHERE QYID=?"), {qyid},
                           QStringLiteral("QYMC"));
}

// Sets just the taxpayer id and the name; the other fields stay as NewCompanyGSRecord leaves them.
// The record is packed whole, because the update methods refuse a short one.
QByteArray gsRecordNamed(const QString& nsrsbh, const QString& name)
{
    TTextRecord gs = NewCompanyGSRecord();
    gs.set(QStringLiteral("NSRSBH"), nsrsbh);
    gs.set(QStringLiteral("NSRMC"), name);
    return gs.pack();
}

// Unpacking needs a record with the same field layout that packed the bytes, hence a new one from
// NewCompanyGSRecord.
QString gsName(const QByteArray& bytes)
{
    TTextRecord gs = NewCompanyGSRecord();
    gs.unpack(bytes);
    return gs.value(QStringLiteral("NSRMC"));
}

} // namespace

// Adding a taxpayer a second time must answer CompanyServiceExists and return the first company's
// id, with the name, the GS record and the account list left as they were.
TEST(CompanyService, AddCompanyRegistersItAndAnExistingTaxpayerKeepsItsData)
{
    EditionInstallation install(QStringLiteral("10"));
    TCompanyImp service;
    const QString request = QStringLiteral("Sync=0;SWJGDM=13201000000;XZQHDM=3201;");
    // A working copy, so that the untouched request is there to compare with after the call.
    QString params = request;
    QString qyid;
    ASSERT_EQ(
        service.AddCompany(QStringLiteral("91320000X"), QStringLiteral("甲公司"), qyid, params), 0);
    EXPECT_EQ(params, request);
    ASSERT_FALSE(qyid.isEmpty());
    EXPECT_EQ(rowName(qyid), QStringLiteral("甲公司"));
    // Gives the company a GS record before the second attempt, so the test can tell whether a
    // repeated add overwrites that data as well as the name in the row.
    ASSERT_EQ(service.UpdateCompanyGSInfo(
                  QStringLiteral("91320000X"),
                  gsRecordNamed(QStringLiteral("91320000X"), QStringLiteral("甲公司"))),
              0);

    // Starts empty, so its equality with qyid below proves that the refused call filled in the
    // existing id.
    QString again;
    EXPECT_EQ(
        service.AddCompany(QStringLiteral("91320000X"), QStringLiteral("乙公司"), again, params),
        CompanyServiceExists);
    EXPECT_EQ(again, qyid);
    EXPECT_EQ(rowName(qyid), QStringLiteral("甲公司"));
    QByteArray gs;
    ASSERT_EQ(service.GetCompanyGSInfo(QStringLiteral("91320000X"), gs), 0);
    EXPECT_EQ(gsName(gs), QStringLiteral("甲公司"));
    // One entry of type 10 means the second call did not register the taxpayer twice in the
    // account library either.
    EXPECT_EQ(companiesOfType(install.accounts(), "10"), 1);

    // The tax person route validates before anything: neither owner given.
    EXPECT_EQ(service.AddAgentCompany(QString(), QString(), QStringLiteral("91320000X"),
                                      QStringLiteral("丙"), again, params),
              -3);
    EXPECT_EQ(rowName(qyid), QStringLiteral("甲公司"));
    EXPECT_EQ(companiesOfType(install.accounts(), "10"), 1);
}

// Agency 999 was never added to this installation, so the company has no valid owner. The call
// answers -4, leaves the parameters and the id untouched and registers nothing; the reason is
// found in the debug log.
TEST(CompanyService, CompanyRefusedByTheAccountServiceIsReportedInTheDebugLog)
{
    EditionInstallation install(QStringLiteral("100"));
    TCompanyImp service;
    const QString request = QStringLiteral("Sync=0;");
    QString params = request;
    QString qyid;
    EXPECT_EQ(service.AddAgentCompany(QStringLiteral("999"), QString(), QStringLiteral("C1"),
                                      QStringLiteral("客户"), qyid, params),
              -4);
    EXPECT_EQ(params, request);
    EXPECT_TRUE(qyid.isEmpty());
    EXPECT_FALSE(KVTest::readLines(KVRuntime::DebugLogFile())
                     .filter(QStringLiteral("更新被代理企业信息失败，请检查。:"))
                     .isEmpty());
    EXPECT_EQ(companiesOfType(install.accounts(), "10"), 0);
}

// Seven methods look the company up by taxpayer id and must answer -1 both for an empty id and for
// one that belongs to no company. GetQYIDByNsrsbh, the lookup itself, treats the two cases
// differently.
TEST(CompanyService, TaxpayerIdMethodsRefuseAnEmptyOrUnknownTaxpayer)
{
    EditionInstallation install(QStringLiteral("10"));
    TCompanyImp service;
    QByteArray record;
    // A whole record, so that the GS and DS updates are refused for the taxpayer id and not for
    // the record's length, which would give -1 too.
    const QByteArray gs = gsRecordNamed(QStringLiteral("x"), QStringLiteral("x"));
    for (const QString& nsrsbh : {QString(), QStringLiteral("UNKNOWN1")}) {
        const int results[] = {service.GetCompanyGSInfo(nsrsbh, record),
                               service.GetCompanyDSInfo(nsrsbh, record),
                               service.UpdateCompanyGSInfo(nsrsbh, gs),
                               service.UpdateCompanyDSInfo(nsrsbh, gs),
                               service.GetCompanyInfo(nsrsbh, record),
                               service.UpdateCompanyBaseInfo(nsrsbh, record),
                               service.DelCompany(nsrsbh)};
        for (int result : results)
            EXPECT_EQ(result, -1) << nsrsbh.toStdString();
    }
    // One message for each of the seven calls made with UNKNOWN1. A method added to the array
    // above that logs the same message raises this number.
    EXPECT_EQ(KVTest::readLines(KVRuntime::FrameworkLogFile())
                  .filter(QStringLiteral("企业识别号[UNKNOWN1]对应的企业ID，未找到，请检查"))
                  .size(),
              7);
    // The old text shows that the lookup clears its output. An unknown taxpayer is a successful
    // search with an empty id, so callers must test the id as well as the result; an empty
    // taxpayer id is an error, -1.
    QString qyid = QStringLiteral("stale");
    EXPECT_EQ(service.GetQYIDByNsrsbh(QStringLiteral("UNKNOWN1"), qyid), 0);
    EXPECT_TRUE(qyid.isEmpty());
    EXPECT_EQ(service.GetQYIDByNsrsbh(QString(), qyid), -1);
}

// Follows one company through reading, changing and deleting, with the taxpayer id as the key each
// time. The installation helper creates it, so AddCompany plays no part here.
TEST(CompanyService, CompanyDataReadAndWrittenByTaxpayerIdAndDeleted)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91320000Y"), QStringLiteral("乙公司"));
    TCompanyImp service;

    QByteArray company;
    ASSERT_EQ(service.GetCompanyInfo(QStringLiteral("91320000Y"), company), 0);
    EXPECT_EQ(company.size(), CompanyMainInfoSize);
    TTextRecord record = NewCompanyRecord();
    record.unpack(company);
    EXPECT_EQ(record.value(QStringLiteral("qymc")), QStringLiteral("乙公司"));
    record.set(QStringLiteral("yzbm"), QStringLiteral("210000"));
    // The record is packed to the full CompanyMainInfoSize, since one that is even a byte shorter
    // is refused.
    ASSERT_EQ(service.UpdateCompanyBaseInfo(QStringLiteral("91320000Y"),
                                            record.pack(CompanyMainInfoSize)),
              0);
    ASSERT_EQ(service.GetCompanyInfo(QStringLiteral("91320000Y"), company), 0);
    record.unpack(company);
    EXPECT_EQ(record.value(QStringLiteral("yzbm")), QStringLiteral("210000"));

    // The DS record has its own layout and its own pair of methods; it is written and read back
    // apart from the main record.
    TTextRecord ds = NewCompanyDSRecord();
    ds.set(QStringLiteral("KJYWRMC"), QStringLiteral("扣缴人"));
    ds.set(QStringLiteral("KJYWRBM"), QStringLiteral("K001"));
    ASSERT_EQ(service.UpdateCompanyDSInfo(QStringLiteral("91320000Y"), ds.pack()), 0);
    QByteArray dsBytes;
    ASSERT_EQ(service.GetCompanyDSInfo(QStringLiteral("91320000Y"), dsBytes), 0);
    ds.unpack(dsBytes);
    EXPECT_EQ(ds.value(QStringLiteral("KJYWRMC")), QStringLiteral("扣缴人"));

    // Deletion has to reach both stores: the row in the portal database and the entry in the
    // account library's list.
    EXPECT_EQ(service.DelCompany(QStringLiteral("91320000Y")), 0);
    EXPECT_TRUE(rowName(qyid).isEmpty());
    EXPECT_EQ(companiesOfType(install.accounts(), "10"), 0);
}

// A short buffer must be turned away before anything is written. Otherwise the fields beyond its
// end could be stored as blanks over good data.
TEST(CompanyService, ShortRecordsAreRefusedWithoutBlankingTheCompany)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString nsrsbh = QStringLiteral("91320000Z");
    install.addCompany(nsrsbh, QStringLiteral("丙公司"));
    TCompanyImp service;
    // The records are kept as raw bytes, so the comparisons after the refused updates cover each
    // field and not only a chosen few.
    QByteArray before;
    ASSERT_EQ(service.GetCompanyInfo(nsrsbh, before), 0);
    QByteArray gsBefore;
    ASSERT_EQ(service.GetCompanyGSInfo(nsrsbh, gsBefore), 0);

    const QByteArray shortRecord(10, 'x');
    EXPECT_EQ(service.UpdateCompanyBaseInfo(nsrsbh, shortRecord), -1);
    // The boundary case: a valid record that lacks just its last byte is refused like the 10-byte
    // one.
    EXPECT_EQ(service.UpdateCompanyBaseInfo(nsrsbh, before.left(CompanyMainInfoSize - 1)), -1);
    EXPECT_EQ(service.UpdateCompanyGSInfo(nsrsbh, shortRecord), -1);
    EXPECT_EQ(service.UpdateCompanyDSInfo(nsrsbh, shortRecord), -1);
    QByteArray after;
    ASSERT_EQ(service.GetCompanyInfo(nsrsbh, after), 0);
    EXPECT_EQ(after, before);
    ASSERT_EQ(service.GetCompanyGSInfo(nsrsbh, after), 0);
    EXPECT_EQ(after, gsBefore);
    // Three of the four refused updates passed 10 bytes. The fourth passed CompanyMainInfoSize - 1
    // bytes, and its length does not match this text.
    EXPECT_EQ(KVTest::readLines(KVRuntime::FrameworkLogFile())
                  .filter(QStringLiteral("记录长度10字节"))
                  .size(),
              3);
}

// Goes through an agency's life in order: no manager before it exists, creation with a verified
// mobile number, a refused second creation, and then a client company under it.
TEST(CompanyService, AgencyWithItsTaxPersonIsAddedOnceAndItsManagerAnswers)
{
    EditionInstallation install(QStringLiteral("100"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    TCompanyImp service;
    EXPECT_EQ(service.GetAgencyMgr(false), nullptr);

    QString agencyID, params;
    // The code must be requested for the same mobile number that AddAgency receives below.
    const QString code =
        CompanyTest::SmsCodeSentTo(install.accounts(), QStringLiteral("13800000000"));
    ASSERT_EQ(service.AddAgency(QStringLiteral("AG001"), QStringLiteral("甲代理"),
                                QStringLiteral("张三"), QStringLiteral("13800000000"), code,
                                agencyID, params),
              0)
        << params.toStdString();
    ASSERT_FALSE(agencyID.isEmpty());
    QString userID, mobile, name, address;
    ASSERT_EQ(service.GetTaxPersonInfo(userID, mobile, name, address), 0);
    EXPECT_EQ(mobile, QStringLiteral("13800000000"));
    EXPECT_EQ(name, QStringLiteral("张三"));

    // The same call gave null before the agency was added; now it returns a manager that carries
    // the new agency's id.
    TBaseAgencyMgrImpl* manager = service.GetAgencyMgr(false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetID(), agencyID);

    QString again;
    // The number and the code differ from the first call and no code was requested for this
    // number, yet the answer is CompanyServiceExists with the first agency's id: an agency already
    // registered decides the result.
    EXPECT_EQ(service.AddAgency(QStringLiteral("AG001"), QStringLiteral("乙代理"),
                                QStringLiteral("李四"), QStringLiteral("13900000000"),
                                QStringLiteral("1234"), again, params),
              CompanyServiceExists);
    EXPECT_EQ(again, agencyID);
    // Agencies are listed under type 20, apart from the type 10 of ordinary companies.
    EXPECT_EQ(companiesOfType(install.accounts(), "20"), 1);
    EXPECT_EQ(rowName(agencyID), QStringLiteral("甲代理"));

    // A company of the agency.
    QString qyid;
    QString companyParams = QStringLiteral("Sync=0;");
    // The agency alone is enough as owner. With both owners empty the same method answers -3, and
    // with an agency that does not exist -4.
    ASSERT_EQ(service.AddAgentCompany(agencyID, QString(), QStringLiteral("C1"),
                                      QStringLiteral("客户"), qyid, companyParams),
              0);
    EXPECT_EQ(rowName(qyid), QStringLiteral("客户"));
}

// Each block has its own installation, which is gone before the next block builds one for another
// edition.
TEST(CompanyService, EditionDecidesPersonChangesAndAgencyManagers)
{
    {
        EditionInstallation install(QStringLiteral("200"));
        TCompanyImp service;
        QString params = QStringLiteral("a=1;");
        EXPECT_EQ(service.ModifyBsyUser(QStringLiteral("1"), QStringLiteral("13800000000"),
                                        QStringLiteral("735914"), QStringLiteral("张三"), QString(),
                                        QString(), params),
                  -2);
        // The parameters are replaced and not extended: the a=1 passed in is gone, and an empty
        // ResultMsgStr is all that is left.
        EXPECT_EQ(params, SetFuncParamsValue(QString(), QStringLiteral("ResultMsgStr"), QString()));
        // The verification code is a credential: the log shows only that there was one.
        const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
        EXPECT_TRUE(log.filter(QStringLiteral("735914")).isEmpty());
        EXPECT_FALSE(log.filter(QStringLiteral("aValidateCode:******")).isEmpty());
    }
    {
        EditionInstallation install(QStringLiteral("10"));
        // An agent is registered first, so the null manager below comes from the edition and not
        // from a lack of agents.
        QString agent = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), "AG9");
        ASSERT_EQ(install.accounts().AddAgent(agent), 0);
        EXPECT_EQ(TCompanyImp().GetAgencyMgr(false), nullptr);
    }
}

TEST(CompanyService, SmsCodeComesWithItsValidity)
{
    EditionInstallation install(QStringLiteral("10"));
    // The gateway has to be switched on before a code can be requested.
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    TCompanyImp service;
    // The old text shows that a refused request, here one without a mobile number, empties the
    // code instead of leaving an earlier one in place.
    QString code = QStringLiteral("old"), answer;
    int seconds = 0;
    EXPECT_EQ(service.SendMobileYZM(QString(), code, seconds, answer), -1);
    EXPECT_TRUE(code.isEmpty());
    ASSERT_EQ(service.SendMobileYZM(QStringLiteral("13800000000"), code, seconds, answer), 0);
    EXPECT_FALSE(code.isEmpty());
    // The validity is given twice, as a number and as YZMYHQ in the answer text, and the two must
    // agree. The check for more than 0 rules out the starting value.
    EXPECT_EQ(QString::number(seconds), GetFuncParamsValue(answer, QStringLiteral("YZMYHQ")));
    EXPECT_GT(seconds, 0);
}
