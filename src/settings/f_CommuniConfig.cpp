/*
 * Turns communication XML files into configuration objects and decides which file an application
 * reads and where the results go. LoadFromFile walks the children of COMMUNICATIONS and
 * ParseConfig builds one configuration from each, signalling a bad number by an exception that it
 * catches itself. The manager stores raw pointers, so whoever uses it must know whether it was
 * created as owning: LoadUpgradeServers keeps an owning one alive beside its result, while
 * LoadSubAppCommuniConfig uses a non-owning one and passes the objects to the application's bag. A
 * load that fails midway can leave earlier configurations in the manager, and its caller has to
 * deal with them.
 */
#include "settings/f_CommuniConfig.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Appended to the file head in LoadFromFile, giving for a.ncc "网络配置文件[a.ncc]格式不正确,请检查!".
const QString Malformed = QStringLiteral("格式不正确,请检查!");

// A present element's decimal integer; nothing when its text is not one.
std::optional<int32_t> integerOf(const QDomElement& element)
{
    bool ok = false;
    // Surrounding blanks are accepted, but the rest must be a number that fits an int: " 30 "
    // gives 30, while "30s", "3000000000" and an empty text give nothing.
    const int32_t value = element.text().trimmed().toInt(&ok, 10);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

// Carries no details because ParseConfig only turns it into ParseResult::Malformed. The readers
// that throw it must run inside that method's try block, or it would escape from LoadFromFile.
class MalformedConfig
{
};

// Reads the integer element when present; a present element without a number is malformed.
void readInteger(const QDomNode& node, const char* name, TCommuniConfig& config,
                 void (TCommuniConfig::*set)(int32_t))
{
    const QDomElement element = node.firstChildElement(QLatin1String(name));
    // An absent element leaves the configuration's default of 0 in place, whereas a present but
    // empty one goes on to integerOf and makes the file malformed.
    if (element.isNull())
        return;
    const std::optional<int32_t> value = integerOf(element);
    if (!value)
        throw MalformedConfig();
    (config.*set)(*value);
}

// Unlike the integers, the text is taken untrimmed, and a present but empty element sets an empty
// string.
void readText(const QDomNode& node, const char* name, TCommuniConfig& config,
              void (TCommuniConfig::*set)(const QString&))
{
    const QDomElement element = node.firstChildElement(QLatin1String(name));
    if (!element.isNull())
        (config.*set)(element.text());
}

std::unique_ptr<TCommuniServer> readServer(const QDomNode& node)
{
    auto server = std::make_unique<TCommuniServer>();
    const QDomElement ip = node.firstChildElement(QStringLiteral("SERVERIP"));
    if (!ip.isNull() && !ip.text().isEmpty())
        server->ServerIP = ip.text();
    const QDomElement port = node.firstChildElement(QStringLiteral("PORT"));
    // More lenient than readInteger: an empty PORT counts as absent and leaves 0. A text that is
    // not a number still rejects the whole communication.
    if (!port.isNull() && !port.text().isEmpty()) {
        const std::optional<int32_t> value = integerOf(port);
        if (!value)
            throw MalformedConfig();
        server->Port = *value;
    }
    const QDomElement action = node.firstChildElement(QStringLiteral("SERVERACTION"));
    if (!action.isNull() && !action.text().isEmpty())
        server->ServerAction = action.text();
    return server;
}

void readExtensions(const QDomNode& node, TCommuniConfig& config)
{
    const QDomElement ext = node.firstChildElement(QStringLiteral("EXT"));
    // Without an EXT element, ext is a null element whose first child is null too, so the loop
    // does not run. The tag names of the items are ignored; only their attributes count, and an
    // item without a name is skipped.
    for (QDomElement item = ext.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        const QString name = item.attribute(QStringLiteral("name"));
        if (!name.isEmpty())
            config.SetExt(name, item.attribute(QStringLiteral("value")));
    }
}

} // namespace

