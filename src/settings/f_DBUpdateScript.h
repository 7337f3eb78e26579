// The update script of the portal database (AppComs/DB/MainDBUpScript.ini of the installation):
// an index section named after the database type lists version sections in order; each
// version's statements run in one transaction and the applied version is marked in KV_PARAMS
// (category "KVUPDATE", CSZ "1"). A line whose key ends in "or" is the fallback of the line
// without it: another statement, or "true" to accept the failure.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace DBUpdate {

struct ScriptLine
{
    QString key;
    QString value;
};

// An ini text kept in line order: blank lines and lines starting with ";" are dropped, spaces
// around the first "=" removed, names compared without case.
class UpdateScript
{
public:
    static UpdateScript fromText(const QString& text);
    // The lines of the section (all sections of that name, in file order).
    QList<ScriptLine> section(const QString& name) const;

private:
    struct Section
    {
        QString name;
        QList<ScriptLine> lines;
    };
    QList<Section> m_sections;
};

struct UpdateOutcome
{
    bool ok = true;
    QStringList applied;   // versions applied by this run, in order
    QString failedVersion; // the version rolled back, when one failed
    QString error;         // the database's text of the failed statement
};

// The script of the installation; only this file is ever run.
QString MainDBUpScriptPath();
// What the export hands back: "ResultMsgStr" with the database's text when a version failed,
// else ''.
QString ResultText(const UpdateOutcome& outcome);
// Brings the database of `alias` up to date with the script at MainDBUpScriptPath().
[[nodiscard]] UpdateOutcome RunUpdateScript(const QString& alias);

} // namespace DBUpdate
