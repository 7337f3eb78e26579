// Feedback and online help: the page addresses, options and encrypted parameters, refusing to
// send the identity parameters to anything but https, the work-time question to a local HTTPS
// server, and the learning client started as a real process with its argument list.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"

#include "company/f_KvAccountInterface.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/f_Des.h"
#include "modulepages/f_HelpOnline.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

namespace help_online_test {

using namespace HelpOnline;

namespace {

// Eight bytes long, one whole DES key, so desDecrypt neither cuts nor pads it. The tests pass it
// to HelpWebPage and HelpPage explicitly, and decodeHelpParam uses the same constant to read their
// output back.
const QByteArray kHelpKey = QByteArrayLiteral("k8Help#1");

// DES-ECB decryption with PKCS#5 padding removed: the reverse of the help parameters.
QByteArray desDecrypt(const QByteArray& cipher, const QByteArray& key)
{
    // DES takes exactly eight key bytes: a longer key is cut to its first eight and a shorter one
    // is filled up with zero bytes. For an eight-byte key the append adds nothing.
    QByteArray keyBytes = key.left(8);
    keyBytes.append(QByteArray(8 - keyBytes.size(), '\0'));
    const auto keys = DesCore::scheduleKey(DesCore::loadBlock(keyBytes.constData()));
    QByteArray plain(cipher.size(), '\0');
    // Every block is decrypted on its own, as ECB has no chaining. The bound keeps loadBlock
    // inside the buffer: with 20 bytes the blocks at 0 and 8 are done and the last four bytes of
    // the result stay zero.
    for (qsizetype at = 0; at + 8 <= cipher.size(); at += 8)
        DesCore::storeBlock(
            DesCore::decryptBlock(DesCore::loadBlock(cipher.constData() + at), keys),
            plain.data() + at);
    // The last byte says how many padding bytes were added: a 13-byte text was filled to 16 with
    // three bytes of value 3, so 16 - 3 = 13 bytes remain. An empty result has no last byte, and
    // back() must not be called on it.
    return plain.left(plain.size() - (plain.isEmpty() ? 0 : plain.back()));
}

// Undoes the layers from the outside in: percent escapes, Base64, DES, then UTF-8. The escapes
// have to go first, because the default fromBase64 skips "%" but would take the "3D" of an escaped
// "=" as data.
QString decodeHelpParam(const QString& encoded)
{
    const QByteArray base64 = QByteArray::fromPercentEncoding(encoded.toLatin1());
    return QString::fromUtf8(desDecrypt(QByteArray::fromBase64(base64), kHelpKey));
}

// The values carry quotes, spaces, "&", "=", a backslash and Chinese text on purpose, so a missing
// escape in JSON or in an address shows up as a failed comparison. agencyTaxpayer is not set here;
// tests that need it add it themselves.
THelpContext sampleContext()
{
    THelpContext context;
    context.taxpayer = QStringLiteral("91110000\"X");
    context.companyName = QStringLiteral("北京\"云\"科技 有限公司");
    context.companyPassword = QStringLiteral("zc&m=1");
    context.taxOfficeCode = QStringLiteral("11101050000");
    context.areaCode = QStringLiteral("1101");
    context.operatorName = QStringLiteral("张\"三");
    context.operatorCode = QStringLiteral("zs\\01");
    context.productList = QStringLiteral("07010100010000=V1.0.0;");
    context.activeProductCode = QStringLiteral("07010100010000");
    context.frameCode = QStringLiteral("A02");
    context.frameInnerVersion = 3;
    return context;
}

// Sets company, operator and main-frame values for one test and takes them out again.
class SessionValues
{
public:
    // Removes the names rather than putting earlier values back, so a name set through this class
    // is gone afterwards even if it had a value before the test.
    ~SessionValues()
    {
        for (const auto& [bag, name] : m_set)
            bag->delParameter(name);
    }
    void set(TDataVO* bag, const QString& name, const QString& value)
    {
        bag->setStringParameter(name, value);
        m_set.append({bag, name});
    }

private:
    // The bags are borrowed, not owned, and must still exist when the destructor runs.
    QList<QPair<TDataVO*, QString>> m_set;
};

// Replaces the network checks for one test.
class NetworkScope
{
public:
    // The checks in force are copied in the initializer list, before the body overwrites them. The
    // lambdas capture the two flags by value because they are called long after the constructor's
    // parameters are gone.
    NetworkScope(bool timeAnswers, bool connected) : m_saved(NetworkChecks())
    {
        NetworkChecks() = {[timeAnswers] { return timeAnswers; },
                           [connected] { return connected; }};
    }
    // Restoring the copy lets scopes follow each other or nest, as long as they end in reverse
    // order. It also runs when an ASSERT leaves the test early.
    ~NetworkScope() { NetworkChecks() = m_saved; }

private:
    TNetworkChecks m_saved;
};

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper: the failure
// is recorded, but the calling test goes on with the old setting.
void setCommon(const QString& section, const QString& key, const QString& value)
{
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), section, key, value));
}

