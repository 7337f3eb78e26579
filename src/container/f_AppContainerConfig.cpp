// The container's own configuration: the start-up step, the main-application file, the order
// of the sub-applications, the micro portal, the function configurations and their cache, and
// the run-environment files.
#include "container/f_AppContainer.h"
#include "container/f_FuncConfigCache.h"
#include "container/f_SubAppConfig.h"

#include "core/f_DataVO.h"
#include "foundation/GbkXml.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_FileUtils.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace {

// One above NoIndex, so a base application placed last also follows those without an AppIndex.
// Both values fit a 32-bit int, which the cast for "displayindex" in SortSubApps relies on.
constexpr int BaseAppLastIndex = 2146483649;
constexpr int NoIndex = 2146483648;

// Accepts "true" in any case and any number except 0, so "-1" counts as true. Empty text and words
// such as "yes" are false.
bool isTrueSetting(const QString& value)
{
    bool numeric = false;
    const int number = value.trimmed().toInt(&numeric);
    return value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0 || (numeric && number != 0);
}

} // namespace

// The steps build on each other: messages, main-application entries, descriptions, then the order,
// the micro portal and the main frame. A failed step returns false with msg set, but a missing
// micro portal is only logged and start-up goes on without one.
bool TAppContainer::LoadBaseAppContainerInfo(QString& msg)
{
    const QString appPath = KVRuntime::GetAppPath();
    RecreateDir(appPath + QStringLiteral("Temp/"));

    // This text is put together by hand because the message list that ContainerMsg draws on is
    // loaded from this very file.
    const QString msgFile = appPath + QStringLiteral("ErrorMsg.erm");
    if (!QFileInfo::exists(msgFile)) {
        msg = QStringLiteral("系统错误：\r\n[%1]没有找到主系统提示信息文件[%2]！")
                  .arg(QStringLiteral("70017022"), msgFile);
        KVRuntime::WriteDebugLog(msg);
        return false;
    }
    if (!KVRuntime::InitMsgList(m_baseAppCode, msgFile, msg))
        return false;
    // Has to precede the description files, because IsOtherFrameBaseConfig reads the entries
    // loaded here. In reverse order the base files of other frames would be read as
    // sub-applications.
    if (!LoadMainAppConfigs(appPath + QStringLiteral("AppComs/Main/application.app"), msg))
        return false;

    // The result is held back so that the frame's inner version is set even when a description
    // file fails.
    const bool loaded = LoadAllSubAppConfigs(msg);
    SubApps::SetFrameInnerVersion(GetAppCompentMgr()->GetPortalVerType(appPath));
    if (!loaded)
        return false;
    SortSubApps();
    TraceTimeConsume(QStringLiteral("    LoadAppContainerCfgInfo"));
    GetAppFrameWork()->DoPortalDifference();
    TraceTimeConsume(QStringLiteral("    doFirstDiffer"));
    if (!SelectMicroPortal(GetMainMicroAppCode()))
        KVRuntime::WriteDebugLog(QStringLiteral("设置MircoPortal失败！MainAppCode=") +
                                 GetMainMicroAppCode());
    InitUserConfigFile();

    WriteCookieAppInfo();
    // Checked before the main frame is set and its module list is read below, since that code uses
    // the frame record without a test of its own.
    if (!SubApps::GetpSubAppInfo(m_baseAppCode)) {
        msg = ContainerMsg(QStringLiteral("101007"), {QStringLiteral("70017023")});
        KVRuntime::WriteDebugLog(msg);
        return false;
    }
    SubApps::SetMainFrameCode(m_baseAppCode);
    // The portal binds these libraries by name: only those below the installation are offered.
    QList<TAppModuleInfo> modules;
    for (const TAppModuleInfo& module : SubApps::GetMainFrameInfo()->modules) {
        // A module outside the installation folder is logged and dropped; start-up continues with
        // the rest.
        if (KVPaths::isInside(module.dllPath, appPath))
            modules << module;
        else
            KVRuntime::WriteDebugLog(QStringLiteral("模块[%1]的文件[%2]不在安装目录内，不予加载")
                                         .arg(module.moduleCode, module.dllPath));
    }
    MainFrameModules::SetModules(modules);
    WriteRunEnvironmentInfo();
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("innerver"),
                                                        QStringLiteral("V1.2.102"));
    // The display name belongs to QGuiApplication. The cast gives nullptr for a plain
    // QCoreApplication, or when no application object exists, and the title is then left out.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(GetAppTitle());
    StoreCmdLineParams(QString());
    return true;
}

