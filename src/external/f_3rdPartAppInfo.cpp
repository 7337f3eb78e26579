#include "external/f_3rdPartAppInfo.h"

#include "core/Gbk.h"
#include "external/f_3rdPartUnit.h"
#include "foundation/GbkXml.h"
#include "platform/KVPaths.h"
#include "platform/KVRegistry.h"
#include "runtime/KVStagedReplace.h"
#include "runtime/KVSubApps.h"
#include "startup/f_NewDifference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString FileMissing = QStringLiteral("配置文件不存在。");
const QString BadFormat = QStringLiteral("配置文件格式不正确。");

// A failure inside one section of the file; its text ends up in the load message.
struct SectionError
{
    QString text;
};

bool toInt(const QString& text, int& value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok);
    if (ok)
        value = parsed;
    return ok;
}

// "True", "False" (any case) or a number (non-zero is true); nothing for anything else.
std::optional<bool> parseBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok);
    if (ok)
        return number != 0;
    return std::nullopt;
}

QString cut(const QString& text)
{
    return text.left(ShortTextLength);
}

QString attr(const QDomElement& e, const QString& name)
{
    return cut(DecodeXmlText(e.attribute(name)));
}

int intAttr(const QDomElement& e, const QString& name, int defaultValue)
{
    int value = defaultValue;
    toInt(e.attribute(name), value);
    return value;
}

int countOf(const QDomElement& e)
{
    return intAttr(e, QStringLiteral("count"), 0);
}

QString resolvePath(const QString& text)
{
    if (!IsRegistryPath(text))
        return text;
    const QString value = ReadRegistryPath(text);
    return value.endsWith(QLatin1Char('\\')) ? value : value + QLatin1Char('\\');
}

void readStepBody(const QDomElement& step, TTagwndStep& out)
{
    const QDomElement cap = step.firstChildElement(QStringLiteral("wndcap"));
    out.winname = attr(cap, QStringLiteral("winname"));
    out.classname = attr(cap, QStringLiteral("classname"));
    out.delay = quint16(GetChildNodeInt(step, QStringLiteral("delay"), 100));
    out.chwndcap = cut(DecodeXmlText(GetChildNodeText(step, QStringLiteral("chwndcap"))));
    out.chwnddepth = quint8(GetChildNodeInt(step, QStringLiteral("chwnddepth"), 1));
    out.chwndclass = cut(DecodeXmlText(GetChildNodeText(step, QStringLiteral("chwndclass"))));
    out.chwndclassindex = quint16(GetChildNodeInt(step, QStringLiteral("chwndclassindex"), 1));
    out.chwndclassText =
        cut(DecodeXmlText(GetChildNodeText(step, QStringLiteral("chwndclassText"))));
}

QDomElement stepElement(const QDomElement& parent, int number)
{
    return parent.firstChildElement(QStringLiteral("step") + QString::number(number));
}

} // namespace

// ---- Helpers ----

QString EncodeXmlText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    s.replace(QLatin1String("'"), QLatin1String("&apos;"));
    return s;
}

QString DecodeXmlText(const QString& text)
{
    return XmlUnescape(text);
}

QString GetChildNodeText(const QDomElement& node, const QString& name, const QString& defaultValue)
{
    if (node.isNull())
        return defaultValue;
    const QDomElement child = node.firstChildElement(name);
    return child.isNull() ? defaultValue : child.text().trimmed();
}

int GetChildNodeInt(const QDomElement& node, const QString& name, int defaultValue)
{
    if (node.isNull())
        return defaultValue;
    const QDomElement child = node.firstChildElement(name);
    int value = defaultValue;
    if (!child.isNull())
        toInt(child.text(), value);
    return value;
}

void SetChildNodeText(QDomElement node, const QString& name, const QString& text)
{
    if (node.isNull())
        return;
    QDomElement child = node.firstChildElement(name);
    if (child.isNull())
        return;
    while (child.hasChildNodes())
        child.removeChild(child.firstChild());
    child.appendChild(node.ownerDocument().createTextNode(text));
}