// A learning client that writes each of its arguments on a line of its own.
QString installLearningClient(const KVTest::TempInstallation& install)
{
    const QString program = install.file(QStringLiteral("QuenzorClassroom"));
    // The script writes to a temporary name and then renames it, so a test that waits for the
    // ".args" file to appear never reads a half-written one. "$@" in quotes keeps each argument
    // whole, so the number of lines equals the number of arguments as long as none holds a line
    // break.
    EXPECT_TRUE(KVTest::writeFile(
        program, QByteArrayLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\n"
                                   "mv \"$0.args.tmp\" \"$0.args\"\n")));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Callers get the path of the argument file, not of the program; the program's path is this
    // one without its last five characters.
    return program + QStringLiteral(".args");
}

} // namespace

// Builds the JSON from values full of quotes and parses it again, then follows it through
// FeedbackUrl and back by decryption. Comparing parsed values instead of text leaves the order of
// the fields and the style of escaping open.
TEST(FeedbackPage, JsonKeepsQuotesAndChineseInEveryValue)
{
    THelpContext context = sampleContext();
    context.agencyTaxpayer = QStringLiteral("代理\"机构\"");
    context.firstUserMobile = QStringLiteral("138\"0000");
    context.serverTime = QStringLiteral("2026-12-15 \"08:00\"");
    context.productList = QStringLiteral("产品\"A\"=V1;");
    const QByteArray json = FeedbackJson(context);

    QJsonParseError error;
    const QJsonObject parsed = QJsonDocument::fromJson(json, &error).object();
    // A quote that went in unescaped would end its string early and make the parse fail here, with
    // the raw JSON in the message.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    // The exact count guards against extra fields. The sample context also holds the company
    // password, area code and company name, and none of them may appear in the feedback data.
    EXPECT_EQ(parsed.size(), 7);
    EXPECT_EQ(parsed.value(u"nsrsbh").toString(), context.taxpayer);
    EXPECT_EQ(parsed.value(u"nick_name").toString(), context.operatorName);
    EXPECT_EQ(parsed.value(u"account_id").toString(), context.operatorCode);
    EXPECT_EQ(parsed.value(u"soft_code").toString(), context.productList);
    EXPECT_EQ(parsed.value(u"dljgdm").toString(), context.agencyTaxpayer);
    EXPECT_EQ(parsed.value(u"zbsrsbh").toString(), context.firstUserMobile);
    EXPECT_EQ(parsed.value(u"server_time").toString(), context.serverTime);

    // The page gets the JSON under AES, in upper-case hexadecimal after the fixed path.
    const QByteArray key = QByteArrayLiteral("0123456789abcdef");
    // The 16-byte key is passed in, so this part needs no settings and the test can decrypt with
    // the same key.
    const QString url = FeedbackUrl(QStringLiteral("https://svc.example"), json, key);
    const QString prefix = QStringLiteral("https://svc.example/tucao/gotoAddAdvise.action?t=");
    ASSERT_TRUE(url.startsWith(prefix));
    const QString hex = url.mid(prefix.size());
    EXPECT_EQ(hex, hex.toUpper());
    // value_or turns a failed decryption into an empty array, which differs from the JSON and
    // fails the check instead of reading an empty optional.
    EXPECT_EQ(DecryptString(hex, key, true).value_or(QByteArray()), json);
    // A service address ending with "/" (the default one does) gives the same path.
    EXPECT_EQ(FeedbackUrl(QStringLiteral("https://svc.example/"), json, key), url);

    EXPECT_EQ(FeedbackOptions(QStringLiteral("我要吐槽")),
              QStringLiteral("openMode=webkit;online=1;showmodal=1;modalSize=835,505;"
                             "modalCaption=我要吐槽;showIcon=0"));
}

TEST(FeedbackPage, AgencyTaxpayerGoesOnlyWhileTheAgencyVersionIsThere)
{
    KVTest::EditionInstallation install(QStringLiteral("100"));
    // SetFuncParamsValue returns the extended text, so the first call starts from an empty string
    // and the second adds the name to its result.
    QString agent = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"),
                                       QStringLiteral("91110000AGENT0001X"));
    agent = SetFuncParamsValue(agent, QStringLiteral("qymc"), QStringLiteral("代理记账所"));
    ASSERT_EQ(install.accounts().AddAgent(agent), 0) << agent.toStdString();
    // The agent stays stored during both rounds and only the flag changes. The empty value in the
    // second round therefore comes from the flag and not from a lack of data.
    for (const bool agencyVersion : {true, false}) {
        KVRuntime::SetgbAgencyVerExist(agencyVersion);
        EXPECT_EQ(CurrentHelpContext().agencyTaxpayer,
                  agencyVersion ? QStringLiteral("91110000AGENT0001X") : QString())
            << "agency version " << agencyVersion;
    }
}

