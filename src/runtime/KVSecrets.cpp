/*
 * Creates and reads two secret files, one per installation and one per user, and makes keys, MACs
 * and sealed texts from them. Both secrets come through secretAt, which makes a missing file and
 * then reads it back through readOwnSecret; nothing is cached. InstallationKey and UserKey derive
 * a key per purpose, and InstallationMac works with such a key, whereas Seal and Open use the
 * installation secret itself and bind the purpose as authenticated data. An empty byte array means
 * failure along the whole path, so it has to be tested before use as a key.
 */
#include "runtime/KVSecrets.h"

#include "platform/KVRegistry.h"
#include "runtime/KVConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVRuntime::Secrets {
namespace {

// Stored texts begin with this prefix; with a different one, IsSealed and Open would no longer
// recognise them.
const QString SealPrefix = QStringLiteral("KVS1:");
constexpr int IvSize = 12;
constexpr int TagSize = 16;

// Serialises the threads of this process: the temporary name in makeSecret differs only by process
// id, so two threads would collide on it.
QMutex g_secretMutex;

QByteArray readOwnSecret(const QByteArray& path, QString* error)
{
    // O_NOFOLLOW refuses a symbolic link at the end of the path. The checks below use the open
    // descriptor, so they hold for the very file that is read, even if the path is changed
    // meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st
    {
    };
    QByteArray bytes(SecretSize, '\0');
    // The mask 077 covers all group and other permissions: 0600 and 0400 pass, while 0640 leaves
    // 040 and is rejected.
    const bool owned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       (st.st_mode & 077) == 0;
    const bool read = owned && ::read(fd, bytes.data(), SecretSize) == SecretSize;
    ::close(fd);
    if (!owned) {
        if (error)
            *error = QStringLiteral(
                         "The secret file %1 is not the user's own with owner-only permissions.")
                         .arg(QFile::decodeName(path));
        return {};
    }
    if (!read) {
        if (error)
            *error = QStringLiteral("The secret file %1 is damaged.").arg(QFile::decodeName(path));
        return {};
    }
    return bytes;
}

// Writes a fresh secret under a temporary name and links it into place, so two processes
// starting at once agree on one secret: the second link fails and both read the first.
bool makeSecret(const QByteArray& path, QString* error)
{
    const QByteArray temp = path + ".tmp" + QByteArray::number(::getpid());
    // The mode is given at creation, so the file is at no moment open to other users.
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error =
                QStringLiteral("The secret file %1 cannot be made.").arg(QFile::decodeName(path));
        return false;
    }
    QByteArray bytes(SecretSize, '\0');
    // Fills the 32 bytes as eight 32-bit words, so SecretSize has to stay a multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + SecretSize));
    // The bytes are flushed before the link is made, so the final name does not appear ahead of
    // its content.
    const bool written =
        ::write(fd, bytes.constData(), SecretSize) == SecretSize && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike a rename, link fails when the path already exists, so a secret already in use is not
    // overwritten.
    const bool linked = written && ::link(temp.constData(), path.constData()) == 0;
    ::unlink(temp.constData());
    if (!written && error)
        *error =
            QStringLiteral("The secret file %1 cannot be written.").arg(QFile::decodeName(path));
    // A lost race still counts as success; the file in place may then hold the other process's
    // bytes, which is why secretAt reads it back instead of taking the ones made here.
    return linked || written;
}

QByteArray secretAt(const QString& file, QString* error)
{
    QMutexLocker lock(&g_secretMutex);
    const QByteArray path = QFile::encodeName(file);
    if (::access(path.constData(), F_OK) != 0) {
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
            if (error)
                *error = QStringLiteral("The folder of %1 cannot be made.").arg(file);
            return {};
        }
        if (!makeSecret(path, error))
            return {};
    }
    return readOwnSecret(path, error);
}

