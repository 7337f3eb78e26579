/*
 * Scrambles byte texts in two ways behind one interface: a transposition through a grid, and a
 * masking by the first byte. CreateScrambler picks the way, and a text must be decrypted by the
 * kind that encrypted it. The scramblers keep no state between calls.
 */
#include "StringScramblers.h"

namespace Cloud {

namespace {

int rowsFor(qsizetype length)
{
    const int width = VariableBitScrambler::kRowWidth;
    return static_cast<int>((length + width - 1) / width);
}

} // namespace

QByteArray VariableBitScrambler::Encrypt(const QByteArray& text) const
{
    const int rows = rowsFor(text.size());
    QByteArray grid(qsizetype(rows) * kRowWidth, kFiller);
    std::copy(text.begin(), text.end(), grid.begin());
    QByteArray out;
    out.reserve(grid.size());
    // The ten bytes "ABCDEFGHIJ" fill two rows and come out as A, I, B, J, C, filler, D, filler
    // and so on, 16 bytes in all.
    for (int column = 0; column < kRowWidth && rows > 0; ++column)
        for (int row = 0; row < rows; ++row)
            out.append(grid[row * kRowWidth + column]);
    return out;
}

QByteArray VariableBitScrambler::Decrypt(const QByteArray& text) const
{
    const int rows = rowsFor(text.size());
    QByteArray grid(qsizetype(rows) * kRowWidth, kFiller);
    qsizetype next = 0;
    for (int column = 0; column < kRowWidth && rows > 0; ++column)
        for (int row = 0; row < rows && next < text.size(); ++row)
            grid[row * kRowWidth + column] = text[next++];
    // Removes every filler byte, so the original text must hold none of its own.
    grid.replace(QByteArray(1, kFiller), QByteArray());
    return grid;
}

QByteArray ReplaceScrambler::Encrypt(const QByteArray& text) const
{
    if (text.trimmed().isEmpty())
        return {};
    QByteArray out = text;
    const char first = text[0];
    for (qsizetype i = 1; i < out.size(); ++i) {
        const char masked = static_cast<char>(out[i] ^ first);
        // In "AA" the masked byte would be 0, so the second "A" stays, and the same test spares it
        // again on the way back.
        if (masked != '\r' && masked != '\n' && masked != '\0' && masked != '\x01')
            out[i] = masked;
    }
    return out;
}

std::unique_ptr<IStringScrambler> CreateScrambler(int kind)
{
    if (kind == kTranspositionKind)
        return std::make_unique<VariableBitScrambler>();
    return std::make_unique<ReplaceScrambler>();
}

} // namespace Cloud