// Applications are registered with a long and a short code. The current function and the micro
// portal are set by short code, while the help context must give the long one: "01031" yields
// "07030100010000", and an empty current function falls back to "01011", which yields
// "07010100010000".
TEST(OnlineHelp, TheActiveProductIsTheCurrentApplicationElseTheMicroPortal)
{
    KVTest::TempInstallation install;
    for (const auto& [code, shortCode] :
         {std::pair{"07010100010000", "01011"}, std::pair{"07030100010000", "01031"}}) {
        TSubAppInfo app;
        app.code = QLatin1String(code);
        app.shortCode = QLatin1String(shortCode);
        SubApps::RegisterSubApp(app);
    }
    SubApps::SetMicroPortalCode(QStringLiteral("01011"));
    for (const auto& [current, expected] :
         {std::pair{"01031", "07030100010000"}, std::pair{"", "07010100010000"}}) {
        KVRuntime::SetCurFunc(QLatin1String(current), QString());
        EXPECT_EQ(CurrentHelpContext().activeProductCode, QLatin1String(expected)) << current;
    }
    // The current function and the registered applications outlive this test's local objects, so
    // they are cleared by hand for the tests that follow.
    KVRuntime::SetCurFunc(QString(), QString());
    SubApps::Clear();
}

TEST(OnlineHelp, TheLorvHelpSwitchIsReadOnOnlyByOne)
{
    KVTest::TempInstallation install;
    EXPECT_FALSE(CurrentHelpContext().lorvHelpEnable) << "not configured";
    // The "true" row matters: the setting is not read as a general boolean, and any text accepted
    // besides "1" would switch the help on for installations that have it off today.
    for (const auto& [configured, on] :
         {std::pair{"1", true}, std::pair{"0", false}, std::pair{"true", false}}) {
        setCommon(QStringLiteral("SysCofig"), QStringLiteral("LorvHelpEnable"),
                  QLatin1String(configured));
        EXPECT_EQ(CurrentHelpContext().lorvHelpEnable, on) << configured;
    }
}

// Compares the address piece by piece, because the client parameter is encrypted and is better
// checked by decoding it. Everything before it is fixed text, including the "?" in front of jgdm
// although the base address already has a query, and the switch of isWebOpen from "y" to "N".
TEST(OnlineHelp, HelpWebPageAddressIsTheExpectedOne)
{
    THelpContext context = sampleContext();
    context.agencyTaxpayer = QStringLiteral("A1");
    const TPageRequest page =
        HelpWebPage(QStringLiteral("https://help.example/h5?isWebOpen=y&x=1"), context, kHelpKey);

    // A space becomes "+", while quotes, the backslash, "=" and ";" become percent escapes, so the
    // operator code zs\01 is expected as zs%5C01.
    const QString expectedStart =
        QStringLiteral("https://help.example/h5?isWebOpen=N&x=1"
                       "?jgdm=1101&cplxdm=07010100010000&userId=91110000%22X"
                       "&sqrdw=%E5%8C%97%E4%BA%AC%22%E4%BA%91%22%E7%A7%91%E6%8A%80+"
                       "%E6%9C%89%E9%99%90%E5%85%AC%E5%8F%B8"
                       "&sqr=%E5%BC%A0%22%E4%B8%89&username=zs%5C01"
                       "&rjdm=07010100010000%3DV1.0.0%3B&client=");
    ASSERT_TRUE(page.url.startsWith(expectedStart)) << page.url.toStdString();
    const QString rest = page.url.mid(expectedStart.size());
    // Base64 text with percent escapes holds no "&", so the first "&dljgdm=" marks the end of the
    // client value. An index of -1 would mean the agency parameter is missing, and 0 that the
    // client value is empty.
    const qsizetype agency = rest.indexOf(QStringLiteral("&dljgdm="));
    ASSERT_GT(agency, 0);
    EXPECT_EQ(rest.mid(agency), QStringLiteral("&dljgdm=A1"));
    // Inside the encrypted text the values stand as they are: the password zc&m=1 keeps its "&"
    // and "=" without escapes.
    EXPECT_EQ(decodeHelpParam(rest.left(agency)),
              QStringLiteral("yhlx=0&yhdm=91110000\"X&ywlx=2&txmm=zc&m=1"));
    EXPECT_TRUE(page.post.isEmpty());
    EXPECT_EQ(page.options, QStringLiteral("openMode=webkit;online=1;showmodal=1;showcaption=1;"
                                           "modalSize=802,587;modalCaption=在线帮助;"
                                           "bordercolor=$00BF7C43;showIcon=0"));
}

