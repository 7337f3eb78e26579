/*
 * Runs a statement through ExecSimQuery, which stores the resulting query or command object in the
 * caller's TSimAdoQuery, and reads the rows back through that object. The flag m_isSelect decides
 * whether the cursor methods look at the result set at all. Field requests go through pointAt,
 * which aims one reused TSimField at the value, so two fields cannot be held side by side.
 */
#include "foundation/f_SimAdoQuery.h"

#include "runtime/KVLog.h"

#include <exception>

QString TSimField::AsString() const
{
    return m_value ? m_value->asString() : QString();
}

qint64 TSimField::AsInteger() const
{
    return m_value ? m_value->asInteger() : 0;
}

QDateTime TSimField::AsDateTime() const
{
    return m_value ? m_value->asDateTime() : QDateTime();
}

double TSimField::AsCurrency() const
{
    return m_value ? m_value->asCurrency() : 0.0;
}

bool TSimField::IsNull() const
{
    // An accessor with no value counts as null, in line with the empty or zero results of the
    // getters above.
    return !m_value || m_value->isNull();
}

TSimAdoQuery::TSimAdoQuery() = default;
TSimAdoQuery::~TSimAdoQuery() = default;

bool TSimAdoQuery::Eof() const
{
    // The flag is tested first because a command leaves the result set of an earlier query in
    // m_query; without the test its rows would show through.
    return !m_isSelect || !m_query || m_query->eof();
}

int TSimAdoQuery::RecordCount() const
{
    return m_isSelect && m_query ? m_query->recordCount() : 0;
}

void TSimAdoQuery::Next()
{
    if (m_isSelect && m_query)
        m_query->next();
}

TSimField* TSimAdoQuery::FieldByName(const QString& name)
{
    if (!m_isSelect || !m_query)
        return nullptr;
    return pointAt(m_query->fields()->fieldByName(name));
}

TSimField* TSimAdoQuery::FieldByIndex(int index)
{
    if (!m_isSelect || !m_query)
        return nullptr;
    return pointAt(m_query->fields()->field(index));
}

TSimField* TSimAdoQuery::pointAt(const KVDB::IDBValue* value)
{
    if (!value)
        return nullptr;
    if (!m_field)
        m_field = std::make_unique<TSimField>();
    // Only the pointer is stored, so the accessor reads the value when a getter is called, not at
    // this moment.
    m_field->m_value = value;
    return m_field.get();
}

namespace {

void logFailedCommand(const KVDB::IDBConnection* connection, const QString& sql,
                      const QString& reason)
{
    KVRuntime::WriteDBDebugLog(connection->name(), QStringLiteral("[eror]SQL:") + sql +
                                                       QStringLiteral("\r\n原因：") + reason);
}

} // namespace

bool ExecSimQuery(const QString& alias, const QString& sql, const QVariantList& params,
                  TSimAdoQuery& query, QString& error, bool isSelect)
{
    KVDB::IDBConnection* connection = KVRuntime::GetDBConnection(alias, error);
    if (!connection)
        return false;
    // Set only once the connection is found: with an unknown alias the query object keeps its
    // earlier state.
    query.m_isSelect = isSelect;
    try {
        if (isSelect) {
            query.m_query = connection->database()->newQuery();
            if (query.m_query->open(sql, params))
                return true;
            // A query that fails without an exception is reported through error alone; the log
            // entry is for commands and for exceptions of either kind.
            error = query.m_query->lastError();
            return false;
        }
        query.m_command = connection->database()->newCommand();
        if (query.m_command->execute(sql, params))
            return true;
        error = query.m_command->lastError();
        logFailedCommand(connection, sql, error);
        return false;
    } catch (const std::exception& e) {
        // The caller gets a general text with the SQL, while the exception's own message goes to
        // the log only.
        error = QStringLiteral("未知错误：执行sql[%1]失败").arg(sql);
        logFailedCommand(connection, sql, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool ExecSimQuery(const QString& alias, const QString& sql, TSimAdoQuery& query, QString& error,
                  bool isSelect)
{
    return ExecSimQuery(alias, sql, QVariantList(), query, error, isSelect);
}
