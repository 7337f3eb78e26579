/*
 * Reads and writes small settings in INI files, the runtime's user configuration and one XML file.
 * The frame's file can fall back to the installation's copy, while the running sub-application's
 * file has no such fallback. The remembered login passes through the skin switches first, then
 * through sealing, so the password is written to the user configuration in sealed form. Reading
 * can also write: an older password entry is replaced by a sealed one on the way. Writes made
 * through setUserConfig report a refusal in the log and not to the caller.
 */
#include "company/f_CommonSettings.h"

#include "company/f_CommonUnit.h"
#include "core/Gbk.h"
#include "foundation/AES.h"
#include "foundation/GbkXml.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSubApps.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The user configuration refuses texts that would change its layout; such a write is logged.
void setUserConfig(const QString& section, const QString& key, const QString& value)
{
    if (!KVRuntime::SetUserConfigParam(section, key, value))
        KVRuntime::WriteLog(
            QStringLiteral("user configuration [%1] %2 not written").arg(section, key));
}

const QString kUserConfig = QStringLiteral("AppComs/Main/UserConfig.ini");
const QString kSkinFile = QStringLiteral("AppComs/Skins/SysSkin.ini");
const QString kLoginInfo = QStringLiteral("LoginInfo");
const QString kSysConfig = QStringLiteral("SysCofig");
// Purpose the remembered password is sealed for.
const QString kRememberedPurpose = QStringLiteral("RememberedLogin");
// The key of the older stored form, kept only to read such an entry once.
const QByteArray kLegacyRememberKey = QByteArrayLiteral("$%^7781QKRM");

QString skinFileOf(const TSubAppInfo* info)
{
    // Both a missing record and a missing file give an empty path, which GetSkinConfigFile uses to
    // move on to the next candidate.
    if (!info)
        return QString();
    const QString file = KVPaths::withTrailingSlash(SubApps::GetSubAppPath(info->code)) + kSkinFile;
    return QFileInfo::exists(file) ? file : QString();
}

// The remembered password from its stored form; an entry of the older form is sealed anew.
QString openRememberedPassword(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    QString plain;
    // A sealed entry that cannot be opened counts as no password; it is not tried as the older
    // form.
    if (KVRuntime::Secrets::IsSealed(stored))
        return KVRuntime::Secrets::Open(stored, kRememberedPurpose, plain) ? plain : QString();
    const auto legacy = DecryptString(stored, kLegacyRememberKey, true, kb128);
    if (!legacy)
        return QString();
    plain = Gbk::decode(*legacy);
    const QString sealed = KVRuntime::Secrets::Seal(plain, kRememberedPurpose);
    // When sealing fails, the old entry stays as it is, so the password is still returned now and
    // the conversion is tried again at the next read.
    if (!sealed.isEmpty())
        setUserConfig(kLoginInfo, QStringLiteral("Pwd"), sealed);
    return plain;
}

// An entry whose EXT has an item "readonly" (the last one decides) with value "1".
bool isReadOnlyEntry(const QDomElement& entry)
{
    // Without an EXT element or a "readonly" item the entry counts as writable.
    bool readOnly = false;
    const QDomElement ext = entry.firstChildElement(QStringLiteral("EXT"));
    for (QDomElement item = ext.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        if (item.attribute(QStringLiteral("name")) == u"readonly")
            readOnly = item.attribute(QStringLiteral("value")) == u"1";
    }
    return readOnly;
}

// The element is passed by value, but a QDomElement is a handle to shared data, so the caller's
// document changes. All children are removed first, so that the new text does not end up beside an
// old one.
void setElementText(QDomElement element, const QString& text)
{
    if (element.isNull())
        return;
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(element.ownerDocument().createTextNode(text));
}

// Writes the document in the encoding the file had.
bool saveXml(const QString& file, const QDomDocument& doc, bool gbk)
{
    // QSaveFile collects the output in a temporary file, and a failed write makes commit() return
    // false, so the result of write() needs no check of its own.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString text = doc.toString(2);
    out.write(gbk ? Gbk::encode(text) : text.toUtf8());
    return out.commit();
}

} // namespace

QString GetSysCofigParam(const QString& key, const QString& defaultValue)
{
    return KVRuntime::GetSysConfigParam(kSysConfig, key, defaultValue);
}

