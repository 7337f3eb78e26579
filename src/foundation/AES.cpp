/*
 * Turns byte values into upper-case hexadecimal AES text and back. Encryption optionally writes a
 * length header, pads the value to whole blocks and runs them through OpenSSL; decryption parses
 * the digits, takes the header off, deciphers and cuts the padding by the same flag. Both
 * directions share runBlocks, which expects whole blocks, so padding and size checks belong to the
 * callers. Key, key size and padding flag must be the same on both sides.
 */
#include "foundation/AES.h"

#include <QtEndian>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int BlockSize = 16;
constexpr int HeaderSize = 8;

// Gives nullptr for a value outside the enumeration; both callers test for it before runBlocks,
// which reads the key length from the cipher.
const EVP_CIPHER* cipherFor(TKeyBit keyBit)
{
    switch (keyBit) {
    case kb128:
        return EVP_aes_128_ecb();
    case kb192:
        return EVP_aes_192_ecb();
    case kb256:
        return EVP_aes_256_ecb();
    }
    return nullptr;
}

// Whole blocks through AES-ECB, no padding of OpenSSL's own.
QByteArray runBlocks(const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& blocks,
                     bool encrypt)
{
    // The key always ends up exactly as long as the cipher reads: for 128 bits a 5-byte key gets
    // 11 zero bytes, and a 40-byte key keeps its first 16.
    QByteArray fitted(EVP_CIPHER_get_key_length(cipher), '\0');
    std::copy_n(key.constData(), std::min(key.size(), fitted.size()), fitted.data());

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // One spare block, as EVP may write up to a block more than it was given; the truncate below
    // cuts the result to the bytes really written.
    QByteArray output(blocks.size() + BlockSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // The steps must run in this order, and the first failure yields an empty array. Padding is
    // switched off before any data goes in, because the callers pad for themselves and OpenSSL
    // would otherwise add or expect a block of its own.
    if (!context ||
        !EVP_CipherInit_ex(context.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(fitted.constData()), nullptr,
                           encrypt ? 1 : 0) ||
        !EVP_CIPHER_CTX_set_padding(context.get(), 0) ||
        !EVP_CipherUpdate(context.get(), out, &length,
                          reinterpret_cast<const unsigned char*>(blocks.constData()),
                          int(blocks.size())) ||
        !EVP_CipherFinal_ex(context.get(), out + length, &finalLength))
        return QByteArray();
    output.truncate(length + finalLength);
    return output;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Pairs of hexadecimal digits; a last single digit stands alone.
std::optional<QByteArray> fromHex(const QString& text, QString* errorText)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    // "1F" gives 1 * 16 + 15 = 31. With an odd count the last pair has one digit, so "ABC" becomes
    // the bytes AB and 0C.
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QString pair = text.mid(i, 2);
        int value = 0;
        for (QChar c : pair) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                if (errorText)
                    *errorText = QStringLiteral("'%1' is not a valid hexadecimal value").arg(pair);
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

} // namespace

QString EncryptString(const QByteArray& value, const QByteArray& key, bool paddingFlag,
                      TKeyBit keyBit, TCrypyMode)
{
    QByteArray output;
    if (!paddingFlag) {
        // The header keeps the true length, which zero padding alone could not tell. A 20-byte
        // value gets 12 zero bytes, making 8 + 32 = 40 bytes or 80 digits.
        output.resize(HeaderSize);
        qToLittleEndian<qint64>(value.size(), output.data());
    }
    if (const EVP_CIPHER* cipher = cipherFor(keyBit)) {
        QByteArray padded = value;
        const int rest = int(value.size() % BlockSize);
        if (paddingFlag)
            padded.append(BlockSize - rest, char(BlockSize - rest));
        else if (rest > 0)
            padded.append(BlockSize - rest, '\0');
        // An empty value gets no cipher block even with the padding flag, where the result is then
        // an empty text.
        if (!value.isEmpty())
            output += runBlocks(cipher, key, padded, true);
    }
    return QString::fromLatin1(output.toHex().toUpper());
}

std::optional<QByteArray> DecryptString(const QString& value, const QByteArray& key,
                                        bool paddingFlag, TKeyBit keyBit, TCrypyMode,
                                        QString* errorText)
{
    std::optional<QByteArray> bytes = fromHex(value, errorText);
    if (!bytes)
        return std::nullopt;
    quint32 headerLength = 0;
    if (!paddingFlag) {
        if (bytes->size() < HeaderSize) {
            if (errorText)
                *errorText = QStringLiteral("Stream read error");
            return std::nullopt;
        }
        // Only the low four of the header's eight bytes are read, but all eight are removed.
        headerLength = qFromLittleEndian<quint32>(bytes->constData());
        bytes->remove(0, HeaderSize);
    }
    const EVP_CIPHER* cipher = cipherFor(keyBit);
    // An unknown key size yields an empty value, not the nullopt used for malformed text.
    if (!cipher)
        return QByteArray();
    if (bytes->size() % BlockSize != 0) {
        if (errorText)
            *errorText = QStringLiteral("Invalid buffer size for decryption");
        return std::nullopt;
    }
    QByteArray output = runBlocks(cipher, key, *bytes, false);
    // back() below needs at least one byte.
    if (output.isEmpty())
        return output;
    if (paddingFlag) {
        // The last byte names the padding length, and the tail is cut only if all n bytes agree;
        // otherwise the output is returned whole. A block made up of padding alone also stays,
        // which EncryptString does not produce since it skips empty values.
        const int n = quint8(output.back());
        if (n >= 1 && n <= BlockSize && output.size() > n &&
            output.right(n) == QByteArray(n, char(n)))
            output.chop(n);
    } else if (headerLength < quint32(output.size())) {
        // A header beyond the deciphered bytes (damaged input) leaves them uncut.
        output.truncate(qsizetype(headerLength));
    }
    return output;
}
