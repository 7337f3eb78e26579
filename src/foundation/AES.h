// AES (FIPS-197) in ECB mode, to and from upper-case hexadecimal text. The key text is cut or
// zero-padded to the key size. With the padding flag the value gets PKCS#7 padding; without it
// an 8-byte little-endian length header goes first and the last block is zero-padded.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Key size: 0 = 128 bits, 1 = 192 bits, 2 = 256 bits.
enum TKeyBit : int { kb128 = 0, kb192 = 1, kb256 = 2 };
// Cipher mode; every caller passes the first value, and both functions run ECB.
enum TCrypyMode : int { cmECB = 0 };

// The hexadecimal ciphertext. For a key size outside 0 to 2 no AES step runs: the result is
// the header alone (or empty with the padding flag).
QString EncryptString(const QByteArray& value, const QByteArray& key, bool paddingFlag,
                      TKeyBit keyBit = kb128, TCrypyMode mode = cmECB);

// The plain value, or nothing when the text is not a ciphertext of this form; errorText then
// says why ("'G1' is not a valid hexadecimal value", "Stream read error", "Invalid buffer size
// for decryption"). A wrong key or flag is not detected.
std::optional<QByteArray> DecryptString(const QString& value, const QByteArray& key,
                                        bool paddingFlag, TKeyBit keyBit = kb128,
                                        TCrypyMode mode = cmECB, QString* errorText = nullptr);
