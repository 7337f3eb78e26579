// The CA key reached through a PKCS #11 module. Every operation loads the module's state
// afresh (initialise, work, finalise), so a key pulled or plugged between calls is seen; the
// caller serialises the calls.
#pragma once

#include <QString>

class TCAKeyDevice
{
public:
    // Certificate fields by kind.
    enum Field { SerialNumber = 1, TaxpayerName = 27, TaxpayerId = 71 };

    // `modulePath`: the PKCS #11 module (a path or a library name).
    explicit TCAKeyDevice(const QString& modulePath);
    ~TCAKeyDevice();
    TCAKeyDevice(const TCAKeyDevice&) = delete;
    TCAKeyDevice& operator=(const TCAKeyDevice&) = delete;

    // After any call that failed: what went wrong.
    QString ErrMsg() const { return m_errMsg; }

    // An initialised token is in a slot.
    bool KeyPresent();
    // The token's serial number (the key's IC number); empty without a token.
    QString TokenSerial();
    // The certificate's serial number (hexadecimal), the taxpayer name (subject common name)
    // or the taxpayer id (subject serial number); empty on failure.
    QString CertificateField(Field field);
    // The key's certificate (DER); empty on failure.
    QByteArray CertificateDer();
    [[nodiscard]] bool VerifyPin(const QString& pin);
    // Replaces the user PIN; the old one must be right.
    [[nodiscard]] bool ChangePin(const QString& oldPin, const QString& newPin);
    // Random check data of the key as hexadecimal text; empty on failure.
    QString RandomData();
    // Base64 of the key's SHA-256 RSA PKCS #1 signature of the challenge; empty on failure.
    QString SignChallenge(const QString& pin, const QString& challenge);

private:
    struct Session;

    void* m_library = nullptr;
    void* m_functions = nullptr;
    QString m_errMsg;
};
