#include "runtime/KVMessageCenter.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVServiceSlot.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <map>

namespace KVRuntime {
namespace {

// Runs the call-back on the main thread: at once when already there, else queued to it.
void onMainThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        call();
    else
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// State lists come with bare member names ("[{ID:-1,BizCode:0,...}]") or as strict JSON.
QJsonArray parseStateList(const QString& text)
{
    static const QRegularExpression bareName(
        QStringLiteral("([{,]\\s*)([A-Za-z_][A-Za-z0-9_]*)\\s*:"));
    QString json = text;
    json.replace(bareName, QStringLiteral("\\1\"\\2\":"));
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

QString idText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

bool matches(const TKVMessage& m, const QString& query)
{
    const QString readState = GetFuncParamsValue(query, QStringLiteral("readState"));
    if (!readState.isEmpty() && m.read != (readState == QLatin1String("1")))
        return false;
    if (GetFuncParamsValue(query, QStringLiteral("needRemind")) == QLatin1String("1") &&
        !m.needRemind)
        return false;
    const QString bizCode = GetFuncParamsValue(query, QStringLiteral("bizCode"));
    if (!bizCode.isEmpty() && bizCode.compare(m.bizCode, Qt::CaseInsensitive) != 0)
        return false;
    const QString processType = GetFuncParamsValue(query, QStringLiteral("processType"));
    if (!processType.isEmpty() && processType != m.processType)
        return false;
    const QString key = GetFuncParamsValue(query, QStringLiteral("searchKey"));
    if (!key.isEmpty() && !m.title.contains(key, Qt::CaseInsensitive) &&
        !m.content.contains(key, Qt::CaseInsensitive))
        return false;
    const QDate start = QDate::fromString(GetFuncParamsValue(query, QStringLiteral("startDate")),
                                          QStringLiteral("yyyy-MM-dd"));
    const QDate end = QDate::fromString(GetFuncParamsValue(query, QStringLiteral("endDate")),
                                        QStringLiteral("yyyy-MM-dd"));
    if (start.isValid() && m.sendTime.date() < start)
        return false;
    if (end.isValid() && m.sendTime.date() > end)
        return false;
    return true;
}

} // namespace

struct TKVMemoryMessageCenter::Private
{
    mutable QMutex mutex;
    QList<TKVMessage> messages;
    QString lastError;
    QString loginParams;
    QString mainWnd;
    int nextRegistration = 1;
    std::map<int, TNewMessageCallback> arrived;
    std::map<int, TMessageStateCallback> changed;

    void notifyState(const QList<std::pair<QString, int>>& changes)
    {
        std::map<int, TMessageStateCallback> callbacks;
        {
            QMutexLocker lock(&mutex);
            callbacks = changed;
        }
        for (const auto& [id, state] : changes) {
            for (const auto& entry : callbacks) {
                TMessageStateCallback callback = entry.second;
                onMainThread([callback, id = id, state = state] { callback(id, state); });
            }
        }
    }

