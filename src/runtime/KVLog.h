// The suite's logs: monthly UTF-8 files under <installation>/Log/.
//   Debug_yyyyMM.log   debug log (start-up trace, begin/end lines of routines)
//   KVLog_yyyyMM.log   framework log (WriteLog and the leveled Debug..Fatal lines)
//   DB_yyyyMM.log      database log (failed statements)
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVRuntime {

enum class LogLevel { Debug, Info, Warn, Error, Fatal };

KVRT_API QString GetLogFolder();
KVRT_API QString DebugLogFile();
KVRT_API QString FrameworkLogFile();
KVRT_API QString DBLogFile();

KVRT_API void WriteDebugLog(const QString& text);
KVRT_API void WriteLog(const QString& text);
// One leveled line of the framework log; `kind` names the source (a unit or module).
KVRT_API void Log(LogLevel level, const QString& kind, const QString& text);
KVRT_API void WriteDBDebugLog(const QString& connectionName, const QString& text);

} // namespace KVRuntime
