// The cloud data manager of one sub-application: which of its data belong in the cloud backup
// (its CloudConfig.xml), the version tables in its database, the export of the configured tables
// into pack files and archives, and the restore of pack files into the database.
//
// Failures are raised as CloudError with the texts the user reads; the caller that started
// a step catches them. Every SQL text is built from the local configuration only (names checked
// as identifiers); values, including everything read from a pack, are bound parameters.
#pragma once

#include "CloudFileInfo.h"
#include "CloudSupport.h"
#include "DataPack.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace KVDB {
class IDBConnection;
class IDBCommand;
class IDBQuery;
} // namespace KVDB

namespace Cloud {

class SubAppDataDll;

struct FieldConfig
{
    QString name;       // lower case
    QString parentName; // the column of the parent table this column refers to
    IptType iptType = IptType::None;
    bool isKey = false;
    bool isLink = false;
    bool isGroup = false;
};

struct ExportRule
{
    QString businessMonth; // "kjny", "kjyear" or empty for the whole data
    QString packName;
    QString subGroupName;
    QString filter;
    QString restoreFilter;
};

// One configured table with its sub-tables.
class TableItem
{
public:
    explicit TableItem(TableItem* parent = nullptr);

    QString name;
    QString parentName;
    TableItem* parent = nullptr;
    std::vector<FieldConfig> fields;
    std::vector<std::unique_ptr<TableItem>> subTables;
    DataPack pack;

    FieldConfig* field(const QString& name);
    const FieldConfig* field(const QString& name) const;
    FieldConfig& fieldOrAdd(const QString& name);
    TableItem* subTable(const QString& name);
    TableItem& subTableOrAdd(const QString& name);

    // Columns that are links to the parent and not group columns.
    std::vector<const FieldConfig*> linkFields() const;
    std::vector<const FieldConfig*> groupFields() const;
    QString keyFieldText() const;
    QString linkFieldText() const;
    QString groupFieldText() const;

    // Raises on a rule whose pack, sub-group and period kind repeat one already added.
    void addRule(const ExportRule& rule);
    // subGroupName "-" counts as empty; nullptr when there is no such rule.
    const ExportRule* rule(const QString& packName, const QString& kind,
                           const QString& subGroupName) const;
    std::vector<const ExportRule*> rules() const;

private:
    std::map<QString, ExportRule> m_rules;
};

// The five values the macros of a filter stand for, in macro order.
enum class MacroIndex { Nsrsbh = 0, Kjny = 1, KjYear = 2, KjMonth = 3, NsrID = 4 };

// "kjny" for a month "YYYYMM", "kjyear" for "YYYY", empty for "-" or empty; raises otherwise.
QString BusinessMonthKind(const QString& businessMonth);

// The rows of `child` that belong to the rows of `parent` selected by `upper`:
// "link In (select parent link from parent [where upper])", and for group columns the values
// the parent table of `pack` holds. Raises unless the child has exactly one link column.
SqlCondition SubTableCondition(DataPack& pack, const TableItem& parent, const TableItem& child,
                               const SqlCondition& upper);

// A date of a pack as a date-time; a date written with the weekday after it ("-星期一",
// " 星期一") is read without it. Raises when the text is no date.
QDateTime ConvertRestoreDate(const QString& text);

class CloudDataMgnt
{
public:
    // (text, 100, position 0 to 100)
    using ProgressEvent = std::function<void(const QString&, int, int)>;
    static constexpr int kUnknownNsrID = 99999999;
    static constexpr int kMonthWithoutFiles = 2147483647;

    CloudDataMgnt();
    ~CloudDataMgnt();
    CloudDataMgnt(const CloudDataMgnt&) = delete;
    CloudDataMgnt& operator=(const CloudDataMgnt&) = delete;

    // --- configuration ---
    void clearConfig();
    void setDBConnection(std::shared_ptr<KVDB::IDBConnection> connection);
    void loadConfigFile(const QString& fileName);
    void loadConfig(const QByteArray& xml);

