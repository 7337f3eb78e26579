// Text, version and input helpers, and the tax-office and area codes of companies.
#include "KVEditionInstallation.h"

#include "company/f_CommonUnit.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_DataVO.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

// Fields are counted from zero. A field that is present but empty and an index past the end both
// give an empty string: "a,b,c" at 3 looks the same as "" at 0, so a caller can't tell them apart
// by the result. Text without a separator is one field.
TEST(CompanyHelpers, DelimitedFields)
{
    const struct
    {
        const char* text;
        int index;
        const char* field;
    } table[] = {{"a,b,c", 0, "a"}, {"a,b,c", 1, "b"}, {"a,b,c", 2, "c"}, {"a,b,c", 3, ""},
                 {"a,b,c", 5, ""},  {",x,", 1, "x"},   {"", 0, ""},       {"one", 0, "one"}};
    for (const auto& row : table)
        EXPECT_EQ(GetDelimitedField(QLatin1String(row.text), row.index, u','),
                  QLatin1String(row.field))
            << row.text << " " << row.index;
    // The separators are counted, not the fields, so three fields give 2.
    EXPECT_EQ(CountChar(QStringLiteral("a|b|c"), u'|'), 2);
}

TEST(CompanyHelpers, VersionsAreNormalisedAndComparedByNumber)
{
    // The result is V, the first number padded to at least two digits, the second as it came and
    // the third padded to three: "5.2.0" turns into V05.2.000 and "V12.3.45" into V12.3.045. A
    // missing part, a sign, a letter or 1000 in the middle gives an empty string instead of a
    // partial result.
    const struct
    {
        const char* in;
        const char* out;
    } normal[] = {{"5.2.0", "V05.2.000"},
                  {"v5.10.3", "V05.10.003"},
                  {"V12.3.45", "V12.3.045"},
                  {"5.2", ""},
                  {"5.1000.0", ""},
                  {"5.x.0", ""},
                  {"5.-1.0", ""},
                  {"", ""}};
    for (const auto& row : normal)
        EXPECT_EQ(NormalizeVersion(QLatin1String(row.in)), QLatin1String(row.out)) << row.in;

    // A plain text comparison would put 5.10 before 5.2, because '1' sorts before '2'. Comparing
    // the parts as numbers gives 10 > 2.
    EXPECT_GT(CompareVersion("V5.10.000", "V5.2.000"), 0);
    EXPECT_LT(CompareVersion("V5.2.000", "V5.10.000"), 0);
    EXPECT_EQ(CompareVersion("5.2.0", "V05.2.000"), 0);
    EXPECT_GT(CompareVersion("6.1.0", "6.0.999"), 0);
    // Text that is no version ranks below even 0.0.0, and two such texts are equal to each other.
    // A result of 0 therefore doesn't prove that either argument was valid.
    EXPECT_LT(CompareVersion("nonsense", "0.0.0"), 0);
    EXPECT_EQ(CompareVersion("bad", "worse"), 0);
}

TEST(CompanyHelpers, UrlEncodingWorksOnGbkBytes)
{
    EXPECT_EQ(URLEncode(QStringLiteral("Az09!$'()*-.@_")), "Az09!$'()*-.@_");
    // A space becomes a plus sign, as in form data, not %20.
    EXPECT_EQ(URLEncode(QStringLiteral("a b&c=d/")), "a+b%26c%3Dd%2F");
    // 中 is D6 D0 and 文 is CE C4 in GBK.
    EXPECT_EQ(URLEncode(QStringLiteral("中文")), "%D6%D0%CE%C4");
    // Bytes below 16 keep their leading zero, so a tab is %09 and each escape stays three
    // characters long.
    EXPECT_EQ(URLEncode(QStringLiteral("\t")), "%09");
}

