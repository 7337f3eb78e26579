// The report of the functions no custom role of the operator grants, from a real portal
// database and the runtime's sub-application records, caught at the environment updater.
#include "KVEditionInstallation.h"
#include "KVRecordingEnvUpdate.h"
#include "LoginTestSupport.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_UnusedFuncReport.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using RecordingUpdater = KVTest::RecordingEnvUpdate;

// Only the function code is filled in; the other fields keep their defaults, as the report is
// compared by codes alone.
void addApp(const char* product, std::initializer_list<const char*> functions)
{
    TSubAppInfo info;
    info.code = QLatin1String(product);
    SubApps::RegisterSubApp(info);
    std::vector<TFuncConfig> funcs;
    for (const char* code : functions) {
        TFuncConfig f;
        f.funcCode = QLatin1String(code);
        funcs.push_back(f);
    }
    ASSERT_TRUE(SubApps::PublishFuncConfigs(info.code, std::move(funcs)));
}

// "key" -> "value" of the record's facts, and their keys in order.
QStringList factKeys(const QString& request, QJsonObject& values)
{
    // Text that is not a JSON object parses to an empty object, so a malformed record gives an
    // empty key list and fails the caller's comparison instead of crashing.
    const QJsonObject root =
        QJsonDocument::fromJson(ReadParamValue(request, QStringLiteral("gatherData")).toUtf8())
            .object();
    const QJsonObject body = root.value(QStringLiteral("body")).toObject();
    // Every record read through this helper is also checked for carrying no custom files.
    EXPECT_TRUE(body.value(QStringLiteral("files"))
                    .toObject()
                    .value(QStringLiteral("customField"))
                    .toArray()
                    .isEmpty());
    // The order is kept in a list of its own because QJsonObject does not keep insertion order. A
    // key sent twice would appear twice here, while the object would hold only the last value.
    QStringList keys;
    for (const QJsonValue& item :
         body.value(QStringLiteral("params")).toObject().value(QStringLiteral("param")).toArray()) {
        const QString key = item.toObject().value(QStringLiteral("key")).toString();
        keys << key;
        values.insert(key, item.toObject().value(QStringLiteral("value")));
    }
    return keys;
}

// The tests share process-wide state: the updater service, the sub-application records and the
// user and company parameters. SetUp fills them for operator zhang in company 7, and TearDown
// takes them out again.
class UnusedFuncReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KVRuntime::Services::SetEnvUpdate(updater);
        addApp("10100100000001", {"F1", "F2", "F3"});
        // F2 is offered by both applications on purpose, to show how the report treats a code that
        // occurs twice.
        addApp("10100200000001", {"G1", "F2"});
        SubApps::SetBaseApp(QStringLiteral("10100100000001"), QStringLiteral("10100100000001"));
        // This area code stands in for the taxpayer number when the company has none: 12345678 is
        // then padded with zeros to sixteen digits.
        ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                                   QStringLiteral("areaCode"), QStringLiteral("12345678")));
        // Company 7 -> application 10100100000001 -> function F1, granted to the custom role CW.
        using LoginTest::Exec;
        // PARENT_DM links each row to the one above it: 3 (F1) belongs to 2 (the application), and
        // 2 to 1 (company 7). Rows 4 to 6 form a second chain for company 8, ending in G1.
        Exec(QStringLiteral(
            "INSERT INTO KV_PRMSMAP(PRMS_DM, DYDM, PARENT_DM, PRMS_TYPE) VALUES "
            "(1, '7', 0, '10'), (2, '10100100000001', 1, '20'), (3, 'F1', 2, '30'),"
            " (4, '8', 0, '10'), (5, '10100200000001', 4, '20'), (6, 'G1', 5, '30')"));
        // OR REPLACE lets the insert succeed whether or not the roles are already in the table.
        Exec(QStringLiteral(
            "INSERT OR REPLACE INTO KV_ROLES VALUES ('CW', '财务'), ('SYSTEM', '系统管理员')"));
        // Each grant names only the top row of a chain, and F1 counts as granted to CW through its
        // parents. The second chain goes to SYSTEM, so G1 is still unused as far as CW is
        // concerned.
        Exec(QStringLiteral("INSERT INTO KV_ROLEPRMS VALUES ('CW', 1), ('SYSTEM', 4)"));
        Exec(QStringLiteral("INSERT OR REPLACE INTO KV_CZYROLE VALUES ('zhang', 'CW'), "
                            "('admin', 'SYSTEM')"));
        setOperator("zhang", "CW");
        company()->setStringParameter(QStringLiteral("QYID"), QStringLiteral("7"));
    }

    void TearDown() override
    {
        KVRuntime::Services::SetEnvUpdate(nullptr);
        SubApps::Clear();
        // QYSBH is set by one test only, but it is removed here for all of them, so that a
        // taxpayer number cannot leak into the test that expects the padded area code.
        for (const char* key : {"QYID", "QYSBH"})
            company()->delParameter(QLatin1String(key));
        for (const char* key : {"CZY_DM", "CZY_LB"})
            KVRuntime::GetUserInfoVO()->delParameter(QLatin1String(key));
    }

    static TDataVO* company() { return KVRuntime::GetCompanyInfoVO(); }
    static void setOperator(const char* code, const char* role)
    {
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"),
                                                       QLatin1String(code));
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QLatin1String(role));
    }

    // Members are built before SetUp runs, so the installation is in place when SetUp writes the
    // static file and the database rows.
    KVTest::EditionInstallation install{QStringLiteral("10")};
    // The service gets a shared pointer and the test keeps its own, through which it reads what
    // was sent.
    std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
};

