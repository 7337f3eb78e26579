// The current company: what ChangeGlobalCompanyInfo publishes in the company value object from
// the account service and a real keyed portal database, and the fixed records' byte form.
#include "KVEditionInstallation.h"
#include "KVForwardingMessageCentre.h"

#include "company/f_CompanyMgr.h"
#include "company/f_CompanyRecords.h"
#include "company/f_KvAccountInterface.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVSession.h"

#include "CompanyBags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using KVTest::EditionInstallation;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it. The function returns void
// because ASSERT macros need that.
void sql(const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), statement, values, query, error, false))
        << error.toStdString();
}

// Lists the names in the order in which the value object holds them, so comparing two lists also
// checks the order.
QStringList keysOf(const TDataVO* vo)
{
    QStringList keys;
    for (int i = 0; i < vo->getCount(); ++i)
        keys << vo->GetParamName(i);
    return keys;
}

void clearCompanyVO()
{
    // The value object belongs to the whole process and may still hold entries from an earlier
    // test, which would upset the exact key list. Deleting the first entry until none is left
    // avoids an index that shifts as entries go.
    TDataVO* vo = KVRuntime::GetCompanyInfoVO();
    while (vo->getCount() > 0)
        vo->delParameter(vo->GetParamName(0));
}

// 45 two-byte characters: 90 GBK bytes.
const QString kLongName = QStringLiteral("北京").repeated(22) + QStringLiteral("司");

} // namespace

TEST(CurrentCompany, PublishesTheCompanyWithItsTaxRows)
{
    EditionInstallation install(QStringLiteral("10"));
    clearCompanyVO();
    const QString qyid = install.addCompany(QStringLiteral("91110000MA01A"), kLongName);
    // Each call returns the parameter text extended by one pair, so the result has to be passed on
    // to the next call.
    QString change = SetFuncParamsValue(QString(), QStringLiteral("qyid"), qyid);
    change = SetFuncParamsValue(change, QStringLiteral("fddbrmc"), QStringLiteral("张三"));
    change = SetFuncParamsValue(change, QStringLiteral("postCode"), QStringLiteral("100080"));
    change = SetFuncParamsValue(change, QStringLiteral("lxdh"), QStringLiteral("010-1234"));
    ASSERT_EQ(install.accounts().ChangeCompany(change), 0) << change.toStdString();
    // These columns live in the extension row rather than in the account service, so the
    // expectations below show which source feeds which key.
    sql(QStringLiteral("UPDATE KV_QYKZXX SET BZ=?, SHXYDM=?, BSYBGDH=?, ZSID=? WHERE QYID=?"),
        {QStringLiteral("备注"), QStringLiteral("SH01"), QStringLiteral("李四"),
         QStringLiteral("ZS9"), qyid});
    // The capital is stored in single units and published in ten thousands with two decimals:
    // 2500000 / 10000 gives 250.00.
    sql(QStringLiteral("INSERT INTO KV_QYDSXX(QYID, KJYWRBM, KJYWRMC, GSGBZE) VALUES(?, ?, ?, ?)"),
        {qyid, QStringLiteral("K1"), kLongName, 2500000.0});
    const QString bank = QStringLiteral("中国工商银行").repeated(4); // 48 bytes
    sql(QStringLiteral("INSERT INTO KV_QYGSXX(QYID, NSRSBH, KKYH, SWDJRQ) VALUES(?, ?, ?, ?)"),
        {qyid, QStringLiteral("91110000MA01A"), bank, QStringLiteral("2020-01-02")});

    TCompanyMgr mgr;
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(qyid));

    const TDataVO* vo = KVRuntime::GetCompanyInfoVO();
    // The two tax rows come last, as nested objects under their table names, behind the plain text
    // entries.
    EXPECT_EQ(
        keysOf(vo),
        (QStringList{"QYID",     "QYSBH",       "QYDJXH",     "QYMC",   "FDDBRMC",   "FDDBRMCReg",
                     "CWFZR",    "ZCDZ",        "YYDZ",       "YZBM",   "EMAIL",     "QYDHHM",
                     "QYCZHM",   "HYDM",        "HYMC",       "SWDJZH", "CWFZRLXHM", "CWFZRBGDH",
                     "BSY",      "BSYLXHM",     "BSYBGDH",    "XZQHDM", "BZ",        "SHXYDM",
                     "ZONECODE", "LOCALSWJGDM", "GDS_SWGGDM", "QYDSXX", "QYGSXX"}));
    EXPECT_EQ(vo->getStringParameter("QYID"), qyid);
    EXPECT_EQ(vo->getStringParameter("QYSBH"), "91110000MA01A");
    // Too long for the record, whole in the value object.
    EXPECT_EQ(vo->getStringParameter("QYMC"), kLongName);
    EXPECT_EQ(vo->getStringParameter("FDDBRMC"), "张三");
    // This key is filled from the extension column BSYBGDH, while FDDBRMC above comes from the
    // account service, so the two can differ.
    EXPECT_EQ(vo->getStringParameter("FDDBRMCReg"), "李四");
    EXPECT_EQ(vo->getStringParameter("QYDJXH"), "ZS9"); // the account service has none
    EXPECT_EQ(vo->getStringParameter("YZBM"), "100080");
    EXPECT_EQ(vo->getStringParameter("QYDHHM"), "010-1234");
    EXPECT_EQ(vo->getStringParameter("BZ"), "备注");
    EXPECT_EQ(vo->getStringParameter("SHXYDM"), "SH01");

    // Checked with ASSERT because the next lines dereference the pointer.
    ASSERT_NE(CompanyTest::subObject("QYDSXX"), nullptr);
    EXPECT_EQ(CompanyTest::subObject("QYDSXX")->getStringParameter("GSGBZE"), "250.00");
    EXPECT_EQ(CompanyTest::subObject("QYDSXX")->getStringParameter("KJYWRMC"), kLongName);
    ASSERT_NE(CompanyTest::subObject("QYGSXX"), nullptr);
    EXPECT_EQ(CompanyTest::subObject("QYGSXX")->getStringParameter("KKYH"),
              bank); // from the overflow text
    EXPECT_EQ(keysOf(CompanyTest::subObject("QYGSXX")).last(), "SWDJRQ");
    EXPECT_EQ(CompanyTest::subObject("QYGSXX")->getStringParameter("SWDJRQ"), "2020-01-02");

    // The fixed record cannot hold the 90-byte name. Here the field is left empty rather than cut,
    // and the full name is handed back through the extra structure, so a caller that needs long
    // names must pass one.
    TTextRecord record = NewCompanyRecord();
    TCompanyJCEx jc;
    ASSERT_TRUE(mgr.GetCompanyBaseInfo(qyid, record, &jc));
    EXPECT_TRUE(record.value("qymc").isEmpty());
    EXPECT_EQ(jc.qymc, kLongName);
}

