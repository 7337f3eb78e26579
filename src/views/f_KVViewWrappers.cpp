/*
 * Turns encrypted configuration files into view models that callers receive as counted references.
 * A request reads and decrypts its file, loads the XML into an entity, copies the entity into a
 * wrapper and hands that wrapper out; an unreadable file or a logged exception gives null instead.
 * The bars and the menus each have one wrapper for the whole process, so a new request rewrites
 * what earlier callers still hold. InitParams decides about third-party entries and has to run
 * before the views that depend on it, and ChildViews must have read a folder's channels before
 * MenusView can find a menu file there.
 */
#include "views/f_KVViewWrappers.h"

#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "views/f_KVChildViews.h"
#include "views/f_XMLLoader.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>

namespace {

// ---- Transfer of entities into view models. The navigation bar takes every value; the menus
// and the menu bar leave out alignment, state colours and margins of pictures, the caption
// margins, icon layout, divider flag and colour of actions, and the position of panels. ----

enum class Transfer { Full, Reduced };

void fillColor(IColorModel* target, const TBackColorEntity& source)
{
    target->SetColor(source.Color);
    target->SetGradientColorStart(source.GradientColorStart);
    target->SetGradientColorEnd(source.GradientColorEnd);
}

// The entity keeps one size and one set of flags for all states but a file and a colour per state,
// so these two come in separately.
void fillPicture(IImageProperty* target, const TImageEntity& source, const QString& file,
                 TKVColor stateColor, Transfer transfer)
{
    target->SetImageFile(file);
    target->SetWidth(source.Width);
    target->SetHeight(source.Height);
    target->SetStretch(source.Stretch);
    target->SetTransparent(source.Transparent);
    target->SetTile(source.Tile);
    target->SetVisible(source.Visible);
    // A reduced transfer leaves these values in the target as they were rather than resetting
    // them.
    if (transfer == Transfer::Full) {
        target->SetStateColor(stateColor);
        target->SetLeftMargin(source.LeftMargin);
        target->SetTopMargin(source.TopMargin);
        target->SetRightMargin(source.RightMargin);
        target->SetBottomMargin(source.BottomMargin);
    }
}

void fillImage(IImageModel* target, const TImageEntity& source, Transfer transfer)
{
    if (transfer == Transfer::Full) {
        target->SetHAlign(source.HAlign);
        target->SetVAlign(source.VAlign);
    }
    // One entity feeds all four state pictures; they differ only in file and state colour.
    fillPicture(target->GetNormal(), source, source.Normal, source.NormalColor, transfer);
    fillPicture(target->GetSelected(), source, source.Selected, source.SelectedColor, transfer);
    fillPicture(target->GetFocus(), source, source.Focus, source.FocusColor, transfer);
    fillPicture(target->GetDisable(), source, source.Disable, source.DisableColor, transfer);
}

void fillFont(IFont* target, const TFontEntity& source)
{
    target->SetName(source.Name);
    target->SetSize(source.Size);
    target->SetColor(source.Color);
    target->SetBold(source.Bold);
    target->SetItalic(source.Italic);
    target->SetUnderline(source.Underline);
}

void fillExecProp(IExecPropModel* target, const TExecPropEntity& source)
{
    target->SetEventType(TKVByte(source.EventType));
    target->SetAppType(source.AppType);
    target->SetAppCode(source.AppCode);
    target->SetExecMode(source.ExecMode);
    QString params;
    // Every line gets its own semicolon, the last included: "a=1" and "b=2" become "a=1;b=2;", and
    // no lines give an empty text.
    for (const QString& line : source.Params)
        params += line + u';';
    target->SetParams(params);
}

void fillBaseView(IBaseViewModel* target, const TBaseActionEntity& source, Transfer transfer)
{
    target->SetWidth(source.Width);
    target->SetHeight(source.Height);
    target->SetEnabled(source.Enabled);
    target->SetVisible(source.Visible);
    // Written through the getter, so the values land in whichever object the element points at
    // now, its own or a borrowed one.
    fillColor(target->GetBackColor(), source.BackColor);
    fillImage(target->GetBackImage(), source.BackImage, transfer);
}

void fillAction(IAction* target, const TActionEntity& source, Transfer transfer)
{
    fillBaseView(target, source, transfer);
    target->SetID(source.ID);
    target->SetParentID(source.ParentID);
    target->SetDisplayName(source.DisplayName);
    target->SetHint(source.Hint);
    target->SetDisplayIndex(source.DisplayIndex);
    target->SetComment(source.Comment);
    target->SetAlwaysDisplay(source.AlwaysDisplay);
    target->SetTopMargin(source.TopMargin);
    target->SetLeftMargin(source.LeftMargin);
    target->SetRightMargin(source.RightMargin);
    target->SetBottomMargin(source.BottomMargin);
    // In a freshly added action the values skipped here keep their initial 0 or false.
    if (transfer == Transfer::Full) {
        target->SetTitleTopMargin(source.TitleTopMargin);
        target->SetTitleLeftMargin(source.TitleLeftMargin);
        target->SetTitleRightMargin(source.TitleRightMargin);
        target->SetTitleBottomMargin(source.TitleBottomMargin);
        target->SetIconLayout(TKVByte(source.IconLayout));
        target->SetShowSpliter(source.ShowSpliter);
        target->SetColor(source.Color);
    }
    fillFont(target->GetFont(), source.Font);
    fillExecProp(target->GetExecProp(), source.ExecProp);
    fillImage(target->GetIcon(), source.Icon, transfer);
    fillImage(target->GetSubMenuSign(), source.SubMenuSign, transfer);
}

void fillPanel(IPanel* target, const TContainerEntity& source, Transfer transfer)
{
    fillBaseView(target, source, transfer);
    // A panel's alignment is copied in both modes, while a picture's is copied only in full mode.
    target->SetHAlign(source.HAlign);
    target->SetVAlign(source.VAlign);
    if (transfer == Transfer::Full) {
        target->SetTop(source.Top);
        target->SetLeft(source.Left);
    }
}

void fillItems(IActionList* target, const TActionListEntity& source, Transfer transfer)
{
    // Appends without clearing. A caller that refills a list has to clear it first, or the entries
    // would double.
    for (int i = 0; i < source.Count(); ++i)
        fillAction(target->Add(), source.Item(i), transfer);
}

// The full copy of a list: old items go, then the panel values, the five fixed actions and the new
// items are written. The mini window skin is not part of it; the navigation bar copies that
// separately.
void fillList(IActionList* target, const TActionListEntity& source)
{
    target->Clear();
    fillPanel(target, source, Transfer::Full);
    fillAction(target->GetDefault(), source.Default, Transfer::Full);
    fillAction(target->GetArrow(), source.Arrow, Transfer::Full);
    fillAction(target->GetSpliter(), source.Spliter, Transfer::Full);
    fillAction(target->GetMoreButton(), source.MoreButton, Transfer::Full);
    fillAction(target->GetConfigButton(), source.ConfigButton, Transfer::Full);
    fillItems(target, source, Transfer::Full);
}

// ---- Process-wide state of the views ----

bool g_canLoad3rd = false;

// The channel lists of the child-view files read, by the folder of each file, so the menus of
// one sub-application are never looked up among another's channels.
struct ChannelLists
{
    // What was read from one folder, with its place in the sequence of reads.
    struct Entry
    {
        std::unique_ptr<TPolymerChannelsEntity> channels;
        quint64 readOrder = 0;
    };
    std::map<QString, Entry> byFolder;
    // Counts up with each read and is copied into the entry, so a larger readOrder means a later
    // read.
    quint64 reads = 0;
};

// Created on first use, so no order of static initialisation matters.
ChannelLists& channelLists()
{
    static ChannelLists lists;
    return lists;
}

// Brings different spellings of a folder to one key: "/cfg/x/../app/" and "/cfg/app" both give
// "/cfg/app". It works on the text of the path and does not resolve links.
QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Two files in the same folder share one entry, so the later read replaces the channels of the
// earlier. The entity itself is kept and reused, which keeps references to it valid.
TPolymerChannelsEntity& channelsOfFile(const QString& file)
{
    ChannelLists& lists = channelLists();
    ChannelLists::Entry& entry = lists.byFolder[folderKey(QFileInfo(file).absolutePath())];
    if (!entry.channels)
        entry.channels = std::make_unique<TPolymerChannelsEntity>();
    // Marked as read before the load begins, whatever the load then yields.
    entry.readOrder = ++lists.reads;
    return *entry.channels;
}

// The channels read from the folder itself, else the latest read from a folder inside it.
const TPolymerChannelsEntity* channelsOfFolder(const QString& folder)
{
    const QString key = folderKey(folder);
    const ChannelLists& lists = channelLists();
    const ChannelLists::Entry* found = nullptr;
    // With "/cfg/a/x" read first and "/cfg/a/y" second, asking for "/cfg/a" gives the channels of
    // y. An exact match returns at once, even when a folder inside it was read later.
    for (const auto& [entryFolder, entry] : lists.byFolder) {
        if (entryFolder == key)
            return entry.channels.get();
        if (KVPaths::isInside(entryFolder, key) && (!found || entry.readOrder > found->readOrder))
            found = &entry;
    }
    return found ? found->channels.get() : nullptr;
}

// One entity serves all menu requests, so it describes the channel asked for last.
TPolymerMenusEntity& menusEntity()
{
    static TPolymerMenusEntity entity;
    return entity;
}

// The view-model wrappers live until the process ends: references handed out stay valid.
template <typename Wrapper, int Instance = 0> Wrapper& wrapper()
{
    // Each pair of type and Instance has a static of its own; that is how the two navigation bars
    // get separate objects from one class.
    static Wrapper* instance = new Wrapper;
    return *instance;
}

TKVNavigatorViewModelWrapper& navbarWrapper()
{
    return wrapper<TKVNavigatorViewModelWrapper, 0>();
}

TKVNavigatorViewModelWrapper& otherTaxWrapper()
{
    return wrapper<TKVNavigatorViewModelWrapper, 1>();
}

// The child-view list lives while someone holds it; a new one is made after the last release.
class TKVChildViewModelWrapper final : public TChildViews
{
public:
    ~TKVChildViewModelWrapper() override;
    void Refill(const QByteArray& xml, TPolymerChannelsEntity& channels);
};

// Does not count as a reference: it only remembers the living list so that the next request can
// reuse it.
TKVChildViewModelWrapper* g_childViews = nullptr;

TKVChildViewModelWrapper::~TKVChildViewModelWrapper()
{
    // Without this the next request would refill a list that no longer exists.
    if (g_childViews == this)
        g_childViews = nullptr;
}

// Reads the channels into the entity and builds one child view for each. Callers that already hold
// the list see the new content, and views they took from it without a reference of their own end
// here.
void TKVChildViewModelWrapper::Refill(const QByteArray& xml, TPolymerChannelsEntity& channels)
{
    channels.Clear();
    ClearViews();
    // The channels read before a failure are kept.
    (void)GetXMLLoader().LoadChannels(channels, xml);
    for (int i = 0; i < channels.Count(); ++i) {
        const TPolymerChannelEntity& c = channels.Channel(i);
        // Starts without a reference; Append takes the first one, which makes the list its owner.
        auto* view = new TChildView;
        view->ID = c.ID;
        view->ViewModule = c.ViewModule;
        view->MenuIntfName = c.MenuIntfName;
        view->MenuCfg = c.MenuCfg;
        view->Comment = c.Comment;
        view->IsWinDisplay = c.DisplayType == 1;
        view->MenubarVisible = c.MenubarVisible;
        view->InitExportName = c.ExportInit;
        view->ShowExportName = c.ExportShow;
        view->FreeExportName = c.ExportFree;
        view->InitCompanyExportName = c.ExportInitCompany;
        view->FreeCompanyExportName = c.ExportFreeCompany;
        view->DefaultMenuID = c.DefaultMenuID;
        view->ToolbarVisible = c.ToolbarVisible;
        Append(view);
        // With no main channel named, a channel without an ID must not match by accident. If
        // several IDs match, the last one wins; if none does, the main view stays null, as
        // ClearViews left it.
        if (!channels.MainChannel.isEmpty() &&
            channels.MainChannel.compare(c.ID, Qt::CaseInsensitive) == 0)
            SetMainView(view);
    }
}

// The added reference belongs to the caller, who has to release it.
template <typename Intf> Intf* handOut(Intf* view)
{
    view->AddRef();
    return view;
}

// Runs a view request; whatever it throws is logged and gives no view.
template <typename Intf, typename Request>
Intf* guarded(const char* exportName, const QString& file, Request request)
{
    try {
        // The request adds its reference as its last step or releases it before rethrowing, so a
        // caught exception leaves no count behind.
        return request();
    } catch (const std::exception& error) {
        // The three texts go in with one arg() call, so a "%2" inside an error text or file name
        // is not replaced in turn.
        KVRuntime::WriteLog(
            QStringLiteral("%1 解析出错：err %2 [File:%3]")
                .arg(QString::fromLatin1(exportName), QString::fromUtf8(error.what()), file));
    }
    return nullptr;
}

INavigatorViewModel* navigatorView(const char* exportName, TKVNavigatorViewModelWrapper& wrapper,
                                   const QString& file)
{
    return guarded<INavigatorViewModel>(exportName, file, [&]() -> INavigatorViewModel* {
        QByteArray xml;
        // Read before the wrapper is touched: an unreadable file leaves the earlier content in
        // place.
        if (!KVViews::ReadViewFile(file, xml))
            return nullptr;
        wrapper.Refill(xml, g_canLoad3rd);
        return handOut<INavigatorViewModel>(&wrapper);
    });
}

} // namespace