// One AES-256-GCM pass; the purpose is the additional authenticated data.
bool gcm(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& aad,
         const QByteArray& in, QByteArray& out, QByteArray& tag)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    out.resize(in.size());
    int len = 0;
    int finalLen = 0;
    // The order matters: cipher first, then the IV length, then key and IV. The update without an
    // output buffer feeds the authenticated data, and the next one processes the text. GCM output
    // is as long as its input, so out needs no extra room.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                                encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, IvSize, nullptr) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, k, v, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, nullptr, &len,
                               reinterpret_cast<const unsigned char*>(aad.constData()),
                               int(aad.size())) == 1 &&
              EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                               reinterpret_cast<const unsigned char*>(in.constData()),
                               int(in.size())) == 1;
    // When decrypting, the expected tag must be in place before the final call, which compares it.
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1;
    // On decryption, out already holds unverified text if this fails, so a caller must discard it
    // when gcm returns false.
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len,
                                  &finalLen) == 1;
    if (ok && encrypt) {
        tag.resize(TagSize);
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

QByteArray derivedKey(const QByteArray& secret, const QString& purpose)
{
    // Passes the failure on; HMAC would return 32 bytes even for an empty secret and so hide it.
    if (secret.isEmpty())
        return {};
    return QMessageAuthenticationCode::hash(purpose.toUtf8(), secret, QCryptographicHash::Sha256);
}

} // namespace

QString InstallationSecretFile()
{
    return GetMainConfigFolder() + QStringLiteral("KVSecret.key");
}

QString UserSecretFile()
{
    return QFileInfo(KVRegistry::hiveFile(KVRegistry::Root::CurrentUser)).absolutePath() +
           QStringLiteral("/KVUser.key");
}

QByteArray InstallationSecret(QString* error)
{
    return secretAt(InstallationSecretFile(), error);
}

QByteArray UserSecret(QString* error)
{
    return secretAt(UserSecretFile(), error);
}

QByteArray InstallationKey(const QString& purpose, QString* error)
{
    return derivedKey(InstallationSecret(error), purpose);
}

QByteArray UserKey(const QString& purpose, QString* error)
{
    return derivedKey(UserSecret(error), purpose);
}

QByteArray InstallationMac(const QString& purpose, const QByteArray& data)
{
    const QByteArray key = InstallationKey(purpose);
    if (key.isEmpty())
        return {};
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).toHex();
}

bool HoldsInstallationMac(const QString& purpose, const QByteArray& data, const QByteArray& mac)
{
    const QByteArray expected = InstallationMac(purpose, data);
    // Without the first test, an empty mac would match when the secret is not had. Equal sizes
    // keep the comparison inside both arrays.
    return !expected.isEmpty() && expected.size() == mac.size() &&
           CRYPTO_memcmp(expected.constData(), mac.constData(), size_t(mac.size())) == 0;
}

bool IsSealed(const QString& text)
{
    return text.startsWith(SealPrefix);
}

QString Seal(const QString& plain, const QString& purpose)
{
    const QByteArray key = InstallationSecret();
    if (key.isEmpty())
        return {};
    // The key is the same for every call, and GCM loses its protection when an IV repeats under
    // one key, so each text gets a fresh one.
    QByteArray iv(IvSize, '\0');
    QRandomGenerator::system()->generate(iv.begin(), iv.end());
    QByteArray cipher;
    QByteArray tag;
    if (!gcm(true, key, iv, purpose.toUtf8(), plain.toUtf8(), cipher, tag))
        return {};
    // The layout is IV, tag, ciphertext, and Open cuts it at the same offsets, 12 and 28. A
    // three-byte text gives 12 + 16 + 3 = 31 bytes, or 44 base64 characters after the prefix.
    return SealPrefix + QString::fromLatin1((iv + tag + cipher).toBase64());
}

bool Open(const QString& sealed, const QString& purpose, QString& plain)
{
    if (!IsSealed(sealed))
        return false;
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(SealPrefix.size()).toLatin1());
    // Exactly 28 bytes is valid: it is a sealed empty text.
    if (raw.size() < IvSize + TagSize)
        return false;
    const QByteArray key = InstallationSecret();
    if (key.isEmpty())
        return false;
    QByteArray tag = raw.mid(IvSize, TagSize);
    QByteArray out;
    if (!gcm(false, key, raw.left(IvSize), purpose.toUtf8(), raw.mid(IvSize + TagSize), out, tag))
        return false;
    // Assigned only after the tag has matched, so plain keeps its old value whenever Open returns
    // false.
    plain = QString::fromUtf8(out);
    return true;
}

} // namespace KVRuntime::Secrets
