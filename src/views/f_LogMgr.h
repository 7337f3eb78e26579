// The operation log of the portal database (table KV_LOG): the filters of the log viewer,
// loading and deleting entries, and the text and XML exports. No widget code: the window
// (f_LogMgrForm) only shows what these functions answer.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <utility>

namespace LogMgr {

// One listed entry, as shown.
struct TLoginfo
{
    QString id;
    QString time; // "yyyy-MM-dd hh:mm:ss"
    QString operatorCode;
    QString logType; // "系统日志" / "操作日志"
    QString level;   // "致命" … "调试", empty for unknown levels
    QString subSystem;
    QString message;
};

// The choices of the date option box, in their order.
enum class DateOption { Today, Yesterday, ThisMonth, LastMonth, ThisYear, Custom };
QStringList DateOptionTexts();
// Begin and end day of an option relative to today.
std::pair<QDate, QDate> DateOptionRange(DateOption option, const QDate& today);

// The stored form of LOGTIME, also used for the range bounds.
QString LogTimeText(const QDateTime& time);

QString LogTypeText(const QString& stored);
QString LogLevelText(const QString& stored);
// The choices of the level box after "--请选择--", with their stored codes.
QStringList LogLevelTexts();
QString LogLevelCode(const QString& text);

struct TLogFilter
{
    QDate begin;
    QDate end; // entries of this whole day are included
    QString operatorCode;
    // -1 any, 0 system log, 1 operation log.
    int logType = -1;
    QString levelCode;
    QString subSystem;
};

// The SELECT of the filter with every value bound: LOGTIME from the start of the begin day up
// to, not including, the start of the day after the end day; newest first.
std::pair<QString, QVariantList> BuildLogQuery(const TLogFilter& filter);

// Reads the entries of the filter from "MainAppCon"; false with an error leaves `entries` as
// it was.
[[nodiscard]] bool LoadLogs(const TLogFilter& filter, QList<TLoginfo>& entries, QString& error);

// Asks whether the logged-in operator may delete log entries.
using TDeletePermit = std::function<bool()>;
// The default permit: operators of the system role or the zero role (user bag "JS_DM").
bool OperatorMayDeleteLogs();

struct TDeleteResult
{
    // Ids actually deleted, in the order given.
    QStringList deleted;
    bool refused = false; // no permit: nothing deleted
    QString error;        // set when a delete failed; the rest was not attempted
};
// Deletes the entries one by one and records the deletion itself as an operation log entry of
// `operatorCode`. Without the permit nothing is deleted.
[[nodiscard]] TDeleteResult DeleteLogs(const QStringList& ids, const QString& operatorCode,
                                       const TDeletePermit& permit);

// Appends one entry to KV_LOG, stamped with the runtime clock's local time.
[[nodiscard]] bool AppendLogEntry(const QString& operatorCode, const QString& logType,
                                  const QString& levelCode, const QString& subSystem,
                                  const QString& message, QString& error);

// The GBK bytes of `text` cut or padded with blanks to exactly `width` bytes; a character that
// would straddle the width is left out and replaced by a blank.
QByteArray PadText(const QString& text, int width);
// The text export (GBK, CR LF after every line).
QByteArray ExportText(const QList<TLoginfo>& entries);
// The XML export (GB2312 declaration, GBK bytes).
QByteArray ExportXml(const QList<TLoginfo>& entries);

enum class ExportFormat { Text, Xml };
// The file name with ".txt" / ".xml" appended unless it already ends so (without regard to case).
QString ExportFileName(const QString& chosen, ExportFormat format);
// The file name the save dialog proposes: "Log_<operator>_<yyyyMMddhhmmss>".
QString DefaultExportName(const QString& operatorCode, const QDateTime& now);

enum class ExportOutcome { Written, Kept, Failed };
// Writes the export to `file`. When it exists, `overwrite` is asked once: false keeps the old
// file untouched. `error` holds the reason of a failure.
[[nodiscard]] ExportOutcome WriteExport(const QString& file, const QByteArray& bytes,
                                        const std::function<bool()>& overwrite, QString& error);

} // namespace LogMgr
