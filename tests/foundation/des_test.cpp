// DES by hand against the published vectors and OpenSSL, and DES-ECB string encryption.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "foundation/f_Des.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <openssl/des.h>

namespace {

// Eight bytes as the text key of TSubKey: code unit i carries byte i.
QString keyText(quint64 key)
{
    QString text;
    // The shifts run from 56 down to 0, so the most significant byte comes first:
    // 0x133457799BBCDFF1 begins with the units 0x0013 and 0x0034. The mask leaves the upper byte
    // of each unit zero.
    for (int shift = 56; shift >= 0; shift -= 8)
        text.append(QChar(quint16((key >> shift) & 0xFF)));
    return text;
}

// Splits a block into four 16-bit units, the most significant first: 0x0123456789ABCDEF becomes
// 0123, 4567, 89AB, CDEF. A zero part is still appended as U+0000, so the text has four units
// whatever the block.
QString units(quint64 block)
{
    QString text;
    for (int shift = 48; shift >= 0; shift -= 16)
        text.append(QChar(quint16((block >> shift) & 0xFFFF)));
    return text;
}

// The reference result for the random comparison. OpenSSL works on byte arrays, so key and block
// pass through storeBlock and the output comes back through loadBlock, which must agree on the
// byte order.
quint64 opensslEncrypt(quint64 key, quint64 block)
{
    DES_cblock keyBytes, input, output;
    DesCore::storeBlock(key, reinterpret_cast<char*>(keyBytes));
    DesCore::storeBlock(block, reinterpret_cast<char*>(input));
    DES_key_schedule schedule;
    // The unchecked call takes any 64 bits as a key. The checked one refuses keys with wrong
    // parity bits, which nearly every random key has.
    DES_set_key_unchecked(&keyBytes, &schedule);
    DES_ecb_encrypt(&input, &output, &schedule, DES_ENCRYPT);
    return DesCore::loadBlock(reinterpret_cast<const char*>(output));
}

} // namespace

