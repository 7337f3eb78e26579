/*
 * Enciphers and deciphers configuration data with DES, either from file to file through TFileDES
 * or in memory with a check code in front. File mode creates the target in the constructor, and a
 * single run then reads, transforms, writes and closes it. DesTransformFileSafe wraps this with
 * temporary names and clean-up. EncryptCfgFile instead builds the whole output in memory and saves
 * it in one replacement, and GetDecryptCfgMemToMem undoes that format, checking before it
 * deciphers.
 */
#include "foundation/f_VundDESCryptFile.h"

#include "foundation/f_Des.h"
#include "platform/ExclusiveFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

namespace f_VundDESCryptFile {

namespace {

QString folderPart(const QString& fileName)
{
    // The slash stays in the result, so "cfg/a.ini" gives "cfg/" and an empty result means the
    // name has no folder part.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

QString namePart(const QString& fileName)
{
    // Without a slash lastIndexOf gives -1, so the text from position 0, the whole name, is
    // returned.
    return fileName.mid(fileName.lastIndexOf(u'/') + 1);
}

} // namespace

TFileDES::TFileDES(const QString& sourceFile, const QString& targetFile, const QString& key,
                   Mode mode)
    : m_sourceFile(sourceFile), m_targetFile(targetFile), m_key(key), m_mode(mode), m_fileMode(true)
{
    // The source is tested first so that a missing one does not cost an existing target, which
    // createTarget deletes. Source and target must be different files, because the deletion comes
    // before the source is read.
    m_targetFd = QFileInfo(sourceFile).isFile() ? createTarget(targetFile, mode) : -1;
    m_valid = m_targetFd >= 0;
}

TFileDES::TFileDES(const QString& key, Mode mode) : m_key(key), m_mode(mode), m_fileMode(false) {}

TFileDES::~TFileDES()
{
    // Closes the target when no run took place, for instance after a call for the wrong direction.
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

int TFileDES::createTarget(const QString& targetFile, Mode mode)
{
    const QString folder = folderPart(targetFile);
    if (folder.isEmpty())
        return -1;
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return -1;
    // lstat: a link at the name is removed as a link, never followed to what it names.
    const QByteArray native = QFile::encodeName(targetFile);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) == 0) {
        // The name must be free before the exclusive creation below, which fails if something else
        // takes it in between.
        if (S_ISDIR(st.st_mode) || ::unlink(native.constData()) != 0)
            return -1;
    }
    // Plain text a decryption writes is for the user alone.
    return KVPlatform::createExclusive(targetFile, mode == Decrypt ? 0600 : 0666);
}

QByteArray TFileDES::transform(const QByteArray& data, const QString& key, Mode mode)
{
    const TDes des(key);
    QByteArray output = data;
    // data() detaches the copy, so the caller's array is left unchanged while the blocks are
    // replaced in place.
    char* bytes = output.data();
    // With 20 bytes this is 2: bytes 0 to 15 are transformed and bytes 16 to 19 stay as copied.
    // Output and input have the same length, so no padding has to be removed.
    const qsizetype fullBlocks = output.size() / 8;
    for (qsizetype i = 0; i < fullBlocks; ++i) {
        const quint64 block = DesCore::loadBlock(bytes + 8 * i);
        DesCore::storeBlock(mode == Encrypt ? des.encrypt(block) : des.decrypt(block),
                            bytes + 8 * i);
    }
    return output;
}

bool TFileDES::runFile(Mode wanted)
{
    if (!m_valid || !m_fileMode || m_mode != wanted)
        return false;
    QByteArray source;
    // Written through the descriptor that created the target, never by its name again.
    if (!LoadFileToString(m_sourceFile, source) ||
        !KVPlatform::writeAll(m_targetFd, transform(source, m_key, m_mode)))
        m_valid = false;
    // Closed after a failed read or write too. A failing close counts as a failed run, as it can
    // be the first report of a write error.
    const bool closed = ::close(m_targetFd) == 0;
    // Keeps the destructor from closing the number again, which might belong to another file by
    // then. It also limits an object to one run: a second one fails at the close.
    m_targetFd = -1;
    m_valid = m_valid && closed;
    return m_valid;
}

bool TFileDES::EncryptFile()
{
    return runFile(Encrypt);
}

bool TFileDES::DecryptFile()
{
    return runFile(Decrypt);
}

bool TFileDES::DecryptText(const QByteArray& data, QByteArray& text)
{
    if (!m_valid || m_mode != Decrypt)
        return false;
    // No file is involved, so one memory-mode object can decipher several texts.
    text = transform(data, m_key, Decrypt);
    return true;
}

bool SaveStringToFile(const QString& fileName, const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    // A name without a folder part would land wherever the process happens to be.
    const QString folder = folderPart(fileName);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // QSaveFile refuses to open over an existing file that is not writable, so the owner's write
    // permission is added first.
    QFile existing(fileName);
    if (existing.exists() && !existing.isWritable())
        existing.setPermissions(existing.permissions() | QFileDevice::WriteOwner);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    // Until this point the data is in a temporary file; commit renames it over the target, and its
    // result tells whether the replacement happened.
    return file.commit();
}

bool LoadFileToString(const QString& fileName, QByteArray& data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray contents = file.readAll();
    // readAll returns what it got before an error, so a short read shows only here. An empty file
    // is a success with empty data, and after a failure the caller's data is untouched.
    if (file.error() != QFileDevice::NoError)
        return false;
    data = std::move(contents);
    return true;
}

QByteArray MD5String(const QByteArray& data)
{
    // Qt's own digest: a first use of OpenSSL's loads its configuration and providers, which the
    // configuration files read at a start need not wait for.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray MD5DigestToHex(const QByteArray& digest)
{
    return digest.toHex().toUpper();
}

bool DesDecryptString(const QByteArray& data, const QString& key, QByteArray& text)
{
    return TFileDES(key, TFileDES::Decrypt).DecryptText(data, text);
}

bool DesTransformFileSafe(const QString& sourceFile, const QString& targetFile, const QString& key,
                          bool deleteSource, TFileDES::Mode mode)
{
    const bool sameName = sourceFile == targetFile;
    if (sameName && !deleteSource)
        return false;
    // For "cfg/a.ini" the working name is "cfg/tmp_", the time to the millisecond, "_" and
    // "a.ini". Staying in the same folder keeps the later rename within one file system.
    const QString working =
        sameName ? folderPart(targetFile) + QStringLiteral("tmp_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")) +
                       u'_' + namePart(targetFile)
                 : targetFile;

    TFileDES des(sourceFile, working, key, mode);
    bool ok = mode == TFileDES::Encrypt ? des.EncryptFile() : des.DecryptFile();
    if (ok && sameName) {
        // One rename replaces the source, so it is never missing in between.
        ok = ::rename(QFile::encodeName(working).constData(),
                      QFile::encodeName(sourceFile).constData()) == 0;
    } else if (ok && deleteSource) {
        // If the source cannot be deleted the whole call counts as failed, and the finished target
        // is removed below, leaving the source as the one copy.
        ok = QFile::remove(sourceFile);
    }
    if (!ok && QFileInfo::exists(working))
        QFile::remove(working);
    return ok;
}

QByteArray EncryptCfgData(const QByteArray& plain, const QString& key)
{
    const QByteArray cipher = TFileDES::transform(plain, key, TFileDES::Encrypt);
    // The code is computed over the ciphertext, so a reader can check it without the key. A plain
    // text of 20 bytes gives 32 + 20 = 52 bytes.
    return MD5DigestToHex(MD5String(cipher)) + cipher;
}

int EncryptCfgFile(const QString& sourceFile, const QString& targetFile, const QString& key)
{
    if (!QFileInfo(sourceFile).isFile())
        return crNoEncryptSource;
    try {
        QByteArray plain;
        if (!LoadFileToString(sourceFile, plain))
            return crEncryptFailed;
        // An empty source still gives the 32 digits of the check code, so SaveStringToFile does
        // not refuse it as empty. Any failure to save is reported with this code.
        if (!SaveStringToFile(targetFile, EncryptCfgData(plain, key)))
            return crEncryptOutputUnreadable;
        return crOk;
    } catch (const std::exception&) {
        return crEncryptError;
    }
}

int GetDecryptCfgMemToMem(const QByteArray& data, const QString& key, QByteArray& text)
{
    try {
        // Data shorter than 32 bytes gives a shorter check text, which cannot equal the 32 digits
        // computed below. The comparison is case-sensitive, so lower-case digits do not match
        // either.
        const QByteArray check = data.left(CheckCodeLength);
        const QByteArray body =
            data.size() > CheckCodeLength ? data.mid(CheckCodeLength) : QByteArray();
        // A match says nothing about the key, since the key plays no part in the code.
        if (MD5DigestToHex(MD5String(body)) != check)
            return crCheckCodeMismatch;
        // The inner try gives an exception while deciphering its own code, apart from one raised
        // during the check.
        try {
            return DesDecryptString(body, key, text) ? crOk : crDecryptFailed;
        } catch (const std::exception&) {
            return crDecryptError;
        }
    } catch (const std::exception&) {
        return crDecryptOther;
    }
}

QString GetEncryptDecryptRetMsg(int code)
{
    // A code added to CfgResult needs a case here, or its text is empty like that of success.
    switch (code) {
    case crNoDecryptSource:
        return QStringLiteral("没有传入解密源文件数据。");
    case crCheckCodeMismatch:
        return QStringLiteral("解密源文件时校验码检查不一致。");
    case crDecryptFailed:
        return QStringLiteral("解密源文件时失败。");
    case crDecryptOutputEmpty:
        return QStringLiteral("解密源文件时失败，解密输出数据为空。");
    case crDecryptError:
        return QStringLiteral("解密源文件时出现错误。");
    case crDecryptOther:
        return QStringLiteral("解密源文件失败。");
    case crNoEncryptSource:
        return QStringLiteral("没有传入加密源文件数据。");
    case crEncryptFailed:
        return QStringLiteral("加密源文件时失败。");
    case crEncryptOutputEmpty:
        return QStringLiteral("加密源文件时失败，加密输出数据为空。");
    case crEncryptOutputUnreadable:
        return QStringLiteral("加密源文件时失败，加密输出数据读取错误。");
    case crEncryptError:
        return QStringLiteral("加密源文件时出现错误。");
    case crEncryptOther:
        return QStringLiteral("加密源文件过程中出现错误。");
    default:
        return QString();
    }
}

} // namespace f_VundDESCryptFile
