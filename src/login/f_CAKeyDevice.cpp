/*
 * Reads the certificate, serial number and random data of a PKCS #11 token, checks or changes its
 * PIN and signs with its private key. The constructor loads the module and fetches its function
 * table. After that each operation puts a Session on the stack, which initialises the module,
 * picks a token and finalises in its destructor, so early returns clean up as well. Failures to
 * initialise, open or log in go from Session into the device's m_errMsg; a success leaves the
 * older text there.
 */
#include "login/f_CAKeyDevice.h"

#include <QByteArray>
#include <QFile>

#include <openssl/x509.h>

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <vector>

namespace {

CK_FUNCTION_LIST* functionsOf(void* functions)
{
    return static_cast<CK_FUNCTION_LIST*>(functions);
}

// The code is shown in hexadecimal, as the PKCS #11 headers list it: rv 50 in step C_Login gives
// "C_Login 失败(CKR 0x32)".
QString ckrText(const char* step, CK_RV rv)
{
    return QStringLiteral("%1 失败(CKR 0x%2)").arg(QLatin1String(step)).arg(rv, 0, 16);
}

QString subjectEntry(X509* certificate, int nid)
{
    // The name is owned by the certificate and must not be freed here. The search from -1 begins
    // at the first entry, so the first of several entries with this nid wins.
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0)
        return {};
    // The text is copied before the buffer that OpenSSL allocated is released.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

} // namespace

// An initialised module with a session on the first initialised token; finalised on exit.
struct TCAKeyDevice::Session
{
    explicit Session(TCAKeyDevice& device) : device(device), f(functionsOf(device.m_functions))
    {
        if (!f) {
            device.m_errMsg = QStringLiteral("未能加载CA设备驱动。");
            return;
        }
        // No mutex callbacks are supplied; the flag lets the module lock with the primitives of
        // the operating system.
        CK_C_INITIALIZE_ARGS args{};
        args.flags = CKF_OS_LOCKING_OK;
        const CK_RV rv = f->C_Initialize(&args);
        if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
            device.m_errMsg = ckrText("C_Initialize", rv);
            // A null f keeps the destructor from finalising a module that was not initialised
            // here. hasToken stays false as well, so code that tests it first never reaches the
            // null table.
            f = nullptr;
            return;
        }
        // The call without a buffer only yields the number of slots that hold a token. The second
        // call fills the list and sets count to what it wrote; if it fails, no token is taken.
        CK_ULONG count = 0;
        f->C_GetSlotList(CK_TRUE, nullptr, &count);
        std::vector<CK_SLOT_ID> slotIds(count);
        if (count && f->C_GetSlotList(CK_TRUE, slotIds.data(), &count) == CKR_OK) {
            for (CK_ULONG i = 0; i < count && !hasToken; ++i) {
                CK_TOKEN_INFO info{};
                // Tokens that were never initialised are passed over: with a blank one in the
                // first slot and an initialised one in the second, the second is used.
                if (f->C_GetTokenInfo(slotIds[i], &info) == CKR_OK &&
                    (info.flags & CKF_TOKEN_INITIALIZED)) {
                    slot = slotIds[i];
                    hasToken = true;
                }
            }
        }
        if (!hasToken)
            device.m_errMsg = QStringLiteral("未检测到CA设备，请插入CA。");
    }
    ~Session()
    {
        if (!f)
            return;
        // Zero is the invalid handle, so it marks a session that was never opened. Closing the
        // only session also ends a login, which covers the paths that return without C_Logout.
        if (session)
            f->C_CloseSession(session);
        f->C_Finalize(nullptr);
    }

    bool open()
    {
        // The constructor has already stored the message for this case.
        if (!hasToken)
            return false;
        // C_SetPIN needs a read/write session; the other operations share the same kind.
        const CK_RV rv =
            f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
        if (rv != CKR_OK)
            device.m_errMsg = ckrText("C_OpenSession", rv);
        return rv == CKR_OK;
    }

    bool login(const QString& pin)
    {
        // C_Login takes a writable pointer, so the PIN goes through a private copy, which is
        // overwritten before the result is examined.
        QByteArray bytes = pin.toUtf8();
        const CK_RV rv = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(bytes.data()),
                                    bytes.size());
        bytes.fill('\0');
        if (rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LEN_RANGE)
            device.m_errMsg = QStringLiteral("CA口令错误，请重新输入。");
        else if (rv == CKR_PIN_LOCKED)
            device.m_errMsg = QStringLiteral("CA口令已锁定。");
        else if (rv != CKR_OK)
            device.m_errMsg = ckrText("C_Login", rv);
        return rv == CKR_OK;
    }

    // The first object of the class on the token.
    CK_OBJECT_HANDLE find(CK_OBJECT_CLASS objectClass)
    {
        // The template points at the by-value parameter, which lives until the search has ended.
        CK_ATTRIBUTE wanted{CKA_CLASS, &objectClass, sizeof(objectClass)};
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        CK_ULONG found = 0;
        // If C_FindObjects fails, found stays 0 and the result is the invalid handle.
        // C_FindObjectsFinal has to follow a successful init, or the session would refuse the next
        // search.
        if (f->C_FindObjectsInit(session, &wanted, 1) == CKR_OK) {
            f->C_FindObjects(session, &object, 1, &found);
            f->C_FindObjectsFinal(session);
        }
        return found ? object : CK_INVALID_HANDLE;
    }

    TCAKeyDevice& device;
    CK_FUNCTION_LIST* f;
    CK_SLOT_ID slot = 0;
    bool hasToken = false;
    CK_SESSION_HANDLE session = 0;
};

