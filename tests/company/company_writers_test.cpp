// The company data writers on a real keyed portal database: one row per table whether inserted
// or updated, the taxpayer-id change remark, and republishing of the current company only.
#include "KVEditionInstallation.h"

#include "company/f_CompanyExports.h"
#include "company/f_CompanyMgr.h"
#include "company/f_CompanyOperations.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"

#include "CompanyBags.h"
#include "device_standin.h"

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// The named columns of the company's rows in the table, one list per row.
QList<QStringList> rows(const QString& table, const QString& qyid, const QStringList& columns)
{
    TSimAdoQuery query;
    QString error;
    // Table and column names cannot be bound as values, so they are put into the text and callers
    // must pass fixed names; the company id is bound. The check is non-fatal because a fatal one
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(ExecSimQuery(
        QLatin1String(KVRuntime::MainAppCon),
        QStringLiteral("SELECT %1 FROM %2 WHERE QYID=?").arg(columns.join(u','), table), {qyid},
        query, error, true))
        << error.toStdString();
    QList<QStringList> result;
    // The query sets no order, so a comparison of the whole result is dependable for a single row,
    // which is what the callers expect. No match gives an empty list.
    for (; !query.Eof(); query.Next()) {
        QStringList row;
        for (const QString& c : columns)
            row << query.FieldByName(c)->AsString();
        result << row;
    }
    return result;
}

} // namespace

TEST(CompanyWriters, TaxRowsAreInsertedThenUpdatedInPlace)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany("N1", QStringLiteral("甲"));
    TCompanyMgr mgr;
    QString message;

    TDataVO ds;
    // The name carries a quote and SQL text to show that it is stored as plain data, and the
    // amount is not a number, which must not make the write fail.
    CompanyTest::fill(
        ds, {{"KJYWRBM", "K1"}, {"KJYWRMC", "O'Brien; DROP TABLE KV_QYDSXX"}, {"GSGBZE", "abc"}});
    ASSERT_TRUE(mgr.WriteCompanyDSInfo(qyid, &ds, message)) << message.toStdString();
    CompanyTest::fill(ds, {{"GSGBZE", "12.345"}, {"GXBZ", "1"}});
    ASSERT_TRUE(mgr.WriteCompanyDSInfo(qyid, &ds, message)) << message.toStdString();
    // A single row after two writes shows that the second one updated the first. The amount 12.345
    // is stored with two decimals as 12.35, and the name from the first write is still there.
    EXPECT_EQ(rows("KV_QYDSXX", qyid, {"KJYWRMC", "GSGBZE", "GXBZ"}),
              (QList<QStringList>{{"O'Brien; DROP TABLE KV_QYDSXX", "12.35", "1"}}));

    TDataVO gs;
    CompanyTest::fill(gs, {{"NSRSBH", "N1"}, {"KKYH", "银行"}, {"GXBZ", "x"}});
    ASSERT_TRUE(mgr.WriteCompanyGSInfo(qyid, &gs, message)) << message.toStdString();
    CompanyTest::fill(gs, {{"KKYH", "另一银行"}});
    ASSERT_TRUE(mgr.WriteCompanyGSInfo(qyid, &gs, message)) << message.toStdString();
    // DJZCLX_DM and JKBZ were not given and GXBZ was given as "x"; all three are stored as "0".
    EXPECT_EQ(rows("KV_QYGSXX", qyid, {"KKYH", "DJZCLX_DM", "JKBZ", "GXBZ"}),
              (QList<QStringList>{{"另一银行", "0", "0", "0"}}));

    // A bag without a taxpayer id is refused with a message of its own, different from the one for
    // a null bag below.
    TDataVO empty;
    EXPECT_FALSE(mgr.WriteCompanyGSInfo(qyid, &empty, message));
    EXPECT_EQ(message, "传入的企业ID或纳税人识别号为空");
    EXPECT_FALSE(mgr.WriteCompanyDSInfo(qyid, nullptr, message));
    EXPECT_EQ(message, "传入的DataVO为nil");
}

