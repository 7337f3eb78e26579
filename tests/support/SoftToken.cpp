/*
 * Builds a software token by running command line tools in a temporary folder, and checks
 * signatures against the certificate made there. The constructor writes the configuration, exports
 * its path and runs the tools in sequence; the outcome is left in the ready flag. The
 * configuration variable belongs to the whole process, so the object constructed last decides
 * which token is seen.
 */
#include "SoftToken.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace KVTest {
namespace {

bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A program that cannot start, runs over 30 seconds, crashes or exits with a code other than 0
    // counts as failed.
    const bool ok = process.waitForFinished(30000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
    return ok;
}

} // namespace

SoftToken::SoftToken(const QString& taxpayerId, const QString& pin)
{
    const QString root = dir.path();
    QDir().mkpath(tokens());
    writeFile(root + "/softhsm2.conf", "directories.tokendir = " + tokens().toUtf8() +
                                           "\nobjectstore.backend = file\nlog.level = ERROR\n");
    // Set before the tools run, since child processes inherit the environment.
    qputenv("SOFTHSM2_CONF", QFile::encodeName(root + "/softhsm2.conf"));
    // Each step needs files or the token from earlier ones, so the chain stops at the first
    // failure. Key and certificate are stored under the same id, 01, which lets a PKCS#11 client
    // pair them.
    ready =
        run("softhsm2-util",
            {"--init-token", "--free", "--label", "KVCA", "--pin", pin, "--so-pin", "654321"},
            root) &&
        run("openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
             "cert.pem", "-days", "30", "-utf8", "-set_serial", "0xABCDEF12", "-subj",
             QStringLiteral("/CN=测试公司/serialNumber=") + taxpayerId},
            root) &&
        run("openssl", {"x509", "-in", "cert.pem", "-outform", "DER", "-out", "cert.der"}, root) &&
        run("softhsm2-util",
            {"--import", "key.pem", "--token", "KVCA", "--label", "key", "--id", "01", "--pin",
             pin},
            root) &&
        run("pkcs11-tool",
            {"--module", Module, "--token-label", "KVCA", "--login", "--pin", pin, "--write-object",
             "cert.der", "--type", "cert", "--id", "01"},
            root);
}

SoftToken::~SoftToken()
{
    qunsetenv("SOFTHSM2_CONF");
}

QByteArray SoftToken::certificateDer() const
{
    return readFile(dir.path() + "/cert.der");
}

// The public key comes from the PEM file, not the token, so this still works after pull().
bool SoftToken::verifies(const QByteArray& data, const QByteArray& signatureBase64) const
{
    FILE* file = fopen(QFile::encodeName(certificateFile()).constData(), "r");
    if (!file)
        return false;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    fclose(file);
    if (!certificate)
        return false;
    EVP_PKEY* key = X509_get_pubkey(certificate);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const QByteArray signature = QByteArray::fromBase64(signatureBase64);
    // Only 1 means a match; OpenSSL reports a mismatch or an error with other values.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                         size_t(signature.size()),
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    // X509_get_pubkey returned a reference of its own, released apart from the certificate.
    EVP_PKEY_free(key);
    X509_free(certificate);
    return ok;
}

void SoftToken::pull() const
{
    QDir().rename(tokens(), dir.path() + "/pulled");
    // The configured token directory must still exist, now empty, so that SoftHSM finds no token
    // rather than no directory.
    QDir().mkpath(tokens());
}

} // namespace KVTest
