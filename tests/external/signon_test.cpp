// Signing on: a program the suite starts receives the account without it showing in its
// command line; web systems on a local server; the portal-hosted answer; login plug-ins; the
// sign-on exports of the modules library.
#include "ExternalFixtures.h"
#include "KVModulesLibrary.h"
#include "LocalHttpServer.h"

#include "core/f_GlobalDefine.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdLoginHelpers.h"
#include "external/f_3rdPartLogin.h"
#include "platform/IniFile.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace signon_test {

using namespace ExternalTest;

namespace {

// The ASSERT inside needs a void function and leaves only this helper when it fails, so the
// calling test goes on. Storing the same code for a system a second time replaces the password and
// login mode, which the portal-hosted test relies on.
void storeAccount(const QString& system, const QString& code, const QString& password,
                  const QString& mode = QString())
{
    TThirdAccount a;
    a.CZY_DM = Operator;
    a.XT_DM = system;
    a.A3RD_DM = code;
    a.A3RD_MC = code;
    a.A3RD_PWD = password;
    a.dlfs = mode;
    // The sign-ons below are given a system code but no account, so the account stored here has to
    // be the default one for them to pick it up.
    a.isDefault = true;
    QString error;
    ASSERT_TRUE(AccountStore::UpsertAccount(a, Taxpayer, error)) << error.toStdString();
}

// The probe program laid into the installation under the relative name; its path.
QString layProbe(const Installation& install, const QString& relative)
{
    const QString program = install.file(relative);
    // QFile::copy creates no folders, so the target's folder has to be there first.
    QDir().mkpath(QFileInfo(program).absolutePath());
    EXPECT_TRUE(QFile::copy(QStringLiteral(SIGNON_PROBE), program));
    return program;
}

// Records the addresses the sign-on opens instead of starting a browser.
struct OpenedUrls
{
    OpenedUrls()
    {
        // The opener holds a pointer to this object, so the object must stay where it was created.
        // Returning true tells the sign-on that the address was opened.
        SignOn::SetUrlOpener([this](const QString& url) {
            urls << url;
            return true;
        });
    }
    // Takes the opener out again; a later sign-on would otherwise call into an object that is
    // gone.
    ~OpenedUrls() { SignOn::SetUrlOpener({}); }
    QStringList urls;
};

// Calls the sign-on export of the modules library with the request in the caller's buffer:
// its result and the answer it left in that buffer.
std::pair<bool, QString> callSignOnExport(KVTest::ModulesLibrary& modules, const QString& request)
{
    using LoginEx = bool(quintptr, void*, char**);
    // The export is looked up by name, so the compiler cannot compare its signature with LoginEx.
    // A change to the parameters of the export has to be repeated here by hand.
    auto* loginEx = modules.entry<LoginEx>("Login3rdPartSysEx");
    EXPECT_NE(loginEx, nullptr);
    std::vector<char> block(ParamBufferSize, '\0');
    // The export takes the address of this pointer. Request and answer share the one block: the
    // request is written into it before the call, and the answer is read back from it afterwards.
    char* buffer = block.data();
    // EXPECT_NE above does not end the function, so a missing export is caught here a second time
    // before it could be called. A pair is returned, which rules out ASSERT.
    if (!loginEx || !WriteBufferText(buffer, ParamBufferSize, request)) {
        ADD_FAILURE() << "the request was not made";
        return {false, QString()};
    }
    const bool ok = loginEx(0, nullptr, &buffer);
    return {ok, ReadBufferText(buffer, ParamBufferSize)};
}

} // namespace

