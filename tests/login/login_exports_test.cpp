// The login exports of the built modules library, loaded with dlopen as the portal loads it,
// with a scripted login window and password dialog in place of the real ones, on an
// installation with a real account store and portal database.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"
#include "ViewFiles.h"

#include "company/f_CommonSettings.h"
#include "company/f_KvAccountInterface.h"
#include "container/f_FuncExecution.h"
#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_LoginFlow.h"
#include "login/f_LoginWindowSeam.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "platform/IniFile.h"
#include "platform/WinTypes.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

using KVTest::EditionInstallation;

namespace {

// The fixture registers the main frame under this code and the filter test looks the same record
// up again, so both have to use the constant.
const QString kFrameProduct = QStringLiteral("10100000000000");

struct Exports
{
    TBusinessExport loadLoginForm = nullptr;
    TBusinessExport initGlobalUserInfo = nullptr;
    TBusinessExport filterUserAuthrz = nullptr;
    bool (*isHaveGuide)() = nullptr;
    bool (*doCheckPwdEx)() = nullptr;
};

// The library is loaded at the first call and is not closed again, so the bound pointers stay
// valid until the process ends. If loading fails, the entries stay null and SetUp stops each test.
const Exports& exports()
{
    static const Exports bound = [] {
        Exports e;
        void* module = dlopen(KVTest::modulesLibrary().toUtf8().constData(), RTLD_NOW);
        if (!module)
            return e;
        // Casts the symbol to the type of the member it is stored in. dlsym knows nothing of
        // signatures, so a member declared with other parameters than the export would bind
        // without complaint and fail at the call. A missing name leaves a null pointer.
        const auto bind = [module](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(module, name));
        };
        bind(e.loadLoginForm, "LoadLoginForm");
        bind(e.initGlobalUserInfo, "InitGlobalUserInfo");
        bind(e.filterUserAuthrz, "FilterUserAuthrz");
        bind(e.isHaveGuide, "IsHaveGuide");
        bind(e.doCheckPwdEx, "DoCheckPwdEx");
        return e;
    }();
    return bound;
}

// Calls a business export with the request in a 5,120-byte buffer; the buffer's text after.
QString callExport(TBusinessExport entry, const QString& request, bool& result)
{
    // The export answers in the memory that held the request, so the buffer is read after the call
    // whatever the result: a reply, a failure reason, or the request itself if the export wrote
    // nothing.
    CallBuffer buffer(ParamBufferSize);
    QString error;
    EXPECT_TRUE(buffer.write(request, error)) << error.toStdString();
    result = entry(0, buffer.address());
    return buffer.read();
}

// What the scripted window did and will do: it logs in as logInAs, or is cancelled when empty.
struct WindowScript
{
    QString logInAs;
    int shows = 0;
    // One entry for each showing, so comparing this list also checks how often the window
    // appeared; an empty list means not at all.
    QList<bool> autoLoginAllowed;
};

class ScriptedWindow : public ILoginWindow
{
public:
    explicit ScriptedWindow(WindowScript& script) : m_script(script) {}
    void SetAutoLoginAllowed(bool allowed) override { m_allowed = allowed; }
    bool ExecLogin(TOperatorInfo& rec) override
    {
        ++m_script.shows;
        // The flag is noted when the window runs, not when it is set, so what counts is the value
        // in force at that showing.
        m_script.autoLoginAllowed << m_allowed;
        if (m_script.logInAs.isEmpty())
            return false;
        // The record is filled without asking the account service. SYSTEM marks a login that came
        // through the window: admin's own role in the store would be 0, and zhang's is BUSINESS.
        rec.CZY_DM = m_script.logInAs;
        rec.JS_DM = QStringLiteral("SYSTEM");
        return true;
    }

private:
    WindowScript& m_script;
    bool m_allowed = false;
};

