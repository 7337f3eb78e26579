/*
 * Answers which login modes apply by comparing trimmed configuration texts with "1", so any other
 * text counts as off. The multi-login answer comes from the skin file, the server answer from the
 * system configuration.
 */
#include "f_LoginModes.h"

#include "company/f_CommonSettings.h"
#include "runtime/KVConfig.h"

#include <QString>

namespace {

QString skinValue(const QString& skinFile, const char* key, const char* defaultValue)
{
    if (skinFile.isEmpty())
        return QLatin1String(defaultValue);
    return KVRuntime::ReadIniValueStr(skinFile, QStringLiteral("MulLoginMode"), QLatin1String(key),
                                      QLatin1String(defaultValue))
        .trimmed();
}

} // namespace

bool IsMulLoginMode()
{
    const QString skin = GetSkinConfigFile();
    const bool enabled = skinValue(skin, "EnableMulLoginMode", "0") == u"1";
    // The guide is asked about only when the mode is enabled. A missing "EnableWhenHaveGuide"
    // counts as "1" and leaves the mode on.
    if (enabled && NeedNewCompanyGuide())
        return skinValue(skin, "EnableWhenHaveGuide", "1") == u"1";
    return enabled;
}

bool IsServerLoginMode()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("individuation"),
                                        QStringLiteral("LoginMode"), QStringLiteral("0"))
               .trimmed() == u"1";
}

TLoginModes ReadLoginModes(bool loginNodeHidden)
{
    return TLoginModes{IsMulLoginMode(), IsServerLoginMode(), loginNodeHidden};
}
