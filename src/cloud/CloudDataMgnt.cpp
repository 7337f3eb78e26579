/*
 * Reads the cloud backup configuration into a tree of tables, fields and export rules, and derives
 * from it SQL conditions, macro values, work folders and the taxpayer ID. loadConfig() discards
 * the earlier configuration before it fills the tables and the union entries. Database work needs
 * setDBConnection() beforehand and runs through openQuery() and execSql(), which raise on failure.
 * Managers of other sub-systems are linked by their code, and a transaction started, committed or
 * rolled back here is passed on to them.
 */
#include "CloudDataMgnt.h"

#include "foundation/GbkXml.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>

namespace Cloud {

// ---------------------------------------------------------------- TableItem

TableItem::TableItem(TableItem* parentItem) : parent(parentItem)
{
    // The name is copied, so the parent must already be named when a child is created; a later
    // change of the parent's name would not reach it.
    if (parent)
        parentName = parent->name;
}

FieldConfig* TableItem::field(const QString& fieldName)
{
    // Field names are trimmed but compared with their case, unlike table names. Names read from
    // the configuration are lower case, so callers have to pass lower case too.
    const QString key = fieldName.trimmed();
    for (FieldConfig& f : fields)
        if (f.name == key)
            return &f;
    return nullptr;
}

const FieldConfig* TableItem::field(const QString& fieldName) const
{
    // The cast is harmless because the other overload only searches, and the result is handed out
    // as const again.
    return const_cast<TableItem*>(this)->field(fieldName);
}

FieldConfig& TableItem::fieldOrAdd(const QString& fieldName)
{
    if (FieldConfig* found = field(fieldName))
        return *found;
    FieldConfig added;
    added.name = fieldName.trimmed();
    fields.push_back(added);
    return fields.back();
}

TableItem* TableItem::subTable(const QString& tableName)
{
    for (const auto& sub : subTables)
        if (sub->name == tableName.toLower())
            return sub.get();
    return nullptr;
}

TableItem& TableItem::subTableOrAdd(const QString& tableName)
{
    if (TableItem* found = subTable(tableName))
        return *found;
    // Each sub-table is allocated on its own, so its address, and the parent pointer its children
    // hold, stay valid when the list grows.
    auto sub = std::make_unique<TableItem>(this);
    sub->name = tableName.toLower();
    subTables.push_back(std::move(sub));
    return *subTables.back();
}

// A field marked both as link and as group counts as a group field only. SubTableCondition()
// relies on this when it demands exactly one link field.
std::vector<const FieldConfig*> TableItem::linkFields() const
{
    std::vector<const FieldConfig*> out;
    for (const FieldConfig& f : fields)
        if (f.isLink && !f.isGroup)
            out.push_back(&f);
    return out;
}

std::vector<const FieldConfig*> TableItem::groupFields() const
{
    std::vector<const FieldConfig*> out;
    for (const FieldConfig& f : fields)
        if (f.isGroup)
            out.push_back(&f);
    return out;
}

QString TableItem::keyFieldText() const
{
    QStringList names;
    for (const FieldConfig& f : fields)
        if (f.isKey)
            names << f.name;
    return names.join(u',');
}

namespace {

QString pairText(const std::vector<const FieldConfig*>& fields)
{
    QStringList pairs;
    // A field "pid" whose parent field is "id" gives "id=pid"; further pairs follow after a comma.
    for (const FieldConfig* f : fields)
        pairs << f->parentName + u'=' + f->name;
    return pairs.join(u',');
}

QString ruleKey(const QString& packName, const QString& subGroupName, const QString& kind)
{
    // An empty part still leaves its separator: pack "a" without a sub-group and kind "kjny" gives
    // "a__kjny".
    return packName + u'_' + subGroupName + u'_' + kind;
}

} // namespace

// Unlike linkFields(), this also lists link fields that are group fields as well.
QString TableItem::linkFieldText() const
{
    std::vector<const FieldConfig*> links;
    for (const FieldConfig& f : fields)
        if (f.isLink)
            links.push_back(&f);
    return pairText(links);
}

QString TableItem::groupFieldText() const
{
    return pairText(groupFields());
}

void TableItem::addRule(const ExportRule& rule)
{
    // The rule's BusinessMonth text takes the place of the kind, so rule() finds it only when
    // given the same text, case included. Duplicates are raised here because emplace() would
    // silently keep the first rule and drop the second.
    const QString key = ruleKey(rule.packName, rule.subGroupName, rule.businessMonth);
    if (m_rules.count(key))
        Raise(QStringLiteral("规则配置中出现重复：sPackName=") + rule.packName +
              QStringLiteral(";sSubGroupName=") + rule.subGroupName);
    m_rules.emplace(key, rule);
}

const ExportRule* TableItem::rule(const QString& packName, const QString& kind,
                                  const QString& subGroupName) const
{
    // A "-" stands for no sub-group, so it finds the rules stored with an empty sub-group name.
    const QString group = subGroupName == QStringLiteral("-") ? QString() : subGroupName;
    const auto found = m_rules.find(ruleKey(packName, group, kind));
    return found == m_rules.end() ? nullptr : &found->second;
}

std::vector<const ExportRule*> TableItem::rules() const
{
    std::vector<const ExportRule*> out;
    for (const auto& [key, rule] : m_rules)
        out.push_back(&rule);
    return out;
}

SqlCondition SubTableCondition(DataPack& pack, const TableItem& parent, const TableItem& child,
                               const SqlCondition& upper)
{
    const auto links = child.linkFields();
    // The condition compares one child column with one selected parent column, so neither zero nor
    // several link fields can be expressed.
    if (links.size() != 1)
        Raise(QStringLiteral("表[") + child.name + QStringLiteral("]有分组字段，但关联字段个数为") +
              QString::number(links.size()) + QStringLiteral("个，有且只能有一个!"));
    // An empty ParentFieldName passes the configuration reader unchecked, so the name is checked
    // again before it becomes part of the statement.
    CheckSqlIdentifier(links.front()->parentName, QStringLiteral("不合法的字段名："));
    // With parent table p, link field pid, its parent field id and an upper condition x=1, the
    // result is "pid In (select id from p where x=1)". Passing that result as the upper condition
    // of the next level nests the tables to any depth.
    SqlCondition condition =
        SqlCondition::Plain(links.front()->name + QStringLiteral(" In (select ") +
                            links.front()->parentName + QStringLiteral(" from ") + parent.name);
    if (!upper.isEmpty())
        condition.add(QStringLiteral(" where ")).add(upper);
    condition.add(QStringLiteral(")"));
    // The two lists are filled in step: the parent and child names of a group field share the same
    // index.
    QStringList parentGroups;
    QStringList childGroups;
    for (const FieldConfig* group : child.groupFields()) {
        parentGroups << group->parentName;
        childGroups << group->name;
    }
    if (!parentGroups.isEmpty()) {
        // Added after the closing bracket, so the group filter restricts the child rows and not
        // the inner select on the parent.
        const SqlCondition groups = pack.subTableFilter(parent.name, parentGroups, childGroups);
        if (!groups.isEmpty())
            condition.add(QStringLiteral(" and ")).add(groups);
    }
    return condition;
}

QString BusinessMonthKind(const QString& businessMonth)
{
    // Only the length decides: "202403" gives "kjny", "2024" gives "kjyear", empty or "-" gives an
    // empty kind, and "20243" raises.
    const QString month = businessMonth.trimmed();
    if (month.isEmpty() || month == QStringLiteral("-"))
        return {};
    if (month.size() == 6)
        return QStringLiteral("kjny");
    if (month.size() == 4)
        return QStringLiteral("kjyear");
    Raise(QStringLiteral("不被支持的BusinessMonth=") + businessMonth);
}

// ---------------------------------------------------------------- CloudDataMgnt

void CloudDataMgnt::clearConfig()
{
    m_seqTable.clear();
    m_seqNameField.clear();
    m_seqField.clear();
    m_nsrSeqTable.clear();
    m_nsrSeqNsrsbhField.clear();
    m_nsrSeqField.clear();
    m_nsrSeqDjxhField.clear();
    // The ID was read from the sequence table of the old configuration, so it must not outlive
    // that configuration.
    m_nsrIDCache = kUnknownNsrID;
    m_tables.clear();
    // This also drops the links to other managers, so linkUnionSubSys() has to be called again
    // after each load.
    m_unions.clear();
    clearFileInfos();
}

void CloudDataMgnt::setDBConnection(std::shared_ptr<KVDB::IDBConnection> connection)
{
    if (!connection)
        Raise(QStringLiteral("传入的连接不能为空!"));
    m_connection = std::move(connection);
    // The command comes from the new connection's database, so it is replaced together with the
    // connection. The transaction flag restarts as false because it describes the connection just
    // replaced.
    m_command = m_connection->database()->newCommand();
    m_inTransaction = false;
}

void CloudDataMgnt::requireConnection() const
{
    if (!m_connection)
        Raise(QStringLiteral("请先SetDBConnection设置连接!"));
}

void CloudDataMgnt::setBaseFolder(const QString& folder)
{
    // Callers append names directly, hence the closing slash: "C:/app//" becomes "C:/app/". An
    // empty folder stays empty, as a lone slash would point to the root.
    m_baseFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder) + u'/';
}