// The tests and the loaded library work on the same runtime state: the window factory, the user
// bag and the sub-application records set here are what the exports see, and their results are
// read back from there.
class LoginExports : public ::testing::Test
{
protected:
    // One installation for every test here: the library keeps its account service on the
    // installation it first saw, as it does in the portal.
    static void SetUpTestSuite()
    {
        s_install = std::make_unique<EditionInstallation>(QStringLiteral("10"));
        s_install->addOperator(QStringLiteral("admin"), QStringLiteral("Admin123"), true);
        s_install->addOperator(QStringLiteral("zhang"), QStringLiteral("zhang123"), false,
                               QString(), QStringLiteral("BUSINESS"));
    }
    static void TearDownTestSuite() { s_install.reset(); }

    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so a library that could not
        // be loaded ends here and not in a call through a null pointer.
        ASSERT_NE(bound.loadLoginForm, nullptr);
        TSubAppInfo frame;
        frame.code = kFrameProduct;
        frame.shortCode = QStringLiteral("A01");
        frame.path = install.root();
        SubApps::SetMainFrameInfo(frame);
        // The micro portal's folder is where setModes writes the start-up nodes. It has to be
        // registered and named as the micro portal, or the visibility of the KVLogin node would
        // not be found.
        TSubAppInfo micro;
        micro.code = QStringLiteral("10109900000001");
        micro.shortCode = QStringLiteral("01099");
        micro.path = install.file(QStringLiteral("Micro/"));
        SubApps::RegisterSubApp(micro);
        SubApps::SetMicroPortalCode(micro.shortCode);
        // The factory refers to this fixture's script. TearDown clears it before the fixture
        // object goes away.
        SetLoginWindowFactory([this] { return std::make_unique<ScriptedWindow>(window); });
    }

    void TearDown() override
    {
        SetLoginWindowFactory({});
        SetModifyPwdDialogFactory({});
        SubApps::Clear();
        for (const char* key : {"CZY_DM", "CZY_LB"})
            KVRuntime::GetUserInfoVO()->delParameter(QLatin1String(key));
        KVRuntime::SetLoginPasswordDigest(QString());
    }

    // Writes the three switches of the login into three different files: the skin's multi-login
    // mode, the common settings' server login, and the visibility of the login node. The
    // installation is shared by the suite, so a test that depends on a mode sets it itself,
    // whatever the test before it left behind.
    void setModes(bool multiLogin, bool serverLogin, bool loginNodeHidden)
    {
        ASSERT_TRUE(
            KVTest::writeFile(install.file(QStringLiteral("AppComs/Skins/SysSkin.ini")),
                              QByteArray("[loginview]\r\nShowRememberLogin=1\r\nShowAutoLogin=1\r\n"
                                         "[MulLoginMode]\r\nEnableMulLoginMode=") +
                                  (multiLogin ? "1" : "0") + "\r\n"));
        ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("AppComs/Main/KVCommon.ini")),
                                   QStringLiteral("individuation"), QStringLiteral("LoginMode"),
                                   serverLogin ? QStringLiteral("1") : QStringLiteral("0")));
        ASSERT_TRUE(KVTest::writeViewFile(
            install.file(QStringLiteral("Micro/SysInitPrcoess.app")),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><sysprcoess>"
                           "<node><id>KVGuide</id></node><node><id>KVLogin</id><visible>%1"
                           "</visible></node></sysprcoess>")
                .arg(loginNodeHidden ? QStringLiteral("false") : QStringLiteral("true"))));
    }

    static inline std::unique_ptr<EditionInstallation> s_install;
    const Exports& bound = exports();
    // gtest runs SetUpTestSuite before it builds the first fixture object, so the pointer is set
    // by the time this reference is bound.
    EditionInstallation& install = *s_install;
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
    WindowScript window;
};

