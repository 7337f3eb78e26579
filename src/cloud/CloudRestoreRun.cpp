// The restore run: the rows of one pack file written back into the sub-application's database.
// Which tables, columns and filters a restore touches comes from the local configuration; the
// pack only supplies rows, which are bound as values. The whole pack is checked before the
// first statement runs, so a pack that names anything outside the configuration changes
// nothing. Only the restoring taxpayer's rows are deleted, and new IDs lie above every ID the
// table and its sequence have handed out.
#include "CloudDataMgnt.h"

#include "runtime/KVDatabase.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Cloud {

namespace {

// These are the two modes in which a restored row gets a newly made ID instead of the one in the
// pack.
bool isIdType(IptType type)
{
    return type == IptType::FromSeqSet || type == IptType::MaxTableID;
}

} // namespace

// Tries the trimmed text as it stands, then once more with a weekday suffix cut off, and raises an
// error if neither can be read. So "2023-05-01 星期一" fails at first, becomes "2023-05-01" and is
// read as midnight of that day.
QDateTime ConvertRestoreDate(const QString& text)
{
    const auto parse = [](const QString& value) {
        QDateTime moment = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // An invalid QDate makes an invalid QDateTime, so text that is not a plain date still goes
        // on to the ISO attempt below.
        if (!moment.isValid())
            moment = QDateTime(QDate::fromString(value, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!moment.isValid())
            moment = QDateTime::fromString(value, Qt::ISODate);
        return moment;
    };
    QDateTime moment = parse(text.trimmed());
    if (moment.isValid())
        return moment;
    static const QRegularExpression weekday(QStringLiteral("[- ]星期.$"));
    QString withoutWeekday = text.trimmed();
    withoutWeekday.remove(weekday);
    moment = parse(withoutWeekday.trimmed());
    if (!moment.isValid())
        Raise(QStringLiteral("转换日期") + text + QStringLiteral(" 出错"));
    return moment;
}

// One restore of one pack file by one manager.
class RestoreRun
{
public:
    explicit RestoreRun(CloudDataMgnt& manager) : m(manager) {}

    // Loads the pack, ties its tables to the configuration as a tree, prepares filters and
    // columns, and only then writes. Returns the number of rows inserted over all tables.
    int restore(const QString& packFile)
    {
        m_pack.loadFromFile(packFile);
        // Empty parts are kept because the values are found by position: "a``c" must give three
        // values with an empty one in the middle. Unescaping follows the split, so a separator
        // that unescaping produces cannot cut a value in two.
        for (const QString& part :
             m_pack.packValue(QStringLiteral("OtherParam")).split(u'`', Qt::KeepEmptyParts))
            m_values << XmlUnescapeText(part);

        PackTable* rootTable = nullptr;
        for (int i = 0; i < m_pack.tableCount() && !rootTable; ++i)
            if (m_pack.table(i).value(QStringLiteral("ParentTable")).isEmpty())
                rootTable = &m_pack.table(i);
        if (!rootTable)
            Raise(QStringLiteral("数据包中没有根表"));
        TableItem* rootItem = m.tableItem(rootTable->name);
        // The spelling must match exactly, not just well enough for the lookup, because the pack's
        // table name later goes into the query for the highest ID.
        if (!rootItem || rootItem->name != rootTable->name)
            Raise(QStringLiteral("表") + rootTable->name + QStringLiteral("不在本地配置中"));

        m_root = std::make_unique<Node>(rootItem, rootTable, nullptr);
        // Starts at 1 for the root, and attachChildren adds one for each table it reaches. A pack
        // of three tables, one of them with an unknown parent, ends at 2 and is refused.
        int attached = 1;
        attachChildren(*m_root, attached);
        if (attached != m_pack.tableCount())
            Raise(QStringLiteral("数据包中有不在本地配置中的表"));

        // The root filter has to exist before prepare runs, because prepare derives the
        // sub-tables' filters from it, level by level.
        m_root->deleteFilter = rootDeleteFilter(*m_root);
        prepare(*m_root);
        // prepare sets this flag, so the sequence settings are demanded only when some column
        // really draws its IDs from the sequence.
        if (m_needsSeq)
            loadSeqs();
        return restoreTable(*m_root);
    }

private:
    // Pairs a configured table with its pack table. The item belongs to the configuration and the
    // table to m_pack, so both must outlive the tree; a node owns only its children. The parent
    // link lets mapID climb from a reference to the row it refers to.
    struct Node
    {
        Node(TableItem* i, PackTable* t, Node* p) : item(i), table(t), parent(p) {}
        TableItem* item;
        PackTable* table;
        Node* parent;
        std::vector<std::unique_ptr<Node>> children;
        SqlCondition deleteFilter;
        // Each entry indexes both the table's fields and a row's values, so one number finds the
        // name and its value.
        std::vector<int> insertColumns; // pack columns written, in order
    };

    // The pack tables below `node`, each of which must be a configured sub-table of its item.
    void attachChildren(Node& node, int& attached)
    {
        for (int i = 0; i < m_pack.tableCount(); ++i) {
            PackTable& table = m_pack.table(i);
            // Leaving out the node's own table keeps a table that names itself as parent from
            // being attached below itself without end.
            if (table.value(QStringLiteral("ParentTable")) != node.item->name ||
                &table == node.table)
                continue;
            TableItem* sub = node.item->subTable(table.name);
            if (!sub || sub->name != table.name)
                Raise(QStringLiteral("表") + table.name + QStringLiteral("不在本地配置中"));
            // Children are held by pointer, so a node keeps its address when the vector grows and
            // the parent pointers of the level below stay valid.
            node.children.push_back(std::make_unique<Node>(sub, &table, &node));
            ++attached;
            attachChildren(*node.children.back(), attached);
        }
    }

    // The rule the pack was made by must be a rule of the local configuration; its restore
    // filter (or filter) selects the rows the pack replaces, for this taxpayer only.
    SqlCondition rootDeleteFilter(const Node& node)
    {
        const QString packFilter = NoDash(node.table->value(QStringLiteral("Filter")));
        const QString packRestore = NoDash(node.table->value(QStringLiteral("RFilter")));
        // Both filters must match within one and the same rule; a filter from one rule and a
        // restore filter from another do not count. If no rule fits, the restore stops with an
        // error.
        for (const ExportRule* rule : node.item->rules()) {
            if (NoDash(rule->filter) != packFilter || NoDash(rule->restoreFilter) != packRestore)
                continue;
            // The restore filter wins if there is one. Its text comes from the pack, but at this
            // point it is known to equal a configured rule after NoDash. The macros are filled
            // from m_values, which restore must have read before.
            const QString chosen = packRestore.isEmpty() ? packFilter : packRestore;
            return SqlCondition::Plain(m.replaceMacrosForRestore(chosen, m_values));
        }
        Raise(QStringLiteral("表") + node.table->name +
              QStringLiteral("的过滤条件不在本地配置中：") + packFilter);
    }

    // Checks the columns of every table against the database and builds the sub-tables'
    // delete filters from the configuration.
    void prepare(Node& node)
    {
        // The names come back in lower case, so the pack's columns are compared without regard to
        // case.
        const QStringList columns = databaseColumns(node.item->name);
        bool fromSequence = false;
        for (int i = 0; i < node.table->fieldCount(); ++i) {
            const QString& column = node.table->fields[i];
            if (!columns.contains(column, Qt::CaseInsensitive))
                Raise(QStringLiteral("表") + node.item->name + QStringLiteral("中没有字段") +
                      column);
            // Ignored columns must still exist in the database, but they are left out of the
            // INSERT.
            if (iptType(node, column) != IptType::Ignore)
                node.insertColumns.push_back(i);
            fromSequence = fromSequence || iptType(node, column) == IptType::FromSeqSet;
        }
        // A missing RecCnt reads as -1 and stops the restore, while 0 passes. The value serves for
        // this check alone; the IDs are reserved by the number of rows loaded.
        if (fromSequence && node.table->intValue(QStringLiteral("RecCnt"), -1) < 0)
            Raise(QStringLiteral("无法获取RecCnt参数"));
        m_needsSeq = m_needsSeq || fromSequence;
        for (auto& child : node.children) {
            // The child's filter is built from this node's and must be set before the recursive
            // call, which hands it on to the grandchildren in turn.
            child->deleteFilter =
                SubTableCondition(m_pack, *node.item, *child->item, node.deleteFilter);
            prepare(*child);
        }
    }

    QStringList databaseColumns(const QString& table)
    {
        auto query = m.m_connection->database()->newQuery();
        if (!query->open(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            Raise(QStringLiteral("打开") + table + QStringLiteral("失败：") + query->lastError());
        QStringList names;
        for (; !query->eof(); query->next())
            names << query->fields()->fieldByName(QStringLiteral("name"))->asString().toLower();
        // SQLite answers table_info for an unknown table with no rows and no error, so an empty
        // list is the sign that the table is missing.
        if (names.isEmpty())
            Raise(QStringLiteral("未找到表:") + table);
        return names;
    }

    // A column without a configured field counts as None, so its pack value is written as
    // convertValue reads it.
    IptType iptType(const Node& node, const QString& column) const
    {
        const FieldConfig* field = node.item->field(column);
        return field ? field->iptType : IptType::None;
    }

    void loadSeqs()
    {
        if (m.m_seqTable.isEmpty() || m.m_seqNameField.isEmpty() || m.m_seqField.isEmpty())
            Raise(QStringLiteral("缺少SeqTable配置！数据中需要生成ID值！"));
        auto query = m.m_connection->database()->newQuery();
        if (!query->open(QStringLiteral("Select %1, %2 from %3")
                             .arg(m.m_seqNameField, m.m_seqField, m.m_seqTable)))
            Raise(QStringLiteral("LoadSeqs失败：") + query->lastError());
        // The cache lives in the manager and outlasts a single run. Emptying it makes the run
        // start from what the sequence table holds now. Keys are in lower case, as nextSeqID looks
        // them up.
        m.m_seqCache.clear();
        for (; !query->eof(); query->next())
            m.m_seqCache.insert(query->fields()->field(0)->asString().toLower(),
                                query->fields()->field(1)->asInteger());
    }

    qint64 maxOfColumn(const QString& table, const QString& column)
    {
        auto query = m.m_connection->database()->newQuery();
        if (!query->open(QStringLiteral("select max(%1) from %2").arg(column, table)))
            Raise(QStringLiteral("打开") + table + QStringLiteral("失败：") + query->lastError());
        return query->eof() ? 0 : query->fields()->field(0)->asInteger();
    }

    // The first ID of a table's rows is above both the sequence and every ID in the table; the
    // sequence is moved past all rows of the pack table at once.
    qint64 nextSeqID(const QString& table, const QString& column, int rowCount, bool first)
    {
        // With a stored sequence of 40, a highest ID of 57 and 3 rows, last is 57, 60 is written
        // to the sequence table and 58 is returned; the next two calls give 59 and 60. Taking the
        // larger of both keeps new IDs clear of rows that were added without the sequence.
        const QString key = table.toLower();
        if (first) {
            const bool known = m.m_seqCache.contains(key);
            const qint64 last = std::max(m.m_seqCache.value(key, 0), maxOfColumn(table, column));
            const qint64 reserved = last + rowCount;
            // Names in the sequence table are compared in lower case, as in the cache. A table
            // that has no entry yet gets one under its lower-case name.
            if (known)
                m.execSql(QStringLiteral("update %1 SET %2=? where lower(%3)=?")
                              .arg(m.m_seqTable, m.m_seqField, m.m_seqNameField),
                          {reserved, key}, QStringLiteral("更新Sequence到DB"));
            else
                m.execSql(QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
                              .arg(m.m_seqTable, m.m_seqNameField, m.m_seqField),
                          {key, reserved}, key + QStringLiteral("插入Sequence到DB"));
            // From here the cache holds the last ID handed out, not the reserved end, so later
            // calls merely count up without touching the database.
            m.m_seqCache[key] = last + 1;
            return last + 1;
        }
        if (!m.m_seqCache.contains(key))
            Raise(key + QStringLiteral("GetSeqNoInSelfTable无法获取Sequence!"));
        return ++m.m_seqCache[key];
    }

    // Counts on from the highest ID in the column and stores nothing in the sequence table: a
    // maximum of 12 gives 13, then 14. The counter is kept per table and column for this run, and
    // the first call must set it.
    qint64 nextMaxID(const QString& table, const QString& column, bool first)
    {
        const QString key = table.toLower() + u'.' + column;
        if (first)
            m_maxCache[key] = maxOfColumn(table, column);
        else if (!m_maxCache.contains(key))
            Raise(table.toLower() + QStringLiteral("GetSeqNoInSelfTable无法获取Sequence!"));
        return ++m_maxCache[key];
    }

    // A reference to a parent column counts as an ID only if the column at the far end is itself
    // generated. Otherwise the parent keeps its pack value, and so must the reference.
    bool isIDColumn(const Node& node, const QString& column) const
    {
        const FieldConfig* field = node.item->field(column);
        if (!field)
            return false;
        if (isIdType(field->iptType))
            return true;
        return node.parent && !field->parentName.isEmpty() &&
               isIDColumn(*node.parent, field->parentName);
    }

    // The new value of an ID column for the row that held `old`; a reference to the parent
    // gets the new ID of the parent row it referred to.
    QByteArray mapID(Node& node, const QString& column, const QByteArray& old)
    {
        const FieldConfig* field = node.item->field(column);
        if (!field)
            Raise(QStringLiteral("未找到字段") + column + QStringLiteral("的信息！"));
        // The old value is passed up unchanged until the column that makes the ID is reached, so a
        // chain of references over several levels ends at the same row.
        if (!field->parentName.isEmpty() && node.parent)
            return mapID(*node.parent, field->parentName, old);
        PackTable& table = *node.table;
        int columnIndex = -1;
        RowIndex& index = m_pack.columnIndex(table, column, columnIndex);
        bool first = false;
        // An empty index means this column has not been asked for yet. Building it also marks the
        // first call, on which the starting ID is read and, for a sequence, the whole range is
        // reserved.
        if (index.empty()) {
            m_pack.buildIndex(table, columnIndex);
            first = true;
        }
        if (index.empty())
            Raise(QStringLiteral("当前表") + table.name + QStringLiteral("无数据，无法获取ID"));
        PackRow& row = table.rows[static_cast<size_t>(DataPack::rowOfKey(table, index, old))];
        // This is a reference into the row, so a new ID is kept there and made just once. If the
        // highest ID is 100 and a child refers to parent 8 first, parent 8 gets 101, and its own
        // row is later inserted with 101 too.
        QByteArray& made = row.madeValues[columnIndex];
        if (made.isEmpty()) {
            const qint64 id =
                field->iptType == IptType::FromSeqSet
                    ? nextSeqID(table.name, column, static_cast<int>(table.rows.size()), first)
                    : nextMaxID(table.name, column, first);
            made = QByteArray::number(id);
        }
        return made;
    }

    // Turns pack text into the value to bind, according to the field type stored in the pack. The
    // null marker becomes null, while empty text stays an empty string for dates, times and binary
    // fields.
    QVariant convertValue(const PackTable& table, int column, const QByteArray& value, IptType ipt)
    {
        if (value == kNullMarker)
            return QVariant();
        const int type = table.fieldTypes.value(column);
        const QString text = QString::fromUtf8(value);
        switch (type) {
        case FieldType::Boolean:
            // Anything other than "1" or "true", empty text included, is stored as false.
            return text == QStringLiteral("1") ||
                   text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        // The time of day is dropped: "2024-03-05 10:20:30" is stored as "2024-03-05".
        case FieldType::Date:
            return text.isEmpty() ? QVariant(QString())
                                  : QVariant(ConvertRestoreDate(text).date().toString(
                                        QStringLiteral("yyyy-MM-dd")));
        case FieldType::Time: {
            if (text.isEmpty())
                return QString();
            const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            if (!time.isValid())
                Raise(QStringLiteral("转换时间") + text + QStringLiteral(" 出错"));
            return time.toString(QStringLiteral("HH:mm:ss"));
        }
        // FixTime values are written as they came, without being parsed or brought into the usual
        // format.
        case FieldType::DateTime:
            if (text.isEmpty() || ipt == IptType::FixTime)
                return text;
            return ConvertRestoreDate(text).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        default:
            // Binary values are bound as raw bytes, since a detour through UTF-8 text could change
            // them.
            if (FieldType::IsBinary(type))
                return value.isEmpty() ? QVariant(QString()) : QVariant(value);
            return text;
        }
    }

    QVariant parameter(Node& node, int column, const QByteArray& value)
    {
        const QString& name = node.table->fields[column];
        // IDs are handled before the modes below. A null ID has no row to look up, so it skips
        // mapID, and for the two generated modes it ends as null in convertValue.
        if (isIDColumn(node, name) && value != kNullMarker) {
            const QByteArray id = mapID(node, name, value);
            if (id.isEmpty())
                Raise(QStringLiteral("表") + node.table->name + QStringLiteral("获取ID失败"));
            return QString::fromLatin1(id);
        }
        const IptType ipt = iptType(node, name);
        switch (ipt) {
        // The taxpayer number, like NsrID below, is taken from the manager, so whatever the pack
        // holds in these columns is not written.
        case IptType::Nsrsbh:
            return m.m_nsrsbh;
        case IptType::BinaryData:
            if (value == kNullMarker)
                return QVariant();
            return value.isEmpty() ? QVariant(QString()) : QVariant(value);
        case IptType::NeedTran:
            Raise(QStringLiteral("当前字段模式FINeedTran暂不支持！"));
        case IptType::NsrID:
            return QString::number(m.getNsrID());
        case IptType::TantoMhID:
            return QVariant();
        default:
            return convertValue(*node.table, column, value, ipt);
        }
    }

    // Works from the leaves up. Sub-table rows are deleted while the parent rows still exist, so a
    // filter that looks at the parent still finds them. Inserting a child may already make its
    // parent's ID; the parent row then picks it up from madeValues.
    int restoreTable(Node& node)
    {
        int count = 0;
        for (auto& child : node.children)
            count += restoreTable(*child);
        const QString& table = node.item->name;
        const QString deleteSql =
            QStringLiteral("DELETE from ") + table +
            (node.deleteFilter.isEmpty() ? QString()
                                         : QStringLiteral(" where ") + node.deleteFilter.text);
        WriteCloudLog(QStringLiteral("删除表%1 SQL:%2").arg(table, deleteSql));
        m.execSql(deleteSql, node.deleteFilter.params,
                  QStringLiteral("删除") + table + QStringLiteral("数据"));
        // The delete has already run here, so a pack table without rows empties the filtered range
        // and adds nothing to the count.
        if (node.table->rows.empty()) {
            WriteCloudLog(QStringLiteral("表%1 数据为空，跳过恢复").arg(table));
            return count;
        }
        QStringList names;
        for (int column : node.insertColumns)
            names << node.table->fields[column];
        // Three columns give "values (?,?,?)". Names and parameters are both gathered by walking
        // insertColumns, and that shared order is what puts each value in its column.
        const QString insertSql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                  names.join(u',') + QStringLiteral(") values (") +
                                  QStringList(names.size(), QStringLiteral("?")).join(u',') +
                                  QStringLiteral(");");
        WriteCloudLog(QStringLiteral("插入表%1 SQL:%2").arg(table, insertSql));
        auto command = m.m_connection->database()->newCommand();
        for (size_t r = 0; r < node.table->rows.size(); ++r) {
            QVariantList params;
            for (int column : node.insertColumns)
                params << parameter(node, column, node.table->rows[r].values.value(column));
            if (!command->execute(insertSql, params))
                Raise(QStringLiteral("插入") + table + QStringLiteral("数据出错:") +
                      command->lastError());
            ++count;
        }
        WriteCloudLog(QStringLiteral("表%1 插入:%2条数据").arg(table).arg(count));
        return count;
    }

    CloudDataMgnt& m;
    // Owns the tables that the nodes point into, as well as the IDs made for their rows, so it
    // must stay loaded for the whole run.
    DataPack m_pack;
    QStringList m_values;
    std::unique_ptr<Node> m_root;
    bool m_needsSeq = false;
    QHash<QString, qint64> m_maxCache;
};

// Restores here if the code is this manager's own or the manager has none; otherwise the linked
// manager does it. Returns the rows inserted, or 0 when backup is off or no fitting manager is
// found.
int CloudDataMgnt::restoreDatas(const QString& code, const QString& packFile)
{
    if (!m_backupEnabled)
        return 0;
    if (!m_subSysCode.isEmpty() && code != m_subSysCode) {
        CloudDataMgnt* linked = findUnionManager(code);
        if (!linked) {
            WriteCloudLog(QStringLiteral("RestoreDatas时异常，未找到关联系统:%1->%2")
                              .arg(m_subSysCode, code));
            return 0;
        }
        // Requiring the same code means the linked manager will not forward the call again, so the
        // forwarding ends after one step.
        if (linked->m_subSysCode != code) {
            WriteCloudLog(
                QStringLiteral("RestoreDatas时异常，目标关系系统的子系统代码不一致:%1->%2")
                    .arg(m_subSysCode, code));
            return 0;
        }
        return linked->restoreDatas(code, packFile);
    }
    requireConnection();
    try {
        RestoreRun run(*this);
        return run.restore(packFile);
    } catch (const CloudError& error) {
        Raise(QStringLiteral("恢复失败！") + error.text());
    }
}

// Settles each conflict for the chosen side, then restores every file marked to be taken from the
// cloud. Files without a conflict keep the mark they came with.
void CloudDataMgnt::dealConflict(DirGroup* group, bool keepLocal)
{
    if (!group)
        Raise(QStringLiteral("DealConflict pGrpFile不能为nil"));
    bool allFromCloud = !group->files.empty();
    for (CloudFileInfo* file : group->files) {
        if (file->conflict) {
            file->conflict = false;
            if (keepLocal) {
                file->takeCloud = false;
            } else {
                file->takeCloud = true;
                // The path must be switched before the restore below, which reads the pack from
                // localPath.
                file->localPath = file->extractedPath;
                file->modifyGuid = file->remoteModifyGuid;
            }
        }
        if (file->takeCloud) {
            file->fromCloud = true;
            const int rows = restoreDatas(file->subSysCode, file->localPath);
            WriteCloudLog(QStringLiteral("从云端[%1 -> %2]复盖本地%3")
                              .arg(file->packageFileName, file->fileName)
                              .arg(rows));
        }
        allFromCloud = allFromCloud && file->fromCloud;
    }
    // The group counts as coming from the cloud only if it has files and each of them does,
    // including files marked so before this call.
    group->head.fromCloud = allFromCloud;
}

} // namespace Cloud
