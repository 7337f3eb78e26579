// The modules library's monthly failure log and the plain parameter texts ("name=value;"
// items, values neither escaped nor decoded) that its message windows exchange with the
// message centre.
#pragma once

#include <QDateTime>
#include <QString>

namespace ModuleLog {

// Full path of the module (shared library or program) this code is linked into.
QString GetModuleName();
// Its folder, with a trailing '/'.
QString GetModuleDir();

// The folder of the default log: "Log/" beside the module unless set otherwise (installations
// where the module's folder is not writable, tests); an empty folder restores that default.
void SetModuleLogFolder(const QString& folder);
QString ModuleLogFolder();
// <folder><module name without extension>_日志_yyyyMM.log for the month of `now`.
QString DefaultModuleLogFile(const QDateTime& now);

// Appends "【yyyy-MM-dd hh:mm:ss】text" (line breaks flattened to blanks, GBK, CR LF) to `file`,
// or to the default log when it is empty. A failed write is dropped: callers log from their
// own failure paths and must never fail because of it.
void WriteModuleLog(const QString& text, const QString& file = QString());

// The value of the item named exactly `key`, up to the next ";"; empty when absent.
QString GetRawParamValue(const QString& params, const QString& key);
// Sets the item named exactly `key` in place, or appends "key=value;"; an empty key does nothing.
void SetWideParamValue(QString& params, const QString& key, const QString& value);

} // namespace ModuleLog
