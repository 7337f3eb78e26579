// Skin values of the portal: fonts, colours and title-bar pictures, from the section "Skin" of
// the system configuration, with the portal's own defaults.
#pragma once

#include "platform/KVExport.h"

#include <QColor>
#include <QString>

namespace KVRuntime {

KVRT_API int giSysFontCharSet();
KVRT_API int giSysFontSize();
KVRT_API QString gsSysFont();
KVRT_API QColor gclSysFontColor();
KVRT_API QColor gclModuleBackColor();
KVRT_API QColor gclModuleToolBarColor();
KVRT_API QColor gclFormTitleFontColor();
KVRT_API QColor gclFormBottomBarColor();
KVRT_API QColor gclTopBarColor();
KVRT_API bool gclFormTitleBarBackImgStretch();
// Picture files as absolute local paths; empty when none is configured.
KVRT_API QString gclFormTitleBarBackImg();
KVRT_API QString gclFormTitleBarLogImg();
KVRT_API QString gsSysSkinScheme();

} // namespace KVRuntime
