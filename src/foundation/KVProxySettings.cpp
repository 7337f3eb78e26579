/*
 * Converts the proxy password between its two stored forms and carries the section from the common
 * file to the user configurations. The forms use different ciphers, so a copied password passes
 * through plain text: DecodeCommonPassword, then EncodeUserPassword. Targets are changed and saved
 * one by one, and a failed save does not stop the rest.
 */
#include "foundation/KVProxySettings.h"

#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "foundation/TCrypt.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"

#include <QDir>
#include <QFileInfo>

namespace KVRuntime::ProxySettings {

QString CommonProxyConfigFile()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/Common/proxy.ini");
}

std::optional<QString> DecodeCommonPassword(const QString& stored)
{
    const std::optional<QByteArray> plain =
        DecryptString(stored, CipherSettings::ProxyFileKey().toUtf8(), true, kb128, cmECB);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

QString EncodeCommonPassword(const QString& plain)
{
    // Key, key size and mode must match DecodeCommonPassword, or the stored text no longer
    // decrypts.
    return EncryptString(plain.toUtf8(), CipherSettings::ProxyFileKey().toUtf8(), true, kb128,
                         cmECB);
}

std::optional<QString> EncodeUserPassword(const QString& plain)
{
    const std::optional<QString> cipher = EncryptStr(plain);
    if (!cipher)
        return std::nullopt;
    return QLatin1String(UserPasswordMark) + *cipher;
}

QString DecodeUserPassword(const QString& stored)
{
    const QLatin1String mark(UserPasswordMark);
    if (!stored.startsWith(mark))
        return stored;
    // The mark is three characters long, so "(*)9F" hands "9F" to the cipher.
    return DecryptStr(stored.mid(mark.size()));
}

bool CopyCommonToUserConfigs(const QString& commonFile, const QStringList& targets)
{
    const QString section = QLatin1String(Section);
    const IniFile source(commonFile);
    bool saved = true;
    for (const QString& target : targets) {
        IniFile ini(target);
        if (!source.exists()) {
            // A target without the section needs no change, so it is neither saved nor given a
            // folder.
            if (!ini.sectionExists(section))
                continue;
            ini.eraseSection(section);
        } else {
            for (const QString& key : source.keys(section)) {
                QString value = source.readString(section, key);
                if (key.compare(QLatin1String(PasswordKey), Qt::CaseInsensitive) == 0 &&
                    !value.isEmpty()) {
                    const std::optional<QString> plain = DecodeCommonPassword(value);
                    const std::optional<QString> userForm =
                        plain ? EncodeUserPassword(*plain) : std::nullopt;
                    // A password too long for the user cipher also ends up empty, and neither case
                    // makes the result false.
                    value = userForm.value_or(QString());
                }
                // The write stands before && so that it still runs after an earlier failure.
                saved = ini.writeString(section, key, value) && saved;
            }
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        saved = ini.save() && saved;
    }
    return saved;
}

} // namespace KVRuntime::ProxySettings
