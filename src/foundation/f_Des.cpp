/*
 * Runs 64-bit blocks through DES with lookup tables worked out at compile time, and wraps that for
 * text units and for byte strings. A key first goes through scheduleKey; crypt then takes the
 * sixteen round keys forwards to encrypt or backwards to decrypt. TDes keeps one schedule in its
 * TSubKey and packs four 16-bit units into a block and out again, while DesEncryptStr makes its
 * own schedule, pads the data and walks it eight bytes at a time.
 */
#include "foundation/f_Des.h"

#include <cstring>

namespace DesCore {
namespace {

// Tables of FIPS 46-3; entries count bits from 1, the most significant first.
// clang-format off
constexpr quint8 kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of the initial permutation: that one moves input bit 1 to place 40, and the first
// entry here brings bit 40 back to place 1.
constexpr quint8 kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr quint8 kPermutationP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                      26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                      3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Bits 8, 16 and so on up to 64, the parity bits, do not appear, which leaves 56 key bits. The
// first 28 entries fill half C, the last 28 half D.
constexpr quint8 kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries read only bits 1 to 28 (half C), the last 24 only bits 29 to 56 (half D),
// so each half feeds four of the eight S-boxes.
constexpr quint8 kPermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                         23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                         41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                         44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after the last round both key halves are back where they started.
constexpr quint8 kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box holds four rows of sixteen values, stored one after another, so an entry is found at
// row * 16 + column.
constexpr quint8 kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};
// clang-format on

// Output bit j of the result (of `count` bits) is input bit table[j] (of `inputBits` bits).
constexpr quint64 permute(quint64 input, int inputBits, const quint8* table, int count)
{
    quint64 output = 0;
    // With 64 input bits, table entry 58 reads the bit at shift 64 - 58 = 6. Every step pushes the
    // output left, so the first table entry ends up as the highest of the count result bits.
    for (int j = 0; j < count; ++j)
        output = (output << 1) | ((input >> (inputBits - table[j])) & 1);
    return output;
}

// S-box i followed by P, for each 6-bit input: the round function is the XOR of eight lookups.
// The tables are computed by the compiler, so a start's first decryption does not build them.
using SpTable = std::array<std::array<quint32, 64>, 8>;

constexpr SpTable buildSpTable()
{
    SpTable table{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            // The outer two of the six bits choose the row, the middle four the column. Input 27
            // (011011) gives row 1 and column 13, which in the first box holds 5.
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 0xF;
            // Each box owns its own four bits of the word, the first box the highest. Because
            // these do not overlap, P can be applied to each box alone and the results combined by
            // XOR.
            const quint64 placed = quint64(kSBoxes[box][row * 16 + column]) << (28 - 4 * box);
            table[box][input] = quint32(permute(placed, 32, kPermutationP, 32));
        }
    }
    return table;
}

constexpr SpTable kSpTable = buildSpTable();

quint32 rotateLeft32(quint32 value, int count)
{
    // The first box asks for a rotation by -1, which the mask turns into 31, that is one place to
    // the right. A count of zero is answered apart because shifting a 32-bit value by 32 is
    // undefined.
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

quint32 roundFunction(quint32 right, quint64 roundKey, const SpTable& sp)
{
    quint32 result = 0;
    for (int box = 0; box < 8; ++box) {
        // Expansion: piece `box` is bits 4*box .. 4*box+5 of R, wrapping around (bit 0 = bit 32).
        const quint32 expanded = rotateLeft32(right, 4 * box - 1) >> 26;
        // The 48-bit round key is cut into six-bit pieces from the top: shift 42 for the first
        // box, 0 for the last.
        const quint32 keyPiece = quint32(roundKey >> (42 - 6 * box)) & 0x3F;
        result ^= sp[box][expanded ^ keyPiece];
    }
    return result;
}

// A permutation of 64 bits as eight lookups, one per input byte.
using ByteTables = std::array<std::array<quint64, 256>, 8>;

// Permutes each byte value alone at its own position with all other bits zero. A permutation moves
// every bit independently, so the eight partial results never share a set bit and permuteBytes can
// join them with OR.
constexpr ByteTables buildByteTables(const quint8* table)
{
    ByteTables tables{};
    for (int byte = 0; byte < 8; ++byte) {
        for (int value = 0; value < 256; ++value)
            tables[byte][value] = permute(quint64(value) << (56 - 8 * byte), 64, table, 64);
    }
    return tables;
}

constexpr ByteTables kInitialTables = buildByteTables(kInitialPermutation);
constexpr ByteTables kFinalTables = buildByteTables(kFinalPermutation);

quint64 permuteBytes(quint64 input, const ByteTables& tables)
{
    quint64 output = 0;
    for (int byte = 0; byte < 8; ++byte)
        output |= tables[byte][(input >> (56 - 8 * byte)) & 0xFF];
    return output;
}

quint64 crypt(quint64 block, const RoundKeys& keys, bool decrypting)
{
    const quint64 permuted = permuteBytes(block, kInitialTables);
    quint32 left = quint32(permuted >> 32);
    quint32 right = quint32(permuted);
    for (int round = 0; round < 16; ++round) {
        // Decryption is the same network with the round keys in reverse order, K16 first.
        const quint64 key = keys[decrypting ? 15 - round : round];
        const quint32 next = left ^ roundFunction(right, key, kSpTable);
        left = right;
        right = next;
    }
    // The halves are joined with right on top, which undoes the swap of the last round. Without
    // that, running the loop again with reversed keys would not restore the block.
    return permuteBytes((quint64(right) << 32) | left, kFinalTables);
}

// Expects a value of at most 28 bits and a count from 1 to 27. 0x8000001 rotated by 1 gives
// 0x0000003: the top bit comes back at the bottom and the mask drops its copy at bit 28.
quint32 rotateLeft28(quint32 value, int count)
{
    return ((value << count) | (value >> (28 - count))) & 0x0FFFFFFF;
}

} // namespace

