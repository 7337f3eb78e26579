// The container's construction and its reading of the description files: the encrypted
// sub-application descriptions ("*.app") and the plain ones of external applications ("*.trd"),
// each into a record of the runtime's list.
#include "container/f_AppContainer.h"

#include "container/f_SubAppConfig.h"
#include "core/f_DataVO.h"
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/TCrypt.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_PortableDevice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

namespace {

// An empty path stays empty; adding a separator would turn a missing ROOTPATH into the root of the
// drive.
QString withBackslash(const QString& path)
{
    return path.isEmpty() || path.endsWith(u'\\') || path.endsWith(u'/') ? path : path + u'\\';
}

QString msgParams(const QStringList& values)
{
    return values.join(KVRuntime::MsgParamSeparator);
}

// Text fields of a description file that go into the record as they stand (trimmed).
struct AppTextField
{
    const char* element;
    // A pointer to member, so LoadSubAppConfig can fill all these fields in one loop. Another
    // plain text element needs just a row in the table; one with a default or a conversion has to
    // be read separately.
    QString TSubAppInfo::*field;
};
const AppTextField appTextFields[] = {
    {"FRAMELOWVERSION", &TSubAppInfo::frameLowVersion},
    {"SUBAPPNAME", &TSubAppInfo::name},
    {"VIEW", &TSubAppInfo::view},
    {"ICON", &TSubAppInfo::icon},
    {"HELP", &TSubAppInfo::help},
    {"TUTORIAL", &TSubAppInfo::tutorial},
    {"MESSAGECONFIG", &TSubAppInfo::msgListFile},
    {"ABOUTCONFIG", &TSubAppInfo::aboutConfig},
    {"FUNCONFIG", &TSubAppInfo::funConfig},
    {"MENUCONFIG", &TSubAppInfo::menuConfig},
    {"FUNCONFIGTYPE", &TSubAppInfo::funConfigType},
    {"DBCONFIG", &TSubAppInfo::dbConfig},
    {"COMCONFIG", &TSubAppInfo::comConfig},
    {"PARMSCONFIG", &TSubAppInfo::parmsConfig},
    {"DESC", &TSubAppInfo::desc},
};

// Writes to the log only. The callers set msg themselves, which lets the log carry details the
// message leaves out.
void logDescriptionError(const QString& text)
{
    KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("TAppContainer"), text);
}

} // namespace

// The values are joined in the given order, so their order at the call is part of the message's
// contract.
QString ContainerMsg(const QString& id, const QStringList& values)
{
    return KVRuntime::GetMsgA(id, SubApps::BaseAppCode(), msgParams(values));
}

TAppContainer::TAppContainer()
{
    m_curMainAppConfig.AppName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_curMainAppConfig.AppFrameCode = KVRuntime::gsFrameAppCode();
    m_curMainAppConfig.IsCurrent = true;
    // Starting values only: LoadSubAppConfig replaces them when the configured base description
    // turns out to carry other codes.
    m_baseAppCode = SubApps::BaseAppCode();
    m_baseAppProductCode = SubApps::BaseAppProductCode();
    m_multiTab =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("MultiTab"),
                                     QStringLiteral("0")) == u"1";
    // Cleared at the start; LoadSubAppConfig sets it again when it adds a micro portal.
    SubApps::SetMicroPortalCode(QString());
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setObjectParameter(QStringLiteral("UserInfoVO"), KVRuntime::GetUserInfoVO());
    frame->setObjectParameter(QStringLiteral("CompanyInfoVO"), KVRuntime::GetCompanyInfoVO());
}

TAppContainer::~TAppContainer() = default;

