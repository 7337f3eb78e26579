// Compiled, not run: a registry change whose answer is dropped must not compile with
// -Werror=unused-result; the same change with its answer looked at must.
#include "platform/KVRegistry.h"

bool registryProbe()
{
#ifdef KV_PROBE_DISCARD
    KVRegistry::writeString(KVRegistry::Root::CurrentUser, QStringLiteral("Software\\Probe"),
                            QStringLiteral("v"), QStringLiteral("x"));
    return true;
#else
    return KVRegistry::writeString(KVRegistry::Root::CurrentUser, QStringLiteral("Software\\Probe"),
                                   QStringLiteral("v"), QStringLiteral("x"));
#endif
}
