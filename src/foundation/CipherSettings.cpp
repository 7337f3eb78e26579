/*
 * Reads cipher keys from one section of the system configuration, falling back to a built-in
 * default for each. Text keys are returned as read; numeric ones go through numberSetting and are
 * then narrowed.
 */
#include "foundation/CipherSettings.h"

#include "runtime/KVConfig.h"

namespace CipherSettings {

namespace {

const QString kSection = QStringLiteral("Crypt");

// A number in the setting when there is one, else the default.
uint numberSetting(const QString& key, uint defaultValue)
{
    bool ok = false;
    // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "90" and "0x5A" are
    // equal. Empty, negative or other text gives the default.
    const uint value = KVRuntime::GetSysConfigParam(kSection, key).trimmed().toUInt(&ok, 0);
    return ok ? value : defaultValue;
}

} // namespace

QString ConfigFileKey()
{
    return KVRuntime::GetSysConfigParam(kSection, QStringLiteral("CfgFileKey"),
                                        QStringLiteral("KrowTB47SETUPQ"));
}

quint16 StringCipherBaseKey()
{
    // The cast keeps the low 16 bits: the default becomes 73960 - 65536 = 8424.
    return quint16(numberSetting(QStringLiteral("StrCryptBaseKey"), 73960));
}

quint8 RegistryKeyByte()
{
    // Only the low byte counts: 0x15A would act as 0x5A.
    return quint8(numberSetting(QStringLiteral("RegCryptKeyByte"), 0x5A));
}

quint8 RegistryIVByte()
{
    return quint8(numberSetting(QStringLiteral("RegCryptIVByte"), 0xA5));
}

QString ProxyFileKey()
{
    return KVRuntime::GetSysConfigParam(kSection, QStringLiteral("ProxyFileKey"),
                                        QStringLiteral("p7#Kd]2vQz;m!r@x"));
}

QString LoginTokenKey()
{
    return KVRuntime::GetSysConfigParam(kSection, QStringLiteral("LoginTokenKey"),
                                        QStringLiteral("hw35kq9!"));
}

} // namespace CipherSettings