bool SaveStrToFileSafe(const QString& fileName, const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return fail(QStringLiteral("无法创建目录[%1]。").arg(QFileInfo(fileName).absolutePath()));
    const QString temp = fileName + QStringLiteral(".~tm");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("无法写入文件[%1]：%2").arg(temp, file.errorString()));
    const QByteArray bytes = Gbk::encode(text);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法写入文件[%1]。").arg(temp));
    }
    // The whole new file takes the old one's place in one step, flushed with its folder: after
    // a power cut the old file or the new one is there, never a missing or half-written one.
    if (!KVRuntime::PlaceFileDurably(temp, fileName)) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法替换文件[%1]。").arg(fileName));
    }
    return true;
}

namespace {

const QStringList RegistryRoots = {
    QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE"),
    QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_USERS")};

int registryRootIndex(const QString& text)
{
    const QString root = text.section(QLatin1Char('\\'), 0, 0);
    for (int i = 0; i < RegistryRoots.size(); ++i)
        if (root.compare(RegistryRoots[i], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

bool IsRegistryPath(const QString& text)
{
    return registryRootIndex(text) >= 0;
}

QString ReadRegistryPath(const QString& path)
{
    const int root = registryRootIndex(path);
    // The stand-in registry holds the current user's and the machine's keys only.
    if (root != 0 && root != 1)
        return QString();
    const KVRegistry::Root hive =
        root == 0 ? KVRegistry::Root::CurrentUser : KVRegistry::Root::LocalMachine;
    const QString rest = path.section(QLatin1Char('\\'), 1);
    const int last = rest.lastIndexOf(QLatin1Char('\\'));
    const QString key = last < 0 ? QString() : rest.left(last);
    const QString name = last < 0 ? rest : rest.mid(last + 1);
    switch (KVRegistry::valueType(hive, key, name)) {
    case KVRegistry::ValueType::String: {
        QString value;
        return KVRegistry::readString(hive, key, name, value) == KVRegistry::ReadStatus::Ok
                   ? value
                   : QString();
    }
    case KVRegistry::ValueType::DWord: {
        quint32 value = 0;
        return KVRegistry::readDWord(hive, key, name, value) == KVRegistry::ReadStatus::Ok
                   ? QString::number(value)
                   : QString();
    }
    default:
        return QString();
    }
}

// ---- TWebLoginAction ----

void TWebLoginAction::Clear()
{
    captions.clear();
    actions.clear();
    scripts.clear();
    urls.clear();
}

bool TWebLoginAction::LoadFromNode(const QDomElement& node)
{
    Clear();
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        captions.append(DecodeXmlText(e.attribute(QStringLiteral("caption"))));
        actions.append(DecodeXmlText(e.attribute(QStringLiteral("action"))));
        scripts.append(DecodeXmlText(e.attribute(QStringLiteral("script"))));
        urls.append(DecodeXmlText(e.attribute(QStringLiteral("url"))));
    }
    return true;
}

int TWebLoginAction::indexOf(const QString& caption) const
{
    if (caption.isEmpty())
        return captions.isEmpty() ? -1 : 0;
    for (int i = 0; i < captions.size(); ++i)
        if (captions[i].compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TWebLoginAction::GetAction(const QString& caption) const
{
    return actions.value(indexOf(caption));
}

QString TWebLoginAction::GetScript(const QString& caption) const
{
    return scripts.value(indexOf(caption));
}

QString TWebLoginAction::GetUrl(const QString& caption) const
{
    return urls.value(indexOf(caption));
}

// ---- T3rdPartConfig ----

T3rdPartConfig::T3rdPartConfig() : otherParms(OtherParmCount) {}

bool T3rdPartConfig::LoadFromFile(const QString& fileName, QString& message)
{
    if (!QFileInfo(fileName).isFile()) {
        message = FileMissing;
        return false;
    }
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(fileName, doc, error)) {
        message = QStringLiteral("解析文件") + fileName + QStringLiteral("出错：") + error;
        return false;
    }
    const QDomElement root = doc.documentElement();
    const QDomElement sys = root.firstChildElement(QStringLiteral("sysinfo"));
    if (sys.isNull()) {
        message = BadFormat;
        return false;
    }
    const auto text = [&](const char* name) {
        return cut(DecodeXmlText(GetChildNodeText(sys, QLatin1String(name))));
    };
    const auto raw = [&](const char* name) { return GetChildNodeText(sys, QLatin1String(name)); };
    apppartname = text("apppartname");
    visittype = GetChildNodeInt(sys, QStringLiteral("visittype"), 10);
    webmode = GetChildNodeInt(sys, QStringLiteral("webmode"), 0);
    apppath = resolvePath(text("apppath"));
    entrypath = text("entrypath");
    runparams = text("runparams");
    absolutepath = true;
    absolutepath = raw("absolutepath") != QLatin1String("0");
    otherdll = text("otherdll");
    otherfunc = text("otherfunc");
    startpath = resolvePath(text("startpath"));
    catype = text("catype");
    bybrowser = raw("bybrowser") == QLatin1String("1");
    info = raw("info");
    BringToFront = parseBool(raw("BringToFront")).value_or(false);
    loginsetting = parseBool(raw("loginsetting")).value_or(true);
    startdelay = GetChildNodeInt(sys, QStringLiteral("startdelay"), 500);
    (void)webLoginAction.LoadFromNode(sys.firstChildElement(QStringLiteral("webloginactions")));

    const QDomElement parms = root.firstChildElement(QStringLiteral("loginparms"));
    if (!parms.isNull()) {
        for (int n = 0; n < OtherParmCount; ++n) {
            const QDomElement e =
                parms.firstChildElement(QStringLiteral("otherparm") + QString::number(n + 1));
            TLoginOtherParm parm;
            if (!e.isNull()) {
                parm.name = attr(e, QStringLiteral("name"));
                parm.format = attr(e, QStringLiteral("format"));
                parm.value = attr(e, QStringLiteral("value"));
                int type = 0;
                if (!toInt(e.attribute(QStringLiteral("type")), type)) {
                    message = QStringLiteral("解析文件") + fileName + QStringLiteral("出错：") +
                              QStringLiteral("'%1' is not a valid integer value")
                                  .arg(e.attribute(QStringLiteral("type")));
                    return false;
                }
                parm.type = type;
            }
            otherParms[n] = parm;
        }
    }

    QString section;
    try {
        const QDomElement list = root.firstChildElement(QStringLiteral("tagwndlist"));
        if (!list.isNull()) {
            section = QStringLiteral("tagwndlist");
            tagwndlist.clear();
            const int count = countOf(list);
            QDomElement e = list.firstChildElement();
            for (int i = 0; i < count; ++i, e = e.nextSiblingElement()) {
                if (e.isNull())
                    throw SectionError{QStringLiteral("List index out of bounds (%1)").arg(i)};
                tagwndlist.append(attr(e, QStringLiteral("winname")) + QLatin1Char('=') +
                                  attr(e, QStringLiteral("classname")));
            }
        }
        const QDomElement init = root.firstChildElement(QStringLiteral("tagwndinit"));
        if (!init.isNull()) {
            section = QStringLiteral("tagwndinit");
            tagwndInitSteps = QList<TTagwndStep>(countOf(init));
            for (int i = 0; i < tagwndInitSteps.size(); ++i) {
                const QDomElement step = stepElement(init, i + 1);
                if (!step.isNull())
                    readStepBody(step, tagwndInitSteps[i]);
            }
        }
        const QDomElement login = root.firstChildElement(QStringLiteral("syslogin"));
        if (!login.isNull()) {
            section = QStringLiteral("syslogin");
            sysLoginSteps = QList<TSysLoginStep>(countOf(login));
            for (int i = 0; i < sysLoginSteps.size(); ++i) {
                const QDomElement step = stepElement(login, i + 1);
                if (step.isNull())
                    continue;
                TSysLoginStep& s = sysLoginSteps[i];
                s.xpos = quint16(intAttr(step, QStringLiteral("xpos"), 0));
                s.ypos = quint16(intAttr(step, QStringLiteral("ypos"), 0));
                s.isclick = quint16(intAttr(step, QStringLiteral("isclick"), 0));
                s.cmdidex = quint16(intAttr(step, QStringLiteral("cmdidex"), 0));
                readStepBody(step, s);
                s.inputType = GetChildNodeInt(step, QStringLiteral("inputType"), 1);
            }
        }
    } catch (const SectionError& e) {
        message = QStringLiteral("解析节点[%1]出错：").arg(section) + e.text;
        return false;
    }
    return true;
}

void T3rdPartConfig::ResetAfterFailedLoad()
{
    apppartname.clear();
    apppath.clear();
    entrypath.clear();
    runparams.clear();
    visittype = 10;
    webmode = 0;
    loginsetting = true;
    accounts.clear();
}

bool T3rdPartConfig::LoadByAppCode(const QString& appCode, QString& message)
{
    code = appCode;
    if (!IsPlainAppCode(appCode)) {
        message = QStringLiteral("第三方系统编码[%1]无效。").arg(appCode);
        ResetAfterFailedLoad();
        return false;
    }
    const QString name = appCode + QStringLiteral("3rdPartCfg.xml");
    QString file =
        AppFolder() + QStringLiteral("AppModules/") + appCode + QStringLiteral("/AppComs/") + name;
    if (!QFileInfo::exists(file)) {
        QString folder = Get3rdAppPath(appCode);
        if (folder.isEmpty())
            folder = SubApps::GetSubAppPath(appCode);
        file = PutPathEnd(folder) + QStringLiteral("AppComs/") + name;
    }
    if (LoadFromFile(file, message))
        return true;
    ResetAfterFailedLoad();
    return false;
}

QString T3rdPartConfig::GetCfgFolder() const
{
    return Get3rdAppPath(code) + QStringLiteral("AppComs/");
}

QString T3rdPartConfig::TemplateFileName() const
{
    return SystemRootFolder(code) + QStringLiteral("AppComs/") + code +
           QStringLiteral("3rdPartCfg.xml");
}

bool T3rdPartConfig::Write3rdPartCfgTemplate(QString* error)
{
    QStringList lines;
    const auto element = [](const char* name, const QString& text) {
        return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), text);
    };
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") << QStringLiteral("<root>")
          << QStringLiteral("<sysinfo>");
    lines << element("apppartname", EncodeXmlText(apppartname))
          << element("visittype", QString::number(visittype))
          << element("webmode", QString::number(webmode))
          << element("apppath", EncodeXmlText(apppath))
          << element("entrypath", EncodeXmlText(entrypath))
          << element("runparams", EncodeXmlText(runparams));
    lines << element("loginsetting",
                     loginsetting ? QStringLiteral("True") : QStringLiteral("False"));
    lines << element("startdelay", QString::number(startdelay <= 500 ? 500 : startdelay));
    lines << element("BringToFront", BringToFront ? QStringLiteral("-1") : QStringLiteral("0"));
    // The reader takes info undecoded; escaping it keeps the file well formed.
    if (!info.isEmpty())
        lines << element("info", EncodeXmlText(info));
    lines << QStringLiteral("</sysinfo>") << QStringLiteral("<loginparms>");
    for (int n = 0; n < OtherParmCount; ++n) {
        const TLoginOtherParm& p = otherParms[n];
        lines << QStringLiteral("<otherparm%1 name=\"%2\" format=\"%3\" type=\"%4\" value=\"%5\"/>")
                     .arg(n + 1)
                     .arg(EncodeXmlText(p.name), EncodeXmlText(p.format))
                     .arg(p.type)
                     .arg(EncodeXmlText(p.value));
    }
    lines << QStringLiteral("</loginparms>") << QStringLiteral("<tagwndlist count=\"0\">")
          << QStringLiteral("</tagwndlist>") << QStringLiteral("<tagwndinit count=\"0\">")
          << QStringLiteral("</tagwndinit>");
    if (!sysloginTemplate.isEmpty())
        lines << sysloginTemplate;
    else
        lines << QStringLiteral("<syslogin count=\"0\" >") << QStringLiteral("</syslogin>");
    lines << QStringLiteral("</root>");
    return SaveStrToFileSafe(TemplateFileName(), lines.join(QStringLiteral("\r\n")), error);
}

bool T3rdPartConfig::Save3rdPartCfg(QString& message)
{
    QString folder = Get3rdAppPath(code);
    folder =
        folder.isEmpty() ? SystemRootFolder(code) + QStringLiteral("AppComs/") : GetCfgFolder();
    const QString cfgFile = folder + code + QStringLiteral("3rdPartCfg.xml");
    const QString trdFile = RegistrationFile(code);
    if (!QFileInfo::exists(cfgFile) || !QFileInfo::exists(trdFile)) {
        message = FileMissing;
        return false;
    }
    const auto failed = [&](const QString& why) {
        message = QStringLiteral("修改文件") + cfgFile + QStringLiteral("出错：") + why;
        return false;
    };
    QString error;
    QDomDocument trd;
    if (!LoadXmlFile(trdFile, trd, error))
        return failed(error);
    QDomElement trdName = trd.documentElement().firstChildElement(QStringLiteral("SUBAPPNAME"));
    if (trdName.isNull()) {
        message = BadFormat;
        return false;
    }
    // The registration reader takes the element's text as it stands: the document escapes it.
    SetChildNodeText(trd.documentElement(), QStringLiteral("SUBAPPNAME"), apppartname);
    if (!SaveStrToFileSafe(trdFile, trd.toString(-1), &error))
        return failed(error);

    QDomDocument cfg;
    if (!LoadXmlFile(cfgFile, cfg, error))
        return failed(error);
    const QDomElement root = cfg.documentElement();
    const QDomElement sys = root.firstChildElement(QStringLiteral("sysinfo"));
    if (sys.isNull()) {
        message = BadFormat;
        return false;
    }
    // The document escapes the encoded texts once more; the reader decodes after parsing.
    SetChildNodeText(sys, QStringLiteral("apppartname"), EncodeXmlText(apppartname));
    SetChildNodeText(sys, QStringLiteral("visittype"), QString::number(visittype));
    SetChildNodeText(sys, QStringLiteral("webmode"), QString::number(webmode));
    SetChildNodeText(sys, QStringLiteral("apppath"), EncodeXmlText(apppath));
    SetChildNodeText(sys, QStringLiteral("entrypath"), EncodeXmlText(entrypath));
    SetChildNodeText(sys, QStringLiteral("runparams"), EncodeXmlText(runparams));
    SetChildNodeText(sys, QStringLiteral("loginsetting"),
                     loginsetting ? QStringLiteral("True") : QStringLiteral("False"));
    const QDomElement parms = root.firstChildElement(QStringLiteral("loginparms"));
    for (int n = 0; n < OtherParmCount && !parms.isNull(); ++n) {
        QDomElement e =
            parms.firstChildElement(QStringLiteral("otherparm") + QString::number(n + 1));
        if (e.isNull())
            continue;
        e.setAttribute(QStringLiteral("name"), EncodeXmlText(otherParms[n].name));
        e.setAttribute(QStringLiteral("format"), EncodeXmlText(otherParms[n].format));
        e.setAttribute(QStringLiteral("type"), QString::number(otherParms[n].type));
        e.setAttribute(QStringLiteral("value"), EncodeXmlText(otherParms[n].value));
    }
    if (!SaveStrToFileSafe(cfgFile, cfg.toString(1), &error))
        return failed(error);
    return true;
}

TLoginOtherParm T3rdPartConfig::GetOtherParm(int index) const
{
    return otherParms.value(index);
}

void T3rdPartConfig::SetOtherParm(int index, const TLoginOtherParm& parm)
{
    if (index >= 0 && index < OtherParmCount)
        otherParms[index] = parm;
}

void T3rdPartConfig::DeleteAccount(const QString& accountCode)
{
    for (int i = 0; i < accounts.size(); ++i)
        if (accounts[i].A3RD_DM == accountCode) {
            accounts.removeAt(i);
            return;
        }
}

void T3rdPartConfig::UpdateAccount(const TThirdAccount& account)
{
    if (account.isDefault)
        for (TThirdAccount& a : accounts)
            if (a.A3RD_DM != account.A3RD_DM)
                a.isDefault = false;
    for (TThirdAccount& a : accounts)
        if (a.A3RD_DM == account.A3RD_DM) {
            a.A3RD_MC = account.A3RD_MC;
            a.A3RD_PWD = account.A3RD_PWD;
            a.dlfs = account.dlfs;
            a.isDefault = account.isDefault;
            return;
        }
}

QPair<QString, QString> T3rdPartConfig::GetTagWnd(int index) const
{
    const QString entry = tagwndlist.value(index);
    const int eq = entry.indexOf(QLatin1Char('='));
    return {entry.left(eq), entry.mid(eq + 1)};
}

namespace {

// The search's picture copied into the system's folder; its file name, or empty.
QString copySearchPicture(const QString& code, const T3rdSearchOrigin* origin)
{
    if (!origin || origin->buttonImage.isEmpty())
        return QString();
    const QString source = AppFolder() + origin->buttonImage;
    if (!QFileInfo(source).isFile())
        return QString();
    const QString name = QFileInfo(source).fileName();
    const QString target = SystemRootFolder(code) + QStringLiteral("Image/") + name;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || QFileInfo::exists(target) ||
        !QFile::copy(source, target))
        return QString();
    return name;
}

// The program a system starts: entrypath, taken inside apppath when it names no drive.
QString programFileOf(const T3rdPartConfig& config)
{
    return KVPaths::fromConfig(config.entrypath, KVPaths::fromConfig(config.apppath));
}

} // namespace

bool WriteSubAppTrd(const T3rdPartConfig& config, const T3rdSearchOrigin* origin, QString* error)
{
    const QString& code = config.code;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><SUBAPP>"
                                  "<VERSION>V1.0.000</VERSION>"
                                  "<FRAMELOWVERSION>V1.2.000</FRAMELOWVERSION>");
    text += QStringLiteral("<SUBAPPNAME>") + EncodeXmlText(config.apppartname) +
            QStringLiteral("</SUBAPPNAME>");
    text += QStringLiteral("<SUBAPPCODE>") + EncodeXmlText(code) + QStringLiteral("</SUBAPPCODE>");
    text += QStringLiteral("<ROOTPATH>AppModules\\") + EncodeXmlText(code) +
            QStringLiteral("Trd\\</ROOTPATH>");
    // The search's picture, else the program's own icon saved into the system's folder.
    QString picture = copySearchPicture(code, origin);
    if (picture.isEmpty() && SaveExeIcon(programFileOf(config),
                                         SystemRootFolder(code) + QStringLiteral("Image/trd.ico")))
        picture = QStringLiteral("trd.ico");
    if (!picture.isEmpty())
        text +=
            QStringLiteral("<ICON>Image\\") + EncodeXmlText(picture) + QStringLiteral("</ICON>");
    text += QStringLiteral("<ENABLE>TRUE</ENABLE><VISIBLE>TRUE</VISIBLE>");
    if (origin)
        text += QStringLiteral("<BELONGCHILDVIEW>") + EncodeXmlText(origin->belongChildView) +
                QStringLiteral("</BELONGCHILDVIEW><DISPLAYINDEX>") +
                QString::number(origin->displayIndex) + QStringLiteral("</DISPLAYINDEX><DESC>") +
                EncodeXmlText(origin->fullName) + QStringLiteral("</DESC>");
    text += QStringLiteral("</SUBAPP>");
    return SaveStrToFileSafe(RegistrationFile(code), text, error);
}