TEST(CurrentCompany, NullCapitalAndMissingTaxRowsPublishEmptyPictures)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000MA02B"), QStringLiteral("乙"));
    // The row leaves GSGBZE null, and no row at all goes into KV_QYGSXX. A null capital is
    // published as 0.00, and a missing row still yields its nested object, with empty texts, so
    // readers need not expect a null pointer.
    sql(QStringLiteral("INSERT INTO KV_QYDSXX(QYID, KJYWRBM) VALUES(?, ?)"),
        {qyid, QStringLiteral("K2")});

    TCompanyMgr mgr;
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(qyid));
    EXPECT_EQ(CompanyTest::subObject("QYDSXX")->getStringParameter("GSGBZE"), "0.00");
    ASSERT_NE(CompanyTest::subObject("QYGSXX"), nullptr);
    EXPECT_EQ(CompanyTest::subObject("QYGSXX")->getStringParameter("NSRSBH"), "");
    EXPECT_EQ(CompanyTest::subObject("QYGSXX")->getStringParameter("SWDJRQ"), "");
}

TEST(CurrentCompany, WithoutExtensionRowNothingIsPublished)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString current =
        install.addCompany(QStringLiteral("91110000MA03C"), QStringLiteral("丙"));
    const QString other = install.addCompany(QStringLiteral("91110000MA04D"), QStringLiteral("丁"));
    TCompanyMgr mgr;
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(current));
    // The account service still knows this company; only its extension row is gone, and that alone
    // must make the change fail.
    sql(QStringLiteral("DELETE FROM KV_QYKZXX WHERE QYID=?"), {other});

    // The same object is read before and after the failed change, so the copies of keys and values
    // taken here are what the later state is compared with.
    const TDataVO* vo = KVRuntime::GetCompanyInfoVO();
    const QStringList keys = keysOf(vo);
    QStringList values;
    for (const QString& key : keys)
        values << vo->getStringParameter(key);
    // Only the address is kept, and it is never dereferenced: an equal pointer afterwards shows
    // that the nested object was not replaced by a new one.
    const void* stateTax = CompanyTest::subObject("QYGSXX");

    // The failure must come before anything is written, so the previous company stays current in
    // full, without a mix of both.
    EXPECT_FALSE(mgr.ChangeGlobalCompanyInfo(other));
    EXPECT_EQ(keysOf(vo), keys);
    QStringList after;
    for (const QString& key : keys)
        after << vo->getStringParameter(key);
    EXPECT_EQ(after, values);
    EXPECT_EQ(CompanyTest::subObject("QYGSXX"), stateTax);
}

TEST(CurrentCompany, TheZoneCodeIsTheTaxOfficeCodeUnlessItIsAllZeros)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("NSR1"), QStringLiteral("甲"));
    TCompanyMgr mgr;
    // A real office code is passed on unchanged, while eleven zeros stand for no office and give
    // an empty zone code.
    for (const auto& [office, zone] :
         {std::pair{"13201000000", "13201000000"}, std::pair{"00000000000", ""}}) {
        sql(QStringLiteral("UPDATE KV_QYKZXX SET SSSWJG=? WHERE QYID=?"),
            {QString::fromLatin1(office), qyid});
        // A new record for each round, so the zone code of the first cannot linger and hide a
        // wrong second one.
        TTextRecord record = NewCompanyRecord();
        // The extra structure is optional; null means the caller does without the long texts.
        ASSERT_TRUE(mgr.GetCompanyInfo(qyid, record, nullptr));
        EXPECT_EQ(record.value(QStringLiteral("ZONECODE")), QLatin1String(zone)) << office;
    }
}