TEST(CompanyWriters, OnlyTheCurrentCompanyIsRepublished)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString current = install.addCompany("N1", QStringLiteral("甲"));
    const QString other = install.addCompany("N2", QStringLiteral("乙"));
    TCompanyMgr mgr;
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(current));
    // Kept for its address alone: republishing puts another object in place, so a changed pointer
    // shows that it happened. The test does not read through this pointer, and neither should an
    // added check once the current company has been written.
    const TDataVO* before = CompanyTest::subObject("QYDSXX");
    QString message;

    TDataVO ds;
    CompanyTest::fill(ds, {{"KJYWRBM", "K2"}, {"DZ", "别处"}});
    ASSERT_TRUE(mgr.WriteCompanyDSInfo(other, &ds, message));
    EXPECT_EQ(CompanyTest::subObject("QYDSXX"), before);

    // Reuses the bag: filling replaces the values named and keeps the others, so KJYWRBM is still
    // K2 for this write.
    CompanyTest::fill(ds, {{"DZ", "此处"}});
    ASSERT_TRUE(mgr.WriteCompanyDSInfo(current, &ds, message));
    ASSERT_NE(CompanyTest::subObject("QYDSXX"), before);
    EXPECT_EQ(CompanyTest::subObject("QYDSXX")->getStringParameter("DZ"), "此处");

    TDataVO base;
    CompanyTest::fill(base, {{"FDDBRMC", "王五"}});
    ASSERT_TRUE(mgr.WriteCompanyJCInfo(other, &base, message)) << message.toStdString();
    // The base data of the other company was written successfully, but the published object still
    // has no legal representative; the same bag written for the current company fills it in.
    EXPECT_EQ(KVRuntime::GetCompanyInfoVO()->getStringParameter("FDDBRMC"), "");
    ASSERT_TRUE(mgr.WriteCompanyJCInfo(current, &base, message)) << message.toStdString();
    EXPECT_EQ(KVRuntime::GetCompanyInfoVO()->getStringParameter("FDDBRMC"), "王五");
}

TEST(CompanyWriters, TaxpayerIdChangesLeaveTheLastChangeInTheRemark)
{
    EditionInstallation install(QStringLiteral("10"));
    // The remark begins with the date of the change, so the clock is fixed. 02:00 UTC is 10:00 at
    // UTC+8, which gives 4 March in both zones.
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 3, 4), QTime(2, 0), Qt::UTC));
    const QString longName = QStringLiteral("名").repeated(50); // 100 bytes
    const QString qyid = install.addCompany("AAA111", QStringLiteral("甲"));
    TCompanyMgr mgr;
    QString message;

    TDataVO plain;
    CompanyTest::fill(plain, {{"QYMC", longName.toUtf8().constData()}});
    ASSERT_TRUE(mgr.WriteCompanyJCInfo(qyid, &plain, message)) << message.toStdString();
    EXPECT_EQ(rows("KV_QYKZXX", qyid, {"QYSBH", "QYMC", "BZ"}),
              (QList<QStringList>{{"AAA111", longName, ""}}));
    // Without a change remark there is no former id to report, and the answer is empty text.
    EXPECT_EQ(GetHZOldNsrsbh("AAA111"), "");

    // The id changes only with the switch on and a new id given.
    for (const auto& [on, newId] : {std::pair{"0", "BBB222"}, std::pair{"1", ""}}) {
        TDataVO unchanged;
        CompanyTest::fill(unchanged, {{"QYSBH_CHANGE", on}, {"QYSBH_NEW", newId}});
        ASSERT_TRUE(mgr.WriteCompanyJCInfo(qyid, &unchanged, message)) << message.toStdString();
        EXPECT_EQ(rows("KV_QYKZXX", qyid, {"QYSBH", "BZ"}), (QList<QStringList>{{"AAA111", ""}}))
            << "switch " << on;
    }

    TDataVO change;
    // The blanks around the 1 are deliberate: the switch is expected to be trimmed before it is
    // compared.
    CompanyTest::fill(change, {{"QYSBH_CHANGE", " 1 "}, {"QYSBH_NEW", "BBB222"}});
    ASSERT_TRUE(mgr.WriteCompanyJCInfo(qyid, &change, message)) << message.toStdString();
    // The remark is the date, the mark QYHZ and the old and new ids joined by an arrow; the
    // lookups of former ids further down depend on this text.
    EXPECT_EQ(rows("KV_QYKZXX", qyid, {"QYSBH", "BZ"}),
              (QList<QStringList>{{"BBB222", "20260304QYHZ:AAA111->BBB222"}}));
    EXPECT_EQ(GetNsrsbhByQyid(qyid), "BBB222");
    EXPECT_EQ(GetQymcByNsrsbh("BBB222"), longName);

    // The switch is still on from the earlier fill, so a new id alone is enough for a second
    // change. The name is not given and must survive.
    CompanyTest::fill(change, {{"QYSBH_NEW", "CCC333"}});
    ASSERT_TRUE(mgr.WriteCompanyJCInfo(qyid, &change, message)) << message.toStdString();
    EXPECT_EQ(rows("KV_QYKZXX", qyid, {"QYSBH", "BZ", "QYMC"}),
              (QList<QStringList>{{"CCC333", "20260304QYHZ:BBB222->CCC333", longName}}));
    EXPECT_EQ(GetHZOldNsrsbh("CCC333"), "BBB222");
    // The search by former id ignores case: bbb222 finds the company that was BBB222 and is now
    // CCC333.
    EXPECT_EQ(GetNsrsbhByHZOldNsrsbh("bbb222"), "CCC333");
    QString params;
    EXPECT_EQ(GetHistoryNsrsbhList("CCC333", params), 0);
    // The second remark replaced the first, so the history goes back one step: BBB222 and CCC333
    // are listed, AAA111 is not. The call answers 0 for success and puts the list into the
    // parameter text.
    EXPECT_EQ(GetFuncParamsValue(params, "NsrsbhList"), "BBB222,CCC333");
}

