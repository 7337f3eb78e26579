// The message centre as the suite uses it: the operator's notices and to-do messages kept in a
// keyed SQLite file of its own (owner-only, keyed from the installation secret), queried with
// every outside value bound as a parameter, paged, opened and marked read. Loaded with dlopen
// by the runtime, which reaches it through NewMessageCenter.
#include "runtime/KVMessageCenter.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSecrets.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QUuid>

namespace {

using KVRuntime::TKVMessage;
using KVRuntime::TKVMessageList;
using KVRuntime::TKVMessageQuery;

const QString kStoreFile = QStringLiteral("KVMessageCenter.db");
// Fixed width with the year first, so comparing the stored texts orders them by time, and the
// first ten characters are the day: "2024-03-05 14:07:09" gives "2024-03-05". The ORDER BY and the
// date terms depend on this.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The order matters to AddMessages, which binds its ten values by position against this list. A
// column added here needs a placeholder and a value at the same place there, and a column in
// kSchema.
const QString kColumns = QStringLiteral("id, title, content, bizCode, typeName, processType, "
                                        "sendTime, funcParam, isRead, needRemind");

// Run at every Open, so each statement must be harmless on a store that already exists. IF NOT
// EXISTS leaves an existing table as it is, so a column added here does not reach stores created
// earlier.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS messages(id TEXT PRIMARY KEY, title TEXT, content TEXT, "
    "bizCode TEXT, typeName TEXT, processType TEXT, sendTime TEXT, funcParam TEXT, "
    "isRead INTEGER NOT NULL DEFAULT 0, needRemind INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS messages_sendTime ON messages(sendTime)",
};

// A LIKE pattern that finds `text` literally: its wildcards and the escape are escaped.
QString containsPattern(QString text)
{
    // The backslash goes first, otherwise the escapes added for the wildcards would themselves be
    // doubled. For example, 50%_a becomes 50\%\_a and is returned as %50\%\_a%.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return u'%' + text + u'%';
}

