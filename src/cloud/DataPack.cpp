/*
 * Keeps tables of database rows in memory and converts them to a JSON pack and back. A table is
 * laid out with its columns first and then filled from an open query, each cell being encoded to
 * bytes by its column type at that moment; packing only writes those bytes out. Unpacking adds to
 * the tables already present, which is why loading from a file clears first. Row indexes are built
 * on request from the encoded cells and go stale when rows change. The functions at the end zip or
 * encrypt a byte stream in place as separate steps, in the order the caller chooses. Failures are
 * raised as CloudError, mostly with a message for the user.
 */
#include "DataPack.h"

#include "CloudArchive.h"
#include "foundation/Blowfish.h"
#include "foundation/uTBase64.h"
#include "runtime/KVDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

namespace Cloud {

// Goes by parts of the declared type, so "varchar(50)" and an empty declaration both end as Text.
// The order of the tests matters wherever one name contains another.
int FieldType::FromDeclaredType(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QStringLiteral("BOOL")))
        return Boolean;
    // "DATETIME" contains both "DATE" and "TIME", and "TIMESTAMP" contains "TIME". Tested later,
    // such columns would lose their time or their date.
    if (type.contains(QStringLiteral("DATETIME")) || type.contains(QStringLiteral("TIMESTAMP")))
        return DateTime;
    if (type.contains(QStringLiteral("DATE")))
        return Date;
    if (type.contains(QStringLiteral("TIME")))
        return Time;
    if (type.contains(QStringLiteral("BLOB")) || type.contains(QStringLiteral("BINARY")) ||
        type.contains(QStringLiteral("IMAGE")))
        return Blob;
    if (type.contains(QStringLiteral("INT")))
        return Integer;
    if (type.contains(QStringLiteral("REAL")) || type.contains(QStringLiteral("FLOA")) ||
        type.contains(QStringLiteral("DOUB")) || type.contains(QStringLiteral("NUM")) ||
        type.contains(QStringLiteral("DEC")))
        return Float;
    return Text;
}

// Surrounding blanks are allowed, so " 12 " gives 12. A missing name, an empty text or one that is
// not a whole number gives the fallback.
int PackTable::intValue(const QString& name, int fallback) const
{
    bool ok = false;
    const int number = values.value(name).trimmed().toInt(&ok);
    return ok ? number : fallback;
}

namespace {

// Dates are kept in packs as "yyyy-MM-dd", times as "HH:mm:ss"; a text that is no date or time
// is kept as it is rather than lost.
QByteArray encodeTemporal(const QVariant& value, int type, bool dateOnly)
{
    // Three readings are tried in turn: ISO, date and time with a blank between them, and finally
    // the first ten characters as a date at midnight. "2024-05-01 noon" passes only the last one
    // and is kept as "2024-05-01 00:00:00" in a DateTime column.
    const QString text = value.toString().trimmed();
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        moment =
            QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (type == FieldType::Time) {
        // A bare "08:30:00" is no date, so the text is first read as a time on its own. Only if
        // that fails is the time part of a full date and time used.
        QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (!time.isValid() && moment.isValid())
            time = moment.time();
        return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")).toUtf8() : text.toUtf8();
    }
    if (!moment.isValid())
        return text.toUtf8();
    // `dateOnly` comes from IptType::FixTime and cuts a DateTime column to its date: "2024-05-01
    // 13:20:00" is stored as "2024-05-01".
    if (type == FieldType::Date || dateOnly)
        return moment.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

// Turns one database value into the bytes of a cell. A missing value is treated like NULL. Binary
// NULLs become empty bytes and can't be told from an empty blob later, while other types get
// kNullMarker, which keeps NULL apart from an empty text.
QByteArray encodeValue(const KVDB::IDBValue* value, int type, IptType ipt)
{
    if (FieldType::IsBinary(type))
        return value && !value->isNull() ? value->asVariant().toByteArray() : QByteArray();
    if (!value || value->isNull())
        return kNullMarker;
    const QVariant v = value->asVariant();
    switch (type) {
    case FieldType::Boolean: {
        const QString text = v.toString().trimmed().toLower();
        // True is the word "true" in any case or a whole number other than 0, so "-1" gives "1".
        // Other texts, such as "yes", don't convert to a number and give "0".
        const bool on = text == QStringLiteral("true") || (text.toLongLong() != 0);
        return on ? QByteArray("1") : QByteArray("0");
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return encodeTemporal(v, type, ipt == IptType::FixTime);
    default:
        return v.toString().toUtf8();
    }
}

void writeJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"') {
            out += "\\\"";
        } else if (unit == u'\\') {
            out += "\\\\";
        } else if (unit < 0x20 || unit >= 0x7F) {
            out += "\\u";
            // JSON wants exactly four hex digits, hence the padding: a tab, unit 9, is written as
            // 0009.
            out += QByteArray::number(unit, 16).rightJustified(4, '0');
        } else {
            out += static_cast<char>(unit);
        }
    }
    out += '"';
}

