// The host side of the core application library: the slot table that modules of the process
// share (its accessor published in process memory, Quenzor_Application_SharedData), loading the
// core library (ROVuvazuv) and keeping its application, context and service registry, and the
// release of all of it in a fixed order at the end.
#pragma once

#include "startup/QuenzorCoreIntf.h"

#include <QString>

namespace QuenzorHost {

inline constexpr int MaxSlots = 1024;

// Loads the core library. A folder given as a path macro is expanded; a folder that is not
// an existing absolute folder is taken relative to the program folder, and a file that is
// not an existing absolute file relative to the folder. Throws std::runtime_error ("file not
// found:" + path, or the loader's message) on failure.
void LoadCoreLibrary(const QString& folder, const QString& file);
// The file LoadCoreLibrary loads for these arguments.
QString CoreLibraryFile(const QString& folder, const QString& file);
// Releases the interfaces, runs the core's finalize routine, unloads it and frees the host's
// records and the mapping. Never throws.
void FinalizeCoreLibrary();

// nullptr for an index outside the table.
void* GetModuleShared(int index);
// Stores for 0 <= index < MaxSlots, growing the table; other indexes are ignored.
void SetModuleShared(int index, void* record);
int SlotCount();

bool CoreLoaded();
IQuenzorApplication* CoreApplication();
IApplicationContext* CoreContext();
IServiceRegistry* CoreServiceRegistry();

} // namespace QuenzorHost