// With an empty key HelpWebPage drops the whole client parameter instead of sending the password
// unencrypted. The sample has no agency taxpayer either, so rjdm is the last parameter and the
// address must end with it.
TEST(OnlineHelp, WithoutAConfiguredKeyThePasswordStaysOut)
{
    KVTest::TempInstallation install;
    EXPECT_TRUE(HelpParamKey().isEmpty());
    const TPageRequest page = HelpWebPage(QStringLiteral("https://help.example/h5?isWebOpen=y"),
                                          sampleContext(), HelpParamKey());
    EXPECT_FALSE(page.url.contains(QStringLiteral("client="))) << page.url.toStdString();
    EXPECT_TRUE(page.url.endsWith(QStringLiteral("&rjdm=07010100010000%3DV1.0.0%3B")))
        << page.url.toStdString();
}

TEST(OnlineHelp, ServiceParametersFollowTheirRules)
{
    struct AreaCase
    {
        const char* taxOffice;
        const char* area;
        const char* expected;
    };
    // The tax office code wins over the area code. Its first character is skipped, the next four
    // are taken, and short results are filled with zeros on the right: "123" gives "23" and then
    // "2300", "11101050000" gives "1101" even with area "9999". An area code is used from its
    // first character, so "440305" gives "4403".
    for (const AreaCase& row :
         {AreaCase{"123", "", "2300"}, AreaCase{"", "44", "4400"},
          AreaCase{"11101050000", "9999", "1101"}, AreaCase{"", "440305", "4403"}})
        EXPECT_EQ(RobotAreaCode(QString::fromUtf8(row.taxOffice), QString::fromUtf8(row.area)),
                  QString::fromUtf8(row.expected))
            << row.taxOffice << "/" << row.area;

    THelpContext context = sampleContext();
    QJsonObject json = RobotParamJson(context, QString());
    // Without a cpdm of the caller's own, the value is the active product code and the frame code
    // joined by "|".
    EXPECT_EQ(json.value(u"cpdm").toString(), QStringLiteral("07010100010000|A02"));
    EXPECT_EQ(json.value(u"qymc").toString(), Utf8UrlEncode(context.companyName));
    // Optional fields are left out altogether rather than sent empty, so contains is checked here
    // and not the value.
    EXPECT_FALSE(json.contains(u"hasLorv"));
    EXPECT_FALSE(json.contains(u"dljgdm"));
    // A cpdm in the caller's text replaces the default. "=" separates names from values in such a
    // text, so inside a value it is written "&eq%" and has to come back as "=": "X|Y&eq%1" is read
    // as "X|Y=1".
    json = RobotParamJson(context, QStringLiteral("cpdm=X|Y&eq%1;"));
    EXPECT_EQ(json.value(u"cpdm").toString(), QStringLiteral("X|Y=1"));
    context.lorvHelpEnable = true;
    context.agentStyleCode = QStringLiteral("ZS");
    EXPECT_EQ(RobotParamJson(context, QString()).value(u"hasLorv").toString(), u"Y");

    // The help page carries the same parameters, encrypted after the base address.
    const TPageRequest page = HelpPage(QStringLiteral("https://help.example/?isWebOpen=Y&p="),
                                       context, QStringLiteral("keep=1;"), kHelpKey);
    const QString base = QStringLiteral("https://help.example/?isWebOpen=N&p=");
    ASSERT_TRUE(page.url.startsWith(base));
    // Comparing the parsed objects makes the order of the fields irrelevant, and the expected one
    // is built from the same context and the same extra text.
    EXPECT_EQ(QJsonDocument::fromJson(decodeHelpParam(page.url.mid(base.size())).toUtf8()).object(),
              RobotParamJson(context, QStringLiteral("keep=1;")));
    // The caller's options come first and the page's own follow, so neither set is lost.
    EXPECT_TRUE(page.options.startsWith(QStringLiteral("keep=1;openMode=webkit;")));
    EXPECT_TRUE(page.options.contains(QStringLiteral("modalSize=920,556;")));
}

