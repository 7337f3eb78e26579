// Secrets at rest: a random secret per installation (a 0600 file made on first use) keys the
// values only the suite reads back (remembered logins, outside systems' accounts, new
// databases); a random secret per user, beside the user's registry store, keys the registry
// cipher so every installation of the user reads the same values. Sealed texts carry a prefix,
// so a reader can tell them from an older stored form.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QString>

namespace KVRuntime::Secrets {

inline constexpr int SecretSize = 32;

// <installation>AppComs/Main/KVSecret.key
KVRT_API QString InstallationSecretFile();
// <user configuration>/KVPortal/Registry/KVUser.key, beside HKEY_CURRENT_USER.json.
KVRT_API QString UserSecretFile();

// The secret's bytes, made on first use; empty with a sentence in *error when the file cannot
// be made or read, or is not the user's own with owner-only permissions.
[[nodiscard]] KVRT_API QByteArray InstallationSecret(QString* error = nullptr);
[[nodiscard]] KVRT_API QByteArray UserSecret(QString* error = nullptr);

// A 32-byte key for one purpose, derived from the secret (HMAC-SHA-256 of the purpose), so
// keys of different purposes never coincide. Empty with *error set when the secret is not had.
[[nodiscard]] KVRT_API QByteArray InstallationKey(const QString& purpose, QString* error = nullptr);
[[nodiscard]] KVRT_API QByteArray UserKey(const QString& purpose, QString* error = nullptr);

// HMAC-SHA-256 of `data` under the installation key of `purpose`, in hex: proof that a text kept
// in the open was written by the suite for this installation. Empty when the secret is not had.
[[nodiscard]] KVRT_API QByteArray InstallationMac(const QString& purpose, const QByteArray& data);
// Whether `mac` is InstallationMac(purpose, data); compared in constant time.
[[nodiscard]] KVRT_API bool HoldsInstallationMac(const QString& purpose, const QByteArray& data,
                                                 const QByteArray& mac);

// Whether text is a sealed form made by Seal.
KVRT_API bool IsSealed(const QString& text);
// AES-256-GCM under the installation secret; `purpose` binds the text to its use, so a value
// sealed for one purpose does not open for another. Empty on failure.
[[nodiscard]] KVRT_API QString Seal(const QString& plain, const QString& purpose);
// False when the text is not sealed, was sealed for another purpose or installation, or was
// changed.
[[nodiscard]] KVRT_API bool Open(const QString& sealed, const QString& purpose, QString& plain);

} // namespace KVRuntime::Secrets