TEST(CompanyRecords, ByteFormHoldsTheFieldsAtTheirOffsetsCutOnCharacters)
{
    TTextRecord record = NewCompanyRecord();
    record.set("nsrsbh", "91110000MA01A");
    // 41 two-byte characters: cut to 40 characters (80 bytes), never 79 and a half.
    record.set("qymc", QStringLiteral("京").repeated(41));
    record.set("ZONECODE", "13201000000");
    record.set("EXTRA5", "five");
    EXPECT_EQ(record.value("qymc"), QStringLiteral("京").repeated(40));

    // Each field is packed as a length byte followed by its text: the 13 characters of the number
    // give a first byte of 13, and the text starts at offset 1.
    const QByteArray all = record.pack();
    // An ASSERT, because the copy below reads as many bytes as the structure has and must not run
    // past a shorter array.
    ASSERT_EQ(all.size(), CompanyAllInfoSize);
    TCompanyAllInfoRecord bytes;
    std::memcpy(&bytes, all.constData(), sizeof bytes);
    // The cast to quint8 matters where char is signed, since a length above 127 would otherwise
    // read as negative.
    EXPECT_EQ(quint8(bytes.main.base.nsrsbh[0]), 13);
    EXPECT_EQ(QByteArray(bytes.main.base.nsrsbh + 1, 13), "91110000MA01A");
    EXPECT_EQ(quint8(bytes.main.base.qymc[0]), 80);
    EXPECT_EQ(QByteArray(bytes.main.zoneCode + 1, 11), "13201000000");
    // The array counts from 0, so EXTRA5 is found at index 4.
    EXPECT_EQ(QByteArray(bytes.extra[4] + 1, 4), "five");

    // A size argument packs only the leading part of the record. Nothing was set in the last 256
    // bytes of the base part, so they must be zeros and not leftover memory.
    const QByteArray base = record.pack(CompanyBaseInfoSize);
    ASSERT_EQ(base.size(), CompanyBaseInfoSize);
    EXPECT_EQ(base.mid(CompanyBaseInfoSize - 256), QByteArray(256, '\0'));
    TTextRecord back = NewCompanyRecord();
    // Unpacking accepts a shorter array: fields that lie within it are filled, and those beyond
    // its end, such as EXTRA5, read as empty.
    back.unpack(record.pack(CompanyMainInfoSize));
    EXPECT_EQ(back.value("qymc"), record.value("qymc"));
    EXPECT_EQ(back.value("ZONECODE"), "13201000000");
    EXPECT_EQ(back.value("EXTRA5"), ""); // beyond the record with extension
}

namespace current_company_test {

// Keeps the login parameters as they were handed over, password included.
class LoginRecordingCentre final : public KVTest::ForwardingMessageCentre
{
public:
    // The call is kept here and not forwarded, so it goes no further than the list.
    void SetLoginParams(const QString& params) override { logins << params; }
    QStringList logins;
};

TEST(CurrentCompany, TheMessageCentreGetsATokenOfTheLoginNeverThePasswordDigest)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000MA03C"), QStringLiteral("丙"));
    // This is the value that must not leave the process. An MD5 digest in hex has 32 characters,
    // while the token expected below has 64.
    const QString digest = GetMD5Str(QStringLiteral("Secret123"));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("u1"));
    KVRuntime::SetLoginPasswordDigest(digest);
    // The test's own shared pointer keeps the centre alive after it is taken out of the services,
    // so its list can still be read.
    auto centre = std::make_shared<LoginRecordingCentre>();
    KVRuntime::Services::SetMessageCenter(centre);

    TCompanyMgr mgr;
    const bool changed = mgr.ChangeGlobalCompanyInfo(qyid);
    // The centre, the digest and the user name are global, so they are reset before the first
    // ASSERT that follows the change; a failure there would leave the test at once and pass them
    // on to later tests.
    KVRuntime::Services::SetMessageCenter(nullptr);
    KVRuntime::SetLoginPasswordDigest(QString());
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_DM"));
    ASSERT_TRUE(changed);
    // One change of company logs in exactly once.
    ASSERT_EQ(centre->logins.size(), 1);
    const QString token = GetFuncParamsValue(centre->logins[0], QStringLiteral("Password"));
    EXPECT_EQ(GetFuncParamsValue(centre->logins[0], QStringLiteral("user")), u"u1");
    EXPECT_EQ(token.size(), 64);
    EXPECT_NE(token, digest);
    // Searches the whole parameter text, so the digest may not turn up under another name either.
    EXPECT_FALSE(centre->logins[0].contains(digest));
}

} // namespace current_company_test
