#include "mainwindow/f_MainFrameBackground.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrame.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <exception>

namespace {

QString usageRecord(const QString& taxId, const QString& productCode, const QString& params)
{
    QString record;
    AppendFuncParam(record, "qysbh", taxId);
    AppendFuncParam(record, "productcode", productCode);
    AppendFuncParam(record, "params", params);
    return record;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The function's answer, or the fallback when it is not set.
template <typename Fn, typename T, typename... Args>
T callOr(const Fn& fn, T fallback, const Args&... args)
{
    return fn ? fn(args...) : fallback;
}

} // namespace

// ---- Deferred events ----

void TTriggerEventLst::Add(TTriggerProc proc, void* data)
{
    m_events.push_back({std::move(proc), data});
}

void TTriggerEventLst::RunEvents()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TTriggerEventLst.RunEvents "));
    try {
        while (!m_events.empty()) {
            const TTriggerEvent event = m_events.front();
            m_events.erase(m_events.begin());
            if (event.proc)
                event.proc(event.data);
        }
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("TTriggerEventLst.RunEvents err :") +
                                 QString::fromUtf8(error.what()));
    } catch (...) {
        KVRuntime::WriteDebugLog(QStringLiteral("TTriggerEventLst.RunEvents err :unknown"));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TTriggerEventLst.RunEvents"));
}

// ---- The per-login worker ----

