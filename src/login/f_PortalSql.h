// Statements and transactions on the portal database ("MainAppCon") for the privilege code.
// Values reach SQL only as bound parameters.
#pragma once

#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"

#include <QString>
#include <QVariantList>

namespace PortalSql {

inline QString Alias()
{
    return QLatin1String(KVRuntime::MainAppCon);
}

// A query whose rows are read from `query`.
[[nodiscard]] inline bool Select(const QString& sql, const QVariantList& params,
                                 TSimAdoQuery& query, QString* error = nullptr)
{
    QString text;
    const bool ok = ExecSimQuery(Alias(), sql, params, query, text, true);
    if (error)
        *error = text;
    return ok;
}

[[nodiscard]] inline bool Execute(const QString& sql, const QVariantList& params,
                                  QString* error = nullptr)
{
    TSimAdoQuery query;
    QString text;
    const bool ok = ExecSimQuery(Alias(), sql, params, query, text, false);
    if (error)
        *error = text;
    return ok;
}

// The query gives at least one row; a failing query counts as none.
inline bool HasRow(const QString& sql, const QVariantList& params)
{
    TSimAdoQuery query;
    return Select(sql, params, query) && !query.Eof();
}

// A transaction that is rolled back unless committed.
class Transaction
{
public:
    Transaction() { m_open = KVRuntime::DBBeginTrans(Alias(), m_error); }
    ~Transaction()
    {
        if (m_open)
            (void)KVRuntime::DBRollbackTrans(Alias(), m_error);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    [[nodiscard]] bool commit()
    {
        m_open = false;
        return KVRuntime::DBCommitTrans(Alias(), m_error);
    }

private:
    QString m_error;
    bool m_open = false;
};

} // namespace PortalSql
