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
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_FileUtils.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

std::unique_ptr<TAppContainer> g_container;
bool g_busy = false;
std::vector<TBannerClass> g_bannerClasses;

QString mainConfigFolder()
{
    return KVRuntime::GetMainConfigFolder();
}

QString withBackslash(const QString& path)
{
    return path.isEmpty() || path.endsWith(u'\\') || path.endsWith(u'/') ? path : path + u'\\';
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QStringList listFiles(const QString& folder, const QString& mask)
{
    QStringList files;
    GetFileList(folder, mask, files, true);
    return files;
}

QString msgParams(const QStringList& values)
{
    return values.join(KVRuntime::MsgParamSeparator);
}

// Text fields of a description file that go into the record as they stand (trimmed).
struct AppTextField
{
    const char* element;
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

void logError(const QString& text)
{
    KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("TAppContainer"), text);
}

} // namespace

QString ContainerMsg(const QString& id, const QStringList& values)
{
    return KVRuntime::GetMsgA(id, SubApps::BaseAppCode(), msgParams(values));
}

// Lists the "update product", app code and root path lists of the description files read.
struct TAppContainer::Lists
{
    QStringList products;
    QStringList codes;
    QStringList paths;

    void add(const QString& productVersion, const QString& code, const QString& rootPath)
    {
        if (!productVersion.isEmpty())
            products << productVersion;
        if (!code.isEmpty())
            codes << code;
        if (!code.isEmpty() && !paths.contains(rootPath))
            paths << rootPath;
    }
};

TAppContainer::TAppContainer()
{
    m_curMainAppConfig.AppName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_curMainAppConfig.AppFrameCode = KVRuntime::gsFrameAppCode();
    m_curMainAppConfig.IsCurrent = true;
    m_baseAppCode = SubApps::BaseAppCode();
    m_baseAppProductCode = SubApps::BaseAppProductCode();
    m_multiTab =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("MultiTab"),
                                     QStringLiteral("0")) == u"1";
    SubApps::SetMicroPortalCode(QString());
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setObjectParameter(QStringLiteral("UserInfoVO"), KVRuntime::GetUserInfoVO());
    frame->setObjectParameter(QStringLiteral("CompanyInfoVO"), KVRuntime::GetCompanyInfoVO());
}

TAppContainer::~TAppContainer() = default;

TAppContainer* GetAppContainer()
{
    if (!g_container)
        g_container = std::make_unique<TAppContainer>();
    return g_container.get();
}

void FreeAppContainer()
{
    g_container.reset();
}

bool TryEnterAppBusy()
{
    if (g_busy) {
        ShowSplashStatus(QStringLiteral("系统正忙，请稍候重试..."));
        return false;
    }
    g_busy = true;
    return true;
}

void LeaveAppBusy()
{
    g_busy = false;
    CloseSplashStatus();
}

int InnerRegisterBannerClass(const TBannerClass& bannerClass)
{
    if (bannerClass.className.isEmpty() || InnerGetBannerByType(bannerClass.className))
        return 0;
    g_bannerClasses.push_back(bannerClass);
    return 1;
}

const TBannerClass* InnerGetBannerByType(const QString& className)
{
    for (const TBannerClass& banner : g_bannerClasses) {
        if (banner.className.compare(className, Qt::CaseInsensitive) == 0)
            return &banner;
    }
    return nullptr;
}

bool TAppContainer::readEncryptedXml(const QString& file, QDomElement& root, QString& msg)
{
    using namespace f_VundDESCryptFile;
    QByteArray plain;
    int code = crOk;
    QString reason;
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
        const bool checkCode = code == crCheckCodeMismatch;
        msg = checkCode ? ContainerMsg(QStringLiteral("101041"), {QStringLiteral("70017021"), file})
                        : ContainerMsg(QStringLiteral("101040"),
                                       {QStringLiteral("70017021"), file, reason});
        RecordDecryptAppError(checkCode ? -1 : 0, file, reason);
        logError(msg);
        return false;
    }
    QDomDocument doc;
    QString error;
    if (!ParseXmlBytes(plain, doc, error, file)) {
        msg = ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017016"), file});
        logError(msg + u'\n' + QStringLiteral("原因：") + error);
        return false;
    }
    if (doc.documentElement().isNull()) {
        msg = ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017017"), file});
        logError(msg);
        return false;
    }
    root = doc.documentElement();
    return true;
}

