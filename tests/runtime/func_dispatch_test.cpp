/*
 * Runs functions of a configured table against a temporary installation that holds one
 * sub-application, and checks which ones are carried out and which are refused. A test publishes
 * its own small table, then calls a function by code; an address comes back in url, other replies
 * and the refusal text (ExecuteMsg) come back in params. The table and the desktop opener are
 * shared by the whole process, so the fixture sets them up before each test and clears them
 * afterwards.
 */
#include "KVTestSupport.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

constexpr char kApp[] = "02";

class FuncDispatch : public ::testing::Test
{
protected:
    // Starts from an empty table, since an earlier test in the same process may have registered
    // something. The folder has to exist before the copy and the link, as neither QFile::copy nor
    // QFile::link creates it.
    FuncDispatch()
    {
        SubApps::Clear();
        TSubAppInfo app;
        app.code = QStringLiteral("07620200010000");
        app.shortCode = QString::fromLatin1(kApp);
        app.path = install.file(QStringLiteral("Apps/Tax/"));
        app.modules.push_back(module("0201", QStringLiteral("Form.dll")));
        // A link inside the installation to a library outside it.
        app.modules.push_back(module("0202", QStringLiteral("Linked.dll")));
        SubApps::RegisterSubApp(app);
        QDir().mkpath(app.path);
        QFile::copy(QStringLiteral(FORM_MODULE_FIXTURE), app.path + QStringLiteral("Form.so"));
        QFile::link(QStringLiteral(FORM_MODULE_FIXTURE), app.path + QStringLiteral("Linked.so"));
        // Records the address instead of starting a real browser. The lambda holds this, so it
        // must not outlive the fixture.
        KVRuntime::SetDesktopOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    ~FuncDispatch() override
    {
        // Taken out first: the destructor body runs while opened still exists, and afterwards the
        // lambda would point at a dead fixture.
        KVRuntime::SetDesktopOpener(nullptr);
        SubApps::Clear();
    }

    // The record keeps the configured Windows name, while its path points at the Linux library:
    // Form.dll gives dllPath Apps/Tax/Form.so. The name is copied first because replace changes
    // the string it is called on.
    TAppModuleInfo module(const char* code, const QString& dll)
    {
        TAppModuleInfo m;
        m.moduleCode = QString::fromLatin1(code);
        m.dllName = dll;
        m.appCode = QString::fromLatin1(kApp);
        m.dllPath = install.file(QStringLiteral("Apps/Tax/")) + QString(dll).replace(".dll", ".so");
        return m;
    }

    // Sets the current and the configured flags alike, so that ResetFuncStates has an enabled
    // state to return to after a test has switched a function off. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void publish(std::vector<TFuncConfig> funcs)
    {
        for (TFuncConfig& f : funcs) {
            f.appCode = QString::fromLatin1(kApp);
            f.enabled = f.configuredEnabled = true;
            f.visible = f.configuredVisible = true;
        }
        ASSERT_TRUE(SubApps::PublishFuncConfigs(QString::fromLatin1(kApp), std::move(funcs)));
    }

    // For tests that need neither a parent nor the plug-ins reply. The caller's url and params are
    // passed by reference and keep what they held before, so a test that reuses them clears params
    // itself.
    bool run(const QString& code, QString& url, QString& params)
    {
        QString plugIns;
        return KVRuntime::ExecuteFuncA(nullptr, code, url, plugIns, params);
    }

    KVTest::TempInstallation install;
    QList<QUrl> opened;
};

// Leaves the application code and the flags to publish. An empty stype together with a moduleCode
// means an export of that module, EXE a program and WEB an address.
TFuncConfig func(const char* code, const char* stype, const QString& name, const char* ptype = "",
                 const char* moduleCode = "")
{
    TFuncConfig f;
    f.funcCode = QString::fromLatin1(code);
    f.stype = QString::fromLatin1(stype);
    f.funcName = name;
    f.ptype = QString::fromLatin1(ptype);
    f.moduleCode = QString::fromLatin1(moduleCode);
    return f;
}

TEST_F(FuncDispatch, ModuleFormExportRunsWithTheParametersAndItsReplyComesBack)
{
    publish({func("02-01", "", QStringLiteral("ShowTestForm"), "", "0201")});
    QString url;
    QString params = QStringLiteral("who=test;");
    int parent = 0;
    QString plugIns;
    ASSERT_TRUE(KVRuntime::ExecuteFuncA(&parent, QStringLiteral("02-01"), url, plugIns, params))
        << params.toStdString();
    // The request's own pair stays in front and the reply is added behind it; parent=yes shows
    // that the non-null pointer got through.
    EXPECT_EQ(params, u"who=test;shown=1;parent=yes;");
    EXPECT_TRUE(url.isEmpty());
    // Loaded once and kept in the module record.
    EXPECT_TRUE(SubApps::GetpSubAppInfo(QString::fromLatin1(kApp))->modules[0].loaded);
}

// Both functions name a module of the table but fail at different steps: 02-02 because its library
// file is a link leading outside, 02-03 because the library lacks the named export.
TEST_F(FuncDispatch, ModuleOutsideTheInstallationOrExportMissingIsRefused)
{
    publish({func("02-02", "", QStringLiteral("ShowTestForm"), "", "0202"),
             func("02-03", "", QStringLiteral("NoSuchExport"), "", "0201")});
    QString url;
    QString params;
    EXPECT_FALSE(run(QStringLiteral("02-02"), url, params));
    EXPECT_TRUE(
        GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).contains(u"不在安装目录内"));
    // Index 1 is module 0202, by the order of registration in the constructor. The refusal has to
    // come before the library is loaded, because loading alone already runs its initialisers.
    EXPECT_FALSE(SubApps::GetpSubAppInfo(QString::fromLatin1(kApp))->modules[1].loaded);
    params.clear();
    EXPECT_FALSE(run(QStringLiteral("02-03"), url, params));
    EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).contains(u"NoSuchExport"));
}

