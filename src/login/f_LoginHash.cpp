/*
 * Maps small numeric ids to OpenSSL digests and computes plain hashes and HMACs with them. An
 * object comes out of the factory already initialised, takes any number of updates and yields its
 * digest once, after which it has to be initialised again. The HMAC function runs one such object
 * through two passes, the inner and the outer, and fits the result to the requested length.
 */
#include "login/f_LoginHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

namespace {

// Ids without a case, 6 among them, give null, which Create turns into "no hash". The returned
// descriptors belong to OpenSSL and are not freed here.
const evp_md_st* digestOf(unsigned id)
{
    switch (id) {
    case 0:
        return EVP_sha1();
    case 1:
        return EVP_md5();
    case 2:
        return EVP_ripemd160();
    case 3:
        return EVP_sha256();
    case 4:
        return EVP_sha384();
    case 5:
        return EVP_sha512();
    case 7:
        return EVP_sha224();
    default:
        return nullptr;
    }
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

std::unique_ptr<THash> THash::Create(unsigned id)
{
    const evp_md_st* md = digestOf(id);
    if (!md)
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<THash> hash(new THash(id, md));
    if (!hash->m_ctx)
        return nullptr;
    hash->Init();
    return hash;
}

THash::THash(unsigned id, const evp_md_st* md) : m_id(id), m_md(md), m_ctx(EVP_MD_CTX_new()) {}

THash::~THash()
{
    EVP_MD_CTX_free(m_ctx);
}

int THash::DigestSize() const
{
    return EVP_MD_get_size(m_md);
}

int THash::BlockSize() const
{
    return EVP_MD_get_block_size(m_md);
}

QByteArray THash::DigestInfoPrefix() const
{
    switch (m_id) {
    case 0:
        return hex("3021300906052b0e03021a05000414");
    case 1:
        return hex("3020300c06082a864886f70d020505000410");
    case 2:
        return hex("3021300906052b2403020105000414");
    case 3:
        return hex("3031300d060960864801650304020105000420");
    case 4:
        return hex("3041300d060960864801650304020205000430");
    case 5:
        return hex("3051300d060960864801650304020305000440");
    default:
        return {};
    }
}

void THash::Init()
{
    EVP_DigestInit_ex(m_ctx, m_md, nullptr);
}

void THash::Update(const QByteArray& data)
{
    EVP_DigestUpdate(m_ctx, data.constData(), size_t(data.size()));
}

// The buffer is sized for the full digest and then cut to the length OpenSSL reports as written.
QByteArray THash::Final()
{
    QByteArray digest(DigestSize(), Qt::Uninitialized);
    unsigned length = 0;
    EVP_DigestFinal_ex(m_ctx, reinterpret_cast<unsigned char*>(digest.data()), &length);
    return digest.left(int(length));
}

QByteArray THash::Digest(unsigned id, const QByteArray& data)
{
    const std::unique_ptr<THash> hash = Create(id);
    if (!hash)
        return {};
    hash->Update(data);
    return hash->Final();
}

std::optional<QByteArray> CalcHMAC(unsigned id, const QByteArray& key, int outLen,
                                   const QByteArray& data)
{
    const std::unique_ptr<THash> hash = THash::Create(id);
    if (!hash || outLen < 0)
        return std::nullopt;
    // The block size is 128 bytes for SHA-384 and SHA-512 and 64 for the other ids, so the
    // 128-byte pads hold the largest. A digest with bigger blocks would need bigger arrays.
    const int block = hash->BlockSize();
    // Both pads hold the key (or its digest when longer than a block); wiped on every exit.
    std::array<unsigned char, 128> innerPad{};
    std::array<unsigned char, 128> outerPad{};
    // With SHA-1, an 80-byte key is replaced by its 20-byte digest, while a 64-byte key is used as
    // it is. Shorter keys stay zero-filled up to the block.
    const QByteArray effectiveKey = key.size() > block ? THash::Digest(id, key) : key;
    std::copy(effectiveKey.begin(), effectiveKey.end(), innerPad.begin());
    outerPad = innerPad;
    for (int i = 0; i < block; ++i) {
        innerPad[size_t(i)] ^= 0x36;
        outerPad[size_t(i)] ^= 0x5C;
    }
    // fromRawData does not copy, so the pad has to stay alive and unchanged during the call.
    hash->Update(QByteArray::fromRawData(reinterpret_cast<const char*>(innerPad.data()), block));
    hash->Update(data);
    const QByteArray inner = hash->Final();
    hash->Init();
    hash->Update(QByteArray::fromRawData(reinterpret_cast<const char*>(outerPad.data()), block));
    hash->Update(inner);
    const QByteArray mac = hash->Final();
    OPENSSL_cleanse(innerPad.data(), innerPad.size());
    OPENSSL_cleanse(outerPad.data(), outerPad.size());
    // For a 20-byte digest, outLen 10 keeps the first 10 bytes, and outLen 24 leaves four zero
    // bytes at the end.
    QByteArray out(outLen, '\0');
    std::copy_n(mac.begin(), std::min<qsizetype>(outLen, mac.size()), out.begin());
    return out;
}
