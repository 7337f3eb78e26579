// Digests and HMAC against the published vectors.
#include "login/f_LoginHash.h"

#include <gtest/gtest.h>

namespace {

// Takes the byte first and the count second, the reverse of the QByteArray constructor it calls.
// Values such as '\xaa' may be negative where char is signed, but the stored bit pattern is the
// same.
QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

} // namespace

TEST(LoginHash, HmacMatchesThePublishedVectors)
{
    // This key serves rows with five different ids, so those rows differ in nothing but the hash.
    const QByteArray key20 = repeated('\x0b', 20);
    const QByteArray jefe = "Jefe";
    const QByteArray what = "what do ya want for nothing?";
    const QByteArray keyAa = repeated('\xaa', 20);
    const QByteArray dataDd = repeated('\xdd', 50);
    const QByteArray longKey = repeated('\xaa', 131);
    const QByteArray longData = "Test Using Larger Than Block-Size Key - Hash Key First";
    struct Case
    {
        unsigned id;
        QByteArray key;
        QByteArray data;
        // Lower case, because toHex() gives lower-case digits and the comparison is byte by byte.
        const char* hex;
    } cases[] = {
        // RFC 2202
        {1, repeated('\x0b', 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {1, jefe, what, "750c783e6ab0b503eaa86e310a5db738"},
        {1, repeated('\xaa', 80), longData, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {0, key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {0, jefe, what, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {0, repeated('\xaa', 80), longData, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // RFC 4231, cases 1, 2, 3 and 6 (a key longer than any block is hashed first)
        {7, key20, "Hi There", "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {3, key20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {4, key20, "Hi There",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152"
         "e8b2fa9cb6"},
        {5, key20, "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b27"
         "4eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {3, jefe, what, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {3, keyAa, dataDd, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {5, keyAa, dataDd,
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485"
         "a47e67c807b946a337bee8942674278859e13292fb"},
        {3, longKey, longData, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {4, longKey, longData,
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248d"
         "f163f44952"},
    };
    for (const Case& c : cases) {
        // The id picks the hash here and again in CalcHMAC. The pointer is asserted before
        // DigestSize() is read through it.
        const std::unique_ptr<THash> hash = THash::Create(c.id);
        ASSERT_TRUE(hash) << c.id;
        // Asking for the hash's own digest size compares the whole MAC, neither cut nor padded: id
        // 1 must give 16 bytes to match its 32 hex digits.
        const std::optional<QByteArray> mac = CalcHMAC(c.id, c.key, hash->DigestSize(), c.data);
        ASSERT_TRUE(mac) << c.id;
        EXPECT_EQ(mac->toHex(), QByteArray(c.hex)) << c.id << " " << c.data.constData();
    }
}

TEST(LoginHash, KeysUpToOneBlockAreUsedAsTheyAre)
{
    // A 65-byte key is replaced by its digest, so it gives the same HMAC as that digest; a
    // 64-byte key is used as it is and differs from its own digest.
    const QByteArray key65 = repeated('k', 65);
    const QByteArray key64 = repeated('k', 64);
    // THash::Digest(3, ...) gives 32 bytes, which fit in a 64-byte block, so the right-hand key is
    // not hashed a second time.
    EXPECT_EQ(CalcHMAC(3, key65, 32, "data"), CalcHMAC(3, THash::Digest(3, key65), 32, "data"));
    // Two empty optionals would compare equal, so this line also needs at least one call to return
    // a value.
    EXPECT_NE(CalcHMAC(3, key64, 32, "data"), CalcHMAC(3, THash::Digest(3, key64), 32, "data"));
}

TEST(LoginHash, OutputIsCutOrZeroPaddedToTheAskedLength)
{
    const QByteArray full = *CalcHMAC(3, "key", 32, "data");
    // The shorter output is the front of the full one: bytes 0 to 15 of 32.
    EXPECT_EQ(*CalcHMAC(3, "key", 16, "data"), full.left(16));
    // 40 bytes asked of a 32-byte digest leave 8 to fill, and they go at the end.
    EXPECT_EQ(*CalcHMAC(3, "key", 40, "data"), full + QByteArray(8, '\0'));
    // An id without a hash shows as an empty optional here and as a null pointer from Create, so
    // callers have to test the result before using it.
    EXPECT_FALSE(CalcHMAC(8, "key", 32, "data"));
    EXPECT_FALSE(THash::Create(8));
}

TEST(LoginHash, EmptyMessagesGiveTheStandardDigests)
{
    struct Case
    {
        unsigned id;
        const char* hex;
        // Length in bytes of what DigestInfoPrefix() returns; the bytes themselves are not
        // compared. Id 7 has an empty prefix.
        int prefixSize;
    } cases[] = {
        {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709", 15},
        {1, "d41d8cd98f00b204e9800998ecf8427e", 18},
        {2, "9c1185a5c5e9fc54612808977ee8f548b2258d31", 15},
        {3, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 19},
        {4,
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14"
         "898b95b",
         19},
        {5,
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d28"
         "77eec2f63b931bd47417a81a538327af927da3e",
         19},
        {7, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(THash::Digest(c.id, QByteArray()).toHex(), QByteArray(c.hex)) << c.id;
        // Create's result is used without a null test, so a row may be added here just for an id
        // that Create knows.
        EXPECT_EQ(THash::Create(c.id)->DigestInfoPrefix().size(), c.prefixSize) << c.id;
    }
}