TEST_F(FuncDispatch, ProgramInsideTheInstallationStartsWithAnArgumentList)
{
    // The script writes one argument per line to a .tmp file and then renames it, so once args.txt
    // exists it is complete and the wait below cannot read half of it.
    const QString script = install.file(QStringLiteral("Apps/Tax/Tools/record.sh"));
    const QString out = install.file(QStringLiteral("args.txt"));
    ASSERT_TRUE(KVTest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                              out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8() +
                                              ".tmp\" \"" + out.toUtf8() + "\"\n"));
    // Without the owner's execute bit the system would refuse to start the script.
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    publish({func("02-10", "EXE", QStringLiteral("Tools\\record.sh"))});
    QString url;
    // Quotes group words and are dropped, so this becomes two arguments: a b, and ;x;y`id`.
    // Semicolon and backquotes must arrive as plain characters, which they would not if a shell
    // read the line.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("CmdLine"),
                                        QStringLiteral("\"a b\" ;x;y`id`"));
    ASSERT_TRUE(run(QStringLiteral("02-10"), url, params)) << params.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&out] { return QFileInfo::exists(out); }, 10000));
    EXPECT_EQ(KVTest::readLines(out),
              (QStringList{QStringLiteral("a b"), QStringLiteral(";x;y`id`")}));
}

// Tries both ways out: a relative path with backslashes that climbs four levels from Apps/Tax,
// which lies only two below the root, and an absolute path.
TEST_F(FuncDispatch, ProgramOutsideTheInstallationIsRefused)
{
    publish({func("02-11", "EXE", QStringLiteral("..\\..\\..\\..\\bin\\sh")),
             func("02-12", "EXE", QStringLiteral("/bin/sh"))});
    for (const char* code : {"02-11", "02-12"}) {
        QString url;
        QString params;
        EXPECT_FALSE(run(QString::fromLatin1(code), url, params)) << code;
        EXPECT_TRUE(
            GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).contains(u"不在安装目录内"))
            << code;
    }
}

