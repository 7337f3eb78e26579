/*
 * Keeps OpenSSL from registering its cleanup for process exit.
 */
#include "runtime/KVOpenSslExit.h"

#include <openssl/crypto.h>

namespace KVRuntime {

void LeaveOpenSslStateToProcessEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace KVRuntime