bool TAppContainer::LoadMainAppConfigs(const QString& fileName, QString& msg)
{
    if (!QFileInfo::exists(fileName))
        return true;
    QDomElement root;
    if (!readEncryptedXml(fileName, root, msg))
        return false;
    // Cleared only after the file has been read, so a failure keeps the entries loaded earlier.
    m_mainAppConfigs.clear();
    for (QDomElement e = root.firstChildElement(QStringLiteral("MAINAPP")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("MAINAPP"))) {
        TAppContainerCfg cfg;
        cfg.AppName = GetXmlChildText(e, QStringLiteral("APPNAME"));
        cfg.AppFrameCode = GetXmlChildText(e, QStringLiteral("APPFRAMECODE"));
        cfg.BaseAppConfig = GetXmlChildText(e, QStringLiteral("BASEAPPCONFIG"));
        cfg.Version = GetXmlChildText(e, QStringLiteral("VERSION"));
        // The current entry is recognised by the frame code already held in m_curMainAppConfig, so
        // that code must be set before this runs. The name held there wins over the one in the
        // file, while the base file name and the version come from the file.
        if (cfg.AppFrameCode.compare(m_curMainAppConfig.AppFrameCode, Qt::CaseInsensitive) == 0) {
            cfg.AppName = m_curMainAppConfig.AppName;
            cfg.IsCurrent = true;
            m_curMainAppConfig = cfg;
        }
        m_mainAppConfigs.push_back(cfg);
    }
    return true;
}

// With SysNameLast off the order is base application (-999999), micro portal (-99998),
// applications by their AppIndex, then those without one. With it on, the micro portal takes
// -999999 and the base goes to the end.
bool TAppContainer::SortSubApps()
{
    const bool baseLast = isTrueSetting(KVRuntime::GetSysConfigParam(
        QStringLiteral("SysCofig"), QStringLiteral("SysNameLast"), QStringLiteral("0")));
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    struct Entry
    {
        qint64 index;
        QString code;
    };
    std::vector<Entry> entries;
    for (const TSubAppInfo* info : SubApps::SubAppList()) {
        qint64 index = 0;
        // The base test comes first, so a base application that is also the micro portal gets the
        // place of the base.
        if (info->shortCode.trimmed().compare(m_baseAppCode, Qt::CaseInsensitive) == 0) {
            index = baseLast ? BaseAppLastIndex : -999999;
        } else if (micro && info->shortCode == micro->shortCode) {
            index = baseLast ? -999999 : -99998;
        } else {
            bool numeric = false;
            const int appIndex =
                SubApps::GetSubAppIndividuationParam(info->shortCode, QStringLiteral("AppIndex"))
                    .trimmed()
                    .toInt(&numeric);
            // A missing or non-numeric AppIndex gives NoIndex: an application set to "5" comes
            // before one with no setting.
            index = numeric ? appIndex : NoIndex;
        }
        // The record's own bag carries the index for the menus and the modules.
        info->params->setIntParameter(QStringLiteral("displayindex"), static_cast<int32_t>(index));
        entries.push_back({index, info->shortCode});
    }
    // The sort must be stable: applications with equal indexes, such as several with NoIndex, keep
    // their previous order in the list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index < b.index; });
    QStringList order;
    for (const Entry& e : entries)
        order << e.code;
    SubApps::SetSubAppOrder(order);
    return true;
}

// The sources go from strongest to weakest: command line, user setting, then the two system
// settings. The first code that has a record and a main view wins; when none does, the present
// micro portal stays.
QString TAppContainer::GetMainMicroAppCode()
{
    const QString section = QStringLiteral("MircoPortal");
    const QStringList sources{
        GetCmdLineParam(QStringLiteral("MicroAppCode")),
        KVRuntime::GetUserConfigParam(section, QStringLiteral("SubAppPriority")),
        KVRuntime::GetSysConfigParam(section, QStringLiteral("SubAppPriority")),
        KVRuntime::GetSysConfigParam(section, QStringLiteral("DefaultApp")),
    };
    const TSubAppInfo* current = SubApps::GetMicroPortalInfo();
    // The present portal's view is built even if another code is chosen below, because this portal
    // is the fallback result.
    if (current)
        GetMainAppViewEntity(current->shortCode, true);
    // Each source may itself be a comma list, so they are joined and split again: "A,B", "", "C"
    // and "" give A, B, an empty item, C and an empty item, and the empty ones are skipped.
    for (const QString& item : sources.join(u',').split(u',')) {
        const QString code = item.trimmed();
        if (code.isEmpty())
            continue;
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        // The short code itself has to match, so a record found for the text but carrying a
        // different short code is passed over. The view is asked for last, because that call may
        // create it.
        if (info && info->shortCode.compare(code, Qt::CaseInsensitive) == 0 &&
            GetMainAppViewEntity(info->shortCode, true))
            return info->shortCode;
    }
    return current ? current->shortCode : QString();
}

