/*
 * Encodes bytes as padded Base64 text and decodes them back, reporting why a decode failed as a
 * result code. Decoding first drops foreign characters if the filter is on, then checks and
 * converts four characters at a time. sixBits serves both steps, as membership test and as value
 * lookup, so its ranges must agree with the order of kAlphabet.
 */
#include "foundation/uTBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, else -1.
int sixBits(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

} // namespace

int TBase64::Encode(const QByteArray& data, QString& text) const
{
    QByteArray out;
    out.reserve((data.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; i += 3) {
        const qsizetype left = size - i;
        // Missing bytes count as zero bits, and '=' stands in for the characters they would fill.
        // The single byte 0x4D gives group 0x4D0000, indexes 19 and 16, and so "TQ==".
        const quint32 group = (quint32(bytes[i]) << 16) | (left > 1 ? bytes[i + 1] << 8 : 0) |
                              (left > 2 ? bytes[i + 2] : 0);
        out.append(kAlphabet[(group >> 18) & 63]);
        out.append(kAlphabet[(group >> 12) & 63]);
        out.append(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.append(left > 2 ? kAlphabet[group & 63] : '=');
    }
    text = QString::fromLatin1(out);
    return brOk;
}

int TBase64::Decode(const QString& text, QByteArray& data) const
{
    data.clear();
    QString source;
    if (filter) {
        source.reserve(text.size());
        for (QChar c : text) {
            if (sixBits(c) >= 0 || c == u'=')
                source.append(c);
        }
    } else {
        source = text;
    }
    // Tested after filtering, so dropped line breaks do not count. It also keeps the at(i + 3)
    // reads below inside the text.
    if (source.size() % 4 != 0)
        return brBadLength;

    data.reserve(source.size() / 4 * 3);
    for (qsizetype i = 0; i < source.size(); i += 4) {
        const bool lastGroup = i + 4 == source.size();
        const int first = sixBits(source.at(i));
        const int second = sixBits(source.at(i + 1));
        if (first < 0 || second < 0)
            return brBadCharacter;
        data.append(char((first << 2) | (second >> 4)));

        // The group holds just one byte, already appended: for "TQ==" that was (19 << 2) | (16 >>
        // 4) = 77.
        if (source.at(i + 2) == u'=') {
            if (!lastGroup)
                return brPaddingNotLast;
            return source.at(i + 3) == u'=' ? brOk : brBadPadding;
        }
        const int third = sixBits(source.at(i + 2));
        if (third < 0)
            return brBadCharacter;
        // The mask drops the two top bits of second, which went into the previous byte.
        data.append(char(((second & 15) << 4) | (third >> 2)));

        if (source.at(i + 3) == u'=')
            return lastGroup ? brOk : brPaddingNotLast;
        const int fourth = sixBits(source.at(i + 3));
        if (fourth < 0)
            return brBadCharacter;
        data.append(char(((third & 3) << 6) | fourth));
    }
    return brOk;
}

QByteArray Base64DecryptStr(const QString& text)
{
    // A new TBase64 has the filter on. As the code is dropped, an empty result can mean empty
    // input or a failure.
    QByteArray data;
    TBase64().Decode(text, data);
    return data;
}