// Leaves a comma after the last member, so the caller must write at least one more. packDatas does
// so with "Tables" and "Rcnt". The map is sorted by key, which keeps the order of members the same
// from run to run.
void writeStringMembers(QByteArray& out, const QMap<QString, QString>& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        writeJsonString(out, it.key());
        out += ':';
        writeJsonString(out, it.value());
        out += ',';
    }
}

// Binary cells are raw bytes that JSON can't carry, so they travel as Base64; the other types are
// UTF-8 text already. cellFromJson makes the reverse change and depends on the same column type.
QString cellText(const PackTable& table, int column, const QByteArray& cell)
{
    if (FieldType::IsBinary(table.fieldTypes.value(column)))
        return QString::fromLatin1(cell.toBase64());
    return QString::fromUtf8(cell);
}

// The table's field types must be set before the first cell is read, because they decide whether
// the text is taken as it is or decoded from Base64. Binary text that doesn't decode stops the
// whole unpacking.
QByteArray cellFromJson(const PackTable& table, int column, const QString& text)
{
    if (!FieldType::IsBinary(table.fieldTypes.value(column)))
        return text.toUtf8();
    TBase64 base64;
    base64.filter = false;
    QByteArray bytes;
    if (base64.Decode(text, bytes) != TBase64::brOk)
        Raise(QStringLiteral("表") + table.name + QStringLiteral("字段") +
              table.fields.value(column) + QStringLiteral("的二进制数据不是合法的Base64"));
    return bytes;
}

// Reads an array member of numbers into `target`, logging a length that differs from the
// field count.
void readTypeArray(const QJsonObject& tableObject, const char* member, PackTable& table,
                   const std::function<void(int, int)>& store)
{
    // A missing array is no error: the columns then keep the defaults that unpackDatas gave them.
    const QJsonValue value = tableObject.value(QLatin1String(member));
    if (!value.isArray())
        return;
    const QJsonArray items = value.toArray();
    if (items.size() != table.fieldCount())
        WriteCloudLog(QStringLiteral("%1当前表%2字段数异常%3/%4")
                          .arg(QLatin1String(member), table.name)
                          .arg(items.size())
                          .arg(table.fieldCount()));
    // The shorter length wins. With three codes for five columns, the last two keep their
    // defaults; surplus codes are ignored.
    for (int i = 0; i < std::min<int>(items.size(), table.fieldCount()); ++i)
        store(i, items.at(i).toInt());
}

// Seventeen significant digits are enough to get the same double back from the text, at the price
// of 0.1 showing as 0.10000000000000001; whole numbers such as 5 stay "5". JSON null becomes an
// empty text.
QString jsonScalarText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return QString();
}

} // namespace

void DataPack::clear()
{
    m_tables.clear();
    m_values.clear();
}

