// Skin values of the portal: fonts, colours and title-bar pictures, from the section "Skin" of
// the system configuration, with the portal's own defaults; and the skin settings of the micro
// portal's skin file.
#pragma once

#include "desktop/KVDesktopExport.h"

#include <QColor>
#include <QString>

namespace KVRuntime {

KVDESK_API int giSysFontCharSet();
KVDESK_API int giSysFontSize();
KVDESK_API QString gsSysFont();
KVDESK_API QColor gclSysFontColor();
KVDESK_API QColor gclModuleBackColor();
KVDESK_API QColor gclModuleToolBarColor();
KVDESK_API QColor gclFormTitleFontColor();
KVDESK_API QColor gclFormBottomBarColor();
KVDESK_API QColor gclTopBarColor();
KVDESK_API bool gclFormTitleBarBackImgStretch();
// Picture files as absolute local paths; empty when none is configured.
KVDESK_API QString gclFormTitleBarBackImg();
KVDESK_API QString gclFormTitleBarLogImg();
KVDESK_API QString gsSysSkinScheme();
// The main window's frame background and the colour of its bars (help title, help splitter).
KVDESK_API QColor gclFrameBackColor();
KVDESK_API QColor gclBarColor();

// The skin settings file: AppComs/Skins/SysSkin.ini in the micro portal's folder; empty when the
// micro portal has none.
KVDESK_API QString GetSysSkinConfigFile();
// A skin setting: the skin settings file's value when the file has the key, else the system
// configuration's, else the default.
KVDESK_API QString GetSysSkinConfigParam(const QString& section, const QString& key,
                                         const QString& defaultValue = QString());

} // namespace KVRuntime