TEST(ExternalSignOn, StartedPortalReadsTheAccountFromItsInputNotItsCommandLine)
{
    // With a runtime folder of its own, the check at the end for an empty signon folder sees the
    // files of this test and no others.
    KVTest::PrivateRuntimeFolder runtime;
    Installation install;
    const QString program = layProbe(install, QStringLiteral("Prog/kvportalnew"));
    AddSystem(QStringLiteral("P1"), QStringLiteral("门户"),
              ConfigXml(QStringLiteral("<apppartname>门户</apppartname><apppath>%1</apppath>"
                                       "<entrypath>kvportalnew</entrypath><runparams>-mode "
                                       "\"a b\"</runparams><loginsetting>False</loginsetting>")
                            .arg(QFileInfo(program).absolutePath())));
    // The password holds a semicolon, an equals sign and a blank: the first two are separators of
    // the parameter string, the third would split a command line.
    storeAccount(QStringLiteral("P1"), QStringLiteral("u1"), QStringLiteral("Pw;=42 secret"));

    TThirdAppLogin login(QStringLiteral("P1"));
    QString message;
    ASSERT_TRUE(login.Login(message)) << message.toStdString();
    EXPECT_NE(login.processId(), 0);
    const QString out = install.file(QStringLiteral("probe-out.txt"));
    // The probe is a process of its own and writes its file some time after Login() has returned,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 10000));
    const QStringList lines = KVTest::readLines(out);
    ASSERT_EQ(lines.size(), 2);
    // In the password Pw;=42 secret the semicolon becomes &lim% and the equals sign &eq%, giving
    // Pw&lim%&eq%42 secret. Unescaped, the semicolon would end the value after Pw. The blank
    // passes as it is.
    EXPECT_EQ(lines[0], QStringLiteral("stdin=CZY_DM=u1;PWD=Pw&lim%&eq%42 secret;"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("-mode a b")));
    // The command line starts with the program's temporary path, which may hold any letters.
    EXPECT_FALSE(lines[1].contains(QStringLiteral("secret")));
    // The single-use file that carried the account is gone.
    EXPECT_TRUE(QDir(KVPlatform::runtimeSubFolder(QStringLiteral("signon")))
                    .entryList(QDir::Files)
                    .isEmpty());
}

// The sign-on says why once, with the install hint, and hands no reason back: the catalogue's
// 运行 and a menu's run show the answer's reason, which would say it a second time.
TEST(ExternalSignOn, MissingProgramSaysTheInstallHintOnce)
{
    Installation install;
    KVTest::ModulesLibrary modules;
    // Set up before the export is called, since the failing sign-on raises its message box during
    // that call.
    KVTest::MessageBoxRecorder boxes;
    AddSystem(QStringLiteral("P2"), QStringLiteral("缺失"),
              ConfigXml(QStringLiteral("<apppartname>缺失</apppartname><apppath>/nonexistent/"
                                       "</apppath><entrypath>prog</entrypath>"
                                       "<loginsetting>False</loginsetting>")));
    const auto [ok, answer] = callSignOnExport(modules, QStringLiteral("AppCode=P2;"));
    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.startsWith(
        QStringLiteral("启动系统[缺失]失败，可能有以下原因：")));
    // An empty value is what a caller has to see here. Filling ResultMsgStr as well would bring
    // the same failure up a second time.
    const QString reason = GetFuncParamsValue(answer, QStringLiteral("ResultMsgStr"));
    EXPECT_TRUE(reason.isEmpty()) << "said once, it comes back to be said again: "
                                  << reason.toStdString();
}