bool TAppContainer::LoadAllSubAppConfigs(QString& msg)
{
    Lists lists;
    bool ok = true;
    const QString folder = mainConfigFolder();
    readSubAppFiles(folder, lists, ok, msg);
    if (!ok)
        return false;
    SubApps::SetBaseApp(m_baseAppCode, m_baseAppProductCode);
    SubApps::SetMainFrameCode(m_baseAppCode);
    const QString userFolder =
        SubApps::GetSubAppUserPath(m_baseAppCode) + QStringLiteral("AppComs/Main/");
    if (QDir::cleanPath(userFolder).compare(QDir::cleanPath(folder), Qt::CaseInsensitive) != 0) {
        readSubAppFiles(userFolder, lists, ok, msg);
        if (!ok)
            return false;
    }
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setStringParameter(QStringLiteral("VOVI_UpdateProduct"), lists.products.join(u','));
    frame->setStringParameter(QStringLiteral("VOVI_ALLAppCodeLst"), lists.codes.join(u','));
    frame->setStringParameter(QStringLiteral("VOVI_ALLSubAppPathLst"), lists.paths.join(u','));
    return true;
}

const QString& TAppContainer::userDataRoot()
{
    if (m_userDataRoot.isEmpty())
        m_userDataRoot = UserDataFolder();
    return m_userDataRoot;
}

void TAppContainer::readSubAppFiles(const QString& folder, Lists& lists, bool& ok, QString& msg)
{
    for (const QString& file : listFiles(folder, QStringLiteral("*.app"))) {
        const QString name = fileNameOf(file);
        if (name.compare(u"application.app", Qt::CaseInsensitive) == 0 ||
            IsOtherFrameBaseConfig(name))
            continue;
        QString productVersion;
        QString code;
        QString rootPath;
        if (!LoadSubAppConfig(file, msg, productVersion, code, rootPath)) {
            ok = false;
            return;
        }
        lists.add(productVersion, code, rootPath);
        m_subAppConfigFiles << code + u'=' + file;
    }
}

bool TAppContainer::IsOtherFrameBaseConfig(const QString& fileName) const
{
    bool other = false;
    for (const TAppContainerCfg& cfg : m_mainAppConfigs) {
        if (cfg.BaseAppConfig.compare(fileName, Qt::CaseInsensitive) != 0)
            continue;
        if (cfg.IsCurrent)
            return false;
        other = true;
    }
    return other;
}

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
        entity.viewModuleCode = module.isEmpty() ? view : module;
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

