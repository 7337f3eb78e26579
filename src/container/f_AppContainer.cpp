/*
 * Reads sub-application description files, loads the functions and menus they name, merges micro
 * portal view settings and picks the sub-application to show; it also holds the process-wide busy
 * flag and banner classes. Description files come first: each one read is noted in
 * m_subAppConfigFiles, and LoadSubApps later compares the folder with that list to find additions.
 * Function loading needs an existing record and tags it on success, so a second call returns
 * early. The loading loops stop at the first failure.
 */
#include "container/f_AppContainer.h"

#include "container/f_SubAppConfig.h"
#include "core/f_DataVO.h"
#include "foundation/GbkXml.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSession.h"
#include "startup/f_FileUtils.h"
#include "uikit/f_MainFrameMsg.h"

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

void logError(const QString& text)
{
    KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("TAppContainer"), text);
}

} // namespace

// Lists the "update product", app code and root path lists of the description files read.
struct TAppContainer::Lists
{
    QStringList products;
    QStringList codes;
    QStringList paths;

    // A file without a code can still contribute its product version, but not its path. Paths are
    // kept once, compared with exact case; products and codes are not checked for duplicates.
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

TAppContainer* GetAppContainer()
{
    if (!g_container)
        g_container = std::make_unique<TAppContainer>();
    return g_container.get();
}

// Only the container goes. The busy flag and the banner classes are separate globals and keep
// their values for the next container.
void FreeAppContainer()
{
    g_container.reset();
}

// Each true result needs one LeaveAppBusy. A caller that got false must not call it, since that
// would clear the flag of the function still running.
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
    // Growing the vector may move its elements, so a pointer from InnerGetBannerByType holds only
    // until the next successful registration.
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

// Both folders are read before the frame parameters are set, so a failure in either leaves the
// three VOVI lists as they were.
bool TAppContainer::LoadAllSubAppConfigs(QString& msg)
{
    Lists lists;
    bool ok = true;
    const QString folder = mainConfigFolder();
    readSubAppFiles(folder, lists, ok, msg);
    if (!ok)
        return false;
    // The user folder below is looked up by the base code, so the base application is announced
    // between the two scans.
    SubApps::SetBaseApp(m_baseAppCode, m_baseAppProductCode);
    SubApps::SetMainFrameCode(m_baseAppCode);
    const QString userFolder =
        SubApps::GetSubAppUserPath(m_baseAppCode) + QStringLiteral("AppComs/Main/");
    // When both paths name the same folder, a second scan would read each file again and list its
    // code twice. cleanPath lets "a//b/" and "a/b" compare as equal.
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

// ok is only ever lowered here, so the caller must start it at true. Files read before a failing
// one stay in m_subAppConfigFiles.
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
        // ListNewSubAppConfigFiles cuts this line at the first "=", so the path may contain "="
        // but the code must not.
        m_subAppConfigFiles << code + u'=' + file;
    }
}

// A file named by both the current entry and another one belongs to the current frame, whatever
// the order of entries: a current match returns at once, another match is only remembered. A name
// found in no entry gives false, so LoadMainAppConfigs has to run before the folders are scanned.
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

// Files are compared by lower-case name, not by path. A file already read from the user folder
// therefore hides one of the same name in the main folder.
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
    // Nothing new counts as success, with codes and the frame lists left alone.
    if (files.isEmpty())
        return true;
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    // Splitting an empty string would give one empty entry, and joining it again with "X" would
    // give ",X"; the guard returns an empty list instead.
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
    // Functions are loaded after the lists are published and the codes handed out, so the caller
    // knows the new codes even when this step fails. A code without a record is skipped.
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
    // Text that is not a number falls back to 8. A limit of 0 or below is taken as given and loads
    // no external application.
    if (!numeric)
        limit = 8;
    SubApps::Clear3rdApps();
    // Main-folder files stand first in the list and so take the places first: with a limit of 8,
    // six main files leave room for two from the user folder.
    for (int i = 0; i < std::min<int>(limit, files.size()); ++i) {
        if (!Load3rdAppConfig(files[i], msg))
            return false;
    }
    return true;
}

// Functions and menus are first read into local lists, and nothing is published unless both
// succeed. The InnerTag_AppRefFuncsLoaded tag is written last, so it stands only on a record whose
// functions and menus are both in place.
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
    // The menu file is not read when the functions fail, so msg keeps the first error.
    const bool ok =
        LoadFuncConfigs(appCode, KVPaths::fromConfig(info->funConfig, folder), funcs, msg) &&
        ReadMenuPosConfig(folder, info->menuConfig, info->name, menus, msg);
    if (!ok) {
        // A sub-application whose functions cannot be read is not offered at all.
        logError(msg);
        SubApps::RemoveSubApp(appCode);
        return FuncsFailed;
    }
    // Publishing must come before the naming loop, because an unnamed menu position looks its
    // function up among the published ones.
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