TEST(CompanyHelpers, InputChecks)
{
    // Empty input passes here, and likewise in the mail and phone checks below, so a caller that
    // requires a value has to test for that itself.
    EXPECT_TRUE(CheckPostCode(""));
    EXPECT_TRUE(CheckPostCode("100080"));
    EXPECT_FALSE(CheckPostCode("10008"));

    const struct
    {
        const char* text;
        bool ok;
    } mails[] = {{"", true},       {"a@b.cn", true}, {"@b.cn", false},      {"a@.cn", false},
                 {"a@cn.", false}, {"a@cn", false},  {"ab.cd@x.y.z", true}, {"a@b@c.d", true}};
    for (const auto& row : mails)
        EXPECT_EQ(CheckEmail(QLatin1String(row.text)), row.ok) << row.text;

    EXPECT_TRUE(CheckPhoneChars("(010)-1234"));
    EXPECT_TRUE(CheckPhoneChars(""));
    EXPECT_FALSE(CheckPhoneChars("010 1234"));

    // The installation must exist before the mobile number checks, since they write to the debug
    // log that is read back below.
    KVTest::TempInstallation install;
    EXPECT_TRUE(CheckMobileNo("13800000000"));
    EXPECT_FALSE(CheckMobileNo("1380000000"));
    EXPECT_FALSE(CheckMobileNo("1380000000x"));
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    // Each refused number leaves one entry with its own reason: ten digits count as too short,
    // while eleven characters ending in x have the right length but the wrong content.
    EXPECT_EQ(log.filter("经校验当前的手机号码不足11位[1380000000]").size(), 1);
    EXPECT_EQ(log.filter("经校验当前的手机号码不正确[1380000000x]").size(), 1);
}

TEST(CompanyHelpers, LoginErrorTextsComeFromTheMessageTable)
{
    KVTest::TempInstallation install;
    // The text is passed in and overwritten only for a known code, so 7 leaves "kept" in place.
    // Callers should set a sensible default first.
    QString text = QStringLiteral("kept");
    GetLoginErrorText(7, text);
    EXPECT_EQ(text, "kept");
    GetLoginErrorText(2, text);
    EXPECT_EQ(text, "登录过程发生异常");
    GetLoginErrorText(1, text);
    const QString wrongPassword = text;
    // Codes 1 and 3 share one message, so the text alone doesn't reveal which of them occurred.
    GetLoginErrorText(3, text);
    EXPECT_EQ(text, wrongPassword);
    GetLoginErrorText(0, text);
    EXPECT_NE(text, wrongPassword);
    EXPECT_FALSE(text.isEmpty());
}

TEST(CompanyHelpers, ConfigurationPredicates)
{
    KVTest::TempInstallation install;
    // Any non-zero number switches the setting on, even -2, and so does "true" in either case.
    // Other words, such as "yes", and an empty value leave it off.
    const struct
    {
        const char* value;
        bool on;
    } table[] = {{"0", false},   {"1", true},    {"-2", true}, {"true", true},
                 {"TRUE", true}, {"yes", false}, {"", false}};
    for (const auto& row : table) {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "SysCofig", "LoadAllCompany",
                                   QLatin1String(row.value)));
        EXPECT_EQ(IsLoadAllCompany(), row.on) << row.value;
    }
    // The limit counts characters, not GBK bytes: the four characters accepted here would take
    // eight bytes.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "SysCofig", "qymclength", "4"));
    EXPECT_TRUE(CheckCompanyNameLength(QStringLiteral("四个汉字")));
    EXPECT_FALSE(CheckCompanyNameLength(QStringLiteral("五个汉字啊")));
    // A limit that isn't a number falls back to 200, which is itself still allowed.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "SysCofig", "qymclength", "x"));
    EXPECT_TRUE(CheckCompanyNameLength(QString(200, u'名')));
    EXPECT_FALSE(CheckCompanyNameLength(QString(201, u'名')));
}