bool TAppContainer::LoadSubAppConfig(const QString& file, QString& msg, QString& productVersion,
                                     QString& appCode, QString& rootPath)
{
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
    QString outProductCode = text("OUTPRODUCTCODE");
    if (outProductCode.isEmpty())
        outProductCode = productCode;
    if (canUpgrade)
        productVersion = outProductCode + u'=' + version;

    const QString frames = text("BASEAPPFRAMECODE", QStringLiteral("A01,A02,A03"));
    const bool microPortal = flag("MICROPORTAL", false);
    const QString code = text("SUBAPPCODE");
    if (!SubApps::GetpSubAppInfo(code)) {
        appCode = code;
        rootPath = withBackslash(text("ROOTPATH"));
    }
    if (code.compare(m_baseAppCode, Qt::CaseInsensitive) != 0 &&
        IsSkippedByFrame(KVRuntime::gsFrameAppCode(), frames, microPortal))
        return true;

    const QString basePath = GetBaseAppPathOf(file);
    TSubAppInfo info;
    info.descFile = file;
    info.version = version;
    info.loadDate = KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd"));
    for (const AppTextField& f : appTextFields)
        info.*f.field = text(f.element);
    info.shortCode = code;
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
    info.diffDir = text("DIFFERDIR", QStringLiteral("AppComs\\Difference"));
    info.diffFileNames = text("DIFFERXML", QStringLiteral("SysDifference.XML"));
    info.sysConfigFile = text("SYSCONFIG", QStringLiteral("SysConfig.ini"));
    info.userConfigFile = text("USERCONFIG", QStringLiteral("UserConfig.ini"));
    info.configFile = text("COOKIEFILE", QStringLiteral("cookie.ini"));
    info.kind = microPortal ? TSubAppInfo::kindMicroPortal : TSubAppInfo::kindOther;
    info.canUpgrade = canUpgrade;
    info.outProductCode = outProductCode;

    if (const TSubAppInfo* same = SubApps::GetpSubAppInfo(code)) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("系统编码"), same->name,
                            same->shortCode, info.name, code});
        logError(msg);
        return true;
    }
    if (const TSubAppInfo* same = SubApps::GetpSubAppInfoByPdt(productCode)) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("子系统产品编码"),
                            same->name, same->code, info.name, productCode});
        logError(msg);
        return true;
    }

    if (!m_curMainAppConfig.BaseAppConfig.isEmpty()) {
        if (m_curMainAppConfig.BaseAppConfig.compare(fileNameOf(file), Qt::CaseInsensitive) == 0) {
            m_baseAppCode = code;
            m_baseAppProductCode = productCode;
            if (!m_curMainAppConfig.Version.isEmpty())
                info.version = m_curMainAppConfig.Version;
            else
                m_curMainAppConfig.Version = info.version;
        }
    } else if (code.compare(m_baseAppCode, Qt::CaseInsensitive) == 0) {
        m_curMainAppConfig.BaseAppConfig = fileNameOf(file);
        m_baseAppProductCode = productCode;
        m_curMainAppConfig.Version = info.version;
    }

    fillMainViewEntity(root, code, info.view);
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
        if (!module.dllName.isEmpty())
            module.dllPath =
                KVPaths::fromConfig(KVPaths::libraryFileName(module.dllName), info.path);
        info.modules.push_back(std::move(module));
    }
    info.params = std::make_shared<TDataVO>();
    info.tags = std::make_shared<TDataVO>();
    info.tags->setStringParameter(QStringLiteral("InnerTag_AppRefFuncsLoaded"),
                                  QStringLiteral("none"));
    info.tags->setStringParameter(QStringLiteral("BaseAppPath"), basePath);

    QStringList codes;
    for (const TSubAppInfo* listed : SubApps::SubAppList())
        codes << listed->shortCode;
    SubApps::InsertSubApp(std::move(info), SubAppInsertPosition(codes, m_baseAppCode, code));
    if (microPortal) {
        SubApps::SetMicroPortalCode(code);
        SubApps::SetDefaultMicroPortalCode(code);
    }
    return true;
}

QString TAppContainer::ReadAppVerTypeCode()
{
    const QString file = mainConfigFolder() + QStringLiteral("KVStatic.cfg");
    if (!QFileInfo::exists(file))
        return QStringLiteral("10");
    const QString stored =
        IniFile::read(file, QStringLiteral("StaticInfo"), QStringLiteral("AppType"));
    const QString type = stored.isEmpty() ? QString() : DecryptStr(stored);
    return type.isEmpty() ? QStringLiteral("10") : type;
}

void TAppContainer::ListNewSubAppConfigFiles(QStringList& list) const
{
    QStringList known;
    for (const QString& line : m_subAppConfigFiles)
        known << fileNameOf(line.section(u'=', 1)).toLower();
    for (const QString& file : listFiles(mainConfigFolder(), QStringLiteral("*.app"))) {
        const QString name = fileNameOf(file);
        if (name.compare(u"application.app", Qt::CaseInsensitive) == 0 ||
            IsOtherFrameBaseConfig(name) || known.contains(name.toLower()))
            continue;
        list << file;
    }
}

bool TAppContainer::LoadSubApps(QStringList& codes, QString& msg)
{
    QStringList files;
    ListNewSubAppConfigFiles(files);
    if (files.isEmpty())
        return true;
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    auto listOf = [&](const char* key) {
        const QString text = frame->getStringParameter(QString::fromLatin1(key));
        return text.isEmpty() ? QStringList() : text.split(u',');
    };
    Lists lists{listOf("VOVI_UpdateProduct"), listOf("VOVI_ALLAppCodeLst"),
                listOf("VOVI_ALLSubAppPathLst")};
    QStringList added;
    for (const QString& file : files) {
        QString productVersion;
        QString code;
        QString rootPath;
        if (!LoadSubAppConfig(file, msg, productVersion, code, rootPath))
            return false;
        lists.add(productVersion, code, rootPath);
        m_subAppConfigFiles << code + u'=' + file;
        if (!code.isEmpty())
            added << code;
    }
    frame->setStringParameter(QStringLiteral("VOVI_UpdateProduct"), lists.products.join(u','));
    frame->setStringParameter(QStringLiteral("VOVI_ALLAppCodeLst"), lists.codes.join(u','));
    frame->setStringParameter(QStringLiteral("VOVI_ALLSubAppPathLst"), lists.paths.join(u','));
    codes << added;
    for (const QString& code : added) {
        if (SubApps::GetpSubAppInfo(code) && LoadSubAppFuncConfigs(code, msg) == FuncsFailed)
            return false;
    }
    return true;
}

