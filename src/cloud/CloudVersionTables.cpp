// The version tables of a sub-application's database: package versions per taxpayer, area,
// soft type and business month (FileVerMgnt), the pack files of each version (FileMgntDetail)
// and the modifications still to back up (QZDataRecord). They are made on first use.
#include "CloudDataMgnt.h"

#include "runtime/KVDatabase.h"

namespace Cloud {

namespace {

// The statements can be run again at any time because each one skips a table that exists. The
// unique keys refuse a duplicate insert with an error instead of replacing the row, and
// appendModifyRecord relies on that. In FileMgntDetail the key is only the file name within a
// package, so one package can't hold the same file name for two tables or subgroups.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS FileVerMgnt (guid varchar(50) NOT NULL, spaceName varchar(200) "
    "NOT NULL, businessMonth varchar(40) NOT NULL, packName varchar(200) NOT NULL, areaCode "
    "varchar(20) NOT NULL, softType varchar(20) NOT NULL, djxh varchar(100) NOT NULL, Ver integer "
    "NOT NULL, PRIMARY KEY (guid ASC), CONSTRAINT FileVerMgnt_KEY UNIQUE (spaceName ASC, "
    "businessMonth ASC, packName ASC, areaCode ASC, softType ASC, djxh ASC) ON CONFLICT FAIL)",
    "CREATE TABLE IF NOT EXISTS FileMgntDetail (pguid varchar(50) NOT NULL, FileName "
    "varchar(200) NOT NULL, subGroupName varchar(200) NOT NULL, tableName varchar(100) NOT NULL, "
    "modifyGuid varchar(50) NOT NULL, CONSTRAINT FileMgntDetail_KEY UNIQUE (FileName ASC, pGuid "
    "ASC) ON CONFLICT FAIL)",
    "CREATE TABLE IF NOT EXISTS QZDataRecord (TableName varchar(200) NOT NULL, RegID "
    "varchar(100) NOT NULL, subGroupName varchar(200), BusinessMonth varchar(15), Filter "
    "varchar(2000), RestoreFilter varchar(2000), PackName varchar(255), Nsrsbh varchar(30), Tag "
    "INTEGER NOT NULL DEFAULT 0, Time datetime DEFAULT (datetime('now', 'localtime')), "
    "CONSTRAINT PKMAINKEY PRIMARY KEY (TableName ASC, RegID ASC, subGroupName ASC, BusinessMonth "
    "ASC, Filter ASC, RestoreFilter ASC, PackName ASC, Nsrsbh ASC, Tag ASC) ON CONFLICT FAIL)",
};

// Turns the stored form of a record without a month into the form callers see: "" and "-" become
// "full", while " 202401 " becomes "202401". modifyRecordCondition makes the reverse change when
// it searches.
QString monthOrFull(const QString& value)
{
    const QString month = value.trimmed();
    return month.isEmpty() || month == QStringLiteral("-") ? QStringLiteral("full") : month;
}

// SQLite treats NULLs in a unique key as different from each other, so the nullable key columns of
// QZDataRecord get "-" in place of nothing. With the trimming, the same modification then gives
// the same key and its second insert is refused.
QString dashWhenEmpty(const QString& value)
{
    const QString text = value.trimmed();
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

// The result of each statement is not looked at here. A table that could not be made shows up when
// the caller repeats its own statement, which then fails and raises.
void CloudDataMgnt::createVersionTables()
{
    requireConnection();
    for (const char* statement : kCreateStatements)
        m_command->execute(QLatin1String(statement));
}

// Opens the query and, if that fails for whatever reason, makes the tables and tries exactly once
// more. Callers therefore get an open query, possibly with no rows, and need to test only eof().
// The parameters are bound by position, so their order must follow the question marks in the SQL.
std::shared_ptr<KVDB::IDBQuery> CloudDataMgnt::openWithTables(const QString& sql,
                                                              const QVariantList& params)
{
    requireConnection();
    auto query = m_connection->database()->newQuery();
    if (query->open(sql, params))
        return query;
    createVersionTables();
    // An error that has nothing to do with missing tables also reaches this second attempt, so the
    // message carries the SQL and the last database error.
    if (!query->open(sql, params))
        Raise(QStringLiteral("查询失败:") + sql + QStringLiteral("  ") + query->lastError());
    return query;
}

// The counts are thrown away. The queries are run for their side effect: openWithTables makes the
// tables when one can't be read and raises if that doesn't help.
void CloudDataMgnt::refreshVerInfo()
{
    if (m_djxh.isEmpty())
        Raise(m_nsrsbh + QStringLiteral(" RefreshVerInfo djxh不能为空！"));
    openWithTables(QStringLiteral("select count(*) from FileVerMgnt"), {});
    openWithTables(QStringLiteral("select count(*) from FileMgntDetail"), {});
}

namespace {

// Shared end of the version queries, placed right after "from". Its three placeholders take the
// djxh, the area code and the soft type in that order, and further conditions may only be appended
// with their values after these. The space name is fixed to the one addBaseVersion writes.
const QString kSelectionTail =
    QStringLiteral(" FileVerMgnt where djxh = ? and spaceName = 'def' and areaCode = ? and "
                   "softType = ?");

} // namespace

// Looks up the version of a package and the modifyGuid of one file in it and, with `write`, stores
// new ones. The result is the version found before the call, or -1 when there was none: with 3
// stored, writing 4 returns 3 and leaves 4 in the table. `guid` receives the package's guid;
// `modifyGuid` is an output when reading and an input when writing.
int CloudDataMgnt::getPackFileVer(const CloudFileInfo& file, int version, QString& guid,
                                  QString& modifyGuid, bool write)
{
    // When reading, a miss must leave both outputs empty. When writing, modifyGuid holds the value
    // to be stored and so must not be cleared.
    if (!write) {
        guid.clear();
        modifyGuid.clear();
    }
    if (m_djxh.isEmpty())
        Raise(QStringLiteral("GetPackFileVer djxh不能为空！"));
    int result = -1;
    // The six conditions are the columns of the table's unique key, so at most one row comes back.
    // The soft type and djxh are taken from this object, not from the fields of the same name in
    // `file`.
    auto versionRow = openWithTables(
        QStringLiteral("select guid, Ver from FileVerMgnt where spaceName = ? and businessMonth "
                       "= ? and packName = ? and areaCode = ? and softType = ? and djxh = ?"),
        {file.spaceName, file.businessMonth, file.packName, file.areaCode, m_softType, m_djxh});
    const bool found = !versionRow->eof();
    if (found) {
        result = static_cast<int>(versionRow->fields()->field(1)->asInteger());
        guid = versionRow->fields()->field(0)->asString();
        // A month that holds real files keeps its version: marking it as a month without
        // files would hide those files from every later comparison.
        const bool keepRealVersion = version == kMonthWithoutFiles && result != kMonthWithoutFiles;
        // With version 5 stored, a write of kMonthWithoutFiles leaves 5 in place. The other
        // direction is allowed: a month marked as having no files takes the version 5 once a file
        // arrives.
        if (write && !keepRealVersion)
            execSql(QStringLiteral("Update FileVerMgnt set Ver=? where Guid=?"), {version, guid},
                    QStringLiteral("更新版本"));
    }
    bool detailFound = false;
    // A month without files has no detail row to look for, so the lookup and the insert further
    // down are both skipped for it.
    if (found && version != kMonthWithoutFiles) {
        auto detail = openWithTables(
            QStringLiteral("select modifyGuid from FileMgntDetail where pGuid = ? and FileName = "
                           "? and subGroupName = ? and tableName = ?"),
            {guid, file.fileName, file.subGroupName, file.tableName});
        detailFound = !detail->eof();
        if (detailFound && !write)
            modifyGuid = detail->fields()->field(0)->asString();
        if (detailFound && write)
            execSql(QStringLiteral("Update FileMgntDetail set modifyGuid=? where pGuid=? and "
                                   "FileName=? and subGroupName=? and tableName =?"),
                    {modifyGuid, guid, file.fileName, file.subGroupName, file.tableName},
                    QStringLiteral("更新子版本"));
    }
    // The package row comes before the detail row because the guid made here is what the detail
    // insert below stores as its parent.
    if (write && !found) {
        guid = DataPack::NewGuid();
        if (!m_command->execute(
                QStringLiteral("Insert into FileVerMgnt (guid,spaceName,businessMonth,packName,"
                               "areaCode,softType,djxh, Ver)  Values (?,?,?,?,?,?,?,?)"),
                {guid, file.spaceName, file.businessMonth, file.packName, file.areaCode, m_softType,
                 m_djxh, version}))
            Raise(QStringLiteral("插入版本数据出错:") + m_command->lastError());
    }
    // Reached for a new package and also for a known package that has no row for this file yet. In
    // both cases guid is set by now, either read from the package row or just generated.
    if (write && version != kMonthWithoutFiles && !detailFound) {
        if (!m_command->execute(
                QStringLiteral("Insert into FileMgntDetail (pGuid,FileName,"
                               "subGroupName,tableName,modifyGuid)  Values (?, "
                               "?, ?, ?, ?)"),
                {guid, file.fileName, file.subGroupName, file.tableName, modifyGuid}))
            Raise(QStringLiteral("插入子版本数据出错:") + m_command->lastError());
    }
    return result;
}

// Writes through getPackFileVer, which takes modifyGuid as a changeable reference, hence the local
// copy. The result carries no information, as a failed insert arrives as an exception; the
// package's guid comes back in `guid`.
bool CloudDataMgnt::setPackFileVer(const CloudFileInfo& file, int version, QString& guid,
                                   const QString& modifyGuid)
{
    QString stored = modifyGuid;
    getPackFileVer(file, version, guid, stored, true);
    return true;
}

// Registers a month as known but without files. Calling it again, or for a month that already has
// a real version, changes nothing that counts, because getPackFileVer keeps the real version.
int CloudDataMgnt::addBaseVersion(const QString& businessMonth)
{
    CloudFileInfo file;
    file.spaceName = QStringLiteral("def");
    file.packName = m_packFileName;
    file.areaCode = m_areaCode;
    file.softType = m_softType;
    file.djxh = m_djxh;
    file.nsrsbh = m_nsrsbh;
    file.businessMonth = businessMonth;
    QString guid;
    QString modifyGuid;
    getPackFileVer(file, kMonthWithoutFiles, guid, modifyGuid, true);
    return 1;
}

// The file name and package guid are enough to find one row, since they form the unique key of the
// detail table. An empty result means either no such row or an empty stored modifyGuid.
QString CloudDataMgnt::getDetailModifyGuid(const QString& packageGuid, const QString& fileName)
{
    auto detail = openWithTables(QStringLiteral("select modifyGuid from FileMgntDetail where "
                                                "pGuid = ? and FileName = ? limit 1"),
                                 {packageGuid, fileName});
    return detail->eof() ? QString() : detail->fields()->field(0)->asString();
}

// Stores the modifyGuid of one file, updating its row or inserting it. The package row itself is
// neither checked nor made here, so packageGuid has to come from an earlier getPackFileVer or
// setPackFileVer.
int CloudDataMgnt::setPackDetailFileModiGuid(const CloudFileInfo& file, const QString& packageGuid)
{
    const QString described =
        QStringLiteral("pGuid=%1;FileName=%2;subGroupName=%3;tableName=%4;modifyGuid=%5;")
            .arg(packageGuid, file.fileName, file.subGroupName, file.tableName, file.modifyGuid);
    // The row is looked for first because an insert over an existing file name would be refused by
    // the unique key instead of updating it.
    auto detail = openWithTables(QStringLiteral("select 1 from FileMgntDetail where pGuid = ? "
                                                "and FileName = ? and subGroupName = ? and "
                                                "tableName = ?"),
                                 {packageGuid, file.fileName, file.subGroupName, file.tableName});
    if (!detail->eof()) {
        execSql(QStringLiteral("Update FileMgntDetail set modifyGuid=? where pGuid=? and "
                               "FileName=? and subGroupName=? and tableName =?"),
                {file.modifyGuid, packageGuid, file.fileName, file.subGroupName, file.tableName},
                QStringLiteral("更新子版本"));
        return 1;
    }
    if (!m_command->execute(
            QStringLiteral("Insert into FileMgntDetail (pGuid,FileName,"
                           "subGroupName,tableName,modifyGuid)  Values (?, ?, "
                           "?, ?, ?)"),
            {packageGuid, file.fileName, file.subGroupName, file.tableName, file.modifyGuid})) {
        // The failed values are logged before raising, so they are on record even if a caller
        // swallows the exception.
        WriteCloudLog(
            QStringLiteral("出错了%1 SetPackDetailFileModiGuid ").arg(m_command->lastError()) +
            described);
        Raise(QStringLiteral("插入子版本数据出错:") + m_command->lastError() + u' ' + described);
    }
    WriteCloudLog(QStringLiteral("SetPackDetailFileModiGuid ") + described);
    return 1;
}

// Highest version over the whole table, with no filter by taxpayer or area. Max() on an empty
// table still yields one row holding NULL, so the NULL test is needed besides eof(). A missing
// table also gives -100, since this query doesn't go through openWithTables and makes no tables.
int CloudDataMgnt::getMaxVer()
{
    requireConnection();
    auto query = m_connection->database()->newQuery();
    if (!query->open(QStringLiteral("select Max(ver) from FileVerMgnt ")) || query->eof() ||
        query->fields()->field(0)->isNull())
        return -100;
    return static_cast<int>(query->fields()->field(0)->asInteger());
}

// Lists the months that have a version row, with "-" and empty shown as "full". `firstOnly`
// fetches a single month in no defined order, which suits a caller that only asks whether there is
// one. False means that backup is off or that nothing was found.
bool CloudDataMgnt::getVerBusinessMonths(QStringList& months, bool firstOnly)
{
    months.clear();
    if (!m_backupEnabled)
        return false;
    auto query =
        openWithTables(QStringLiteral("select distinct businessMonth  from ") + kSelectionTail +
                           (firstOnly ? QStringLiteral(" Limit 1") : QString()),
                       {m_djxh, m_areaCode, m_softType});
    for (; !query->eof(); query->next())
        months << monthOrFull(query->fields()->field(0)->asString());
    return !months.isEmpty();
}

// Each entry reads month, two bars, version, one bar: "202401||5|". An empty `months` asks for the
// whole selection. Months are compared and returned as stored, without the change between "-" and
// "full" that the other month methods make.
void CloudDataMgnt::getVersionList(const QStringList& months, QStringList& list)
{
    QString sql = QStringLiteral("select businessMonth, Ver from ") + kSelectionTail;
    QVariantList params{m_djxh, m_areaCode, m_softType};
    if (!months.isEmpty()) {
        // One placeholder per month, so three months give "in (?,?,?)". Their values are added
        // after the three that kSelectionTail needs.
        sql += QStringLiteral(" and businessMonth in (") +
               QStringList(months.size(), QStringLiteral("?")).join(u',') + QStringLiteral(") ");
        for (const QString& month : months)
            params << month;
    }
    list.clear();
    auto query = openWithTables(sql, params);
    for (; !query->eof(); query->next())
        list << query->fields()->field(0)->asString() + QStringLiteral("||") +
                    query->fields()->field(1)->asString() + u'|';
}

// Builds the condition that picks the current taxpayer's records whose Tag is not 2.
// getModifiedMonths and deleteModifyRecords both use it, so a change here affects what is listed
// and what is deleted alike. RegID is compared with the djxh, which therefore must not be empty.
SqlCondition CloudDataMgnt::modifyRecordCondition(const QStringList& months,
                                                  const QString& packName)
{
    if (m_djxh.isEmpty())
        Raise(QStringLiteral("TCloudDataMgnt.ExportDatas djxh不能为空！"));
    const bool isDefault = packName.isEmpty();
    SqlCondition condition;
    condition.add(QStringLiteral(" where Tag <> 2  and RegID = ")).bind(m_djxh);
    QStringList wanted;
    // Blank entries are dropped, and "full" is turned back into the "-" that is stored. A list of
    // nothing but blanks counts as an empty one: the month condition is left out and the records
    // of every month match, which for deleteModifyRecords means they are all deleted.
    for (const QString& month : months) {
        const QString trimmed = month.trimmed();
        if (!trimmed.isEmpty())
            wanted << (trimmed == QStringLiteral("full") ? QStringLiteral("-") : trimmed);
    }
    if (!wanted.isEmpty()) {
        condition.add(QStringLiteral(" and BusinessMonth in ("));
        for (int i = 0; i < wanted.size(); ++i)
            (i > 0 ? condition.add(QStringLiteral(",")) : condition).bind(wanted[i]);
        condition.add(QStringLiteral(")"));
    }
    // The default package also owns the records stored under "-". A package asked for by name gets
    // only its own.
    if (isDefault)
        condition.add(QStringLiteral(" and packname in ('-' ,"))
            .bind(m_packFileName)
            .add(QStringLiteral(")"));
    else
        condition.add(QStringLiteral(" and packname in (")).bind(packName).add(QStringLiteral(")"));
    return condition;
}

// Records that rows of a table have changed and must be backed up. `retry` allows one repeat after
// the tables have been made. Does nothing when backup is off.
void CloudDataMgnt::appendModifyRecord(const QString& tableName, const QString& regID, bool retry,
                                       const QString& nsrsbh, const QString& packName,
                                       const QString& restoreFilter, const QString& filter,
                                       const QString& businessMonth, const QString& subGroupName)
{
    if (!m_backupEnabled)
        return;
    const QString table = tableName.trimmed().toLower();
    const QString pack = packName.trimmed().isEmpty() || packName.trimmed() == QStringLiteral("-")
                             ? m_packFileName
                             : packName.trimmed();
    TableItem* item = tableItem(table);
    // A table that the configuration doesn't know is logged and skipped without an exception. A
    // missing export rule just below is only logged, and the record is still written.
    if (!item) {
        WriteCloudLog(QStringLiteral("表%1在配置文件中未找到!").arg(table));
        return;
    }
    const QString kind = BusinessMonthKind(businessMonth);
    if (!item->rule(pack, kind, subGroupName.trimmed()))
        WriteCloudLog(QStringLiteral("表%1未找到导出规则: SubGroupName=%2, PackName=%3")
                          .arg(table, subGroupName, pack));
    if (table.isEmpty())
        Raise(QStringLiteral("AppendModifyRecord  TableName不能为空！"));
    if (regID.trimmed().isEmpty())
        Raise(QStringLiteral("AppendModifyRecord  RegID不能为空！"));
    const QString taxpayer = nsrsbh.trimmed().isEmpty() ? m_nsrsbh : nsrsbh.trimmed();
    if (taxpayer.isEmpty())
        Raise(QStringLiteral("AppendModifyRecord  Nsrsbh不能为空！"));
    requireConnection();
    // The order must match the column list of the insert. Tag and Time are left to their defaults,
    // so a new record has Tag 0 and is picked up by modifyRecordCondition.
    const QVariantList params{table,
                              regID.trimmed(),
                              dashWhenEmpty(subGroupName),
                              dashWhenEmpty(businessMonth),
                              dashWhenEmpty(filter),
                              dashWhenEmpty(restoreFilter),
                              pack,
                              taxpayer};
    WriteCloudLog(QStringLiteral("%1 AppendModifyRecord插入aTableName:%2 RegID:%3 Filter:%4 "
                                 "PackName:%5")
                      .arg(m_subSysCode, table, regID, filter, pack));
    if (m_command->execute(QStringLiteral(" Insert into QZDataRecord (TableName,RegID,"
                                          "subGroupName,BusinessMonth,Filter,RestoreFilter,"
                                          "PackName,Nsrsbh)  Values (?, ?, ?, ?, ?, ?, ?, ?)"),
                           params))
        return;
    const QString error = m_command->lastError();
    WriteCloudLog(QStringLiteral("AppendModifyRecord FQzDatarecCmd.LastError=%1").arg(error));
    // SQLite reports a clash with the primary key as "UNIQUE constraint failed", so the error text
    // tells a repeated record from a real failure.
    if (error.contains(QStringLiteral("UNIQUE")))
        return; // the modification is recorded already
    if (!retry)
        Raise(QStringLiteral("插入修改记录出错:") + error);
    // The repeat passes false for `retry`, so a second failure raises instead of calling itself
    // without end.
    createVersionTables();
    appendModifyRecord(tableName, regID, false, nsrsbh, packName, restoreFilter, filter,
                       businessMonth, subGroupName);
}

// Lists the months with pending modifications of the default package. A year above 1990 is matched
// as a prefix, 2024 giving "2024%"; a smaller one means no limit. Records stored under "-" don't
// match a year, so "full" appears only without that limit.
bool CloudDataMgnt::getModifiedMonths(int year, QStringList& months)
{
    months.clear();
    if (!m_backupEnabled)
        return false;
    SqlCondition condition = modifyRecordCondition({}, QString());
    if (year > 1990)
        condition.add(QStringLiteral(" and BusinessMonth  like "))
            .bind(QString::number(year) + u'%');
    auto query = openWithTables(
        QStringLiteral("select distinct businessMonth   from QZDataRecord") + condition.text,
        condition.params);
    bool read = false;
    for (; !query->eof(); query->next()) {
        months << monthOrFull(query->fields()->field(0)->asString());
        read = true;
    }
    return read;
}

// If the delete fails, the tables are made and the delete is repeated. After a missing table it
// then simply finds nothing to remove, and any other error goes on to execSql.
void CloudDataMgnt::deleteModifyRecords(const QStringList& months, const QString& packName)
{
    const SqlCondition condition = modifyRecordCondition(months, packName);
    const QString sql = QStringLiteral(" delete   from QZDataRecord") + condition.text;
    requireConnection();
    if (m_command->execute(sql, condition.params))
        return;
    createVersionTables();
    execSql(sql, condition.params, QStringLiteral("删除修改记录"));
}

// Covers every taxpayer in the database, not just the current one, so it needs no djxh. Each entry
// has the form RegID=Nsrsbh.
void CloudDataMgnt::getModifiedTaxpayers(QStringList& list)
{
    list.clear();
    auto query = openWithTables(
        QStringLiteral("select distinct RegID, Nsrsbh from QZDataRecord where Tag <> 2"), {});
    for (; !query->eof(); query->next())
        list << query->fields()->field(0)->asString() + u'=' +
                    query->fields()->field(1)->asString();
}

} // namespace Cloud
