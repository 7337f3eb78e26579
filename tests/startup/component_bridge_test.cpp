// The component bridge against a real modules library whose exports the test scripts.
#include "KVTestSupport.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>

namespace {

// Gives each test its own installation holding a copy of the fixture library, with the business
// and the bulletin component both mapped to that one file. The bridge loads the library by its
// path and the test holds a second handle to it, so script() and lastRequest() act on the same
// loaded image that the bridge calls into: a test scripts an answer, calls the bridge, then reads
// what the library received.
class ComponentBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QFile::copy creates no folders, so the target folder has to exist first.
        QDir().mkpath(m_install.file("Modules"));
        m_module = m_install.file("Modules/KVModules.so");
        ASSERT_TRUE(QFile::copy(MODULES_FIXTURE, m_module));
        useModule("Modules\\KVModules.dll");
        // The test's own handle keeps the library and its script alive between calls.
        m_handle = ::dlopen(QFile::encodeName(m_module).constData(), RTLD_NOW);
        ASSERT_NE(m_handle, nullptr);
    }

    void TearDown() override
    {
        // The bridge goes first, while m_handle still keeps the library mapped, because letting go
        // of a module calls the module's clean-up export. The module table and the sub-application
        // list are static and would otherwise reach the next test.
        m_bridge.reset();
        MainFrameModules::SetModules({});
        SubApps::Clear();
        ::dlclose(m_handle);
    }

    // Takes the Windows spelling of the path. The bridge turns it into the local one:
    // "Modules\KVModules.dll" is found as Modules/KVModules.so below the installation.
    static void useModule(const QString& dll)
    {
        MainFrameModules::SetModules(
            {{BusinessComponentCode, dll, true}, {BulletinComponentCode, dll, true}});
    }

    // The behaviour stays with the library until it is scripted again, not just for the next call.
    // "false:text" answers false with that text, "false" answers false with none, "throw" and
    // "throw-other" raise.
    void script(const char* exportName, const char* behaviour)
    {
        // dlsym gives an untyped address, so the compiler cannot check this cast: it has to match
        // the export's real signature.
        auto set = reinterpret_cast<void (*)(const char*, const char*)>(
            ::dlsym(m_handle, "FixtureScript"));
        set(exportName, behaviour);
    }

    QString lastRequest(const char* exportName)
    {
        auto get =
            reinterpret_cast<const char* (*)(const char*)>(::dlsym(m_handle, "FixtureLastRequest"));
        // fromUtf8 copies the text, so the result does not depend on the library's own buffer
        // afterwards.
        return QString::fromUtf8(get(exportName));
    }

    KVTest::TempInstallation m_install;
    QString m_module;
    void* m_handle = nullptr;
    // Held by pointer so that a test can destroy the bridge midway and watch it release its
    // modules.
    std::unique_ptr<TAppCompentMgr> m_bridge = std::make_unique<TAppCompentMgr>();
};

using Operation = std::function<bool(TAppCompentMgr&, QString& err)>;

// Builds its request anew on each call, because a successful login appends to the string it is
// given.
bool loginForm(TAppCompentMgr& m, QString& err)
{
    QString params = "pamCZY_DM=admin;";
    return m.LoadLoginForm(params, err);
}

bool filterUserAuthrz(TAppCompentMgr& m, QString& err)
{
    QString params = "QYID=1;authedProdcList=10100100000001;";
    return m.FilterUserAuthrz(params, err);
}