CloudDataMgnt& CloudDataMgnt::setProgressEvent(ProgressEvent event)
{
    m_progress = std::move(event);
    return *this;
}

void CloudDataMgnt::loadConfigFile(const QString& fileName)
{
    // Errors of reading and of loadConfig() leave with one common prefix. A file that is missing
    // or cannot be opened raises before loadConfig() runs, so the earlier configuration then stays
    // in place.
    try {
        QFile file(fileName);
        if (!file.exists())
            Raise(QStringLiteral("文件") + fileName + QStringLiteral(" 不存在！"));
        if (!file.open(QIODevice::ReadOnly))
            Raise(QStringLiteral("文件") + fileName + QStringLiteral(" 无法读取：") +
                  file.errorString());
        loadConfig(file.readAll());
    } catch (const CloudError& error) {
        Raise(QStringLiteral("TCloudDataMgnt,读配置异常：") + error.text());
    }
}

namespace {

QString attribute(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)).trimmed();
}

bool flag(const QDomElement& element, const char* name)
{
    // Only "1" sets a flag; a missing attribute, "0" or "true" all count as false.
    return attribute(element, name) == QStringLiteral("1");
}

std::vector<QDomElement> children(const QDomElement& parent, const char* name)
{
    std::vector<QDomElement> out;
    // A null parent element has no children and gives an empty list, so callers can pass optional
    // sections without testing for them.
    for (QDomElement e = parent.firstChildElement(QLatin1String(name)); !e.isNull();
         e = e.nextSiblingElement(QLatin1String(name)))
        out.push_back(e);
    return out;
}