TEST(OnlineHelp, AddressRewritesAndWorkTimeAddress)
{
    // The marker is found in any letter case and rewritten in one fixed spelling with the version
    // before it. An address without the marker comes back unchanged, as the next check shows.
    EXPECT_EQ(WithBrowserVersion(QStringLiteral("https://h/x?ISWEBOPEN=Y"), QStringLiteral("V2")),
              QStringLiteral("https://h/x?Version=V2&isWebOpen=Y"));
    EXPECT_EQ(WithBrowserVersion(QStringLiteral("https://h/x?a=1"), QStringLiteral("V2")),
              QStringLiteral("https://h/x?a=1"));
    // The area code is filled up to four characters and then encoded: "5" becomes "5000", in
    // Base64 "NTAwMA==", and each "=" turns into "%3D" in the address.
    EXPECT_EQ(WorkTimeUrl(QStringLiteral("https://t/client.php"), QStringLiteral("5")),
              QStringLiteral("https://t/client.php?work=NTAwMA%3D%3D"));
    // A longer code goes by its first four characters.
    EXPECT_EQ(WorkTimeUrl(QStringLiteral("https://t/client.php"), QStringLiteral("110105")),
              QStringLiteral("https://t/client.php?work=MTEwMQ%3D%3D"));
    // The name is a fixed prefix plus the folder, with a space written as "%20" and the single
    // backslash of the input as two slashes.
    EXPECT_EQ(LearningClientMutexName(QStringLiteral("/opt/my app\\x/")),
              QStringLiteral("B20E8C57-4467-1F5E-AF9E-D66357F44CB3_/opt/my%20app//x/"));
    for (const char* url : {"https://h.example/p", "HTTPS://h.example"})
        EXPECT_TRUE(IsSecureServiceUrl(QString::fromUtf8(url))) << url;
    // https alone is not enough: an address without a host or without a scheme is refused as well,
    // so callers can use this one check before sending identity data.
    for (const char* url : {"http://h.example/p", "ftp://h", "https:///nohost", "h.example"})
        EXPECT_FALSE(IsSecureServiceUrl(QString::fromUtf8(url))) << url;
}

// Goes through three states of the same file in order: missing, present with an empty value, and
// filled. The first two must give the same default, so callers never get an empty version.
TEST(OnlineHelp, BrowserVersionDefaultsWhenMissingOrEmpty)
{
    KVTest::TempInstallation install;
    EXPECT_EQ(GetZIVuredovVersion(), u"V1.0.001");
    const QString ini = install.file(QStringLiteral("CefLib/ZIVuredovVer.ini"));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("ZIVuredov"),
                                               QStringLiteral("Version"), QString()));
    EXPECT_EQ(GetZIVuredovVersion(), u"V1.0.001");
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("ZIVuredov"),
                                               QStringLiteral("Version"), QStringLiteral("V3.1")));
    EXPECT_EQ(GetZIVuredovVersion(), u"V3.1");
}

TEST(OnlineHelp, ProvidersTellWhyAndLeaveTheRequestAlone)
{
    KVTest::TempInstallation install;
    // The baseline each request is compared with afterwards. A provider that fails must leave the
    // address and options exactly as the caller passed them.
    const TPageRequest original{QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("o=1;")};
    struct Case
    {
        const char* name;
        bool timeAnswers;
        const char* serviceUrl;
        const char* message;
    };
    for (const Case& row : {Case{"no network", false, "https://svc.example", NoNetworkMessage},
                            Case{"no address", true, "", NoAddressMessage},
                            Case{"plain http", true, "http://svc.example", NoAddressMessage}}) {
        SCOPED_TRACE(row.name);
        // Feedback and help read their addresses from different keys. Setting all of them lets one
        // table row serve both providers.
        for (const char* key : {"QuenzorNet", "QuenzorNet_DX", "HelpOnline"})
            setCommon(QStringLiteral("SysCofig"), QString::fromUtf8(key),
                      QString::fromUtf8(row.serviceUrl));
        const NetworkScope network(row.timeAnswers, true);
        // The service site has a built-in address; only the help site can be missing.
        for (const bool feedback : {true, false}) {
            if (feedback && !*row.serviceUrl && row.timeAnswers)
                continue;
            // A new recorder for each call makes the count of one mean one message from this call,
            // not a sum over the loop.
            KVTest::MessageBoxRecorder boxes;
            TPageRequest request = original;
            // Only the feedback call returns a result. For online help, the untouched request and
            // the message box are the signs of failure.
            if (feedback)
                EXPECT_FALSE(BrowseTuCaoWeb(request));
            else
                BrowseHelpOnline(request);
            EXPECT_EQ(request.url, original.url);
            EXPECT_EQ(request.options, original.options);
            ASSERT_EQ(boxes.requests().size(), 1u);
            EXPECT_EQ(boxes.requests().front().text, QString::fromUtf8(row.message));
        }
    }

    // The mode that opens the help page as a page of its own says why it cannot, as well.
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnlineMode"), QStringLiteral("1"));
    // Were the work-time question ever asked here, it would stay on this machine.
    setCommon(QStringLiteral("learnURL"), QStringLiteral("LearnPage"),
              QStringLiteral("https://127.0.0.1:1/client.php"));
    struct PageCase
    {
        const char* name;
        bool connected;
        const char* helpUrl;
        const char* message;
    };
    // In this mode the connection check decides about the network message. The time check answers
    // true in all three rows, so it cannot be the cause.
    for (const PageCase& row :
         {PageCase{"no connection", false, "https://svc.example", NoNetworkMessage},
          PageCase{"no address", true, "", NoAddressMessage},
          PageCase{"plain http", true, "http://svc.example", NoAddressMessage}}) {
        SCOPED_TRACE(row.name);
        setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnline"),
                  QString::fromUtf8(row.helpUrl));
        const NetworkScope network(true, row.connected);
        KVTest::MessageBoxRecorder boxes;
        TPageRequest request = original;
        BrowseHelpOnline(request);
        EXPECT_EQ(request.url, original.url);
        EXPECT_EQ(request.options, original.options);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text, QString::fromUtf8(row.message));
    }
    {
        // The counterpart of the rows above: same mode, with network and address in order. It
        // shows that the refusals came from their conditions and not from the mode itself.
        setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnline"),
                  QStringLiteral("https://svc.example"));
        const NetworkScope network(true, true);
        TPageRequest request = original;
        BrowseHelpOnline(request);
        EXPECT_TRUE(request.url.startsWith(u"https://svc.example")) << request.url.toStdString();
        EXPECT_TRUE(request.options.contains(u"modalCaption=在线帮助;"));
    }

    // An online-help mode the suite does not know does nothing at all.
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnlineMode"), QStringLiteral("7"));
    // Both checks answer false here, so a provider that got as far as testing the network would
    // show a message. An empty recorder proves that it stopped before that.
    const NetworkScope network(false, false);
    KVTest::MessageBoxRecorder boxes;
    TPageRequest request = original;
    BrowseHelpOnline(request);
    EXPECT_EQ(request.url, original.url);
    EXPECT_TRUE(boxes.requests().empty());
}

