// The backup records of the windowless backup: BakUpProfiles/profile_<yyyymm>.ini below the
// installation folder, one section (a GUID) per backup, and the clean-up of old backups.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace DataMgr {

inline constexpr char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

struct TBakUp
{
    QString Profile;      // the monthly file holding the record
    QString bakUpSection; // its section
    QString srcDBPath;
    QString destDBPath;
    QString bakUpTime; // "yyyy-mm-dd hh:nn:ss"
    int BakUpMode = 0;
    QString BakUpWay; // "AUTO" or "MANUAL"
};

QString RecordsFolder(const QString& root);

// Adds the record of one backup to the monthly file of `time`; false, with the error, when the
// folder or the file cannot be written.
[[nodiscard]] bool WriteProfile(const QString& root, const QString& resultPath, int mode,
                                const QString& way, const QDateTime& time, QString& error);
// Every record of every monthly file; false, with the error, when a file cannot be read.
[[nodiscard]] bool GetAllBakupInfo(const QString& root, QList<TBakUp>& records, QString& error);
// Newest first by bakUpTime (text, ignoring case); equal times keep their order.
void SortNewestFirst(QList<TBakUp>& records);
// Sets one key in the record's section of its monthly file.
[[nodiscard]] bool MarkRecord(const TBakUp& record, const QString& key, const QString& value);

// The clean-up of old backups. A backup is only deleted when it lies below one of
// `backupRoots` (and is not a root itself): records come from files anyone can edit.
struct TClearHistory
{
    QStringList backupRoots;
    QDateTime now;
    // Unlimited count: backups of months before now minus `months` are removed with their
    // monthly file. A count: backups beyond the newest `count` that are not "MANUAL" are
    // deleted and marked HasDelete=1.
    int months = 5;
    int count = 2147483647;
};
void ClearHisDB(QList<TBakUp> records, const TClearHistory& rule);

// Whether `path` lies strictly below one of `roots` (links resolved).
bool IsBelowBackupRoot(const QString& path, const QStringList& roots);

} // namespace DataMgr