// Names from the configuration become SQL identifiers: anything else is a configuration error.
QString identifierAttribute(const QDomElement& element, const char* name)
{
    // Lower case here is what lets the later name lookups match. An empty value is returned
    // unchecked, and the caller decides whether to skip the entry.
    const QString value = attribute(element, name).toLower();
    if (!value.isEmpty())
        CheckSqlIdentifier(value, QStringLiteral("XML配置有误，不合法的名称："));
    return value;
}

void readTableFields(TableItem& item, const QDomElement& fieldsElement)
{
    for (const QDomElement& f : children(fieldsElement, "Field")) {
        if (!f.hasAttribute(QStringLiteral("FieldName")))
            Raise(QStringLiteral("XML配置有误，未找到FieldName!"));
        const QString name = identifierAttribute(f, "FieldName");
        if (name.isEmpty())
            continue;
        // A field listed twice is not added again; the attributes of the later entry replace those
        // of the first.
        FieldConfig& field = item.fieldOrAdd(name);
        field.parentName = identifierAttribute(f, "ParentFieldName");
        const int ipt = attribute(f, "IptType").toInt();
        // toInt() gives 0 for missing or non-numeric text, and numbers outside the enum become
        // None instead of being cast.
        field.iptType = ipt >= 0 && ipt < kIptTypeCount ? IptType(ipt) : IptType::None;
        field.isKey = flag(f, "IsKeyField");
        field.isGroup = flag(f, "IsGroup");
        field.isLink = flag(f, "IsLinkField");
    }
}

// Sub-tables may hold sub-tables of their own, to any depth.
void readSubTables(TableItem& item, const QDomElement& element)
{
    for (const QDomElement& s :
         children(element.firstChildElement(QStringLiteral("SubTables")), "SubTable")) {
        const QString subName = identifierAttribute(s, "TableName");
        if (subName.isEmpty())
            continue;
        // Entries with the same table name are merged into one sub-table.
        TableItem& sub = item.subTableOrAdd(subName);
        readTableFields(sub, s.firstChildElement(QStringLiteral("Fields")));
        readSubTables(sub, s);
    }
}

} // namespace

