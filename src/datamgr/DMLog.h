// The daily log of the windowless runs of the data manager tool: log/<program>_<yyyyMMdd>.log
// in the installation folder, one line "【time】text" per call, a week of files kept.
#pragma once

#include <QDate>
#include <QString>

namespace DataMgr {

// Today's log file (creating the folder; the first call of each day removes the files of older
// days). Days and the times of the lines are the suite's (China time), as in the portal's logs.
QString GetDBBackupLogFile();
// Appends one line; logging never fails the caller.
void WriteDBBackupLog(const QString& text);
// Writes one line to the standard error stream (UTF-8): the cause of a failure, for whoever
// started the tool from a command line or a script.
void WriteStderr(const QString& text);
// Deletes the daily logs "<program>_<yyyyMMdd>.log" of the folder dated before today plus
// `dayOffset`. Other files, the monthly logs of the window mode included, are kept.
void DeleteOldLogs(const QString& folder, const QString& program, const QDate& today,
                   int dayOffset);

} // namespace DataMgr