TEST(OnlineHelp, FeedbackPageFromTheConfiguredServiceSite)
{
    KVTest::TempInstallation install;
    SessionValues session;
    // The values go into the global company and user bags, from which CurrentHelpContext fills the
    // taxpayer and the operator name.
    session.set(KVRuntime::GetCompanyInfoVO(), QStringLiteral("QYSBH"), QStringLiteral("9111"));
    session.set(KVRuntime::GetUserInfoVO(), QStringLiteral("CZY_MC"), QStringLiteral("李\"四"));
    // Both site keys get the same address, so the result does not depend on which of the two lines
    // the installation uses.
    for (const char* key : {"QuenzorNet", "QuenzorNet_DX"})
        setCommon(QStringLiteral("SysCofig"), QString::fromUtf8(key),
                  QStringLiteral("https://svc.example"));
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("tucaoTips"), QStringLiteral("意见"));
    const NetworkScope network(true, true);
    TPageRequest request;
    ASSERT_TRUE(BrowseTuCaoWeb(request));
    const QString prefix = QStringLiteral("https://svc.example/tucao/gotoAddAdvise.action?t=");
    ASSERT_TRUE(request.url.startsWith(prefix));
    // The key must be the one BrowseTuCaoWeb encrypts with. If they differ, the text does not
    // parse, the object is empty and both value checks below fail.
    const QJsonObject json =
        QJsonDocument::fromJson(DecryptString(request.url.mid(prefix.size()),
                                              QByteArrayLiteral("p7#Kd]2vQz;m!r@x"), true)
                                    .value_or(QByteArray()))
            .object();
    EXPECT_EQ(json.value(u"nsrsbh").toString(), u"9111");
    EXPECT_EQ(json.value(u"nick_name").toString(), QStringLiteral("李\"四"));
    EXPECT_TRUE(request.options.contains(QStringLiteral("modalCaption=意见;")));
}