TCommuniServer* TCommuniConfigImpl::GetServer(int index) const
{
    // Checked before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || index >= GetServerCount())
        return nullptr;
    return m_servers[static_cast<size_t>(index)].get();
}

int TCommuniConfigImpl::AddServer(std::unique_ptr<TCommuniServer> server)
{
    m_servers.push_back(std::move(server));
    return GetServerCount();
}

QString TCommuniConfigImpl::GetExt(const QString& name) const
{
    return ReadParamValue(m_ext, name);
}

void TCommuniConfigImpl::SetExt(const QString& name, const QString& value)
{
    // The extensions live in one parameter string, so each change builds a new string and stores
    // it over the old one.
    m_ext = WriteParamValue(m_ext, name, value);
}

TCommuniConfigMgr::TCommuniConfigMgr(bool ownsObjects) : m_ownsObjects(ownsObjects) {}

TCommuniConfigMgr::~TCommuniConfigMgr()
{
    Clear();
}

TCommuniConfig* TCommuniConfigMgr::GetConfig(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The pointer is only lent. With an owning manager it becomes invalid at Clear or when the
    // manager is destroyed.
    return m_configs[static_cast<size_t>(index)].second;
}

void TCommuniConfigMgr::AddConfig(const QString& name, TCommuniConfig* config)
{
    m_configs.emplace_back(name, config);
}

// A non-owning manager just forgets its pointers here, so their objects must already have another
// owner or have been deleted.
void TCommuniConfigMgr::Clear()
{
    if (m_ownsObjects) {
        for (auto& entry : m_configs)
            delete entry.second;
    }
    m_configs.clear();
}

// Earlier content is not cleared, so a second load appends to the first. On success message is
// left untouched.
bool TCommuniConfigMgr::LoadFromFile(const QString& fileName, QString& message,
                                     const QString& nameFilter)
{
    const QString head = QStringLiteral("网络配置文件[") + fileName + u']';
    if (!QFileInfo::exists(fileName)) {
        message = head + QStringLiteral("不存在,请检查配置!");
        return false;
    }
    QDomDocument document;
    QString error;
    if (!LoadXmlFile(fileName, document, error)) {
        message = head + QStringLiteral("加载失败,请检查!");
        // The parser's own error goes to the log only; the caller's message just names the file.
        KVRuntime::WriteLog(error);
        return false;
    }
    const QDomElement communications =
        document.documentElement().firstChildElement(QStringLiteral("COMMUNICATIONS"));
    // A file without COMMUNICATIONS gives a null element here, so the loop is skipped and the load
    // succeeds with nothing added.
    for (QDomNode node = communications.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (ParseConfig(nameFilter, node) == ParseResult::Malformed) {
            message = head + Malformed;
            return false;
        }
    }
    return true;
}