TEST_F(UnusedFuncReport, SendsTheCodesNoCustomRoleGrants)
{
    ASSERT_TRUE(GatherCustomJSNoUsedFuncodes());
    // The count is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(updater->sent.size(), 1u);
    const KVTest::SentRecord& sent = updater->sent.front();
    EXPECT_EQ(sent.taxpayer, QStringLiteral("1234567800000000")) << "no taxpayer: padded area";
    EXPECT_EQ(sent.product, QStringLiteral("10100100000001"));
    EXPECT_EQ(sent.event, QStringLiteral("Rdcj_CustomJSUnUsedFunc"));
    EXPECT_EQ(ReadParamValue(sent.request, QStringLiteral("AppVer")), QStringLiteral("V1.0.0.0"));
    EXPECT_EQ(ReadParamValue(sent.request, QStringLiteral("content")),
              QStringLiteral("门户角色信息采集"));

    // The first application offers F1, F2 and F3 and loses the granted F1; the second offers G1
    // and F2 and loses nothing. The two remainders are joined in application order without
    // removing repeats, which gives F2|F3|G1|F2.
    QJsonObject values;
    EXPECT_EQ(factKeys(sent.request, values),
              QStringList({"UnUsedFuncodes", "subAppCodeList", "GDSVer", "UserName", "JSName",
                           "Mac", "FrameCode", "AreaCode", "IsQdk"}));
    // F2 is listed by both applications and granted by neither.
    EXPECT_EQ(values.value(QStringLiteral("UnUsedFuncodes")).toString(),
              QStringLiteral("F2|F3|G1|F2"));
    EXPECT_EQ(values.value(QStringLiteral("subAppCodeList")).toString(),
              QStringLiteral("10100100000001|10100200000001"));
    EXPECT_EQ(values.value(QStringLiteral("UserName")).toString(), QStringLiteral("zhang"));
    EXPECT_EQ(values.value(QStringLiteral("JSName")).toString(), QStringLiteral("财务"));
    EXPECT_EQ(values.value(QStringLiteral("IsQdk")).toString(), QStringLiteral("0"));
}

TEST_F(UnusedFuncReport, TaxpayerAndUnknownRoleName)
{
    company()->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91110000MA00000001"));
    // Only the role's name is deleted; its grants and the operator's link to it stay. The report
    // must therefore still go out, with an empty role name.
    LoginTest::Exec(QStringLiteral("DELETE FROM KV_ROLES WHERE JS_DM='CW'"));
    ASSERT_TRUE(GatherCustomJSNoUsedFuncodes());
    ASSERT_EQ(updater->sent.size(), 1u);
    // A taxpayer number of the company's own is sent unchanged and takes the place of the padded
    // area code.
    EXPECT_EQ(updater->sent.front().taxpayer, QStringLiteral("91110000MA00000001"));
    QJsonObject values;
    (void)factKeys(updater->sent.front().request, values);
    EXPECT_EQ(values.value(QStringLiteral("JSName")).toString(), QString());
}

TEST_F(UnusedFuncReport, BuiltInRolesAndUngrantedCompaniesSendNothing)
{
    // SYSTEM does hold a grant for company 8, so the refusal comes from the kind of role and not
    // from a missing grant.
    setOperator("admin", "SYSTEM");
    company()->setStringParameter(QStringLiteral("QYID"), QStringLiteral("8"));
    EXPECT_FALSE(GatherCustomJSNoUsedFuncodes()) << "only custom roles count";

    // Now the role is a custom one, but its only grant is for company 7.
    setOperator("zhang", "CW");
    EXPECT_FALSE(GatherCustomJSNoUsedFuncodes()) << "company 8 is not granted to CW";

    // Pasted into a statement, this text would close the quoted id and add a condition that is
    // true for every row, so grants would be found and a report sent. Bound as a value, it matches
    // no company.
    company()->setStringParameter(QStringLiteral("QYID"), QStringLiteral("7' OR '1'='1"));
    EXPECT_FALSE(GatherCustomJSNoUsedFuncodes()) << "the company id is a value, not SQL";
    // One check at the end covers all three calls, since the updater keeps every record it is
    // given.
    EXPECT_TRUE(updater->sent.empty());
}

} // namespace
