// Message digests by numeric algorithm id and HMAC over them (RFC 2104), on OpenSSL.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_md_ctx_st;
struct evp_md_st;

// Ids: 0 SHA-1, 1 MD5, 2 RIPEMD-160, 3 SHA-256, 4 SHA-384, 5 SHA-512, 6 MD2, 7 SHA-224.
class THash
{
public:
    // None for an unknown id or an algorithm this machine's OpenSSL does not offer (MD2).
    static std::unique_ptr<THash> Create(unsigned id);

    ~THash();
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    unsigned AlgorithmId() const { return m_id; }
    int DigestSize() const;
    int BlockSize() const;
    // The DER DigestInfo header that precedes the digest in a PKCS #1 signature (empty for
    // SHA-224, which has none here).
    QByteArray DigestInfoPrefix() const;

    void Init();
    void Update(const QByteArray& data);
    // The digest; the object must be initialised again before further use.
    QByteArray Final();

    static QByteArray Digest(unsigned id, const QByteArray& data);

private:
    THash(unsigned id, const evp_md_st* md);

    unsigned m_id;
    const evp_md_st* m_md;
    evp_md_ctx_st* m_ctx;
};

// `outLen` bytes of HMAC of data under key with the hash of `id`: cut when shorter than the
// digest, padded with zero bytes when longer. None when the algorithm is not supported.
[[nodiscard]] std::optional<QByteArray> CalcHMAC(unsigned id, const QByteArray& key, int outLen,
                                                 const QByteArray& data);
