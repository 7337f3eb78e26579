// The local list of sub-applications that can be deployed on demand
// (AppComs/YYZX/AppUrls.json): typed views over its JSON entries and the reader that looks
// entries up by sub-application code or product id. The portal only reads the file.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

// One entry of "appUrls". Every scalar reads as text: a number or Boolean stored in the file
// reads as its JSON text. Setters change the in-memory entry only.
class TJsonAppUrlsType
{
public:
    explicit TJsonAppUrlsType(QJsonObject object = {}) : m_object(std::move(object)) {}

    QString preFilename() const { return text("preFilename"); }
    QString beloneGroup() const { return text("beloneGroup"); }
    // "userData" (free-form objects); an absent key is stored as an empty array first.
    QJsonArray& userData();
    QString forced() const { return text("forced"); }
    QString bakUrl() const { return text("bakUrl"); }
    QString desc() const { return text("desc"); }
    QString url() const { return text("url"); }
    QString ver() const { return text("ver"); }
    QString md5() const { return text("md5"); }
    QString id() const { return text("id"); }
    QString appcode() const { return text("appcode"); }
    QString setupPath() const { return text("setupPath"); }
    QString qdkSetupFile() const { return text("qdkSetupFile"); }
    QString InstallExe() const { return text("InstallExe"); }
    QString AppCenterID() const { return text("AppCenterID"); }
    QString waitforsingle() const { return text("waitforsingle"); }

    void setPreFilename(const QString& v) { set("preFilename", v); }
    void setBeloneGroup(const QString& v) { set("beloneGroup", v); }
    void setForced(const QString& v) { set("forced", v); }
    void setBakUrl(const QString& v) { set("bakUrl", v); }
    void setDesc(const QString& v) { set("desc", v); }
    void setUrl(const QString& v) { set("url", v); }
    void setVer(const QString& v) { set("ver", v); }
    void setMd5(const QString& v) { set("md5", v); }
    void setId(const QString& v) { set("id", v); }
    void setAppcode(const QString& v) { set("appcode", v); }
    void setSetupPath(const QString& v) { set("setupPath", v); }
    void setQdkSetupFile(const QString& v) { set("qdkSetupFile", v); }
    void setInstallExe(const QString& v) { set("InstallExe", v); }
    void setWaitforsingle(const QString& v) { set("waitforsingle", v); }
    void setAppCenterID(const QString& v) { set("AppCenterID", v); }

    // The entry as it stands in memory, "userData" included.
    QJsonObject toJson() const;

private:
    QString text(const char* key) const;
    void set(const char* key, const QString& value) { m_object[QLatin1String(key)] = value; }

    QJsonObject m_object;
    std::unique_ptr<QJsonArray> m_userData;
};

using IJsonAppUrlsType = std::shared_ptr<TJsonAppUrlsType>;

// The whole file. The entry list is built on first access; when "appUrls" is absent an empty
// array is stored under it in memory, so list and document stay in step.
class TJsonPredownloadUrlsType
{
public:
    explicit TJsonPredownloadUrlsType(QJsonObject object) : m_object(std::move(object)) {}

    std::vector<IJsonAppUrlsType>& appUrls();
    QString Version() const;
    void setVersion(const QString& version) { m_object[QLatin1String("Version")] = version; }
    // Drops the document and the cached list.
    void Clear();
    QJsonObject toJson() const;

private:
    QJsonObject m_object;
    std::unique_ptr<std::vector<IJsonAppUrlsType>> m_appUrls;
};

class TAppUrlsHelper
{
public:
    // Reads the list (Load).
    TAppUrlsHelper();
    virtual ~TAppUrlsHelper() = default;
    TAppUrlsHelper(const TAppUrlsHelper&) = delete;
    TAppUrlsHelper& operator=(const TAppUrlsHelper&) = delete;

    // The installation's AppComs/YYZX/AppUrls.json.
    static QString FilePath();
    // (Re)reads the file; true when a list is held afterwards. A missing file or one that is
    // not a JSON object leaves no list.
    bool Load();
    bool HasList() const { return m_root != nullptr; }
    TJsonPredownloadUrlsType* Root() const { return m_root.get(); }

    // The first entry whose "id" equals id ignoring case; nullptr when none.
    virtual IJsonAppUrlsType FindById(const QString& id);
    // The first entry whose "appcode" equals appCode ignoring case, with its "id"; nullptr and
    // an empty id when none. An entry without id comes back with an empty id.
    virtual void FindByAppCode(const QString& appCode, IJsonAppUrlsType& entry, QString& id);

private:
    std::unique_ptr<TJsonPredownloadUrlsType> m_root;
};

// The process-wide plain reader, created (and the file read) on first use.
TAppUrlsHelper* GetAppUrlsHelper();
void FreeAppUrlsHelper();
