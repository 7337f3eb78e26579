// A printable, randomised string cipher: a 16-bit running-key stream cipher under a random
// two-digit prefix, then an armour of printable characters (3 decimal digits a byte, groups of
// 4 digits read in base 30 and written in base 90).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class TCrypt
{
public:
    // The 92 characters 33 to 126 without the double and the single quote.
    static const QByteArray& Alphabet();

    // The base key from the settings (73960 unless configured, kept modulo 65536).
    TCrypt();
    explicit TCrypt(quint16 baseKey);

    QByteArray Encrypt(const QByteArray& text) const;
    // Empty for a text that is too short or carries no prefix from 10 to 99.
    QByteArray Decrypt(const QByteArray& text) const;

private:
    QByteArray stream(const QByteArray& input, quint16 seed, bool enciphering) const;

    quint16 m_baseKey;
};

// The texts of the exports and of the portal's own configuration values: at most 255
// characters of ciphertext, so at most 111 bytes of plain text in GBK.
constexpr int MaxCipherTextLength = 255;
constexpr int MaxPlainTextBytes = 111;

// Nothing for a text whose GBK form is longer than MaxPlainTextBytes: its ciphertext would not
// fit the 255 characters and could never be decrypted.
std::optional<QString> EncryptStr(const QString& text);
// The plain text, or an empty text when the text is not a valid ciphertext.
QString DecryptStr(const QString& text);
