// The proxy settings in the stored forms other programs on the machine read: the common
// proxy.ini (section [NetWork], the password AES-encrypted under the proxy file key) and the
// [NetWork] section of the user configurations (the password as "(*)" + the string cipher).
// Every reader and writer of these forms in the suite goes through here.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace KVRuntime::ProxySettings {

inline constexpr char Section[] = "NetWork";
inline constexpr char PasswordKey[] = "ProxyPassword";
inline constexpr char UserPasswordMark[] = "(*)";

// proxy.ini in the common folder of the maker's programs (system drive, Quenzor/Common/).
QString CommonProxyConfigFile();

// The password of proxy.ini in plain text; nothing when it does not decrypt.
std::optional<QString> DecodeCommonPassword(const QString& stored);
QString EncodeCommonPassword(const QString& plain);
// "(*)" + the string cipher; nothing for a password too long for that cipher.
std::optional<QString> EncodeUserPassword(const QString& plain);
// The "(*)" form decrypted; a value without the mark is an older plain value and stays.
QString DecodeUserPassword(const QString& stored);

// Copies [NetWork] of the common file into each target, the password re-stored in the user
// form (empty when it cannot be decrypted); without a common file [NetWork] is erased in the
// targets. False when a target cannot be written.
[[nodiscard]] bool CopyCommonToUserConfigs(const QString& commonFile, const QStringList& targets);

} // namespace KVRuntime::ProxySettings