TCAKeyDevice::TCAKeyDevice(const QString& modulePath)
{
    // A bare library name is looked up by dlopen along its search path, while a name with a slash
    // is taken as a path. A failed load sets no message here; m_functions stays null and the next
    // Session reports it.
    m_library = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        return;
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(m_library, "C_GetFunctionList"));
    CK_FUNCTION_LIST* list = nullptr;
    if (getList && getList(&list) == CKR_OK)
        m_functions = list;
}

TCAKeyDevice::~TCAKeyDevice()
{
    // m_functions points into the library, so it is dead from here on.
    if (m_library)
        dlclose(m_library);
}

bool TCAKeyDevice::KeyPresent()
{
    // The temporary Session lives to the end of this statement: hasToken is read first, then the
    // module is finalised.
    return Session(*this).hasToken;
}

QString TCAKeyDevice::TokenSerial()
{
    Session s(*this);
    // Token information is asked by slot, so no session is opened. hasToken is tested first
    // because s.f may be null without it.
    CK_TOKEN_INFO info{};
    if (!s.hasToken || s.f->C_GetTokenInfo(s.slot, &info) != CKR_OK)
        return {};
    // A blank-padded field of fixed width.
    return QString::fromLatin1(reinterpret_cast<const char*>(info.serialNumber),
                               sizeof info.serialNumber)
        .trimmed();
}

QByteArray TCAKeyDevice::CertificateDer()
{
    Session s(*this);
    if (!s.open())
        return {};
    const CK_OBJECT_HANDLE object = s.find(CKO_CERTIFICATE);
    // With a null pValue the first call only stores the needed length in ulValueLen; the second
    // call reads that same length as the capacity of the buffer.
    CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
    if (object == CK_INVALID_HANDLE ||
        s.f->C_GetAttributeValue(s.session, object, &value, 1) != CKR_OK) {
        m_errMsg = QStringLiteral("CA设备中没有证书。");
        return {};
    }
    QByteArray der(qsizetype(value.ulValueLen), Qt::Uninitialized);
    value.pValue = der.data();
    if (s.f->C_GetAttributeValue(s.session, object, &value, 1) != CKR_OK) {
        m_errMsg = QStringLiteral("CA证书无法读取。");
        return {};
    }
    return der;
}

QString TCAKeyDevice::CertificateField(Field field)
{
    const QByteArray der = CertificateDer();
    if (der.isEmpty())
        return {};
    // d2i_X509 moves the pointer it is given past the parsed bytes, hence a separate cursor.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    X509* certificate = d2i_X509(nullptr, &cursor, long(der.size()));
    if (!certificate) {
        m_errMsg = QStringLiteral("CA证书无法读取。");
        return {};
    }
    QString text;
    if (field == SerialNumber) {
        // BN_bn2hex writes upper-case digits, two to a byte: serial 2748 becomes "0ABC". Both the
        // number and the text are allocated and released here.
        BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
        char* hex = BN_bn2hex(serial);
        text = QString::fromLatin1(hex);
        OPENSSL_free(hex);
        BN_free(serial);
    } else {
        // NID_serialNumber is an entry of the subject, unrelated to the certificate's own serial
        // number read above.
        text = subjectEntry(certificate, field == TaxpayerName ? NID_commonName : NID_serialNumber);
    }
    X509_free(certificate);
    return text;
}

