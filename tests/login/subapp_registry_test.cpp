// The privilege code's application registry over the runtime's sub-application records.
#include "KVTestSupport.h"
#include "SubAppFiles.h"

#include "login/f_PrivilegeAssignForm.h"
#include "login/f_PrivilegeMgr.h"
#include "login/f_SubAppFunctionRegistry.h"
#include "runtime/KVSubApps.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The current and the configured state get the same value, so a function built with enabled false,
// like G1 below, starts out switched off in both. Its caption is the code behind a fixed prefix,
// which lets tests derive the expected caption: F2 gives 功能F2.
TFuncConfig function(const char* code, const char* ptype, bool enabled = true)
{
    TFuncConfig f;
    f.funcCode = QLatin1String(code);
    f.display = QStringLiteral("功能") + f.funcCode;
    f.ptype = QLatin1String(ptype);
    f.appVerType = QStringLiteral("10,50");
    f.enabled = f.configuredEnabled = enabled;
    f.visible = f.configuredVisible = true;
    return f;
}

// The record goes in first and its functions are published afterwards under the product code, not
// the short code. With frame set, the record is stored as the main frame's instead of being
// registered as an application. A failed assertion returns from this helper only, but when it is
// called from SetUp googletest then skips the test body.
void addApp(const char* product, const char* shortCode, std::vector<TFuncConfig> funcs,
            bool frame = false)
{
    TSubAppInfo info;
    info.code = QLatin1String(product);
    info.shortCode = QLatin1String(shortCode);
    info.enabled = info.visible = true;
    if (frame)
        SubApps::SetMainFrameInfo(info);
    else
        SubApps::RegisterSubApp(info);
    ASSERT_TRUE(SubApps::PublishFuncConfigs(info.code, std::move(funcs)));
}

// The records live in the static SubApps store, not in the fixture, so each test refills the store
// and empties it again. The registry member is given no data: whatever it returns was read from
// that store.
class SubAppRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addApp("10100000000000", "A01", {function("M1", "SYSTEM")}, true);
        addApp("10100100000001", "01001", {function("F1", "SYSTEM"), function("F2", "BUSINESS")});
        addApp("10100200000001", "01002", {function("G1", "SYSTEM", false)});
        SubApps::SetBaseApp(QStringLiteral("10100100000001"), QStringLiteral("10100100000001"));
    }
    void TearDown() override { SubApps::Clear(); }

    TSubAppFunctionRegistry registry;
};

TEST_F(SubAppRegistry, ReadsTheRecordsTheContainerPublished)
{
    // The frame is missing from the application list although it has a record and a function of
    // its own; it is reached through FrameAppCode alone.
    EXPECT_EQ(registry.AppCodes(),
              QStringList({QStringLiteral("10100100000001"), QStringLiteral("10100200000001")}));
    EXPECT_EQ(registry.FrameAppCode(), QStringLiteral("10100000000000"));

    TAppFunctions byShortCode;
    TAppFunctions byProduct;
    // A short code and a product code lead to the same application, so callers may pass either.
    ASSERT_TRUE(registry.App(QStringLiteral("01001"), byShortCode));
    ASSERT_TRUE(registry.App(QStringLiteral("10100100000001"), byProduct));
    EXPECT_EQ(byShortCode.productCode, byProduct.productCode);
    // This has to be an ASSERT, because the next lines index the second function.
    ASSERT_EQ(byProduct.functions.size(), 2);
    EXPECT_EQ(byProduct.functions[1].code, QStringLiteral("F2"));
    EXPECT_EQ(byProduct.functions[1].display, QStringLiteral("功能F2"));
    EXPECT_EQ(byProduct.functions[1].ptype, QStringLiteral("BUSINESS"));
    EXPECT_EQ(byProduct.functions[1].appVerType, QStringLiteral("10,50"));
    // Unknown and empty codes are answered with false, so a caller has to check the result before
    // using the output.
    TAppFunctions unknown;
    EXPECT_FALSE(registry.App(QStringLiteral("09999"), unknown));
    EXPECT_FALSE(registry.App(QString(), unknown));
}

TEST_F(SubAppRegistry, FiltersSwitchTheRecordsAndRestoreBringsThemBack)
{
    TPrivilegeMgr privileges(registry);
    // The effect is read back through SubApps instead of the registry, which shows that the shared
    // records themselves were changed and not a copy.
    privileges.DisableSubAppFuncs(QStringLiteral("10100100000001"));
    for (const char* code : {"F1", "F2"}) {
        const TFuncNode* node = SubApps::GetFuncConfigHash(QLatin1String(code));
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->enabled) << code;
        EXPECT_FALSE(node->visible) << code;
    }
    // The application has two functions, at indexes 0 and 1, so index 5 hits neither.
    registry.SetFunctionState(QStringLiteral("01001"), 5, false, false); // out of range: ignored

    // Only the second application drops out. The first stays enabled even though both of its
    // functions were switched off above: application and function states are separate.
    registry.SetSubAppPerms(QStringLiteral("10100200000001"), false, false);
    EXPECT_EQ(registry.EnabledAppCodes(), QStringList{QStringLiteral("10100100000001")});

    // The application is already off when this repeats the change. If the state to restore were
    // saved again here, the saved value would be "off" and the restore below would leave the
    // application disabled.
    registry.SetSubAppPerms(QStringLiteral("10100200000001"), false, false);
    registry.RestoreLoadedStates();
    EXPECT_EQ(registry.EnabledAppCodes(), registry.AppCodes())
        << "the application is back as it was before the first change";
    EXPECT_TRUE(SubApps::GetpSubAppInfo(QStringLiteral("01002"))->visible);
    EXPECT_TRUE(SubApps::GetFuncConfigHash(QStringLiteral("F1"))->enabled);
    // Restoring returns to the loaded state rather than enabling everything; G1 was loaded with
    // enabled false.
    EXPECT_FALSE(SubApps::GetFuncConfigHash(QStringLiteral("G1"))->enabled)
        << "a function configured off stays off";
}

