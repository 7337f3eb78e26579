// The windows and skins of the suite name the fonts of Chinese Windows ("微软雅黑", "宋体", ...).
// Where those are not installed, the CJK faces installed here stand in for them, so that text in
// those fonts is drawn in one face rather than in a Latin face with a look-up for every Chinese
// character it lacks. The font database still asks fontconfig once for a missing family's own
// fall-backs before it takes the stand-in; InstalledFamily spares that where it counts.
#pragma once

#include "desktop/KVDesktopExport.h"

#include <QString>

namespace KVWindowsFonts {

// Registers the stand-ins and makes the skin's system font the application's font. Once per
// application, before its first window.
KVDESK_API void Install();

// The family itself when it is installed, else its first installed stand-in. A font made with the
// stand-in's name is drawn in the same face as one naming the missing family, without the font
// database first asking fontconfig for the missing family's fall-backs.
KVDESK_API QString InstalledFamily(const QString& family);

} // namespace KVWindowsFonts
