/*
 * Stores messages, reads the text forms of queries and state lists, runs call-backs and chooses
 * the centre that serves the program. MessageCenter() answers the slot's service, by default a
 * DefaultCenter, which forwards each call to the centre made by the installation's library or,
 * without one, to its own TKVMemoryMessageCenter. Login and main window told before the first use
 * are kept and handed over by target(). The memory centre changes its data under its mutex and
 * notifies after releasing it, so a call-back may call the centre again.
 */
#include "runtime/KVMessageCenter.h"

#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "platform/KVServiceSlot.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <dlfcn.h>

#include <map>
#include <optional>
#include <utility>

namespace KVRuntime {

// Eight random 32-bit words are 32 bytes and give a token of 64 hex digits.
QString NewMessageCentreSessionToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

namespace {

// Runs the call-back on the main thread: at once when already there, else queued to it.
void onMainThread(std::function<void()> call)
{
    // Without an application object there is no event loop to queue to, so the call runs on the
    // current thread. A queued call runs after this function has returned, so whatever it uses has
    // to be held by value.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        call();
    else
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// An ID may come as a string or a number: "17" and 17 both give "17". A missing one gives "0".
QString idText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

} // namespace

// Nothing is rejected here. Text that is not a date gives an invalid date, which Matches treats as
// no limit; a page value that is not a number gives 0, which HasPage refuses.
TKVMessageQuery TKVMessageQuery::Parse(const QString& query)
{
    const auto value = [&query](const char* name) {
        return GetFuncParamsValue(query, QLatin1String(name));
    };
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    TKVMessageQuery q;
    q.readState = value("readState");
    q.needRemind = value("needRemind") == QLatin1String("1");
    q.bizCode = value("bizCode");
    q.processType = value("processType");
    q.searchKey = value("searchKey");
    q.startDate = QDate::fromString(value("startDate"), dateFormat);
    q.endDate = QDate::fromString(value("endDate"), dateFormat);
    q.pageNo = value("pageNo").toInt();
    q.pageSize = value("pageSize").toInt();
    return q;
}

// Kept apart from Parse because counting needs no page. The error text is written only when the
// answer is false.
bool TKVMessageQuery::HasPage(QString& error) const
{
    if (pageNo >= 1 && pageSize >= 1)
        return true;
    error = QStringLiteral("pageNo and pageSize must be positive numbers");
    return false;
}

// Criteria left empty do not filter; a message has to meet all the others.
bool TKVMessageQuery::Matches(const TKVMessage& m) const
{
    // "1" selects read messages, any other non-empty value unread ones.
    if (!readState.isEmpty() && m.read != (readState == QLatin1String("1")))
        return false;
    if (needRemind && !m.needRemind)
        return false;
    if (!bizCode.isEmpty() && bizCode.compare(m.bizCode, Qt::CaseInsensitive) != 0)
        return false;
    if (!processType.isEmpty() && processType != m.processType)
        return false;
    // A hit in either the title or the content is enough.
    if (!searchKey.isEmpty() && !m.title.contains(searchKey, Qt::CaseInsensitive) &&
        !m.content.contains(searchKey, Qt::CaseInsensitive))
        return false;
    // Whole days are compared and both ends belong to the range, so the same day as start and end
    // keeps all messages of that day.
    if (startDate.isValid() && m.sendTime.date() < startDate)
        return false;
    if (endDate.isValid() && m.sendTime.date() > endDate)
        return false;
    return true;
}

QList<TKVMessageState> ParseMessageStates(const QString& stateList)
{
    // The list may come with unquoted names, which the JSON parser refuses, so they are quoted
    // first: [{ID:5,State:1}] becomes [{"ID":5,"State":1}]. A name already in quotes does not
    // match the pattern.
    static const QRegularExpression bareName(
        QStringLiteral("([{,]\\s*)([A-Za-z_][A-Za-z0-9_]*)\\s*:"));
    QString json = stateList;
    json.replace(bareName, QStringLiteral("\\1\"\\2\":"));
    QList<TKVMessageState> states;
    // Text that still does not parse gives an empty array and so an empty list. A missing State or
    // StateType reads as 0.
    for (const QJsonValue& entry : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject state = entry.toObject();
        states.append({idText(state.value(QStringLiteral("ID"))),
                       state.value(QStringLiteral("State")).toInt(),
                       state.value(QStringLiteral("StateType")).toInt()});
    }
    return states;
}

QString LoginParamsWithoutPassword(const QString& params)
{
    QString kept = params;
    // The parameter may occur more than once, so deletion is repeated until it changes nothing.
    for (QString next = DelFuncParamsValue(kept, QStringLiteral("Password")); next != kept;
         next = DelFuncParamsValue(kept, QStringLiteral("Password")))
        kept = next;
    return kept;
}

struct TKVMessageCallbacks::Private
{
    mutable QMutex mutex;
    // One counter numbers both kinds of call-back, so a number stands for one registration only
    // and Unregister can erase it from both maps without being told the kind.
    int nextRegistration = 1;
    // Ordered by number, so call-backs are called in the order they were registered.
    std::map<int, TNewMessageCallback> arrived;
    std::map<int, TMessageStateCallback> changed;
};

TKVMessageCallbacks::TKVMessageCallbacks() : d(std::make_unique<Private>()) {}

TKVMessageCallbacks::~TKVMessageCallbacks() = default;

int TKVMessageCallbacks::RegisterNewMessage(TNewMessageCallback callback)
{
    QMutexLocker lock(&d->mutex);
    d->arrived[d->nextRegistration] = std::move(callback);
    return d->nextRegistration++;
}

int TKVMessageCallbacks::RegisterState(TMessageStateCallback callback)
{
    QMutexLocker lock(&d->mutex);
    d->changed[d->nextRegistration] = std::move(callback);
    return d->nextRegistration++;
}

// An unknown number is ignored. A notification that copied the call-backs before this call still
// runs the removed one.
void TKVMessageCallbacks::Unregister(int registration)
{
    QMutexLocker lock(&d->mutex);
    d->arrived.erase(registration);
    d->changed.erase(registration);
}

void TKVMessageCallbacks::NotifyArrived(const QList<TKVMessage>& arrived) const
{
    // The call-backs are copied under the lock and run without it: one that registers or
    // unregisters would otherwise wait for a mutex its own thread holds.
    std::map<int, TNewMessageCallback> callbacks;
    {
        QMutexLocker lock(&d->mutex);
        callbacks = d->arrived;
    }
    for (const auto& entry : callbacks) {
        TNewMessageCallback callback = entry.second;
        // Captured by value, since a queued call outlives this loop and the caller's list.
        onMainThread([callback, arrived] { callback(arrived); });
    }
}

void TKVMessageCallbacks::NotifyStates(const QList<std::pair<QString, int>>& changes) const
{
    std::map<int, TMessageStateCallback> callbacks;
    {
        QMutexLocker lock(&d->mutex);
        callbacks = d->changed;
    }
    // Changes form the outer loop, so every call-back sees them in the order given: two changes
    // and three call-backs make six calls.
    for (const auto& [id, state] : changes) {
        for (const auto& entry : callbacks) {
            TMessageStateCallback callback = entry.second;
            // The names are captured as new variables because structured bindings cannot be
            // captured directly before C++20.
            onMainThread([callback, id = id, state = state] { callback(id, state); });
        }
    }
}

struct TKVMemoryMessageCenter::Private
{
    // Guards the messages and the three texts below; the call-backs have a mutex of their own.
    mutable QMutex mutex;
    QList<TKVMessage> messages;
    QString lastError;
    QString loginParams;
    QString mainWnd;
    TKVMessageCallbacks callbacks;

