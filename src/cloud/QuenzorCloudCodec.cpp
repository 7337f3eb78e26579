/*
 * Builds and reads the texts exchanged in cloud service calls. Parameters leave through
 * EncodeQzParams, and replies come back through DecodeQzReply as lines that QzValue searches.
 * ProtectParam and MakeAutoPassword share one path: the transposition of CreateScrambler, then
 * EncryptToHex. Call tokens use ScrambleToHex instead, a chained mask that ScrambledStartsWith can
 * test by its beginning without undoing it. No state is kept between calls, but MakeCallToken
 * reads the clock, the locale and the random generator.
 */
#include "QuenzorCloudCodec.h"

#include "StringScramblers.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <openssl/evp.h>

#include <memory>

namespace Cloud {

QByteArray CallTokenIssuer()
{
    return QStringLiteral("启维数据科技服务有限公司").toUtf8();
}

// Blank input gives "/", since the leading slash then also counts as the closing one.
QString CloudFolderPath(const QString& path)
{
    QString result = path.trimmed();
    result.replace(u'\\', u'/');
    if (!result.startsWith(u'/'))
        result.prepend(u'/');
    if (!result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString EscapeQzValue(QString value)
{
    // "a=b;c" becomes "a&eq%b&lim%c". Neither replacement holds "=" or ";", so the second pass
    // leaves the output of the first alone.
    return value.replace(u'=', QStringLiteral("&eq%")).replace(u';', QStringLiteral("&lim%"));
}

QString UnescapeQzValue(QString value)
{
    return value.replace(QStringLiteral("&eq%"), QStringLiteral("="))
        .replace(QStringLiteral("&lim%"), QStringLiteral(";"));
}

// Names are written as they stand, so they must hold neither "=" nor ";".
QByteArray EncodeQzParams(const QzParams& params)
{
    QByteArray text;
    for (const auto& [name, value] : params)
        text += name.toUtf8() + '=' + EscapeQzValue(value).toUtf8() + ';';
    return text;
}

// Name, equals sign and value are escaped as one text, so an item reads "name&eq%value;" until
// DecodeQzReply restores the sign.
QByteArray EncodeQzReply(const QzParams& pairs)
{
    QByteArray text;
    for (const auto& [name, value] : pairs)
        text += EscapeQzValue(name + u'=' + value).toUtf8() + ';';
    return text;
}

void DecodeQzReply(const QByteArray& reply, QStringList& lines)
{
    // Splitting before unescaping keeps a ";" that belongs to a value inside its item.
    for (const QString& item : QString::fromUtf8(reply).split(u';', Qt::SkipEmptyParts)) {
        const QString line = UnescapeQzValue(item);
        if (!line.isEmpty())
            lines << line;
    }
}

QString QzValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && line.left(equals) == name)
            return line.mid(equals + 1);
    }
    return QString();
}

namespace {

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString ScrambleToHex(const QByteArray& data, const QByteArray& key, int seed)
{
    QString out = Hex2(seed & 0xFF);
    int previous = seed & 0xFF;
    qsizetype keyPos = 0;
    for (const char c : data) {
        const int keyByte = key.isEmpty() ? 0 : static_cast<unsigned char>(key.at(keyPos));
        // With seed 1, byte 0x41 and key byte 0x4B: (1 + 65) mod 251 = 66, and 66 xor 75 = 9,
        // written "09". That 9 then takes the seed's place for the next byte.
        const int value = ((previous + static_cast<unsigned char>(c)) % kScrambleModulus) ^ keyByte;
        out += Hex2(value);
        previous = value;
        if (!key.isEmpty())
            keyPos = (keyPos + 1) % key.size();
    }
    return out;
}

// Each scrambled byte depends only on the seed, the key and the bytes up to it, so scrambling just
// the prefix with the text's own seed must give its opening digits. The comparison expects
// upper-case hex.
bool ScrambledStartsWith(const QString& scrambled, const QByteArray& prefix, const QByteArray& key)
{
    if (scrambled.size() % 2 != 0 || scrambled.size() < 2 * (prefix.size() + 1) || key.isEmpty())
        return false;
    bool ok = false;
    const int seed = scrambled.left(2).toInt(&ok, 16);
    if (!ok)
        return false;
    const QString expected = ScrambleToHex(prefix, key, seed);
    return scrambled.startsWith(expected);
}

QString MakeCallToken(const QByteArray& clientKey)
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    // Date and time take the short format of the default locale, so their layout can differ
    // between machines; the issuer part does not.
    const QByteArray text = CallTokenIssuer() +
                            locale.toString(now.date(), QLocale::ShortFormat).toUtf8() + ' ' +
                            locale.toString(now.time(), QLocale::ShortFormat).toUtf8();
    return ScrambleToHex(text, clientKey,
                         static_cast<int>(QRandomGenerator::global()->bounded(256)));
}

QString EncryptToHex(const QByteArray& data, const QByteArray& key, int keySize, int padMode)
{
    const int keyBytes = keySize == 1 ? 24 : keySize == 2 ? 32 : 16;
    QByteArray keyBuffer(keyBytes, '\0');
    // A longer key is cut, a shorter one is filled up with zero bytes.
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), keyBytes), keyBuffer.data());
    // The padding runs from 1 to 16: 5 bytes get 11 more, 16 bytes get a whole extra block.
    const int padding = 16 - static_cast<int>(data.size() % 16);
    QByteArray plain = data + QByteArray(padding, padMode == 0 ? '\0' : char(padding));

    const EVP_CIPHER* cipher = keyBytes == 24   ? EVP_aes_192_ecb()
                               : keyBytes == 32 ? EVP_aes_256_ecb()
                                                : EVP_aes_128_ecb();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    QByteArray out(plain.size(), '\0');
    int written = 0;
    // The text is already whole blocks, so OpenSSL's own padding is off and one update call writes
    // everything. A failed step gives an empty string, which success never does, as even empty
    // data fills one block.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(keyBuffer.constData()),
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) != 1)
        return QString();
    return QString::fromLatin1(out.left(written).toHex().toUpper());
}

QString ProtectParam(const QString& text, const QByteArray& clientKey)
{
    if (text.isEmpty())
        return QString();
    return EncryptToHex(CreateScrambler(kTranspositionKind)->Encrypt(text.toUtf8()), clientKey, 0,
                        2);
}

QString MakeAutoPassword(const QByteArray& prefix, const QByteArray& key, const QString& areaCode,
                         const QString& nsrsbh, const QString& djxh, const QDate& day)
{
    const QByteArray text = prefix + (areaCode + u'$' + nsrsbh + u'$' + djxh + u'_' +
                                      day.toString(QStringLiteral("yyyyMMdd")))
                                         .toUtf8();
    return EncryptToHex(CreateScrambler(kTranspositionKind)->Encrypt(text), key, 0, 2);
}

} // namespace Cloud