    void setSoftType(const QString& softType) { m_softType = softType.toLower(); }
    void setNsrsbh(const QString& nsrsbh) { m_nsrsbh = nsrsbh; }
    void setDjxh(const QString& djxh) { m_djxh = djxh; }
    void setSubSysCode(const QString& code) { m_subSysCode = code; }
    void setAreaCode(const QString& areaCode) { m_areaCode = areaCode; }
    // The sub-application's folder; the work folders lie below it.
    void setBaseFolder(const QString& folder);
    CloudDataMgnt& setProgressEvent(ProgressEvent event);

    QString softType() const { return m_softType; }
    QString nsrsbh() const { return m_nsrsbh; }
    QString djxh() const { return m_djxh; }
    QString subSysCode() const { return m_subSysCode; }
    QString areaCode() const { return m_areaCode; }
    QString connectName() const { return m_connectName; }
    QString packFileName() const { return m_packFileName; }
    int monthAmount() const { return m_monthAmount; }
    bool backupEnabled() const { return m_backupEnabled; }

    int tableCount() const { return static_cast<int>(m_tables.size()); }
    TableItem& tableByIdx(int index);
    TableItem* tableItem(const QString& name);
    bool needsSeqTable() const;

    // Replaces the macros of a filter (case-insensitive): "@nsrsbh", "@kjny", "@kjyear",
    // "@kjmonth" by the values of their number, "@nsrid" by the taxpayer ID. A value that could
    // change the SQL (anything but letters, digits and "-") is refused.
    QString replaceMacrosByValues(const QString& text, const QStringList& values);
    // The same with "@nsrsbh" standing for this manager's own taxpayer.
    QString replaceMacrosForRestore(const QString& text, const QStringList& values);

    QString workFolder() const;
    QString tempFolder(bool create) const;
    QString standByFolder(bool create) const;
    QString archivesFolder() const;

    // --- the sub-application's data library (MakeDataDll) ---
    // The business months that hold data, at most `monthAmount` (below 1: the configured
    // amount); false without asking the library when backup is disabled.
    bool getDataBusinessMonths(int monthAmount, QStringList& months);
    // Asks the library to prepare each month; after a month fails the rest are not asked.
    // Progress goes to the progress event. True when every month was prepared.
    bool makeDataByBusinessMonth(const QStringList& months);
    // Hands an event to the library; a missing library or function is only logged (false).
    bool doDealEvent(int eventCode, const QStringList& items, const QString& text);

    // The taxpayer's numeric ID from the taxpayer sequence table, added there when missing.
    int getNsrID();

    // --- transactions, on the connection and every linked union manager ---
    void startTransaction();
    // A failed commit rolls everything back and is raised.
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }

    // --- union sub-systems ---
    int linkUnionSubSys(const QString& code, CloudDataMgnt* manager);
    void unlinkUnionSubSystems();
    CloudDataMgnt* findUnionManager(const QString& code) const;
    QStringList unionCodes() const;
    static bool needsTranKJNY(const CloudDataMgnt& manager, const CloudDataMgnt& unionManager);

    // --- version tables ---
    void createVersionTables();
    void refreshVerInfo();
    // The version of the file's package (-1 when none) and the modifyGuid of the file; with
    // `write` the version and modifyGuid are stored. A month recorded with real files keeps its
    // version when `version` is the without-files marker.
    int getPackFileVer(const CloudFileInfo& file, int version, QString& guid, QString& modifyGuid,
                       bool write);
    bool setPackFileVer(const CloudFileInfo& file, int version, QString& guid,
                        const QString& modifyGuid);
    int addBaseVersion(const QString& businessMonth);
    QString getDetailModifyGuid(const QString& packageGuid, const QString& fileName);
    int setPackDetailFileModiGuid(const CloudFileInfo& file, const QString& packageGuid);
    int getMaxVer();
    bool getVerBusinessMonths(QStringList& months, bool firstOnly);
    // "businessMonth||Ver|" per version row, limited to the months given (none: all).
    void getVersionList(const QStringList& months, QStringList& list);
    void appendModifyRecord(const QString& tableName, const QString& regID, bool retry,
                            const QString& nsrsbh, const QString& packName,
                            const QString& restoreFilter, const QString& filter,
                            const QString& businessMonth, const QString& subGroupName);
    bool getModifiedMonths(int year, QStringList& months);
    void deleteModifyRecords(const QStringList& months, const QString& packName);
    // "RegID=Nsrsbh" per distinct pair.
    void getModifiedTaxpayers(QStringList& list);
    void execSql(const QString& sql, const QVariantList& params, const QString& caption);