TEST_F(ComponentBridge, ExportAnsweringFalseGivesTheTextOfItsRule)
{
    struct Case
    {
        const char* exportName;
        const char* behaviour;
        Operation call;
        // The exact text. For most steps it is the code in brackets, the step's name and the
        // module's text; with no text from the module each step follows its own rule, from silence
        // to a fixed sentence.
        QString expected;
    } cases[] = {
        {"LoadLoginForm", "false:密码错误", loginForm, "[70017002]用户登录向导：密码错误"},
        // An empty text means the user has been told already: start-up ends silently.
        {"LoadLoginForm", "false", loginForm, ""},
        {"InitGlobalUserInfo", "false:无此操作员",
         [](TAppCompentMgr& m, QString& err) {
             QString p = "CZY_DM=admin;";
             return m.InitGlobalUserInfo(p, err);
         },
         "[70017002]用户信息设置：无此操作员"},
        {"InitGlobalCompanyInfo", "false",
         [](TAppCompentMgr& m, QString& err) {
             QString p = "QYID=1;";
             return m.InitGlobalCompanyInfo(p, err);
         },
         "[70017002]设置企业信息：模块返回空错误信息"},
        {"InitSubModelParameter", "false:参数表损坏",
         [](TAppCompentMgr& m, QString& err) { return m.InitSubModelParameter(err); },
         "[70017002]初始化参数：公告组件调用失败。参数表损坏"},
        // The privilege filter's refusal is a sentence for the operator: shown as it is.
        {"FilterUserAuthrz", "false:您的岗位没有本单位的任何功能，不能使用本系统。",
         filterUserAuthrz, "您的岗位没有本单位的任何功能，不能使用本系统。"},
        {"FilterUserAuthrz", "false", filterUserAuthrz,
         "[70017002]用户权限设置：模块返回空错误信息"},
        {"GatherCustomJSNoUsedFuncodes", "false",
         [](TAppCompentMgr& m, QString& err) { return m.GatherCustomJSNoUsedFuncodes(err); },
         "[70017002]用户信息设置：用户权限模块未采集到自定义角色信息"},
    };
    for (const Case& c : cases) {
        script(c.exportName, c.behaviour);
        // Preset so that the row expecting an empty text proves that the bridge cleared it; an
        // untouched empty string would pass unnoticed.
        QString err = "stale";
        EXPECT_FALSE(c.call(*m_bridge, err)) << c.exportName;
        EXPECT_EQ(err.toStdString(), c.expected.toStdString()) << c.exportName;
        // The library stays loaded between rows, so a behaviour left in place would leak into
        // later calls of the same export.
        script(c.exportName, "ok");
    }
}

TEST_F(ComponentBridge, RequestLongerThanTheCallBufferFailsBeforeTheCall)
{
    // Cut to the buffer, the request would still name a valid operator.
    QString params = QStringLiteral("CZY_DM=admin;NOTE=") + QString(ParamBufferSize, u'x');
    // Kept for comparison: a refused request must come back unchanged. It is 18 characters of
    // fields plus ParamBufferSize times 'x', hence too long whatever the buffer's size.
    const QString request = params;
    QString err;
    EXPECT_FALSE(m_bridge->InitGlobalUserInfo(params, err));
    // The library has recorded no call at all, so the refusal came before the export was reached.
    EXPECT_EQ(lastRequest("InitGlobalUserInfo"), "<none>");
    EXPECT_EQ(params, request);
    EXPECT_TRUE(err.startsWith(QStringLiteral("[70017002]用户信息设置："))) << err.toStdString();
    // The limit named to the user is one below the buffer size, which leaves room for the closing
    // zero of a C string.
    EXPECT_TRUE(err.contains(QString::number(ParamBufferSize - 1))) << err.toStdString();
}

TEST_F(ComponentBridge, SuccessfulCallsHandTheReplyBackAndKeepTheModuleLoaded)
{
    QString params = "pamCZY_DM=admin;";
    QString err;
    ASSERT_TRUE(m_bridge->LoadLoginForm(params, err));
    // Of the login's reply only the operator's "CZY_DM" and "CZY_LB" join the request.
    EXPECT_EQ(params.toStdString(), "pamCZY_DM=admin;CZY_DM=;CZY_LB=");
    // The library saw the request without the two appended fields, so the reply is joined only
    // after the call.
    EXPECT_EQ(lastRequest("LoadLoginForm").toStdString(), "pamCZY_DM=admin;");
    // Remembered to show that the next step works on the same module instead of loading another.
    void* loaded = m_bridge->ComponentModule();
    ASSERT_NE(loaded, nullptr);

    EXPECT_TRUE(m_bridge->InitSubModelParameter(err));
    EXPECT_EQ(lastRequest("InitSubModelParameter").toStdString(), "");
    EXPECT_EQ(m_bridge->ComponentModule(), loaded);

    EXPECT_TRUE(m_bridge->PopupBulletin(nullptr, err, true));
    // The flag travels as RecNew=1 when set; when it is not set the request is empty rather than
    // RecNew=0.
    EXPECT_EQ(GetFuncParamsValue(lastRequest("PopupBulletin"), "RecNew"), "1");
    EXPECT_TRUE(m_bridge->PopupBulletin(nullptr, err, false));
    EXPECT_EQ(lastRequest("PopupBulletin").toStdString(), "");

    // An optional export the library lacks is skipped; without the portal's own record the
    // network re-initialisation does not even look.
    EXPECT_FALSE(m_bridge->ReInitAppNetConfig(err));
    TSubAppInfo frame;
    frame.code = "07620100010000";
    frame.shortCode = "01";
    frame.path = m_install.root();
    SubApps::SetMainFrameInfo(frame);
    // The library is the same as at the failing call above; only the main-frame record is new, and
    // that alone turns the result to true.
    EXPECT_TRUE(m_bridge->ReInitAppNetConfig(err));
    QString reply;
    EXPECT_TRUE(m_bridge->LoadInitProc(reply, "x=1;"));

    // The bridge hands each module (component and bulletins, here one file) its clean-up call
    // when it lets go of it.
    auto freeCalls = reinterpret_cast<int (*)()>(::dlsym(m_handle, "FixtureFreeCalls"));
    // Only the difference counts, as the counter lives in the library and not in the bridge.
    const int before = freeCalls();
    m_bridge.reset();
    // Two, since the business and the bulletin entry are released separately although they name
    // one file. The counter can still be read here because m_handle keeps the library mapped.
    EXPECT_EQ(freeCalls(), before + 2);
}

