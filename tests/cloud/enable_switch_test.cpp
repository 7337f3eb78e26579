// The switch that decides whether cloud backup may be used: groups of strategy bits over the
// facts of the installation, with a strategy id nobody implements.
#include "KVModulesLibrary.h"
#include "cloud/CloudEnableSwitch.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace enable_switch_test {

using namespace Cloud;

namespace {

// The defaults let a case's brace list stop early: {"", "1"} leaves the portal without a value, no
// qdk flag set and an empty channel. An absent portal value is distinct from an empty one.
struct Installation
{
    QString condition = {}, enableCloud = {};
    std::optional<QString> portalEnableCloud = std::nullopt;
    bool qdk = false, qdk4 = false, qdk5 = false;
    QString channel = {};
};

// Each answer captures its own copy of setup, so a temporary may be passed in. The log is captured
// by reference and must outlive the returned facts.
CloudEnableFacts FactsOf(const Installation& setup, QStringList& log)
{
    CloudEnableFacts facts;
    facts.sysConfig = [setup](const QString& key) {
        // Any key but the condition's is answered with enableCloud, so these cases do not pin the
        // name of the other key.
        return key == QLatin1String("CloudEnableCondition") ? setup.condition : setup.enableCloud;
    };
    facts.microPortalEnableCloud = [setup] { return setup.portalEnableCloud; };
    facts.runsAtQdk = [setup] { return setup.qdk; };
    facts.runsAtQdk4 = [setup] { return setup.qdk4; };
    facts.runsAtQdk5 = [setup] { return setup.qdk5; };
    facts.channelId = [setup] { return setup.channel; };
    facts.currentNsrsbh = [] { return QStringLiteral("CURRENT"); };
    facts.debugLog = [&log](const QString& line) { log << line; };
    return facts;
}

TEST(CloudEnableSwitch, GroupsOfStrategiesDecide)
{
    // A bar separates groups and one passing group is enough; within a group the bits are added
    // and each must pass. So "6" (2 + 4) fails without a qdk, "6|2" passes through its second
    // group, and "65" (64 + 1) needs both the channel and EnableCloud "1". A portal value, when
    // present, outweighs EnableCloud.
    const struct
    {
        Installation setup;
        QString params;
        bool expected;
    } cases[] = {
        {{"", "1"}, "", true},
        {{"", "true"}, "", false},
        {{"", "1", QString("0")}, "", false},
        {{"", "0", QString("")}, "", false},
        {{"", "0", QString("1")}, "", true},
        {{"6", "1"}, "", false},
        {{"6|2", "1"}, "", true},
        {{"x", "1"}, "", true},
        {{"4", "0", std::nullopt, true, false, false}, "CheckRunAtQdk5=1;", false},
        {{"4", "0", std::nullopt, false, false, true}, "CheckRunAtQdk5=1;", true},
        {{"4", "0", std::nullopt, true, true, false}, "CheckRunAtQdk4=1;", true},
        {{"65", "1", std::nullopt, false, false, false, "ZS"}, "", true},
        {{"65", "1", std::nullopt, false, false, false, "zx"}, "", false},
        {{"65", "0", std::nullopt, false, false, false, "zs"}, "", false},
    };
    for (const auto& c : cases) {
        QStringList log;
        EXPECT_EQ(IsQuenzorCloudEnable("N1", c.params, FactsOf(c.setup, log)), c.expected)
            << c.setup.condition.toStdString() << " " << c.params.toStdString();
        // A failed ASSERT leaves the test, so log[0] is not read from an empty list.
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0], QStringLiteral("IsQuenzorCloudEnable Result:[%1],Nsrsbh:[N1], "
                                         "QuenzorCloudEnableCondition:[%2] ")
                              .arg(c.expected ? "True" : "False", c.setup.condition));
    }
}

TEST(CloudEnableSwitch, AMissingStrategyEndsItsGroupAndIsLogged)
{
    QStringList log;
    // Nothing ran before 128 was found missing, so the group has no passing result to keep. The
    // log holds the missing id first and the usual result line second.
    EXPECT_FALSE(IsQuenzorCloudEnable("", "", FactsOf({"128", "1"}, log)));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("未实现服务类ID：128,对应的云备份开关实现类！，请检查。"));
    EXPECT_TRUE(log[1].contains("Nsrsbh:[]"));

    // The group's result is that of the last test run before the missing one.
    log.clear();
    // 129 is 128 + 1: strategy 1 passes on EnableCloud "1", then 128 is missing and the group ends
    // with that pass.
    EXPECT_TRUE(IsQuenzorCloudEnable("", "", FactsOf({"129", "1"}, log)));
    EXPECT_EQ(log.size(), 2);

    // A first group that passes decides before the missing strategy is looked up.
    log.clear();
    EXPECT_TRUE(IsQuenzorCloudEnable("N", "", FactsOf({"3|128", "1"}, log)));
    EXPECT_EQ(log.size(), 1);

    // A registered id is not replaced.
    CloudEnableFactory factory;
    // Passing whatever the facts say makes it visible in the result which strategy the factory
    // built.
    struct Always final : CloudEnableStrategy
    {
        bool test(const CloudEnableFacts&, const QString&, const QString&) const override
        {
            return true;
        }
    };
    // Id 1 is already taken, so this must have no effect: with EnableCloud "0" the built-in
    // strategy answers false where Always would answer true. Id 128 is free and is accepted.
    factory.registerStrategy(1, [] { return std::make_unique<Always>(); });
    factory.registerStrategy(128, [] { return std::make_unique<Always>(); });
    log.clear();
    EXPECT_FALSE(IsQuenzorCloudEnable("", "", FactsOf({"1", "0"}, log), factory));
    EXPECT_TRUE(IsQuenzorCloudEnable("", "", FactsOf({"128", "0"}, log), factory));
}

} // namespace

TEST(CloudEnableSwitch, ModulesLibraryExportDecidesFromTheInstallationsConfiguration)
{
    KVTest::TempInstallation install;
    const KVTest::ModulesLibrary modules;
    using Export = bool(const char*, const char* const*);
    Export* isEnabled = modules.entry<Export>("IsQuenzorCloudEnable");
    ASSERT_TRUE(isEnabled);
    const QByteArray params = "x=1;";
    const char* text = params.constData();
    // The file is rewritten between calls into the same loaded library, so the second result is
    // right only if the export reads the setting again.
    for (const auto& [enableCloud, expected] : {std::pair{"1", true}, {"0", false}}) {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("EnableCloud"), QLatin1String(enableCloud)));
        EXPECT_EQ(isEnabled("91330100MA2AAAAA1X", &text), expected) << enableCloud;
    }
    // The loop left EnableCloud at "0", which is why false is expected; null arguments only have
    // to be tolerated.
    EXPECT_FALSE(isEnabled(nullptr, nullptr)) << "no taxpayer, no parameters, cloud switched off";
    EXPECT_STREQ(text, "x=1;");
}

} // namespace enable_switch_test