bool TCAKeyDevice::VerifyPin(const QString& pin)
{
    Session s(*this);
    // The login ends with the Session, so nothing stays unlocked and SignChallenge has to be given
    // the PIN again.
    return s.open() && s.login(pin);
}

bool TCAKeyDevice::ChangePin(const QString& oldPin, const QString& newPin)
{
    Session s(*this);
    // Logging in first gives a wrong old PIN its own message, apart from a new PIN that the token
    // refuses below.
    if (!s.open() || !s.login(oldPin))
        return false;
    QByteArray oldBytes = oldPin.toUtf8();
    QByteArray newBytes = newPin.toUtf8();
    const CK_RV rv = s.f->C_SetPIN(
        s.session, reinterpret_cast<CK_UTF8CHAR*>(oldBytes.data()), CK_ULONG(oldBytes.size()),
        reinterpret_cast<CK_UTF8CHAR*>(newBytes.data()), CK_ULONG(newBytes.size()));
    oldBytes.fill('\0');
    newBytes.fill('\0');
    s.f->C_Logout(s.session);
    if (rv == CKR_PIN_LEN_RANGE || rv == CKR_PIN_INVALID)
        m_errMsg = QStringLiteral("新的CA口令不符合设备的要求。");
    else if (rv != CKR_OK)
        m_errMsg = ckrText("C_SetPIN", rv);
    return rv == CKR_OK;
}

QString TCAKeyDevice::RandomData()
{
    Session s(*this);
    if (!s.open())
        return {};
    // 16 random bytes become 32 hexadecimal digits. No login is requested for this.
    QByteArray random(16, '\0');
    const CK_RV rv = s.f->C_GenerateRandom(s.session, reinterpret_cast<CK_BYTE*>(random.data()),
                                           CK_ULONG(random.size()));
    if (rv != CKR_OK) {
        m_errMsg = ckrText("C_GenerateRandom", rv);
        return {};
    }
    return QString::fromLatin1(random.toHex());
}

QString TCAKeyDevice::SignChallenge(const QString& pin, const QString& challenge)
{
    Session s(*this);
    if (!s.open() || !s.login(pin))
        return {};
    // Private objects are visible only after the login, so the search cannot come earlier.
    const CK_OBJECT_HANDLE key = s.find(CKO_PRIVATE_KEY);
    if (key == CK_INVALID_HANDLE) {
        m_errMsg = QStringLiteral("CA设备中没有私钥。");
        return {};
    }
    // This mechanism hashes inside the token, so the challenge is passed as plain UTF-8 and not as
    // a digest.
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    QByteArray data = challenge.toUtf8();
    CK_ULONG length = 0;
    CK_RV rv = s.f->C_SignInit(s.session, &mechanism, key);
    // Asking for the length with a null buffer does not end the signing operation, so the second
    // C_Sign continues it without another C_SignInit.
    if (rv == CKR_OK)
        rv = s.f->C_Sign(s.session, reinterpret_cast<CK_BYTE*>(data.data()), CK_ULONG(data.size()),
                         nullptr, &length);
    QByteArray signature(qsizetype(length), '\0');
    if (rv == CKR_OK)
        rv = s.f->C_Sign(s.session, reinterpret_cast<CK_BYTE*>(data.data()), CK_ULONG(data.size()),
                         reinterpret_cast<CK_BYTE*>(signature.data()), &length);
    s.f->C_Logout(s.session);
    if (rv != CKR_OK) {
        m_errMsg = ckrText("C_Sign", rv);
        return {};
    }
    // The second call may report fewer bytes than the first announced, so the surplus is cut off.
    // A 2048-bit key gives 256 bytes, which is 344 Base64 characters.
    return QString::fromLatin1(signature.left(qsizetype(length)).toBase64());
}
