// Encrypted configuration files: a 32-digit upper-case MD5 check code of the ciphertext, then the
// plain file enciphered by the file-DES transform (DES-ECB on each full 8-byte block, a last
// partial block kept as it is). The file transform, the writer, the in-memory reader and the
// texts of their result codes.
#pragma once

#include <QByteArray>
#include <QString>

namespace f_VundDESCryptFile {

// Result codes of the writers and readers.
enum CfgResult : int {
    crOk = 0,
    crNoDecryptSource = 1,
    crCheckCodeMismatch = 2,
    crDecryptFailed = 3,
    crDecryptOutputEmpty = 4,
    crDecryptError = 5,
    crDecryptOther = -1,
    crNoEncryptSource = 11,
    crEncryptFailed = 12,
    crEncryptOutputEmpty = 13,
    crEncryptOutputUnreadable = 14,
    crEncryptError = 15,
    crEncryptOther = -11,
};

constexpr int CheckCodeLength = 32;

// The DES transform of configuration files, in one direction per object. In file mode the
// object creates the target at construction (see createTarget) and later writes through the
// descriptor it holds; the source must exist. A failure there leaves the object invalid.
class TFileDES
{
public:
    enum Mode : quint8 { Decrypt = 0, Encrypt = 1 };

    TFileDES(const QString& sourceFile, const QString& targetFile, const QString& key, Mode mode);
    TFileDES(const QString& key, Mode mode);
    ~TFileDES();
    TFileDES(const TFileDES&) = delete;
    TFileDES& operator=(const TFileDES&) = delete;

    // File mode: the whole source through the transform into the target. False unless the
    // object is valid and was made for that direction.
    bool EncryptFile();
    bool DecryptFile();
    // Memory mode, decrypting: text is assigned only on success.
    bool DecryptText(const QByteArray& data, QByteArray& text);

    bool isValid() const { return m_valid; }

    // The transform itself: full blocks through DES, a partial last block copied unchanged.
    static QByteArray transform(const QByteArray& data, const QString& key, Mode mode);
    // Deletes an existing target (a link at the name is removed, not followed; a folder is
    // refused) and creates it afresh, exclusively, readable by the user alone when it will hold
    // plain text. Its folder must exist or be creatable in one step; a name without a folder
    // part is refused. The open descriptor, which the caller writes and closes; -1 on failure.
    [[nodiscard]] static int createTarget(const QString& targetFile, Mode mode);

private:
    bool runFile(Mode wanted);

    QString m_sourceFile;
    QString m_targetFile;
    QString m_key;
    Mode m_mode;
    bool m_fileMode;
    int m_targetFd = -1;
    bool m_valid = true;
};

// Writes data to the file, creating its folder with parents; false for empty data (nothing is
// touched), for a name without a folder part and on any failure. The file is replaced as a whole,
// never left half written.
bool SaveStringToFile(const QString& fileName, const QByteArray& data);
// The whole file; false when it is missing or cannot be read.
bool LoadFileToString(const QString& fileName, QByteArray& data);

QByteArray MD5String(const QByteArray& data);
// The 32 upper-case hexadecimal digits of a digest.
QByteArray MD5DigestToHex(const QByteArray& digest);

bool DesDecryptString(const QByteArray& data, const QString& key, QByteArray& text);
// The file transform with the same-name route. Equal names without deleteSource: false, nothing
// touched. Equal names with deleteSource: the result replaces the source by way of a temporary
// file beside it. Otherwise deleteSource deletes the source after success. A failure removes
// the (partial) target and leaves the source as it was.
bool DesTransformFileSafe(const QString& sourceFile, const QString& targetFile, const QString& key,
                          bool deleteSource, TFileDES::Mode mode);

// The check code followed by the ciphertext of a plain text.
QByteArray EncryptCfgData(const QByteArray& plain, const QString& key);
// Writes an encrypted configuration file from a plain file (codes 0, 11-15, -11). The target is
// replaced as a whole; no fixed temporary file is involved, so writers may run at once.
int EncryptCfgFile(const QString& sourceFile, const QString& targetFile, const QString& key);
// Reads an encrypted configuration held in memory (codes 0, 2, 3, 5, -1); text is set only
// with code 0.
int GetDecryptCfgMemToMem(const QByteArray& data, const QString& key, QByteArray& text);

// The user-ready text of a result code; empty for 0 and for unknown codes.
QString GetEncryptDecryptRetMsg(int code);

} // namespace f_VundDESCryptFile