QThread* StartMessageReminderThread(KVRuntime::IKVMessageCenter& centre,
                                    std::function<void()> registerCallbacks,
                                    QObject* mainThreadContext,
                                    std::function<void(int count)> applyCount)
{
    QPointer<QObject> context(mainThreadContext);
    QThread* thread = QThread::create([&centre, registerCallbacks = std::move(registerCallbacks),
                                       context, applyCount = std::move(applyCount)] {
        if (registerCallbacks)
            registerCallbacks();
        const int count = centre.QueryCount(QStringLiteral("readState=0;needRemind=1;"));
        if (!context || !applyCount)
            return;
        // Waits for the main thread; the call is dropped (and the wait released) when the
        // context goes first.
        QMetaObject::invokeMethod(
            context.data(), [applyCount, count] { applyCount(count); },
            Qt::BlockingQueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

QString BuildMessageLoginParams(const TMessageLoginFacts& facts)
{
    QString taxpayer = facts.mainCompany;
    if (facts.editionType == u"50")
        taxpayer = facts.companyTaxId;
    else if (facts.editionType == u"100" && !facts.companyTaxId.isEmpty())
        taxpayer = facts.companyTaxId;
    QString params;
    AppendFuncParam(params, "taxpayerNo", taxpayer);
    AppendFuncParam(params, "user", facts.operatorCode);
    AppendFuncParam(params, "Password", facts.sessionToken);
    AppendFuncParam(params, "areaCode", facts.areaCode);
    return params;
}

// ---- Usage reports ----

TUsageReporter::TUsageReporter(bool enabled, TUsageFacts facts)
    : m_enabled(enabled), m_facts(std::move(facts))
{
}

void TUsageReporter::InitEnvUpdate(const QString& areaCode, const QString& recordRoot)
{
    if (!m_enabled)
        return;
    QString params;
    AppendFuncParam(params, "AreaCode", areaCode);
    KVRuntime::Services::EnvUpdate().Init(params);
    if (!WriteEnvUpdateStartupRecord(recordRoot))
        KVRuntime::WriteDebugLog(
            QStringLiteral("WriteKVServiceStartUpKvEnvUpdate 写文件出现异常, err :") + recordRoot);
    Tfrm_MainFrame::PushProxyToEnvUpdate();
}

void TUsageReporter::FinishEnvUpdate()
{
    if (m_enabled)
        KVRuntime::Services::EnvUpdate().Finish();
}

QString TUsageReporter::appParams(const QString& appCode) const
{
    TUsageFacts::TSubApp app;
    if (m_facts.subApp)
        m_facts.subApp(appCode, app);
    QString params;
    AppendFuncParam(params, "subAppCode", appCode);
    AppendFuncParam(params, "AppVer", app.version);
    AppendFuncParam(params, "ProductCaption", app.caption);
    AppendFuncParam(params, "IsOnQdk", boolText(m_facts.onPortableDevice));
    return params;
}

void TUsageReporter::appReport(const QString& appCode, const QString& productCode, bool isEnd)
{
    KVRuntime::IKVEnvUpdate& env = KVRuntime::Services::EnvUpdate();
    const QString taxId = callOr(m_facts.companyTaxId, QString());
    const QString params = appParams(appCode);
    const QString record = usageRecord(taxId, productCode, params);
    if (isEnd) {
        env.AppEnd(taxId, productCode, params);
        for (int i = 0; i < m_openRecords.size(); ++i)
            if (m_openRecords[i].compare(record, Qt::CaseInsensitive) == 0) {
                m_openRecords.removeAt(i);
                break;
            }
    } else {
        env.AppStart(taxId, productCode, params);
        m_openRecords << record;
    }
}

void TUsageReporter::ReportFuncUsage(const QString& key, bool isEnd, bool isApp)
{
    if (!m_enabled)
        return;
    const int bar = key.indexOf(u'|');
    const QString first = (bar < 0 ? key : key.left(bar)).trimmed();
    const QString second = bar < 0 ? QString() : key.mid(bar + 1).trimmed();
    if (!m_baseStartReported) {
        appReport(QStringLiteral("01"), m_facts.baseProductCode, false);
        m_baseStartReported = true;
    }
    if (isApp) {
        appReport(first, callOr(m_facts.productCode, QString(), first), isEnd);
        return;
    }

    KVRuntime::IKVEnvUpdate& env = KVRuntime::Services::EnvUpdate();
    const QString taxId = callOr(m_facts.companyTaxId, QString());
    const auto send = [&](const QString& productCode, const QString& params,
                          const QString& funcCode) {
        if (isEnd)
            env.FuncEnd(taxId, productCode, params, funcCode);
        else
            env.FuncStart(taxId, productCode, params, funcCode);
    };
    const QString funcCode = callOr(m_facts.funcCodeOfKey, QString(), key);
    TUsageFacts::TFuncNode node;
    TUsageFacts::TSubApp ignored;
    if (!funcCode.isEmpty() && m_facts.funcNode && m_facts.funcNode(funcCode, node)) {
        QString params;
        AppendFuncParam(params, "subAppCode", node.appCode);
        AppendFuncParam(params, "AuthModule", node.authModule);
        AppendFuncParam(params, "PageCaption", node.funcName);
        AppendFuncParam(params, "Title", node.display);
        AppendFuncParam(params, "IsOnQdk", boolText(m_facts.onPortableDevice));
        send(callOr(m_facts.productCode, QString(), node.appCode), params, funcCode);
    } else if (!second.isEmpty() || !m_facts.subApp || !m_facts.subApp(first, ignored)) {
        const QString appCode = first.left(2);
        QString params;
        AppendFuncParam(params, "subAppCode", appCode);
        AppendFuncParam(params, "AuthModule", callOr(m_facts.viewModule, QString(), first, second));
        AppendFuncParam(params, "PageCaption", first);
        AppendFuncParam(params, "ChannelView", first.mid(3));
        AppendFuncParam(params, "IsOnQdk", boolText(m_facts.onPortableDevice));
        send(callOr(m_facts.productCode, QString(), appCode), params, first);
    } else {
        send(callOr(m_facts.productCode, QString(), first), appParams(first), first);
    }
}

void TUsageReporter::FlushUsageRecords()
{
    KVRuntime::IKVEnvUpdate& env = KVRuntime::Services::EnvUpdate();
    for (int i = m_openRecords.size() - 1; i >= 0; --i) {
        const QString& record = m_openRecords[i];
        env.AppEnd(GetFuncParamsValue(record, QStringLiteral("qysbh")),
                   GetFuncParamsValue(record, QStringLiteral("productcode")),
                   GetFuncParamsValue(record, QStringLiteral("params")));
        if (pause)
            pause(30);
    }
    m_openRecords.clear();
    if (pause)
        pause(100);
}

bool WriteEnvUpdateStartupRecord(const QString& root)
{
    const QString base =
        root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       : root;
    const QString file = base + QStringLiteral("/QuenZor/KVEnvUpdate/KVService.cfg");
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    const QString value =
        QStringLiteral("ProductID=%1;updateTime=%2")
            .arg(QStringLiteral("07320100010000"),
                 KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return KVRuntime::WriteIniValueString(file, QStringLiteral("KVUpdateInfo"),
                                          base + QStringLiteral("/QuenZor/EnvUpdate/KVEnvUpdate"),
                                          value);
}
