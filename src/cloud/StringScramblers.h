// Two reversible scramblers of byte texts, applied before a text is encrypted so that its
// encrypted form differs from that of the plain text. They are not ciphers.
#pragma once

#include <QByteArray>
#include <memory>

namespace Cloud {

class IStringScrambler
{
public:
    virtual ~IStringScrambler() = default;
    virtual QByteArray Encrypt(const QByteArray& text) const = 0;
    virtual QByteArray Decrypt(const QByteArray& text) const = 0;
};

// Columnar transposition: the text is written row by row into a grid of kRowWidth columns
// (the last row filled with kFiller) and read column by column.
class VariableBitScrambler final : public IStringScrambler
{
public:
    // Shared with the cloud side: both must use the same grid.
    static constexpr int kRowWidth = 8;
    static constexpr char kFiller = '\x03';

    QByteArray Encrypt(const QByteArray& text) const override;
    QByteArray Decrypt(const QByteArray& text) const override;
};

// Masks every byte after the first with the first byte, except where the masked byte would be
// CR, LF, 0 or 1. Its own inverse for texts that hold none of these four bytes.
class ReplaceScrambler final : public IStringScrambler
{
public:
    QByteArray Encrypt(const QByteArray& text) const override;
    QByteArray Decrypt(const QByteArray& text) const override { return Encrypt(text); }
};

// The kind that gives the transposition; any other kind gives the masking.
constexpr int kTranspositionKind = 0;
std::unique_ptr<IStringScrambler> CreateScrambler(int kind);

} // namespace Cloud
