// The per-user folder for kernel-object stand-ins (mutex lock files, window sockets, shared
// memory): $KVPORTAL_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/KVPortal, else a folder in the
// user's own cache folder (<cache>/KVPortal/runtime-<host tag>). No name in a folder that other
// accounts may write to is used, so no other account can take it first.
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVPlatform {

// Created on demand with mode 0700; a folder owned by another user, or a link, is refused
// (empty text). Ends with '/'.
KVRT_API QString runtimeFolder();
// Why runtimeFolder() is empty: one sentence naming the folder; empty when it is usable.
KVRT_API QString runtimeFolderProblem();
// A sub-folder of runtimeFolder(), created with mode 0700; empty when that fails.
KVRT_API QString runtimeSubFolder(const QString& name);
// The file that stands for the named shared memory: inside the runtime folder, so only the
// user's own processes meet it. Empty when the runtime folder cannot be had.
KVRT_API QString sharedMemoryPath(const QString& name);
// A name made safe as one file name: characters outside [A-Za-z0-9._-] become %XX (UTF-8
// bytes), so different names stay different; very long names are shortened with a hash.
KVRT_API QString fileNameFor(const QString& name);

} // namespace KVPlatform
