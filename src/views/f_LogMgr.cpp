/*
 * Turns a viewer's filter into a bound SELECT on KV_LOG, maps the rows to display texts, deletes
 * and appends rows, and renders entries as GBK bytes for a text or XML file. LoadLogs runs what
 * BuildLogQuery returns and translates the stored type and level codes, so a TLoginfo holds the
 * words the user sees, and both exports write those same words. DeleteLogs asks its permit first
 * and afterwards writes an entry of its own through AppendLogEntry. Nothing is kept between calls;
 * failures come back as return values with an error text.
 */
#include "views/f_LogMgr.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "foundation/f_PrivilegeInterface.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace LogMgr {
namespace {

// The one connection alias that the reads and the writes of KV_LOG go through.
const QString kAlias = QLatin1String(KVRuntime::MainAppCon);

// Pairs a stored LOGLEVEL code with its display text, a UTF-8 literal that has to be read with
// fromUtf8.
struct Level
{
    const char* code;
    const char* text;
};
// Searched in both directions, so codes and texts must each stay unique. The order here is also
// the order of the level box.
constexpr Level kLevels[] = {
    {"0", "致命"}, {"3", "错误"}, {"4", "警告"}, {"6", "一般"}, {"7", "调试"}};

} // namespace

// The order must match DateOption, because the window casts the box index straight to that enum.
QStringList DateOptionTexts()
{
    return {QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("本月"),
            QStringLiteral("上月"), QStringLiteral("本年"), QStringLiteral("自定义")};
}

// The periods are whole calendar periods, so ThisMonth and ThisYear may end after today. With
// today 2024-03-15, LastMonth steps back from 2024-03-01 and gives 2024-02-01 to 2024-02-29;
// Custom starts out as 2024-03-01 to 2024-03-15.
std::pair<QDate, QDate> DateOptionRange(DateOption option, const QDate& today)
{
    const QDate monthStart(today.year(), today.month(), 1);
    switch (option) {
    case DateOption::Today:
        return {today, today};
    case DateOption::Yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case DateOption::ThisMonth:
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case DateOption::LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case DateOption::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case DateOption::Custom:
        return {monthStart, today};
    }
    // Reached only by a value outside the enumerators, such as a cast index of -1.
    return {today, today};
}

// Every part is zero-padded to a fixed width, so comparing two such texts as strings also compares
// them in time.
QString LogTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Only "0" counts as a system log; every other stored value, an empty one included, gets the
// operation text.
QString LogTypeText(const QString& stored)
{
    return stored == QLatin1String("0") ? QStringLiteral("系统日志") : QStringLiteral("操作日志");
}

QString LogLevelText(const QString& stored)
{
    for (const Level& level : kLevels)
        if (stored == QLatin1String(level.code))
            return QString::fromUtf8(level.text);
    return {};
}

QStringList LogLevelTexts()
{
    QStringList texts;
    for (const Level& level : kLevels)
        texts << QString::fromUtf8(level.text);
    return texts;
}

// Inverse of LogLevelText. A text outside the table, such as the box's placeholder, gives an empty
// code, which BuildLogQuery takes as "no level condition".
QString LogLevelCode(const QString& text)
{
    for (const Level& level : kLevels)
        if (text == QString::fromUtf8(level.text))
            return QLatin1String(level.code);
    return {};
}

