// The manifest File.xml of a one-click backup (GBK XML) and the copies of database files into
// the work folder under the layout the manifest names.
#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <functional>

namespace DataMgr {

enum TBackupType { btExport = 0, btAll = 1 };
QString BackupTypeName(TBackupType type);

class TFilesXml
{
public:
    // Loads an existing file, else starts a new manifest (written only by Save). False from
    // ok() with the parser's message when the file is no XML.
    TFilesXml(const QString& fileName, TBackupType type, const QString& productCode);
    static TFilesXml CreateFromFile(const QString& fileName);
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    [[nodiscard]] bool Save();

    QString GetVersion() const;
    void SetVersion(const QString& value);
    QString GetCpbm() const;
    int GetBackupType() const;
    void SetBackupTime(const QString& value);
    void SetIsQdk(bool value);
    bool GetMultiDb() const;
    void SetMultiDb(bool value);
    QString GetOneDbCpbmList() const;
    void SetOneDbCpbmList(const QString& value);
    int GetUserType() const;
    void SetUserType(int value);
    int GetSoftType() const;
    void SetSoftType(int value);

    // `qyType`, when given, says what the record is ("20" an agency, "10" a company); older
    // manifests lack it.
    void AddUserInfo(const QString& qyid, const QString& qysh, const QString& qymc,
                     const QString& qyType = QString());
    QDomElement AddUser(const QString& qyid, const QString& qysh, const QString& qymc);
    QDomElement AddSubApp(QDomElement user, const QString& appid, const QString& appname);
    void AddFile(QDomElement subapp, const QString& dbfile);
    QDomElement FindUser(const QString& qyid) const;
    QDomElement FindSubApp(const QDomElement& user, const QString& appid) const;
    QDomElement FindUserInfoById(const QString& qyid) const;
    QDomElement FindUserInfoByTaxNo(const QString& qysh) const;
    QString GetUserIdByTaxNo(const QString& qysh) const;
    QStringList GetTaxNos() const;
    // The records of the manifest's user list, in its order.
    struct TUserInfo
    {
        QString qyid, qysh, qymc;
        QString qyType; // empty when the manifest does not say
    };
    QList<TUserInfo> GetUserInfos() const;
    QStringList GetSubAppIds(const QString& qysh) const;
    QStringList GetDbFiles(const QString& qysh, const QString& appid) const;
    static QString GetDbFile(const QDomElement& file);

private:
    QDomElement findUserInfo(const char* attribute, const QString& value) const;
    QString attribute(const char* name) const;

    QString m_file;
    QDomDocument m_doc;
    QDomElement m_root;
    QString m_error;
};

class TDbfileTools
{
public:
    // Without a work folder the tools only map names.
    TDbfileTools(const QString& workFolder, bool isOneDb, const QString& basePath);

    // The manifest's path of the copy of the live file `source`: below the sub-application's
    // data folder when it lies there, else below the base path.
    QString DbFileName(const QString& appid, const QString& qysh, const QString& appDataFolder,
                       const QString& source) const;
    QString MakeAbsolute(const QString& path) const;
    // The live name without the suffix "_<qysh>" of the company being backed up.
    QString BackupName(const QString& path, const QString& qysh) const;

    static QString AddAppPrefix(const QString& appid, const QString& path);
    static QString RemoveAppPrefix(const QString& appid, const QString& dbfile);
    // The text without the leading prefix; unchanged when it does not begin with it.
    static QString CutPrefix(const QString& text, const QString& prefix);
    static qint64 GetFileSize(const QString& file);
    // `path` itself when it exists, else its nearest parent that does; empty when none does.
    static QString NearestExistingFolder(const QString& path);
    // Bytes available on the file system of `path` (of its nearest existing folder); -1 when the
    // query fails.
    static qint64 GetFreeSpace(const QString& path);
    static bool HasSpaceFor(const QString& file, const QString& folder);

    // Replaces the free-space query (tests); an empty function restores the system's.
    static void SetFreeSpaceProbe(std::function<qint64(const QString&)> probe);

private:
    QString m_workFolder;
    bool m_isOneDb;
    QString m_basePath;
};

} // namespace DataMgr
