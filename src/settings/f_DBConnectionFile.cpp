/*
 * Carries connection parameters between an application's encrypted connection file, its connection
 * bag and the system configuration. DBConnectionFile decides the route: an application that names
 * a file is loaded from it and written back by decrypting, changing the parsed document and
 * encrypting it again. For one that names none, the bag is filled from the connections the suite
 * has opened, and the portal's database file is the one value of those that can be changed. The
 * application's bag gets plain pointers to the connection bags, while a list that lasts as long as
 * the process owns them.
 */
#include "settings/f_DBConnectionFile.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_BagObjects.h"
#include "startup/ConfigFileCipher.h"
#include "startup/TDBCChangeService.h"
#include "startup/TXMLDBCONFIGType.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Serves both directions: these elements of DETAILS are read into the bag, and a write with any
// other key is refused.
const QStringList DetailKeys = {QStringLiteral("DATASOURCE"), QStringLiteral("INITIAL_CATALOG"),
                                QStringLiteral("USERID"), QStringLiteral("PASSWORD")};

// Connection bags stay alive for the life of the process: windows and callers may hold the
// bags of an earlier load.
void keepForProcess(std::unique_ptr<TDataVO> bag)
{
    // The list and its lock are shared by all callers. Entries are never taken out, so each reload
    // adds a further set of bags.
    static QMutex mutex;
    static std::vector<std::unique_ptr<TDataVO>> bags;
    QMutexLocker lock(&mutex);
    bags.push_back(std::move(bag));
}

// The decrypted, parsed connection file of the application.
bool readDocument(const QString& file, QDomDocument& document, TXMLDBCONFIGType& config,
                  QString& error)
{
    if (!QFileInfo::exists(file)) {
        error = QStringLiteral("数据库配置文件[%1]不存在").arg(file);
        return false;
    }
    QByteArray plain;
    if (!FileDecrypt(file, plain, error))
        return false;
    QString parseError;
    // The file is GBK text and is decoded before parsing. Text that parses but yields no
    // configuration element is refused as well.
    if (!LoadDBCONFIGBYXML(Gbk::decode(plain), document, config, parseError) || config.isNull()) {
        error = QStringLiteral("数据库配置文件[%1]格式不正确:%2").arg(file, parseError);
        return false;
    }
    return true;
}

// A QDomElement is a handle to a shared node, so changing this by-value parameter changes the
// caller's document.
void setChildText(QDomElement parent, const QString& name, const QString& value)
{
    QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
        element = parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
    // All old content has to go first, or the new text would be appended to the old: "db1" and
    // "db2" would read as "db1db2".
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(parent.ownerDocument().createTextNode(value));
}

} // namespace

// A name of blanks alone counts as none. Any other name is resolved with the application's own
// folder as the base.
QString DBConnectionFile(const TSubAppInfo& app)
{
    const QString name = app.dbConfig.trimmed();
    return name.isEmpty() ? QString() : KVPaths::fromConfig(name, SubApps::GetSubAppPath(app.code));
}

bool LoadDBConnections(const TSubAppInfo& app, QString& error)
{
    const QString file = DBConnectionFile(app);
    if (file.isEmpty() || !app.connections)
        return true;
    QDomDocument document;
    TXMLDBCONFIGType config;
    // The bag is not touched before the whole document has been read, so a failure up to here
    // cannot leave it half filled.
    if (!readDocument(file, document, config, error))
        return false;
    TXMLDATABASESType databases = config.DATABASES();
    for (int i = 0; i < databases.count(); ++i) {
        TXMLDATABASEType database = databases.DATABASE(i);
        auto bag = std::make_unique<TDataVO>();
        bag->setStringParameter(QStringLiteral("NAME"), database.NAME());
        bag->setStringParameter(QStringLiteral("DISPLAY"), database.DISPLAY());
        bag->setStringParameter(QStringLiteral("ENABLE"), database.ENABLE());
        bag->setStringParameter(QStringLiteral("DBTYPE"), database.DBTYPE());
        // A missing DETAILS or a missing key inside it gives a null element, whose text is empty.
        // The connection is then loaded with empty values and not refused.
        const QDomElement details = database.element().firstChildElement(QStringLiteral("DETAILS"));
        for (const QString& key : DetailKeys)
            bag->setStringParameter(key, details.firstChildElement(key).text());
        // The pointer has to be taken before the move below, after which the local one is null. A
        // bag loaded earlier under this name stays alive for those who still hold it.
        app.connections->setObjectParameter(database.NAME(), bag.get());
        keepForProcess(std::move(bag));
    }
    return true;
}