RoundKeys scheduleKey(quint64 key)
{
    const quint64 choice = permute(key, 64, kPermutedChoice1, 56);
    quint32 c = quint32(choice >> 28) & 0x0FFFFFFF;
    quint32 d = quint32(choice) & 0x0FFFFFFF;
    RoundKeys keys{};
    // The rotations accumulate: each round turns the halves left by the round before, so the keys
    // have to be made in this order.
    for (int round = 0; round < 16; ++round) {
        c = rotateLeft28(c, kShifts[round]);
        d = rotateLeft28(d, kShifts[round]);
        keys[round] = permute((quint64(c) << 28) | d, 56, kPermutedChoice2, 48);
    }
    return keys;
}

quint64 encryptBlock(quint64 block, const RoundKeys& keys)
{
    return crypt(block, keys, false);
}

quint64 decryptBlock(quint64 block, const RoundKeys& keys)
{
    return crypt(block, keys, true);
}

// Reads exactly eight bytes, so the caller must have that many. The cast to quint8 matters where
// char is signed: a byte of 0x80 or more would otherwise be sign-extended and overwrite the bits
// already collected.
quint64 loadBlock(const char* bytes)
{
    quint64 block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | quint8(bytes[i]);
    return block;
}

void storeBlock(quint64 block, char* bytes)
{
    // Runs from the last byte to the first because the lowest eight bits of the block belong to
    // the last byte.
    for (int i = 7; i >= 0; --i) {
        bytes[i] = char(block & 0xFF);
        block >>= 8;
    }
}

} // namespace DesCore

TSubKey::TSubKey(const QString& key)
    : m_keyText(key), m_paddedKey(key.left(KeyUnits).leftJustified(KeyUnits, u'?'))
{
    quint64 keyBits = 0;
    // Only the low byte of a unit counts: U+0141 contributes 0x41, as "A" does.
    for (QChar unit : std::as_const(m_paddedKey))
        keyBits = (keyBits << 8) | (unit.unicode() & 0xFF);
    m_roundKeys = DesCore::scheduleKey(keyBits);
}

TDes::TDes(const QString& key) : m_subKey(key) {}

namespace {

// The first unit lands in the highest 16 bits. "AB" with a count of 2 gives 0x0041004200000000; a
// count above four adds nothing, since the loop ends at BlockUnits.
quint64 unitsToBits(const QString& block, int count)
{
    quint64 bits = 0;
    for (int k = 0; k < TDes::BlockUnits; ++k) {
        const quint16 unit = (k < count && k < block.size()) ? block.at(k).unicode() : 0;
        bits = (bits << 16) | unit;
    }
    return bits;
}

// The string has four units whatever they hold, zero units included, so its length does not tell
// how many units were meaningful before encryption.
QString bitsToUnits(quint64 bits)
{
    QString units(TDes::BlockUnits, QChar(0));
    for (int k = TDes::BlockUnits - 1; k >= 0; --k) {
        units[k] = QChar(quint16(bits & 0xFFFF));
        bits >>= 16;
    }
    return units;
}

} // namespace

// The block is read into a number before result is assigned, so both may be the same string.
// DecryptBlock works the same way.
void TDes::EncryptBlock(const QString& block, int count, QString& result)
{
    result = bitsToUnits(encrypt(unitsToBits(block, count)));
}

void TDes::DecryptBlock(const QString& block, int count, QString& result)
{
    result = bitsToUnits(decrypt(unitsToBits(block, count)));
}

quint64 TDes::encrypt(quint64 block) const
{
    return DesCore::encryptBlock(block, m_subKey.roundKeys());
}

quint64 TDes::decrypt(quint64 block) const
{
    return DesCore::decryptBlock(block, m_subKey.roundKeys());
}

QByteArray DesEncryptStr(const QByteArray& data, const QByteArray& key)
{
    // The zero fill supplies the missing bytes of a short key; bytes after the eighth are not
    // copied.
    char keyBytes[8] = {};
    std::memcpy(keyBytes, key.constData(), size_t(std::min<qsizetype>(key.size(), 8)));
    // Each call has its own round keys, so calls may run at the same time.
    const DesCore::RoundKeys keys = DesCore::scheduleKey(DesCore::loadBlock(keyBytes));

    // Between 1 and 8, never 0: five bytes of data get three bytes of value 3, and eight bytes get
    // a whole further block of value 8. Empty data therefore still gives one block.
    const int padding = 8 - int(data.size() % 8);
    QByteArray padded = data;
    padded.append(padding, char(padding));

    // May start uninitialized because the padded size is a multiple of 8, so the loop writes every
    // byte. Each block is encrypted on its own, without chaining.
    QByteArray result(padded.size(), Qt::Uninitialized);
    for (qsizetype offset = 0; offset < padded.size(); offset += 8) {
        const quint64 block = DesCore::loadBlock(padded.constData() + offset);
        DesCore::storeBlock(DesCore::encryptBlock(block, keys), result.data() + offset);
    }
    return result;
}