TEST(CompanyHelpers, ProductVersionOrCaptionOfThePortalAndOfASubApplication)
{
    // Registrations are shared by the whole process, so they are cleared before and after to keep
    // tests independent of each other.
    SubApps::Clear();
    SubApps::SetMainFrameInfo({.code = QStringLiteral("07620100010000"),
                               .name = QStringLiteral("门户"),
                               .version = QStringLiteral("3.1")});
    SubApps::RegisterSubApp({.code = QStringLiteral("12345678901234"),
                             .name = QStringLiteral("子系统"),
                             .version = QStringLiteral("2.0")});
    // Kind "0" asks for the version and "1" for the caption. An unknown kind and an unregistered
    // code both give an empty string.
    const struct
    {
        const char* code;
        const char* kind;
        QString answer;
    } table[] = {{"07620100010000", "0", QStringLiteral("3.1")},
                 {"07620100010000", "1", QStringLiteral("门户")},
                 {"12345678901234", "0", QStringLiteral("2.0")},
                 {"12345678901234", "1", QStringLiteral("子系统")},
                 {"12345678901234", "2", QString()},
                 {"99999999999999", "0", QString()}};
    for (const auto& row : table)
        EXPECT_EQ(GetProductVersionOrCaption(QLatin1String(row.code), QLatin1String(row.kind)),
                  row.answer)
            << row.code << " kind " << row.kind;
    SubApps::Clear();
}

namespace {

// ASSERT_TRUE leaves only this helper, so a failed insert is reported but the calling test runs
// on. The macro also requires the void return type.
void insert(const QString& sql, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), sql, values, query, error, false))
        << error.toStdString();
}

void setStaticAreaCode(const QString& value)
{
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), "StaticInfo", "areaCode", value));
}

} // namespace

TEST(TaxOfficeCodes, SourcesAreTriedInOrderAndInvalidCodesIgnored)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    // The inner version is global and outlives the test, so the old value is kept and put back at
    // the end.
    const int innerVersion = SubApps::FrameInnerVersion();
    SubApps::SetFrameInnerVersion(1);
    setStaticAreaCode(QStringLiteral("3201"));

    // State-tax row first; an even-length code there hides the local-tax row.
    insert("INSERT INTO KV_QYKZXX(QYID, QYSBH, SSSWJG) VALUES(1, 'A', '13201000000')", {});
    // This code has ten digits and is refused. The eleven-digit code in the local-tax row would be
    // valid but is not used as a substitute.
    insert("INSERT INTO KV_QYGSXX(QYID, SSSWJG_DM) VALUES(1, '1320100000')", {});
    insert("INSERT INTO KV_QYDSXX(QYID, ZGSWJG) VALUES(1, '23201000000')", {});
    EXPECT_EQ(GetSWJGDMFromGDS("1"), "");
    // The log is read before the next lookup, so only the entry of the call above can be counted.
    EXPECT_EQ(KVTest::readLines(KVRuntime::DebugLogFile())
                  .filter("从国地税中获取的税务机关代码经校验不正确,将忽略... [1320100000]")
                  .size(),
              1);
    // Then the extension row.
    EXPECT_EQ(GetCompanySWJGDM("1"), "13201000000");

    // Local-tax row when the state-tax row has none.
    insert("INSERT INTO KV_QYKZXX(QYID, QYSBH, SSSWJG) VALUES(2, 'B', '00000000000')", {});
    insert("INSERT INTO KV_QYDSXX(QYID, ZGSWJG) VALUES(2, '23201000001')", {});
    EXPECT_EQ(GetCompanySWJGDM("2"), "23201000001");
    // The extension lookup above turns all zeros into no answer, but this one returns the stored
    // value raw, so its callers must recognise the zeros themselves.
    EXPECT_EQ(GetLocalSWJGDM("2"), "00000000000");

    // Nothing but "none": the current company's region code builds the answer.
    insert("INSERT INTO KV_QYKZXX(QYID, QYSBH, SSSWJG) VALUES(3, 'C', '00000000000')", {});
    EXPECT_EQ(GetExtSWJGDM("3"), "");
    // The four-digit region gets a leading 1 and six zeros, 1 + 1101 + 000000, which makes the odd
    // length of eleven.
    KVRuntime::GetCompanyInfoVO()->setStringParameter("XZQHDM", "1101");
    EXPECT_EQ(GetCompanySWJGDM("3"), "11101000000");
    KVRuntime::GetCompanyInfoVO()->delParameter("XZQHDM");
    // With the region code gone, the area 3201 from the static file is used in the same way.
    EXPECT_EQ(GetCompanySWJGDM("3"), "13201000000");

    // An even-length stored code becomes the installation's default.
    insert("INSERT INTO KV_QYKZXX(QYID, QYSBH, SSSWJG) VALUES(4, 'D', '1234')", {});
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), "StaticInfo", "AreaCode", "3201"));
    EXPECT_EQ(GetExtSWJGDM("4"), "13201000000");
    // The default replaces only a stored code of even length. A company without a row gets an
    // empty string.
    EXPECT_EQ(GetExtSWJGDM("99"), "");

    // Ids are bound, never spliced into the statement.
    EXPECT_EQ(GetLocalSWJGDM("1 OR 1=1"), "");
    SubApps::SetFrameInnerVersion(innerVersion);
}