// Without a ptype the address is handed back in url and nothing is opened; with BROWSER it goes to
// the desktop opener and url stays empty. The last entry has an accepted scheme but no host, and
// is refused too.
TEST_F(FuncDispatch, WebAddressesOnlyHttpAndHttps)
{
    publish({func("02-20", "WEB", QStringLiteral("https://example.test/page?a=1")),
             func("02-21", "WEB", QStringLiteral("http://example.test/"), "BROWSER"),
             func("02-22", "WEB", QStringLiteral("file:///etc/passwd")),
             func("02-23", "WEB", QStringLiteral("javascript:alert(1)"), "BROWSER"),
             func("02-24", "WEB", QStringLiteral("smb://host/share"), "BROWSER"),
             func("02-25", "WEB", QStringLiteral("http:///no-host"))});
    QString url;
    QString params;
    ASSERT_TRUE(run(QStringLiteral("02-20"), url, params));
    EXPECT_EQ(url, u"https://example.test/page?a=1");
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_TRUE(run(QStringLiteral("02-21"), url, params));
    EXPECT_TRUE(url.isEmpty());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://example.test/"))});

    for (const char* code : {"02-22", "02-23", "02-24", "02-25"}) {
        params.clear();
        EXPECT_FALSE(run(QString::fromLatin1(code), url, params)) << code;
        EXPECT_TRUE(url.isEmpty()) << code;
        EXPECT_FALSE(GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).isEmpty()) << code;
    }
    // Still the one address from 02-21: the refused BROWSER entries never reached the opener.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(FuncDispatch, DisabledFunctionIsRefusedAndResetRestoresTheConfiguredState)
{
    publish({func("02-20", "WEB", QStringLiteral("https://example.test/"))});
    // Changes the current state only; the configured flags set by publish stay true, and the reset
    // below restores from them.
    ASSERT_TRUE(SubApps::SetFuncState(QStringLiteral("02-20"), false, false));
    QString url;
    QString params;
    EXPECT_FALSE(run(QStringLiteral("02-20"), url, params));
    SubApps::ResetFuncStates();
    EXPECT_TRUE(SubApps::GetFuncConfigHash(QStringLiteral("02-20"))->visible);
    EXPECT_TRUE(run(QStringLiteral("02-20"), url, params));
}

// Only a function of the table that the operator may use: no code (or options alone) names none.
TEST_F(FuncDispatch, TheOperatorMayUseOnlyEnabledFunctionsOfTheTable)
{
    publish({func("02-20", "WEB", QStringLiteral("https://example.test/"))});
    EXPECT_TRUE(KVRuntime::CheckFunctionCanUse(QStringLiteral("02-20")));
    // The part from the caret on holds options and does not count for the lookup, so this is
    // checked as 02-20.
    EXPECT_TRUE(KVRuntime::CheckFunctionCanUse(QStringLiteral("02-20^opt")));
    for (const char* code : {"", "^02-20", "02-21"})
        EXPECT_FALSE(KVRuntime::CheckFunctionCanUse(QString::fromLatin1(code))) << code;
    ASSERT_TRUE(SubApps::SetFuncState(QStringLiteral("02-20"), false, false));
    EXPECT_FALSE(KVRuntime::CheckFunctionCanUse(QStringLiteral("02-20")));
    SubApps::ResetFuncStates();
}

// A refusal names the function by its caption; a function without one, or outside the table, by
// its code.
TEST_F(FuncDispatch, ARefusalNamesTheFunctionByItsCaption)
{
    TFuncConfig help = func("02-30", "WEB", QStringLiteral("https://example.test/help"));
    help.display = QStringLiteral("帮助");
    publish({help, func("02-31", "WEB", QStringLiteral("https://example.test/"))});
    // Options are cut off before the caption is looked up, so 02-30^opt is named like 02-30. 02-31
    // is in the table without a caption, 09-99 is not in it at all.
    const struct
    {
        const char* code;
        const char* said;
    } cases[] = {{"02-30", "您没有该功能点[帮助]的使用权限."},
                 {"02-30^opt", "您没有该功能点[帮助]的使用权限."},
                 {"02-31", "您没有该功能点[02-31]的使用权限."},
                 {"09-99", "您没有该功能点[09-99]的使用权限."}};
    for (const auto& c : cases)
        EXPECT_EQ(KVRuntime::NoPermitText(QString::fromLatin1(c.code)), QString::fromUtf8(c.said))
            << c.code;
    // A run refused for want of the right says the same.
    ASSERT_TRUE(SubApps::SetFuncState(QStringLiteral("02-30"), false, false));
    // The reply is written into the caller's block as UTF-8 and read back up to its terminating
    // zero.
    QByteArray buffer(4096, '\0');
    char* text = buffer.data();
    EXPECT_FALSE(KVRuntime::ExecuteFunc(nullptr, QStringLiteral("02-30"), &text, buffer.size()));
    EXPECT_EQ(
        GetFuncParamsValue(QString::fromUtf8(buffer.constData()), QStringLiteral("ExecuteMsg")),
        QStringLiteral("您没有该功能点[帮助]的使用权限."));
    SubApps::ResetFuncStates();
}

// ExecuteFuncWithBuffer has no url argument, so the address comes back as a url pair inside
// params.
TEST_F(FuncDispatch, BufferCallerReachesConfiguredFunctionsAndGetsTheAddress)
{
    publish({func("02-20", "WEB", QStringLiteral("https://example.test/x"))});
    QString params = QStringLiteral("a=1;");
    EXPECT_TRUE(ExecuteFuncWithBuffer(nullptr, QStringLiteral("02-20"), params));
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("url")), u"https://example.test/x");
}

} // namespace