TEST_F(LoginExports, LoadLoginFormDecidesWhenTheWindowShows)
{
    // An empty {} leaves both flags false and both texts null, which QLatin1String turns into
    // empty strings: nothing is remembered.
    struct Remembered
    {
        bool remember;
        bool autoLogin;
        const char* code;
        const char* password;
    };
    struct Case
    {
        const char* name;
        const char* request;
        Remembered remembered;
        bool multiLogin;
        bool serverLogin;
        bool nodeHidden;
        const char* windowLogsInAs;
        bool handOverZhang;
        bool result;
        const char* operatorCode; // the reply's and the user bag's; "" for none
        const char* role;
        QList<bool> showings; // automatic login allowed, per showing
    };
    // Kept in a variable of its own because the table below stores just a pointer to its text,
    // which has to stay valid through the loop.
    const QByteArray digestRequest =
        "pamCZY_DM=zhang;pamPWD=" + GetMD5Str(QStringLiteral("zhang123")).toLatin1() +
        ";pamPwdCrypted=1;";
    // The role tells who let the operator in: BUSINESS comes from the account store, SYSTEM from
    // the scripted window. The rows with a hidden login node have the window ready to log in as
    // admin, so a showing that should not happen would end in a login and fail the row. With
    // multi-login and server login together one request shows the window twice, first without and
    // then with automatic login allowed, although the first showing was cancelled.
    const Case cases[] = {
        {"given operator, right password",
         "pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=zhang123;",
         {},
         false,
         false,
         false,
         "",
         false,
         true,
         "zhang",
         "BUSINESS",
         {}},
        // The account service matches names without letter case; the operator keeps its own.
        {"given operator in other letters",
         "pamCZY_DM=ZHANG;CanAutoLogin=1;pamPWD=zhang123;",
         {},
         false,
         false,
         false,
         "",
         false,
         true,
         "zhang",
         "BUSINESS",
         {}},
        {"a stored digest is no password: the window asks",
         digestRequest.constData(),
         {},
         false,
         false,
         false,
         "",
         false,
         false,
         "",
         "",
         {false}},
        {"given operator rejected, window logs in",
         "pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=wrong123;",
         {},
         false,
         false,
         false,
         "admin",
         false,
         true,
         "admin",
         "SYSTEM",
         {true}},
        {"given operator rejected, window cancelled",
         "pamCZY_DM=zhang;pamPWD=wrong123;",
         {},
         false,
         false,
         false,
         "",
         false,
         false,
         "",
         "",
         {false}},
        {"remembered automatic login",
         "CanAutoLogin=1;",
         {true, true, "zhang", "zhang123"},
         false,
         false,
         false,
         "",
         false,
         true,
         "zhang",
         "BUSINESS",
         {}},
        {"remembered login rejected",
         "CanAutoLogin=1;",
         {true, true, "zhang", "wrong123"},
         false,
         false,
         false,
         "admin",
         false,
         true,
         "admin",
         "SYSTEM",
         {true}},
        {"remembered without automatic login",
         "CanAutoLogin=1;",
         {true, false, "zhang", "zhang123"},
         false,
         false,
         false,
         "",
         false,
         false,
         "",
         "",
         {false}},
        {"remembered but not allowed by the caller",
         "",
         {true, true, "zhang", "zhang123"},
         false,
         false,
         false,
         "admin",
         false,
         true,
         "admin",
         "SYSTEM",
         {false}},
        {"multi-login ignores the given operator",
         "pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=zhang123;",
         {},
         true,
         false,
         false,
         "",
         false,
         false,
         "",
         "",
         {false}},
        {"multi-login with server login shows twice",
         "pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=zhang123;",
         {},
         true,
         true,
         false,
         "",
         false,
         false,
         "",
         "",
         {false, true}},
        {"server login logs in through the window",
         "pamCZY_DM=zhang;pamPWD=zhang123;",
         {},
         false,
         true,
         false,
         "admin",
         false,
         true,
         "admin",
         "SYSTEM",
         {false}},
        {"hidden window without hand-over",
         "CanAutoLogin=1;",
         {},
         false,
         false,
         true,
         "admin",
         false,
         false,
         "",
         "",
         {}},
        {"hidden window, ignore-login without hand-over",
         "pamCZY_DM=zhang;pamIgnorelogin=1;",
         {},
         true,
         false,
         true,
         "admin",
         false,
         false,
         "",
         "",
         {}},
        {"hidden window, operator handed over",
         "pamCZY_DM=zhang;pamIgnorelogin=1;",
         {},
         true,
         false,
         true,
         "admin",
         true,
         true,
         "zhang",
         "BUSINESS",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nobody logged in: the remembered login lives in the common user configuration.
        KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_DM"));
        setModes(c.multiLogin, c.serverLogin, c.nodeHidden);
        // Saved for each row, also with both flags false, so that the login remembered for an
        // earlier row does not decide this one.
        SaveRememberLoginInfo(c.remembered.remember, c.remembered.autoLogin, true,
                              QLatin1String(c.remembered.code),
                              QLatin1String(c.remembered.password));
        // The last two rows have the same request and the same modes. They differ in this flag
        // alone, so it is the accepted hand-over that turns the refusal into a login.
        if (c.handOverZhang) {
            QString code;
            QByteArray secret;
            const QString name = KVRuntime::HandOver::Create(QStringLiteral("zhang"), secret);
            ASSERT_TRUE(KVRuntime::HandOver::Accept(name, secret, code));
        }
        // Assigned in place: the factory keeps its reference to this member and sees the new
        // script, with the count back at 0.
        window = WindowScript{QLatin1String(c.windowLogsInAs), 0, {}};

        bool result = false;
        const QString reply =
            callExport(exports().loadLoginForm, QString::fromUtf8(c.request), result);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(window.autoLoginAllowed, c.showings);
        // The code was removed from the bag at the top of the loop, so a refused row has to leave
        // it empty and cannot be helped by an earlier login.
        EXPECT_EQ(KVRuntime::UserInfoValue("CZY_DM"), QLatin1String(c.operatorCode));
        if (c.result) {
            // The reply takes the place of the request.
            // pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=zhang123; comes back as the two items
            // CZY_DM=zhang and CZY_LB=BUSINESS, so the password is no longer in the buffer.
            EXPECT_EQ(GetParamItemCount(reply), 2) << reply.toStdString();
            EXPECT_EQ(ReadParamValue(reply, QStringLiteral("CZY_DM")),
                      QLatin1String(c.operatorCode));
            EXPECT_EQ(ReadParamValue(reply, QStringLiteral("CZY_LB")), QLatin1String(c.role));
        } else {
            // The item is there even if its text is empty, as after a cancelled window.
            EXPECT_EQ(GetParamItemName(reply, 0), QStringLiteral("ResultMsgStr"))
                << reply.toStdString();
            EXPECT_EQ(GetParamItemCount(reply), 1) << reply.toStdString();
        }
    }
}

TEST_F(LoginExports, FailuresCarryTheirReason)
{
    setModes(false, false, false);
    bool result = true;
    QString reply =
        callExport(exports().loadLoginForm, QStringLiteral("pamCZY_DM=zhang;pamPWD=x;"), result);
    EXPECT_FALSE(result);
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("ResultMsgStr")), QString())
        << "a cancelled window after the rejection says nothing more";

    // With the login node hidden and no hand-over there is no way to log in, and the reason names
    // the node that has to be looked at.
    setModes(false, false, true);
    reply = callExport(exports().loadLoginForm, QString(), result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(ReadParamValue(reply, QStringLiteral("ResultMsgStr")).contains(u"KVLogin"))
        << reply.toStdString();

    setModes(false, false, false);
    // The node is visible again, but there is no factory to make a window. The export has to
    // answer with a reason here as well.
    SetLoginWindowFactory({});
    reply = callExport(exports().loadLoginForm, QString(), result);
    EXPECT_FALSE(result);
    EXPECT_FALSE(ReadParamValue(reply, QStringLiteral("ResultMsgStr")).isEmpty());
}