bool TAppContainer::Load3rdAppConfigs(QString& msg)
{
    QStringList files = listFiles(mainConfigFolder(), QStringLiteral("*.trd"));
    const QString userFolder =
        SubApps::GetSubAppUserPath(m_baseAppCode) + QStringLiteral("AppComs/Main/");
    if (QDir::cleanPath(userFolder)
            .compare(QDir::cleanPath(mainConfigFolder()), Qt::CaseInsensitive) != 0)
        files << listFiles(userFolder, QStringLiteral("*.trd"));
    bool numeric = false;
    int limit =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                     QStringLiteral("MaxSupport3rdAppCount"), QStringLiteral("8"))
            .trimmed()
            .toInt(&numeric);
    if (!numeric)
        limit = 8;
    SubApps::Clear3rdApps();
    for (int i = 0; i < std::min<int>(limit, files.size()); ++i) {
        if (!Load3rdAppConfig(files[i], msg))
            return false;
    }
    return true;
}

bool TAppContainer::Load3rdAppConfig(const QString& file, QString& msg)
{
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(file, doc, error)) {
        msg = QStringLiteral("加载第三方系统配置文件[%1]出错。").arg(file);
        logError(msg + u' ' + error);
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
    info.rootPath = withBackslash(GetXmlChildText(root, QStringLiteral("ROOTPATH")));
    info.path =
        KVPaths::withTrailingSlash(KVPaths::fromConfig(info.rootPath, GetBaseAppPathOf(file)));
    info.userPath = userDataRoot();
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
    info.extInfo = QStringLiteral("BELONGCHILDVIEW=%1;DISPLAYINDEX=%2")
                       .arg(GetXmlChildText(root, QStringLiteral("BELONGCHILDVIEW")),
                            GetXmlChildText(root, QStringLiteral("DISPLAYINDEX")));
    const TSubAppInfo* same = SubApps::GetpSubAppInfo(info.shortCode);
    if (!same)
        same = SubApps::Getp3rdAppInfo(info.shortCode);
    if (same) {
        msg = ContainerMsg(QStringLiteral("101027"),
                           {QStringLiteral("70017018"), QStringLiteral("系统编码"), same->name,
                            same->shortCode, info.name, info.shortCode});
        logError(msg);
        return false;
    }
    info.tags = std::make_shared<TDataVO>();
    info.tags->setStringParameter(QStringLiteral("BaseAppPath"), GetBaseAppPathOf(file));
    SubApps::Add3rdApp(std::move(info));
    return true;
}

int TAppContainer::LoadSubAppFuncConfigs(const QString& appCode, QString& msg)
{
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(appCode);
    if (!info) {
        msg = ContainerMsg(QStringLiteral("101007"), {QStringLiteral("70017023")});
        return FuncsFailed;
    }
    if (info->tags
            ->getStringParameter(QStringLiteral("InnerTag_AppRefFuncsLoaded"),
                                 QStringLiteral("none"))
            .compare(u"load", Qt::CaseInsensitive) == 0)
        return FuncsLoadedBefore;
    const QString folder = SubApps::GetSubAppPath(appCode);
    std::vector<TFuncConfig> funcs;
    std::vector<TMenuPosConfig> menus;
    const bool ok =
        LoadFuncConfigs(appCode, KVPaths::fromConfig(info->funConfig, folder), funcs, msg) &&
        ReadMenuPosConfig(folder, info->menuConfig, info->name, menus, msg);
    if (!ok) {
        // A sub-application whose functions cannot be read is not offered at all.
        logError(msg);
        SubApps::RemoveSubApp(appCode);
        return FuncsFailed;
    }
    SubApps::PublishFuncConfigs(appCode, std::move(funcs));
    // Menu positions without a name take the name of their function.
    for (TMenuPosConfig& menu : menus) {
        if (menu.displayName.isEmpty()) {
            if (const TFuncNode* func = SubApps::GetFuncConfigHash(menu.code))
                menu.displayName = func->funcName;
        }
    }
    TSubAppInfo* record = SubApps::EditSubAppInfo(appCode);
    record->menus = std::move(menus);
    record->tags->setStringParameter(QStringLiteral("InnerTag_AppRefFuncsLoaded"),
                                     QStringLiteral("load"));
    return FuncsLoadedNow;
}