    // Changes are collected under the lock and announced after it is released. An ID that no
    // message has changes nothing and is not announced.
    void applyStates(const QString& stateList)
    {
        QList<std::pair<QString, int>> changes;
        {
            QMutexLocker lock(&mutex);
            for (const TKVMessageState& state : ParseMessageStates(stateList)) {
                // Only entries of state type 0 concern the read mark; others are skipped.
                if (state.stateType != 0)
                    continue;
                for (TKVMessage& m : messages) {
                    if (m.id == state.id) {
                        // State 1 marks the message read, any other value unread. The change is
                        // announced even when the mark was already so.
                        m.read = state.state == 1;
                        changes.append({state.id, state.state});
                    }
                }
            }
        }
        callbacks.NotifyStates(changes);
    }
};

TKVMemoryMessageCenter::TKVMemoryMessageCenter() : d(std::make_unique<Private>()) {}

TKVMemoryMessageCenter::~TKVMemoryMessageCenter() = default;

bool TKVMemoryMessageCenter::AddMessages(const QList<TKVMessage>& messages)
{
    {
        QMutexLocker lock(&d->mutex);
        for (const TKVMessage& m : messages) {
            // A message whose ID is already kept replaces the old one and moves to the end, so IDs
            // stay unique and the last of two equal ones in a batch wins.
            d->messages.removeIf([&m](const TKVMessage& kept) { return kept.id == m.id; });
            d->messages.append(m);
        }
    }
    // Call-backs receive the batch as it was passed in, replaced messages included.
    d->callbacks.NotifyArrived(messages);
    return true;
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
    const QString kept = LoginParamsWithoutPassword(params);
    QMutexLocker lock(&d->mutex);
    d->loginParams = kept;
}

void TKVMemoryMessageCenter::SetMainWnd(const QString& params)
{
    QMutexLocker lock(&d->mutex);
    // Keeps only the value of mainWnd, not the whole parameter text.
    d->mainWnd = GetFuncParamsValue(params, QStringLiteral("mainWnd"));
}

int TKVMemoryMessageCenter::QueryMessages(const QString& query, TKVMessageList& messages)
{
    const TKVMessageQuery q = TKVMessageQuery::Parse(query);
    QMutexLocker lock(&d->mutex);
    // HasPage writes its text into lastError, so the lock has to be held already. On -1 the
    // caller's list stays as it was.
    if (!q.HasPage(d->lastError))
        return -1;
    messages = TKVMessageList();
    for (const TKVMessage& m : std::as_const(d->messages)) {
        if (!q.Matches(m))
            continue;
        // Counts every match, while items takes only the requested page: page 2 of size 10 holds
        // positions 10 to 19, and totalCount may be 35.
        const int position = messages.totalCount++;
        if (position >= (q.pageNo - 1) * q.pageSize && position < q.pageNo * q.pageSize)
            messages.items.append(m);
    }
    return 0;
}

// Takes the same query text as QueryMessages but does not look at the page values, so they may be
// absent.
int TKVMemoryMessageCenter::QueryCount(const QString& query)
{
    const TKVMessageQuery q = TKVMessageQuery::Parse(query);
    QMutexLocker lock(&d->mutex);
    int count = 0;
    for (const TKVMessage& m : std::as_const(d->messages))
        count += q.Matches(m) ? 1 : 0;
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
        // The error is set under the lock of the search, so LastError cannot read it half-written.
        if (!found)
            d->lastError = QStringLiteral("no message %1").arg(id);
    }
    if (!found)
        return -1;
    // Reached only when the message was found, and announced as state 1 even if it had been read
    // before.
    d->callbacks.NotifyStates({{id, 1}});
    return 0;
}

int TKVMemoryMessageCenter::DeleteMessages(const QString& params)
{
    // Takes several IDs separated by commas. Empty parts are dropped, and IDs that no message has
    // are ignored: the answer is 0 either way, and no call-back runs.
    const QStringList ids =
        GetFuncParamsValue(params, QStringLiteral("msgID")).split(u',', Qt::SkipEmptyParts);
    QMutexLocker lock(&d->mutex);
    d->messages.removeIf([&ids](const TKVMessage& m) { return ids.contains(m.id); });
    return 0;
}

int TKVMemoryMessageCenter::RegisterNewMessageCallback(TNewMessageCallback callback)
{
    return d->callbacks.RegisterNewMessage(std::move(callback));
}

int TKVMemoryMessageCenter::RegisterStateCallback(TMessageStateCallback callback)
{
    return d->callbacks.RegisterState(std::move(callback));
}

void TKVMemoryMessageCenter::UnregisterCallback(int registration)
{
    d->callbacks.Unregister(registration);
}

QString MessageCenterLibraryFile()
{
    return KVPaths::libraryFileName(GetAppPath() + QStringLiteral("KVMessageCenter.dll"));
}

QString MessageCenterDataFolder()
{
    return GetAppPath() + QStringLiteral("Data/");
}

namespace Services {

namespace {

// The library centre of one installation folder. The library stays loaded: the centres it
// made run its code until the process ends.
class InstalledCenter
{
public:
    IKVMessageCenter* get()
    {
        const QString file = MessageCenterLibraryFile();
        // Held while loading, so a second thread waits for the first one's centre instead of
        // loading it again.
        QMutexLocker lock(&m_mutex);
        if (file != m_file) {
            // Noted before the load and whatever its outcome, so a library that failed is not
            // tried again at each call; only a different installation path starts a new attempt.
            m_file = file;
            m_center = load(file);
        }
        return m_center.get();
    }

