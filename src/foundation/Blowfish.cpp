/*
 * Encrypts and decrypts byte arrays with Blowfish, block by block and independently of each other.
 * Both directions first build the key schedule, which also rejects unusable keys, then work in
 * place on a copy of the input. Encryption pads before the block loop and decryption checks and
 * removes that padding after it.
 */
#include "foundation/Blowfish.h"

#include <openssl/blowfish.h>

// The block functions are the low-level interface, which OpenSSL 3 marks deprecated: EVP offers
// Blowfish only through the legacy provider, which would have to be loaded for the whole process.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace Blowfish {

namespace {

constexpr int BlockSize = BF_BLOCK;
constexpr int MaxKeyBytes = 56;

bool makeSchedule(const QByteArray& key, BF_KEY& schedule)
{
    // BF_set_key reports no error itself, so the length is checked here and both functions return
    // nullopt on false.
    if (key.isEmpty() || key.size() > MaxKeyBytes)
        return false;
    BF_set_key(&schedule, static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(key.constData()));
    return true;
}

// The text must be a multiple of 8 bytes long, or the last step would run past its end. data()
// detaches a shared array, so DecryptEcb's input stays unchanged.
void runBlocks(QByteArray& text, const BF_KEY& schedule, int direction)
{
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    for (qsizetype at = 0; at < text.size(); at += BlockSize)
        BF_ecb_encrypt(bytes + at, bytes + at, &schedule, direction);
}

} // namespace

std::optional<QByteArray> EncryptEcb(const QByteArray& plain, const QByteArray& key)
{
    BF_KEY schedule;
    if (!makeSchedule(key, schedule))
        return std::nullopt;
    if (plain.isEmpty())
        return QByteArray();
    // Five bytes get three of value 3; eight bytes get eight of value 8.
    const int pad = BlockSize - static_cast<int>(plain.size() % BlockSize);
    QByteArray text = plain + QByteArray(pad, static_cast<char>(pad));
    runBlocks(text, schedule, BF_ENCRYPT);
    return text;
}

std::optional<QByteArray> DecryptEcb(const QByteArray& cipher, const QByteArray& key)
{
    BF_KEY schedule;
    if (!makeSchedule(key, schedule) || cipher.size() % BlockSize != 0)
        return std::nullopt;
    if (cipher.isEmpty())
        return QByteArray();
    QByteArray text = cipher;
    runBlocks(text, schedule, BF_DECRYPT);
    const int pad = static_cast<unsigned char>(text.back());
    // The range is tested first, so right() is asked for 1 to 8 bytes; a mismatch rejects the
    // whole text.
    if (pad < 1 || pad > BlockSize || text.right(pad) != QByteArray(pad, static_cast<char>(pad)))
        return std::nullopt;
    text.chop(pad);
    return text;
}

} // namespace Blowfish

#pragma GCC diagnostic pop
