// AES to hexadecimal text, Blowfish, the Base64 coder and the printable string cipher.
#include "foundation/AES.h"
#include "foundation/Blowfish.h"
#include "foundation/TCrypt.h"
#include "foundation/uTBase64.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// QByteArray::fromHex skips characters that are not hexadecimal digits, so a typing error in a
// vector shows up as a wrong result, not as an error here.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(AesString, PublishedVectorsAsFirstBlock)
{
    // FIPS-197 appendix C, one block per key size; the padding flag adds a block of 0x10 bytes.
    const QByteArray plain = bytes("00112233445566778899aabbccddeeff");
    // One 32-byte key serves all three sizes: the 128-bit and 192-bit cases use its first 16 and
    // 24 bytes.
    const QByteArray key =
        bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::pair<TKeyBit, QString> cases[] = {
        {kb128, "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {kb192, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {kb256, "8EA2B7CA516745BFEAFC49904B496089"},
    };
    for (const auto& [keyBit, expected] : cases) {
        const QString cipher = EncryptString(plain, key, true, keyBit);
        // 16 plain bytes and 16 padding bytes make 32 bytes, which is 64 hexadecimal characters.
        EXPECT_EQ(cipher.size(), 64) << keyBit;
        EXPECT_EQ(cipher.left(32), expected) << keyBit;
        EXPECT_EQ(DecryptString(cipher, key, true, keyBit), plain) << keyBit;
        // Without the flag: the length header, then the same block.
        const QString headed = EncryptString(plain, key, false, keyBit);
        // The header is the length in eight bytes, low byte first, so 16 is written as 10 and
        // seven zero bytes. No padding block follows, because the plain text already fills its
        // block.
        EXPECT_EQ(headed, "1000000000000000" + expected) << keyBit;
    }
}

TEST(AesString, LayoutOfHeaderAndPadding)
{
    const QByteArray key = "p7#Kd]2vQz;m!r@x";
    struct Case
    {
        QByteArray value;
        bool padding;
        int hexLength;
    };
    // With padding, n bytes take n / 16 + 1 blocks of 32 characters, except that empty input gives
    // empty text. Without it, 16 header characters precede the data rounded up to whole blocks: 5
    // bytes give 16 + 32 = 48, and 17 bytes give 16 + 64 = 80.
    const Case cases[] = {
        {"", true, 0},
        {"", false, 16},
        {"12345", false, 48},
        {"12345", true, 32},
        {QByteArray(16, 'x'), true, 64},
        {QByteArray(16, 'x'), false, 48},
        {QByteArray(17, '\0'), false, 80},
    };
    for (const Case& c : cases) {
        const QString cipher = EncryptString(c.value, key, c.padding);
        EXPECT_EQ(cipher.size(), c.hexLength) << c.value.size() << c.padding;
        EXPECT_EQ(cipher, cipher.toUpper());
        EXPECT_EQ(DecryptString(cipher, key, c.padding), c.value) << c.value.size() << c.padding;
        // Output is upper case, but lower-case digits must decipher to the same value.
        EXPECT_EQ(DecryptString(cipher.toLower(), key, c.padding), c.value);
    }
    EXPECT_EQ(EncryptString("", key, false), QStringLiteral("0000000000000000"));
    EXPECT_EQ(EncryptString("12345", key, false).left(16), QStringLiteral("0500000000000000"));
    // Only the first 16 key bytes count at 128 bits; a short key is zero-padded.
    EXPECT_EQ(EncryptString("v", "0123456789abcdefXYZ", true),
              EncryptString("v", "0123456789abcdef", true));
    // A 256-bit key has 32 bytes, hence three letters and 29 zero bytes.
    EXPECT_EQ(EncryptString("v", "abc", true, kb256),
              EncryptString("v", QByteArray("abc") + QByteArray(29, '\0'), true, kb256));
}

TEST(AesString, BadInputIsRefusedWithItsReason)
{
    const QByteArray key = "hw35kq9!";
    // The five bytes of "token" give 48 characters: 16 of header and 32 for one block. The cases
    // below cut this text at known places.
    const QString good = EncryptString("token", key, false);
    struct Case
    {
        QString text;
        bool padding;
        QString error;
    };
    // In order: the first header byte is no hexadecimal pair; 14 digits are seven bytes, one short
    // of the header; two digits fewer leave 15 cipher bytes; and mid(16, 30) takes 15 bytes from
    // behind the header for the padded form.
    const Case cases[] = {
        {"0G" + good.mid(2), false, "'0G' is not a valid hexadecimal value"},
        {"00000000000000", false, "Stream read error"},
        {good.left(good.size() - 2), false, "Invalid buffer size for decryption"},
        {good.mid(16, 30), true, "Invalid buffer size for decryption"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(DecryptString(c.text, key, c.padding, kb128, cmECB, &error))
            << c.text.toStdString();
        EXPECT_EQ(error, c.error);
    }
    // A header claiming more than was deciphered leaves the bytes uncut.
    const QString lying = "FF00000000000000" + good.mid(16);
    const std::optional<QByteArray> plain = DecryptString(lying, key, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 16);
    EXPECT_TRUE(plain->startsWith("token"));
}

TEST(BlowfishEcb, PublishedVectorsAsFirstBlockAndPadding)
{
    // The published ECB test set (key, plain block, cipher block); one block gains a whole
    // block of eight 0x08 bytes.
    const struct
    {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    for (const auto& v : vectors) {
        const std::optional<QByteArray> cipher = Blowfish::EncryptEcb(bytes(v.plain), bytes(v.key));
        ASSERT_TRUE(cipher) << v.key;
        EXPECT_EQ(cipher->size(), 16) << v.key;
        // ECB enciphers each block by itself, so the padding block cannot alter the first eight
        // bytes compared here.
        EXPECT_EQ(cipher->left(8).toHex(), QByteArray(v.cipher)) << v.key;
        EXPECT_EQ(Blowfish::DecryptEcb(*cipher, bytes(v.key)), bytes(v.plain)) << v.key;
    }
}

TEST(BlowfishEcb, PaddingLengthsAndRefusedInput)
{
    const QByteArray key = "*!Qm_#Tarnelo4827";
    // Empty input succeeds with empty output and gains no padding block. The comparison also fails
    // on an optional without a value, so a refusal would not pass for an empty result.
    EXPECT_EQ(Blowfish::EncryptEcb(QByteArray(), key), QByteArray());
    EXPECT_EQ(Blowfish::DecryptEcb(QByteArray(), key), QByteArray());
    // The lengths lie on both sides of a block edge and of 4096. The size formula adds at least
    // one byte: 7 gives 8, 8 gives 16, and 4096 gives 4104.
    for (const int length : {1, 7, 8, 9, 4095, 4096, 4097}) {
        const QByteArray plain(length, 'x');
        const std::optional<QByteArray> cipher = Blowfish::EncryptEcb(plain, key);
        ASSERT_TRUE(cipher) << length;
        EXPECT_EQ(cipher->size(), (length / 8 + 1) * 8) << length;
        EXPECT_EQ(Blowfish::DecryptEcb(*cipher, key), plain) << length;
    }
    // A key the cipher cannot take, a ciphertext of broken blocks, and one whose last block
    // does not end in its padding (another key) give nothing.
    EXPECT_FALSE(Blowfish::EncryptEcb("x", QByteArray()));
    // Blowfish takes keys of up to 56 bytes, so 57 is the first length too long.
    EXPECT_FALSE(Blowfish::EncryptEcb("x", QByteArray(57, 'k')));
    // Eleven bytes are padded to 16, so the first 12 bytes below end in the middle of the second
    // block.
    const QByteArray cipher = *Blowfish::EncryptEcb("pack stream", key);
    EXPECT_FALSE(Blowfish::DecryptEcb(cipher.left(12), key));
    EXPECT_FALSE(Blowfish::DecryptEcb(cipher, "another key"));
}

TEST(Base64, EncodeMatchesTheStandard)
{
    // The bytes fb ff split into the six-bit values 62, 63 and 60, which covers the alphabet's
    // last two characters, + and /.
    const std::pair<QByteArray, QString> cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {bytes("fbff"), "+/8="},
    };
    TBase64 coder;
    for (const auto& [data, text] : cases) {
        QString encoded;
        EXPECT_EQ(coder.Encode(data, encoded), 0);
        EXPECT_EQ(encoded, text);
        QByteArray decoded;
        EXPECT_EQ(coder.Decode(text, decoded), 0);
        EXPECT_EQ(decoded, data);
    }
    // The fixed seed repeats the same data in every run. Sizes 0 to 63 pass through each remainder
    // modulo 3, and Qt's own encoder supplies the expected text.
    QRandomGenerator random(7);
    for (int size = 0; size < 64; ++size) {
        QByteArray data(size, Qt::Uninitialized);
        for (char& b : data)
            b = char(random.bounded(256));
        QString encoded;
        coder.Encode(data, encoded);
        EXPECT_EQ(encoded, QString::fromLatin1(data.toBase64()));
    }
}

TEST(Base64, DecodeResultCodesAndPartialData)
{
    struct Case
    {
        QString text;
        bool filter;
        int code;
        QByteArray data;
    };
    // In these cases 3 means that the characters do not form whole groups of four, and nothing is
    // decoded. Code 4 marks text after finished padding, 5 a lone '=' in third place, and 2 a
    // character wrong for its place; bytes completed before that point are kept. With the filter
    // on, foreign characters are dropped first, so a text made only of them succeeds as empty.
    const Case cases[] = {
        {"YW Jj", true, 0, "abc"},     {"YW\r\nJj\t", true, 0, "abc"},
        {"YWJ", true, 3, ""},          {"YQ==YWJj", true, 4, "a"},
        {"YWI=YWJj", true, 4, "ab"},   {"YW=j", true, 5, "a"},
        {"=WJj", true, 2, ""},         {"Y=Jj", true, 2, ""},
        {" !*~\u4E2D", true, 0, ""},   {"", true, 0, ""},
        {"YW Jj", false, 3, ""},       {"YW*j", false, 2, "a"},
        {"YWJj*===", false, 2, "abc"},
    };
    for (const Case& c : cases) {
        TBase64 coder;
        coder.filter = c.filter;
        // The old content shows whether Decode replaces the caller's buffer even when it yields no
        // bytes.
        QByteArray data = "stale";
        EXPECT_EQ(coder.Decode(c.text, data), c.code) << c.text.toStdString();
        EXPECT_EQ(data, c.data) << c.text.toStdString();
    }
    // The bytes decoded before the surplus group are returned, where Decode would report code 4.
    EXPECT_EQ(Base64DecryptStr("YQ==YWJj"), QByteArray("a"));
}

TEST(StringCipher, RoundTripsWithARandomPrefix)
{
    const TCrypt crypt(12345);
    QSet<QByteArray> ciphers;
    for (int i = 0; i < 12; ++i) {
        const QByteArray cipher = crypt.Encrypt("proxy-password");
        EXPECT_EQ(crypt.Decrypt(cipher), QByteArray("proxy-password"));
        ciphers.insert(cipher);
    }
    // Random prefixes may repeat, so the test asks for more than one distinct cipher among twelve,
    // not for twelve.
    EXPECT_GT(ciphers.size(), 1);
    // Another base key does not read it.
    EXPECT_NE(TCrypt(54321).Decrypt(*ciphers.begin()), QByteArray("proxy-password"));

    // The prefix is enciphered even for an empty text, so the cipher is not empty.
    const QByteArray empty = crypt.Encrypt("");
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_EQ(crypt.Decrypt(empty), QByteArray());
    EXPECT_EQ(crypt.Decrypt(""), QByteArray());
}

TEST(StringCipher, ArmourUsesTheFirstNinetyCharactersAndItsChunks)
{
    const TCrypt crypt(73960 % 65536);
    // Each byte value occurs, zero included, so the cipher must handle arbitrary binary data and
    // still produce only characters of its alphabet.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QByteArray cipher = crypt.Encrypt(all + all); // crosses a chunk boundary
    for (char c : cipher)
        ASSERT_GE(TCrypt::Alphabet().indexOf(c), 0) << c;
    for (char c : {' ', '"', '\'', '}', '~'})
        EXPECT_FALSE(cipher.contains(c)) << c;
    EXPECT_EQ(crypt.Decrypt(cipher), all + all);

    // 398 bytes and the prefix fill one chunk of 900 characters exactly; one more byte adds 3.
    EXPECT_EQ(crypt.Encrypt(QByteArray(398, 'k')).size(), 900);
    const QByteArray longer = crypt.Encrypt(QByteArray(399, 'k'));
    EXPECT_EQ(longer.size(), 903);
    EXPECT_EQ(crypt.Decrypt(longer), QByteArray(399, 'k'));
}

TEST(StringCipher, HandMadeArmourWithPrefixTenIsAccepted)
{
    // "1", "0", "A" as digits 049048065, grouped front/back/front as 0490, 8065, 4, each read
    // in base 30 and written in base 90.
    EXPECT_EQ(TCrypt(0).Decrypt("P>NjQS4").size(), 1);
    // "0", "9", "A" (prefix 09) as 048057065: groups 0480, 7065, 5.
    EXPECT_EQ(TCrypt(0).Decrypt("P>0g3S5").size(), 0);
}

TEST(StringCipher, TextLimitOf111GbkBytes)
{
    const QString ascii111(111, u'p');
    const std::optional<QString> cipher = EncryptStr(ascii111);
    ASSERT_TRUE(cipher);
    // 111 bytes fill the cipher text to exactly MaxCipherTextLength, which is why one more is
    // refused with an empty optional and not cut.
    EXPECT_EQ(cipher->size(), MaxCipherTextLength);
    EXPECT_EQ(DecryptStr(*cipher), ascii111);
    EXPECT_FALSE(EncryptStr(QString(112, u'p')));

    const QString chinese = QString(55, QChar(0x5BC6)); // 110 GBK bytes
    ASSERT_TRUE(EncryptStr(chinese));
    EXPECT_EQ(DecryptStr(*EncryptStr(chinese)), chinese);
    // The limit counts encoded bytes, not characters: a 56th character at two bytes makes 112,
    // although 56 characters are far fewer than 111.
    EXPECT_FALSE(EncryptStr(chinese + QChar(0x7801)));
}