TEST_F(SubAppRegistry, IsWhatThePrivilegeCodeUsesWhenNoneIsInstalled)
{
    TAppFunctionTable other;
    SetAppFunctionRegistry(&other);
    EXPECT_EQ(AppFunctionRegistry().FrameAppCode(), QString());
    // Passing null brings back the default registry, which reads the SubApps records. It also
    // drops the pointer to the local table before that table goes out of scope.
    SetAppFunctionRegistry(nullptr);
    EXPECT_EQ(AppFunctionRegistry().FrameAppCode(), QStringLiteral("10100000000000"));
}

// The container leaves an application's list empty when it did not load its functions; the
// privilege tree then reads the application's function file itself.
TEST_F(SubAppRegistry, TreeReadsTheFunctionFileOfAnAppWithoutLoadedFunctions)
{
    using KVTest::XmlFields;
    // Inside this test the lambda hides the file's function() helper. It yields the XML attributes
    // of one function entry, not a TFuncConfig.
    const auto function = [](const char* code, const char* display, const char* editions) {
        return XmlFields{{"CODE", QLatin1String(code)},
                         {"DISPLAY", QString::fromUtf8(display)},
                         {"PTYPE", "system"},
                         {"APPVERTYPE", QLatin1String(editions)},
                         {"ENABLE", "true"},
                         {"VISIBLE", "true"}};
    };
    // Each case is checked for edition 10. In the first, H1 has no edition list and is shown, H4
    // lists 10 and is shown, H2 lists only 100, which must not match as a prefix, and H3 is
    // dropped for its caption "-". In the second, a repeated code leaves the application without
    // any nodes, not just without the duplicate.
    const struct
    {
        const char* name;
        bool written;
        QList<XmlFields> functions;
        QStringList shown; // code:caption of the app's nodes
    } cases[] = {
        {"functions of this edition, captions trimmed",
         true,
         {function("H1", " 开票 ", ""), function("H2", "代理", "100"), function("H3", "-", ""),
          function("H4", "申报", "10,50")},
         {"H1:开票", "H4:申报"}},
        {"a repeated code", true, {function("H1", "开票", ""), function("H1", "申报", "")}, {}},
        {"no file", false, {}, {}},
    };
    KVTest::TempInstallation install;
    TSubAppInfo info;
    info.code = QStringLiteral("10100300000001");
    info.shortCode = QStringLiteral("01003");
    info.name = QStringLiteral("发票");
    info.path = install.file(QStringLiteral("Apps/Invoice/"));
    // The configured path uses a backslash while the file is written under forward slashes, so the
    // lookup has to convert the separator.
    info.funConfig = QStringLiteral("Config\\Funcs.xml");
    info.enabled = info.visible = true;
    // No functions are published for this application, and the empty list is what sends the tree
    // to the file.
    SubApps::RegisterSubApp(info);
    // An app whose functions were loaded keeps them whatever its file holds.
    TSubAppInfo* loaded = SubApps::EditSubAppInfo(QStringLiteral("10100100000001"));
    // Both applications now point at the same file. If the loaded one were read from it too, H
    // codes would appear in place of F1 and F2.
    loaded->path = info.path;
    loaded->funConfig = info.funConfig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = install.file(QStringLiteral("Apps/Invoice/Config/Funcs.xml"));
        // The previous case's file must go first, or the "no file" case would still find it.
        QFile::remove(file);
        if (c.written) {
            ASSERT_TRUE(KVTest::writeFuncFile(file, c.functions));
        }

        const QList<TAppFuncNode> tree = BuildAppFuncTree(registry, QStringLiteral("10"));
        const auto app = std::find_if(tree.begin(), tree.end(), [&](const TAppFuncNode& node) {
            return node.code == info.code;
        });
        ASSERT_NE(app, tree.end()) << "the app is shown even without functions";
        // Children are collected from every node with this code, so an application listed twice
        // would show its functions twice.
        const auto shownOf = [&tree](const QString& code) {
            QStringList shown;
            for (const TAppFuncNode& node : tree) {
                for (const TAppFuncNode& child : node.children) {
                    if (node.code == code)
                        shown << child.code + u':' + child.caption;
                }
            }
            return shown;
        };
        EXPECT_EQ(shownOf(info.code), c.shown);
        EXPECT_EQ(shownOf(QStringLiteral("10100100000001")),
                  QStringList({QStringLiteral("F1:功能F1"), QStringLiteral("F2:功能F2")}));
    }
}

// The container names the base application by its short code; when that is the frame's own
// record, the privilege tree still shows each application once, the frame's first.
TEST_F(SubAppRegistry, TreeShowsTheFrameOnceWhenItIsTheBaseApplication)
{
    // The frame is now reachable both as the frame and as the base application. Without the check
    // for this, its code would appear twice in the list below.
    SubApps::SetBaseApp(QStringLiteral("A01"), QStringLiteral("10100000000000"));
    QStringList apps;
    for (const TAppFuncNode& app : BuildAppFuncTree(registry, QStringLiteral("10")))
        apps << app.code;
    EXPECT_EQ(apps, QStringList({QStringLiteral("10100000000000"), QStringLiteral("10100100000001"),
                                 QStringLiteral("10100200000001")}));
}

} // namespace
