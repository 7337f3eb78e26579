// The browser processes the portal started detached (no longer its children), kept once per
// process whichever module started them, so that the portal ends them when it closes.
#pragma once

#include "platform/KVExport.h"

#include <QList>

namespace KVRuntime {

// Ids of 0 or below are ignored.
KVRT_API void NoteStartedBrowser(qint64 pid);
// The ids noted since the last call; the list starts empty again.
KVRT_API QList<qint64> TakeStartedBrowsers();

} // namespace KVRuntime