void CloudDataMgnt::loadConfig(const QByteArray& xml)
{
    // Clearing comes before parsing, so a load that fails does not leave the old tables in use.
    clearConfig();
    QDomDocument document;
    QString error;
    if (!ParseXmlBytes(xml, document, error, QStringLiteral("云备份配置")))
        Raise(QStringLiteral("未找到ＸＭＬ根结点！") + error);
    const QDomElement root = document.documentElement();
    if (root.isNull())
        Raise(QStringLiteral("未找到ＸＭＬ根结点！"));

    m_exportPath = attribute(root, "ExportPath");
    m_connectName = attribute(root, "ConnectName");
    m_makeDataDll = attribute(root, "MakeDataDll");
    // The default applies only when the attribute is absent; one that is present but empty gives
    // an empty function name. The same holds for the next two names.
    m_makeDataFun =
        root.attribute(QStringLiteral("MakeDataFun"), QStringLiteral("InitQzCloudBackup"));
    m_getDataInfoFun =
        root.attribute(QStringLiteral("GetDataInfoFun"), QStringLiteral("GetDataBusinessMonths"));
    m_onDealEvent = root.attribute(QStringLiteral("OnDealEvent"), QStringLiteral("OnDealEvent"));
    const int amount = attribute(root, "MonthAmount").toInt();
    // Missing, non-numeric, zero and negative amounts all become 10, while "3" stays 3.
    m_monthAmount = amount < 1 ? 10 : amount;
    // The backup counts as enabled unless the attribute is exactly "0", so a configuration without
    // it is enabled.
    m_backupEnabled = attribute(root, "BackupEnable") != QStringLiteral("0");

    const QDomElement seq = root.firstChildElement(QStringLiteral("SeqTable"));
    if (!seq.isNull()) {
        m_seqTable = identifierAttribute(seq, "TableName");
        m_seqNameField = identifierAttribute(seq, "TableField");
        m_seqField = identifierAttribute(seq, "SeqField");
    }
    const QDomElement nsrSeq = root.firstChildElement(QStringLiteral("NsrsbhSeqTable"));
    if (!nsrSeq.isNull()) {
        m_nsrSeqTable = identifierAttribute(nsrSeq, "TableName");
        m_nsrSeqNsrsbhField = identifierAttribute(nsrSeq, "NsrsbhField");
        m_nsrSeqField = identifierAttribute(nsrSeq, "SeqField");
        m_nsrSeqDjxhField = identifierAttribute(nsrSeq, "djxhField");
    }

    const QDomElement exportConfig = root.firstChildElement(QStringLiteral("ExportConfig"));
    if (!exportConfig.isNull()) {
        // Has to be read before UnionConfig, whose entries fall back to this name.
        m_packFileName = attribute(exportConfig, "PackFileName").toLower();
        if (m_packFileName.isEmpty())
            Raise(QStringLiteral("PackFileName未配置，不能为空！"));
        for (const QDomElement& t : children(exportConfig, "Table")) {
            if (!t.hasAttribute(QStringLiteral("TableName")))
                Raise(QStringLiteral("XML配置有误，未找到TableName!"));
            const QString name = identifierAttribute(t, "TableName");
            if (name.isEmpty())
                continue;
            // A table listed twice is extended, not replaced: fields are merged and rules
            // accumulate, and a repeated rule raises in addRule().
            TableItem* item = tableItem(name);
            if (!item) {
                m_tables.push_back(std::make_unique<TableItem>());
                item = m_tables.back().get();
                // Must be set before readSubTables(), because sub-tables copy the name of their
                // parent when they are created.
                item->name = name;
            }
            readTableFields(*item, t.firstChildElement(QStringLiteral("Fields")));
            for (const QDomElement& r :
                 children(t.firstChildElement(QStringLiteral("DataExpRule")), "Rule")) {
                const ExportRule rule{.businessMonth = attribute(r, "BusinessMonth"),
                                      .packName = attribute(r, "PackName"),
                                      .subGroupName = attribute(r, "subGroupName"),
                                      .filter = attribute(r, "Filter"),
                                      .restoreFilter = attribute(r, "RestoreFilter")};
                item->addRule(rule);
            }
            readSubTables(*item, t);
        }
    }

    const QDomElement unionConfig = root.firstChildElement(QStringLiteral("UnionConfig"));
    int position = 0;
    for (const QDomElement& u : children(unionConfig, "SubSys")) {
        // Counts from 1 and includes skipped entries, so the logged number matches the position in
        // the XML.
        ++position;
        const QString code = attribute(u, "SubCode");
        // The fallback is for an absent attribute only; an entry with an empty PackFileName is
        // logged and skipped below.
        const QString packFile = u.hasAttribute(QStringLiteral("PackFileName"))
                                     ? attribute(u, "PackFileName").toLower()
                                     : m_packFileName;
        if (code.isEmpty() || packFile.isEmpty()) {
            WriteCloudLog(QStringLiteral("UnionConfig配置有问题！第%1项").arg(position));
            continue;
        }
        if (m_unions.count(code))
            WriteCloudLog(QStringLiteral("UnionConfig配置有问题,发现了重复的配置！%1 %2")
                              .arg(code, packFile));
        // A repeated code is logged but not refused: the later entry overwrites the earlier one.
        // The manager starts as null until linkUnionSubSys() sets it.
        m_unions[code] = UnionSubSys{code, packFile, nullptr};
    }
}

