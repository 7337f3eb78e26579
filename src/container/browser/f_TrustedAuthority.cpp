#include "container/browser/f_TrustedAuthority.h"

#include <QFile>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <vector>

namespace TrustedAuthority {

namespace {

struct X509Free
{
    void operator()(X509* cert) const { X509_free(cert); }
};
struct StoreFree
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree
{
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct StackFree
{
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

std::unique_ptr<X509, X509Free> fromDer(const QByteArray& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &bytes, long(der.size())));
}

// The certificates of a PEM file; none when the file cannot be read.
std::vector<std::unique_ptr<X509, X509Free>> readAuthorities(const QString& file)
{
    std::vector<std::unique_ptr<X509, X509Free>> authorities;
    const std::unique_ptr<BIO, BioFree> input(
        BIO_new_file(QFile::encodeName(file).constData(), "r"));
    if (!input)
        return authorities;
    while (X509* cert = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr))
        authorities.emplace_back(cert);
    ERR_clear_error(); // the end of the file reads as an error
    return authorities;
}

// Whether the server's certificate, with the ones it sent, leads to the authority and is valid
// for the host now, fit for a server.
bool verifiedBy(X509* authority, X509* server, STACK_OF(X509) * sent, const QString& host)
{
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_add_cert(store.get(), authority) != 1)
        return false;
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), server, sent) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    if (X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER) != 1)
        return false;
    const QByteArray name = host.toUtf8();
    // An address is matched against the certificate's addresses, a name against its names.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}

} // namespace

bool ChainLeadsToExtraAuthority(const QByteArrayList& derChain, const QString& host,
                                const QString& caFile)
{
    if (derChain.isEmpty() || host.isEmpty() || caFile.isEmpty())
        return false;
    const std::unique_ptr<X509, X509Free> server = fromDer(derChain.first());
    std::unique_ptr<STACK_OF(X509), StackFree> sent(sk_X509_new_null());
    if (!server || !sent)
        return false;
    for (qsizetype i = 1; i < derChain.size(); ++i) {
        std::unique_ptr<X509, X509Free> cert = fromDer(derChain[i]);
        if (!cert || sk_X509_push(sent.get(), cert.get()) == 0)
            return false;
        (void)cert.release(); // the stack owns it now
    }
    // Each authority of the file on its own: two authorities may bear the same name, and a store
    // of both would offer only the first as the issuer of a certificate with that name.
    for (const std::unique_ptr<X509, X509Free>& authority : readAuthorities(caFile))
        if (verifiedBy(authority.get(), server.get(), sent.get(), host))
            return true;
    return false;
}

void TrustExtraAuthorities(QWebEnginePage* page, std::function<QString()> caFile)
{
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [caFile = std::move(caFile)](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError answer = error;
                         if (answer.type() !=
                                 QWebEngineCertificateError::CertificateAuthorityInvalid ||
                             !answer.isOverridable()) {
                             answer.rejectCertificate();
                             return;
                         }
                         QByteArrayList chain;
                         for (const QSslCertificate& cert : answer.certificateChain())
                             chain << cert.toDer();
                         if (ChainLeadsToExtraAuthority(chain, answer.url().host(), caFile()))
                             answer.acceptCertificate();
                         else
                             answer.rejectCertificate();
                     });
}

} // namespace TrustedAuthority