PackTable& DataPack::table(int index)
{
    if (index < 0 || index >= tableCount()) {
        const QString text = QStringLiteral("传入的TblIdx=%1；不合法！").arg(index);
        WriteCloudLog(text);
        Raise(text);
    }
    return m_tables[static_cast<size_t>(index)];
}

// Borrows the range check of the other overload. The cast does no harm because that one changes
// nothing in the pack.
const PackTable& DataPack::table(int index) const
{
    return const_cast<DataPack*>(this)->table(index);
}

// The comparison is exact, including case, and the first table of that name wins, since
// appendTable doesn't refuse a repeated name. Callers must be ready for nullptr.
PackTable* DataPack::tableByName(const QString& name)
{
    for (PackTable& table : m_tables)
        if (table.name == name)
            return &table;
    return nullptr;
}

// Returns the index by which the other methods address the table. Column names are trimmed and put
// in lower case, so later lookups should use that form. Columns without a given type count as
// Text: three names with two types make the third one Text.
int DataPack::appendTable(const QString& name, const QStringList& columns, const QList<int>& types)
{
    PackTable table;
    table.name = name;
    for (int i = 0; i < columns.size(); ++i) {
        table.fields << columns[i].trimmed().toLower();
        table.fieldTypes << types.value(i, FieldType::Text);
        table.iptTypes << IptType::None;
    }
    m_tables.push_back(std::move(table));
    return tableCount() - 1;
}

// Reads the query to its end and appends the rows to those already there. Cells are matched by
// position, not by name, so the select must list its columns in the order given to appendTable.
// The result counts only the rows of this call, while the log shows the total.
int DataPack::appendTableData(int tableIndex, KVDB::IDBQuery& query)
{
    if (tableIndex < 0 || tableIndex >= tableCount())
        Raise(QStringLiteral("AppendTableData pTheTable未找到 tblIdx = ") +
              QString::number(tableIndex));
    PackTable& target = table(tableIndex);
    QElapsedTimer timer;
    timer.start();
    int added = 0;
    for (; !query.eof(); query.next()) {
        const KVDB::IDBFields* fields = query.fields();
        PackRow row;
        for (int i = 0; i < target.fieldCount(); ++i)
            row.values << encodeValue(fields ? fields->field(i) : nullptr, target.fieldTypes[i],
                                      target.iptTypes[i]);
        // Kept the same length as the values, so that both lists can be reached by the same column
        // number.
        row.madeValues.resize(row.values.size());
        target.rows.push_back(std::move(row));
        ++added;
    }
    WriteCloudLog(QStringLiteral("AppendTableData %1,字段数%2 记录数%3 耗时：%4")
                      .arg(target.name)
                      .arg(target.fieldCount())
                      .arg(target.rows.size())
                      .arg(timer.elapsed()));
    return added;
}

void DataPack::setTableValue(int tableIndex, const QString& name, const QString& value)
{
    table(tableIndex).values[name] = value;
}

// Has to be called before appendTableData, where the type takes effect on the cells; rows already
// read are not encoded again. An unknown column is only logged and reported as false, but a bad
// table index raises.
bool DataPack::setFieldIptType(int tableIndex, const QString& column, IptType type)
{
    PackTable& target = table(tableIndex);
    const int index = target.fieldIndex(column);
    if (index < 0) {
        WriteCloudLog(QStringLiteral("字段%1 在表%2中未找到").arg(column, target.name));
        return false;
    }
    target.iptTypes[index] = type;
    return true;
}