TEST(OnlineHelp, WorkTimeIsAskedOverHttpsOnly)
{
    KVTest::TempInstallation install;
    KVTest::LocalHttpServer server(KVTest::LocalHttpServer::Scheme::Https);
    // The test server uses a certificate of its own, which the client accepts only after this
    // call. The setting is a default for later requests too, so it is taken back at the end of the
    // test.
    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    // Upper case and the line break are deliberate: the answer has to be trimmed and compared
    // without regard to case.
    server.setReply(QStringLiteral("/client.php"), {200, {}, QByteArrayLiteral("TRUE\n")});
    setCommon(QStringLiteral("learnURL"), QStringLiteral("LearnPage"),
              server.url(QStringLiteral("/client.php")));
    bool answer = false;
    // answer is written through a reference on the other thread and read right after the call, so
    // this relies on runOnWorker returning only when the question is finished.
    KVTest::runOnWorker([&] { answer = IsWorkTime(); });
    EXPECT_TRUE(answer);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().front().target.startsWith("/client.php?work="));
    EXPECT_TRUE(server.requests().front().header("User-Agent").contains("MSIE 9.0"));

    server.setReply(QStringLiteral("/client.php"), {200, {}, QByteArrayLiteral("false")});
    KVTest::runOnWorker([&] { answer = IsWorkTime(); });
    EXPECT_FALSE(answer);

    // A question that fails leaves its reason in the log: the status, else the transfer's error.
    server.setReply(QStringLiteral("/client.php"), {500, {}, QByteArrayLiteral("busy")});
    KVTest::runOnWorker([&] { answer = IsWorkTime(); });
    EXPECT_FALSE(answer);
    // Looks at the last line of the log, so it has to come before the next question adds another
    // one.
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile()).last().endsWith(u",err:500"));
    setCommon(QStringLiteral("learnURL"), QStringLiteral("LearnPage"),
              QStringLiteral("https://127.0.0.1:1/client.php"));
    KVTest::runOnWorker([&] { answer = IsWorkTime(); });
    EXPECT_FALSE(answer);
    const QString refused = KVTest::readLines(KVRuntime::DebugLogFile()).last();
    EXPECT_TRUE(refused.contains(u"Get url:https://127.0.0.1:1/client.php"))
        << refused.toStdString();
    // The exact error number of a refused connection is left open; it must only not be 0, which
    // would look like a success in the log.
    EXPECT_FALSE(refused.endsWith(u",err:0")) << refused.toStdString();

    // The same page over plain http is never asked.
    KVTest::LocalHttpServer plain;
    // The server would answer "true", so a false result can come only from the refusal. The empty
    // request list then shows that nothing was sent, not even a question whose answer was dropped.
    plain.setReply(QStringLiteral("/client.php"), {200, {}, QByteArrayLiteral("true")});
    setCommon(QStringLiteral("learnURL"), QStringLiteral("LearnPage"),
              plain.url(QStringLiteral("/client.php")));
    KVTest::runOnWorker([&] { answer = IsWorkTime(); });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(plain.requests().isEmpty());
    KVHttp::setDefaultExtraCaFile(QString());
}

// StartLearningClient returns 1 when the process was started and 0 when not. The test goes from no
// program, to a file without the execute right, to a runnable one, and checks the log after each
// failure.
TEST(LearningClient, StartsWithTheTextAsOneArgument)
{
    KVTest::TempInstallation install;
    // Not installed yet, then installed but not runnable: neither starts, and the log says why.
    EXPECT_EQ(StartLearningClient(QStringLiteral("act=4")), 0);
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile()).last().contains(u"未找到"));
    const QString argsFile = installLearningClient(install);
    // Cuts the five characters of ".args" to get back to the program's own path.
    const QString program = argsFile.chopped(5);
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(StartLearningClient(QStringLiteral("act=4")), 0);
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile()).last().contains(u"LastErr"));
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A shell, or a command line joined with spaces, would split this text or run parts of it.
    // Started with an argument list, the client must receive it as one line, character for
    // character.
    const QString hostile = QStringLiteral("act=2;url=a b\" ; touch pwned; $(id) `id`");
    ASSERT_EQ(StartLearningClient(hostile), 1);
    // The client runs on its own after the start call returns, so the test waits up to ten seconds
    // for its file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 10000));
    EXPECT_EQ(KVTest::readLines(argsFile), QStringList{hostile});
    EXPECT_FALSE(QFile::exists(install.file(QStringLiteral("pwned"))));

    // Online help mode 2 hands the options text over unchanged, buffers untouched.
    QFile::remove(argsFile);
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnlineMode"), QStringLiteral("2"));
    TPageRequest request{QStringLiteral("u"), {}, QStringLiteral("Title=课堂;act=1;")};
    BrowseHelpOnline(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 10000));
    EXPECT_EQ(KVTest::readLines(argsFile), QStringList{QStringLiteral("Title=课堂;act=1;")});
    EXPECT_EQ(request.url, u"u");
}

