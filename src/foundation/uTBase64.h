// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) with result codes.
#pragma once

#include <QByteArray>
#include <QString>

class TBase64
{
public:
    enum Result : int {
        brOk = 0,
        brBadSixBitValue = 1, // reserved: cannot occur when encoding
        brBadCharacter = 2,   // "=" in the first or second place of a group, or (without the
                              // filter) a character outside the alphabet
        brBadLength = 3,      // the length (after filtering) is not a multiple of 4
        brPaddingNotLast = 4, // "=" in a group that is not the last one
        brBadPadding = 5,     // "=" in the third place not followed by "=" in the fourth
    };

    // While filtering, decoding first drops every character that is neither in the alphabet
    // nor "=". The constructor sets it.
    bool filter = true;

    int Encode(const QByteArray& data, QString& text) const;
    // data holds the bytes decoded before a failure.
    int Decode(const QString& text, QByteArray& data) const;
};

// The bytes of a Base64 text, whatever the result code.
QByteArray Base64DecryptStr(const QString& text);
