/*
 * Builds the tree of channels, menus and sub-menus from the encrypted XML files of the base
 * application and the enabled sub-applications, then removes what the user may not see.
 * CurrentChannelContext gathers the portal's state once, and loading and filtering work from that
 * context. GetChannelList runs the whole chain on its first call and keeps the result for the
 * process; later calls return the same list whatever their arguments, until FreeChannelCache.
 * References and pointers into the list end with that call.
 */
#include "settings/f_ParamChannels.h"

#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/f_VundDESCryptFile.h"
#include "foundation/tools_vund.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_UpgradeCheck.h"
#include "startup/f_PortableDevice.h"

#include <QDomDocument>
#include <QFileInfo>

#include <mutex>

namespace {

bool sameCode(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A named value of an element: its attribute of that name, else the text of its child element
// of that name; '' when it has neither.
QString stringNode(const QDomElement& element, const QString& name)
{
    // An attribute that is present but empty still wins over a child element of the same name.
    if (element.hasAttribute(name))
        return element.attribute(name);
    return element.firstChildElement(name).text();
}

// Whether the code is one of the comma-separated items, compared whole and ignoring case.
bool isListed(const QString& code, const QString& list)
{
    // Comparing whole items keeps "0100" from matching "01003", and trimming lets "A, B" match
    // "b".
    const QStringList items = list.split(u',');
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const QString& item) { return sameCode(item.trimmed(), code); });
}

// The direct children of element named `name` (ignoring case).
QList<QDomElement> childrenNamed(const QDomElement& element, const QString& name)
{
    QList<QDomElement> found;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (sameCode(child.tagName(), name))
            found.append(child);
    }
    return found;
}

// Decides on a top menu when the portal names an application in OnlyShowCurAppParam; it concerns
// the base application's menus, or those of all applications with isFilterAll. Opened for the
// named application X, the menu must pass KVInOnlyAppParam; opened for some other application Y,
// KVInOtherAppParam; opened for a base application that is not X, both. "ALL" lets everything
// through.
bool topMenuPasses(const QString& appCode, const QString& code, const QString& curSubApp,
                   const TChannelContext& context)
{
    const TShowParam& show = context.showParam;
    if (show.OnlyShowCurAppParam.isEmpty() || !(appCode == context.baseAppCode || show.isFilterAll))
        return true;
    const bool openedForOnlyApp =
        sameCode(curSubApp, show.OnlyShowCurAppParam) || sameCode(curSubApp, context.baseAppCode);
    if (openedForOnlyApp && show.KVInOnlyAppParam != u"ALL" &&
        !isListed(code, show.KVInOnlyAppParam))
        return false;
    if (!sameCode(curSubApp, show.OnlyShowCurAppParam) && show.KVInOtherAppParam != u"ALL" &&
        !isListed(code, show.KVInOtherAppParam))
        return false;
    return true;
}

// Channels are merged by ID across files, and a file read later overwrites the caption and icons
// of an earlier one. A file without the CHANELS element adds nothing. The folder is put before the
// icon name as it is, so it has to end with its separator.
void readChannels(const QDomElement& root, const QString& folder, TConfigChannelList& list)
{
    for (const QDomElement& element : childrenNamed(
             root.firstChildElement(QStringLiteral("CHANELS")), QStringLiteral("CHANEL"))) {
        const QString id = stringNode(element, QStringLiteral("ID"));
        if (id.isEmpty())
            continue;
        TConfigChannel& channel = list.Channels.FindOrAdd(id);
        channel.IconFocus = folder + stringNode(element, QStringLiteral("ICONFOCUS"));
        channel.IconNormal = folder + stringNode(element, QStringLiteral("ICONNORMAL"));
        channel.DisplayName = stringNode(element, QStringLiteral("DISPLAYNAME"));
    }
}

