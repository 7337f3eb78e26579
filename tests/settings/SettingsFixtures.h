// Shared fixtures of the settings tests: keyed databases, sub-application records with their
// configuration files, and the recording tool program.
#pragma once

#include <QString>
#include <QStringList>

namespace SettingsTest {

// Runs statements on a keyed database file (created when missing) with the suite's key;
// false on the first failure.
bool execKeyed(const QString& file, const QStringList& statements);
// The first column of the first row, '' when there is none; read with `key` (the suite's key
// when empty).
QString queryKeyed(const QString& file, const QString& sql, const QByteArray& key = {});

// Registers a sub-application whose folder is root/<code>/ with system configuration
// SysConfig.ini (lines given) and user configuration UserConfig.ini (lines given).
void registerSubApp(const QString& root, const QString& code, const QString& name,
                    const QStringList& sysConfigLines, const QStringList& userConfigLines);

// Copies the recording program of the build tree into root under `name`; its starts are
// appended to root/<name>.log.
bool installRecordingTool(const QString& root, const QString& name);
// Copies an existing program (e.g. /bin/false) into root under `name`.
bool installProgram(const QString& program, const QString& root, const QString& name);

} // namespace SettingsTest