TEST_F(LoginExports, InitGlobalUserInfoNeedsAnOperatorAndNeverWritesTheBuffer)
{
    // The comparison covers the whole text, items the export does not use included. Success and
    // failure show in the return value and the user bag alone, which is why the bridge test below
    // expects a text of the bridge's own.
    const QString empty = QStringLiteral("CZY_DM=;CZY_MAINID=1;other=x");
    bool result = true;
    EXPECT_EQ(callExport(exports().initGlobalUserInfo, empty, result), empty);
    EXPECT_FALSE(result);
    EXPECT_EQ(KVRuntime::UserInfoValue("CZY_DM"), QString());

    const QString unknown = QStringLiteral("CZY_DM=nobody");
    EXPECT_EQ(callExport(exports().initGlobalUserInfo, unknown, result), unknown);
    EXPECT_FALSE(result);

    const QString known = QStringLiteral("CZY_DM=zhang");
    EXPECT_EQ(callExport(exports().initGlobalUserInfo, known, result), known);
    EXPECT_TRUE(result);
    EXPECT_EQ(KVRuntime::UserInfoValue("CZY_DM"), QStringLiteral("zhang"));
    EXPECT_EQ(KVRuntime::UserInfoValue("CZY_LB"), QStringLiteral("BUSINESS"));
}