    // Whether the centre of the installation in use was looked for already.
    bool isLoaded() const
    {
        const QString file = MessageCenterLibraryFile();
        QMutexLocker lock(&m_mutex);
        return file == m_file;
    }

private:
    static std::shared_ptr<IKVMessageCenter> load(const QString& file)
    {
        // An installation without the library is a normal case and is not logged, unlike a library
        // that is there but gives no centre.
        if (!QFileInfo(file).isFile())
            return nullptr;
        // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps
        // the library's symbols from serving libraries loaded afterwards.
        void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        const auto create =
            handle ? reinterpret_cast<TNewMessageCenterFn>(::dlsym(handle, NewMessageCenterEntry))
                   : nullptr;
        // Prepared before the entry is called: it covers a failed load or a missing entry, and the
        // entry may replace it with its own reason.
        QString error = handle ? QStringLiteral("no entry %1").arg(NewMessageCenterEntry)
                               : QString::fromLocal8Bit(::dlerror());
        std::shared_ptr<IKVMessageCenter> center(create ? create(MessageCenterDataFolder(), &error)
                                                        : nullptr);
        if (!center)
            WriteLog(QStringLiteral("[MessageCenter]消息中心库不可用，消息只保存在内存中：%1：%2")
                         .arg(file, error));
        return center;
    }

