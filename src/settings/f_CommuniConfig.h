// Communication configuration files (*.ncc): for one application, its named communications with
// their servers, transport, compression, encryption, SSL settings and free extensions. The
// type codes are stored and handed on unchanged; the code that talks to the servers reads them.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QDomNode;
class TDataVO;
struct TSubAppInfo;

struct TCommuniServer
{
    QString ServerIP; // host name or address, optionally with a web scheme prefix
    int32_t Port = 0;
    QString ServerAction; // path of the server's test or service address
};

// The operations other modules call through the applications' value bags; their order is part
// of that contract.
class TCommuniConfig
{
public:
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& value) = 0;
    virtual QString GetDescribe() const = 0;
    virtual void SetDescribe(const QString& value) = 0;
    virtual int32_t GetServerType() const = 0;
    virtual void SetServerType(int32_t value) = 0;
    virtual int32_t GetTimeOut() const = 0;
    virtual void SetTimeOut(int32_t value) = 0;
    virtual int32_t GetCommunType() const = 0;
    virtual void SetCommunType(int32_t value) = 0;
    virtual int32_t GetCompressType() const = 0;
    virtual void SetCompressType(int32_t value) = 0;
    virtual QString GetCompressComponent() const = 0;
    virtual void SetCompressComponent(const QString& value) = 0;
    virtual int32_t GetCryptType() const = 0;
    virtual void SetCryptType(int32_t value) = 0;
    virtual QString GetCryptComponent() const = 0;
    virtual void SetCryptComponent(const QString& value) = 0;
    virtual int32_t GetSSLEnable() const = 0;
    virtual void SetSSLEnable(int32_t value) = 0;
    virtual QString GetSSLMethod() const = 0;
    virtual void SetSSLMethod(const QString& value) = 0;
    virtual int32_t GetSSLVerifyPeer() const = 0;
    virtual void SetSSLVerifyPeer(int32_t value) = 0;
    virtual int32_t GetSSLFailIfNoPeerCert() const = 0;
    virtual void SetSSLFailIfNoPeerCert(int32_t value) = 0;
    virtual int32_t GetSSLVerifyClientOnce() const = 0;
    virtual void SetSSLVerifyClientOnce(int32_t value) = 0;
    virtual int32_t GetSSLCertDepth() const = 0;
    virtual void SetSSLCertDepth(int32_t value) = 0;
    virtual int GetServerCount() const = 0;
    // nullptr outside 0 .. count - 1.
    virtual TCommuniServer* GetServer(int index) const = 0;
    // Takes ownership; answers the new count.
    virtual int AddServer(std::unique_ptr<TCommuniServer> server) = 0;
    // Extension names are compared ignoring case; '' when absent.
    virtual QString GetExt(const QString& name) const = 0;
    virtual void SetExt(const QString& name, const QString& value) = 0;

    virtual ~TCommuniConfig() = default;
};

