// OpenSSL frees the state of every thread in an exit handler that takes all threads as ended.
// Qt's threads cannot be joined: one that is still ending as its program exits (a network
// request's thread that was waited for, a pool thread) frees its own OpenSSL state at the same
// time, and the heap is corrupt. A program that runs OpenSSL on such threads leaves OpenSSL's
// memory to the end of the process instead.
#pragma once

#include "platform/KVExport.h"

namespace KVRuntime {

// Called first in main(), before anything uses OpenSSL: only OpenSSL's first initialisation
// decides whether its exit handler is installed.
KVRT_API void LeaveOpenSslStateToProcessEnd();

} // namespace KVRuntime