// Loads, decrypts and parses one description. root is assigned only on success, and each failure
// fills msg and writes the log. The element outlives the local document because QDom nodes are
// reference counted.
bool TAppContainer::readEncryptedXml(const QString& file, QDomElement& root, QString& msg)
{
    using namespace f_VundDESCryptFile;
    QByteArray plain;
    int code = crOk;
    QString reason;
    // Both an unreadable file and a failed decryption get a second attempt. code and reason
    // describe the latest failure; if the second attempt succeeds, code is crOk and the old reason
    // is never used.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray data;
        if (!LoadFileToString(file, data)) {
            code = crNoDecryptSource;
            reason = QStringLiteral("该文件不存在！");
            continue;
        }
        code = GetDecryptCfgMemToMem(data, CipherSettings::ConfigFileKey(), plain);
        if (code == crOk)
            break;
        reason = GetEncryptDecryptRetMsg(code);
    }
    if (code != crOk) {
        // A check code mismatch has its own message without a reason text and is recorded with -1;
        // other failures name the reason and are recorded with 0.
        const bool checkCode = code == crCheckCodeMismatch;
        msg = checkCode ? ContainerMsg(QStringLiteral("101041"), {QStringLiteral("70017021"), file})
                        : ContainerMsg(QStringLiteral("101040"),
                                       {QStringLiteral("70017021"), file, reason});
        RecordDecryptAppError(checkCode ? -1 : 0, file, reason);
        logDescriptionError(msg);
        return false;
    }
    QDomDocument doc;
    QString error;
    if (!ParseXmlBytes(plain, doc, error, file)) {
        msg = ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017016"), file});
        // The parser's own error text goes to the log only, not into msg.
        logDescriptionError(msg + u'\n' + QStringLiteral("原因：") + error);
        return false;
    }
    if (doc.documentElement().isNull()) {
        msg = ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017017"), file});
        logDescriptionError(msg);
        return false;
    }
    root = doc.documentElement();
    return true;
}

// Determined on first use and then kept. An empty result is not remembered as final: the next call
// asks again.
const QString& TAppContainer::userDataRoot()
{
    if (m_userDataRoot.isEmpty())
        m_userDataRoot = UserDataFolder();
    return m_userDataRoot;
}

// Stores the main view under the sub-application code, the key by which firstMainNavbarEntity
// recognises it. The menu bar default depends on the file: without a MAINVIEW element the bar is
// visible, but with one it stays hidden unless the element says otherwise.
void TAppContainer::fillMainViewEntity(const QDomElement& root, const QString& code,
                                       const QString& view)
{
    TAppViewEntity entity;
    entity.appCode = code;
    entity.id = code;
    const QDomElement main = root.firstChildElement(QStringLiteral("MAINVIEW"));
    if (main.isNull()) {
        entity.viewModuleCode = view;
        entity.menuBarVisible = true;
    } else {
        const QString module = GetXmlChildText(main, QStringLiteral("MODULECODE"));
        // An empty MODULECODE falls back to the VIEW element, just like a missing MAINVIEW.
        entity.viewModuleCode = module.isEmpty() ? view : module;
        // Only "WEB", in any case, selects Web; a missing or unknown type becomes Form.
        entity.displayType =
            GetXmlChildText(main, QStringLiteral("DISPLAYTYPE"), QStringLiteral("WIN"))
                        .compare(u"WEB", Qt::CaseInsensitive) == 0
                ? TAppViewEntity::Web
                : TAppViewEntity::Form;
        entity.menuBarVisible = GetXmlChildBool(main, QStringLiteral("MENUBARVISBLE"), false);
        entity.navToolBarVisible = GetXmlChildBool(main, QStringLiteral("NAVTOOLBARVISBLE"), true);
        entity.toolBarVisible = GetXmlChildBool(main, QStringLiteral("TOOLBARVISBLE"), false);
        entity.exportInit = GetXmlChildText(main, QStringLiteral("EXPORTNAMEINIT"));
        entity.exportShow = GetXmlChildText(main, QStringLiteral("EXPORTNAMESHOW"));
        entity.exportFree = GetXmlChildText(main, QStringLiteral("EXPORTNAMEFREE"));
        entity.exportFreeCompany = GetXmlChildText(main, QStringLiteral("EXPORTNAMEFREECOMPANY"));
        entity.exportInitCompany = GetXmlChildText(main, QStringLiteral("EXPORTNAMEINITCOMPANY"));
        entity.defaultChildView = GetXmlChildText(main, QStringLiteral("DEFAULTCHILDVIEW"));
        entity.childViewConfig = GetXmlChildText(main, QStringLiteral("CHILDVIEWCONFIG"));
        entity.navBarConfig = GetXmlChildText(main, QStringLiteral("NAVBARCONFIG"));
        entity.menuBarConfig = GetXmlChildText(main, QStringLiteral("MENUBARCONFIG"));
    }
    SubApps::SetViewEntity(entity.id, entity);
}

