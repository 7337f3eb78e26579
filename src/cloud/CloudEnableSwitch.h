// Whether cloud backup may be used for a company: a configurable condition over named tests
// (strategies), each identified by one bit. The condition "CloudEnableCondition" of the system
// configuration lists alternative groups separated by "|"; each group's set bits name the tests
// that must all pass.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Cloud {

// What the tests look at, given by the host so that the decision stays a pure function.
struct CloudEnableFacts
{
    // The system configuration's "SysCofig" value of a key ("" when absent).
    std::function<QString(const QString& key)> sysConfig;
    // The micro-portal's own "EnableCloud" value when its configuration file has the key.
    std::function<std::optional<QString>()> microPortalEnableCloud;
    std::function<bool()> runsAtQdk, runsAtQdk4, runsAtQdk5;
    // The main frame's "VOVI_ChannelID".
    std::function<QString()> channelId;
    // The current company's taxpayer number.
    std::function<QString()> currentNsrsbh;
    std::function<void(const QString&)> debugLog;
};

class CloudEnableStrategy
{
public:
    virtual ~CloudEnableStrategy() = default;
    virtual bool test(const CloudEnableFacts& facts, const QString& nsrsbh,
                      const QString& params) const = 0;
};

// The registry of strategies by id; the four built-in ones (1, 2, 4, 64) are registered at
// creation. Registering an id that is present changes nothing.
class CloudEnableFactory
{
public:
    using Creator = std::function<std::unique_ptr<CloudEnableStrategy>()>;
    static CloudEnableFactory& instance();
    CloudEnableFactory();

    void registerStrategy(int id, Creator creator);
    std::unique_ptr<CloudEnableStrategy> create(int id) const;

private:
    std::map<int, Creator> m_creators;
};

// The decision; writes its one debug line.
bool IsQuenzorCloudEnable(const QString& nsrsbh, const QString& params,
                          const CloudEnableFacts& facts,
                          const CloudEnableFactory& factory = CloudEnableFactory::instance());

// Facts read from the running installation.
CloudEnableFacts InstallationCloudEnableFacts();

} // namespace Cloud
