// The binding of the crypt-manage library, which keeps every company's certificates, private
// keys and encryption passwords, and the records its answers decode into.
#pragma once

#include "foundation/f_BaseDll.h"
#include "settings/KVCryptManageAbi.h"

#include <QString>
#include <QStringList>

// What a crypt type needs and holds for one company.
struct TCryptInfo
{
    QString Desc;
    QString Mode;      // "1" certificates, "2" password, "3" user name and password
    QString CAMode;    // "1" files on disk, "0" USB key needing only its PIN, else USB key
    QString CAIsMulti; // "1" encryption and signing pairs
    QString RootCertFile;
    QString RevenueEncCertFile;
    QString RevenueSignCertFile;
    QString EncCertFile;
    QString SignCertFile;
    QString EncKeyFile;
    QString SignKeyFile;
    QString EncKeyPwd;
    QString SignKeyPwd;
    QString Password;
    QString UserName;
    QString LibPath; // custom library replacing the exchange with the tax bureau
    QString NewPassword;
};

// Display and behaviour switches of the same answer.
struct TCryptInfoEx
{
    bool CanUploadCert = true;
    bool CanDownloadCert = true;
    bool CanChangeKeyPwd = false;
    bool CanRevokeCert = false;
    bool ShowCertFiles = true;
    QString DescInfo;
    QString CreateCertCaption;
    QString DownloadRevenueCertFunc;
    QString ChangePasswordFunc;
    QString ShowChangePasswordBtn;
    QString UploadCertFunc;
    QString AppVerType;
    QString CustomConfigFuncCode;
};

struct TCryptInfoNew
{
    TCryptInfo info;
    TCryptInfoEx ex;
};

void ParseCryptInfo(const QString& answer, TCryptInfo& info);
void ParseCryptInfoEx(const QString& answer, TCryptInfoEx& info);
// Parameters of SetCaFile and ValidateCert; the signing pair only for two pairs.
QString BuildCaFileParams(const TCryptInfo& info, const QString& start = QString());
// Parameters of SetRevenueCAFile.
QString BuildRevenueCAParams(const TCryptInfo& info, const QString& start = QString());
// Parameters of SetCryptParams; the user name only when there is one.
QString BuildCryptPasswordParams(const TCryptInfo& info, const QString& start = QString());

class TCryptManageDll : public TBaseDll
{
public:
    TCryptManageDll(const QString& fileName, const QString& basePath);
    ~TCryptManageDll() override;

    const QString& CryptCfgBasePath() const { return m_cryptCfgBasePath; }
    // A non-empty path gets a trailing '/'.
    void SetCryptCfgBasePath(const QString& path);

    // Each sets "CryptCfgBasePath" in params, calls the entry and replaces params by its answer
    // (also on failure). A missing entry answers false with "ResultMsgStr".
    [[nodiscard]] bool GetCryptList(const QString& cfgFile, QStringList& list, QString& params);
    [[nodiscard]] bool GetCryptInfo(const QString& cfgFile, const QString& cryptType,
                                    const QString& taxNo, QString& params);
    [[nodiscard]] bool SetCaFile(const QString& cfgFile, const QString& cryptType,
                                 const QString& taxNo, QString& params);
    [[nodiscard]] bool SetCryptParams(const QString& cfgFile, const QString& cryptType,
                                      const QString& taxNo, QString& params);
    [[nodiscard]] bool SetRevenueCAFile(const QString& cfgFile, const QString& cryptType,
                                        QString& params);
    [[nodiscard]] bool CreateCAFile(const QString& cfgFile, const QString& cryptType,
                                    const QString& taxNo, QString& params);
    [[nodiscard]] bool GetCertFile(const QString& cfgFile, const QString& cryptType,
                                   const QString& taxNo, QString& params);
    [[nodiscard]] bool ChangeCAPassword(const QString& cfgFile, const QString& cryptType,
                                        const QString& taxNo, QString& params);
    [[nodiscard]] bool ValidateCert(const QString& cfgFile, const QString& cryptType,
                                    const QString& taxNo, QString& params);

protected:
    std::vector<Export> Exports() override;

private:
    bool Company(KVCryptManageAbi::CompanyCall entry, size_t capacity, const QString& cfgFile,
                 const QString& cryptType, const QString& taxNo, QString& params);
    // params with the base path in a zero-filled buffer of `capacity` bytes handed to invoke,
    // then the buffer's text back in params.
    template <typename Invoke>
    bool Run(const void* entry, size_t capacity, QString& params, Invoke invoke);
    // params with the base path; false with "ResultMsgStr" when the entry is missing.
    bool Prepare(const void* entry, QString& params) const;

    QString m_cryptCfgBasePath;
    KVCryptManageAbi::CryptListCall m_getCryptList = nullptr;
    KVCryptManageAbi::CompanyCall m_getCryptInfo = nullptr;
    KVCryptManageAbi::CompanyCall m_setCaFile = nullptr;
    KVCryptManageAbi::CompanyCall m_setCryptParams = nullptr;
    KVCryptManageAbi::CryptTypeCall m_setRevenueCAFile = nullptr;
    KVCryptManageAbi::CompanyCall m_createCAFile = nullptr;
    KVCryptManageAbi::CompanyCall m_getCertFile = nullptr;
    KVCryptManageAbi::CompanyCall m_changeCAPassword = nullptr;
    KVCryptManageAbi::CompanyCall m_validateCert = nullptr;
};

// KVCryptManage.so in the program folder when it exists, else the task library there.
QString GetCryptManageDllPath();
// The process-wide binding, created on first use; its base path is the user path on the
// portable tax device, else the program folder.
TCryptManageDll& GetCryptManageDll();
// Drops the binding (the next GetCryptManageDll binds afresh).
void FreeCryptManageDll();

// While it lives, the process's current folder is the application folder; the previous one
// comes back at its end.
class TAppFolderScope
{
public:
    TAppFolderScope();
    ~TAppFolderScope();
    TAppFolderScope(const TAppFolderScope&) = delete;
    TAppFolderScope& operator=(const TAppFolderScope&) = delete;

private:
    QString m_previous;
};