bool TAppContainer::ReadMenuPosConfig(const QString& path, const QString& fileName,
                                      const QString& subAppName, std::vector<TMenuPosConfig>& list,
                                      QString& msg)
{
    if (fileName.isEmpty()) {
        msg = QStringLiteral("子系统[%1]没有配置功能菜单设置文件路径！").arg(subAppName);
        logError(msg);
        return false;
    }
    QDomElement root;
    if (!readEncryptedXml(KVPaths::fromConfig(fileName, path), root, msg))
        return false;
    for (QDomElement pos = root.firstChildElement(QStringLiteral("POSTTION")); !pos.isNull();
         pos = pos.nextSiblingElement(QStringLiteral("POSTTION"))) {
        TMenuPosConfig menu;
        menu.code = GetXmlChildText(pos, QStringLiteral("CODE"));
        menu.displayName = GetXmlChildText(pos, QStringLiteral("DISPLAYNAME"));
        menu.level = GetXmlChildInt(pos, QStringLiteral("LEVEL"), 0);
        menu.parent = GetXmlChildText(pos, QStringLiteral("PARENT"));
        menu.event = GetXmlChildBool(pos, QStringLiteral("EVENT"), false);
        menu.icon = GetXmlChildText(pos, QStringLiteral("ICON"));
        menu.codeDef =
            pos.firstChildElement(QStringLiteral("APPTYPE")).attribute(QStringLiteral("CODEDEF"));
        menu.detailTips = GetXmlChildText(pos, QStringLiteral("DETAILTIPS"));
        menu.menuFuncParams = GetXmlChildText(pos, QStringLiteral("MENUFUNCPARAMS"));
        list.push_back(std::move(menu));
    }
    return true;
}

TAppViewEntity* TAppContainer::GetMainAppViewEntity(const QString& appCode, bool create)
{
    const QString key = appCode + QStringLiteral("_MainAPPView_Entity");
    TAppViewEntity* cached = SubApps::EditViewEntity(key);
    TSubAppInfo* info = SubApps::EditSubAppInfo(appCode);
    if (!create || !info)
        return cached;
    const QString section = QStringLiteral("MircoPortal");
    auto setting = [&](const char* name, const QString& def = QString()) {
        return SubApps::GetSubAppSysConfigParam(appCode, section, QString::fromLatin1(name), def);
    };
    TAppViewEntity micro;
    micro.defaultChildView = setting("DefaultViewID");
    const QString nav = setting("NavToolBarVisible");
    const QString tool = setting("ToolBarVisible");
    micro.navToolBarVisible = (nav.isEmpty() ? QStringLiteral("1") : nav) != u"0";
    micro.toolBarVisible = (tool.isEmpty() ? QStringLiteral("0") : tool) != u"0";
    micro.childViewConfig = setting("CHILDVIEWCONFIG");
    micro.navBarConfig = setting("NAVBARCONFIG");
    micro.menuBarConfig = setting("MENUBARCONFIG");
    const bool found = !micro.defaultChildView.isEmpty() || !nav.isEmpty() || !tool.isEmpty() ||
                       !micro.childViewConfig.isEmpty() || !micro.navBarConfig.isEmpty() ||
                       !micro.menuBarConfig.isEmpty();
    if (!cached && (info->kind == TSubAppInfo::kindMicroPortal || found)) {
        TAppViewEntity entity;
        entity.appCode = appCode;
        entity.id = appCode;
        SubApps::SetViewEntity(key, entity);
        cached = SubApps::EditViewEntity(key);
        if (info->kind != TSubAppInfo::kindMicroPortal)
            info->kind = TSubAppInfo::kindMicroSettings;
    }
    if (!cached)
        return nullptr;
    TAppViewEntity* main = SubApps::EditViewEntity(appCode);
    if (info->kind == TSubAppInfo::kindMicroPortal && main) {
        const QString id = cached->id;
        *cached = *main;
        cached->id = id;
        cached->appCode = appCode;
    }
    if (found) {
        cached->defaultChildView = micro.defaultChildView;
        cached->navToolBarVisible = micro.navToolBarVisible;
        cached->toolBarVisible = micro.toolBarVisible;
        cached->childViewConfig = micro.childViewConfig;
        cached->navBarConfig = micro.navBarConfig;
        cached->menuBarConfig = micro.menuBarConfig;
        if (main) {
            main->navToolBarVisible = micro.navToolBarVisible;
            main->toolBarVisible = micro.toolBarVisible;
            if (info->kind != TSubAppInfo::kindMicroPortal || !micro.defaultChildView.isEmpty())
                main->defaultChildView = micro.defaultChildView;
            for (auto field : {&TAppViewEntity::childViewConfig, &TAppViewEntity::navBarConfig,
                               &TAppViewEntity::menuBarConfig}) {
                if (!(micro.*field).isEmpty())
                    main->*field = micro.*field;
            }
        }
    }
    return cached;
}