TableItem& CloudDataMgnt::tableByIdx(int index)
{
    if (index < 0 || index >= tableCount())
        Raise(QStringLiteral("GetTableByIdx异常！"));
    return *m_tables[static_cast<size_t>(index)];
}

TableItem* CloudDataMgnt::tableItem(const QString& name)
{
    for (const auto& item : m_tables)
        if (item->name == name.toLower())
            return item.get();
    return nullptr;
}

bool CloudDataMgnt::needsSeqTable() const
{
    // Kept in a std::function so that the lambda can call itself for sub-tables at any depth.
    const std::function<bool(const TableItem&)> needs = [&](const TableItem& item) {
        for (const FieldConfig& f : item.fields)
            if (f.iptType == IptType::FromSeqSet)
                return true;
        for (const auto& sub : item.subTables)
            if (needs(*sub))
                return true;
        return false;
    };
    for (const auto& item : m_tables)
        if (needs(*item))
            return true;
    return false;
}

QString CloudDataMgnt::replaceMacros(const QString& text, const QStringList& values,
                                     bool forRestore)
{
    // The position is also the index into values and has to agree with MacroIndex. With the values
    // "N1", "202403", "2024", "03", the text "ny=@kjny" becomes "ny=202403".
    static const char* const macros[] = {"@nsrsbh", "@kjny", "@kjyear", "@kjmonth", "@nsrid"};
    QString out = text;
    for (int number = 0; number < 5; ++number) {
        const QString macro = QLatin1String(macros[number]);
        // Absent macros are skipped before their value is fetched; this matters for @nsrid,
        // because getNsrID() may insert a row.
        if (!out.contains(macro, Qt::CaseInsensitive))
            continue;
        // On restore @nsrsbh takes this manager's own m_nsrsbh, whatever the list holds. A macro
        // the list is too short for stays in the text unchanged.
        QString value;
        if (number == int(MacroIndex::NsrID))
            value = QString::number(getNsrID());
        else if (number == int(MacroIndex::Nsrsbh) && forRestore)
            value = m_nsrsbh;
        else if (number < values.size())
            value = values[number];
        else
            continue;
        // The value becomes part of the condition text itself instead of a bound parameter, so it
        // has to pass this check before the replacement.
        if (!IsSafeMacroValue(value))
            Raise(QStringLiteral("条件") + text + QStringLiteral("中") + macro +
                  QStringLiteral("的值不合法：") + value);
        out.replace(macro, value, Qt::CaseInsensitive);
    }
    return out;
}

QString CloudDataMgnt::replaceMacrosByValues(const QString& text, const QStringList& values)
{
    return replaceMacros(text, values, false);
}

QString CloudDataMgnt::replaceMacrosForRestore(const QString& text, const QStringList& values)
{
    return replaceMacros(text, values, true);
}