TEST(CompanyWriters, ATaxpayerIdChangeIsToldToTheDeviceThePortalRunsFrom)
{
    for (const auto kind : {TDriveInfo::Kind::Removable, TDriveInfo::Kind::Fixed}) {
        const bool onDevice = kind == TDriveInfo::Kind::Removable;
        SCOPED_TRACE(onDevice ? "on the device" : "on a fixed disk");
        EditionInstallation install(QStringLiteral("10"));
        const QString root = KVRuntime::GetAppPath();
        // Declared after the installation, whose folder it uses, and so destroyed before it.
        DeviceTest::InstallationOnDrive drive(root, kind);
        ASSERT_TRUE(drive.placed());
        const QString qyid = install.addCompany("AAA111", QStringLiteral("甲"));
        TCompanyMgr mgr;
        QString message;
        TDataVO change;
        CompanyTest::fill(change, {{"QYSBH_CHANGE", "1"}, {"QYSBH_NEW", "BBB222"}});
        ASSERT_TRUE(mgr.WriteCompanyJCInfo(qyid, &change, message)) << message.toStdString();
        // Other calls in the log are filtered out. Joining what remains with '|' makes a second
        // notification show up as a difference, while no notification gives the empty text
        // expected for the fixed disk.
        const QStringList calls =
            KVTest::readLines(root + QStringLiteral("Wanderbook/WNBCalls.log"))
                .filter(QStringLiteral("ChangWNBCompanyInfo"));
        EXPECT_EQ(calls.join(u'|').toStdString(),
                  onDevice ? "ChangWNBCompanyInfo QYSBH_CHANGE=1;QYSBH_OLD=AAA111;QYSBH_NEW=BBB222"
                           : "");
    }
}

TEST(CompanyOperations, RegisteringTwiceKeepsOneRowAndDeletingRemovesLocalRows)
{
    EditionInstallation install(QStringLiteral("10"));
    TCompanyMgr mgr;
    // The members are filled by position, so the order of the values matters; {} leaves a member
    // empty.
    const TUnitInfo unit{"77", "N77", QStringLiteral("旧名"), {}, "1100", {}, "11101000000",
                         {},   {}};
    ASSERT_TRUE(mgr.SaveUnitInfo(unit, false));
    TUnitInfo renamed = unit;
    renamed.QYMC = QStringLiteral("新名");
    ASSERT_TRUE(mgr.SaveUnitInfo(renamed, false));
    EXPECT_EQ(rows("KV_QYKZXX", "77", {"QYSBH", "QYMC", "SSSWJG"}),
              (QList<QStringList>{{"N77", QStringLiteral("新名"), "11101000000"}}));
    QString message;
    TDataVO ds;
    // Gives the company a row in a second table, so that the deletion below has to clear both.
    CompanyTest::fill(ds, {{"KJYWRBM", "K"}});
    ASSERT_TRUE(mgr.WriteCompanyDSInfo("77", &ds, message));

    // Unknown to the account service: False, yet the local rows are gone.
    EXPECT_FALSE(DeleteCompanyData("77", false, false));
    EXPECT_TRUE(rows("KV_QYKZXX", "77", {"QYID"}).isEmpty());
    EXPECT_TRUE(rows("KV_QYDSXX", "77", {"QYID"}).isEmpty());

    // This company is known to the account service as well, so the deletion answers true and its
    // id can no longer be looked up.
    const QString known = install.addCompany("N78", QStringLiteral("甲"));
    EXPECT_TRUE(DeleteCompanyData(known, false, false));
    EXPECT_EQ(GetNsrsbhByQyid(known), "");
}

TEST(CompanyOperations, RenameTakesItsArgumentsInSignatureOrder)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany("N1", QStringLiteral("甲"));
    // All six arguments are text, so the compiler would accept them in a wrong order. The order is
    // company id, tax authority, name, industry code, industry name and division code, which
    // differs from the order of the columns read back below.
    ASSERT_TRUE(UpdateCompanyNameAreaIndustry(qyid, "13201000000", QStringLiteral("新甲"), "H01",
                                              QStringLiteral("制造业"), "110108"));
    const QList<QStringList> row =
        rows("KV_QYKZXX", qyid, {"QYMC", "HYDM", "HYMC", "SSSWJG", "XZQHDM"});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].mid(0, 4), (QStringList{QStringLiteral("新甲"), "H01",
                                             QStringLiteral("制造业"), "13201000000"}));
    // The division column is checked only for not having received the industry code, the value a
    // mix-up of arguments would leave there.
    EXPECT_NE(row[0][4], "H01");
    // The rename must reach the account store too, not just the portal table, so the name is asked
    // for there by company id.
    QString params = SetFuncParamsValue(QString(), "qyid", qyid);
    ASSERT_EQ(install.accounts().GetCompany(params), 0);
    EXPECT_EQ(GetFuncParamsValue(params, "qymc"), QStringLiteral("新甲"));
}