TEST(LoginProductList, DropsRepeatsAndAppendsTheFrame)
{
    const QString frame = QStringLiteral("F");
    // Codes are separated by line breaks, with or without a carriage return, and compared with
    // their letter case. The first occurrence keeps its place: A, F, A becomes A, F, and since the
    // frame F is already there it is neither moved nor added again. An empty text stays an empty
    // list and does not get the frame.
    const struct
    {
        const char* text;
        QStringList list;
    } cases[] = {
        {"", {}},
        {"A\nB\nA\n", {"A", "B", "F"}},
        {"A\r\nF\r\nA", {"A", "F"}},
        {"a\nA", {"a", "A", "F"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseProductList(QLatin1String(c.text), frame), c.list) << c.text;
}

// The library filters the sub-application records the runtime holds.
TEST_F(LoginExports, FilterUserAuthrzDeniesTheListAndTheFrameWithoutACompanyPermit)
{
    // The second product is left out of the request below and has to stay visible, which shows
    // that the filter touches no more than the products of the list and the frame.
    for (const char* product : {"10100100000001", "10100200000001"}) {
        TSubAppInfo app;
        app.code = QLatin1String(product);
        app.enabled = app.visible = true;
        SubApps::RegisterSubApp(app);
    }
    // Switched on beforehand, so that finding it hidden later is the filter's doing.
    SubApps::EditSubAppInfo(kFrameProduct)->visible = true;
    const auto visible = [](const QString& product) {
        return SubApps::GetpSubAppInfo(product)->visible;
    };
    // The filter depends on who is logged in. zhang has the role BUSINESS, so the missing company
    // permit counts; with role 0 it would not, as the next test shows.
    bool result = false;
    (void)callExport(exports().initGlobalUserInfo, QStringLiteral("CZY_DM=zhang"), result);
    ASSERT_TRUE(result);
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYID"),
                                                      QStringLiteral("999"));
    // The list names one product twice and ends with a line break. Put in order it holds that
    // product once, followed by the frame's product.
    const QString request =
        QStringLiteral("authedProdcList=10100100000001\n10100100000001\n;QYID=999;");
    const QString reply = callExport(exports().filterUserAuthrz, request, result);
    // The company bag is shared by the process, so the item is taken out before the checks, which
    // could end the test.
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYID"));

    EXPECT_FALSE(result);
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("ResultMsgStr")), NoRightsMessage())
        << reply.toStdString();
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("QYID")), QStringLiteral("999"))
        << "the request's items stay";
    EXPECT_FALSE(visible(QStringLiteral("10100100000001")));
    EXPECT_FALSE(visible(kFrameProduct)) << "the frame's product is appended";
    EXPECT_TRUE(visible(QStringLiteral("10100200000001")));

    (void)callExport(exports().filterUserAuthrz, QStringLiteral("QYID=999;"), result);
    EXPECT_TRUE(result) << "an empty list applies only the edition's privileges";
}

