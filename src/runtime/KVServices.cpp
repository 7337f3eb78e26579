#include "runtime/KVServices.h"

#include "runtime/KVLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace KVRuntime {
namespace {

class LogFileEnvUpdate final : public IKVEnvUpdate
{
public:
    void Init(const QString& params) override { write(QStringLiteral("Init"), {params}); }
    void Finish() override { write(QStringLiteral("Finish"), {}); }
    void AppStart(const QString& taxpayer, const QString& productCode,
                  const QString& params) override
    {
        write(QStringLiteral("AppStart"), {taxpayer, productCode, params});
    }
    void AppEnd(const QString& taxpayer, const QString& productCode, const QString& params) override
    {
        write(QStringLiteral("AppEnd"), {taxpayer, productCode, params});
    }
    void FuncStart(const QString& taxpayer, const QString& productCode, const QString& params,
                   const QString& funcCode) override
    {
        write(QStringLiteral("FuncStart"), {taxpayer, productCode, params, funcCode});
    }
    void FuncEnd(const QString& taxpayer, const QString& productCode, const QString& params,
                 const QString& funcCode) override
    {
        write(QStringLiteral("FuncEnd"), {taxpayer, productCode, params, funcCode});
    }
    void SendRecord(const QString& taxpayer, const QString& productCode, const QString& event,
                    const QString& request) override
    {
        write(QStringLiteral("SendRecord"), {taxpayer, productCode, event, request});
    }
    // Logged as server, user, port, enabled: port 80 with the proxy on ends the line in 80, a tab
    // and 1.
    void SetProxy(const TEnvUpdateProxy& proxy) override
    {
        write(QStringLiteral("SetProxy"),
              {proxy.server, proxy.user, QString::number(proxy.port),
               proxy.enabled ? QStringLiteral("1") : QStringLiteral("0")});
    }

private:
    // Puts a time stamp and the operation's name before the arguments, tab-separated. The tab
    // after the name is written even when there are no arguments, so Finish leaves a line ending
    // in a tab.
    void write(const QString& operation, const QStringList& arguments)
    {
        const QString file = GetLogFolder() + QStringLiteral("EnvUpdate_") +
                             ChinaNow().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log");
        const QString line = ChinaNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) +
                             operation + u'\t' + arguments.join(u'\t') + QStringLiteral("\r\n");
        // Threads share this one object, so creating the folder and appending happen under the
        // lock and lines stay whole.
        QMutexLocker lock(&m_mutex);
        // Repeated on every call, so a log folder deleted while the program runs is made again.
        QDir().mkpath(GetLogFolder());
        QFile f(file);
        // When the file cannot be opened the line is dropped; the callers return void and learn
        // nothing of it.
        if (f.open(QIODevice::Append | QIODevice::WriteOnly))
            f.write(line.toUtf8());
    }

    QMutex m_mutex;
};

class NoOtherProcess final : public IKVOtherProcess
{
public:
    bool Initialize(const QString& frameCode) override
    {
        return refuse(QStringLiteral("Initialize ") + frameCode);
    }
    void NotifyCompanyChange(const QString&) override
    {
        (void)refuse(QStringLiteral("NotifyCompanyChange"));
    }
    void NotifyShutdown(const QString&) override { (void)refuse(QStringLiteral("NotifyShutdown")); }
    bool GotoPortal(const QString& frameCode, const QString&) override
    {
        return refuse(QStringLiteral("GotoPortal ") + frameCode);
    }

private:
    // Returning false lets the bool methods pass the refusal straight on, while the void ones
    // discard it.
    static bool refuse(const QString& request)
    {
        WriteDebugLog(QStringLiteral("其他进程服务不可用：") + request);
        return false;
    }
};

// A null pointer here means that nothing is installed; the getters decide what that yields.
struct Locator
{
    QMutex mutex;
    std::shared_ptr<IKVEnvUpdate> envUpdate;
    std::shared_ptr<IKVOtherProcess> otherProcess;
    std::shared_ptr<TAbstractSimpleMenuMaker> simpleMenuMaker;
};

// A function-local static is built on first use, under the language's own thread guard, so callers
// do not depend on the order in which global objects are initialised.
Locator& locator()
{
    static Locator instance;
    return instance;
}

IKVEnvUpdate& defaultEnvUpdate()
{
    static LogFileEnvUpdate instance;
    return instance;
}

IKVOtherProcess& defaultOtherProcess()
{
    static NoOtherProcess instance;
    return instance;
}

} // namespace

namespace Services {

IKVEnvUpdate& EnvUpdate()
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    // The reference does not share ownership: an installed object must outlive every use of it,
    // also after a setter has put another in its place.
    return l.envUpdate ? *l.envUpdate : defaultEnvUpdate();
}

IKVOtherProcess& OtherProcess()
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    return l.otherProcess ? *l.otherProcess : defaultOtherProcess();
}

void SetOtherProcess(std::shared_ptr<IKVOtherProcess> service)
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    // If the locator held the last reference to the old object, its destructor runs here with the
    // mutex held. The mutex is not recursive, so such a destructor must not call back into these
    // functions.
    l.otherProcess = std::move(service);
}

TAbstractSimpleMenuMaker* SimpleMenuMaker()
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    return l.simpleMenuMaker.get();
}

void SetSimpleMenuMaker(std::shared_ptr<TAbstractSimpleMenuMaker> maker)
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    l.simpleMenuMaker = std::move(maker);
}

void SetEnvUpdate(std::shared_ptr<IKVEnvUpdate> service)
{
    Locator& l = locator();
    QMutexLocker lock(&l.mutex);
    l.envUpdate = std::move(service);
}

} // namespace Services
} // namespace KVRuntime
