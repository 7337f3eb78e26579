// The plug-in log: the only record of what the browser plug-ins of a library do wrong. Monthly
// files in a "Log" folder beside the library (or program) that writes, one GBK line per entry:
// "【yyyy-MM-dd hh:mm:ss】text" ended by CR LF.
#pragma once

#include <QDateTime>
#include <QString>

// The full file name of the library (or program) this code runs in.
QString GetPluginModuleName();
// <module folder>/Log/<module name without extension>_日志_yyyyMM.log for the given month.
QString PluginLogFileName(const QDate& month);
// Appends one line with the China Standard Time of the runtime's clock; line breaks in text
// become blanks. fileName empty: the default file of the current month. False when the file
// cannot be opened or written.
[[nodiscard]] bool PluginLogWrite(const QString& text, const QString& fileName = QString());