// Each optional clause appends its "?" and its value together, because the values are bound by
// position.
std::pair<QString, QVariantList> BuildLogQuery(const TLogFilter& filter)
{
    QString sql = QStringLiteral("SELECT ID, LOGTIME, CZY, LOGTYPE, LOGLEVEL, ZXTMC, MESSAGE "
                                 "FROM KV_LOG WHERE LOGTIME >= ? AND LOGTIME < ?");
    // The upper bound is the next midnight: an end day of 2024-03-15 gives "< 2024-03-16
    // 00:00:00", so an entry at 23:59:59 is still found.
    QVariantList params{LogTimeText(filter.begin.startOfDay()),
                        LogTimeText(filter.end.addDays(1).startOfDay())};
    const QString operatorCode = filter.operatorCode.trimmed();
    if (!operatorCode.isEmpty()) {
        sql += QStringLiteral(" AND CZY = ?");
        params << operatorCode;
    }
    // A negative type adds no clause, and every positive one asks for the stored code "1".
    if (filter.logType == 0) {
        sql += QStringLiteral(" AND LOGTYPE = ?");
        params << QStringLiteral("0");
    } else if (filter.logType > 0) {
        sql += QStringLiteral(" AND LOGTYPE = ?");
        params << QStringLiteral("1");
    }
    if (!filter.levelCode.isEmpty()) {
        sql += QStringLiteral(" AND LOGLEVEL = ?");
        params << filter.levelCode;
    }
    if (!filter.subSystem.isEmpty()) {
        sql += QStringLiteral(" AND ZXTMC = ?");
        params << filter.subSystem;
    }
    // LOGTIME is written in whole seconds, so ID decides the order of entries from the same
    // second.
    sql += QStringLiteral(" ORDER BY LOGTIME DESC, ID DESC");
    return {sql, params};
}

bool LoadLogs(const TLogFilter& filter, QList<TLoginfo>& entries, QString& error)
{
    const auto [sql, params] = BuildLogQuery(filter);
    TSimAdoQuery query;
    // The last argument is true for this SELECT and false for the INSERT and DELETE below, which
    // return no rows.
    if (!ExecSimQuery(kAlias, sql, params, query, error, true))
        return false;
    QList<TLoginfo> read;
    for (; !query.Eof(); query.Next()) {
        TLoginfo entry;
        entry.id = query.FieldByName(QStringLiteral("ID"))->AsString();
        entry.time = query.FieldByName(QStringLiteral("LOGTIME"))->AsString();
        entry.operatorCode = query.FieldByName(QStringLiteral("CZY"))->AsString();
        entry.logType = LogTypeText(query.FieldByName(QStringLiteral("LOGTYPE"))->AsString());
        entry.level = LogLevelText(query.FieldByName(QStringLiteral("LOGLEVEL"))->AsString());
        entry.subSystem = query.FieldByName(QStringLiteral("ZXTMC"))->AsString();
        entry.message = query.FieldByName(QStringLiteral("MESSAGE"))->AsString();
        read << entry;
    }
    entries = read;
    return true;
}

// The role is read from the user bag on each call and not remembered here.
bool OperatorMayDeleteLogs()
{
    const QString role = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("JS_DM"));
    return IsSystemRole(role) || IsZeroRoleCode(role);
}

// The values must follow the column list in order. ID is not among them, so the table has to
// supply it.
bool AppendLogEntry(const QString& operatorCode, const QString& logType, const QString& levelCode,
                    const QString& subSystem, const QString& message, QString& error)
{
    TSimAdoQuery query;
    return ExecSimQuery(
        kAlias,
        QStringLiteral("INSERT INTO KV_LOG(LOGTIME, CZY, LOGTYPE, LOGLEVEL, "
                       "ZXTMC, MESSAGE) VALUES(?, ?, ?, ?, ?, ?)"),
        {LogTimeText(KVRuntime::ChinaNow()), operatorCode, logType, levelCode, subSystem, message},
        query, error, false);
}

TDeleteResult DeleteLogs(const QStringList& ids, const QString& operatorCode,
                         const TDeletePermit& permit)
{
    TDeleteResult result;
    // An empty permit counts as a refusal; calling it would throw.
    if (!permit || !permit()) {
        result.refused = true;
        KVRuntime::Log(KVRuntime::LogLevel::Warn, QStringLiteral("LogMgr"),
                       QStringLiteral("operator %1 may not delete log entries").arg(operatorCode));
        return result;
    }
    // One statement per id keeps the result exact: if 7 fails among 5, 7 and 9, deleted holds 5,
    // error is set and 9 is not tried.
    for (const QString& id : ids) {
        TSimAdoQuery query;
        if (!ExecSimQuery(kAlias, QStringLiteral("DELETE FROM KV_LOG WHERE ID = ?"),
                          {id.toLongLong()}, query, result.error, false))
            break;
        result.deleted << id;
    }
    // Also runs after a partial failure, so the rows that did go are recorded with their count and
    // ids.
    if (!result.deleted.isEmpty()) {
        const QString text = QStringLiteral("删除日志%1条，编号：%2")
                                 .arg(result.deleted.size())
                                 .arg(result.deleted.join(QLatin1Char(',')));
        // Kept apart from result.error: a failure to record must not look like a failure to
        // delete, so it goes to the runtime log with the full text.
        QString error;
        if (!AppendLogEntry(operatorCode, QStringLiteral("1"), QStringLiteral("6"),
                            QStringLiteral("日志管理"), text, error))
            KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("LogMgr"),
                           text + QStringLiteral(" (not recorded: ") + error + QLatin1Char(')'));
    }
    return result;
}