// With HelpMode "1" the answer about the work time decides between the client (act 4) and the help
// page. With "0" it is OpenHelpUseShowModal that decides: "1" gives the page and "0" the client
// with act 6.
TEST(LearningClient, HelpPageModeGoesToTheClientByItsSwitches)
{
    KVTest::TempInstallation install;
    const QString argsFile = installLearningClient(install);
    KVTest::LocalHttpServer server(KVTest::LocalHttpServer::Scheme::Https);
    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    setCommon(QStringLiteral("learnURL"), QStringLiteral("LearnPage"),
              server.url(QStringLiteral("/client.php")));
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnlineMode"), QStringLiteral("1"));
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnline"),
              QStringLiteral("https://svc.example"));
    SessionValues session;
    session.set(KVRuntime::GetCompanyInfoVO(), QStringLiteral("QYSBH"), QStringLiteral("9111"));
    // "HelpMode" is the current application's own switch.
    const KVTest::CurrentApplication app(install.root());
    // A guard rather than a last line, because an ASSERT in the loop returns from the test at once
    // and the certificate setting must still be taken back.
    const auto restore = qScopeGuard([] { KVHttp::setDefaultExtraCaFile(QString()); });
    const NetworkScope network(true, true);
    struct Case
    {
        const char* helpMode;
        const char* workTime;
        const char* showModal; // "OpenHelpUseShowModal"
        const char* clientAct; // nullptr: the help page instead
        const char* clientTitle;
    };
    for (const Case& row :
         {Case{"1", "true", "1", "4", "在线帮助"}, Case{"1", "false", "1", nullptr, nullptr},
          Case{"0", "true", "1", nullptr, nullptr}, Case{"0", "true", "0", "6", "在线客服"}}) {
        SCOPED_TRACE(std::string("HelpMode ") + row.helpMode + ", work time " + row.workTime +
                     ", OpenHelpUseShowModal " + row.showModal);
        ASSERT_TRUE(app.set(QStringLiteral("individuation"), QStringLiteral("HelpMode"),
                            QString::fromUtf8(row.helpMode)));
        setCommon(QStringLiteral("SysCofig"), QStringLiteral("OpenHelpUseShowModal"),
                  QString::fromUtf8(row.showModal));
        server.setReply(QStringLiteral("/client.php"), {200, {}, QByteArray(row.workTime)});
        // Each row starts without an argument file, so one that exists afterwards was written by
        // this row's client.
        QFile::remove(argsFile);
        TPageRequest request{QStringLiteral("u"), {}, QStringLiteral("o=1;")};
        KVTest::runOnWorker([&] { BrowseHelpOnline(request); });
        if (row.clientAct) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 10000));
            const QStringList args = KVTest::readLines(argsFile);
            ASSERT_EQ(args.size(), 1);
            // The options are read by name, so their order and any further entries in the argument
            // do not matter to this test.
            EXPECT_EQ(GetFuncParamsValue(args.front(), QStringLiteral("act")),
                      QString::fromUtf8(row.clientAct));
            EXPECT_EQ(GetFuncParamsValue(args.front(), QStringLiteral("Title")),
                      QString::fromUtf8(row.clientTitle));
            // When the client takes over, the caller's request stays as it was, so no page is
            // opened in addition.
            EXPECT_EQ(request.url, u"u");
        } else {
            EXPECT_TRUE(request.url.startsWith(u"https://svc.example"))
                << request.url.toStdString();
            // A client started by mistake would need a moment to write its file. Checking without
            // a pause would pass even then.
            QTest::qWait(200);
            EXPECT_FALSE(QFile::exists(argsFile));
        }
    }
}

// The same call is made twice, without and with a company number in the session. The first must
// return false with one message asking the user to choose a company, the second must start the
// client.
TEST(LearningClient, OnlineServiceWithoutCompanyNeedsAnOpenServiceWindow)
{
    KVTest::TempInstallation install;
    const QString argsFile = installLearningClient(install);
    setCommon(QStringLiteral("SysCofig"), QStringLiteral("HelpOnline"),
              QStringLiteral("https://help.example/cs?isWebOpen=Y"));
    KVTest::MessageBoxRecorder boxes;
    EXPECT_FALSE(OpenOnlineService(QString()));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text,
              QStringLiteral("尊敬的用户，您好! \n请您选择企业后再使用在线客服功能。"));

    SessionValues session;
    session.set(KVRuntime::GetCompanyInfoVO(), QStringLiteral("QYSBH"), QStringLiteral("9111"));
    ASSERT_TRUE(OpenOnlineService(QStringLiteral("cpdm=C1;")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 10000));
    const QStringList args = KVTest::readLines(argsFile);
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ(GetFuncParamsValue(args.front(), QStringLiteral("act")), u"6");
    EXPECT_EQ(GetFuncParamsValue(args.front(), QStringLiteral("Title")), u"在线客服");
    // The address is the configured one with the browser version put before isWebOpen. No version
    // file was written in this installation, so the default V1.0.001 is expected. Only the start
    // is compared, as more parameters may follow.
    EXPECT_TRUE(
        GetFuncParamsValue(args.front(), QStringLiteral("LearnURL"))
            .startsWith(QStringLiteral("https://help.example/cs?Version=V1.0.001&isWebOpen=Y")));
}

} // namespace help_online_test