// The library and the portal link their own copies of the privilege code; what the library's
// filter switches off must be what the portal's function runner refuses.
TEST_F(LoginExports, FilterUserAuthrzSwitchesOffTheRuntimeFunctionsThePortalRefuses)
{
    TSubAppInfo app;
    app.code = QStringLiteral("10100100000001");
    app.enabled = app.visible = true;
    SubApps::RegisterSubApp(app);
    // The function is meant for both roles and starts enabled and visible, so that a refusal below
    // comes from the filter and not from its configuration.
    TFuncConfig function;
    function.funcCode = QStringLiteral("F1");
    function.ptype = QStringLiteral("SYSTEM|BUSINESS");
    function.enabled = function.configuredEnabled = true;
    function.visible = function.configuredVisible = true;
    ASSERT_TRUE(SubApps::PublishFuncConfigs(app.code, {function}));
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYID"),
                                                      QStringLiteral("999"));
    // Logs the operator in through the library and then runs the library's filter; the result is
    // the filter's. The second call works on the records the first one left, and so shows whether
    // they are switched on again.
    const auto filterAs = [](const char* operatorCode) {
        bool result = false;
        (void)callExport(exports().initGlobalUserInfo,
                         QStringLiteral("CZY_DM=") + QLatin1String(operatorCode), result);
        EXPECT_TRUE(result) << operatorCode;
        (void)callExport(exports().filterUserAuthrz,
                         QStringLiteral("authedProdcList=10100100000001;QYID=999;"), result);
        return result;
    };

    EXPECT_FALSE(filterAs("zhang")) << "no permit for the company";
    EXPECT_FALSE(SubApps::GetFuncConfigHash(QStringLiteral("F1"))->enabled);
    // This runs the portal's copy of the privilege code on the function record that the library's
    // copy has just changed.
    EXPECT_FALSE(CheckFunctionCanUse(QStringLiteral("F1")));

    EXPECT_FALSE(SubApps::GetpSubAppInfo(app.code)->visible);

    EXPECT_TRUE(filterAs("admin")) << "role 0 sees everything";
    EXPECT_TRUE(CheckFunctionCanUse(QStringLiteral("F1")));
    EXPECT_TRUE(SubApps::GetpSubAppInfo(app.code)->visible);
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYID"));
}

TEST_F(LoginExports, IsHaveGuideUntilTheEditionHasACompany)
{
    // This holds as long as no earlier test of the suite adds a company, because the installation
    // is shared. The company added below stays there for the tests that follow.
    EXPECT_TRUE(exports().isHaveGuide());
    (void)install.addCompany(QStringLiteral("91110000MA00000001"), QStringLiteral("甲公司"));
    EXPECT_FALSE(exports().isHaveGuide());
}

class ScriptedPwdDialog : public IModifyPwdDialog
{
public:
    ScriptedPwdDialog(int& shows, int changesOnShow) : m_shows(shows), m_changesOn(changesOnShow) {}
    // Counts first and compares then, so the first showing is number 1. A change succeeds on
    // exactly the showing that was asked for, and 0 is not reached by the count.
    bool ExecModifyPwd() override { return ++m_shows == m_changesOn; }

private:
    int& m_shows;
    int m_changesOn;
};