class TCommuniConfigImpl final : public TCommuniConfig
{
public:
    QString GetName() const override { return m_name; }
    void SetName(const QString& value) override { m_name = value; }
    QString GetDescribe() const override { return m_describe; }
    void SetDescribe(const QString& value) override { m_describe = value; }
    int32_t GetServerType() const override { return m_serverType; }
    void SetServerType(int32_t value) override { m_serverType = value; }
    int32_t GetTimeOut() const override { return m_timeOut; }
    void SetTimeOut(int32_t value) override { m_timeOut = value; }
    int32_t GetCommunType() const override { return m_communType; }
    void SetCommunType(int32_t value) override { m_communType = value; }
    int32_t GetCompressType() const override { return m_compressType; }
    void SetCompressType(int32_t value) override { m_compressType = value; }
    QString GetCompressComponent() const override { return m_compressComponent; }
    void SetCompressComponent(const QString& value) override { m_compressComponent = value; }
    int32_t GetCryptType() const override { return m_cryptType; }
    void SetCryptType(int32_t value) override { m_cryptType = value; }
    QString GetCryptComponent() const override { return m_cryptComponent; }
    void SetCryptComponent(const QString& value) override { m_cryptComponent = value; }
    int32_t GetSSLEnable() const override { return m_sslEnable; }
    void SetSSLEnable(int32_t value) override { m_sslEnable = value; }
    QString GetSSLMethod() const override { return m_sslMethod; }
    void SetSSLMethod(const QString& value) override { m_sslMethod = value; }
    int32_t GetSSLVerifyPeer() const override { return m_sslVerifyPeer; }
    void SetSSLVerifyPeer(int32_t value) override { m_sslVerifyPeer = value; }
    int32_t GetSSLFailIfNoPeerCert() const override { return m_sslFailIfNoPeerCert; }
    void SetSSLFailIfNoPeerCert(int32_t value) override { m_sslFailIfNoPeerCert = value; }
    int32_t GetSSLVerifyClientOnce() const override { return m_sslVerifyClientOnce; }
    void SetSSLVerifyClientOnce(int32_t value) override { m_sslVerifyClientOnce = value; }
    int32_t GetSSLCertDepth() const override { return m_sslCertDepth; }
    void SetSSLCertDepth(int32_t value) override { m_sslCertDepth = value; }
    int GetServerCount() const override { return static_cast<int>(m_servers.size()); }
    TCommuniServer* GetServer(int index) const override;
    int AddServer(std::unique_ptr<TCommuniServer> server) override;
    QString GetExt(const QString& name) const override;
    void SetExt(const QString& name, const QString& value) override;

private:
    QString m_name;
    QString m_describe;
    int32_t m_serverType = 0;
    int32_t m_timeOut = 0;
    int32_t m_communType = 0;
    int32_t m_compressType = 0;
    QString m_compressComponent;
    int32_t m_cryptType = 0;
    QString m_cryptComponent;
    int32_t m_sslEnable = 0;
    QString m_sslMethod;
    int32_t m_sslVerifyPeer = 0;
    int32_t m_sslFailIfNoPeerCert = 0;
    int32_t m_sslVerifyClientOnce = 0;
    int32_t m_sslCertDepth = 0;
    std::vector<std::unique_ptr<TCommuniServer>> m_servers;
    QString m_ext; // parameter string of name/value pairs
};

// Loads communication files. An owning manager frees its configurations; one that does not
// hands them on (the start-up load gives them to the applications' value bags for good).
class TCommuniConfigMgr
{
public:
    explicit TCommuniConfigMgr(bool ownsObjects);
    ~TCommuniConfigMgr();
    TCommuniConfigMgr(const TCommuniConfigMgr&) = delete;
    TCommuniConfigMgr& operator=(const TCommuniConfigMgr&) = delete;

    // Adds one configuration per communication of the file, in file order; with a filter only
    // those whose NAME equals it (ignoring case). False with the reason in message; what was
    // added before a malformed communication stays.
    [[nodiscard]] bool LoadFromFile(const QString& fileName, QString& message,
                                    const QString& nameFilter = QString());

    int Count() const { return static_cast<int>(m_configs.size()); }
    TCommuniConfig* GetConfig(int index) const;
    void AddConfig(const QString& name, TCommuniConfig* config);
    void Clear();

private:
    enum class ParseResult { Added, Skipped, Malformed };
    ParseResult ParseConfig(const QString& nameFilter, const QDomNode& node);

    bool m_ownsObjects;
    std::vector<std::pair<QString, TCommuniConfig*>> m_configs;
};

// The first server of the file's first "AUTHCOMMUNICATION" (the upgrade servers of the portal),
// with the list's read-only flag: read-only unless its extension "readonly" is exactly "0".
struct TUpgradeServers
{
    std::unique_ptr<TCommuniConfigMgr> configs = std::make_unique<TCommuniConfigMgr>(true);
    TCommuniConfig* auth = nullptr; // nullptr when the file gave none
    bool readOnly = true;
};
TUpgradeServers LoadUpgradeServers(const QString& mainCommunicationFile);

// The user copy of the application's communication file: the frame's user folder, the
// application's root folder and its COMCONFIG.
QString UserCommuniFile(const TSubAppInfo& app);
// The file the application's communications are read from: the user copy when present (it
// holds the network page's saved edits), otherwise the installed COMCONFIG.
QString CommuniFileToRead(const TSubAppInfo& app);

// Loads the application's communication file (the user copy first, then COMCONFIG in its folder)
// into its value bag, each configuration under its NAME; a later one of the same NAME replaces the
// entry. A missing or malformed file leaves the bag without any configuration of that file. The
// objects stay alive for the life of the process.
void LoadSubAppCommuniConfig(const TSubAppInfo& app);