TEST(ExternalSignOn, WebSignOnEncryptsTheAccountUnderTheServersKey)
{
    Installation install;
    KVTest::LocalHttpServer server;
    // The server hands out its key as a reply header with an empty body. The sign-on has to fetch
    // it before it can build the address.
    server.setReply(QStringLiteral("/sso"), {200, {{"secretKey", "k3y-0001"}}, ""});
    const QString entry = server.url(QStringLiteral("/sso"));
    AddSystem(QStringLiteral("W1"), QStringLiteral("网站"),
              ConfigXml(QStringLiteral("<visittype>20</visittype><bybrowser>1</bybrowser>"
                                       "<absolutepath>0</absolutepath><entrypath>%1</entrypath>")
                            .arg(entry)));
    storeAccount(QStringLiteral("W1"), QStringLiteral("u&1"), QStringLiteral("p=w"));
    OpenedUrls opened;
    TWebThirdAppLogin login(QStringLiteral("W1"));
    QString message;
    ASSERT_TRUE(login.Login(message)) << message.toStdString();
    EXPECT_FALSE(login.continueFlag());
    ASSERT_EQ(opened.urls.size(), 1);
    // The plain text for u&1 and p=w is userid=u&1&&password=p=w, with the account unescaped. It
    // is encrypted under the key from the header, and being hex, the result can stand in the
    // address without further encoding.
    EXPECT_EQ(opened.urls.first(), entry + QStringLiteral("?loginStr=") +
                                       *DesEncryptHex("userid=u&1&&password=p=w", "k3y-0001"));
    // The single request is the one for the key. The finished address went to the recorder and not
    // to the server.
    EXPECT_EQ(server.requests().size(), 1);

    // Same address, but no key in the headers. The sign-on must then fail before opening anything,
    // so the list of opened addresses stays at one.
    server.setReply(QStringLiteral("/sso"), {200, {}, ""});
    EXPECT_FALSE(login.Login(message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("登录失败，请检查网站设置是否正确。")));
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST(ExternalSignOn, PlainWebSignOnPostsTheAccountFromAPageNotTheAddress)
{
    KVTest::PrivateRuntimeFolder runtime;
    Installation install;
    // Nothing needs to listen at this address, as the opener only records. The names in runparams
    // become the form's field names, pass being the one for the password.
    AddSystem(QStringLiteral("W2"), QStringLiteral("网站"),
              ConfigXml(QStringLiteral("<visittype>20</visittype><bybrowser>1</bybrowser>"
                                       "<entrypath>http://127.0.0.1:9/in?x=1</entrypath>"
                                       "<runparams>user,pass</runparams>")));
    // Quote, less-than, ampersand and greater-than are the characters that would break out of an
    // HTML attribute if written as they are.
    storeAccount(QStringLiteral("W2"), QStringLiteral("u1"), QStringLiteral("p\"<&>w"));
    OpenedUrls opened;
    TWebThirdAppLogin login(QStringLiteral("W2"));
    QString message;
    ASSERT_TRUE(login.Login(message)) << message.toStdString();
    ASSERT_EQ(opened.urls.size(), 1);
    const QString page = QUrl(opened.urls.first()).toLocalFile();
    EXPECT_FALSE(opened.urls.first().contains(QStringLiteral("p\"")));
    const QString html = QString::fromUtf8(KVTest::readFile(page));
    EXPECT_TRUE(
        html.contains(QStringLiteral("method=\"post\" action=\"http://127.0.0.1:9/in?x=1\"")));
    // From p"<&>w the page must hold p&quot;&lt;&amp;&gt;w, which a browser turns back into the
    // password when it posts the form. A raw quote would end the value after p.
    EXPECT_TRUE(html.contains(QStringLiteral("name=\"pass\" value=\"p&quot;&lt;&amp;&gt;w\"")));
    EXPECT_EQ(QFile::permissions(page) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Once the browser has read it, the page with the account leaves the disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(page); }, 5000));
}

TEST(ExternalSignOn, PortalHostedAnswerEncodesTheAccount)
{
    Installation install;
    const QString folder =
        AddSystem(QStringLiteral("W3"), QStringLiteral("内嵌"),
                  ConfigXml(QStringLiteral(
                      "<apppartname>内嵌</apppartname><visittype>20</visittype>"
                      "<webmode>2</webmode><entrypath>%SUBAPPPATH%index.html"
                      "</entrypath><webloginactions><a caption=\"卡\" "
                      "action=\"?u=%username%&amp;p=%Password%\" script=\"go('%username%',"
                      "'%password%')\"/><b caption=\"密码\" url=\"%SUBAPPPATH%login.html\" "
                      "action=\"?m=%username%\"/></webloginactions>")));
    // The account holds characters with a meaning in an address, in a script string and in HTML,
    // so a value put in without the right escape shows up in the answer.
    storeAccount(QStringLiteral("W3"), QStringLiteral("a&b"), QStringLiteral("x'y</script>"));
    T3rdPartConfig config;
    QString message;
    ASSERT_TRUE(config.LoadByAppCode(QStringLiteral("W3"), message));
    TKVWebThirdAppLogin login(QStringLiteral("W3"), config);
    QString answer;
    ASSERT_TRUE(login.Login(answer)) << answer.toStdString();
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("webmode")), QStringLiteral("2"));
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("appcaption")), QStringLiteral("内嵌"));
    // Values are percent-encoded for the address: a&b becomes a%26b, and x'y</script> becomes
    // x%27y%3C%2Fscript%3E. The placeholder %Password% is filled in just like %password%, so
    // letter case does not matter. With no login mode stored, the first action is the one used.
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("url")),
              folder + QStringLiteral("index.html?u=a%26b&p=x%27y%3C%2Fscript%3E"));
    // In the script the same values are escaped for a quoted string instead: the quote gets a
    // backslash and the angle brackets become \x3C and \x3E, so the text can neither end the
    // string nor close a script element. The ampersand stays.
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("script")),
              QStringLiteral("go('a&b','x\\'y\\x3C/script\\x3E')"));

    // A login mode with an address of its own goes there.
    storeAccount(QStringLiteral("W3"), QStringLiteral("a&b"), QStringLiteral("pw"),
                 QStringLiteral("密码"));
    TKVWebThirdAppLogin byPassword(QStringLiteral("W3"), config);
    // The stored mode 密码 matches the caption of the second action, whose own url replaces the
    // entry path: login.html with m=a%26b.
    ASSERT_TRUE(byPassword.Login(answer)) << answer.toStdString();
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("url")),
              folder + QStringLiteral("login.html?m=a%26b"));
}