// Entries are appended to list, which is not cleared here. An empty file name is an error, not an
// application without menus.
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
    // The element name has to stay spelled "POSTTION". With another spelling the loop would find
    // nothing, and the method would still return true with an empty list.
    for (QDomElement pos = root.firstChildElement(QStringLiteral("POSTTION")); !pos.isNull();
         pos = pos.nextSiblingElement(QStringLiteral("POSTTION"))) {
        TMenuPosConfig menu;
        menu.code = GetXmlChildText(pos, QStringLiteral("CODE"));
        menu.displayName = GetXmlChildText(pos, QStringLiteral("DISPLAYNAME"));
        menu.level = GetXmlChildInt(pos, QStringLiteral("LEVEL"), 0);
        menu.parent = GetXmlChildText(pos, QStringLiteral("PARENT"));
        menu.event = GetXmlChildBool(pos, QStringLiteral("EVENT"), false);
        menu.icon = GetXmlChildText(pos, QStringLiteral("ICON"));
        // Without an APPTYPE child Qt returns a null element, whose attribute is an empty string,
        // so no check is needed.
        menu.codeDef =
            pos.firstChildElement(QStringLiteral("APPTYPE")).attribute(QStringLiteral("CODEDEF"));
        menu.detailTips = GetXmlChildText(pos, QStringLiteral("DETAILTIPS"));
        menu.menuFuncParams = GetXmlChildText(pos, QStringLiteral("MENUFUNCPARAMS"));
        list.push_back(std::move(menu));
    }
    return true;
}

// Two views are involved: the merged one under "<code>_MainAPPView_Entity", which is returned, and
// the application's own view under the plain code. With create false or an unknown code the merged
// view comes back as it stands, possibly nullptr, and nothing is changed.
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
    // The raw texts are kept beside the flags because empty means "not set". An unset navigation
    // bar counts as visible ("1") and an unset tool bar as hidden ("0"), but neither default makes
    // found true; an explicit "0" does.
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
    // An entity is created once, for a micro portal or for an application with at least one of the
    // settings. Any other application ends with nullptr.
    if (!cached && (info->kind == TSubAppInfo::kindMicroPortal || found)) {
        TAppViewEntity entity;
        entity.appCode = appCode;
        entity.id = appCode;
        SubApps::SetViewEntity(key, entity);
        cached = SubApps::EditViewEntity(key);
        // Having settings alone turns an ordinary application into kindMicroSettings, which later
        // calls still tell apart from a real micro portal.
        if (info->kind != TSubAppInfo::kindMicroPortal)
            info->kind = TSubAppInfo::kindMicroSettings;
    }
    if (!cached)
        return nullptr;
    TAppViewEntity* main = SubApps::EditViewEntity(appCode);
    // A micro portal's merged view is refreshed from its own view on each call with create set.
    // The id is saved around the copy because the assignment overwrites it.
    if (info->kind == TSubAppInfo::kindMicroPortal && main) {
        const QString id = cached->id;
        *cached = *main;
        cached->id = id;
        cached->appCode = appCode;
    }
    // The merged view takes the whole set of settings, empty ones included. The application's own
    // view is treated more gently: an empty CHILDVIEWCONFIG, NAVBARCONFIG or MENUBARCONFIG leaves
    // its present value in place.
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
            // For a micro portal an empty DefaultViewID keeps the default view of its own
            // configuration; for other kinds the setting replaces it even when empty.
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

// The three output texts are filled whenever the code is known, also when the result is false, so
// the caller can show both versions. For an empty or unknown code they stay untouched.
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
    // An empty requirement becomes an empty list, and no list sorts below that, so an application
    // that names no version passes. For "1.10" against "1.9" the lists are {1, 10} and {1, 9}; 10
    // is not below 9, so the result is true.
    for (const QString& p : requiredPortalVersion.split(u'.', Qt::SkipEmptyParts))
        required << p.toInt();
    return !std::lexicographical_compare(current.begin(), current.end(), required.begin(),
                                         required.end());
}

// The choices go from strict to loose: the marked micro portal, another application that is
// enabled and visible, one that is merely visible, then the base application. Within a step the
// first in list order wins.
QString TAppContainer::GetDefaultSubAppCode() const
{
    const QList<const TSubAppInfo*> list = SubApps::SubAppList();
    auto isBase = [&](const TSubAppInfo* info) {
        return info->shortCode.compare(m_baseAppCode, Qt::CaseInsensitive) == 0;
    };
    // A single record is answered with the base code without looking at its flags.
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

// Views are asked for with create false, so this query changes no record; they must have been
// built earlier, as GetMainMicroAppCode and SelectMicroPortal do. A candidate whose view names
// neither a module nor a default child view is passed over for the next.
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