// The WHERE clause of a query with its values, in placeholder order.
QString whereClause(const TKVMessageQuery& q, QVariantList& values)
{
    // Each term that contains a placeholder appends its value in the same step, which keeps the
    // positions in line. Values that the caller's statement needs after the clause must be
    // appended after this returns.
    QStringList terms;
    // An empty state means no filter; "1" asks for read messages and any other text for unread
    // ones.
    if (!q.readState.isEmpty()) {
        terms << QStringLiteral("isRead = ?");
        values << (q.readState == QLatin1String("1") ? 1 : 0);
    }
    if (q.needRemind)
        terms << QStringLiteral("needRemind = 1");
    if (!q.bizCode.isEmpty()) {
        // NOCASE in SQLite folds only the ASCII letters.
        terms << QStringLiteral("bizCode = ? COLLATE NOCASE");
        values << q.bizCode;
    }
    if (!q.processType.isEmpty()) {
        terms << QStringLiteral("processType = ?");
        values << q.processType;
    }
    if (!q.searchKey.isEmpty()) {
        terms << QStringLiteral("(title LIKE ? ESCAPE '\\' OR content LIKE ? ESCAPE '\\')");
        // The pattern is bound twice, once for the title and once for the content.
        values << containsPattern(q.searchKey) << containsPattern(q.searchKey);
    }
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // Both ends are inclusive and compare days, so the same start and end date selects that whole
    // day. An invalid date leaves its side open.
    if (q.startDate.isValid()) {
        terms << QStringLiteral("substr(sendTime, 1, 10) >= ?");
        values << q.startDate.toString(dateFormat);
    }
    if (q.endDate.isValid()) {
        terms << QStringLiteral("substr(sendTime, 1, 10) <= ?");
        values << q.endDate.toString(dateFormat);
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(" AND ");
}

// The query must stand on a row and must have selected every column of kColumns; their order is
// irrelevant because the fields are fetched by name.
TKVMessage readMessage(const KVDB::IDBFields* f)
{
    const auto text = [f](const char* name) {
        return f->fieldByName(QLatin1String(name))->asString();
    };
    TKVMessage m;
    m.id = text("id");
    m.title = text("title");
    m.content = text("content");
    m.bizCode = text("bizCode");
    m.typeName = text("typeName");
    m.processType = text("processType");
    m.sendTime = QDateTime::fromString(text("sendTime"), kTimeFormat);
    m.funcParam = text("funcParam");
    m.read = f->fieldByName(QStringLiteral("isRead"))->asInteger() != 0;
    m.needRemind = f->fieldByName(QStringLiteral("needRemind"))->asInteger() != 0;
    return m;
}

// Open has to succeed before any other method touches m_store. After that, m_mutex guards the
// store and m_lastError, and it is released before callbacks, portal functions or message boxes
// run, so these may call back into the centre without deadlocking.
class TKVStoredMessageCenter final : public KVRuntime::IKVMessageCenter
{
public:
    // Opens (creating) the store in `folder`; false with the reason in `error`.
    bool Open(const QString& folder, QString& error)
    {
        const QString dir = KVPaths::withTrailingSlash(folder);
        if (!QDir().mkpath(dir)) {
            error = QStringLiteral("[KVMessageCenter]消息库目录无法创建：") + dir;
            return false;
        }
        const QByteArray secret =
            KVRuntime::Secrets::InstallationKey(QStringLiteral("KVMessageCenter"), &error);
        if (secret.isEmpty())
            return false;
        const QString file = dir + kStoreFile;
        // An alias of this centre alone: another centre of the process keeps its own store.
        const QString alias = QStringLiteral("KVMessageCenter:") + QUuid::createUuid().toString();
        if (!KVRuntime::OpenDBConnection(alias, file, KVRuntime::RawDatabaseKey(secret), error))
            return false;
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The alias serves only to fetch the connection, so this must come before the alias is
        // closed. From then on the centre works through the shared pointer in m_store.
        m_store = KVRuntime::GetDBConnection(alias, error);
        KVRuntime::CloseDBConnection(alias);
        if (!m_store)
            return false;
        for (const char* statement : kSchema)
            if (!exec(QString::fromLatin1(statement), {}, error))
                return false;
        return true;
    }

    QString LastError() const override
    {
        // The text is that of the latest failure; a later success does not clear it, so it means
        // something only after a call that reported failure.
        QMutexLocker lock(&m_mutex);
        return m_lastError;
    }

    bool AddMessages(const QList<TKVMessage>& messages) override
    {
        {
            QMutexLocker lock(&m_mutex);
            QString error;
            if (!m_store->beginTrans(error))
                return fail(error);
            // All messages go in within one transaction, so a failed insert leaves none of them
            // stored. An id that already exists is replaced as a whole, including its read mark,
            // and if the list repeats an id the last one wins.
            for (const TKVMessage& m : messages) {
                if (!exec(QStringLiteral("INSERT OR REPLACE INTO messages(%1) "
                                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(kColumns),
                          {m.id, m.title, m.content, m.bizCode, m.typeName, m.processType,
                           m.sendTime.toString(kTimeFormat), m.funcParam, m.read ? 1 : 0,
                           m.needRemind ? 1 : 0},
                          error)) {
                    // The rollback gets its own error text, so that the reason of the failed
                    // insert is the one reported.
                    QString ignored;
                    m_store->rollbackTrans(ignored);
                    return fail(error);
                }
            }
            if (!m_store->commitTrans(error))
                return fail(error);
        }
        // Listeners hear of the messages only after the commit and outside the lock, so a listener
        // that queries the centre at once finds them.
        m_callbacks.NotifyArrived(messages);
        return true;
    }

    // The store holds the messages of this installation and shows its boxes through the
    // runtime: neither the login nor the main window changes what it does.
    void SetLoginParams(const QString&) override {}
    void SetMainWnd(const QString&) override {}

    int QueryMessages(const QString& query, TKVMessageList& messages) override
    {
        const TKVMessageQuery q = TKVMessageQuery::Parse(query);
        QMutexLocker lock(&m_mutex);
        QString error;
        // Checked before the offset is computed from the page number and size; QueryCount needs no
        // page and skips this check.
        if (!q.HasPage(error))
            return failed(error);
        QVariantList values;
        const QString where = whereClause(q, values);
        const int total = count(where, values, error);
        if (total < 0)
            return failed(error);
        // Pages count from 1: page 3 of size 20 skips 40 rows. The product is taken in 64 bits so
        // that large page numbers do not overflow int. The rowid breaks ties between messages of
        // the same second, which keeps the order fixed from one page to the next. Limit and offset
        // join the values only now, after the count has used them without.
        auto page = m_store->database()->newQuery();
        if (!page->open(QStringLiteral("SELECT %1 FROM messages%2 ORDER BY sendTime DESC, "
                                       "rowid DESC LIMIT ? OFFSET ?")
                            .arg(kColumns, where),
                        values << q.pageSize << qint64(q.pageNo - 1) * q.pageSize))
            return failed(page->lastError());
        // Assigned only once the page query has opened, so a failed call leaves the caller's list
        // untouched. The total covers all matches, not just this page.
        messages = TKVMessageList();
        messages.totalCount = total;
        for (; !page->eof(); page->next())
            messages.items.append(readMessage(page->fields()));
        return 0;
    }

    int QueryCount(const QString& query) override
    {
        QMutexLocker lock(&m_mutex);
        QVariantList values;
        const QString where = whereClause(TKVMessageQuery::Parse(query), values);
        QString error;
        const int total = count(where, values, error);
        if (total < 0)
            fail(error);
        return total;
    }

    void UpdateMessageState(const QString& stateList) override { applyStates(stateList); }
    void PostStates(const QString& stateList) override { applyStates(stateList); }

    // A message with a function code runs that function, if the function table names it and
    // the operator may use it; any other shows its text. The read mark follows only an open
    // that succeeded.
    int OpenMessage(const QString& params) override
    {
        const QString id = GetFuncParamsValue(params, QStringLiteral("msgID"));
        TKVMessage message;
        // Takes and releases the lock itself, so it must be called without holding it; on failure
        // it has already stored the reason.
        if (!find(id, message))
            return -1;
        if (!message.funcParam.isEmpty()) {
            // The stored field is the Base64 form of the function code's UTF-8 text, so "QTAx"
            // would name the function "A01".
            const QString funcCode =
                QString::fromUtf8(QByteArray::fromBase64(message.funcParam.toLatin1()));
            QString reply = params;
            // The tests run left to right, so the function is started only with a non-empty code
            // that passed the permission check. No lock is held here, as the function may run for
            // long or use the centre itself.
            if (funcCode.isEmpty() || !KVRuntime::CheckFunctionCanUse(funcCode) ||
                ExecuteFuncExWithBuffer(QString(), funcCode, reply) != 0) {
                QMutexLocker lock(&m_mutex);
                return failed(QStringLiteral("消息[%1]关联的功能[%2]打开失败").arg(id, funcCode));
            }
        } else {
            KVRuntime::InfoMsgBox(message.content.isEmpty() ? message.title : message.content);
        }
        {
            QMutexLocker lock(&m_mutex);
            QString error;
            if (!exec(QStringLiteral("UPDATE messages SET isRead = 1 WHERE id = ?"), {id}, error))
                return failed(error);
        }
        m_callbacks.NotifyStates({{id, 1}});
        return 0;
    }

    int DeleteMessages(const QString& params) override
    {
        // Empty parts are dropped, so "a,,b" names two messages. Ids that are not stored delete
        // nothing and are no error, and an empty list still answers 0.
        const QStringList ids =
            GetFuncParamsValue(params, QStringLiteral("msgID")).split(u',', Qt::SkipEmptyParts);
        QMutexLocker lock(&m_mutex);
        QString error;
        if (!m_store->beginTrans(error))
            return failed(error);
        for (const QString& id : ids) {
            if (!exec(QStringLiteral("DELETE FROM messages WHERE id = ?"), {id}, error)) {
                QString ignored;
                m_store->rollbackTrans(ignored);
                return failed(error);
            }
        }
        if (!m_store->commitTrans(error))
            return failed(error);
        return 0;
    }

    int RegisterNewMessageCallback(KVRuntime::TNewMessageCallback callback) override
    {
        return m_callbacks.RegisterNewMessage(std::move(callback));
    }
    int RegisterStateCallback(KVRuntime::TMessageStateCallback callback) override
    {
        return m_callbacks.RegisterState(std::move(callback));
    }
    void UnregisterCallback(int registration) override { m_callbacks.Unregister(registration); }

private:
    // Keep the reason of a failure for LastError, answering as the failing call does.
    int failed(const QString& error)
    {
        // The caller must hold m_mutex, since LastError reads this text under it.
        m_lastError = error;
        return -1;
    }
    // failed returns -1, so this is false for every error; it lets the bool methods store the
    // reason and return in one statement.
    bool fail(const QString& error) { return failed(error) == 0; }

    bool exec(const QString& sql, const QVariantList& values, QString& error)
    {
        // The error text is written only on failure. Like count, this takes no lock: the caller
        // holds m_mutex, or is Open, which runs before the centre is handed out.
        auto command = m_store->database()->newCommand();
        if (command->execute(sql, values))
            return true;
        error = command->lastError();
        return false;
    }

    int count(const QString& where, const QVariantList& values, QString& error)
    {
        auto query = m_store->database()->newQuery();
        // COUNT(*) yields one row even for an empty table, so having no row counts as a failure.
        // That leaves -1 free as the error answer, because a real count is never negative.
        if (!query->open(QStringLiteral("SELECT COUNT(*) AS total FROM messages") + where,
                         values) ||
            query->eof()) {
            error = query->lastError();
            return -1;
        }
        return int(query->fields()->field(0)->asInteger());
    }

    bool find(const QString& id, TKVMessage& message)
    {
        QMutexLocker lock(&m_mutex);
        auto query = m_store->database()->newQuery();
        if (!query->open(QStringLiteral("SELECT %1 FROM messages WHERE id = ?").arg(kColumns),
                         {id}))
            return fail(query->lastError());
        // A missing message is reported as a failure with its own text, separate from a query that
        // could not run.
        if (query->eof())
            return fail(QStringLiteral("消息[%1]不存在").arg(id));
        message = readMessage(query->fields());
        return true;
    }

    void applyStates(const QString& stateList)
    {
        QList<std::pair<QString, int>> changes;
        {
            QMutexLocker lock(&m_mutex);
            for (const KVRuntime::TKVMessageState& state :
                 KVRuntime::ParseMessageStates(stateList)) {
                // Only entries of state type 0 change the read mark; the others are passed over.
                if (state.stateType != 0)
                    continue;
                auto command = m_store->database()->newCommand();
                if (!command->execute(QStringLiteral("UPDATE messages SET isRead = ? WHERE id = ?"),
                                      {state.state == 1 ? 1 : 0, state.id})) {
                    // There is no transaction here: a failed entry leaves its reason for LastError
                    // and the remaining entries are still applied.
                    fail(command->lastError());
                    continue;
                }
                // Ids that match no stored message are left out of the notice. SQLite counts
                // matched rows, so a message that already had the state is still reported.
                if (command->rowsAffected() > 0)
                    changes.append({state.id, state.state});
            }
        }
        m_callbacks.NotifyStates(changes);
    }

    // Mutable so that the const LastError can lock it.
    mutable QMutex m_mutex;
    std::shared_ptr<KVDB::IDBConnection> m_store;
    QString m_lastError;
    KVRuntime::TKVMessageCallbacks m_callbacks;
};

} // namespace

// The caller owns the returned centre and must keep this library loaded for as long as it lives,
// because its code is here. A null result means the store could not be opened; the reason is
// handed over only if error was given.
KV_EXPORT_C KVRuntime::IKVMessageCenter* NewMessageCenter(const QString& dataFolder, QString* error)
{
    auto center = std::make_unique<TKVStoredMessageCenter>();
    QString reason;
    if (!center->Open(dataFolder, reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return center.release();
}