// Loads the navigation bar into the entity first and copies it only when loading succeeded. On an
// early return the entity's panels are already empty, but the view model still shows its last
// content.
void TKVNavigatorViewModelWrapper::Refill(const QByteArray& xml, bool canLoad3rd)
{
    TXMLLoader& loader = GetXMLLoader();
    Entity.ChannelPanel.Clear();
    Entity.ToolbarPanel.Clear();
    Entity.OtherToolPanel.Clear();
    Entity.SysBarPanel.Clear();
    if (!loader.LoadNavigateBar(Entity, xml))
        return;
    // Third-party entries join the channel panel before the copy, so they become ordinary items of
    // the list. The panel's default action is passed along for them.
    if (canLoad3rd && !loader.AppendThirdApps(Entity.ChannelPanel, Entity.ChannelPanel.Default))
        return;
    try {
        SetBannerClass(Entity.BannerClass);
        GetChannelPanel()->Clear();
        GetToolbarPanel()->Clear();
        GetSysBarPanel()->Clear();
        fillImage(GetLogo(), Entity.Logo, Transfer::Full);
        fillImage(GetLeftBackground(), Entity.LeftBackground, Transfer::Full);
        fillImage(GetCenterBackground(), Entity.CenterBackground, Transfer::Full);
        fillImage(GetRightBackground(), Entity.RightBackground, Transfer::Full);
        fillPanel(this, Entity, Transfer::Full);
        fillList(GetChannelPanel(), Entity.ChannelPanel);
        fillList(GetToolbarPanel(), Entity.ToolbarPanel);
        fillList(GetOtherToolPanel(), Entity.OtherToolPanel);
        // Only the toolbar has this value copied, and fillList does not do it.
        GetToolbarPanel()->SetMiniWindowSkin(Entity.ToolbarPanel.MiniWindowSkin);
        fillList(GetSysBarPanel(), Entity.SysBarPanel);
    } catch (const std::exception& error) {
        // The exception ends here, so the request still hands out the view with what had been
        // copied up to that point.
        KVRuntime::WriteLog(
            QStringLiteral("SetNavigatorViewModel err %1").arg(QString::fromUtf8(error.what())));
    }
}

