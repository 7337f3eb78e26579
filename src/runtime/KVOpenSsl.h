// The programs' hold on OpenSSL's process-wide state: when it is freed, and setting it up before
// the first keyed database or encrypted configuration file needs it.
#pragma once

#include "platform/KVExport.h"

namespace KVRuntime {

// OpenSSL frees the state of every thread in an exit handler that takes all threads as ended.
// Qt's threads cannot be joined: one that is still ending as its program exits (a network
// request's thread that was waited for, a pool thread) frees its own OpenSSL state at the same
// time, and the heap is corrupt. A program that runs OpenSSL on such threads leaves OpenSSL's
// memory to the end of the process instead.
// Called first in main(), before anything uses OpenSSL: only OpenSSL's first initialisation
// decides whether its exit handler is installed.
KVRT_API void LeaveOpenSslStateToProcessEnd();

// Does what the first opening of a keyed database and the first decryption of a configuration
// file would: loads OpenSSL's configuration and engines, fills its tables of ciphers and digests,
// and makes ready the configuration files' cipher (AES-128-ECB), the database pages' cipher
// (AES-256-CBC) and their MAC and key derivation's digest (SHA-1). Meant for a thread of its own
// begun early; OpenSSL lets its first users wait for a running initialisation.
KVRT_API void SetUpOpenSslAhead();

} // namespace KVRuntime
