#include "SoftToken.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace KVTest {
namespace {

bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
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
    qputenv("SOFTHSM2_CONF", QFile::encodeName(root + "/softhsm2.conf"));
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

void SoftToken::pull() const
{
    QDir().rename(tokens(), dir.path() + "/pulled");
    QDir().mkpath(tokens());
}

} // namespace KVTest
