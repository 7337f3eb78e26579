// The database of the older portal generation ("Data/AppData.mdb", an Access file) as the
// migration reads it: whole tables of text values. The reader is an interface so that the
// migration runs the same on the Access file and on a fixture.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace DataMgr {

// One row: column name in upper case -> value as text (dates "yyyy-MM-dd hh:mm:ss").
using TOldRow = QHash<QString, QString>;
using TOldTable = std::vector<TOldRow>;

// The value of a column, looked up ignoring case; empty when the row has no such column.
QString OldValue(const TOldRow& row, const QString& column);

class IOldPortalDb
{
public:
    virtual ~IOldPortalDb() = default;
    // Every row of the table (name matched ignoring case), in stored order; nothing when the
    // table is missing or cannot be read.
    virtual std::optional<TOldTable> ReadTable(const QString& name) = 0;
};

// Opens the database file; nothing, with the reason in `error`, when it cannot be opened.
using TOldPortalDbOpener =
    std::function<std::unique_ptr<IOldPortalDb>(const QString& file, QString& error)>;

// The reader of Access files (mdbtools); nothing when the file is missing or no Access file.
std::unique_ptr<IOldPortalDb> OpenAccessOldPortalDb(const QString& file, QString& error);

} // namespace DataMgr