TEST_F(ComponentBridge, RaisingExportFailsWithItsCodeAndPath)
{
    script("InitGlobalUserInfo", "throw");
    QString params = "CZY_DM=admin;";
    QString err;
    EXPECT_FALSE(m_bridge->InitGlobalUserInfo(params, err));
    // The text ends with the module's path, not with anything taken from the exception.
    EXPECT_EQ(err, "[70017003]用户信息设置：" + m_module);
    // A failed call leaves the caller's request as it was.
    EXPECT_EQ(params, "CZY_DM=admin;");
    const QStringList log = KVTest::readLines(KVRuntime::FrameworkLogFile());
    EXPECT_TRUE(log.filter("[70017003]系统启动调用业务组件时不成功：[" + m_module + "]").size() ==
                1);

    // Anything that is not an ordinary exception is swallowed without a text.
    script("FilterUserAuthrz", "throw-other");
    // Preset again, so that the empty text below shows a deliberate clearing.
    err = "stale";
    EXPECT_FALSE(m_bridge->FilterUserAuthrz(params, err));
    EXPECT_EQ(err, "");
}

TEST_F(ComponentBridge, MissingComponentOrExportFailsOnlyTheMandatorySteps)
{
    QString err, params = "CZY_DM=admin;";

    // No component configured at all.
    MainFrameModules::SetModules({});
    // With no component configured the optional step passes and leaves no text, while the login
    // below fails.
    EXPECT_TRUE(m_bridge->InitSubModelParameter(err));
    EXPECT_EQ(err, "");
    EXPECT_FALSE(m_bridge->LoadLoginForm(params, err));
    // No file name is known here, so the message carries the module code where the next case
    // carries a path.
    EXPECT_EQ(err.toStdString(), "[70017001]用户登录向导：业务组件文件不存在！模块代码[01099]");
    EXPECT_FALSE(m_bridge->FilterUserAuthrz(params, err));
    EXPECT_FALSE(err.isEmpty());

    // The configured file does not exist.
    useModule("Modules\\Gone.dll");
    // A component that is configured but absent on disk fails even the step that passed with none
    // configured.
    EXPECT_FALSE(m_bridge->InitSubModelParameter(err));
    // "Modules\Gone.dll" is reported in its local form, below the installation root and ending in
    // .so.
    EXPECT_EQ(err,
              "[70017001]初始化参数：业务组件文件不存在！" + m_install.root() + "Modules/Gone.so");

    // A library without the business exports: optional steps pass, mandatory ones fail.
    ASSERT_TRUE(QFile::copy(HOOK_FIXTURE, m_install.file("Modules/Other.so")));
    useModule("Modules\\Other.dll");
    EXPECT_TRUE(m_bridge->InitSubModelParameter(err));
    // The library did load, so the step passed for want of the export and not for want of the
    // file.
    EXPECT_NE(m_bridge->ComponentModule(), nullptr);
    // The unary plus turns each lambda into a plain function pointer. Every lambda has a type of
    // its own, and the braced list needs one common type to loop over.
    for (auto call :
         {+[](TAppCompentMgr&m, QString&p, QString&e) { return m.LoadLoginForm(p, e); },
          +[](TAppCompentMgr&m, QString&p, QString&e) { return m.InitGlobalUserInfo(p, e); },
          +[](TAppCompentMgr&m, QString&p, QString&e) { return m.InitGlobalCompanyInfo(p, e); },
          +[](TAppCompentMgr&m, QString&p, QString&e) { return m.FilterUserAuthrz(p, e); }}) {
        // Cleared so that the checks below judge this call's text and not that of the call before.
        err.clear();
        EXPECT_FALSE(call(*m_bridge, params, err));
        EXPECT_TRUE(err.startsWith("[70017002]")) << err.toStdString();
        EXPECT_TRUE(err.contains("中未找到方法[")) << err.toStdString();
    }
}

} // namespace

