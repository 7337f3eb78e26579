/*
 * Reads the portal's look from the "Skin" section of the system configuration, giving each value a
 * built-in default. The public getters are thin calls to typed helpers that turn the text into a
 * colour, number or picture path. Nothing is cached here, so each call asks the configuration
 * again.
 */
#include "runtime/KVSkin.h"

#include "runtime/KVConfig.h"

namespace {

QString skinValue(const char* key, const char* defaultValue)
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("Skin"), QLatin1String(key),
                                        QLatin1String(defaultValue));
}

QColor skinColor(const char* key, const char* defaultValue)
{
    const QColor color = QColor::fromString(skinValue(key, defaultValue));
    // A text that is no colour, such as "#12", falls back like a missing key, so callers always
    // get a valid colour as long as the default is one.
    return color.isValid() ? color : QColor::fromString(QLatin1String(defaultValue));
}

int skinInt(const char* key, int defaultValue)
{
    bool ok = false;
    // The empty default fails to parse, so a missing key and a text like "12px" both give
    // defaultValue. Zero and negative numbers pass unchanged.
    const int value = skinValue(key, "").toInt(&ok);
    return ok ? value : defaultValue;
}

QString skinPicture(const char* key)
{
    const QString file = skinValue(key, "").trimmed();
    // A blank entry must stay empty rather than be resolved to a path.
    return file.isEmpty() ? QString() : KVRuntime::ConfigPath(file);
}

} // namespace

namespace KVRuntime {

int giSysFontCharSet()
{
    return skinInt("SysFontCharSet", 134);
} // GB2312 character set
int giSysFontSize()
{
    return skinInt("SysFontSize", 9);
}
QString gsSysFont()
{
    return skinValue("SysFont", "WenQuanYi Micro Hei");
}
QColor gclSysFontColor()
{
    return skinColor("SysFontColor", "#333333");
}
QColor gclModuleBackColor()
{
    return skinColor("ModuleBackColor", "#F5F7FA");
}
QColor gclModuleToolBarColor()
{
    return skinColor("ModuleToolBarColor", "#E8EEF5");
}
QColor gclFormTitleFontColor()
{
    return skinColor("FormTitleFontColor", "#FFFFFF");
}
QColor gclFormBottomBarColor()
{
    return skinColor("FormBottomBarColor", "#EEF2F7");
}
QColor gclTopBarColor()
{
    return skinColor("TopBarColor", "#1E6FD9");
}
bool gclFormTitleBarBackImgStretch()
{
    // Only the exact text "1" switches stretching on; "true" counts as off.
    return skinValue("FormTitleBarBackImgStretch", "1") == u"1";
}
QString gclFormTitleBarBackImg()
{
    return skinPicture("FormTitleBarBackImg");
}
QString gclFormTitleBarLogImg()
{
    return skinPicture("FormTitleBarLogImg");
}
QString gsSysSkinScheme()
{
    return skinValue("SkinScheme", "Blue");
}

} // namespace KVRuntime