// Turns the flat list of elements into two levels. CODE "B" without PARENTCODE becomes a top menu,
// and CODE "B1" with PARENTCODE "B" becomes a sub-menu below it. The OnlyShowCurAppParam rules are
// applied to entries without a parent, the FrameCodes rule to both kinds.
void readMenus(const QDomElement& root, const QString& appCode, const QString& folder,
               TConfigChannelList& list, const QString& curSubApp, const TChannelContext& context)
{
    for (const QDomElement& element :
         childrenNamed(root.firstChildElement(QStringLiteral("MENUES")), QStringLiteral("MENUE"))) {
        const QString channelId = stringNode(element, QStringLiteral("CHANELID"));
        const QString code = stringNode(element, QStringLiteral("CODE"));
        if (channelId.isEmpty() || code.isEmpty())
            continue;
        QString parentCode = stringNode(element, QStringLiteral("PARENTCODE"));
        if (parentCode.isEmpty() && !topMenuPasses(appCode, code, curSubApp, context))
            continue;
        const QString frameCodes = stringNode(element, QStringLiteral("FrameCodes"));
        if (!frameCodes.isEmpty() && !frameCodes.contains(context.frameCode))
            continue;
        // A menu without a parent counts as its own parent; the comparison below recognises it as
        // a top menu by that.
        if (parentCode.isEmpty())
            parentCode = code;
        // Creates a missing channel or parent on the spot, so a sub-menu may be read before its
        // parent and a menu may belong to a channel described in another file. The parent's own
        // element fills in its values when it comes.
        TChannelMenu& top = list.Channels.FindOrAdd(channelId).Menus.FindOrAdd(parentCode);
        TChannelMenu& menu = parentCode == code ? top : top.SubMenus.FindOrAdd(code);
        menu.Code = code;
        menu.AppCode = appCode;
        menu.IconFocus = folder + stringNode(element, QStringLiteral("ICONFOCUS"));
        menu.IconNormal = folder + stringNode(element, QStringLiteral("ICONNORMAL"));
        menu.DisplayName = stringNode(element, QStringLiteral("DISPLAYNAME"));
        menu.InnerAppTypeFilter = stringNode(element, QStringLiteral("INNERAPPTYPEFILTER"));
    }
}
std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch this only with cacheMutex held; an empty pointer means that nothing has been loaded since
// the start or since the last FreeChannelCache.
std::unique_ptr<TConfigChannelList>& cachedList()
{
    static std::unique_ptr<TConfigChannelList> list;
    return list;
}

} // namespace

// The portal's individual settings are looked up under this code: the micro portal's if there is
// one, else the base application's.
QString MicroPortalOrBaseCode()
{
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    return portal ? portal->code : SubApps::BaseAppCode();
}

// The stored functions capture nothing, so the context can be returned and used after this call.
// They look up folders, files and permissions only when asked.
TChannelContext CurrentChannelContext()
{
    TChannelContext context;
    context.baseAppCode = SubApps::BaseAppCode();
    context.enabledAppCodes = SubApps::GetEnabledSubAppCodeList();
    context.appFolder = [](const QString& app) { return SubApps::GetSubAppPath(app); };
    context.paramsConfigFile = [](const QString& app) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(app);
        return info ? info->parmsConfig : QString();
    };
    context.frameCode = KVRuntime::gsFrameAppCode();
    context.appVerType = KVRuntime::gsAppVerTypeCode();
    context.isAgency = SubApps::IsAgencyUserType();
    context.runsAtQdk = IsRunningFromDevice();
    context.canUse = [](const QString& code) { return CheckFunctionCanUse(code); };
    const QString portal = MicroPortalOrBaseCode();
    auto param = [&](const char* key, const QString& fallback) {
        return SubApps::GetSubAppIndividuationParam(portal, QLatin1String(key), fallback);
    };
    // An empty name switches the rules about the current application off altogether; the two lists
    // default to "ALL", which restricts nothing.
    context.showParam.OnlyShowCurAppParam = param("OnlyShowCurAppParam", QString());
    context.showParam.KVInOtherAppParam = param("KVInOtherAppParam", QStringLiteral("ALL"));
    context.showParam.KVInOnlyAppParam = param("KVInOnlyAppParam", QStringLiteral("ALL"));
    context.showParam.isFilterAll = param("isFilterAll", QStringLiteral("0")) == u"1";
    return context;
}