bool TAppContainer::OpenSubAppDatabase(const QString& appCode, QString& msg)
{
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(appCode);
    if (!info) {
        msg = ContainerMsg(QStringLiteral("101036"), {QStringLiteral("70017034")});
        logError(msg);
        return false;
    }
    return info->dbConfig.isEmpty() || KVRuntime::InitADOCon(info->code, msg);
}

bool TAppContainer::CheckFrameVersion(const QString& appCode, QString& subAppVersion,
                                      QString& requiredPortalVersion,
                                      QString& currentPortalVersion) const
{
    const TSubAppInfo* info = appCode.isEmpty() ? nullptr : SubApps::GetpSubAppInfo(appCode);
    if (!info)
        return false;
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    subAppVersion = info->version;
    requiredPortalVersion = info->frameLowVersion.trimmed();
    currentPortalVersion = frame ? frame->version.trimmed() : QString();
    // Versions compare by their numbers: "1.10" is newer than "1.9".
    const QList<int> current = [&] {
        QList<int> parts;
        for (const QString& p : currentPortalVersion.split(u'.'))
            parts << p.toInt();
        return parts;
    }();
    QList<int> required;
    for (const QString& p : requiredPortalVersion.split(u'.', Qt::SkipEmptyParts))
        required << p.toInt();
    return !std::lexicographical_compare(current.begin(), current.end(), required.begin(),
                                         required.end());
}

QString TAppContainer::GetDefaultSubAppCode() const
{
    const QList<const TSubAppInfo*> list = SubApps::SubAppList();
    auto isBase = [&](const TSubAppInfo* info) {
        return info->shortCode.compare(m_baseAppCode, Qt::CaseInsensitive) == 0;
    };
    if (list.size() == 1)
        return m_baseAppCode;
    for (const TSubAppInfo* info : list) {
        if (info->microPortal)
            return info->shortCode;
    }
    for (const TSubAppInfo* info : list) {
        if (!isBase(info) && info->enabled && info->visible)
            return info->shortCode;
    }
    for (const TSubAppInfo* info : list) {
        if (!isBase(info) && info->visible)
            return info->shortCode;
    }
    return m_baseAppCode;
}

const TSubAppInfo* TAppContainer::GetPortalInfoByRTPosture(int posture)
{
    if (posture != 1)
        return nullptr;
    for (const TSubAppInfo* info : SubApps::SubAppList())
        if (info->kind == TSubAppInfo::kindMicroPortal)
            return info;
    return nullptr;
}

const TSubAppInfo* TAppContainer::GetMainViewPortalInfo()
{
    const TSubAppInfo* candidates[] = {SubApps::GetMicroPortalInfo(),
                                       SubApps::GetDefaultMicroPortalInfo(),
                                       GetPortalInfoByRTPosture(1)};
    for (const TSubAppInfo* info : candidates) {
        if (!info)
            continue;
        const TAppViewEntity* entity = GetMainAppViewEntity(info->shortCode, false);
        if (entity && (!entity->viewModuleCode.isEmpty() || !entity->defaultChildView.isEmpty()))
            return info;
    }
    return nullptr;
}