TCommuniConfigMgr::ParseResult TCommuniConfigMgr::ParseConfig(const QString& nameFilter,
                                                              const QDomNode& node)
{
    // NAME is required even of communications the filter would drop, since this test comes before
    // the filter.
    const QDomElement nameElement = node.firstChildElement(QStringLiteral("NAME"));
    if (nameElement.isNull())
        return ParseResult::Malformed;
    const QString name = nameElement.text();
    // Filtering before the other fields are read means a bad number in an unwanted communication
    // does not fail the load.
    if (!nameFilter.isEmpty() && nameFilter.compare(name, Qt::CaseInsensitive) != 0)
        return ParseResult::Skipped;

    // Held by a unique_ptr so that a half-filled configuration is freed when a reader throws.
    auto config = std::make_unique<TCommuniConfigImpl>();
    try {
        config->SetName(name);
        readText(node, "DESCRIBE", *config, &TCommuniConfig::SetDescribe);
        const QDomElement servers = node.firstChildElement(QStringLiteral("SERVERS"));
        for (QDomNode server = servers.firstChild(); !server.isNull();
             server = server.nextSibling())
            config->AddServer(readServer(server));
        readInteger(node, "SERVERTYPE", *config, &TCommuniConfig::SetServerType);
        readInteger(node, "TIMEOUT", *config, &TCommuniConfig::SetTimeOut);
        readInteger(node, "COMMUNTYPE", *config, &TCommuniConfig::SetCommunType);
        readInteger(node, "COMPRESSTYPE", *config, &TCommuniConfig::SetCompressType);
        readText(node, "COMPRESSCOMPONENT", *config, &TCommuniConfig::SetCompressComponent);
        readInteger(node, "CRYPTTYPE", *config, &TCommuniConfig::SetCryptType);
        readText(node, "CRYPTCOMPONENT", *config, &TCommuniConfig::SetCryptComponent);
        readInteger(node, "SSLENABLE", *config, &TCommuniConfig::SetSSLEnable);
        readText(node, "SSLMETHOD", *config, &TCommuniConfig::SetSSLMethod);
        readInteger(node, "SSLVERIFYPEER", *config, &TCommuniConfig::SetSSLVerifyPeer);
        readInteger(node, "SSLFAILIFNOPEERCERT", *config, &TCommuniConfig::SetSSLFailIfNoPeerCert);
        readInteger(node, "SSLVERIFYCLIENTONCE", *config, &TCommuniConfig::SetSSLVerifyClientOnce);
        readInteger(node, "SSLCERTDEPTH", *config, &TCommuniConfig::SetSSLCertDepth);
    } catch (const MalformedConfig&) {
        return ParseResult::Malformed;
    }
    readExtensions(node, *config);
    // From here the list holds the raw pointer, and m_ownsObjects decides whether the manager will
    // delete it.
    AddConfig(name, config.release());
    return ParseResult::Added;
}

TUpgradeServers LoadUpgradeServers(const QString& mainCommunicationFile)
{
    TUpgradeServers servers;
    QString message;
    // A failed load and a file without a match both return the defaults: auth null and readOnly
    // true.
    if (!servers.configs->LoadFromFile(mainCommunicationFile, message,
                                       QStringLiteral("AUTHCOMMUNICATION")) ||
        servers.configs->Count() == 0)
        return servers;
    // auth points into configs, so it stays valid only while configs does. Moving the result is
    // fine, because the configuration itself stays where it is on the heap.
    servers.auth = servers.configs->GetConfig(0);
    // A missing extension reads as empty and therefore as read-only; "false" does too, and only
    // "0" lifts it.
    servers.readOnly = servers.auth->GetExt(QStringLiteral("readonly")) != u"0";
    return servers;
}

QString UserCommuniFile(const TSubAppInfo& app)
{
    // The user folder is the main frame's, not that of the application passed in; without a frame
    // an empty code is used.
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    const QString userFolder = SubApps::GetSubAppUserPath(frame ? frame->code : QString());
    return KVPaths::toLocalForm(app.rootPath + app.comConfig.trimmed(), userFolder);
}

QString CommuniFileToRead(const TSubAppInfo& app)
{
    const QString userCopy = UserCommuniFile(app);
    // Checked afresh at each call, so a user copy created later is picked up by the next read.
    return QFileInfo::exists(userCopy)
               ? userCopy
               : KVPaths::fromConfig(app.comConfig.trimmed(), SubApps::GetSubAppPath(app.code));
}

void LoadSubAppCommuniConfig(const TSubAppInfo& app)
{
    if (app.comConfig.trimmed().isEmpty() || !app.configs)
        return;
    // Non-owning, because after a successful load the objects must outlive this local manager.
    TCommuniConfigMgr loader(false);
    QString message;
    // The bag is filled only after the whole file has loaded, so a fault near its end leaves the
    // bag's entries as they were. The message is dropped.
    if (!loader.LoadFromFile(CommuniFileToRead(app), message)) {
        // Whatever the file gave before its fault goes with it.
        for (int i = 0; i < loader.Count(); ++i)
            delete loader.GetConfig(i);
        return;
    }
    for (int i = 0; i < loader.Count(); ++i) {
        TCommuniConfig* config = loader.GetConfig(i);
        app.configs->setObjectParameter(config->GetName(), config);
    }
}