QString GetPureFuncCode(const QString& code)
{
    return ConvertToFuncCode(code);
}

// With X as the named application and B as the base: opened for X, the files of X and B are read;
// opened for B, those of all candidates; opened for another application Y, all except X's. Without
// a named application nothing is left out.
bool ShouldReadChannelFile(const QString& appCode, const QString& curSubApp,
                           const QString& onlyShowCurApp, const QString& baseAppCode)
{
    if (onlyShowCurApp.isEmpty())
        return true;
    const bool appIsOnly = sameCode(appCode, onlyShowCurApp);
    const bool openedForOnly = sameCode(curSubApp, onlyShowCurApp);
    return (appIsOnly && openedForOnly) || (sameCode(appCode, baseAppCode) && openedForOnly) ||
           (!appIsOnly && !openedForOnly) || (appIsOnly && sameCode(curSubApp, baseAppCode));
}

// An empty name fails without setting a message, so the caller's text stays as it was. Result 0 of
// the decryption means success; other results are turned into a message.
bool DecryptParamConfigFile(const QString& file, QByteArray& plain, QString& message)
{
    const QString name = file.trimmed();
    if (name.isEmpty())
        return false;
    if (!QFileInfo::exists(name)) {
        message = QStringLiteral("该文件不存在！");
        return false;
    }
    const int result = f_VundDESCryptFile::GetDecryptCfgMemToMem(
        LoadFileToStr(name), CipherSettings::ConfigFileKey(), plain);
    if (result != 0) {
        message = f_VundDESCryptFile::GetEncryptDecryptRetMsg(result);
        return false;
    }
    return true;
}

// A missing file counts as success. The list is touched only after decryption and parsing have
// succeeded, so a broken file is logged and adds nothing to it.
bool LoadChannelConfigFile(const QString& appCode, const QString& file, const QString& folder,
                           TConfigChannelList& list, const QString& curSubApp,
                           const TChannelContext& context)
{
    if (!QFileInfo::exists(file))
        return true;
    QByteArray plain;
    QString message;
    if (!DecryptParamConfigFile(file, plain, message)) {
        KVRuntime::WriteLog(
            QStringLiteral("解密参数设置配置文件[%1]出错：Error [%2]").arg(file, message));
        return false;
    }
    QDomDocument document;
    QString parseError;
    if (!ParseXmlBytes(plain, document, parseError, file)) {
        KVRuntime::WriteLog(
            ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017016"), file}) +
            QStringLiteral("\n原因：") + parseError);
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.isNull()) {
        KVRuntime::WriteLog(
            ContainerMsg(QStringLiteral("101024"), {QStringLiteral("70017017"), file}));
        return false;
    }
    readChannels(root, folder, list);
    readMenus(root, appCode, folder, list, curSubApp, context);
    return true;
}

void LoadAllChannelConfigs(TConfigChannelList& list, const QString& curSubApp,
                           const TChannelContext& context)
{
    // Starts from an empty list, since the files are merged into whatever it holds.
    list.Channels.Clear();
    // The base application comes first, so enabled applications can overwrite its captions and
    // icons. Should the enabled list name the base application as well, its entries are found
    // again by key, not doubled.
    const QStringList candidates = QStringList{context.baseAppCode} + context.enabledAppCodes;
    for (const QString& app : candidates) {
        if (!ShouldReadChannelFile(app, curSubApp, context.showParam.OnlyShowCurAppParam,
                                   context.baseAppCode))
            continue;
        const QString configured = context.paramsConfigFile(app);
        if (configured.trimmed().isEmpty())
            continue;
        const QString folder = context.appFolder(app);
        // A failing file is logged; the others still count.
        (void)LoadChannelConfigFile(app, KVPaths::fromConfig(configured, folder), folder, list,
                                    curSubApp, context);
    }
}

