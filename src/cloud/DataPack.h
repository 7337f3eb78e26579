// Data packs: tables copied from a database with their column names, column types, import rules
// and rows, written as one compact 7-bit JSON text (a pack file) and read back.
#pragma once

#include "CloudSupport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace KVDB {
class IDBQuery;
}

namespace Cloud {

// How a column is written back on restore.
enum class IptType : quint8 {
    None = 0,       // the value as it is
    Ignore = 1,     // left out
    FromSeqSet = 2, // a new ID from the sequence table
    Nsrsbh = 3,     // the restoring taxpayer's number
    MaxTableID = 4, // a new ID above the column's maximum
    BinaryData = 5,
    TantoMhID = 6,
    NeedTran = 7, // would need translating; refused
    NsrID = 8,    // the taxpayer's numeric ID
    FixTime = 9,  // a date-time kept as its date
};
constexpr int kIptTypeCount = 10;

// Column type codes kept in packs; every code not named here is text.
namespace FieldType {
constexpr int Text = 1;
constexpr int Integer = 3;
constexpr int Float = 6;
constexpr int Boolean = 8;
constexpr int Date = 9;
constexpr int Time = 10;
constexpr int DateTime = 11;
constexpr int Blob = 12;
constexpr bool IsBinary(int type)
{
    return type >= 12 && type <= 14;
}
// The code of a column from its declared SQLite type.
int FromDeclaredType(const QString& declared);
} // namespace FieldType

// A database NULL in any column but a binary one (whose NULL is the empty value).
inline const QByteArray kNullMarker = QByteArray("\x01", 1);

struct PackRow
{
    // Text columns hold UTF-8, binary columns their bytes.
    QList<QByteArray> values;
    // The new value of a column once a restore gives one (new IDs); never written to JSON.
    QList<QByteArray> madeValues;
};

using RowIndex = std::map<QByteArray, int>;

struct PackTable
{
    QString name;
    QMap<QString, QString> values;
    QStringList fields;
    QList<int> fieldTypes;
    QList<IptType> iptTypes;
    std::vector<PackRow> rows;
    // Column index -> (value -> row), built on demand.
    std::map<int, RowIndex> indexes;

    int fieldCount() const { return static_cast<int>(fields.size()); }
    // -1 when absent; exact name.
    int fieldIndex(const QString& name) const { return static_cast<int>(fields.indexOf(name)); }
    QString value(const QString& name) const { return values.value(name); }
    int intValue(const QString& name, int fallback) const;
    bool hasIptType(IptType type) const { return iptTypes.contains(type); }
};

class DataPack
{
public:
    void clear();

    int tableCount() const { return static_cast<int>(m_tables.size()); }
    // Raises for an index out of range.
    PackTable& table(int index);
    const PackTable& table(int index) const;
    // Exact, case-sensitive name; nullptr when absent.
    PackTable* tableByName(const QString& name);

    // A new table of `columns` (names trimmed and lower-cased) with their type codes.
    int appendTable(const QString& name, const QStringList& columns, const QList<int>& types);
    // Copies the rows of an open query into the table; returns the number added.
    int appendTableData(int tableIndex, KVDB::IDBQuery& query);

    void setPackValue(const QString& name, const QString& value) { m_values[name] = value; }
    QString packValue(const QString& name) const { return m_values.value(name); }
    const QMap<QString, QString>& packValues() const { return m_values; }
    void setTableValue(int tableIndex, const QString& name, const QString& value);
    // False (and a log line) when the table has no such column.
    [[nodiscard]] bool setFieldIptType(int tableIndex, const QString& column, IptType type);

    // The whole pack as one compact JSON text in 7-bit ASCII.
    QByteArray packDatas() const;
    // Adds the pack values and tables of a JSON text; raises on a malformed pack.
    void unpackDatas(const QByteArray& json);
    void saveToFile(const QString& fileName) const;
    // Clears the pack first; raises when the file is missing or malformed.
    void loadFromFile(const QString& fileName);

    // Indexes a column by value; raises on a repeated value. True when the index holds a value.
    bool buildIndex(PackTable& table, int column);
    // The index of a column by name (empty until built); raises for an unknown column.
    RowIndex& columnIndex(PackTable& table, const QString& column, int& columnIndexOut);
    // The row holding `key` in an index; raises when absent.
    static int rowOfKey(const PackTable& table, const RowIndex& index, const QByteArray& key);

    // Condition on child columns selecting the values the parent columns hold in `tableName`:
    // "child in (v1,v2)" for each parent column with values, joined by " and ".
    SqlCondition subTableFilter(const QString& tableName, const QStringList& parentColumns,
                                const QStringList& childColumns);

    static QString NewGuid();

private:
    std::vector<PackTable> m_tables;
    QMap<QString, QString> m_values;
};

// The transforms a pack stream may take: Blowfish in ECB mode under the caller's pack key, and
// a zip archive whose one entry "ZipFile.data" holds the stream. The pack files the suite writes
// stay plain JSON: they travel inside the archives of the file version manager. Each raises with
// its cause ("加密异常！", "解密异常！", "数据压缩异常：", "数据解压异常：") and logs its time.
void EncryptPackStream(QByteArray& stream, const QByteArray& key);
void DecryptPackStream(QByteArray& stream, const QByteArray& key);
void ZipPackStream(QByteArray& stream);
void UnzipPackStream(QByteArray& stream);

} // namespace Cloud
