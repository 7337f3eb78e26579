// Small values kept enciphered in the current user's registry, under "Software\doravivi\" and
// the caller's sub-key, as binary values. The cipher is AES-192-CBC with PKCS#7 padding under a
// 24-byte key and a 16-byte vector derived from the user's random secret (beside the user's
// registry store); such values are stored behind a 4-byte mark. Values written before, under a key
// and an 8-byte vector (doubled) each filled with one byte of the settings, are still read, and
// rewritten under the user's key when read. Plain values and their enciphered forms (without the
// mark) are limited to 1,024 bytes, the enciphered form of a 32-bit value to 16.
#pragma once

#include <QByteArray>
#include <QString>

namespace f_RegCrypt {

constexpr int WorkBufferSize = 1024;
constexpr int DWordBufferSize = 16;

// 0 when written; -1 when enciphering fails (also for a value beyond the limits, or without the
// user's secret) or the store cannot be written. A failed write leaves an earlier value as it was.
int RegSetStr(const QString& subKey, const QString& valueName, const QByteArray& text);
int RegSetBin(const QString& subKey, const QString& valueName, const QByteArray& data);
int RegSetDWD(const QString& subKey, const QString& valueName, quint32 value);

// 0 when read; -1 when deciphering fails; -2 when the stored value cannot be read (another
// type, longer than the reading buffer). A missing value deciphers as zero bytes, which fails.
// The text ends at its first zero byte.
int RegGetStr(const QString& subKey, const QString& valueName, QByteArray& text);
int RegGetDWD(const QString& subKey, const QString& valueName, quint32& value);
// The deciphered length (0 or more), -1 when it exceeds bufferSize or deciphering fails, -2 as
// above. data is set only with a length.
int RegGetBin(const QString& subKey, const QString& valueName, QByteArray& data, int bufferSize);

// The key the values live under.
QString RegistryKey(const QString& subKey);

} // namespace f_RegCrypt