QString CloudDataMgnt::workFolder() const
{
    QString path = m_exportPath;
    // Leading slashes are removed so that the configured path is appended to the base folder:
    // "C:/app/" and "\data\exp" give "C:/app/data/exp/". An empty export path gives the base
    // folder itself.
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return QDir::cleanPath(m_baseFolder + path) + u'/';
}

QString CloudDataMgnt::tempFolder(bool create) const
{
    const QString folder = workFolder() + QStringLiteral("temp/");
    // mkpath() also succeeds for a folder that exists, so repeated calls do no harm. Without
    // create only the name is built.
    if (create && !QDir().mkpath(folder))
        Raise(QStringLiteral("创建目录：") + folder + QStringLiteral(" 失败!"));
    return folder;
}

QString CloudDataMgnt::standByFolder(bool create) const
{
    const QString folder = workFolder() + QStringLiteral("StandBy/");
    if (create && !QDir().mkpath(folder))
        Raise(QStringLiteral("创建目录：") + folder + QStringLiteral(" 失败!"));
    return folder;
}

QString CloudDataMgnt::archivesFolder() const
{
    return workFolder() + QStringLiteral("archives/");
}

std::shared_ptr<KVDB::IDBQuery> CloudDataMgnt::openQuery(const QString& sql,
                                                         const QVariantList& params,
                                                         const QString& failurePrefix)
{
    requireConnection();
    // Each call gets its own query object, so one result can stay open while another is read, as
    // getNsrID() does.
    auto query = m_connection->database()->newQuery();
    if (!query->open(sql, params))
        Raise(failurePrefix + query->lastError());
    return query;
}

int CloudDataMgnt::getNsrID()
{
    // Once found, the ID is answered from the cache until clearConfig() resets it.
    if (m_nsrIDCache != kUnknownNsrID)
        return m_nsrIDCache;
    // Without these three names there is nothing to look up, and the unknown value is returned
    // uncached. The djxh field is optional and is tested only at the insert.
    if (m_nsrSeqTable.isEmpty() || m_nsrSeqNsrsbhField.isEmpty() || m_nsrSeqField.isEmpty())
        return kUnknownNsrID;
    try {
        const QString failure = m_nsrSeqTable + QStringLiteral("表打开失败：");
        // Table and field names cannot be bound, so they are put into the text after their check
        // at load; the taxpayer value is bound.
        auto found = openQuery(QStringLiteral("Select %1 from %2 where %3 = ?")
                                   .arg(m_nsrSeqField, m_nsrSeqTable, m_nsrSeqNsrsbhField),
                               {m_nsrsbh}, failure);
        int id = 0;
        if (!found->eof()) {
            id = static_cast<int>(found->fields()->field(0)->asInteger());
        } else {
            auto max = openQuery(
                QStringLiteral("select Max(%1) from %2").arg(m_nsrSeqField, m_nsrSeqTable), {},
                failure);
            // A taxpayer not yet in the table gets the highest number plus one: with 41 as the
            // highest, 42 is inserted.
            id = max->eof() ? 1 : static_cast<int>(max->fields()->field(0)->asInteger()) + 1;
            QString columns = m_nsrSeqNsrsbhField + u',' + m_nsrSeqField;
            QString marks = QStringLiteral("?,?");
            QVariantList params{m_nsrsbh, id};
            if (!m_nsrSeqDjxhField.isEmpty()) {
                columns += u',' + m_nsrSeqDjxhField;
                marks += QStringLiteral(",?");
                params << m_djxh;
            }
            execSql(QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(m_nsrSeqTable, columns, marks),
                    params, m_nsrSeqTable + QStringLiteral("插入纳税人ID"));
        }
        // Cached only after the insert succeeded, so a failed attempt is made anew on the next
        // call.
        m_nsrIDCache = id;
        return id;
    } catch (const CloudError& error) {
        Raise(QStringLiteral("在获取纳税人ID时异常：") + error.text());
    }
}

void CloudDataMgnt::execSql(const QString& sql, const QVariantList& params, const QString& caption)
{
    requireConnection();
    // The error text carries the caption and the statement, but not the parameter values.
    if (!m_command->execute(sql, params))
        Raise(caption + u'[' + sql + QStringLiteral("]失败：") + m_command->lastError());
}

// ---------------------------------------------------------------- transactions