void TKvMenubarViewModelWrapper::Refill(const QByteArray& xml)
{
    // The one list in this entity: its items are dropped before the load adds new ones.
    Entity.CaptionBar.Clear();
    GetXMLLoader().LoadMenuBar(Entity, xml);
    fillPanel(this, Entity, Transfer::Reduced);
    const TImageEntity& caption = Entity.Caption;
    // The caption takes only the normal state of its picture; the files for the other states are
    // not used.
    fillPicture(GetCaption(), caption, caption.Normal, caption.NormalColor, Transfer::Reduced);
    fillAction(GetCaptionAction(), Entity.CaptionAction, Transfer::Reduced);
    // Needed because fillItems appends. The other parts are single objects and are simply
    // overwritten.
    GetCaptionBar()->Clear();
    fillItems(GetCaptionBar(), Entity.CaptionBar, Transfer::Reduced);
    fillImage(GetBodyBar(), Entity.BodyBar, Transfer::Reduced);
    fillAction(GetBottomBar()->GetExpanded(), Entity.BottomBar.Expanded, Transfer::Reduced);
    fillAction(GetBottomBar()->GetCollapsed(), Entity.BottomBar.Collapsed, Transfer::Reduced);
    fillImage(GetBottomBar()->GetAdvtImage(), Entity.BottomBar.AdvtImage, Transfer::Reduced);
}

