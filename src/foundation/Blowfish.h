// Blowfish (the published cipher, 64-bit blocks, standard key schedule) in ECB mode with
// PKCS#5 padding, over OpenSSL's libcrypto.
#pragma once

#include <QByteArray>
#include <optional>

namespace Blowfish {

// The ciphertext of `plain`: n = 8 - (length mod 8) bytes of value n are added first, so a
// length that is a multiple of 8 gains a whole block. An empty text stays empty. The key holds
// 1 to 56 bytes.
[[nodiscard]] std::optional<QByteArray> EncryptEcb(const QByteArray& plain, const QByteArray& key);
// The plain text, or nothing when the ciphertext is not whole blocks or its padding is not
// 1 to 8 bytes of its own value.
[[nodiscard]] std::optional<QByteArray> DecryptEcb(const QByteArray& cipher, const QByteArray& key);

} // namespace Blowfish