// The crypt-manage stand-in in the installation, bound afresh, with the company's key of one CA
// type stored as the library keeps it.
class CryptLibrary
{
public:
    explicit CryptLibrary(const Installation& install)
    {
        // QFile::copy does not overwrite, so a library already lying there has to go first.
        QFile::remove(install.file(QStringLiteral("KVCryptManage.so")));
        EXPECT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("KVCryptManage.so"),
                                install.file(QStringLiteral("KVCryptManage.so"))));
        // Drops a library that an earlier test may have bound; the next GetCryptManageDll() then
        // binds the copy just laid down.
        FreeCryptManageDll();
    }
    // The tests declare this object after the Installation, so it is destroyed first and the
    // library is let go while its folder still stands.
    ~CryptLibrary() { FreeCryptManageDll(); }
    static void storeKeyPassword(const QString& type, const QString& password)
    {
        // Asking for the base path goes through the library, so a CryptLibrary must exist although
        // this method is static. For type T1 the file is CA/T1/UserCa_T1.ini.
        QSettings store(GetCryptManageDll().CryptCfgBasePath() + QStringLiteral("CA/") + type +
                            QStringLiteral("/UserCa_") + type + QStringLiteral(".ini"),
                        QSettings::IniFormat);
        // The slash makes the taxpayer a section of the ini file. The value is on disk once store
        // goes out of scope, in time for the sign-on that follows.
        store.setValue(Taxpayer + QStringLiteral("/EncKeyPwd"), password);
    }
};

TEST(ExternalSignOn, TheCompanysCaKeyOfTheSystemsTypeReachesTheSubApplicationAndThePlugin)
{
    KVTest::PrivateRuntimeFolder runtime;
    Installation install;
    CryptLibrary crypt(install);
    const QString cryptConfig = QStringLiteral("<CryptConfig><Crypt Name=\"T1\"/></CryptConfig>");
    AddSystem(QStringLiteral("W5"), QStringLiteral("网站"),
              ConfigXml(QStringLiteral("<visittype>20</visittype><bybrowser>0</bybrowser>"
                                       "<catype>T1</catype>")));
    // The sub-application's folder holds its crypt configuration and its login settings.
    const QString web = SubApps::GetSubAppPath(QStringLiteral("W5"));
    KVTest::writeFile(web + QStringLiteral("AppComs/crypt/cryptConfig.xml"), cryptConfig.toUtf8());
    storeAccount(QStringLiteral("W5"), QStringLiteral("u1"), QStringLiteral("p1"));
    // Signs on afresh at each call and returns the useca value found in the sub-application's
    // UserConfig.ini afterwards, so the calls before and after storing the key can be compared.
    const auto useCa = [&] {
        TWebThirdAppLogin login(QStringLiteral("W5"));
        QString message;
        EXPECT_TRUE(login.Login(message)) << message.toStdString();
        return IniFile::read(web + QStringLiteral("UserConfig.ini"), QStringLiteral("3rdlogin"),
                             QStringLiteral("useca"));
    };
    EXPECT_EQ(useCa(), QStringLiteral("0")) << "the company has no key of the type yet";
    CryptLibrary::storeKeyPassword(QStringLiteral("T1"), QStringLiteral("kp;1"));
    EXPECT_EQ(useCa(), QStringLiteral("1"));

    // A desktop system's login plug-in receives the type and the key password first.
    const QString program = layProbe(install, QStringLiteral("Prog/probe"));
    AddSystem(QStringLiteral("P6"), QStringLiteral("桌面"),
              ConfigXml(QStringLiteral("<apppartname>桌面</apppartname><apppath>%1</apppath>"
                                       "<entrypath>probe</entrypath><catype>T1</catype>"
                                       "<otherdll>login.so</otherdll>"
                                       "<otherfunc>PluginLogin</otherfunc>"
                                       "<loginsetting>False</loginsetting>")
                            .arg(QFileInfo(program).absolutePath())));
    const QString desktop = SubApps::GetSubAppPath(QStringLiteral("P6"));
    KVTest::writeFile(desktop + QStringLiteral("AppComs/crypt/cryptConfig.xml"),
                      cryptConfig.toUtf8());
    QFile::remove(desktop + QStringLiteral("login.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SIGNON_PLUGIN), desktop + QStringLiteral("login.so")));
    storeAccount(QStringLiteral("P6"), QStringLiteral("u6"), QStringLiteral("p6"));
    TThirdAppLogin login(QStringLiteral("P6"));
    QString message;
    ASSERT_TRUE(login.Login(message)) << message.toStdString();
    // The key password kp;1 arrives as kp&lim%1, since its semicolon would otherwise end the
    // value. The order is part of what is checked: type and key password stand before the account.
    EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("plugin-out.txt"))).toStdString(),
              "catype=T1;keypass=kp&lim%1;username=u6;password=p6");
}