bool WriteDBConnectionValues(const TSubAppInfo& app, const QList<TPendingEdit>& values,
                             QString& error)
{
    const QString file = DBConnectionFile(app);
    if (file.isEmpty()) {
        error = QStringLiteral("应用[%1]没有数据库配置文件").arg(app.name);
        return false;
    }
    QDomDocument document;
    TXMLDBCONFIGType config;
    if (!readDocument(file, document, config, error))
        return false;
    TXMLDATABASESType databases = config.DATABASES();
    // All edits go into the document in memory, and the file is written once at the end. An edit
    // refused halfway therefore leaves the file untouched.
    for (const TPendingEdit& value : values) {
        if (!DetailKeys.contains(value.Key)) {
            error = QStringLiteral("不支持的连接参数[%1]").arg(value.Key);
            return false;
        }
        // Finds the first connection whose NAME matches exactly, case included. With three
        // connections and no match the index ends at 3, which equals the count and means not
        // found.
        int index = 0;
        while (index < databases.count() && databases.DATABASE(index).NAME() != value.Name)
            ++index;
        if (index == databases.count()) {
            error = QStringLiteral("数据库配置文件[%1]中没有连接[%2]").arg(file, value.Name);
            return false;
        }
        setChildText(databases.DATABASE(index).DETAILS().element(), value.Key, value.Value);
    }
    QString text = GetFormatXmlData(document);
    // The text is stored as GBK, and an XML reader assumes UTF-8 or UTF-16 unless the declaration
    // says otherwise. A document that does not begin with a declaration therefore gets one.
    const QDomNode first = document.firstChild();
    if (!first.isProcessingInstruction() || first.nodeName() != u"xml")
        text.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"));
    return FileEncrypt(file, Gbk::encode(text), error);
}

void AddOpenedConnections(const TSubAppInfo& app)
{
    if (!app.connections || !DBConnectionFile(app).isEmpty())
        return;
    // One entry besides ExtraVO is enough to show that the bag has been filled, so opening the
    // window again does not replace connections that were edited meanwhile.
    for (const auto& [name, object] : BagObjects(app.connections.get())) {
        if (name != u"ExtraVO")
            return;
    }
    QList<SubApps::TDBConnInfo> opened;
    QString error;
    if (!SubApps::GetADOConNamePath(app.shortCode, opened, error))
        return;
    for (const SubApps::TDBConnInfo& connection : opened) {
        auto bag = std::make_unique<TDataVO>();
        bag->setStringParameter(QStringLiteral("NAME"), connection.name);
        bag->setStringParameter(QStringLiteral("DISPLAY"), connection.caption);
        bag->setStringParameter(QStringLiteral("ENABLE"), QStringLiteral("true"));
        bag->setStringParameter(QStringLiteral("DBTYPE"), connection.dbType);
        bag->setStringParameter(QStringLiteral("DATASOURCE"), connection.file);
        // Same order as in LoadDBConnections: hand over the pointer first, then give the ownership
        // away.
        app.connections->setObjectParameter(connection.name, bag.get());
        keepForProcess(std::move(bag));
    }
}

bool WriteOpenedConnectionValues(const TSubAppInfo& app, const QList<TPendingEdit>& values,
                                 QString& error)
{
    QList<SubApps::TDBConnInfo> opened;
    QString unused;
    (void)SubApps::GetADOConNamePath(app.shortCode, opened, unused);
    for (const TPendingEdit& value : values) {
        const bool isOpened = std::any_of(opened.begin(), opened.end(),
                                          [&](const auto& c) { return c.name == value.Name; });
        if (!isOpened)
            continue; // a connection of the bag alone
        // Only the pair of MainAppCon and DATASOURCE gets past this point; a USERID for MainAppCon
        // is refused just like a DATASOURCE for another opened connection.
        if (value.Name != QLatin1String(KVRuntime::MainAppCon) || value.Key != u"DATASOURCE") {
            error = QStringLiteral("连接[%1]的参数[%2]不能修改").arg(value.Name, value.Key);
            return false;
        }
        if (value.Value.isEmpty()) {
            error = QStringLiteral("数据库文件不能为空");
            return false;
        }
        // The next start opens only this file: one that does not exist or is not a portal
        // database would leave nobody able to log in.
        if (!KVRuntime::PortalSchema::CheckPortalDatabase(KVRuntime::ConfigPath(value.Value),
                                                          error))
            return false;
        // The value is stored as it was entered, while the check above used the path resolved from
        // it. A relative entry thus stays relative in the configuration.
        if (!KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                            QStringLiteral("DataBase"), QStringLiteral("MainDB"),
                                            value.Value)) {
            error = QStringLiteral("无法写入系统配置[%1]").arg(KVRuntime::GetSysConfigFile());
            return false;
        }
    }
    return true;
}