    void applyStates(const QString& stateList)
    {
        QList<std::pair<QString, int>> changes;
        {
            QMutexLocker lock(&mutex);
            for (const QJsonValue& entry : parseStateList(stateList)) {
                const QJsonObject state = entry.toObject();
                const QString id = idText(state.value(QStringLiteral("ID")));
                const int value = state.value(QStringLiteral("State")).toInt();
                if (state.value(QStringLiteral("StateType")).toInt() != 0)
                    continue;
                for (TKVMessage& m : messages) {
                    if (m.id == id) {
                        m.read = value == 1;
                        changes.append({id, value});
                    }
                }
            }
        }
        notifyState(changes);
    }
};

TKVMemoryMessageCenter::TKVMemoryMessageCenter() : d(std::make_unique<Private>()) {}

TKVMemoryMessageCenter::~TKVMemoryMessageCenter() = default;

void TKVMemoryMessageCenter::AddMessages(const QList<TKVMessage>& messages)
{
    std::map<int, TNewMessageCallback> callbacks;
    {
        QMutexLocker lock(&d->mutex);
        d->messages.append(messages);
        callbacks = d->arrived;
    }
    for (const auto& entry : callbacks) {
        TNewMessageCallback callback = entry.second;
        onMainThread([callback, messages] { callback(messages); });
    }
}

QString TKVMemoryMessageCenter::LoginParams() const
{
    QMutexLocker lock(&d->mutex);
    return d->loginParams;
}

QString TKVMemoryMessageCenter::MainWnd() const
{
    QMutexLocker lock(&d->mutex);
    return d->mainWnd;
}

QString TKVMemoryMessageCenter::LastError() const
{
    QMutexLocker lock(&d->mutex);
    return d->lastError;
}

void TKVMemoryMessageCenter::SetLoginParams(const QString& params)
{
    // The centre needs to know who is logged in, never the password.
    QString kept = params;
    for (QString next = DelFuncParamsValue(kept, QStringLiteral("Password")); next != kept;
         next = DelFuncParamsValue(kept, QStringLiteral("Password")))
        kept = next;
    QMutexLocker lock(&d->mutex);
    d->loginParams = kept;
}

void TKVMemoryMessageCenter::SetMainWnd(const QString& params)
{
    QMutexLocker lock(&d->mutex);
    d->mainWnd = GetFuncParamsValue(params, QStringLiteral("mainWnd"));
}

int TKVMemoryMessageCenter::QueryMessages(const QString& query, TKVMessageList& messages)
{
    bool ok = false;
    const int pageNo = GetFuncParamsValue(query, QStringLiteral("pageNo")).toInt(&ok);
    const int pageSize = GetFuncParamsValue(query, QStringLiteral("pageSize")).toInt();
    QMutexLocker lock(&d->mutex);
    if (!ok || pageNo < 1 || pageSize < 1) {
        d->lastError = QStringLiteral("pageNo and pageSize must be positive numbers");
        return -1;
    }
    messages = TKVMessageList();
    for (const TKVMessage& m : std::as_const(d->messages)) {
        if (!matches(m, query))
            continue;
        const int position = messages.totalCount++;
        if (position >= (pageNo - 1) * pageSize && position < pageNo * pageSize)
            messages.items.append(m);
    }
    return 0;
}

int TKVMemoryMessageCenter::QueryCount(const QString& query)
{
    QMutexLocker lock(&d->mutex);
    int count = 0;
    for (const TKVMessage& m : std::as_const(d->messages))
        count += matches(m, query) ? 1 : 0;
    return count;
}

void TKVMemoryMessageCenter::UpdateMessageState(const QString& stateList)
{
    d->applyStates(stateList);
}

void TKVMemoryMessageCenter::PostStates(const QString& stateList)
{
    d->applyStates(stateList);
}

int TKVMemoryMessageCenter::OpenMessage(const QString& params)
{
    const QString id = GetFuncParamsValue(params, QStringLiteral("msgID"));
    bool found = false;
    {
        QMutexLocker lock(&d->mutex);
        for (TKVMessage& m : d->messages) {
            if (m.id == id) {
                m.read = true;
                found = true;
            }
        }
        if (!found)
            d->lastError = QStringLiteral("no message %1").arg(id);
    }
    if (!found)
        return -1;
    d->notifyState({{id, 1}});
    return 0;
}

int TKVMemoryMessageCenter::DeleteMessages(const QString& params)
{
    const QStringList ids =
        GetFuncParamsValue(params, QStringLiteral("msgID")).split(u',', Qt::SkipEmptyParts);
    QMutexLocker lock(&d->mutex);
    d->messages.removeIf([&ids](const TKVMessage& m) { return ids.contains(m.id); });
    return 0;
}

int TKVMemoryMessageCenter::RegisterNewMessageCallback(TNewMessageCallback callback)
{
    QMutexLocker lock(&d->mutex);
    d->arrived[d->nextRegistration] = std::move(callback);
    return d->nextRegistration++;
}

int TKVMemoryMessageCenter::RegisterStateCallback(TMessageStateCallback callback)
{
    QMutexLocker lock(&d->mutex);
    d->changed[d->nextRegistration] = std::move(callback);
    return d->nextRegistration++;
}

void TKVMemoryMessageCenter::UnregisterCallback(int registration)
{
    QMutexLocker lock(&d->mutex);
    d->arrived.erase(registration);
    d->changed.erase(registration);
}

namespace Services {

namespace {

KVServiceSlot<IKVMessageCenter>& messageCenterSlot()
{
    static TKVMemoryMessageCenter defaultCenter;
    static KVServiceSlot<IKVMessageCenter> slot(defaultCenter);
    return slot;
}

} // namespace

IKVMessageCenter& MessageCenter()
{
    return messageCenterSlot().get();
}

void SetMessageCenter(std::shared_ptr<IKVMessageCenter> service)
{
    messageCenterSlot().set(std::move(service));
}

} // namespace Services
} // namespace KVRuntime
