// Named replaceable parts that must be one per process although the module that installs them
// and the module that uses them each carry their own copy of the code around them: a window the
// modules library shows, installed by the library when it loads and replaced by tests. The
// runtime keeps only the object; its type is the business of the code that names the slot.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <memory>

namespace KVRuntime::Seams {

// Replaces the slot's object; nullptr empties the slot.
KVRT_API void Set(const QString& name, std::shared_ptr<void> object);
// Sets the object only when the slot is empty; true when it was set.
KVRT_API bool SetIfEmpty(const QString& name, std::shared_ptr<void> object);
// Empties the slot when it still holds this object: a module takes back what it installed
// before it unloads, since the object's code goes with it.
KVRT_API void RemoveIf(const QString& name, const void* object);
// The slot's object; nullptr when empty.
KVRT_API std::shared_ptr<void> Get(const QString& name);

} // namespace KVRuntime::Seams
