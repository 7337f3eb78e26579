#include "foundation/f_RegCrypt.h"

#include "foundation/CipherSettings.h"
#include "platform/KVRegistry.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"

#include <QtEndian>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace f_RegCrypt {

namespace {

constexpr int KeyLength = 24;
constexpr int VectorLength = 16;

// Marks a value enciphered under the user's key. Without it a value could not be told from an
// older one: one in about 256 ciphertexts deciphers with valid padding under the wrong key.
const QByteArray UserKeyMark = QByteArrayLiteral("KVu1");

enum class Direction { Encrypt, Decrypt };

struct CipherKey
{
    QByteArray key;    // KeyLength bytes
    QByteArray vector; // VectorLength bytes
};

// The key of the values written now: derived from the user's own random secret, which lives
// beside the user's registry store, so every installation of the user reads the same values.
std::optional<CipherKey> userKey()
{
    const QByteArray key = KVRuntime::Secrets::UserKey(QStringLiteral("RegCrypt.Key"));
    const QByteArray vector = KVRuntime::Secrets::UserKey(QStringLiteral("RegCrypt.Vector"));
    if (key.size() < KeyLength || vector.size() < VectorLength)
        return std::nullopt;
    return CipherKey{key.left(KeyLength), vector.left(VectorLength)};
}

// The key values were written with before the user had a secret: one byte of the settings
// fills the key, another the 8-byte vector, doubled to AES's 16.
CipherKey settingsKey()
{
    const QByteArray vector(VectorLength / 2, char(CipherSettings::RegistryIVByte()));
    return {QByteArray(KeyLength, char(CipherSettings::RegistryKeyByte())), vector + vector};
}

// The block cipher behind the values.
bool cipherBlock(Direction direction, const CipherKey& cipherKey, const QByteArray& input,
                 QByteArray& output)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(cipherKey.key.constData());
    const auto* vectorBytes = reinterpret_cast<const unsigned char*>(cipherKey.vector.constData());
    if (!context || !EVP_CipherInit_ex(context.get(), EVP_aes_192_cbc(), nullptr, keyBytes,
                                       vectorBytes, direction == Direction::Encrypt ? 1 : 0))
        return false;

    QByteArray result(input.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    int length = 0;
    int finalLength = 0;
    if (!EVP_CipherUpdate(context.get(), out, &length,
                          reinterpret_cast<const unsigned char*>(input.constData()),
                          int(input.size())) ||
        !EVP_CipherFinal_ex(context.get(), out + length, &finalLength))
        return false;
    result.truncate(length + finalLength);
    // Results are handed on in a working buffer of fixed size.
    if (result.size() > WorkBufferSize)
        return false;
    output = result;
    return true;
}

// Enciphers under the user's key; false when the key cannot be had or enciphering fails.
bool encipher(const QByteArray& plain, QByteArray& cipher)
{
    const std::optional<CipherKey> key = userKey();
    return key && cipherBlock(Direction::Encrypt, *key, plain, cipher);
}

// Writes a value enciphered under the user's key, with its mark.
bool writeCipher(const QString& subKey, const QString& valueName, const QByteArray& cipher)
{
    return KVRegistry::writeBinary(KVRegistry::Root::CurrentUser, RegistryKey(subKey), valueName,
                                   UserKeyMark + cipher);
}

int storeEnciphered(const QString& subKey, const QString& valueName, const QByteArray& plain)
{
    if (plain.size() > WorkBufferSize)
        return -1;
    QByteArray cipher;
    if (!encipher(plain, cipher))
        return -1;
    return writeCipher(subKey, valueName, cipher) ? 0 : -1;
}

// Reads and deciphers a value: 0 with plain set, -1 or -2 as the getters answer.
int loadDeciphered(const QString& subKey, const QString& valueName, int readBufferSize,
                   QByteArray& plain)
{
    const QString key = RegistryKey(subKey);
    if (!KVRegistry::createKey(KVRegistry::Root::CurrentUser, key))
        return -2;
    QByteArray cipher;
    switch (KVRegistry::readBinary(KVRegistry::Root::CurrentUser, key, valueName, cipher)) {
    case KVRegistry::ReadStatus::Ok:
        if (cipher.size() - (cipher.startsWith(UserKeyMark) ? UserKeyMark.size() : 0) >
            readBufferSize)
            return -2;
        break;
    case KVRegistry::ReadStatus::Missing:
        break; // zero bytes go to the decipherer
    case KVRegistry::ReadStatus::WrongType:
    case KVRegistry::ReadStatus::Failed:
        return -2;
    }
    if (cipher.startsWith(UserKeyMark)) {
        const std::optional<CipherKey> current = userKey();
        return current && cipherBlock(Direction::Decrypt, *current, cipher.mid(UserKeyMark.size()),
                                      plain)
                   ? 0
                   : -1;
    }
    if (!cipherBlock(Direction::Decrypt, settingsKey(), cipher, plain))
        return -1;
    // An older value: rewritten under the user's key, so the settings' key is needed no more.
    QByteArray rewritten;
    if (encipher(plain, rewritten) && rewritten.size() <= readBufferSize &&
        !writeCipher(subKey, valueName, rewritten))
        KVRuntime::WriteDebugLog(
            QStringLiteral("RegCrypt: %1 could not be rewritten under the user's key")
                .arg(valueName));
    return 0;
}

} // namespace

QString RegistryKey(const QString& subKey)
{
    return QStringLiteral("\\Software\\doravivi\\") + subKey;
}

int RegSetStr(const QString& subKey, const QString& valueName, const QByteArray& text)
{
    const qsizetype zero = text.indexOf('\0');
    return storeEnciphered(subKey, valueName, zero < 0 ? text : text.left(zero));
}

int RegSetBin(const QString& subKey, const QString& valueName, const QByteArray& data)
{
    return storeEnciphered(subKey, valueName, data);
}

int RegSetDWD(const QString& subKey, const QString& valueName, quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    QByteArray cipher;
    if (!encipher(bytes, cipher) || cipher.size() > DWordBufferSize)
        return -1;
    return writeCipher(subKey, valueName, cipher) ? 0 : -1;
}

int RegGetStr(const QString& subKey, const QString& valueName, QByteArray& text)
{
    QByteArray plain;
    const int code = loadDeciphered(subKey, valueName, WorkBufferSize, plain);
    if (code != 0)
        return code;
    const qsizetype zero = plain.indexOf('\0');
    text = zero < 0 ? plain : plain.left(zero);
    return 0;
}

int RegGetDWD(const QString& subKey, const QString& valueName, quint32& value)
{
    QByteArray plain;
    const int code = loadDeciphered(subKey, valueName, DWordBufferSize, plain);
    if (code != 0)
        return code;
    if (plain.size() > 4)
        return -1;
    plain.append(4 - plain.size(), '\0');
    value = qFromLittleEndian<quint32>(plain.constData());
    return 0;
}

int RegGetBin(const QString& subKey, const QString& valueName, QByteArray& data, int bufferSize)
{
    QByteArray plain;
    const int code = loadDeciphered(subKey, valueName, WorkBufferSize, plain);
    if (code != 0)
        return code;
    if (plain.size() > bufferSize)
        return -1;
    data = plain;
    return int(plain.size());
}

} // namespace f_RegCrypt
