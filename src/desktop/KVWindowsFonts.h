// The windows and skins of the suite name the fonts of Chinese Windows ("微软雅黑", "宋体", ...).
// Where those are not installed, the CJK faces installed here stand in for them, so that text in
// those fonts is drawn in one face rather than in a Latin face with a look-up for every Chinese
// character it lacks.
#pragma once

#include "desktop/KVDesktopExport.h"

namespace KVWindowsFonts {

// Registers the stand-ins and makes the skin's system font the application's font. Once per
// application, before its first window.
KVDESK_API void Install();

} // namespace KVWindowsFonts
