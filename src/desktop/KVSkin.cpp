/*
 * Supplies skin values by key, each with a built-in default. The named getters read the section
 * "Skin" through skinValue and the helpers built on it, and no result is kept here, so a getter
 * asks the configuration on each call. GetSysSkinConfigParam instead tries the micro portal's skin
 * file first and then the system configuration, with the section its caller names.
 */
#include "desktop/KVSkin.h"

#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>

namespace {

QString skinValue(const char* key, const char* defaultValue)
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("Skin"), QLatin1String(key),
                                        QLatin1String(defaultValue));
}

// Text that is not a colour, including an empty value, gives the default, so the default must
// itself be valid: "blu" for TopBarColor yields #1E6FD9.
QColor skinColor(const char* key, const char* defaultValue)
{
    const QColor color = QColor::fromString(skinValue(key, defaultValue));
    return color.isValid() ? color : QColor::fromString(QLatin1String(defaultValue));
}

// The lookup's empty default fails toInt just as bad text does, so a missing SysFontSize and "9pt"
// both give 9. Zero and negative numbers count as values.
int skinInt(const char* key, int defaultValue)
{
    bool ok = false;
    const int value = skinValue(key, "").toInt(&ok);
    return ok ? value : defaultValue;
}

// Trimming first makes a value of blanks count as no picture, instead of passing it to ConfigPath.
QString skinPicture(const char* key)
{
    const QString file = skinValue(key, "").trimmed();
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
    // Only the exact text "1" stretches the picture; "true" gives false, and a missing key gives
    // true through the default.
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
QColor gclFrameBackColor()
{
    return skinColor("FrameBackColor", "#F0F0F0");
}
QColor gclBarColor()
{
    return skinColor("BarColor", "#E8EEF5");
}

QString GetSysSkinConfigFile()
{
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    if (!portal)
        return QString();
    const QString file = KVPaths::withTrailingSlash(SubApps::GetSubAppPath(portal->code)) +
                         QStringLiteral("AppComs/Skins/SysSkin.ini");
    return QFileInfo::exists(file) ? file : QString();
}

QString GetSysSkinConfigParam(const QString& section, const QString& key,
                              const QString& defaultValue)
{
    // A value no setting holds: it tells a missing key from an empty one.
    static const QString missing = QStringLiteral("\x01missing");
    const QString file = GetSysSkinConfigFile();
    if (!file.isEmpty()) {
        // An empty value in the skin file is an answer and is returned; only a missing key goes on
        // to the system configuration.
        const QString value = ReadIniValueStr(file, section, key, missing);
        if (value != missing)
            return value;
    }
    return GetSysConfigParam(section, key, defaultValue);
}

} // namespace KVRuntime
