// The runtime's replaceable services, reached through one locator that the programs set at
// start-up and tests swap for recording fakes: the environment-update object (usage reports,
// the updater's proxy), the other-process object (the daemon that links the portals of the
// frame codes), the portal's simple-menu maker, and the clock (runtime/KVClock.h).
#pragma once

#include "platform/KVExport.h"
#include "runtime/KVClock.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace KVRuntime {

// Proxy settings handed to the environment updater.
struct TEnvUpdateProxy
{
    QString server;
    QString user;
    QString password;
    bool authenticate = false;
    bool enabled = false;
    int port = 80;
    int mode = 0;
};

// The environment-update object of the run-time package. Strings are parameter texts or plain
// values; how and when the records travel on is the object's own business.
class IKVEnvUpdate
{
public:
    virtual ~IKVEnvUpdate() = default;
    // Start of usage reporting; params holds "AreaCode".
    virtual void Init(const QString& params) = 0;
    virtual void Finish() = 0;
    virtual void AppStart(const QString& taxpayer, const QString& productCode,
                          const QString& params) = 0;
    virtual void AppEnd(const QString& taxpayer, const QString& productCode,
                        const QString& params) = 0;
    virtual void FuncStart(const QString& taxpayer, const QString& productCode,
                           const QString& params, const QString& funcCode) = 0;
    virtual void FuncEnd(const QString& taxpayer, const QString& productCode, const QString& params,
                         const QString& funcCode) = 0;
    // One usage-statistics record: taxpayer, base product code, event (first item key), request.
    virtual void SendRecord(const QString& taxpayer, const QString& productCode,
                            const QString& event, const QString& request) = 0;
    virtual void SetProxy(const TEnvUpdateProxy& proxy) = 0;
};

// The other-process object: the daemon beside the portals of the installation's frame codes.
// The portal announces itself at start-up, tells of its company changes and of its close, and
// asks for the portal of another frame code; how the daemon spreads the news is its own
// business.
class IKVOtherProcess
{
public:
    virtual ~IKVOtherProcess() = default;
    // The portal of this frame code has started; false when the daemon cannot be reached.
    virtual bool Initialize(const QString& frameCode) = 0;
    virtual void NotifyCompanyChange(const QString& text) = 0;
    virtual void NotifyShutdown(const QString& text) = 0;
    // Brings the portal of the frame code to the front, starting it when none runs; a non-empty
    // parameter string names the function it opens. False when the request was not taken.
    virtual bool GotoPortal(const QString& frameCode, const QString& params) = 0;
};

// A view's menu, or the navigation channels, as a flat JSON array for callers outside the
// portal; the portal makes the one maker of the process.
class TAbstractSimpleMenuMaker
{
public:
    virtual ~TAbstractSimpleMenuMaker() = default;
    // "[]" when the application or its view is unknown.
    virtual void MakeSimpleMenu(const QString& appCode, const QString& viewId, QString& json) = 0;
    // False when no navigation bar has channels.
    virtual bool MakeNavChannelsJson(QString& json) = 0;
};

namespace Services {

// Never null: the default updater appends each call as one line to Log/EnvUpdate_yyyyMM.log
// (no secret is written: the proxy password is left out).
KVRT_API IKVEnvUpdate& EnvUpdate();
// Never null: without the portal's daemon every request is refused and written to the debug
// log.
KVRT_API IKVOtherProcess& OtherProcess();
// nullptr until the portal made its maker.
KVRT_API TAbstractSimpleMenuMaker* SimpleMenuMaker();

// Replace a service; nullptr restores the default. The caller keeps the object alive until it
// is replaced again.
KVRT_API void SetEnvUpdate(std::shared_ptr<IKVEnvUpdate> service);
KVRT_API void SetOtherProcess(std::shared_ptr<IKVOtherProcess> service);
KVRT_API void SetSimpleMenuMaker(std::shared_ptr<TAbstractSimpleMenuMaker> maker);

} // namespace Services
} // namespace KVRuntime