void TMenusViewModelWrapper::Refill(const QByteArray& xml, const QString& childViewID,
                                    TPolymerMenusEntity& entity, bool canLoad3rd)
{
    TXMLLoader& loader = GetXMLLoader();
    // Cleared before the load, unlike the navigation bar's lists: if loading fails, the view shows
    // no menus instead of those of another channel.
    GetMenus()->Clear();
    // Set ahead of LoadMenus so that the entity already names its channel while the file is read.
    entity.ChannelID = childViewID;
    if (!loader.LoadMenus(entity, xml))
        return;
    if (canLoad3rd && !loader.AppendThirdApps(entity, entity.Default))
        return;
    try {
        // The view's list keeps the order in which items are added, so the sorting has to come
        // before the copy. It also follows AppendThirdApps, so third-party entries are sorted in
        // with the rest.
        SortMenusByDisplayIndex(entity);
        fillPanel(this, entity, Transfer::Reduced);
        fillAction(GetDefault(), entity.Default, Transfer::Reduced);
        fillItems(GetMenus(), entity, Transfer::Reduced);
    } catch (const std::exception& error) {
        KVRuntime::WriteLog(
            QStringLiteral("SetMenusViewModel err %1").arg(QString::fromUtf8(error.what())));
    }
}

namespace KVViews {

// Gives the decrypted text of a view file, with its name resolved by the configuration rules.
// False for an empty name, something that is not a file, an oversized file or a failed decryption.
bool ReadViewFile(const QString& file, QByteArray& xml)
{
    const QString path = KVPaths::fromConfig(file);
    const QFileInfo info(path);
    if (file.isEmpty() || !info.isFile())
        return false;
    // The container adds a check code and at most a block of padding to the text.
    if (info.size() > OutsideXml::MaxBytes + 64) {
        KVRuntime::WriteLog(
            QStringLiteral("视图文件过大（%1字节），不读取 [File:%2]").arg(info.size()).arg(file));
        return false;
    }
    QByteArray data;
    // A failed read is not reported separately: empty data goes on to the decryption, whose result
    // decides.
    if (!f_VundDESCryptFile::LoadFileToString(path, data))
        data.clear();
    return f_VundDESCryptFile::GetDecryptCfgMemToMem(data, CipherSettings::ConfigFileKey(), xml) ==
           f_VundDESCryptFile::crOk;
}

int32_t InitParams(const QString& params)
{
    // Only the value "0" turns third-party entries off; "1" or any other text turns them on.
    // Before the first call they are off.
    g_canLoad3rd = GetFuncParamsValue(params, QStringLiteral("canLoad3rd")) != QLatin1String("0");
    return 0;
}

bool CanLoad3rd()
{
    return g_canLoad3rd;
}

IChildViews* ChildViews(const QString& file)
{
    return guarded<IChildViews>("GeteFiscorChildViews", file, [&]() -> IChildViews* {
        QByteArray xml;
        if (!ReadViewFile(file, xml))
            return nullptr;
        // Made only after the file was read, so a bad file name creates no list.
        if (!g_childViews)
            g_childViews = new TKVChildViewModelWrapper;
        // The caller's reference keeps the list alive while it is refilled.
        IChildViews* views = handOut<IChildViews>(g_childViews);
        try {
            // The key comes from the same resolved path that was read, so MenusView finds the
            // entry when it resolves its folder the same way.
            g_childViews->Refill(xml, channelsOfFile(KVPaths::fromConfig(file)));
        } catch (...) {
            // Takes back the caller's reference. If it was the only one, the list ends and its
            // destructor resets g_childViews; the rethrown exception is then logged by guarded.
            views->Release();
            throw;
        }
        return views;
    });
}

INavigatorViewModel* NavbarView(const QString& file)
{
    // The name serves only as text for the log line.
    return navigatorView("DideDovezeDiredoVodi", navbarWrapper(), file);
}

INavigatorViewModel* OtherTaxView(const QString& file)
{
    // A wrapper of its own keeps this view and the navigation bar from overwriting each other.
    return navigatorView("GetOtherTaxView", otherTaxWrapper(), file);
}

IMenuBarViewModel* MenuBarView(const QString& file)
{
    return guarded<IMenuBarViewModel>("GeteFiscorMenuBarView", file, [&]() -> IMenuBarViewModel* {
        QByteArray xml;
        if (!ReadViewFile(file, xml))
            return nullptr;
        wrapper<TKvMenubarViewModelWrapper>().Refill(xml);
        // The same object on each call, with one more reference each time.
        return handOut<IMenuBarViewModel>(&wrapper<TKvMenubarViewModelWrapper>());
    });
}

// Finds the menu file through the channels that ChildViews read for this folder. If channel "c1"
// has MenuCfg "menu.xml", the file is looked up from the given folder with that name.
IMenusViewModel* MenusView(const QString& folder, const QString& childViewID)
{
    QString menuFile;
    const QString localFolder = KVPaths::fromConfig(folder);
    if (const TPolymerChannelsEntity* channels = channelsOfFolder(localFolder)) {
        const int index = channels->IndexOf(childViewID);
        if (index >= 0)
            menuFile = channels->Channel(index).MenuCfg;
    }
    // Worked out before guarded is entered, because the log line needs the file name. The trailing
    // slash marks the base as a folder.
    const QString file = KVPaths::fromConfig(menuFile, KVPaths::withTrailingSlash(localFolder));
    return guarded<IMenusViewModel>("GeteFiscorMenusView", file, [&]() -> IMenusViewModel* {
        QByteArray xml;
        // No channels read for the folder, an unknown ID or a channel without a menu file all end
        // here with null and no log entry, and the menus shown before stay untouched.
        if (menuFile.isEmpty() || !ReadViewFile(file, xml))
            return nullptr;
        wrapper<TMenusViewModelWrapper>().Refill(xml, childViewID, menusEntity(), g_canLoad3rd);
        return handOut<IMenusViewModel>(&wrapper<TMenusViewModelWrapper>());
    });
}

} // namespace KVViews
