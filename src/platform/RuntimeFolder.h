// The per-user folder for kernel-object stand-ins (mutex lock files, window sockets):
// $KVPORTAL_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/KVPortal, else <temp>/KVPortal-<uid>.
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVPlatform {

// Created on demand with mode 0700; a folder owned by another user is refused (empty text).
// Ends with '/'.
KVRT_API QString runtimeFolder();
// A sub-folder of runtimeFolder(), created with mode 0700; empty when that fails.
KVRT_API QString runtimeSubFolder(const QString& name);
// Names of POSIX shared memory, which has no folders: "/kv-<uid>-" followed by the name with
// '/' replaced. A runtime folder given through $KVPORTAL_RUNTIME_DIR adds a short tag of that
// folder ("/kv-<uid>-<tag>-"), so processes started with different runtime folders never meet
// in shared memory either.
KVRT_API QByteArray sharedMemoryName(const QString& name);
// The part of sharedMemoryName() in front of the name, without the leading '/'.
KVRT_API QByteArray sharedMemoryPrefix();
// A name made safe as one file name: characters outside [A-Za-z0-9._-] become %XX (UTF-8
// bytes), so different names stay different; very long names are shortened with a hash.
KVRT_API QString fileNameFor(const QString& name);

} // namespace KVPlatform