TEST(TaxOfficeCodes, AreaCodes)
{
    KVTest::TempInstallation install;
    // An area that no row contains makes the fallback visible: only "33201000000", which starts
    // with neither 1 nor 2, ends up with 9900.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), "StaticInfo", "Areacode", "9900"));
    // Long codes yield digits two to five, so "13201000000" gives 3201. "14401" just loses its
    // first digit, and the six-digit "110108" comes back whole.
    const struct
    {
        const char* value;
        const char* area;
    } fromRegion[] = {{"13201000000", "3201"}, {"21101000000", "1101"}, {"33201000000", "9900"},
                      {"110108", "110108"},    {"14401", "4401"},       {"", ""},
                      {"1234567890", "2345"}};
    for (const auto& row : fromRegion)
        EXPECT_EQ(GetAreaCodeFromXZQHDM(QLatin1String(row.value)), QLatin1String(row.area))
            << row.value;

    // Two digits are filled up with 00. Three digits lose the first and are then filled up, so
    // "132" becomes 32 and then 3200. Five digits give nothing.
    const struct
    {
        const char* value;
        const char* area;
    } fromStatic[] = {{"32", "3200"}, {"132", "3200"}, {"3201", "3201"}, {"32011", ""}, {"", ""}};
    for (const auto& row : fromStatic) {
        setStaticAreaCode(QLatin1String(row.value));
        EXPECT_EQ(GetStaticAreaCode(), QLatin1String(row.area)) << row.value;
    }

    // This object is shared state that the parameterless lookups read. Each source is removed
    // before the next is set, so the answer can come only from the one under test.
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter("ZONECODE", "14401000000");
    EXPECT_EQ(GetCompanyAreaCode(), "4401");
    // Without a company id, the current company's zone code is returned in full, not cut down to
    // its area.
    EXPECT_EQ(GetCompanySWJGDM(QString()), "14401000000");
    company->delParameter("ZONECODE");
    company->setStringParameter("XZQHDM", "5101");
    EXPECT_EQ(GetCompanyAreaCode(), "5101");
    company->delParameter("XZQHDM");
    // The table above left an empty area code behind, so a usable one must be written before this
    // last source can answer.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), "StaticInfo", "AreaCode", "6101"));
    EXPECT_EQ(GetCompanyAreaCode(), "6101");

    const int innerVersion = SubApps::FrameInnerVersion();
    SubApps::SetFrameInnerVersion(1);
    EXPECT_EQ(GetDefaultSWJGDM(), "16101000000");
    SubApps::SetFrameInnerVersion(innerVersion);
}
