// The export run: the configured tables of one sub-application copied into pack files, one per
// table, business month and export rule, and packed per cloud directory and package into zip
// archives with an index, ready to upload.
#include "CloudArchive.h"
#include "CloudDataMgnt.h"

#include "core/Gbk.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace Cloud {

namespace {

// The two lists run in parallel: the type at an index belongs to the name at the same index.
struct ColumnInfo
{
    QStringList names;
    QList<int> types;
};

// The columns of a table in the order "select *" gives them, with their type codes.
ColumnInfo tableColumns(KVDB::IDBConnection& connection, const QString& table)
{
    auto query = connection.database()->newQuery();
    if (!query->open(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        Raise(QStringLiteral("打开[") + table + QStringLiteral("]失败：") + query->lastError());
    ColumnInfo columns;
    for (; !query->eof(); query->next()) {
        columns.names << query->fields()->fieldByName(QStringLiteral("name"))->asString();
        columns.types << FieldType::FromDeclaredType(
            query->fields()->fieldByName(QStringLiteral("type"))->asString());
    }
    // SQLite answers table_info for an unknown table with no rows and no error, so an empty list
    // is the sign that the table does not exist.
    if (columns.names.isEmpty())
        Raise(QStringLiteral("打开[") + table + QStringLiteral("]失败：表不存在"));
    return columns;
}

// Adds the configured table with the rows of its open query to the pack; returns its index.
int appendQueryTable(DataPack& pack, KVDB::IDBConnection& connection, const TableItem& item,
                     KVDB::IDBQuery& query, int& rows)
{
    // The columns come from the schema while the rows come from the query, so the query must be a
    // plain "Select *"; another column list would no longer line up with the names. The table must
    // be appended first, since its index addresses it in the calls that follow.
    const ColumnInfo columns = tableColumns(connection, item.name);
    const int index = pack.appendTable(item.name, columns.names, columns.types);
    for (const FieldConfig& field : item.fields)
        if (field.iptType != IptType::None)
            (void)pack.setFieldIptType(index, field.name, field.iptType);
    rows = pack.appendTableData(index, query);
    return index;
}

} // namespace

// Settles the list of months, exports each matching rule of each table for them, clears the change
// records and finally takes over the files of the linked managers. The result counts this
// manager's own exports only; files taken from linked managers are not in it. Progress is reported
// only for a positive span.
int CloudDataMgnt::exportDatas(const QStringList& months, bool monthsGiven, int progressSpan,
                               int progressBase, const QString& packName)
{
    if (!m_backupEnabled)
        return 0;
    requireConnection();
    if (!QDir().mkpath(workFolder()))
        Raise(QStringLiteral("创建目录：") + workFolder() + QStringLiteral(" 失败!"));
    clearFileInfos();

    if (needsSeqTable()) {
        if (m_seqTable.isEmpty())
            Raise(QStringLiteral("缺少SeqTable配置！数据中需要生成ID值！"));
        // The rows are not used. Opening the table here brings out a wrong configuration before a
        // pack file is written.
        openQuery(QStringLiteral("Select * from ") + m_seqTable, {},
                  QStringLiteral("打开") + m_seqTable + QStringLiteral(" 失败！"));
    }

    QStringList toExport;
    // Given months are exported as they stand, changed or not. Otherwise the change records choose
    // them, and the months argument only narrows that choice.
    if (monthsGiven) {
        toExport = months;
    } else {
        const SqlCondition condition = modifyRecordCondition(months, packName);
        auto query = openQuery(QStringLiteral("select distinct businessMonth from QZDataRecord") +
                                   condition.text,
                               condition.params, QStringLiteral("Open QZDataRecord失败:"));
        for (; !query->eof(); query->next())
            toExport << query->fields()->field(0)->asString().trimmed();
    }

    // Linked managers take part only when the manager's own package is exported; a run for another
    // package leaves them alone.
    const bool ownPackage = packName == m_packFileName;
    if (ownPackage) {
        QStringList unionMonths;
        bool anyTranslated = false;
        for (const auto& [code, linked] : m_unions) {
            if (!linked.manager || !needsTranKJNY(*this, *linked.manager))
                continue;
            anyTranslated = true;
            QStringList modified;
            try {
                linked.manager->getModifiedMonths(0, modified);
            } catch (const CloudError& error) {
                Raise(QStringLiteral("IsNeedTranKJNY Open QZDataRecord失败:") + error.text());
            }
            for (const QString& month : modified) {
                // A linked manager that needs translation contributes whole years in place of its
                // months. An entry for which no year is found is kept as it is.
                const QString year = AccountingYear(month);
                unionMonths << (year.isEmpty() ? month : year);
            }
        }
        // Months of linked managers are taken over unchanged only when none of the managers needs
        // translation.
        if (!anyTranslated) {
            for (const auto& [code, linked] : m_unions) {
                if (!linked.manager)
                    continue;
                QStringList modified;
                try {
                    linked.manager->getModifiedMonths(0, modified);
                } catch (const CloudError& error) {
                    Raise(QStringLiteral("GetSubSysModifys Open QZDataRecord失败:") + error.text());
                }
                unionMonths << modified;
            }
        }
        for (const QString& month : unionMonths) {
            // The records call the whole data "full", while the month list uses "-". Translating
            // first lets the entry match the caller's months and keeps it from being added twice.
            const QString entry = month == QStringLiteral("full") ? QStringLiteral("-") : month;
            if ((months.isEmpty() || months.contains(entry)) && !toExport.contains(entry))
                toExport << entry;
        }
    }

    int count = 0;
    try {
        const int total = static_cast<int>(toExport.size()) * tableCount();
        if (total > 0 && progressSpan > 0 && m_progress)
            m_progress(QStringLiteral("正在准备数据."), 100, progressBase);
        int step = 0;
        for (const QString& month : toExport) {
            const QString kind = BusinessMonthKind(month);
            for (const auto& item : m_tables) {
                ++step;
                // A step is one table in one month, however many rules it has. With 2 months, 5
                // tables, base 10 and span 50, step 3 reports 10 + 3 * 50 / 10 = 25. The total
                // cannot be zero here, because the loops run only when both lists have entries.
                if (progressSpan > 0 && m_progress)
                    m_progress(QStringLiteral("正在准备数据..."), 100,
                               progressBase + step * progressSpan / total);
                for (const ExportRule* rule : item->rules()) {
                    // A rule applies only to periods of its own kind: "202403" selects the "kjny"
                    // rules, "2024" the "kjyear" rules and "-" those without a period.
                    if (rule->packName != packName || rule->businessMonth != kind)
                        continue;
                    const QString normal = NoDash(month);
                    // The order must follow MacroIndex, since the macros are replaced by position.
                    // For "202403" the period values are "202403", "2024" and "03"; for "2024" the
                    // month part is empty.
                    const QStringList values{m_nsrsbh, normal, normal.left(4), normal.mid(4, 2),
                                             QString::number(getNsrID())};
                    QStringList escaped;
                    // The same values travel in the pack as one text, escaped one by one and
                    // joined with backquotes in macro order.
                    for (const QString& value : values)
                        escaped << XmlEscapeText(value);
                    if (!exportOneData(month, *item, escaped.join(u'`'), values, packName, *rule))
                        Raise(QStringLiteral("处理表") + item->name + QStringLiteral("失败！"));
                    ++count;
                    WriteCloudLog(QStringLiteral("处理%1成功").arg(item->name));
                }
            }
        }
        // Reached only after all of this manager's tables were exported. If one of them fails, the
        // exception skips this line and the change records stay, so the next run finds the months
        // again.
        deleteModifyRecords(months, packName);
        if (ownPackage) {
            for (const auto& [code, linked] : m_unions) {
                if (!linked.manager)
                    continue;
                CloudDataMgnt& other = *linked.manager;
                // A translated manager gets an explicit month list, so its own change records do
                // not limit what it exports. The others export what their records name. Both run
                // with span 0, which keeps them from reporting progress into this run.
                if (needsTranKJNY(*this, other) && !toExport.isEmpty()) {
                    other.exportDatas(ExpandAccountingYears(toExport), true, 0, 0,
                                      other.m_packFileName);
                    moveUnionFiles(other, true);
                } else {
                    other.exportDatas(months, false, 0, 0, other.m_packFileName);
                    moveUnionFiles(other, false);
                }
            }
        }
    } catch (const CloudError& error) {
        WriteCloudLog(QStringLiteral("处理数据异常：%1").arg(error.text()));
        Raise(QStringLiteral("处理数据异常：") + error.text());
    }
    return count;
}

// Describes the file, fills the table's pack with the selected rows and those of its sub-tables,
// and saves it under a temporary name. The file joins the run's list only after the save, so a
// failed export leaves no entry for packFiles to pick up.
bool CloudDataMgnt::exportOneData(const QString& month, TableItem& item, const QString& otherParam,
                                  const QStringList& values, const QString& packName,
                                  const ExportRule& rule)
{
    try {
        if (m_djxh.isEmpty())
            Raise(QStringLiteral("表") + item.name + QStringLiteral("传入的RegID不能为空"));
        const QString filter = NoDash(rule.filter);
        const QString restoreFilter = NoDash(rule.restoreFilter);

        auto file = std::make_unique<CloudFileInfo>();
        // This one GUID names the temporary file, is stored in the pack as its Guid and is later
        // written beside the file name in the archive's index, so the three can be matched.
        file->modifyGuid = DataPack::NewGuid();
        file->spaceName = QStringLiteral("def");
        file->areaCode = m_areaCode;
        file->softType = m_softType;
        file->nsrsbh = m_nsrsbh;
        file->djxh = m_djxh;
        file->packName = packName.isEmpty() ? QStringLiteral("qzdata") : packName.toLower();
        file->subGroupName = NoDash(rule.subGroupName).isEmpty()
                                 ? QStringLiteral("all")
                                 : NoDash(rule.subGroupName).toLower();
        file->businessMonth = NoDash(month).isEmpty() ? QStringLiteral("full") : month;
        file->tableName = item.name;
        // The directory and the names are derived from the fields set above, so those assignments
        // must come first.
        file->archiveFolder = archivesFolder() + file->directoryPath();
        file->buildCloudDir(false);
        file->buildNames(m_subSysCode);
        file->localPath = tempFolder(true) + file->modifyGuid + QStringLiteral(".TMP");

        // The pack belongs to the configured table and is used again for each month and rule;
        // without clearing it, the tables of the previous export would be saved again.
        DataPack& pack = item.pack;
        pack.clear();
        // Only the query gets the replaced text; the pack records the filter with its macros still
        // in it. For "202403", kjny='@kjny' selects with kjny='202403'. An empty filter exports
        // the whole table.
        const QString selection = replaceMacrosByValues(filter, values);
        const QString sql =
            QStringLiteral("Select * from ") + item.name +
            (selection.isEmpty() ? QString() : QStringLiteral(" where ") + selection);
        auto query =
            openQuery(sql, {}, QStringLiteral("打开[") + item.name + QStringLiteral("]失败："));

        pack.setPackValue(QStringLiteral("Guid"), file->modifyGuid);
        pack.setPackValue(QStringLiteral("nsrsbh"), m_nsrsbh);
        pack.setPackValue(QStringLiteral("djxh"), m_djxh);
        pack.setPackValue(QStringLiteral("Datetime"),
                          QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        pack.setPackValue(QStringLiteral("Ver"), QStringLiteral("1"));
        pack.setPackValue(QStringLiteral("SeqCfg"), m_seqTable);
        pack.setPackValue(QStringLiteral("SeqCfgTbl"), m_seqNameField);
        pack.setPackValue(QStringLiteral("SeqCfgSeq"), m_seqField);
        // The four names are read by position, so one that is not configured leaves an empty place
        // between the bars instead of shifting those after it.
        pack.setPackValue(QStringLiteral("NsrsbhSeqTable"),
                          m_nsrSeqTable + u'|' + m_nsrSeqNsrsbhField + u'|' + m_nsrSeqField + u'|' +
                              m_nsrSeqDjxhField + u'|');
        pack.setPackValue(QStringLiteral("OtherParam"), otherParam);

        int rows = 0;
        const int index = appendQueryTable(pack, *m_connection, item, *query, rows);
        // ExportMode is "1" for the whole data and "2" for one period. An empty ParentTable marks
        // the top table, while sub-tables name their parent there.
        const QMap<QString, QString> tableValues{
            {QStringLiteral("RecCnt"), QString::number(rows)},
            {QStringLiteral("ExportMode"),
             NoDash(month).isEmpty() ? QStringLiteral("1") : QStringLiteral("2")},
            {QStringLiteral("Date"), month},
            {QStringLiteral("ParentTable"), QString()},
            {QStringLiteral("KeyField"), item.keyFieldText()},
            {QStringLiteral("LinkField"), item.linkFieldText()},
            {QStringLiteral("GroupField"), item.groupFieldText()},
            {QStringLiteral("Filter"), filter},
            {QStringLiteral("RFilter"), restoreFilter},
        };
        for (auto it = tableValues.cbegin(); it != tableValues.cend(); ++it)
            pack.setTableValue(index, it.key(), it.value());

        // Must run before the save, because the sub-tables go into the same pack. The replaced
        // selection picks the rows; the two filters with macros are only recorded.
        exportSubTables(pack, item, values, SqlCondition::Plain(selection), filter, restoreFilter);
        pack.saveToFile(file->localPath);
        // The list takes ownership, so the plain pointer is fetched before the move. It stays
        // valid when the list grows, because only the owning pointers are relocated and not the
        // file objects.
        CloudFileInfo* registered = file.get();
        m_fileInfos.push_back(std::move(file));
        addToGroup(registered);
        return true;
    } catch (const CloudError& error) {
        Raise(QStringLiteral("ExportOneData[") + item.name + QStringLiteral("]异常：") +
              error.text());
    }
}

// Walks the table tree depth first, adding each sub-table to the pack right after its parent. The
// selecting condition and its recorded form wrap one more level around the parent's at each step,
// so a row is exported only when its parent row was selected.
void CloudDataMgnt::exportSubTables(DataPack& pack, TableItem& item, const QStringList& values,
                                    const SqlCondition& parentFilter,
                                    const QString& parentFilterRecord,
                                    const QString& parentRestoreRecord)
{
    WriteCloudLog(QStringLiteral("%1的子表个数  %2").arg(item.name).arg(item.subTables.size()));
    QStringList counts;
    try {
        for (const auto& sub : item.subTables) {
            TableItem& child = *sub;
            // The parent's rows must already be in the pack, since group column values are taken
            // from there. With a link column pid to the parent column id and the parent filter
            // kjny='202403', the child is selected by pid In (select id from the parent where
            // kjny='202403').
            const SqlCondition filter = SubTableCondition(pack, item, child, parentFilter);
            // The recorded filter is built from the parent's text with macros, and its literal
            // form is kept because a pack value is a single text without bound parameters.
            const QString filterRecord =
                SubTableCondition(pack, item, child, SqlCondition::Plain(parentFilterRecord))
                    .literal;
            // An empty restore filter stays empty; building a condition from it would record a
            // link restriction that the configuration does not ask for.
            const QString restoreRecord =
                parentRestoreRecord.isEmpty()
                    ? QString()
                    : SubTableCondition(pack, item, child, SqlCondition::Plain(parentRestoreRecord))
                          .literal;

            const QString sql = QStringLiteral("Select * from ") + child.name +
                                QStringLiteral(" where ") + filter.text;
            WriteCloudLog(QStringLiteral("子表%1  %2").arg(child.name, sql));
            auto query = m_connection->database()->newQuery();
            if (!query->open(sql, filter.params))
                Raise(QStringLiteral("ExportSubTabels失败：") + query->lastError() +
                      QStringLiteral(" SQL:") + sql);
            int rows = 0;
            const int index = appendQueryTable(pack, *m_connection, child, *query, rows);
            WriteCloudLog(QStringLiteral("子表%1 rcnt = %2").arg(child.name).arg(rows));
            counts << QStringLiteral(" 记录数：") + QString::number(rows);
            const QMap<QString, QString> tableValues{
                {QStringLiteral("RecCnt"), QString::number(rows)},
                {QStringLiteral("ParentTable"), item.name},
                {QStringLiteral("KeyField"), child.keyFieldText()},
                {QStringLiteral("LinkField"), child.linkFieldText()},
                {QStringLiteral("GroupField"), child.groupFieldText()},
                {QStringLiteral("Filter"), filterRecord},
                {QStringLiteral("RFilter"), restoreRecord},
                {QStringLiteral("PFilter"), parentFilterRecord},
                {QStringLiteral("PRFilter"), parentRestoreRecord},
            };
            for (auto it = tableValues.cbegin(); it != tableValues.cend(); ++it)
                pack.setTableValue(index, it.key(), it.value());
            exportSubTables(pack, child, values, filter, filterRecord, parentRestoreRecord);
        }
    } catch (const CloudError& error) {
        // The row counts tell how many sub-tables at this level were finished before the failure.
        // Each level adds its own prefix on the way up, so the nesting of the text shows the
        // depth.
        const QString text = QStringLiteral("ExportSubTabels异常：当前表：") +
                             counts.join(QString()) + QStringLiteral(" 错误信息：") + error.text();
        WriteCloudLog(text);
        Raise(text);
    }
}

DirGroup& CloudDataMgnt::addToGroup(CloudFileInfo* file)
{
    // Built only when empty, so a directory that moveUnionFiles has just built by year is kept.
    if (file->cloudDir.isEmpty())
        file->buildCloudDir(false);
    if (!m_cloudDirs.contains(file->cloudDir))
        m_cloudDirs << file->cloudDir;
    // Lower case and trimming make spellings that differ only in case share one group. groupByKey
    // normalises its argument in the same way, and the two must stay alike or lookups would miss.
    const QString key = (file->cloudDir + file->packageFileName).trimmed().toLower();
    auto found = m_groups.find(key);
    if (found == m_groups.end()) {
        auto group = std::make_unique<DirGroup>();
        // The head is a copy of the first file, so later changes to that file do not reach it.
        // Directory and package name must be final before a file is added.
        group->head = *file;
        found = m_groups.emplace(key, std::move(group)).first;
    }
    found->second->files.push_back(file);
    return *found->second;
}

DirGroup& CloudDataMgnt::getPackItem(int index)
{
    if (index < 0 || index >= groupCount())
        Raise(QStringLiteral("GetPackItem下标越界：%1/%2").arg(index).arg(groupCount()));
    // The index counts in key order and not in order of insertion, so adding a group can shift the
    // positions of others.
    return *std::next(m_groups.begin(), index)->second;
}

DirGroup* CloudDataMgnt::groupByKey(const QString& key)
{
    const auto found = m_groups.find(key.trimmed().toLower());
    return found == m_groups.end() ? nullptr : found->second.get();
}

void CloudDataMgnt::clearFileInfos()
{
    // The groups hold plain pointers into the file list and go first. References obtained from
    // getPackItem or fileInfo end here too.
    m_groups.clear();
    m_cloudDirs.clear();
    m_fileInfos.clear();
    m_seqCache.clear();
}

// Takes over the files of a linked manager and files them under this manager's package. The
// temporary files stay where they are: the local path is not touched, and packFiles reads them
// from there.
void CloudDataMgnt::moveUnionFiles(CloudDataMgnt& unionManager, bool byYear)
{
    for (auto it = unionManager.m_fileInfos.rbegin(); it != unionManager.m_fileInfos.rend(); ++it) {
        CloudFileInfo* file = it->get();
        // With sub-system code "AB" and pack "qzdata" the name becomes "[ab][qzdata].pck", the
        // form that brings the file into a package of this manager.
        file->packageFileName =
            (u'[' + m_subSysCode + QStringLiteral("][") + file->packName + QStringLiteral("].PCK"))
                .toLower();
        file->archiveFolder = archivesFolder() + file->directoryPath();
        // The directory built during the linked manager's export is dropped and built again,
        // because addToGroup would otherwise keep it and ignore byYear.
        file->cloudDir.clear();
        file->buildCloudDir(byYear);
        m_fileInfos.push_back(std::move(*it));
        addToGroup(file);
    }
    // After the moves this list holds only null pointers, and the linked manager's groups still
    // point at files now owned here, so both are emptied together.
    unionManager.m_fileInfos.clear();
    unionManager.m_groups.clear();
    unionManager.m_cloudDirs.clear();
    unionManager.m_seqCache.clear();
}

// Writes one archive per group into the stand-by folder and notes its path in the group. A group
// whose head is marked as coming from the cloud gets the downloaded archive copied instead of the
// local files.
void CloudDataMgnt::packFiles(int progressBase, int progressSpan)
{
    if (m_progress)
        m_progress(QStringLiteral("数据打包中..."), 100, progressBase);
    int done = 0;
    const int total = groupCount();
    for (auto& [key, group] : m_groups) {
        const QString folder = standByFolder(false) + group->head.directoryPath();
        const QString archive = folder + group->head.packageFileName;
        group->archivePath = archive;
        // An archive left from an earlier run has to go first, because QFile::copy does not
        // overwrite an existing file.
        QFile::remove(archive);
        if (!QDir().mkpath(folder))
            Raise(QStringLiteral("创建目录失败：") + folder);
        if (group->head.fromCloud) {
            WriteCloudLog(QStringLiteral("打包时发现%1需要以服务端为准%2：")
                              .arg(group->head.packageFileName, group->downloadedPath));
            if (!QFile::copy(group->downloadedPath, archive))
                Raise(QStringLiteral("复制") + group->downloadedPath + QStringLiteral("到") +
                      archive + QStringLiteral("失败！"));
        } else {
            ArchiveEntries entries;
            QByteArray index;
            for (const CloudFileInfo* file : group->files) {
                entries.append({file->fileName, file->localPath});
                // Each index line is the file name, a bar and the GUID, in GBK and ended by CR LF,
                // in the same order as the archive entries.
                index += Gbk::encode(file->fileName + u'|' + file->modifyGuid) + "\r\n";
            }
            // On disk the index carries the package name, so groups sharing a folder do not
            // overwrite each other's; inside the archive it is plain FilesIdx.cfg.
            const QString indexFile =
                folder + group->head.packageFileName + QStringLiteral("_FilesIdx.cfg");
            QFile out(indexFile);
            if (!out.open(QIODevice::WriteOnly) || out.write(index) != index.size())
                Raise(QStringLiteral("创建目录失败：") + indexFile);
            // Closing flushes the buffered text, so the archiver reads the complete index from
            // disk.
            out.close();
            entries.append({QStringLiteral("FilesIdx.cfg"), indexFile});
            QString error;
            if (!ZipNamedFiles(entries, archive, false, true, error)) {
                WriteCloudLog(QStringLiteral("压缩失败：") + error);
                // Removes what a failed compression may have left, so that a partial archive is
                // not taken for a finished one.
                QFile::remove(archive);
                Raise(QStringLiteral("PackFiles生成") + archive + QStringLiteral(" 失败！") +
                      error);
            }
        }
        if (!QFile::exists(archive))
            Raise(QStringLiteral("PackFiles生成") + archive + QStringLiteral(" 失败！"));
        ++done;
        if (m_progress)
            m_progress(QStringLiteral("数据打包中..."), 100,
                       progressBase + done * progressSpan / std::max(total, 1));
    }
}

// Works from the groups of the current run, so it has to be called before clearFileInfos. A kept
// archive that cannot be removed raises, while the stand-by copy is removed without checking the
// result, so a missing one does not matter.
void CloudDataMgnt::deletePackFiles()
{
    for (auto& [key, group] : m_groups) {
        const QString kept = group->head.archiveFolder + group->head.packageFileName;
        if (QFile::exists(kept) && !QFile::remove(kept))
            Raise(QStringLiteral("删除文件:") + kept + QStringLiteral(" 失败！"));
        QFile::remove(standByFolder(false) + group->head.directoryPath() +
                      group->head.packageFileName);
    }
}

} // namespace Cloud