TEST(ExternalSignOn, PluginsLoadOnlyFromTheInstallation)
{
    Installation install;
    const QString inside = install.file(QStringLiteral("AppModules/P3Trd/login.so"));
    QDir().mkpath(QFileInfo(inside).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SIGNON_PLUGIN), inside));
    TThirdLogin login(QStringLiteral("P3"));
    QString message;
    const QString params = QStringLiteral("username=u1;password=p;w;");
    EXPECT_FALSE(login.PluginLogin(QStringLiteral(SIGNON_PLUGIN), params,
                                   QStringLiteral("PluginLogin"), message));
    EXPECT_TRUE(message.contains(QStringLiteral("不在安装目录中")));
    // Nor from a folder beside the installation whose name begins with the installation's.
    QTemporaryDir sibling(QDir::cleanPath(install.root()) + QStringLiteral("XXXXXX"));
    const QString besides = sibling.filePath(QStringLiteral("login.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SIGNON_PLUGIN), besides));
    message.clear();
    EXPECT_FALSE(login.PluginLogin(besides, params, QStringLiteral("PluginLogin"), message));
    EXPECT_TRUE(message.contains(QStringLiteral("不在安装目录中")));
    // The plug-in leaves this file when it runs, so its absence shows that neither refused copy
    // was called. The check must stand before the accepted call below, which creates the file.
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("plugin-out.txt"))));

    ASSERT_TRUE(login.PluginLogin(inside, params, QStringLiteral("PluginLogin"), message))
        << message.toStdString();
    EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("plugin-out.txt"))), params.toUtf8());
    // A parameter string longer than the plug-in's buffer is refused, not cut.
    EXPECT_FALSE(login.PluginLogin(inside, QString(600, QLatin1Char('x')),
                                   QStringLiteral("PluginLogin"), message));
}

TEST(ExternalSignOn, ExportsAnswerInTheCallersBuffer)
{
    Installation install;
    KVTest::ModulesLibrary modules;
    // The request has no AppCode. Unlike the missing program, this failure is told through
    // ResultMsgStr in the answer.
    const auto [withoutCode, refusal] = callSignOnExport(modules, QStringLiteral("X=1;"));
    EXPECT_FALSE(withoutCode);
    EXPECT_EQ(GetFuncParamsValue(refusal, QStringLiteral("ResultMsgStr")),
              QStringLiteral("获取第三方集成系统编码出错。"));

    AddSystem(QStringLiteral("W4"), QStringLiteral("内嵌"),
              ConfigXml(QStringLiteral("<visittype>20</visittype><webmode>1</webmode>"
                                       "<entrypath>http://127.0.0.1:9/?u=%username%</entrypath>")));
    storeAccount(QStringLiteral("W4"), QStringLiteral("u1"), QStringLiteral("p"));
    const auto [signedOn, answer] = callSignOnExport(modules, QStringLiteral("AppCode=W4;"));
    ASSERT_TRUE(signedOn);
    EXPECT_TRUE(GetFuncParamsValue(answer, QStringLiteral("visittype")).isEmpty());
    EXPECT_EQ(GetFuncParamsValue(answer, QStringLiteral("url")),
              QStringLiteral("http://127.0.0.1:9/?u=u1"));
    // AppCode was in the request and is gone from the buffer: the answer replaces the request and
    // is not appended to it.
    EXPECT_TRUE(GetFuncParamsValue(answer, QStringLiteral("AppCode")).isEmpty());
}

} // namespace signon_test