TEST_F(LoginExports, DoCheckPwdExForcesTheChangeOfAWeakPassword)
{
    // Both flags have to call for it before the dialog appears: the check is asked for and the
    // password is not strong. With a change on the second showing the count ends at 2 and the
    // login goes on; without one it ends at 3 and the login is refused.
    const struct
    {
        const char* name;
        const char* needCheck;
        const char* strong;
        int changesOnShow; // 0: never
        bool result;
        int shows;
    } cases[] = {
        {"no check asked (online login)", "", "0", 0, true, 0},
        {"strong password", "1", "1", 0, true, 0},
        {"changed on the second showing", "1", "0", 2, true, 2},
        {"three failed changes", "1", "0", 0, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataVO* user = KVRuntime::GetUserInfoVO();
        user->setStringParameter(QStringLiteral("Need_chkPwd"), QLatin1String(c.needCheck));
        user->setStringParameter(QStringLiteral("ORG_PwdStrong"), QLatin1String(c.strong));
        int shows = 0;
        SetModifyPwdDialogFactory(
            [&shows, &c] { return std::make_unique<ScriptedPwdDialog>(shows, c.changesOnShow); });
        // The recorder keeps the boxes of earlier rows, so the ones before this index are left
        // out.
        const size_t earlier = boxes.requests().size();
        EXPECT_EQ(exports().doCheckPwdEx(), c.result);
        EXPECT_EQ(shows, c.shows);
        // The operator is told why the portal ends, only then.
        std::vector<QString> told;
        for (size_t i = earlier; i < boxes.requests().size(); ++i)
            told.push_back(boxes.requests().at(i).text);
        EXPECT_EQ(told, c.result ? std::vector<QString>{}
                                 : std::vector<QString>{QStringLiteral(
                                       "连续三次修改密码均失败，本软件将自动退出。")});
    }
}

TEST_F(LoginExports, TypedWeakPasswordLeadsToTheForcedChange)
{
    setModes(false, false, false);
    // Eight letters meet the length but are a single kind, where two are asked for. The weak
    // password does not keep the operator from logging in; the change is forced afterwards by
    // DoCheckPwdEx, which works from the flags the login left in the bag.
    install.addOperator(QStringLiteral("weak"), QStringLiteral("abcdefgh"), false);
    bool result = false;
    (void)callExport(exports().loadLoginForm, QStringLiteral("pamCZY_DM=weak;pamPWD=abcdefgh;"),
                     result);
    ASSERT_TRUE(result);
    EXPECT_EQ(KVRuntime::UserInfoValue("ORG_Pwd"), QString())
        << "the password itself is never published";
    int shows = 0;
    SetModifyPwdDialogFactory([&shows] { return std::make_unique<ScriptedPwdDialog>(shows, 0); });
    EXPECT_FALSE(exports().doCheckPwdEx());
    EXPECT_EQ(shows, 3);
}

TEST_F(LoginExports, SavePasswordChangeChecksBeforeItChanges)
{
    install.addOperator(QStringLiteral("li"), QStringLiteral("li123456"), false);
    install.logIn(QStringLiteral("li"), QStringLiteral("li123456"));
    const QString oldDigest = GetMD5Str(QStringLiteral("li123456"));
    ASSERT_EQ(KVRuntime::LoginPasswordDigest(), oldDigest);
    // Each row breaks one rule and names the box to clear and focus. The last three show that an
    // empty box is reported as empty: without that, two empty new passwords would match each
    // other, and an empty repetition would be taken for a mismatch.
    const struct
    {
        const char* oldPassword;
        const char* newPassword;
        const char* repeated;
        QString message;
        TPwdBox box;
    } refused[] = {
        {"li123457", "Better123", "Better123", KVRuntime::GetMsg(QStringLiteral("104028")),
         TPwdBox::OldPassword},
        {"li123456", "Better123", "Better124", KVRuntime::GetMsg(QStringLiteral("104029")),
         TPwdBox::NewPasswords},
        {"li123456", "onlyletters", "onlyletters", QStringLiteral("密码强度校验不通过，请检查！"),
         TPwdBox::NewPasswords},
        // An empty box is named as empty, and its box gets the keys.
        {"li123456", "", "", QStringLiteral("请输入新密码！"), TPwdBox::NewPasswords},
        {"", "Better123", "Better123", QStringLiteral("请输入原密码！"), TPwdBox::OldPassword},
        {"li123456", "Better123", "", QStringLiteral("请再次输入密码！"),
         TPwdBox::RepeatedPassword},
    };
    for (const auto& c : refused) {
        const TPwdChangeOutcome outcome = SavePasswordChange(
            QLatin1String(c.oldPassword), QLatin1String(c.newPassword), QLatin1String(c.repeated));
        EXPECT_FALSE(outcome.changed) << c.newPassword;
        EXPECT_EQ(outcome.message, c.message) << c.newPassword;
        EXPECT_EQ(outcome.clearAndFocus, c.box) << c.newPassword;
        // A refused change must leave the session as it was; otherwise the next row would start
        // from another old password.
        EXPECT_EQ(KVRuntime::LoginPasswordDigest(), oldDigest);
    }

    const TPwdChangeOutcome outcome = SavePasswordChange(
        QStringLiteral("li123456"), QStringLiteral("Better#123"), QStringLiteral("Better#123"));
    ASSERT_TRUE(outcome.changed) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, KVRuntime::GetMsg(QStringLiteral("104030")));
    const QString newDigest = GetMD5Str(QStringLiteral("Better#123"));
    // The change has to reach two places, the digest kept in the session and the account store.
    // The store is asked with the digest, not the text, and answers 0 for a match.
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), newDigest);
    QString answer;
    EXPECT_EQ(install.accounts().CheckUser(QStringLiteral("li"), newDigest, answer), 0)
        << "the account store holds the new password";
}