    // --- export run ---
    int exportDatas(const QStringList& months, bool monthsGiven, int progressSpan, int progressBase,
                    const QString& packName);
    void packFiles(int progressBase, int progressSpan);
    void deletePackFiles();
    void clearFileInfos();
    int fileInfoCount() const { return static_cast<int>(m_fileInfos.size()); }
    CloudFileInfo& fileInfo(int index) { return *m_fileInfos.at(static_cast<size_t>(index)); }
    int groupCount() const { return static_cast<int>(m_groups.size()); }
    DirGroup& getPackItem(int index);
    DirGroup* groupByKey(const QString& key);
    const QStringList& cloudDirs() const { return m_cloudDirs; }
    // Puts a file of the run into the group of its cloud directory and package.
    DirGroup& addToGroup(CloudFileInfo* file);
    void moveUnionFiles(CloudDataMgnt& unionManager, bool byYear);

    // --- restore run ---
    // Restores one pack file into the database of sub-system `code`; returns the rows
    // inserted. The pack's tables must be tables of the local configuration; nothing is
    // changed when one is not.
    int restoreDatas(const QString& code, const QString& packFile);
    // Settles the conflicts of a group: keeps the local data, or restores the cloud copies.
    void dealConflict(DirGroup* group, bool keepLocal);

private:
    friend class RestoreRun;

    struct UnionSubSys
    {
        QString code;
        QString packFileName;
        CloudDataMgnt* manager = nullptr;
    };

    QString replaceMacros(const QString& text, const QStringList& values, bool forRestore);
    std::shared_ptr<KVDB::IDBQuery> openQuery(const QString& sql, const QVariantList& params,
                                              const QString& failurePrefix);
    std::shared_ptr<KVDB::IDBQuery> openWithTables(const QString& sql, const QVariantList& params);
    SqlCondition modifyRecordCondition(const QStringList& months, const QString& packName);
    void requireConnection() const;
    QString dataDllPath() const;
    SubAppDataDll& dataDll();
    template <typename Fn> Fn dataFunction(const QString& name);
    bool exportOneData(const QString& month, TableItem& item, const QString& otherParam,
                       const QStringList& values, const QString& packName, const ExportRule& rule);
    void exportSubTables(DataPack& pack, TableItem& item, const QStringList& values,
                         const SqlCondition& parentFilter, const QString& parentFilterRecord,
                         const QString& parentRestoreRecord);

    std::unique_ptr<SubAppDataDll> m_dataDll;
    std::vector<std::unique_ptr<TableItem>> m_tables;
    QString m_seqTable, m_seqNameField, m_seqField;
    QString m_nsrSeqTable, m_nsrSeqNsrsbhField, m_nsrSeqField, m_nsrSeqDjxhField;
    std::shared_ptr<KVDB::IDBConnection> m_connection;
    std::shared_ptr<KVDB::IDBCommand> m_command;
    bool m_inTransaction = false;
    std::vector<std::unique_ptr<CloudFileInfo>> m_fileInfos;
    std::map<QString, std::unique_ptr<DirGroup>> m_groups;
    QStringList m_cloudDirs;
    std::map<QString, UnionSubSys> m_unions;
    QHash<QString, qint64> m_seqCache;

    QString m_softType, m_nsrsbh, m_subSysCode, m_areaCode, m_djxh;
    QString m_exportPath, m_baseFolder;
    QString m_connectName, m_makeDataDll, m_makeDataFun, m_getDataInfoFun, m_onDealEvent;
    int m_monthAmount = 10;
    bool m_backupEnabled = true;
    ProgressEvent m_progress;
    QString m_packFileName;
    int m_nsrIDCache = kUnknownNsrID;
};

} // namespace Cloud
