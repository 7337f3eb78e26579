// Shared pieces of the online-login tests: settings of the system configuration, answers and
// requests of the local login service, the service's RSA key.
#pragma once

#include "KVTestSupport.h"
#include "LocalHttpServer.h"

#include "login/f_OnlineLogin.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace OnlineTest {

// A failed ASSERT returns from this helper only; the calling test records the failure and goes on.
inline void setSysConfig(const QString& key, const QString& value)
{
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("SysCofig"), key, value));
}

// The status can be an error too, so a test can pair a JSON body with any HTTP result.
inline KVTest::HttpReply json(const QJsonObject& object, int status = 200)
{
    KVTest::HttpReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

inline KVTest::HttpReply text(const QByteArray& body, int status = 200)
{
    KVTest::HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Reads the query of the request target, not the body. Full decoding turns %2B and %3D back into
// the plus and equals signs that base64 values need. A missing name gives an empty string.
inline QString queryValue(const KVTest::HttpRequest& request, const char* name)
{
    return QUrlQuery(QUrl(QString::fromUtf8(request.target)).query())
        .queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// An RSA key of the test: the public half as the service hands it out, the private half to
// read what the client sent.
class TestRsaKey
{
public:
    // Each object generates a fresh key pair and owns it until the destructor frees it.
    TestRsaKey() : m_key(EVP_RSA_gen(2048)) {}
    ~TestRsaKey() { EVP_PKEY_free(m_key); }

    QString bareBase64PublicKey() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        // The pointer leads into the BIO's own buffer, so the text has to be copied into the
        // QString before BIO_free.
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QString pem = QString::fromLatin1(data, size);
        BIO_free(bio);
        // Without the marker lines and line breaks, one line of base64 remains, the form in which
        // the service's pk field carries the key.
        pem.remove(QLatin1String("-----BEGIN PUBLIC KEY-----"));
        pem.remove(QLatin1String("-----END PUBLIC KEY-----"));
        return pem.remove(u'\n');
    }

    // Gives an empty array when decryption fails, so a wrongly encrypted value shows up as a
    // failed comparison in the test.
    QByteArray decrypt(const QString& base64) const
    {
        const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_key, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        // Has to match the padding the client encrypts with, or no value could be read back.
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        // A 2048-bit key works on blocks of 256 bytes, so 512 leaves room to spare. The length
        // goes in as the buffer's capacity and comes out as the size of the plain text, to which
        // the result is cut.
        QByteArray plain(512, '\0');
        size_t length = size_t(plain.size());
        const bool ok =
            EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                             reinterpret_cast<const unsigned char*>(cipher.constData()),
                             size_t(cipher.size())) > 0;
        EVP_PKEY_CTX_free(ctx);
        return ok ? plain.left(qsizetype(length)) : QByteArray();
    }

private:
    EVP_PKEY* m_key;
};

} // namespace OnlineTest
