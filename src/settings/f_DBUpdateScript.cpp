/*
 * Brings a database up to date with the versions listed in a script of INI form. The section named
 * after the database type lists the versions in order, and each version has a section of its own
 * with SQL statements and optional fallbacks. A version whose marker is "1" is skipped; any other
 * runs in a transaction of its own, with the marker set after the last statement and before the
 * commit. The first failure is rolled back and ends the run, while the versions committed before
 * it stay.
 */
#include "settings/f_DBUpdateScript.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSharedServices.h"

#include <QFile>

namespace DBUpdate {
namespace {

// Under this category the parameter named after a version holds "1" once that version has run; a
// reset puts "0" there.
constexpr char kMarkerCategory[] = "KVUPDATE";

// Such keys hold fallbacks and are not run by themselves. The key of an ordinary statement must
// therefore not end in these letters: one named "color" would be skipped.
bool endsWithOr(const QString& key)
{
    return key.endsWith(QStringLiteral("or"), Qt::CaseInsensitive);
}

// The fallback of key "3" is the entry "3or", in any case of letters. The first one found counts;
// empty when there is none.
QString fallbackOf(const QList<ScriptLine>& lines, const QString& key)
{
    const QString wanted = key + QStringLiteral("or");
    for (const ScriptLine& line : lines)
        if (line.key.compare(wanted, Qt::CaseInsensitive) == 0)
            return line.value.trimmed();
    return QString();
}

bool hasColumn(const QString& alias, const QString& table, const QString& column)
{
    TSimAdoQuery query;
    QString error;
    if (!ExecSimQuery(alias, QStringLiteral("PRAGMA table_info(%1)").arg(table), query, error,
                      true))
        return false;
    for (; !query.Eof(); query.Next())
        if (TSimField* name = query.FieldByName(QStringLiteral("name"));
            name && name->AsString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void logFailure(const QString& script, const QString& alias, const QString& sql,
                const QString& error)
{
    KVRuntime::WriteDebugLog(QStringLiteral("执行文件[%1]中 Sql语句出错:connName:[%2], sql:[%3] %4")
                                 .arg(script, alias, sql, error));
}

// Runs one version's statements; false with the failing statement's error text.
bool runVersion(const QString& script, const QString& alias, const QList<ScriptLine>& lines,
                QString& error)
{
    for (const ScriptLine& line : lines) {
        const QString key = line.key.trimmed();
        const QString sql = line.value.trimmed();
        if (key.isEmpty() || sql.isEmpty() || key.startsWith(u';') || endsWithOr(key))
            continue;
        TSimAdoQuery query;
        if (ExecSimQuery(alias, sql, query, error, false))
            continue;
        // Logged even when a fallback then saves the statement, so an entry in the log does not by
        // itself mean that the version failed.
        logFailure(script, alias, sql, error);
        const QString fallback = fallbackOf(lines, key);
        if (fallback.isEmpty())
            return false;
        // The fallback "true" accepts the failure: with "5or=true", statement 5 may fail, for
        // example because its column exists already, and the version goes on.
        if (fallback.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            continue;
        if (!ExecSimQuery(alias, fallback, query, error, false)) {
            logFailure(script, alias, fallback, error);
            return false;
        }
    }
    // A tolerated failure has left its text here, which must not go out with a successful result.
    error.clear();
    return true;
}

} // namespace

UpdateScript UpdateScript::fromText(const QString& text)
{
    UpdateScript script;
    // Points into the section list, which may move its elements when it grows, so it is set anew
    // after each append.
    Section* current = nullptr;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            script.m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            current = &script.m_sections.last();
            continue;
        }
        // Only the first equals sign separates: "1=UPDATE T SET A=2" gives key "1" and value
        // "UPDATE T SET A=2". Lines without one, or before the first section, are dropped, so a
        // statement has to fit on one line.
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals < 0)
            continue;
        current->lines.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return script;
}

// Sections of the same name are joined in file order; an unknown name gives an empty list.
QList<ScriptLine> UpdateScript::section(const QString& name) const
{
    QList<ScriptLine> lines;
    for (const Section& section : m_sections)
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            lines += section.lines;
    return lines;
}

QString ResultText(const UpdateOutcome& outcome)
{
    return outcome.ok ? QString()
                      : WriteParamValue(QString(), QStringLiteral("ResultMsgStr"), outcome.error);
}

QString MainDBUpScriptPath()
{
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/DB/MainDBUpScript.ini");
}

UpdateOutcome RunUpdateScript(const QString& alias)
{
    KVRuntime::WriteDebugLog(QStringLiteral("UpdateKVData"));
    UpdateOutcome outcome;
    QString error;
    if (!KVRuntime::GetDBConnection(alias, error)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral(" GetDBServiceObject.MechanismByName is nil.. :%1").arg(alias));
        return {false, {}, {}, error};
    }
    // A database older than the update scheme runs every version again: only the version
    // markers are reset, the other parameters of KV_PARAMS keep their values.
    if (!hasColumn(alias, QStringLiteral("KV_QYGSXX"), QStringLiteral("SWDJRQ")) &&
        !KVRuntime::KVParamsResetCategory(QString::fromLatin1(kMarkerCategory), QStringLiteral("0"),
                                          error))
        KVRuntime::WriteDebugLog(QStringLiteral("[UpdateKVData]") + error);

    const QString path = MainDBUpScriptPath();
    QFile file(path);
    if (!file.exists())
        return outcome;
    // Statements of the script run as they stand: the file must be the installation's own,
    // not one that a link leads to from elsewhere.
    if (!KVPaths::isInside(path, KVRuntime::GetAppPath()) || !file.open(QIODevice::ReadOnly)) {
        outcome = {false, {}, {}, QStringLiteral("无法读取数据库升级脚本[%1]").arg(path)};
        KVRuntime::WriteDebugLog(QStringLiteral("[UpdateKVData]") + outcome.error);
        return outcome;
    }
    const UpdateScript script = UpdateScript::fromText(Gbk::decode(file.readAll()));
    // Only the value of an entry counts here: it names the version and thereby the section to run.
    for (const ScriptLine& entry : script.section(KVRuntime::GetDBType(alias))) {
        const QString version = entry.value.trimmed();
        if (version.isEmpty() || KVRuntime::KVParamsGet(QString::fromLatin1(kMarkerCategory),
                                                        version, QString()) == u"1")
            continue;
        if (!KVRuntime::DBBeginTrans(alias, error)) {
            outcome = {false, outcome.applied, version, error};
            break;
        }
        QString rollbackError;
        // The order matters: the marker is set only after every statement has passed, and the
        // commit is tried only after the marker.
        if (!runVersion(path, alias, script.section(version), error) ||
            !KVRuntime::KVParamsSet(QString::fromLatin1(kMarkerCategory), version,
                                    QStringLiteral("1"), error) ||
            !KVRuntime::DBCommitTrans(alias, error)) {
            // The rollback reports into a variable of its own, so the reason for the failure is
            // not overwritten.
            if (!KVRuntime::DBRollbackTrans(alias, rollbackError))
                KVRuntime::WriteDebugLog(QStringLiteral("[UpdateKVData]") + rollbackError);
            // If version 2 of 1, 2, 3 fails, the outcome lists 1 as applied and names 2, and 3 is
            // not tried. The next run skips 1 by its marker and starts again with 2.
            outcome = {false, outcome.applied, version, error};
            break;
        }
        outcome.applied << version;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("UpdateKVData"));
    return outcome;
}

} // namespace DBUpdate
