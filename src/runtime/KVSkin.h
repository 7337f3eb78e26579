// Skin values of the portal: fonts, colours and title-bar pictures, from the section "Skin" of
// the system configuration, with the portal's own defaults; and the skin settings of the micro
// portal's skin file.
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
// The main window's frame background and the colour of its bars (help title, help splitter).
KVRT_API QColor gclFrameBackColor();
KVRT_API QColor gclBarColor();

// The skin settings file: AppComs/Skins/SysSkin.ini in the micro portal's folder; empty when the
// micro portal has none.
KVRT_API QString GetSysSkinConfigFile();
// A skin setting: the skin settings file's value when the file has the key, else the system
// configuration's, else the default.
KVRT_API QString GetSysSkinConfigParam(const QString& section, const QString& key,
                                       const QString& defaultValue = QString());

} // namespace KVRuntime
