// Work the main window does beside its user interface: the deferred events of the post-login
// start, the per-login worker that registers the message-centre call-backs and fetches the
// unread count, the login parameters handed to the message centre, and the usage reports to
// the environment-update object with the records of sub-applications still in use.
#pragma once

#include "runtime/KVMessageCenter.h"
#include "runtime/KVServices.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;
class QThread;

// Events the post-login start runs at its end, in the order they were added.
class TTriggerEventLst
{
public:
    using TTriggerProc = std::function<void(void* data)>;

    void Add(TTriggerProc proc, void* data);
    void Clear() { m_events.clear(); }
    int Count() const { return int(m_events.size()); }
    // Each event is taken off the list before it runs, so an event that throws never runs a
    // second time; the failure stops the run and the events after it stay for the next one.
    void RunEvents();

private:
    struct TTriggerEvent
    {
        TTriggerProc proc;
        void* data = nullptr;
    };
    std::vector<TTriggerEvent> m_events;
};

// The per-login worker: registers the call-backs and asks once for the number of unread
// messages that need a reminder, then hands that number to `applyCount` on the thread of
// `mainThreadContext` and waits for it. The thread frees itself when done; `applyCount` is
// dropped when the context is gone first.
QThread* StartMessageReminderThread(KVRuntime::IKVMessageCenter& centre,
                                    std::function<void()> registerCallbacks,
                                    QObject* mainThreadContext,
                                    std::function<void(int count)> applyCount);

struct TMessageLoginFacts
{
    QString editionType;  // gsAppVerTypeCode
    QString companyTaxId; // current company "QYSBH"
    QString mainCompany;  // GetCurMainCompany
    QString operatorCode; // "CZY_DM"
    QString sessionToken; // stands in the place of the password
    QString areaCode;
};
// "taxpayerNo", "user", "Password" (the session token), "areaCode", in this order.
QString BuildMessageLoginParams(const TMessageLoginFacts& facts);

// What a usage report needs to know about sub-applications and functions.
struct TUsageFacts
{
    struct TSubApp
    {
        QString version;
        QString caption;
    };
    struct TFuncNode
    {
        QString appCode;
        QString authModule;
        QString funcName;
        QString display;
    };
    std::function<QString()> companyTaxId;
    std::function<QString(const QString& appCode)> productCode;
    // False when no sub-application of that code is known.
    std::function<bool(const QString& appCode, TSubApp& app)> subApp;
    std::function<QString(const QString& key)> funcCodeOfKey;
    std::function<bool(const QString& funcCode, TFuncNode& node)> funcNode;
    // The view module code of the app view entity, empty without one.
    std::function<QString(const QString& appCode, const QString& viewId)> viewModule;
    QString baseProductCode;
    bool onPortableDevice = false;
};

// The usage reports of the portal, its sub-applications and its function pages.
class TUsageReporter
{
public:
    TUsageReporter(bool enabled, TUsageFacts facts);

    bool Enabled() const { return m_enabled; }
    // `Init` with the area code, the updater's start-up record under `recordRoot`, then the
    // network proxy of the user's settings.
    void InitEnvUpdate(const QString& areaCode, const QString& recordRoot);
    // key: a tab key (app code, "|", the rest) or, for an app report, a sub-application code.
    void ReportFuncUsage(const QString& key, bool isEnd, bool isApp);
    // Ends every open record, the latest first.
    void FlushUsageRecords();
    // `Finish` of the updater at the close of the window.
    void FinishEnvUpdate();
    // The next report repeats the portal's own start (re-login).
    void ResetUsageStartFlag() { m_baseStartReported = false; }
    const QStringList& OpenRecords() const { return m_openRecords; }
    // Between two ends: lets the window paint (waits `ms` while pumping the event loop).
    std::function<void(int ms)> pause;

private:
    QString appParams(const QString& appCode) const;
    void appReport(const QString& appCode, const QString& productCode, bool isEnd);

    bool m_enabled;
    TUsageFacts m_facts;
    bool m_baseStartReported = false;
    QStringList m_openRecords;
};

// The updater's start-up record: "<root>/QuenZor/KVEnvUpdate/KVService.cfg", section
// "KVUpdateInfo", key "<root>/QuenZor/EnvUpdate/KVEnvUpdate", value
// "ProductID=07320100010000;updateTime=yyyy-MM-dd HH:mm:ss". The root is a per-user folder
// (the user's configuration folder when empty), never a folder every user can write.
[[nodiscard]] bool WriteEnvUpdateStartupRecord(const QString& root);