TEST(Des, PublishedVectorsThroughFourBigEndianUnits)
{
    struct Vector
    {
        quint64 key, plain, cipher;
    };
    // FIPS 81 / NIST SP 800-17 known answers: worked example, "Now is t", variable plaintext,
    // variable key, permutation and substitution tables.
    const Vector vectors[] = {
        {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
        {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},
        {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
        {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
        {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
        {0x4001010101010101, 0x0000000000000000, 0x0EEC1487DD8C26D5},
        {0x1046913489980131, 0x0000000000000000, 0x88D55E54F54C97B4},
        {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
    };
    for (const Vector& v : vectors) {
        TDes des(keyText(v.key));
        QString result;
        des.EncryptBlock(units(v.plain), TDes::BlockUnits, result);
        EXPECT_EQ(result, units(v.cipher)) << std::hex << v.key;
        QString back;
        des.DecryptBlock(result, TDes::BlockUnits, back);
        EXPECT_EQ(back, units(v.plain)) << std::hex << v.key;
    }
}

TEST(Des, AgreesWithOpenSslOnRandomKeysAndBlocks)
{
    // The seed is fixed, so a failing pair comes up again on the next run.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const quint64 key = random.generate64();
        const quint64 block = random.generate64();
        const DesCore::RoundKeys keys = DesCore::scheduleKey(key);
        const quint64 cipher = DesCore::encryptBlock(block, keys);
        // A mismatch ends the test here and prints key and block in hex, enough to replay that one
        // pair.
        ASSERT_EQ(cipher, opensslEncrypt(key, block)) << std::hex << key << " " << block;
        ASSERT_EQ(DesCore::decryptBlock(cipher, keys), block);
    }
}

TEST(Des, TextKeyIsCutOrPaddedWithQuestionMarksAndTakesLowBytes)
{
    QString expected, result;
    // The padding is written out by hand here; the three-letter key below must be filled up to the
    // same eight characters.
    TDes(QStringLiteral("abc?????")).EncryptBlock(units(0x1122334455667788), 4, expected);
    TDes(QStringLiteral("abc")).EncryptBlock(units(0x1122334455667788), 4, result);
    EXPECT_EQ(result, expected);

    TDes(QStringLiteral("abcdefgh")).EncryptBlock(units(42), 4, expected);
    // The ninth and tenth characters must have no effect on the key.
    TDes(QStringLiteral("abcdefghij")).EncryptBlock(units(42), 4, result);
    EXPECT_EQ(result, expected);

    // A wide character contributes only its low byte: U+4E61 acts as 'a' (0x61).
    TDes(QString(QChar(0x4E61)) + QStringLiteral("bcdefgh")).EncryptBlock(units(42), 4, result);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(TSubKey(QStringLiteral("key")).paddedKey(), QStringLiteral("key?????"));
}

TEST(Des, MissingUnitsCountAsZeroAndResultsKeepZeroUnits)
{
    TDes des(QStringLiteral("KrowTB47"));
    QString full, shortBlock, counted;
    des.EncryptBlock(units(0x1234567800000000), 4, full);
    des.EncryptBlock(QString(QChar(0x1234)) + QChar(0x5678), 4, shortBlock);
    // All four units are passed but only two are counted, so the FFFF FFFF half must be ignored
    // and read as zeros.
    des.EncryptBlock(units(0x12345678FFFFFFFF), 2, counted);
    EXPECT_EQ(shortBlock, full);
    EXPECT_EQ(counted, full);

    // A block whose result has zero units still gives four units, and decrypts back.
    const quint64 zeros = des.decrypt(0x0000123400000000);
    QString encrypted, back;
    // The plaintext was found by decrypting a chosen ciphertext, so encrypting it must give
    // exactly 0000 1234 0000 0000.
    des.EncryptBlock(units(zeros), 4, encrypted);
    ASSERT_EQ(encrypted.size(), 4);
    EXPECT_EQ(encrypted, units(0x0000123400000000));
    des.DecryptBlock(encrypted, 4, back);
    EXPECT_EQ(back, units(zeros));
}

TEST(DesEncryptStr, PadsPerPkcs5AndFitsTheKeyWithZeroBytes)
{
    const QByteArray key = "hlp#Key8";
    const DesCore::RoundKeys keys = DesCore::scheduleKey(DesCore::loadBlock(key.constData()));
    struct Case
    {
        QByteArray data;
        QByteArray padded;
    };
    // Each padding byte holds the number of bytes added: nine bytes get seven 07s, while empty or
    // exactly filled data gets a whole block of 08s. The binary case passes its length, since a
    // literal would otherwise end at its first zero byte.
    const Case cases[] = {
        {"", QByteArray(8, 8)},
        {"12345678", "12345678" + QByteArray(8, 8)},
        {"123456789", "123456789" + QByteArray(7, 7)},
        {QByteArray("\0\0\x01", 3), QByteArray("\0\0\x01", 3) + QByteArray(5, 5)},
    };
    for (const Case& c : cases) {
        QByteArray expected(c.padded.size(), '\0');
        // Every block is encrypted by itself with the same round keys, which is what ECB means; no
        // block depends on the one before.
        for (int offset = 0; offset < c.padded.size(); offset += 8) {
            DesCore::storeBlock(
                DesCore::encryptBlock(DesCore::loadBlock(c.padded.constData() + offset), keys),
                expected.data() + offset);
        }
        EXPECT_EQ(DesEncryptStr(c.data, key), expected) << c.data.toHex().constData();
    }
    // Byte keys are filled up with zeros, unlike the question marks of the text key. The explicit
    // length 8 keeps those zeros in the QByteArray.
    EXPECT_EQ(DesEncryptStr("x", "abc"), DesEncryptStr("x", QByteArray("abc\0\0\0\0\0", 8)));
    EXPECT_EQ(DesEncryptStr("x", "abcdefghijkl"), DesEncryptStr("x", "abcdefgh"));
}