// Width counts bytes, not characters: "错误" takes 4 bytes in GBK, so a width of 14 adds 10 blanks.
QByteArray PadText(const QString& text, int width)
{
    QByteArray bytes = Gbk::encodeCut(text, width);
    bytes.append(width - bytes.size(), ' ');
    return bytes;
}

QByteArray ExportText(const QList<TLoginfo>& entries)
{
    // The captions start at the byte offsets of the padded fields below: 0, 12, 34, 46, 60, 74 and
    // 88. A changed width needs the same change here.
    QByteArray out = Gbk::encode(
        QStringLiteral("编号        发生日期/时间         操作员      日志类别      日志级别      "
                       "系统类别      日志内容\r\n"
                       "----        -------------         ------      --------      --------      "
                       "--------      --------\r\n"));
    for (const TLoginfo& e : entries) {
        // The message comes last and is neither cut nor padded.
        out += PadText(e.id, 12) + PadText(e.time, 22) + PadText(e.operatorCode, 12) +
               PadText(e.logType, 14) + PadText(e.level, 14) + PadText(e.subSystem, 14) +
               Gbk::encode(e.message) + "\r\n";
    }
    return out;
}

QByteArray ExportXml(const QList<TLoginfo>& entries)
{
    // The declaration names the encoding the bytes are written in, not the writer's own.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    // The writer appends to a string that already holds the declaration, so writeStartDocument
    // must not be called as well. It escapes the attribute values itself.
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartElement(QStringLiteral("LOG"));
    for (const TLoginfo& e : entries) {
        writer.writeStartElement(QStringLiteral("ROW"));
        writer.writeAttribute(QStringLiteral("BM"), e.id);
        writer.writeAttribute(QStringLiteral("CZSJ"), e.time);
        writer.writeAttribute(QStringLiteral("CZY"), e.operatorCode);
        writer.writeAttribute(QStringLiteral("LOGTYPE"), e.logType);
        writer.writeAttribute(QStringLiteral("LOGLEVEL"), e.level);
        writer.writeAttribute(QStringLiteral("SYSTEMTYPE"), e.subSystem);
        writer.writeAttribute(QStringLiteral("RZNR"), e.message);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return Gbk::encode(xml);
}

// With the text format "a.TXT" stays as it is, while "a.xml" becomes "a.xml.txt".
QString ExportFileName(const QString& chosen, ExportFormat format)
{
    const QString extension =
        format == ExportFormat::Text ? QStringLiteral(".txt") : QStringLiteral(".xml");
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
}

QString DefaultExportName(const QString& operatorCode, const QDateTime& now)
{
    // Both values go into one arg call, so a "%2" inside the operator code is not replaced.
    return QStringLiteral("Log_%1_%2")
        .arg(operatorCode, now.toString(QStringLiteral("yyyyMMddhhmmss")));
}

ExportOutcome WriteExport(const QString& file, const QByteArray& bytes,
                          const std::function<bool()>& overwrite, QString& error)
{
    // Without a callback an existing file is kept.
    if (QFile::exists(file) && !(overwrite && overwrite()))
        return ExportOutcome::Kept;
    // Written aside and renamed, so a failed write never leaves half a file in place of the old.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return ExportOutcome::Failed;
    }
    // Only commit puts the new file in place; after a short write it is not called, and the old
    // file stays.
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        error = out.errorString();
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Written;
}

} // namespace LogMgr
