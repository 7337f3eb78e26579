// One routine for every SQL statement the modules library runs on a database of the runtime's
// database service, and a small cursor over its result with typed field access. Outside values
// reach SQL only as bound parameters ("?" placeholders).
#pragma once

#include "runtime/KVDatabase.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <memory>

class TSimAdoQuery;

// The field of the current row last asked for. One accessor per query, repointed at every
// field request: read a value before asking for the next field.
class TSimField
{
public:
    QString AsString() const;
    qint64 AsInteger() const;
    QDateTime AsDateTime() const;
    double AsCurrency() const;
    bool IsNull() const;

private:
    friend class TSimAdoQuery;
    const KVDB::IDBValue* m_value = nullptr;
};

class TSimAdoQuery
{
public:
    TSimAdoQuery();
    ~TSimAdoQuery();
    TSimAdoQuery(const TSimAdoQuery&) = delete;
    TSimAdoQuery& operator=(const TSimAdoQuery&) = delete;

    // End of data; also true after a command, so that a read loop ends.
    bool Eof() const;
    // Rows of the last query; 0 after a command.
    int RecordCount() const;
    // Moves to the next row; nothing after a command.
    void Next();
    // The shared accessor pointed at that field of the current row; nullptr after a command,
    // past the last row or for an unknown field.
    TSimField* FieldByName(const QString& name);
    TSimField* GetFieldByName(const QString& name) { return FieldByName(name); }
    TSimField* FieldByIndex(int index);

    // Whether the last statement was a query.
    bool IsSelect() const { return m_isSelect; }

private:
    friend bool ExecSimQuery(const QString&, const QString&, const QVariantList&, TSimAdoQuery&,
                             QString&, bool);
    TSimField* pointAt(const KVDB::IDBValue* value);

    std::unique_ptr<TSimField> m_field;
    bool m_isSelect = false;
    std::shared_ptr<KVDB::IDBCommand> m_command;
    std::shared_ptr<KVDB::IDBQuery> m_query;
};

// Runs sql on the connection of `alias` ("MainAppCon" for the portal's database) with params
// bound to its "?" placeholders in order: a query (isSelect) opens a result set in `query`, a
// command executes. False with a text in `error` when the alias is not open or the statement
// fails. A failed command is written to the database log as its SQL text and the reason; the
// bound values are never logged.
bool ExecSimQuery(const QString& alias, const QString& sql, const QVariantList& params,
                  TSimAdoQuery& query, QString& error, bool isSelect);
// For statements that take no outside values.
bool ExecSimQuery(const QString& alias, const QString& sql, TSimAdoQuery& query, QString& error,
                  bool isSelect);