TEST_F(ComponentBridge, AMissingDirectExportIsLoggedUnderTheNameItIsKnownBy)
{
    QString reply;
    // The method is GetHZOldNsrsbh, but the export it looks for, and so the name in the log, is
    // GetOldNsrsbh. The search expects exactly one such line.
    EXPECT_FALSE(m_bridge->GetHZOldNsrsbh(QStringLiteral("QYSBH=A;"), reply));
    EXPECT_EQ(KVTest::readLines(KVRuntime::DebugLogFile())
                  .filter(QStringLiteral("未找到相关的导出方法[GetOldNsrsbh]"))
                  .size(),
              1);
}

TEST_F(ComponentBridge, RefilteringRepeatsTheLastPrivilegeRequest)
{
    script("FilterUserAuthrz", "ok");
    QString err;
    const QString before = lastRequest("FilterUserAuthrz");
    // With no earlier request from this bridge, repeating succeeds without calling the library, as
    // the unchanged last request shows.
    EXPECT_TRUE(m_bridge->RefilterUserAuthrz(err)) << "nothing filtered yet: nothing to repeat";
    EXPECT_EQ(lastRequest("FilterUserAuthrz"), before);

    QString params = QStringLiteral("CZY_DM=op1;authedProdcList=01,02;");
    ASSERT_TRUE(m_bridge->FilterUserAuthrz(params, err)) << err.toStdString();
    // Scripted to refuse, so that a false result can only come from a call that really reached the
    // export.
    script("FilterUserAuthrz", "false");
    EXPECT_FALSE(m_bridge->RefilterUserAuthrz(err));
    // RefilterUserAuthrz takes no request: the bridge has kept the text of the last filtering and
    // sends it again.
    EXPECT_EQ(lastRequest("FilterUserAuthrz"), u"CZY_DM=op1;authedProdcList=01,02;");
}

// The portal names the products the operator's privileges apply to: every application it runs,
// read afresh, so that one taken in later is filtered at the next call.
TEST_F(ComponentBridge, ThePrivilegeRequestNamesTheInstalledProducts)
{
    script("FilterUserAuthrz", "ok");
    TSubAppInfo frame;
    frame.code = QStringLiteral("07620100010000");
    frame.shortCode = QStringLiteral("01");
    SubApps::SetMainFrameInfo(frame);
    SubApps::SetBaseApp(QStringLiteral("01"), frame.code);
    TSubAppInfo home;
    home.code = QStringLiteral("07620200010000");
    home.shortCode = QStringLiteral("02");
    SubApps::RegisterSubApp(home);
    // The product codes are joined with line feeds inside one parameter. The lambda reads the
    // library again each time, so it can be compared before and after the refiltering.
    const auto sent = [this] {
        return GetFuncParamsValue(lastRequest("FilterUserAuthrz"),
                                  QStringLiteral("authedProdcList"))
            .split(u'\n');
    };
    // Carries no product list; the bridge adds authedProdcList itself.
    QString params = QStringLiteral("QYID=7;");
    QString err;
    ASSERT_TRUE(m_bridge->FilterUserAuthrz(params, err)) << err.toStdString();
    // The main frame comes first, then the registered application. The order is part of the check.
    EXPECT_EQ(sent(), QStringList({frame.code, home.code}));

    TSubAppInfo invoice;
    invoice.code = QStringLiteral("10100200000001");
    SubApps::RegisterSubApp(invoice);
    // The repeated request is not sent word for word here: its product list now includes the
    // application registered since the first call.
    ASSERT_TRUE(m_bridge->RefilterUserAuthrz(err)) << err.toStdString();
    EXPECT_EQ(sent(), QStringList({frame.code, home.code, invoice.code}));
}
