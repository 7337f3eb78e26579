// The check that lets a page of a server signed by a private authority load: certificates of the
// local test servers against files of authorities, with the hosts they name and do not name.
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "container/browser/f_TrustedAuthority.h"

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using KVTest::LocalHttpServer;

// Checks whether a certificate chain is accepted for a host on the strength of a PEM file of extra
// authorities. The certificates come from local HTTPS servers or are made on the spot with the
// openssl program; both helpers read a PEM file back and give its first certificate as DER, or an
// empty array if it holds none. One table then combines chains, hosts and authority files and
// states for each combination whether it is taken.
QByteArray derOf(const LocalHttpServer& server)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(server.certificateFile());
    return certs.isEmpty() ? QByteArray() : certs.first().toDer();
}

// A self-signed certificate for 127.0.0.1 made by the openssl program, fit for the usage given
// ("serverAuth", "clientAuth"): the PEM file; its DER in `der`.
QString certificateFor(const QTemporaryDir& folder, const QString& usage, QByteArray& der)
{
    // The usage is part of both file names, so the two certificates made in the same folder do not
    // overwrite each other.
    const QString pem = folder.filePath(usage + QStringLiteral(".pem"));
    QProcess openssl;
    // Being self-signed and marked as an authority, the certificate can serve as its own authority
    // file. Host and authority are thus in order for either usage, and only the extended key usage
    // can decide. "-nodes" leaves the key unencrypted, so openssl asks for no passphrase.
    openssl.start(QStringLiteral("openssl"), {"req",
                                              "-x509",
                                              "-newkey",
                                              "ec",
                                              "-pkeyopt",
                                              "ec_paramgen_curve:P-256",
                                              "-nodes",
                                              "-keyout",
                                              folder.filePath(usage + QStringLiteral(".key")),
                                              "-out",
                                              pem,
                                              "-days",
                                              "2",
                                              "-subj",
                                              "/CN=127.0.0.1",
                                              "-addext",
                                              "basicConstraints=critical,CA:TRUE",
                                              "-addext",
                                              "subjectAltName=IP:127.0.0.1",
                                              "-addext",
                                              "extendedKeyUsage=" + usage});
    // Also false when the program could not be started at all. The failure is recorded and the
    // function goes on, returning an empty `der` if no certificate was written.
    EXPECT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(pem);
    der = certs.isEmpty() ? QByteArray() : certs.first().toDer();
    return pem;
}

TEST(TrustedAuthority, OnlyAChainOfTheFilesAuthoritiesForTheHostItNamesIsTaken)
{
    const LocalHttpServer server(LocalHttpServer::Scheme::Https);
    const LocalHttpServer other(LocalHttpServer::Scheme::Https);
    const LocalHttpServer named(LocalHttpServer::Scheme::Https, QStringLiteral("app.example"));
    QTemporaryDir folder;
    const QString both = folder.filePath(QStringLiteral("both.pem"));
    // The authority looked for comes second, so the check has to read past the first certificate
    // of the file.
    ASSERT_TRUE(KVTest::writeFile(both, KVTest::readFile(other.certificateFile()) +
                                            KVTest::readFile(server.certificateFile())));
    const QString notPem = folder.filePath(QStringLiteral("not.pem"));
    // The block has a beginning but no end line, so the file exists and looks like PEM yet yields
    // no certificate.
    ASSERT_TRUE(KVTest::writeFile(notPem, "-----BEGIN CERTIFICATE-----\nAAAA\n"));
    const QByteArray serverDer = derOf(server);
    // With an empty certificate the rows that expect a refusal would pass for the wrong reason, so
    // the test stops here.
    ASSERT_FALSE(serverDer.isEmpty());
    QByteArray forServersDer, forClientsDer;
    const QString forServers = certificateFor(folder, QStringLiteral("serverAuth"), forServersDer);
    const QString forClients = certificateFor(folder, QStringLiteral("clientAuth"), forClientsDer);

    struct Case
    {
        const char* what;
        QByteArrayList chain;
        QString host;
        QString file;
        bool taken;
    };
    const Case cases[] = {
        {"its authority alone", {serverDer}, "127.0.0.1", server.certificateFile(), true},
        {"its authority among others", {serverDer}, "127.0.0.1", both, true},
        {"the name it holds", {serverDer}, "localhost", both, true},
        {"a name of its own", {derOf(named)}, "app.example", named.certificateFile(), true},
        {"another authority", {serverDer}, "127.0.0.1", other.certificateFile(), false},
        {"another host's address", {serverDer}, "127.0.0.2", both, false},
        {"another host's name", {derOf(named)}, "127.0.0.1", named.certificateFile(), false},
        {"no file set", {serverDer}, "127.0.0.1", QString(), false},
        {"a missing file", {serverDer}, "127.0.0.1", folder.filePath("none.pem"), false},
        {"a file of no certificates", {serverDer}, "127.0.0.1", notPem, false},
        {"no chain", {}, "127.0.0.1", both, false},
        {"a chain that is no certificate",
         {QByteArray("\x30\x03\x02\x01\x01")},
         "127.0.0.1",
         both,
         false},
        {"no host", {serverDer}, QString(), both, false},
        {"a certificate for servers", {forServersDer}, "127.0.0.1", forServers, true},
        {"a certificate for clients only", {forClientsDer}, "127.0.0.1", forClients, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrustedAuthority::ChainLeadsToExtraAuthority(c.chain, c.host, c.file), c.taken)
            << c.what;
}

} // namespace
