// The modules library: its load-time entry and the export table. Every export is extern "C",
// bound by name with dlsym, and takes and returns UTF-8 texts.
#include "ExportGuard.h"
#include "platform/KVExport.h"
#include "runtime/KVLog.h"

#include <QString>

namespace {

void logLine(KVRuntime::LogLevel level, const char* kind, const char* message)
{
    ModuleExports::guarded("[Log]", [&] {
        KVRuntime::Log(level, QString::fromUtf8(kind), QString::fromUtf8(message));
    });
}

} // namespace

// ---- Log exports: the runtime's log functions, exported again unchanged ----

KV_EXPORT_C void Debug(const char* kind, const char* message)
{
    logLine(KVRuntime::LogLevel::Debug, kind, message);
}

KV_EXPORT_C void Info(const char* kind, const char* message)
{
    logLine(KVRuntime::LogLevel::Info, kind, message);
}

KV_EXPORT_C void Warn(const char* kind, const char* message)
{
    logLine(KVRuntime::LogLevel::Warn, kind, message);
}

KV_EXPORT_C void Error(const char* kind, const char* message)
{
    logLine(KVRuntime::LogLevel::Error, kind, message);
}

KV_EXPORT_C void Fatal(const char* kind, const char* message)
{
    logLine(KVRuntime::LogLevel::Fatal, kind, message);
}
