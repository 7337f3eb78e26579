// A SoftHSM token in a temporary folder holding an RSA key and its self-signed certificate,
// whose subject names the company (common name) and its taxpayer id (serial number). The
// SoftHSM configuration points at it for as long as the object lives.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace KVTest {

class SoftToken
{
public:
    static constexpr char Module[] = "/usr/lib/softhsm/libsofthsm2.so";

    SoftToken(const QString& taxpayerId, const QString& pin);
    ~SoftToken();
    SoftToken(const SoftToken&) = delete;
    SoftToken& operator=(const SoftToken&) = delete;

    QString tokens() const { return dir.path() + "/tokens"; }
    QString certificateFile() const { return dir.path() + "/cert.pem"; }
    // The certificate as the token holds it (DER).
    QByteArray certificateDer() const;
    // Whether the signature (Base64) is the key's SHA-256 RSA signature of the data.
    bool verifies(const QByteArray& data, const QByteArray& signatureBase64) const;
    // Pulls the key: its token folder moves away.
    void pull() const;

    QTemporaryDir dir;
    bool ready = false;
};

} // namespace KVTest