// The portal's component bridge calling the real library from the installation's Modules folder.
TEST_F(LoginExports, ComponentBridgeKeepsTheRequestAndAddsTheOperator)
{
    setModes(false, false, false);
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Modules"))));
    ASSERT_TRUE(QFile::copy(KVTest::modulesLibrary(),
                            install.file(QStringLiteral("Modules/KVModules.so"))));
    // The component is configured with a backslash and the extension dll, while the file copied
    // above is KVModules.so. The bridge has to get from the one to the other.
    MainFrameModules::SetModules(
        {{QLatin1String(BusinessComponentCode), QStringLiteral("Modules\\KVModules.dll"), true}});
    TAppCompentMgr bridge;

    QString params = QStringLiteral(
        "pamCZY_DM=zhang;CanAutoLogin=1;pamPWD=zhang123;pamPwdCrypted=0;pamIgnorelogin=0;");
    QString err;
    ASSERT_TRUE(bridge.LoadLoginForm(params, err)) << err.toStdString();
    // The export itself replaces the request with its reply. The bridge adds the operator and the
    // role to the caller's parameters instead, so pamIgnorelogin is still there afterwards.
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("CZY_DM")), QStringLiteral("zhang"));
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("CZY_LB")), QStringLiteral("BUSINESS"));
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("pamIgnorelogin")), QStringLiteral("0"));
    EXPECT_EQ(window.shows, 0);

    params = QStringLiteral("pamCZY_DM=zhang;pamPWD=wrong;");
    // The wrong password leads to the window, and the script has no operator to log in as, so it
    // counts as cancelled.
    EXPECT_FALSE(bridge.LoadLoginForm(params, err));
    EXPECT_EQ(err, QString()) << "a cancelled window ends the start-up silently";
    EXPECT_EQ(window.shows, 1);

    QString user = QStringLiteral("CZY_DM=;CZY_MAINID=;");
    EXPECT_FALSE(bridge.InitGlobalUserInfo(user, err));
    // The export leaves the buffer as it was and gives no reason, so the bridge reports that the
    // module returned an empty error text.
    EXPECT_TRUE(err.contains(u"模块返回空错误信息")) << err.toStdString();
    user = QStringLiteral("CZY_DM=zhang;");
    EXPECT_TRUE(bridge.InitGlobalUserInfo(user, err)) << err.toStdString();
    EXPECT_EQ(KVRuntime::UserInfoValue("CZY_DM"), QStringLiteral("zhang"));
    // The module list belongs to the process, not to the fixture, and TearDown does not reset it.
    MainFrameModules::SetModules({});
}

} // namespace