// Turns one encrypted description into a record of the list. False means only that the file could
// not be read, decrypted or parsed. An application left out by its frame or refused as a duplicate
// returns true, and for a duplicate msg holds the reason, so a caller cannot take true as proof
// that a record was added.
bool TAppContainer::LoadSubAppConfig(const QString& file, QString& msg, QString& productVersion,
                                     QString& appCode, QString& rootPath)
{
    // Cleared first, so that a file that fails to load leaves no values from an earlier call.
    productVersion.clear();
    appCode.clear();
    rootPath.clear();
    KVRuntime::WriteDebugLog(QStringLiteral("Load app File:[%1]").arg(file));
    QDomElement root;
    if (!readEncryptedXml(file, root, msg))
        return false;

    auto text = [&](const char* name, const QString& def = QString()) {
        return GetXmlChildText(root, QString::fromLatin1(name), def);
    };
    auto flag = [&](const char* name, bool def) {
        return GetXmlChildBool(root, QString::fromLatin1(name), def);
    };
    const QString version = text("VERSION");
    const QString productCode = text("PRODUCTCODE");
    const bool canUpgrade = flag("CANUPGRADE", true);
    // Without an OUTPRODUCTCODE the product code stands in: product "P1" with version "2.1"
    // reports "P1=2.1". If CANUPGRADE is false, productVersion stays empty.
    QString outProductCode = text("OUTPRODUCTCODE");
    if (outProductCode.isEmpty())
        outProductCode = productCode;
    if (canUpgrade)
        productVersion = outProductCode + u'=' + version;

    const QString frames = text("BASEAPPFRAMECODE", QStringLiteral("A01,A02,A03"));
    const bool microPortal = flag("MICROPORTAL", false);
    const QString code = text("SUBAPPCODE");
    // Set before the frame filter, so an application skipped below is still reported with its code
    // and root path. For a code already in the list both stay empty.
    if (!SubApps::GetpSubAppInfo(code)) {
        appCode = code;
        rootPath = withBackslash(text("ROOTPATH"));
    }
    // The base application is exempt from the filter; it is loaded whatever frames its description
    // names.
    if (code.compare(m_baseAppCode, Qt::CaseInsensitive) != 0 &&
        IsSkippedByFrame(KVRuntime::gsFrameAppCode(), frames, microPortal))
        return true;

    // ROOTPATH is resolved against the installation the file lies in, which need not be the
    // program folder.
    const QString basePath = GetBaseAppPathOf(file);
    TSubAppInfo info;
    info.descFile = file;
    info.version = version;
    info.loadDate = KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd"));
    for (const AppTextField& f : appTextFields)
        info.*f.field = text(f.element);
    info.shortCode = code;
    // A description without a product code uses its sub-application code here, while the product
    // check below still looks up the text from the file.
    info.code = productCode.isEmpty() ? code : productCode;
    info.rootPath = withBackslash(text("ROOTPATH"));
    info.path = KVPaths::withTrailingSlash(KVPaths::fromConfig(info.rootPath, basePath));
    info.userPath = userDataRoot();
    info.enabled = flag("ENABLE", false);
    info.visible = flag("VISIBLE", false);
    info.productType = ReadAppVerTypeCode();
    KVRuntime::SetAppVerTypeCode(info.productType);
    info.regPath = flag("REGPATH", false);
    info.microPortal = microPortal;
    info.baseAppFrameCode = frames;
    // These defaults replace a missing element only; an element that is present but empty gives an
    // empty name.
    info.diffDir = text("DIFFERDIR", QStringLiteral("AppComs\\Difference"));
    info.diffFileNames = text("DIFFERXML", QStringLiteral("SysDifference.XML"));
    info.sysConfigFile = text("SYSCONFIG", QStringLiteral("SysConfig.ini"));
    info.userConfigFile = text("USERCONFIG", QStringLiteral("UserConfig.ini"));
    info.configFile = text("COOKIEFILE", QStringLiteral("cookie.ini"));
    info.kind = microPortal ? TSubAppInfo::kindMicroPortal : TSubAppInfo::kindOther;
    info.canUpgrade = canUpgrade;
    info.outProductCode = outProductCode;

    // Both duplicate checks come before anything shared about the base application or the views is
    // changed, so a refused description cannot overwrite the data of the one already listed. The
    // message names the listed application first, then the new one.
    if (const TSubAppInfo* same = SubApps::GetpSubAppInfo(code)) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("系统编码"), same->name,
                            same->shortCode, info.name, code});
        logDescriptionError(msg);
        return true;
    }
    if (const TSubAppInfo* same = SubApps::GetpSubAppInfoByPdt(productCode)) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("子系统产品编码"),
                            same->name, same->code, info.name, productCode});
        logDescriptionError(msg);
        return true;
    }

    // If a base description is already configured, its file name decides and its codes become the
    // base codes. With "Main.app" configured, "D:/x/main.app" matches, and a configured version
    // "5.0" replaces the file's "4.8" in the record. Otherwise the description carrying the known
    // base code supplies file name, product code and version.
    if (!m_curMainAppConfig.BaseAppConfig.isEmpty()) {
        if (m_curMainAppConfig.BaseAppConfig.compare(QFileInfo(file).fileName(),
                                                     Qt::CaseInsensitive) == 0) {
            m_baseAppCode = code;
            m_baseAppProductCode = productCode;
            if (!m_curMainAppConfig.Version.isEmpty())
                info.version = m_curMainAppConfig.Version;
            else
                m_curMainAppConfig.Version = info.version;
        }
    } else if (code.compare(m_baseAppCode, Qt::CaseInsensitive) == 0) {
        m_curMainAppConfig.BaseAppConfig = QFileInfo(file).fileName();
        m_baseAppProductCode = productCode;
        m_curMainAppConfig.Version = info.version;
    }

    fillMainViewEntity(root, code, info.view);
    // A missing MODULES gives a null element, whose children are null as well, so the loop is
    // simply not entered.
    const QDomElement modules = root.firstChildElement(QStringLiteral("MODULES"));
    for (QDomElement m = modules.firstChildElement(QStringLiteral("MODULE")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("MODULE"))) {
        TAppModuleInfo module;
        module.moduleCode = GetXmlChildText(m, QStringLiteral("MODULECODE"));
        module.moduleName = GetXmlChildText(m, QStringLiteral("MODULENAME"));
        module.dllName = GetXmlChildText(m, QStringLiteral("DLL_NAME"));
        module.type = GetXmlChildText(m, QStringLiteral("TYPE")).toUpper();
        module.visible = GetXmlChildBool(m, QStringLiteral("VISIBLE"), false);
        module.enabled = GetXmlChildBool(m, QStringLiteral("ENABLE"), false);
        module.desc = GetXmlChildText(m, QStringLiteral("DESC"));
        module.appCode = code;
        // A module without a library name gets no path. The others are resolved against info.path,
        // which therefore has to be set before this loop.
        if (!module.dllName.isEmpty())
            module.dllPath =
                KVPaths::fromConfig(KVPaths::libraryFileName(module.dllName), info.path);
        info.modules.push_back(std::move(module));
    }
    info.params = std::make_shared<TDataVO>();
    info.tags = std::make_shared<TDataVO>();
    // The starting state of this tag; no functions have been loaded for the new record at this
    // point.
    info.tags->setStringParameter(QStringLiteral("InnerTag_AppRefFuncsLoaded"),
                                  QStringLiteral("none"));
    info.tags->setStringParameter(QStringLiteral("BaseAppPath"), basePath);

    // The codes are collected in list order, so an index into them is also an index into the list.
    // This has to follow the base application step above, which may have changed m_baseAppCode and
    // with it the place of this record.
    QStringList codes;
    for (const TSubAppInfo* listed : SubApps::SubAppList())
        codes << listed->shortCode;
    // info is moved away here; the code below uses the separate copy in code.
    SubApps::InsertSubApp(std::move(info), SubAppInsertPosition(codes, m_baseAppCode, code));
    // With several micro portals the one added last sets both codes.
    if (microPortal) {
        SubApps::SetMicroPortalCode(code);
        SubApps::SetDefaultMicroPortalCode(code);
    }
    return true;
}

