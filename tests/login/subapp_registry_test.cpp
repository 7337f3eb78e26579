// The privilege code's application registry over the runtime's sub-application records.
#include "KVTestSupport.h"

#include "login/f_PrivilegeMgr.h"
#include "login/f_SubAppFunctionRegistry.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(registry.AppCodes(),
              QStringList({QStringLiteral("10100100000001"), QStringLiteral("10100200000001")}));
    EXPECT_EQ(registry.FrameAppCode(), QStringLiteral("10100000000000"));

    TAppFunctions byShortCode;
    TAppFunctions byProduct;
    ASSERT_TRUE(registry.App(QStringLiteral("01001"), byShortCode));
    ASSERT_TRUE(registry.App(QStringLiteral("10100100000001"), byProduct));
    EXPECT_EQ(byShortCode.productCode, byProduct.productCode);
    ASSERT_EQ(byProduct.functions.size(), 2);
    EXPECT_EQ(byProduct.functions[1].code, QStringLiteral("F2"));
    EXPECT_EQ(byProduct.functions[1].display, QStringLiteral("功能F2"));
    EXPECT_EQ(byProduct.functions[1].ptype, QStringLiteral("BUSINESS"));
    EXPECT_EQ(byProduct.functions[1].appVerType, QStringLiteral("10,50"));
    TAppFunctions unknown;
    EXPECT_FALSE(registry.App(QStringLiteral("09999"), unknown));
    EXPECT_FALSE(registry.App(QString(), unknown));
}

TEST_F(SubAppRegistry, FiltersSwitchTheRecordsAndRestoreBringsThemBack)
{
    TPrivilegeMgr privileges(registry);
    privileges.DisableSubAppFuncs(QStringLiteral("10100100000001"));
    for (const char* code : {"F1", "F2"}) {
        const TFuncNode* node = SubApps::GetFuncConfigHash(QLatin1String(code));
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->enabled) << code;
        EXPECT_FALSE(node->visible) << code;
    }
    registry.SetFunctionState(QStringLiteral("01001"), 5, false, false); // out of range: ignored

    registry.SetSubAppPerms(QStringLiteral("10100200000001"), false, false);
    EXPECT_EQ(registry.EnabledAppCodes(), QStringList{QStringLiteral("10100100000001")});

    registry.SetSubAppPerms(QStringLiteral("10100200000001"), false, false);
    registry.RestoreLoadedStates();
    EXPECT_EQ(registry.EnabledAppCodes(), registry.AppCodes())
        << "the application is back as it was before the first change";
    EXPECT_TRUE(SubApps::GetpSubAppInfo(QStringLiteral("01002"))->visible);
    EXPECT_TRUE(SubApps::GetFuncConfigHash(QStringLiteral("F1"))->enabled);
    EXPECT_FALSE(SubApps::GetFuncConfigHash(QStringLiteral("G1"))->enabled)
        << "a function configured off stays off";
}

TEST_F(SubAppRegistry, IsWhatThePrivilegeCodeUsesWhenNoneIsInstalled)
{
    TAppFunctionTable other;
    SetAppFunctionRegistry(&other);
    EXPECT_EQ(AppFunctionRegistry().FrameAppCode(), QString());
    SetAppFunctionRegistry(nullptr);
    EXPECT_EQ(AppFunctionRegistry().FrameAppCode(), QStringLiteral("10100000000000"));
}

} // namespace
