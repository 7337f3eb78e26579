/*
 * Keeps a log of backups in monthly INI files and removes old backups by it. WriteProfile adds a
 * section, GetAllBakupInfo reads the sections into TBakUp values that remember their file and
 * section, and MarkRecord uses those two to find the section again. ClearHisDB sorts such records
 * and works by age or by number, asking IsBelowBackupRoot before it deletes a backup. The stored
 * time text serves both the sorting and the age limit, so its format must stay sortable as text.
 */
#include "datamgr/DMRecords.h"

#include "datamgr/DMLog.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <climits>

namespace DataMgr {

QString RecordsFolder(const QString& root)
{
    return QDir(root).filePath(QStringLiteral("BakUpProfiles")) + u'/';
}

bool WriteProfile(const QString& root, const QString& resultPath, int mode, const QString& way,
                  const QDateTime& time, QString& error)
{
    const QString folder = RecordsFolder(root);
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("创建目录失败：") + folder;
        return false;
    }
    // A backup made on 2024-03-05 goes to profile_202403.ini, beside the others of that month.
    IniFile file(folder +
                 QStringLiteral("profile_%1.ini").arg(time.toString(QStringLiteral("yyyyMM"))));
    // A new GUID gives the backup a section of its own, so earlier records in the file stay
    // untouched.
    const QString section = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    const bool written =
        file.writeString(section, QStringLiteral("srcDBPath"), root) &&
        file.writeString(section, QStringLiteral("destDBPath"), resultPath) &&
        file.writeString(section, QStringLiteral("bakUpTime"),
                         time.toString(QLatin1String(TimeFormat))) &&
        file.writeString(section, QStringLiteral("BakUpWay"), way) &&
        file.writeString(section, QStringLiteral("BakUpMode"), QString::number(mode));
    if (!written || !file.save()) {
        error = QStringLiteral("writeProfiles Err:%1").arg(file.path());
        WriteDBBackupLog(error);
        return false;
    }
    return true;
}

// Appends to records without clearing it, so after a failure the records of the files read before
// the bad one remain in it. A missing folder lists no files and gives true with nothing added.
bool GetAllBakupInfo(const QString& root, QList<TBakUp>& records, QString& error)
{
    const QDir folder(RecordsFolder(root));
    const QStringList names =
        folder.entryList({QStringLiteral("profile_*.ini")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (!QFileInfo(path).isReadable()) {
            error = QStringLiteral(" LoadIniFileToMe 执行出错：[File:%1]").arg(path);
            WriteDBBackupLog(error);
            return false;
        }
        // MarkRecord may later save into this same file, which needs the write permission. A
        // failure here is ignored and does not stop the reading.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        const IniFile file(path);
        for (const QString& section : file.sections()) {
            TBakUp record;
            record.Profile = path;
            record.bakUpSection = section;
            record.srcDBPath = file.readString(section, QStringLiteral("srcDBPath"));
            record.destDBPath = file.readString(section, QStringLiteral("destDBPath"));
            record.bakUpTime = file.readString(section, QStringLiteral("bakUpTime"));
            record.BakUpMode = file.readInteger(section, QStringLiteral("BakUpMode"), 0);
            record.BakUpWay = file.readString(section, QStringLiteral("BakUpWay"));
            records.append(record);
        }
    }
    return true;
}

void SortNewestFirst(QList<TBakUp>& records)
{
    // Fixed-width fields from year down to second make text order equal time order: 2024-10-01
    // sorts above 2024-09-30.
    std::stable_sort(records.begin(), records.end(), [](const TBakUp& a, const TBakUp& b) {
        return a.bakUpTime.compare(b.bakUpTime, Qt::CaseInsensitive) > 0;
    });
}

bool MarkRecord(const TBakUp& record, const QString& key, const QString& value)
{
    if (!QFileInfo::exists(record.Profile) || record.bakUpSection.isEmpty()) {
        WriteDBBackupLog(
            QStringLiteral("更新概要文件操作取消，原因[文件%1 未找到，或 待更新节点为空[sec:%2]")
                .arg(record.Profile, record.bakUpSection));
        return false;
    }
    IniFile file(record.Profile);
    if (!file.writeString(record.bakUpSection, key, value) || !file.save()) {
        WriteDBBackupLog(QStringLiteral("writeProfiles Err:%1").arg(record.Profile));
        return false;
    }
    return true;
}

bool IsBelowBackupRoot(const QString& path, const QStringList& roots)
{
    // A path that does not exist has no canonical form and so counts as outside the roots.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    for (const QString& root : roots) {
        const QString base = QFileInfo(root).canonicalFilePath();
        // The added slash keeps D:/bak2/x from matching the root D:/bak, and the root from
        // matching itself.
        if (!base.isEmpty() && target.startsWith(base + u'/'))
            return true;
    }
    return false;
}

void ClearHisDB(QList<TBakUp> records, const TClearHistory& rule)
{
    SortNewestFirst(records);
    if (rule.count == INT_MAX) {
        // With now in August 2024 and months at 5 the cutoff is 2024-03. The time 2024-02-28
        // 10:00:00 compares lower and is cleaned up; 2024-03-01 08:00:00 begins with the cutoff
        // but is longer, so it compares higher and stays.
        const QString cutoff =
            rule.now.date().addMonths(-rule.months).toString(QStringLiteral("yyyy-MM"));
        for (const TBakUp& record : records) {
            if (record.bakUpTime.compare(cutoff, Qt::CaseInsensitive) >= 0)
                continue;
            const QFileInfo dest(record.destDBPath);
            if (dest.isDir() && !dest.isSymLink() &&
                IsBelowBackupRoot(record.destDBPath, rule.backupRoots))
                QDir(record.destDBPath).removeRecursively();
            // Records of one month share this file, so for the later ones it is already gone and
            // the failed remove is ignored.
            QFile::remove(record.Profile);
        }
        return;
    }
    int manualSeen = 0;
    for (int i = 0; i < records.size(); ++i) {
        const TBakUp& record = records[i];
        if (record.BakUpWay == QLatin1String("MANUAL"))
            ++manualSeen;
        if (i + 1 <= rule.count + manualSeen)
            continue;
        const QFileInfo dest(record.destDBPath);
        if (dest.isFile() && IsBelowBackupRoot(record.destDBPath, rule.backupRoots))
            QFile::remove(record.destDBPath);
        if (!record.bakUpSection.isEmpty())
            (void)MarkRecord(record, QStringLiteral("HasDelete"), QStringLiteral("1"));
    }
}

} // namespace DataMgr
