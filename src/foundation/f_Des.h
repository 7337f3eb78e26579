// DES (FIPS 46-3), written out by hand: the key schedule and block cipher under the encrypted
// configuration files (keys as text, blocks as four 16-bit units) and DES-ECB string encryption
// with PKCS#5 padding.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace DesCore {

// The round keys K1..K16, each 48 bits in the low bits, bit 1 of the standard highest.
using RoundKeys = std::array<quint64, 16>;

// The round keys of a 64-bit key (parity bits ignored).
RoundKeys scheduleKey(quint64 key);
// One block through DES; the first byte of the block in the most significant bits.
quint64 encryptBlock(quint64 block, const RoundKeys& keys);
quint64 decryptBlock(quint64 block, const RoundKeys& keys);

// Big-endian conversion between 8 bytes and a block.
quint64 loadBlock(const char* bytes);
void storeBlock(quint64 block, char* bytes);

} // namespace DesCore

// The key schedule of a key given as text: the text is cut to its first 8 code units or padded
// with "?" to 8, and byte i of the DES key is the low byte of code unit i.
class TSubKey
{
public:
    static constexpr int KeyUnits = 8;

    explicit TSubKey(const QString& key);

    const QString& keyText() const { return m_keyText; }
    const QString& paddedKey() const { return m_paddedKey; }
    const DesCore::RoundKeys& roundKeys() const { return m_roundKeys; }

private:
    QString m_keyText;
    QString m_paddedKey;
    DesCore::RoundKeys m_roundKeys;
};

// One DES cipher object per key. Blocks are four 16-bit units, unit k holding bits 16k+1 to
// 16k+16 of the standard's block; for units made big-endian from 8 bytes this is DES on them.
class TDes
{
public:
    static constexpr int BlockUnits = 4;

    explicit TDes(const QString& key);

    // The first `count` units of `block` are taken (missing units count as zero); `result` is
    // always four units long.
    void EncryptBlock(const QString& block, int count, QString& result);
    void DecryptBlock(const QString& block, int count, QString& result);

    // The same on a block held as 64 bits.
    quint64 encrypt(quint64 block) const;
    quint64 decrypt(quint64 block) const;

    const QString& keyText() const { return m_subKey.keyText(); }

private:
    TSubKey m_subKey;
};

// DES-ECB of data under the first 8 bytes of key (a shorter key is padded with zero bytes), with
// PKCS#5 padding; raw binary, as long as the padded data.
QByteArray DesEncryptStr(const QByteArray& data, const QByteArray& key);