bool TAppContainer::SelectMicroPortal(const QString& mainAppCode)
{
    const QString defaultApp =
        KVRuntime::GetSysConfigParam(QStringLiteral("MircoPortal"), QStringLiteral("DefaultApp"))
            .trimmed();
    // Handled before the test for an empty mainAppCode, so the default portal and its view are set
    // up even when this method then returns false.
    if (const TSubAppInfo* info =
            defaultApp.isEmpty() ? nullptr : SubApps::GetpSubAppInfo(defaultApp)) {
        SubApps::SetDefaultMicroPortalCode(info->shortCode);
        GetMainAppViewEntity(info->shortCode, true);
    }
    if (mainAppCode.isEmpty())
        return false;
    bool matched = false;
    for (const TSubAppInfo* listed : SubApps::SubAppList()) {
        TSubAppInfo* info = SubApps::EditSubAppInfo(listed->shortCode);
        // The flag is written for each listed record, not just the match, so an earlier choice
        // loses its mark.
        info->microPortal = info->shortCode.compare(mainAppCode, Qt::CaseInsensitive) == 0;
        if (info->microPortal) {
            SubApps::SetMicroPortalCode(info->shortCode);
            matched = true;
        }
    }
    return matched;
}

// Has to be the first load of the base application's functions, because FuncsLoadedBefore also
// gives false here. LoadAllSubAppFuncConfigs accepts that result and can therefore run afterwards.
bool TAppContainer::LoadBaseAppFuncsAnd3rdApps(QString& msg)
{
    if (LoadSubAppFuncConfigs(m_baseAppCode, msg) != FuncsLoadedNow)
        return false;
    return Load3rdAppConfigs(msg);
}

bool TAppContainer::LoadAllSubAppFuncConfigs(QString& msg)
{
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        if (LoadSubAppFuncConfigs(code, msg) == FuncsFailed)
            return false;
    }
    return true;
}

// Rejects a function code that occurs twice in the list, where "f1" and "F1" are the same, or that
// another application already holds. A code held by the same application passes, so its functions
// can be read again.
bool TAppContainer::acceptFuncs(const QString& source, std::vector<TFuncConfig>& list,
                                QString& msg) const
{
    QSet<QString> seen;
    for (const TFuncConfig& func : list) {
        const QString key = func.funcCode.toUpper();
        const TFuncNode* other = SubApps::GetFuncConfigHash(func.funcCode);
        if (seen.contains(key) ||
            (other && other->appCode.compare(func.appCode, Qt::CaseInsensitive) != 0)) {
            msg = ContainerMsg(QStringLiteral("101025"),
                               {QStringLiteral("70017015"), source, func.funcCode});
            KVRuntime::WriteDebugLog(msg);
            return false;
        }
        seen.insert(key);
    }
    return true;
}

// Tries the cache first. Each of its three steps needs the output of the one before, and if one
// fails the function file is read instead. The cached functions go into a local list, so a partly
// filled one never reaches the caller.
bool TAppContainer::LoadFuncConfigs(const QString& appCode, const QString& fileName,
                                    std::vector<TFuncConfig>& list, QString& msg)
{
    if (!QFileInfo(fileName).isFile()) {
        msg = QStringLiteral("待解密文件不存在，请检查。") + fileName;
        KVRuntime::WriteDebugLog(msg);
        return false;
    }
    QString enciphered;
    QByteArray json;
    std::vector<TFuncConfig> cached;
    if (FuncConfigCache::CachedListOf(fileName, enciphered) &&
        FuncConfigCache::DecipherList(enciphered, json) &&
        FuncConfigCache::FromJson(json, appCode, cached)) {
        // A code clash in a current cache is final: the function file is not tried, and the
        // message names the cache file as its source.
        if (!acceptFuncs(FuncConfigCache::CachePathOf(fileName), cached, msg))
            return false;
        list = std::move(cached);
        return true;
    }
    return buildFuncConfigCache(appCode, fileName, list, msg);
}