bool SaveAuthCommunicationServer(const QString& ip, const QString& port)
{
    const QString host = ip.trimmed();
    const QString portText = port.trimmed();
    // The user configuration is written before the XML file is opened. A return of false therefore
    // does not mean that nothing was stored: these two values are kept even when the file part
    // fails.
    setUserConfig(QStringLiteral("AUTHCOMMUNICATION"), QStringLiteral("ip"), host);
    setUserConfig(QStringLiteral("AUTHCOMMUNICATION"), QStringLiteral("port"), portText);
    const QString file = GetMainCommunicationFile();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    QDomDocument doc;
    QString error;
    if (!ParseXmlBytes(bytes, doc, error))
        return false;
    const QDomElement entries =
        doc.documentElement().firstChildElement(QStringLiteral("COMMUNICATIONS"));
    for (QDomElement entry = entries.firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        // Read-only entries are skipped and the search goes on, so a later writable entry of the
        // same name can still be used. The loop ends at the first match.
        if (isReadOnlyEntry(entry) ||
            entry.firstChildElement(QStringLiteral("NAME")).text() != u"AUTHCOMMUNICATION")
            continue;
        // Only the first server of the entry is changed; further ones keep their address.
        const QDomElement server =
            entry.firstChildElement(QStringLiteral("SERVERS")).firstChildElement();
        setElementText(server.firstChildElement(QStringLiteral("PORT")), portText);
        setElementText(server.firstChildElement(QStringLiteral("SERVERIP")), host);
        // If decoding the bytes as UTF-8 gives a different text than the XML decoding did, the
        // file was not UTF-8 and is written back as GBK. For pure ASCII both texts agree, and the
        // UTF-8 branch produces the same bytes that GBK would.
        return saveXml(file, doc, DecodeXmlBytes(bytes) != QString::fromUtf8(bytes));
    }
    return false;
}

QString GetFrameUserConfigFile()
{
    // The choice is made anew on every call, so reads and writes move to the user folder's file as
    // soon as it exists.
    const QString inUserFolder = KVRuntime::GetSubAppUserPath(GetMainFrameAppCode()) + kUserConfig;
    return QFileInfo::exists(inUserFolder) ? inUserFolder : KVRuntime::GetAppPath() + kUserConfig;
}

QString ReadUserConfigIni(const QString& section, const QString& key)
{
    return KVRuntime::ReadIniValueStr(GetFrameUserConfigFile(), section, key);
}

bool WriteUserConfigIni(const QString& section, const QString& key, const QString& value)
{
    return KVRuntime::WriteIniValueString(GetFrameUserConfigFile(), section, key, value);
}

bool SetYyzxNewFlag(const QString& nsrsbh, bool on)
{
    return WriteUserConfigIni(QStringLiteral("Yyzx"), nsrsbh, BoolToFlag(on));
}

bool HasYyzxNewFlag(const QString& nsrsbh)
{
    // Anything but exactly "1", including a missing entry, counts as no news.
    return ReadUserConfigIni(QStringLiteral("Yyzx"), nsrsbh) == u"1";
}

QString GetSubAppUserConfigFile()
{
    // Unlike GetFrameUserConfigFile, this returns the user folder's path whether or not the file
    // exists.
    return KVRuntime::GetSubAppUserPath(QString()) + kUserConfig;
}

bool WriteSubAppUserConfig(const QString& section, const QString& key, const QString& value)
{
    return KVRuntime::WriteIniValueString(GetSubAppUserConfigFile(), section, key, value);
}

QString GetPrevOperatorID(const QString& defaultValue)
{
    return KVRuntime::ReadIniValueStr(GetSubAppUserConfigFile(), kSysConfig,
                                      QStringLiteral("PrevOperatorID"), defaultValue);
}

bool SetPrevOperatorID(const QString& value)
{
    return WriteSubAppUserConfig(kSysConfig, QStringLiteral("PrevOperatorID"), value);
}

QString GetOnlinePrevOperatorID(const QString& defaultValue)
{
    return KVRuntime::ReadIniValueStr(GetSubAppUserConfigFile(), kSysConfig,
                                      QStringLiteral("OnlinePrevOperatorID"), defaultValue);
}

bool SetOnlinePrevOperatorID(const QString& value)
{
    return WriteSubAppUserConfig(kSysConfig, QStringLiteral("OnlinePrevOperatorID"), value);
}

