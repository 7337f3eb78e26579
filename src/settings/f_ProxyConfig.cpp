/*
 * Moves one proxy record between memory and ini files, and lets the use type decide which section
 * holds it. Loading for display reads the use type first and then fills the record from the
 * section that type makes active. Saving sends the same seven keys through one helper, and only
 * the password form differs between proxy.ini and the user configuration. Nothing is kept between
 * calls: each opens its ini file anew, and a save reports success only when the key writes and the
 * final write of the file both succeeded.
 */
#include "settings/f_ProxyConfig.h"

#include "foundation/KVProxySettings.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProxyConfig {

namespace {

QString fileOrDefault(const QString& file)
{
    return file.isEmpty() ? GetProxyIniPath() : file;
}

void makeFolderOf(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The seven keys with the given password form.
bool writeKeys(IniFile& ini, const QString& section, const TProxyInfor& proxy,
               const QString& storedPassword)
{
    // From the second key on, the call stands to the left of &&, so one failed key does not keep
    // the later ones from being written, yet the result stays false.
    bool written = ini.writeString(section, QStringLiteral("ProxyEnable"), flag(proxy.Enable));
    written = ini.writeString(section, QStringLiteral("ProxyMode"), QString::number(proxy.Mode)) &&
              written;
    written = ini.writeString(section, QStringLiteral("ProxyServer"), proxy.Server) && written;
    written = ini.writeString(section, QStringLiteral("ProxyPort"), QString::number(proxy.Port)) &&
              written;
    written =
        ini.writeString(section, QStringLiteral("ProxyAuthor"), flag(proxy.Author)) && written;
    written = ini.writeString(section, QStringLiteral("ProxyUser"), proxy.User) && written;
    written = ini.writeString(section, QLatin1String(KVRuntime::ProxySettings::PasswordKey),
                              storedPassword) &&
              written;
    return written;
}

// The position of a text is its use type: the first is BothUseProxy (0), the second PortalOnly
// (1), the third BusinessOnly (2). Another order would show the wrong text for a stored number.
const QString StandardUseTypes =
    QStringLiteral("系统管理与业务系统都使用代理服务器|系统管理使用代理服务器，业务系统不使用|"
                   "系统管理不使用代理服务器，业务系统使用");

} // namespace

QString GetProxyIniPath()
{
    return KVRuntime::ProxySettings::CommonProxyConfigFile();
}

QString GetUserConfigIniPath()
{
    return KVRuntime::GetMainConfigFolder() + QStringLiteral("UserConfig.ini");
}

void ResetProxyInfor(TProxyInfor& proxy)
{
    proxy = TProxyInfor{};
}

void LoadProxyInfor(const QString& section, const QString& file, TProxyInfor& proxy)
{
    // Resetting before the existence check keeps the values of an earlier load from surviving in
    // the caller's record when the file is missing.
    ResetProxyInfor(proxy);
    const IniFile ini(fileOrDefault(file));
    if (!ini.exists())
        return;
    // Only the text "1" switches a flag on; a missing key or a word such as "true" reads as off.
    proxy.Enable = ini.readString(section, QStringLiteral("ProxyEnable")) == u"1";
    proxy.Mode = static_cast<quint8>(ini.readInteger(section, QStringLiteral("ProxyMode"), 0));
    proxy.Server = ini.readString(section, QStringLiteral("ProxyServer"));
    proxy.Port = ini.readInteger(section, QStringLiteral("ProxyPort"), 80);
    proxy.Author = ini.readString(section, QStringLiteral("ProxyAuthor")) == u"1";
    proxy.User = ini.readString(section, QStringLiteral("ProxyUser"));
    const QString stored =
        ini.readString(section, QLatin1String(KVRuntime::ProxySettings::PasswordKey));
    if (!stored.isEmpty())
        proxy.Password = KVRuntime::ProxySettings::DecodeCommonPassword(stored).value_or(QString());
}

bool SaveProxyInfor(const TProxyInfor& proxy, const QString& section, const QString& file)
{
    IniFile ini(fileOrDefault(file));
    if (!ini.exists())
        makeFolderOf(ini.path());
    const bool written = writeKeys(ini, section, proxy,
                                   KVRuntime::ProxySettings::EncodeCommonPassword(proxy.Password));
    // save() comes first so that the file is still written when a single key failed.
    return ini.save() && written;
}

bool SaveProxyToUserConfig(const TProxyInfor& proxy, const QString& file)
{
    const QString path = file.isEmpty() ? GetUserConfigIniPath() : file;
    if (QFileInfo::exists(path)) {
        // The write bit is added to the current permissions, so the rights of group and others
        // stay as they are.
        if (!(QFile::permissions(path) & QFileDevice::WriteOwner))
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    } else {
        makeFolderOf(path);
    }
    QString stored;
    // An empty password is stored as an empty text and is not encoded. When encoding fails, the
    // return comes before the ini file is opened, so none of its keys changes.
    if (!proxy.Password.isEmpty()) {
        // The string cipher takes at most 255 characters.
        const std::optional<QString> encoded =
            KVRuntime::ProxySettings::EncodeUserPassword(proxy.Password.left(255));
        if (!encoded)
            return false;
        stored = *encoded;
    }
    IniFile ini(path);
    const bool written =
        writeKeys(ini, QLatin1String(KVRuntime::ProxySettings::Section), proxy, stored);
    return ini.save() && written;
}

int GetProxyUseType(const QString& section, const QString& file)
{
    return IniFile(fileOrDefault(file)).readInteger(section, QStringLiteral("ProxyUseType"), 0);
}

bool SetProxyUseType(int value, const QString& section, const QString& file)
{
    IniFile ini(fileOrDefault(file));
    if (!ini.exists())
        makeFolderOf(ini.path());
    const bool written =
        ini.writeString(section, QStringLiteral("ProxyUseType"), QString::number(value));
    return ini.save() && written;
}

TProxyDisplay LoadProxyForDisplay(const QString& configuredItems)
{
    TProxyDisplay display;
    display.useTypeItems = (configuredItems.isEmpty() ? StandardUseTypes : configuredItems)
                               .split(u'|', Qt::SkipEmptyParts);
    const int useType = GetProxyUseType(QLatin1String(UseTypeSection));
    // SaveProxyByUseType writes the record to both sections for 0 and only to NetWork for 2, so
    // NetWork serves both cases. For 1 NetWork holds reset values, and the portal's section has to
    // be read instead.
    switch (useType) {
    case -1:
    case BothUseProxy:
    case BusinessOnly:
        LoadProxyInfor(QLatin1String(BusinessSection), QString(), display.proxy);
        break;
    case PortalOnly:
        LoadProxyInfor(QLatin1String(PortalSection), QString(), display.proxy);
        break;
    default:
        ResetProxyInfor(display.proxy);
        break;
    }
    // The index must point into the items: with two configured items a stored use type of 2 gives
    // index 0, as does -1.
    display.useTypeIndex = useType >= 0 && useType < display.useTypeItems.size() ? useType : 0;
    return display;
}

bool SaveProxyByUseType(const TProxyInfor& proxy, int useTypeIndex, const QStringList& extraFiles)
{
    bool saved = SetProxyUseType(useTypeIndex, QLatin1String(UseTypeSection));
    // The use type is already stored at this point; an index such as -1 or 3 ends here with the
    // sections untouched.
    if (useTypeIndex < BothUseProxy || useTypeIndex > BusinessOnly)
        return saved;
    TProxyInfor reset;
    ResetProxyInfor(reset);
    // The side that the use type excludes is overwritten with reset values, so no earlier server
    // stays in its section. With index 1, PortalNetWork gets the record and NetWork the reset one.
    const TProxyInfor& portal = useTypeIndex == BusinessOnly ? reset : proxy;
    const TProxyInfor& business = useTypeIndex == PortalOnly ? reset : proxy;
    // The empty name comes first and stands for proxy.ini. A file that fails does not stop the
    // others, because each save runs before its result is combined.
    for (const QString& file : QStringList{QString()} + extraFiles) {
        saved = SaveProxyInfor(portal, QLatin1String(PortalSection), file) && saved;
        saved = SaveProxyInfor(business, QLatin1String(BusinessSection), file) && saved;
    }
    saved = SaveProxyToUserConfig(proxy) && saved;

    KVRuntime::TEnvUpdateProxy updater; // no proxy
    // The updater follows the business side: for PortalOnly it is handed the untouched default
    // record. The call is made even when a file could not be written.
    if (useTypeIndex != PortalOnly) {
        updater.server = proxy.Server;
        updater.user = proxy.User;
        updater.password = proxy.Password;
        updater.mode = proxy.Mode;
        updater.port = proxy.Port;
        updater.enabled = proxy.Enable;
        updater.authenticate = proxy.Author;
    }
    KVRuntime::Services::EnvUpdate().SetProxy(updater);
    return saved;
}

} // namespace ProxyConfig