bool TAppContainer::buildFuncConfigCache(const QString& appCode, const QString& fileName,
                                         std::vector<TFuncConfig>& list, QString& msg)
{
    QDomElement root;
    if (!readEncryptedXml(fileName, root, msg))
        return false;
    std::vector<TFuncConfig> funcs;
    for (QDomElement e = root.firstChildElement(QStringLiteral("FUNCTION")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FUNCTION")))
        funcs.push_back(FuncConfigCache::FromElement(e, appCode));
    // Checked before the cache is written, so a rejected list never gets into the cache.
    if (!acceptFuncs(fileName, funcs, msg))
        return false;
    // A cache that cannot be written is only a slower next start.
    QSaveFile cache(FuncConfigCache::CachePathOf(fileName));
    // QSaveFile writes to a temporary file and replaces the cache on commit, so a failed write
    // leaves the previous cache file in place.
    if (!cache.open(QIODevice::WriteOnly) ||
        cache.write(FuncConfigCache::BuildCacheText(fileName, funcs)) < 0 || !cache.commit())
        KVRuntime::WriteDebugLog(QStringLiteral("功能配置缓存写入失败：") + cache.fileName());
    // Filled only after the checks, so on failure the caller's list is unchanged. A failed cache
    // write does not count as failure.
    list = std::move(funcs);
    return true;
}

QString TAppContainer::GetRunEnvironmentIniPath()
{
    return KVRuntime::GetAppPath() + QStringLiteral("RunEnvironment.ini");
}

QString TAppContainer::GetInstallPathFile()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/Common/InstallPath.ini");
}

namespace {

// The product code is the section name, so without one there is nothing to write under. The
// results of the single writes are dropped; the caller tests the final save.
void WriteProductFilename(IniFile& ini, const QString& productCode, const QString& file,
                          const QString& version)
{
    if (productCode.isEmpty())
        return;
    (void)ini.writeString(productCode, QStringLiteral("FileName"), file);
    (void)ini.writeString(productCode, QStringLiteral("Version"), version);
}

} // namespace

void TAppContainer::WriteRunEnvironmentInfo()
{
    const QString appPath = KVRuntime::GetAppPath();
    // One save for all entries: each save of the shared file is a synced write under its lock.
    const QString installPaths = GetInstallPathFile();
    QDir().mkpath(QFileInfo(installPaths).absolutePath());
    IniFile ini(installPaths);
    // The portable tax device is not supported here, so the portal never runs on it.
    const bool onQdk = false;
    // An application can get two entries: its own code with its own folder, and its outProductCode
    // with the installation folder.
    for (const QString& code : SubApps::GetEnabledSubAppCodeList()) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        WriteProductFilename(ini, info->code, info->path + info->name, info->version);
        WriteProductFilename(ini, info->outProductCode, appPath + info->name, info->version);
    }
    const TSubAppInfo* frame = SubApps::GetpSubAppInfo(m_baseAppCode);
    const QString frameProduct = frame ? frame->code : QString();
    // Coming after the loop, this leaves the frame's FileName and Version empty even if the loop
    // has just filled them.
    WriteProductFilename(ini, frameProduct, QString(), QString());
    QString zone;
    GetAppFrameWork()->GetZoneCode(zone);
    // WriteProductFilename skips an empty code by itself; this direct write needs its own test.
    if (!frameProduct.isEmpty())
        (void)ini.writeString(frameProduct, QStringLiteral("AreaCode"), zone);
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    if (micro)
        (void)ini.writeString(micro->code, QStringLiteral("Frame"), QStringLiteral("1"));
    WriteProductFilename(ini, QStringLiteral("07390100010000"),
                         appPath + QStringLiteral("KvAccount.dll"), QString());
    const QString hz = QStringLiteral("HZYT31");
    (void)ini.writeString(hz, QStringLiteral("isRunAtQdk"),
                          onQdk ? QStringLiteral("-1") : QStringLiteral("0"));
    (void)ini.writeString(hz, QStringLiteral("UserDataPath"),
                          SubApps::GetSubAppUserPath(m_baseAppCode));
    (void)ini.writeString(hz, QStringLiteral("RunPath"), appPath);
    (void)ini.writeString(hz, QStringLiteral("RunTime"),
                          KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // A failed save is only logged, and RunEnvironment.ini below is still written.
    if (!ini.save())
        KVRuntime::WriteDebugLog(QStringLiteral("InstallPath.ini写入失败：") + installPaths);

    IniFile run(GetRunEnvironmentIniPath());
    const QString section = QStringLiteral("RunEnv");
    bool written = run.writeString(section, QStringLiteral("gdsVer"),
                                   QString::number(SubApps::FrameInnerVersion()));
    // The write stands to the left of "&&" so that it runs even after an earlier one failed. The
    // other way round, one failure would skip the remaining entries.
    written =
        run.writeString(section, QStringLiteral("cpxllx"), KVRuntime::gsFrameAppCode()) && written;
    if (micro)
        written =
            run.writeString(section, QStringLiteral("MainMicroSubAppPath"), micro->rootPath) &&
            written;
    // If a write failed, the test ends at its first half and save is not called.
    if (!written || !run.save())
        KVRuntime::WriteDebugLog(QStringLiteral("RunEnvironment.ini写入失败"));
}