QString ReplaceDisplayMacros(const QString& text)
{
    // The replacements run one after the other, so a "%CompanyName%" inside the configured system
    // name is replaced as well, but a "%systemName%" inside the company name stays.
    QString out = text;
    out.replace(QStringLiteral("%systemName%"),
                GetSysCofigParam(QStringLiteral("FrameDisplay"), QStringLiteral("瀚舟云台")),
                Qt::CaseInsensitive);
    out.replace(
        QStringLiteral("%CompanyName%"),
        GetSysCofigParam(QStringLiteral("CompanyName"), QStringLiteral("睿衡软件集团股份有限公司")),
        Qt::CaseInsensitive);
    return out;
}

QString ReadAboutIntro(const QString& iniFile)
{
    return ReplaceDisplayMacros(
        KVRuntime::ReadIniValueStr(iniFile, QStringLiteral("About"), QStringLiteral("简介")));
}

QString GetSkinConfigFile()
{
    // The micro portal's skin wins whenever its file exists; the two files are not merged, so a
    // key missing there is not looked up in the portal's skin.
    const QString microPortal = skinFileOf(SubApps::GetMicroPortalInfo());
    return microPortal.isEmpty() ? skinFileOf(SubApps::GetMainFrameInfo()) : microPortal;
}

TRememberedLogin GetRememberLoginInfo()
{
    TRememberedLogin login;
    const QString skin = GetSkinConfigFile();
    // Without a skin file nothing is offered, and a key missing from the skin counts as "0".
    const auto offered = [&](const char* key) {
        return !skin.isEmpty() &&
               KVRuntime::ReadIniValueStr(skin, QStringLiteral("loginview"), QLatin1String(key),
                                          QStringLiteral("0"))
                       .trimmed() == u"1";
    };
    // One of the two options is enough to read the whole stored login. With neither, the stored
    // entries are left unread and the default values go back.
    if (!offered("ShowRememberLogin") && !offered("ShowAutoLogin"))
        return login;
    const auto read = [](const char* key, const QString& defaultValue = QString()) {
        return KVRuntime::GetUserConfigParam(kLoginInfo, QLatin1String(key), defaultValue);
    };
    login.remember = read("Remember", QStringLiteral("0")) == u"1";
    login.autoLogin = read("AutoLogin") == u"1";
    login.code = read("Code");
    // This read may rewrite the "Pwd" entry, because an older form is sealed anew here.
    login.password = openRememberedPassword(read("Pwd"));
    return login;
}

void SaveRememberLoginInfo(bool remember, bool autoLogin, bool save, const QString& code,
                           const QString& password)
{
    // The flags are stored even when save is false. With remember true and save false, the code
    // and password stored earlier stay in place.
    setUserConfig(kLoginInfo, QStringLiteral("Remember"), BoolToFlag(remember));
    setUserConfig(kLoginInfo, QStringLiteral("AutoLogin"), BoolToFlag(autoLogin));
    // Nothing remembered any more: a password sealed before goes with the tick.
    if (!remember && !autoLogin)
        setUserConfig(kLoginInfo, QStringLiteral("Pwd"), QString());
    if (!save)
        return;
    setUserConfig(kLoginInfo, QStringLiteral("Code"), code);
    QString plain = password.trimmed();
    // Both texts are hints shown to the operator, and sealing one would later present it as a real
    // password. The comparison works on the trimmed input.
    if (plain == u"密码" || plain == GetDefaultLoginPwdTips())
        plain.clear();
    // Without this, a call with save true and both ticks off would seal the password again right
    // after it was removed above.
    if (!remember && !autoLogin)
        plain.clear();
    const QString stored =
        plain.isEmpty() ? QString() : KVRuntime::Secrets::Seal(plain, kRememberedPurpose);
    // An empty result for a non-empty password means sealing failed. Returning here keeps the
    // plain text out of the file and leaves the previous "Pwd" entry standing, although the flags
    // and the code are already updated.
    if (!plain.isEmpty() && stored.isEmpty()) {
        KVRuntime::WriteLog(QStringLiteral("SaveRememberLoginInfo: the password cannot be sealed"));
        return;
    }
    // An empty input reaches this line with an empty text and so clears a password stored before.
    setUserConfig(kLoginInfo, QStringLiteral("Pwd"), stored);
}

QString GetDefaultLoginPwdTips()
{
    if (!SubApps::GetMicroPortalInfo())
        return QString();
    return KVRuntime::GetIndividuationValue(QStringLiteral("defaultLoginPwdTips"));
}