void CloudDataMgnt::startTransaction()
{
    requireConnection();
    QString error;
    if (!m_connection->beginTrans(error))
        Raise(QStringLiteral("开始事务失败：") + error);
    m_inTransaction = true;
    // When a linked manager fails to start, the transactions begun before it stay open;
    // rollbackTransaction() ends them and passes over those that never began.
    for (const auto& [code, linked] : m_unions)
        if (linked.manager)
            linked.manager->startTransaction();
}

void CloudDataMgnt::commitTransaction()
{
    requireConnection();
    // The linked sub-systems commit first: when one of them fails, this manager's work can
    // still be rolled back with the others, so the data of the run stay together.
    for (const auto& [code, linked] : m_unions) {
        if (!linked.manager)
            continue;
        try {
            linked.manager->commitTransaction();
        } catch (const CloudError& error) {
            rollbackTransaction();
            Raise(QStringLiteral("提交%1时失败%2").arg(code, error.text()));
        }
    }
    QString error;
    // A manager with no transaction of its own open skips its connection and has only passed the
    // commit on.
    if (m_inTransaction && !m_connection->commitTrans(error)) {
        const QString text = QStringLiteral("提交%1时失败:%2").arg(m_subSysCode, error);
        WriteCloudLog(text);
        rollbackTransaction();
        Raise(text);
    }
    m_inTransaction = false;
}

void CloudDataMgnt::rollbackTransaction()
{
    requireConnection();
    if (m_inTransaction) {
        QString error;
        // A failed rollback is logged, not raised, so the linked managers still get their turn.
        // The flag is cleared either way, and a second call does not roll back again.
        if (!m_connection->rollbackTrans(error))
            WriteCloudLog(
                QStringLiteral("RollbackTransaction %1时失败%2").arg(m_subSysCode, error));
        m_inTransaction = false;
    }
    for (const auto& [code, linked] : m_unions) {
        // A linked manager without a connection would raise in requireConnection(), and it has
        // nothing to roll back.
        if (!linked.manager || !linked.manager->m_connection)
            continue;
        try {
            linked.manager->rollbackTransaction();
        } catch (const CloudError& error) {
            WriteCloudLog(QStringLiteral("RollbackTransaction时有异常:%1").arg(error.text()));
        }
    }
}

// ---------------------------------------------------------------- union sub-systems

int CloudDataMgnt::linkUnionSubSys(const QString& code, CloudDataMgnt* manager)
{
    if (!manager) {
        WriteCloudLog(QStringLiteral("关联%1时，发现aCloudDataMgnt=Nil！").arg(code));
        return 0;
    }
    // A code not named in UnionConfig is ignored and gives 0, so the configuration has to be
    // loaded before linking.
    const auto found = m_unions.find(code);
    if (found == m_unions.end())
        return 0;
    if (found->second.manager && found->second.manager != manager)
        WriteCloudLog(QStringLiteral("关联%1时，发现已存在关联！").arg(code));
    // A new manager replaces an earlier one, which is only logged. The pointer is not owned: the
    // manager must outlive the link, or unlinkUnionSubSystems() must be called first.
    found->second.manager = manager;
    return 1;
}

void CloudDataMgnt::unlinkUnionSubSystems()
{
    for (auto& [code, linked] : m_unions)
        linked.manager = nullptr;
}

CloudDataMgnt* CloudDataMgnt::findUnionManager(const QString& code) const
{
    const auto found = m_unions.find(code);
    // Null covers both an unknown code and a configured one that has not been linked yet.
    return found == m_unions.end() ? nullptr : found->second.manager;
}

QStringList CloudDataMgnt::unionCodes() const
{
    QStringList codes;
    for (const auto& [code, linked] : m_unions)
        codes << code;
    return codes;
}

bool CloudDataMgnt::needsTranKJNY(const CloudDataMgnt& manager, const CloudDataMgnt& unionManager)
{
    const QString unionCode = unionManager.m_subSysCode;
    // Only the first two characters of the area code count. For sub-system 99 with union 56 or 67,
    // area "4401" gives true, while "6501" and "6201" give false; an empty area code gives true.
    const QString area = manager.m_areaCode.left(2);
    return (unionCode == QStringLiteral("56") || unionCode == QStringLiteral("67")) &&
           manager.m_subSysCode == QStringLiteral("99") && area != QStringLiteral("65") &&
           area != QStringLiteral("62");
}

} // namespace Cloud