// Writes the root values first, then per table its TableInfo, the column names, two arrays of type
// codes and the rows as arrays of texts. unpackDatas reads the same layout, so a change here needs
// its counterpart there.
QByteArray DataPack::packDatas() const
{
    QByteArray out = "{";
    // A copy, so that the pack itself stays as it is; PackVer set by a caller is overwritten in
    // the output.
    QMap<QString, QString> rootValues = m_values;
    rootValues[QStringLiteral("PackVer")] = QStringLiteral("1");
    writeStringMembers(out, rootValues);
    out += "\"Tables\":[";
    for (size_t t = 0; t < m_tables.size(); ++t) {
        const PackTable& table = m_tables[t];
        if (t > 0)
            out += ',';
        out += "{\"TableInfo\":{";
        QMap<QString, QString> info = table.values;
        // unpackDatas keeps these three among the table's values. They are taken out and written
        // again from the actual table, as otherwise a pack that was loaded and changed would carry
        // each of them twice, once with an old count.
        info.remove(QStringLiteral("Rcnt"));
        info.remove(QStringLiteral("TName"));
        info.remove(QStringLiteral("FldCnt"));
        writeStringMembers(out, info);
        out += "\"Rcnt\":" + QByteArray::number(qsizetype(table.rows.size())) + ",\"TName\":";
        writeJsonString(out, table.name);
        out += ",\"FldCnt\":" + QByteArray::number(table.fieldCount()) + "},\"Flds\":[";
        for (int i = 0; i < table.fieldCount(); ++i) {
            if (i > 0)
                out += ',';
            writeJsonString(out, table.fields[i]);
        }
        out += "],\"FldType\":[";
        for (int i = 0; i < table.fieldCount(); ++i)
            out += (i > 0 ? "," : "") + QByteArray::number(table.fieldTypes[i]);
        out += "],\"IptType\":[";
        for (int i = 0; i < table.fieldCount(); ++i)
            out += (i > 0 ? "," : "") + QByteArray::number(int(table.iptTypes[i]));
        out += "],\"Datas\":[";
        for (size_t r = 0; r < table.rows.size(); ++r) {
            out += r > 0 ? ",[" : "[";
            const PackRow& row = table.rows[r];
            for (int i = 0; i < table.fieldCount(); ++i) {
                if (i > 0)
                    out += ',';
                // A row with too few values yields empty texts for the rest, so each written row
                // has one cell per column.
                writeJsonString(out, cellText(table, i, row.values.value(i)));
            }
            out += ']';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

// Adds the tables of a JSON pack to this one. A table is stored only once it has been read
// completely, but an error in the third table leaves the first two and the root values in place,
// so callers should drop the pack after an exception.
void DataPack::unpackDatas(const QByteArray& json)
{
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (!document.isObject())
            Raise(QStringLiteral("JSON格式错误：") + parseError.errorString());
        const QJsonObject root = document.object();
        // Only plain members become pack values. Arrays and objects are passed over, which keeps
        // "Tables" itself out of them.
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (!it.value().isArray() && !it.value().isObject())
                setPackValue(it.key(), jsonScalarText(it.value()));
        }
        const QJsonValue tables = root.value(QStringLiteral("Tables"));
        if (!tables.isArray())
            Raise(QStringLiteral("Tables要求是一个数组"));
        // Every row holds a cell per column, given or not, while a written pack spends at
        // least two bytes on each: a pack with more cells than bytes names rows it does not
        // hold, and reading it would take memory growing with the square of its size.
        qint64 cellsLeft = json.size();
        for (const QJsonValue& tableValue : tables.toArray()) {
            const QJsonObject tableObject = tableValue.toObject();
            if (!tableObject.value(QStringLiteral("TableInfo")).isObject())
                Raise(QStringLiteral("缺少TableInfo"));
            const QJsonObject info = tableObject.value(QStringLiteral("TableInfo")).toObject();
            // A missing or non-numeric count reads as -1 and is refused. A count of 0 is accepted
            // and gives a table without columns.
            const int fieldCount = info.value(QStringLiteral("FldCnt")).toInt(-1);
            if (fieldCount < 0)
                Raise(QStringLiteral("UnPackDatas NewTable添加表失败！"));
            PackTable table;
            table.name = info.value(QStringLiteral("TName")).toString();
            for (auto it = info.begin(); it != info.end(); ++it)
                if (!it.value().isArray() && !it.value().isObject())
                    table.values[it.key()] = jsonScalarText(it.value());
            const QJsonValue fields = tableObject.value(QStringLiteral("Flds"));
            if (!fields.isArray())
                Raise(QStringLiteral("当前不兼容老版数据格式！"));
            const QJsonArray names = fields.toArray();
            // Each column of a pack has its name: a larger count is no table that can be made,
            // only memory reserved for every row.
            if (fieldCount > names.size())
                Raise(QStringLiteral("UnPackDatas NewTable添加表失败！"));
            // Sized by FldCnt, which by now is no larger than the number of names. With FldCnt 3
            // and five names, the first three are used and the difference is logged.
            table.fields = QStringList(fieldCount, QString());
            table.fieldTypes = QList<int>(fieldCount, 0);
            table.iptTypes = QList<IptType>(fieldCount, IptType::None);
            if (names.size() != fieldCount)
                WriteCloudLog(QStringLiteral("Flds当前表%1字段数异常%2/%3")
                                  .arg(table.name)
                                  .arg(names.size())
                                  .arg(fieldCount));
            for (int i = 0; i < std::min<int>(names.size(), fieldCount); ++i)
                table.fields[i] = names.at(i).toString();
            // The types are read ahead of the rows because cellFromJson needs them to know which
            // cells are Base64.
            readTypeArray(tableObject, "FldType", table,
                          [&](int i, int code) { table.fieldTypes[i] = code; });
            // A code outside the known range falls back to None, so that no value is cast that the
            // enumeration doesn't have.
            readTypeArray(tableObject, "IptType", table, [&](int i, int code) {
                table.iptTypes[i] =
                    code >= 0 && code < kIptTypeCount ? IptType(code) : IptType::None;
            });

            const QJsonValue datas = tableObject.value(QStringLiteral("Datas"));
            if (!datas.isArray())
                Raise(QStringLiteral("TableDatas要求是一个数组"));
            // The allowance is shared by all tables of the pack. With 1000 bytes and ten columns,
            // 100 rows use it up exactly and pass, and one more row raises. The product is taken
            // in 64 bits so it can't overflow an int, and the test comes before memory is taken
            // for the rows.
            cellsLeft -= qint64(datas.toArray().size()) * fieldCount;
            if (cellsLeft < 0)
                Raise(QStringLiteral("表%1的行数与字段数超出数据包的大小").arg(table.name));
            for (const QJsonValue& rowValue : datas.toArray()) {
                PackRow row;
                // Filled to full length at once, so cells that the pack doesn't give stay empty
                // and each row can be indexed by column.
                row.values = QList<QByteArray>(fieldCount);
                row.madeValues = QList<QByteArray>(fieldCount);
                if (rowValue.isArray()) {
                    const QJsonArray cells = rowValue.toArray();
                    if (cells.size() != fieldCount)
                        WriteCloudLog(QStringLiteral("表%1字段数异常%2/%3")
                                          .arg(table.name)
                                          .arg(cells.size())
                                          .arg(fieldCount));
                    for (int i = 0; i < std::min<int>(cells.size(), fieldCount); ++i)
                        row.values[i] = cellFromJson(table, i, cells.at(i).toString());
                } else {
                    // A row may also be an object whose keys are column numbers: {"0":"a","2":"c"}
                    // fills the first and third column. Keys that are no valid column number are
                    // ignored. An entry that is neither array nor object reads as an empty object
                    // and still makes a row of empty cells.
                    const QJsonObject cells = rowValue.toObject();
                    for (auto it = cells.begin(); it != cells.end(); ++it) {
                        bool ok = false;
                        const int i = it.key().toInt(&ok);
                        if (ok && i >= 0 && i < fieldCount && !it.value().isArray())
                            row.values[i] = cellFromJson(table, i, it.value().toString());
                    }
                }
                table.rows.push_back(std::move(row));
            }
            m_tables.push_back(std::move(table));
        }
    } catch (const CloudError& error) {
        // Logged here and passed on unchanged, so the caller sees the original message.
        WriteCloudLog(QStringLiteral("解包出错") + error.text());
        throw;
    }
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
// leaves an earlier pack of that name untouched. A folder that could not be made shows up as a
// failure to open the file.
void DataPack::saveToFile(const QString& fileName) const
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray json = packDatas();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        Raise(QStringLiteral("保存文件") + fileName + QStringLiteral("出错!") + file.errorString());
    WriteCloudLog(
        QStringLiteral("PackDatas 耗时：%1 数据包字节：%2").arg(timer.elapsed()).arg(json.size()));
}

// The pack is emptied before the file is even looked for, so after a failed load the former
// contents are gone.
void DataPack::loadFromFile(const QString& fileName)
{
    clear();
    QFile file(fileName);
    if (!file.exists())
        Raise(QStringLiteral("TBaseDataPackInf 文件") + fileName + QStringLiteral("不存在！"));
    if (!file.open(QIODevice::ReadOnly))
        Raise(QStringLiteral("读文件") + fileName + QStringLiteral("失败：") + file.errorString());
    QElapsedTimer timer;
    timer.start();
    const QByteArray json = file.readAll();
    unpackDatas(json);
    WriteCloudLog(
        QStringLiteral("解包耗时：%1 数据包字节：%2").arg(timer.elapsed()).arg(json.size()));
}

// Maps each encoded cell of the column to its row number and has to be run again after rows are
// added or removed. The column must be unique: "a", "b", "a" raises at the third row, and two
// NULLs count as a repetition as well because both hold the same marker. False means the table has
// no rows.
bool DataPack::buildIndex(PackTable& table, int column)
{
    try {
        RowIndex& index = table.indexes[column];
        index.clear();
        for (size_t r = 0; r < table.rows.size(); ++r) {
            if (!index.emplace(table.rows[r].values.value(column), static_cast<int>(r)).second)
                Raise(QStringLiteral("表") + table.name + QStringLiteral("的字段") +
                      table.fields.value(column) + QStringLiteral("有数据重复！"));
        }
        return !index.empty();
    } catch (const CloudError& error) {
        Raise(QStringLiteral("BuildIndex异常：") + error.text());
    }
}

// Finds the column by name and hands out its index as it stands. It builds nothing itself, so
// buildIndex must have been run for that column before keys are looked up.
RowIndex& DataPack::columnIndex(PackTable& table, const QString& column, int& columnIndexOut)
{
    columnIndexOut = table.fieldIndex(column);
    if (columnIndexOut < 0)
        Raise(QStringLiteral("未找到字段") + column);
    return table.indexes[columnIndexOut];
}

// The key must be in the encoded form of the cell, for example "2024-05-01" for a date. A key that
// isn't there raises, so callers get a valid row number or an exception.
int DataPack::rowOfKey(const PackTable& table, const RowIndex& index, const QByteArray& key)
{
    const auto found = index.find(key);
    if (found == index.end())
        Raise(QStringLiteral("表") + table.name + QStringLiteral("当前值") +
              QString::fromUtf8(key) + QStringLiteral("在未找到!"));
    return found->second;
}

// Selects the child rows that belong to the loaded parent rows. parentColumns[i] goes with
// childColumns[i]: values 1, 2, 2 in "id" paired with "pid" ask for pid in 1 and 2. Several
// columns are joined by "and" but tested separately, so parents (1,a) and (2,b) also let a child
// (1,b) through. The condition can come back empty, and the caller has to deal with that case.
SqlCondition DataPack::subTableFilter(const QString& tableName, const QStringList& parentColumns,
                                      const QStringList& childColumns)
{
    PackTable* source = tableByName(tableName);
    if (!source)
        Raise(QStringLiteral("传入的[") + tableName + QStringLiteral("]不存在！"));
    if (parentColumns.size() != childColumns.size())
        Raise(QStringLiteral("传入的arrMainGroup与arrSubTBGroup个数必须相同！"));
    SqlCondition condition;
    for (int column = 0; column < source->fieldCount(); ++column) {
        // Names are compared exactly, so for tables made by appendTable the parent names must be
        // in lower case. A parent column that the table doesn't have is left out silently.
        const qsizetype pair = parentColumns.indexOf(source->fields[column]);
        if (pair < 0)
            continue;
        QStringList seen;
        for (const PackRow& row : source->rows) {
            const QString value = QString::fromUtf8(row.values.value(column));
            if (!value.isEmpty() && row.values.value(column) != kNullMarker &&
                !seen.contains(value))
                seen << value;
        }
        // A column holding only NULLs or empty texts adds no condition, so it doesn't narrow the
        // selection at all.
        if (seen.isEmpty())
            continue;
        // A column name can't be bound as a parameter and goes into the SQL text itself, hence the
        // check. The values are bound.
        CheckSqlIdentifier(childColumns[pair], QStringLiteral("不合法的字段名："));
        if (!condition.isEmpty())
            condition.add(QStringLiteral(" and "));
        condition.add(childColumns[pair] + QStringLiteral(" in ("));
        for (int i = 0; i < seen.size(); ++i) {
            if (i > 0)
                condition.add(QStringLiteral(","));
            condition.bind(seen[i]);
        }
        condition.add(QStringLiteral(")"));
    }
    return condition;
}

// Braces and capitals are part of the text, and guids are compared as plain text in the queries,
// so the form must stay the same for stored guids to be found.
QString DataPack::NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

namespace {

// Zipping and unzipping both pass this entry name, so changing it would cut off the packs written
// before.
const QString PackEntryName = QStringLiteral("ZipFile.data");

// Runs one transform of the pack stream and logs its time under `timing`.
template <typename Step> void timedStep(const QString& timing, Step step)
{
    // The time is logged after the step, so a step that raises leaves no timing line.
    QElapsedTimer timer;
    timer.start();
    step();
    WriteCloudLog(timing.arg(timer.elapsed()));
}

} // namespace

// Blowfish takes keys of 1 to 56 bytes; another length raises. The stream is replaced only after
// success, so it still holds the plain data when an exception arrives.
void EncryptPackStream(QByteArray& stream, const QByteArray& key)
{
    timedStep(QStringLiteral("加密耗时：%1"), [&] {
        const std::optional<QByteArray> cipher = Blowfish::EncryptEcb(stream, key);
        if (!cipher)
            Raise(QStringLiteral("加密异常！") + QStringLiteral("密钥长度须为1到56字节"));
        stream = *cipher;
    });
}

// Needs the key used for encryption. On failure the stream keeps the encrypted bytes, because the
// result is assigned last.
void DecryptPackStream(QByteArray& stream, const QByteArray& key)
{
    timedStep(QStringLiteral("解密耗时：%1"), [&] {
        const std::optional<QByteArray> plain = Blowfish::DecryptEcb(stream, key);
        if (!plain)
            Raise(QStringLiteral("解密异常！") + QStringLiteral("密文或密钥不正确"));
        stream = *plain;
    });
}

// Turns the stream into an archive with the pack as its entry. The archive helper reports failure
// through its result and an error text, which becomes an exception here.
void ZipPackStream(QByteArray& stream)
{
    timedStep(QStringLiteral("数据压缩耗时：%1"), [&] {
        QString error;
        if (!ZipStreamAsEntry(stream, PackEntryName, QString(), false, error))
            Raise(QStringLiteral("数据压缩异常：") + error);
    });
}

// The counterpart of ZipPackStream, looking for the same entry. An encrypted stream has to be
// decrypted first if it was zipped before encryption.
void UnzipPackStream(QByteArray& stream)
{
    timedStep(QStringLiteral("数据解压耗时：%1"), [&] {
        QString error;
        if (!UnzipEntryToStream(stream, PackEntryName, error))
            Raise(QStringLiteral("数据解压异常：") + error);
    });
}

} // namespace Cloud
