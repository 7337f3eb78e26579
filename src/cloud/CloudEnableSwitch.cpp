/*
 * Evaluates the configured condition text against a set of facts and answers whether cloud backup
 * is on. The text is split into groups, each group's bits are turned into test objects by the
 * factory, and the first group that passes settles the answer. The tests see the installation only
 * through the callbacks in the facts, so a caller can supply other facts or another factory.
 */
#include "CloudEnableSwitch.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_PortableDevice.h"

#include <QStringList>

namespace Cloud {

namespace {

class ConfigSwitch final : public CloudEnableStrategy
{
public:
    bool test(const CloudEnableFacts& facts, const QString&, const QString&) const override
    {
        // A value from the micro-portal decides alone: an empty text or "0" there switches the
        // test off even when the system configuration says "1". The system configuration counts
        // only when the portal has no such key.
        if (const std::optional<QString> own = facts.microPortalEnableCloud())
            return *own == QLatin1String("1");
        return facts.sysConfig(QStringLiteral("EnableCloud")) == QLatin1String("1");
    }
};

class LocalUser final : public CloudEnableStrategy
{
public:
    bool test(const CloudEnableFacts& facts, const QString&, const QString&) const override
    {
        return !facts.runsAtQdk();
    }
};

class QdkUser final : public CloudEnableStrategy
{
public:
    bool test(const CloudEnableFacts& facts, const QString&, const QString& params) const override
    {
        // The fifth-generation check is read first, so it wins when the parameters set both.
        // Without either, a device of any generation passes.
        if (GetFuncParamsValue(params, QStringLiteral("CheckRunAtQdk5")) == QLatin1String("1"))
            return facts.runsAtQdk5();
        if (GetFuncParamsValue(params, QStringLiteral("CheckRunAtQdk4")) == QLatin1String("1"))
            return facts.runsAtQdk4();
        return facts.runsAtQdk();
    }
};

class Lorv final : public CloudEnableStrategy
{
public:
    bool test(const CloudEnableFacts& facts, const QString&, const QString&) const override
    {
        return facts.channelId().compare(QLatin1String("zs"), Qt::CaseInsensitive) == 0;
    }
};

template <typename T> CloudEnableFactory::Creator Make()
{
    return [] { return std::make_unique<T>(); };
}

// The result of one group: false at the first failing test; a missing strategy ends the group
// with the result of the last test run in it.
bool TestGroup(int bits, const CloudEnableFacts& facts, const QString& nsrsbh,
               const QString& params, const CloudEnableFactory& factory)
{
    // Starting from false makes a number without usable bits, such as 0 or a negative one, fail
    // its group.
    bool result = false;
    // The 64-bit counter lets the loop end for the largest int: it steps to 2^31, which exceeds
    // the limit, where an int would overflow. For 5 the tests with ids 1 and 4 run, in that order.
    for (qint64 bit = 1; bit <= bits; bit <<= 1) {
        if ((bits & bit) == 0)
            continue;
        const auto strategy = factory.create(static_cast<int>(bit));
        if (!strategy) {
            facts.debugLog(
                QStringLiteral("未实现服务类ID：%1,对应的云备份开关实现类！，请检查。").arg(bit));
            // With the built-in registry, 9 runs test 1 and then finds nothing for 8, so a passed
            // test 1 still yields true, while 8 alone yields false.
            return result;
        }
        result = strategy->test(facts, nsrsbh, params);
        if (!result)
            return false;
    }
    return result;
}

} // namespace

CloudEnableFactory& CloudEnableFactory::instance()
{
    static CloudEnableFactory factory;
    return factory;
}

CloudEnableFactory::CloudEnableFactory()
{
    registerStrategy(1, Make<ConfigSwitch>());
    registerStrategy(2, Make<LocalUser>());
    registerStrategy(4, Make<QdkUser>());
    registerStrategy(64, Make<Lorv>());
}

void CloudEnableFactory::registerStrategy(int id, Creator creator)
{
    m_creators.emplace(id, std::move(creator));
}

std::unique_ptr<CloudEnableStrategy> CloudEnableFactory::create(int id) const
{
    const auto it = m_creators.find(id);
    return it == m_creators.end() ? nullptr : it->second();
}

bool IsQuenzorCloudEnable(const QString& nsrsbh, const QString& params,
                          const CloudEnableFacts& facts, const CloudEnableFactory& factory)
{
    const QString condition = facts.sysConfig(QStringLiteral("CloudEnableCondition"));
    const QString company = nsrsbh.isEmpty() ? facts.currentNsrsbh() : nsrsbh;
    // A condition of "3|64" gives two alternatives: tests 1 and 2 together, or test 64. An empty
    // condition falls back to group 1, but one made only of separators leaves no group and the
    // answer is false.
    QStringList groups = condition.split(u'|', Qt::SkipEmptyParts);
    if (condition.isEmpty())
        groups = {QStringLiteral("1")};
    bool result = false;
    for (const QString& group : groups) {
        bool ok = false;
        int bits = group.trimmed().toInt(&ok);
        // A group that is no number is treated as 1, the plain configuration switch.
        if (!ok)
            bits = 1;
        if (TestGroup(bits, facts, company, params, factory)) {
            result = true;
            break;
        }
    }
    facts.debugLog(
        QStringLiteral("IsQuenzorCloudEnable Result:[%1],Nsrsbh:[%2], "
                       "QuenzorCloudEnableCondition:[%3] ")
            .arg(result ? QStringLiteral("True") : QStringLiteral("False"), nsrsbh, condition));
    return result;
}

CloudEnableFacts InstallationCloudEnableFacts()
{
    // Each callback queries the installation when it is called, so a later test sees the state of
    // that moment and not of the time the facts were built.
    CloudEnableFacts facts;
    facts.sysConfig = [](const QString& key) {
        return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), key);
    };
    facts.microPortalEnableCloud = []() -> std::optional<QString> {
        const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
        if (!portal)
            return std::nullopt;
        // Two different defaults tell a present key (even an empty one) from a missing one.
        auto read = [portal](const QString& fallback) {
            return SubApps::GetSubAppSysConfigParam(portal->code, QStringLiteral("SysCofig"),
                                                    QStringLiteral("EnableCloud"), fallback);
        };
        const QString first = read(QStringLiteral("\x01"));
        // The second read happens only when the first returned its marker. A stored value that
        // equals the first marker comes back unchanged from the second read and so still counts as
        // present.
        if (first == QLatin1String("\x01") && read(QStringLiteral("\x02")) == QLatin1String("\x02"))
            return std::nullopt;
        return first;
    };
    // The suite's device service: devices are of the fourth or the fifth generation.
    facts.runsAtQdk = [] { return IsRunningFromDevice(); };
    facts.runsAtQdk4 = [] { return IsRunningFromDevice() && !ISRunAtQDK5(); };
    facts.runsAtQdk5 = [] { return ISRunAtQDK5(); };
    facts.channelId = [] {
        const TDataVO* frame = KVRuntime::GetMainFrameDataVO();
        // Without a main frame the channel is empty, which makes the channel test fail.
        return frame ? frame->getStringParameter(QStringLiteral("VOVI_ChannelID")) : QString();
    };
    facts.currentNsrsbh = [] {
        const TDataVO* company = KVRuntime::GetCompanyInfoVO();
        return company ? company->getStringParameter(QStringLiteral("QYSBH")) : QString();
    };
    facts.debugLog = [](const QString& line) { KVRuntime::WriteDebugLog(line); };
    return facts;
}

} // namespace Cloud
