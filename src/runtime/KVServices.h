// The runtime's replaceable services, reached through one locator that the programs set at
// start-up and tests swap for recording fakes: the environment-update object (usage reports,
// the updater's proxy) and the clock (wall time in China Standard Time, monotonic time).
#pragma once

#include "platform/KVExport.h"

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

// Time for countdowns, date rules and server-time checks.
class IKVClock
{
public:
    virtual ~IKVClock() = default;
    virtual QDateTime nowUtc() const = 0;
    // Milliseconds of a clock that never goes back.
    virtual qint64 monotonicMs() const = 0;
};

// Wall time in China Standard Time (UTC+8), whatever the machine's time zone.
KVRT_API QDateTime ChinaTime(const QDateTime& utc);
KVRT_API QDateTime ChinaNow();

namespace Services {

// Never null: the default updater appends each call as one line to Log/EnvUpdate_yyyyMM.log
// (no secret is written: the proxy password is left out); the default clock is the system's.
KVRT_API IKVEnvUpdate& EnvUpdate();
KVRT_API IKVClock& Clock();

// Replace a service; nullptr restores the default. The caller keeps the object alive until it
// is replaced again.
KVRT_API void SetEnvUpdate(std::shared_ptr<IKVEnvUpdate> service);
KVRT_API void SetClock(std::shared_ptr<IKVClock> service);

} // namespace Services
} // namespace KVRuntime
