#include "foundation/TCrypt.h"

#include "core/Gbk.h"
#include "foundation/CipherSettings.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Fixed constants of the running key, shared by every build that reads the other's output.
constexpr quint16 kMultiplier = 52845;
constexpr quint16 kAddend = 22719;

constexpr int kPlainChunk = 400;  // bytes armoured on their own
constexpr int kArmourChunk = 900; // characters a full plain chunk armours to
constexpr int kDigitGroup = 4;    // decimal digits read as one base-30 number
constexpr int kCharGroup = 3;     // armour characters read as one base-90 number
constexpr int kDigitBase = 30;
constexpr int kCharBase = 90;

// Place of a character in the alphabet among its first `base` characters, else -1.
int place(char c, int base)
{
    const int index = int(TCrypt::Alphabet().indexOf(c));
    return index >= 0 && index < base ? index : -1;
}

// A number written in `base` with the alphabet as digits, most significant first.
QByteArray writeNumber(quint64 value, int base)
{
    QByteArray digits;
    do {
        digits.prepend(TCrypt::Alphabet().at(qsizetype(value % quint64(base))));
        value /= quint64(base);
    } while (value > 0);
    return digits;
}

// The value of the characters as a number in `base`; nothing when one is no digit of it.
std::optional<quint64> readNumber(const QByteArray& digits, int base)
{
    quint64 value = 0;
    for (char c : digits) {
        const int digit = place(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    return value;
}

QByteArray armourChunk(const QByteArray& bytes)
{
    QByteArray digits;
    digits.reserve(bytes.size() * 3);
    for (char byte : bytes)
        digits.append(QByteArray::number(quint8(byte)).rightJustified(3, '0'));

    // Groups of four taken alternately from the front and the back; the rest is the last one.
    QByteArray armoured;
    qsizetype front = 0;
    qsizetype back = digits.size();
    for (bool fromFront = true; back > front; fromFront = !fromFront) {
        QByteArray group;
        if (back - front <= kDigitGroup) {
            group = digits.mid(front, back - front);
            front = back;
        } else if (fromFront) {
            group = digits.mid(front, kDigitGroup);
            front += kDigitGroup;
        } else {
            group = digits.mid(back - kDigitGroup, kDigitGroup);
            back -= kDigitGroup;
        }
        armoured += writeNumber(*readNumber(group, kDigitBase), kCharBase);
    }
    return armoured;
}

QByteArray unarmourChunk(const QByteArray& text)
{
    QByteArray front;
    QByteArray back;
    for (qsizetype i = 0, group = 0; i < text.size(); i += kCharGroup, ++group) {
        const std::optional<quint64> value = readNumber(text.mid(i, kCharGroup), kCharBase);
        const QByteArray digits = value ? writeNumber(*value, kDigitBase) : QByteArray();
        if (group % 2 == 0)
            front += digits;
        else
            back.prepend(digits);
    }
    const QByteArray digits = front + back;

    QByteArray bytes;
    bytes.reserve(digits.size() / 3);
    for (qsizetype i = 0; digits.size() - i >= 2; i += 3) {
        bool isNumber = false;
        const QByteArray group = digits.mid(i, 3);
        const bool allDigits =
            std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int value = allDigits ? group.toInt(&isNumber) : 0;
        bytes.append(char(isNumber ? value % 256 : 0));
    }
    return bytes;
}

template <typename Transform>
QByteArray inChunks(const QByteArray& input, int chunkSize, Transform transform)
{
    QByteArray output;
    for (qsizetype i = 0; i < input.size(); i += chunkSize)
        output += transform(input.mid(i, chunkSize));
    return output;
}

} // namespace

const QByteArray& TCrypt::Alphabet()
{
    static const QByteArray alphabet = [] {
        QByteArray characters;
        for (char c = 33; c <= 126; ++c) {
            if (c != '"' && c != '\'')
                characters.append(c);
        }
        return characters;
    }();
    return alphabet;
}

TCrypt::TCrypt() : m_baseKey(CipherSettings::StringCipherBaseKey()) {}

TCrypt::TCrypt(quint16 baseKey) : m_baseKey(baseKey) {}

QByteArray TCrypt::stream(const QByteArray& input, quint16 seed, bool enciphering) const
{
    QByteArray output(input.size(), Qt::Uninitialized);
    quint16 key = seed;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const quint8 in = quint8(input.at(i));
        const quint8 out = in ^ quint8(key >> 8);
        output[i] = char(out);
        const quint8 cipherByte = enciphering ? out : in;
        key = quint16((key + cipherByte) * kMultiplier + kAddend);
    }
    return output;
}

QByteArray TCrypt::Encrypt(const QByteArray& text) const
{
    int prefix = 0;
    while (prefix < 11) {
        prefix = 10 * int(QRandomGenerator::global()->bounded(9)) +
                 int(QRandomGenerator::global()->bounded(9));
    }
    const QByteArray cipher =
        QByteArray::number(prefix) + stream(text, quint16(prefix + m_baseKey), true);
    return inChunks(cipher, kPlainChunk, armourChunk);
}

QByteArray TCrypt::Decrypt(const QByteArray& text) const
{
    const QByteArray bytes = inChunks(text, kArmourChunk, unarmourChunk);
    if (bytes.size() <= 2)
        return QByteArray();
    const QByteArray prefixText = bytes.left(2);
    const bool isDecimal = std::all_of(prefixText.begin(), prefixText.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
    const int prefix = isDecimal ? prefixText.toInt() : 0;
    if (prefix < 10 || prefix > 99)
        return QByteArray();
    return stream(bytes.mid(2), quint16(prefix + m_baseKey), false);
}

std::optional<QString> EncryptStr(const QString& text)
{
    const QByteArray plain = Gbk::encode(text);
    if (plain.size() > MaxPlainTextBytes)
        return std::nullopt;
    return QString::fromLatin1(TCrypt().Encrypt(plain));
}

QString DecryptStr(const QString& text)
{
    // Characters outside ASCII stay outside the alphabet.
    return Gbk::decode(TCrypt().Decrypt(text.toUtf8()));
}