// Returns "10" when the file is missing, when the entry is missing or empty, and when decryption
// yields an empty text, so callers never get an empty type.
QString TAppContainer::ReadAppVerTypeCode()
{
    const QString file = KVRuntime::GetMainConfigFolder() + QStringLiteral("KVStatic.cfg");
    if (!QFileInfo::exists(file))
        return QStringLiteral("10");
    const QString stored =
        IniFile::read(file, QStringLiteral("StaticInfo"), QStringLiteral("AppType"));
    const QString type = stored.isEmpty() ? QString() : DecryptStr(stored);
    return type.isEmpty() ? QStringLiteral("10") : type;
}

// Adds an external application from a plain XML file to the separate list of such applications.
// Compared with LoadSubAppConfig it reads no modules, stores no view entity and applies no frame
// filter. A duplicate code returns false here, not true.
bool TAppContainer::Load3rdAppConfig(const QString& file, QString& msg)
{
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(file, doc, error)) {
        msg = QStringLiteral("加载第三方系统配置文件[%1]出错。").arg(file);
        logDescriptionError(msg + u' ' + error);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        msg = ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017017"), file});
        return false;
    }
    TSubAppInfo info;
    info.descFile = file;
    info.version = GetXmlChildText(root, QStringLiteral("VERSION"));
    info.loadDate = KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd"));
    info.name = GetXmlChildText(root, QStringLiteral("SUBAPPNAME"));
    info.shortCode = GetXmlChildText(root, QStringLiteral("SUBAPPCODE"));
    info.code = info.shortCode;
    // The separator added here is also needed for the icon below: "Ext" and "a.ico" must become
    // "Ext\a.ico".
    info.rootPath = withBackslash(GetXmlChildText(root, QStringLiteral("ROOTPATH")));
    info.path =
        KVPaths::withTrailingSlash(KVPaths::fromConfig(info.rootPath, GetBaseAppPathOf(file)));
    info.userPath = userDataRoot();
    // The default is "A01" alone, narrower than the three frames assumed for an encrypted
    // description. The value is only recorded here.
    info.baseAppFrameCode =
        GetXmlChildText(root, QStringLiteral("BASEAPPFRAMECODE"), QStringLiteral("A01"));
    // The whole path, never cut: a cut path would name another file.
    const QString icon = GetXmlChildText(root, QStringLiteral("ICON"));
    info.icon = icon.isEmpty() ? QString()
                               : KVPaths::fromConfig(info.rootPath + icon, KVRuntime::GetAppPath());
    info.enabled = GetXmlChildBool(root, QStringLiteral("ENABLE"), false);
    info.visible = GetXmlChildBool(root, QStringLiteral("VISIBLE"), false);
    info.productType = QStringLiteral("900");
    info.desc = GetXmlChildText(root, QStringLiteral("DESC"));
    // Gives for example "BELONGCHILDVIEW=V1;DISPLAYINDEX=3"; a missing element leaves nothing
    // after its equals sign. Passing both texts to one arg() call keeps a "%2" inside the first
    // from being replaced by the second.
    info.extInfo = QStringLiteral("BELONGCHILDVIEW=%1;DISPLAYINDEX=%2")
                       .arg(GetXmlChildText(root, QStringLiteral("BELONGCHILDVIEW")),
                            GetXmlChildText(root, QStringLiteral("DISPLAYINDEX")));
    // The code has to be unique across both lists, so the encrypted descriptions' records are
    // searched first and then the external ones.
    const TSubAppInfo* same = SubApps::GetpSubAppInfo(info.shortCode);
    if (!same)
        same = SubApps::Getp3rdAppInfo(info.shortCode);
    if (same) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("系统编码"), same->name,
                            same->shortCode, info.name, info.shortCode});
        logDescriptionError(msg);
        return false;
    }
    // The tags must be complete before the record is moved into the list on the last step.
    info.tags = std::make_shared<TDataVO>();
    info.tags->setStringParameter(QStringLiteral("BaseAppPath"), GetBaseAppPathOf(file));
    SubApps::Add3rdApp(std::move(info));
    return true;
}