    mutable QMutex m_mutex;
    QString m_file;
    std::shared_ptr<IKVMessageCenter> m_center;
};

// Serves the installed library's centre when there is one, else the in-memory centre.
class DefaultCenter final : public IKVMessageCenter
{
public:
    QString LastError() const override { return target().LastError(); }
    bool AddMessages(const QList<TKVMessage>& messages) override
    {
        return target().AddMessages(messages);
    }
    void SetLoginParams(const QString& params) override
    {
        // Names the field that keeps the value and the method that delivers it, so both session
        // values share the logic of tell. Going through target() here would load the library at
        // login.
        tell(&Session::loginParams, &IKVMessageCenter::SetLoginParams, params);
    }
    void SetMainWnd(const QString& params) override
    {
        tell(&Session::mainWnd, &IKVMessageCenter::SetMainWnd, params);
    }
    int QueryMessages(const QString& query, TKVMessageList& messages) override
    {
        return target().QueryMessages(query, messages);
    }
    int QueryCount(const QString& query) override { return target().QueryCount(query); }
    void UpdateMessageState(const QString& stateList) override
    {
        target().UpdateMessageState(stateList);
    }
    void PostStates(const QString& stateList) override { target().PostStates(stateList); }
    int OpenMessage(const QString& params) override { return target().OpenMessage(params); }
    int DeleteMessages(const QString& params) override { return target().DeleteMessages(params); }
    int RegisterNewMessageCallback(TNewMessageCallback callback) override
    {
        return target().RegisterNewMessageCallback(std::move(callback));
    }
    int RegisterStateCallback(TMessageStateCallback callback) override
    {
        return target().RegisterStateCallback(std::move(callback));
    }
    void UnregisterCallback(int registration) override
    {
        target().UnregisterCallback(registration);
    }

private:
    // Who is logged in and the main window, told before the centre was first used.
    struct Session
    {
        // An unset optional means never told, which differs from being told an empty text.
        std::optional<QString> loginParams;
        std::optional<QString> mainWnd;
    };

    // Opening the library's keyed store derives its key, which a login need not wait for:
    // what the session tells a centre not yet used is handed over at its first use.
    void tell(std::optional<QString> Session::*kept, void (IKVMessageCenter::*call)(const QString&),
              const QString& params)
    {
        // Held through the check and the delivery, so a newer value cannot be overtaken by an
        // older one that target() is handing over.
        QMutexLocker lock(&m_sessionMutex);
        if (!m_installed.isLoaded()) {
            m_session.*kept = params;
            return;
        }
        // Told now: nothing older may follow it.
        (m_session.*kept).reset();
        (resolve().*call)(params);
    }

    IKVMessageCenter& target() const
    {
        // Resolved before the lock is taken: from then on isLoaded() is true and tell delivers
        // directly. A value stored earlier is handed over below; one told in between has cleared
        // the stored one, so the newest value stands.
        IKVMessageCenter& centre = resolve();
        QMutexLocker lock(&m_sessionMutex);
        // The exchange empties the field, so the value is delivered once and later calls skip it.
        if (m_session.loginParams)
            centre.SetLoginParams(*std::exchange(m_session.loginParams, std::nullopt));
        if (m_session.mainWnd)
            centre.SetMainWnd(*std::exchange(m_session.mainWnd, std::nullopt));
        return centre;
    }

    // Asked anew at each call, so a change of the installation folder leads to that folder's
    // centre.
    IKVMessageCenter& resolve() const
    {
        IKVMessageCenter* installed = m_installed.get();
        return installed ? *installed : m_memory;
    }

    // Mutable because const calls such as LastError may load the library and hand over the
    // session.
    mutable InstalledCenter m_installed;
    mutable TKVMemoryMessageCenter m_memory;
    mutable QMutex m_sessionMutex;
    mutable Session m_session;
};

KVServiceSlot<IKVMessageCenter>& messageCenterSlot()
{
    // Declared before the slot that refers to it; statics are destroyed in reverse order, so the
    // centre outlives the slot.
    static DefaultCenter defaultCenter;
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