// Takes the pure function code. Permission and the hidden list come first; a matching type filter
// cannot bring back a code they exclude.
bool IsChannelMenuVisible(const QString& code, const QString& typeFilter,
                          const TChannelContext& context, const QStringList& hidden)
{
    if (code.isEmpty() || !context.canUse(code))
        return false;
    if (std::any_of(hidden.cbegin(), hidden.cend(),
                    [&](const QString& item) { return sameCode(item, code); }))
        return false;
    if (typeFilter.isEmpty())
        return true;
    // Commas around both sides make whole items match: edition "10" is not found in the filter
    // "100,20", because ",10," does not occur in ",100,20,". Agency users are matched by 100
    // instead of the edition.
    const QString token =
        context.isAgency ? QStringLiteral(",100,") : u',' + context.appVerType + u',';
    return (u',' + typeFilter + u',').contains(token);
}

// Works from the leaves upwards, so that a menu or channel emptied by the filter goes as well.
// What remains has at least one entry at each level, which lets the settings window open the first
// one directly. The loops count down because a deletion moves the later entries forward.
void FilterChannels(TConfigChannelList& list, const QString& hiddenCodes,
                    const TChannelContext& context)
{
    const QStringList hidden = hiddenCodes.split(u'|', Qt::SkipEmptyParts);
    for (int c = list.Channels.Count() - 1; c >= 0; --c) {
        TConfigChannel& channel = *list.Channels.Item(c);
        for (int m = channel.Menus.Count() - 1; m >= 0; --m) {
            TChannelMenu& menu = *channel.Menus.Item(m);
            // A menu without sub-menus is judged by its own code. One with sub-menus is not: it
            // stays as long as one of them does.
            if (menu.SubMenus.Count() == 0) {
                const bool visible =
                    IsChannelMenuVisible(GetPureFuncCode(menu.Code), menu.InnerAppTypeFilter,
                                         context, hidden) &&
                    !(context.runsAtQdk && menu.Code == u"01007-01-17-00-00");
                if (!visible)
                    channel.Menus.Delete(m);
                // The reference to the menu may be gone after the deletion, so it must not be used
                // past this point.
                continue;
            }
            for (int s = menu.SubMenus.Count() - 1; s >= 0; --s) {
                const TChannelMenu& sub = *menu.SubMenus.Item(s);
                if (!IsChannelMenuVisible(GetPureFuncCode(sub.Code), sub.InnerAppTypeFilter,
                                          context, hidden))
                    menu.SubMenus.Delete(s);
            }
            if (menu.SubMenus.Count() == 0)
                channel.Menus.Delete(m);
        }
        if (channel.Menus.Count() == 0)
            list.Channels.Delete(c);
    }
}

// The lock covers building the list, not the caller's use of the returned reference; do not keep
// that reference across a FreeChannelCache.
TConfigChannelList& GetChannelList(const QString& curSubApp, const QString& hiddenCodes)
{
    std::lock_guard lock(cacheMutex());
    std::unique_ptr<TConfigChannelList>& list = cachedList();
    if (!list) {
        const TChannelContext context = CurrentChannelContext();
        list = std::make_unique<TConfigChannelList>();
        LoadAllChannelConfigs(*list, curSubApp, context);
        FilterChannels(*list, hiddenCodes, context);
    }
    return *list;
}

// Destroys the channels and menus themselves. Call it before the first GetChannelList of a new
// window, so that the files are read again with that window's sub-application and hidden codes.
void FreeChannelCache()
{
    std::lock_guard lock(cacheMutex());
    cachedList().reset();
}

bool FindConfigChannel(const QString& channelId, TConfigChannel*& channel, const QString& curSubApp)
{
    // Passes no hidden codes and so relies on the list being cached already. If this call were the
    // one to build it, the codes hidden for the caller would show up. InitChannelMenu loads the
    // list with them first.
    TConfigChannelList& list = GetChannelList(curSubApp, QString());
    channel = list.Channels.Item(list.Channels.Find(channelId));
    return channel != nullptr;
}
