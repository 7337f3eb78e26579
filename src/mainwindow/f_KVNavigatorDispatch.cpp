/*
 * Turns view models (action lists, panels, images) into settings of menu bars and widgets, and
 * decides which channels are shown and what a click on them does. BindMenuBar drives most of it:
 * it adds an item per action, has BindChannelItem fill in texts, pictures, handler and visibility,
 * and then settles groups of items that share a function code. Host, callbacks and image folder
 * are read while binding and partly copied into the items, so they must be set before it. Separate
 * methods load the industry list and change the company's industry.
 */
#include "mainwindow/f_KVNavigatorDispatch.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_ImageFiles.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "startup/f_CompanyMgrDll.h"
#include "startup/f_EventBus.h"
#include "uikit/f_MenuBar.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>
#include <array>
#include <exception>

using namespace f_MenuBar;

namespace {

TColor toColor(TKVColor color)
{
    return TColor(color);
}

// Without a model the font keeps what it has.
void applyFont(TFont* font, IFont* model)
{
    if (!model)
        return;
    font->SetName(model->GetName());
    font->SetSize(model->GetSize());
    font->SetColor(toColor(model->GetColor()));
    // Styles are only added, never removed.
    if (model->GetBold())
        font->SetBold(true);
    if (model->GetItalic())
        font->SetItalic(true);
    if (model->GetUnderline())
        font->SetUnderline(true);
}

// Code 0 and unknown codes put the glyph on top, so an unexpected value in a view file still gives
// a layout.
TGlyphLayout glyphLayout(TKVByte code)
{
    switch (code) {
    case 1:
        return glGlyphLeft;
    case 2:
        return glGlyphBottom;
    case 3:
        return glGlyphRight;
    default:
        return glGlyphTop;
    }
}

THorzAlign horzAlign(TKVByte code)
{
    return code == 1 ? haCenter : code == 2 ? haRight : haLeft;
}

TVertAlign vertAlign(TKVByte code)
{
    return code == 1 ? vaCenter : code == 2 ? vaBottom : vaTop;
}

// The four item styles in the order of the image model's states.
struct StatePair
{
    // Pairs a style with the getter of the matching picture, so one loop can serve icons and
    // backgrounds in each state.
    TMenuStyle* style;
    IImageProperty* (IImageModel::*picture)();
};

// applyIcons matches these entries by index with the states filled in iconsOf; both lists must
// keep the same order.
std::array<StatePair, 4> statesOf(TQzMenuItem* item)
{
    TMenuStyles* styles = item->Styles();
    return {StatePair{styles->NormalStyle(), &IImageModel::GetNormal},
            StatePair{styles->SelectedStyle(), &IImageModel::GetSelected},
            StatePair{styles->FocusedStyle(), &IImageModel::GetFocus},
            StatePair{styles->DisableStyle(), &IImageModel::GetDisable}};
}

void loadPicture(TPictureLayer* layer, IImageProperty* picture, const QString& file)
{
    layer->Picture()->LoadFromFile(file);
    layer->SetStretchEffect(picture->GetStretch() ? seStretchAll : seNone);
    layer->SetRepeatEffect(picture->GetTile() ? reRepeatAll : reNone);
    layer->SetTransparent(picture->GetTransparent());
}

// Ids compare without regard to case: "kv-max" is "KV-MAX".
bool sameId(const QString& id, const char* fixed)
{
    return id.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0;
}

} // namespace

// The defaults: no application needs installing, the industry is stored through the company
// library, and events go to the event bus when there is one. m_funcPoint gets no default, so until
// it is set a channel that asks for a function check stays hidden.
TNavigateDispatch::TNavigateDispatch()
    : m_needAppToBeInstalled([](const QString&) { return false; }),
      m_industryStore(CompanyDllChangeHYxx),
      m_publish([](const QString& event, const QString& payload) {
          // The converted texts live only until the end of this call, so the pointers are valid
          // only during Publish.
          if (IEventBus* bus = GetEventBus())
              bus->Publish(event.toUtf8().constData(), payload.toUtf8().constData());
      }),
      m_currentCompanyId(
          [] { return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("qyid")); })
{
}

TNavigateDispatch::~TNavigateDispatch() = default;

TNavigateDispatch* GetNavigateDispatch()
{
    // Created on the first call and kept until the program ends; callers share it and must not
    // delete it.
    static TNavigateDispatch dispatch;
    return &dispatch;
}

IExecPropModel* TNavigateDispatch::ItemExecProp(TQzMenuItem* item)
{
    // Data is an untyped pointer stored from a TExecPropModel*, so it must be cast back to that
    // same type first; a direct cast to the interface could give a wrong address.
    return item ? static_cast<TExecPropModel*>(item->Data) : nullptr;
}

// The dispatcher owns the copy and the caller gets a borrowed pointer. Later calls do not
// invalidate it, because the list holds pointers and the models themselves do not move.
TExecPropModel* TNavigateDispatch::CreateExecProp(IExecPropModel* source, void* owner)
{
    auto copy = std::make_unique<TExecPropModel>();
    copy->Owner = owner;
    CopyExecProp(source, copy.get());
    m_createdExecProps.push_back(std::move(copy));
    return m_createdExecProps.back().get();
}

int TNavigateDispatch::ApplyPanelToControl(QWidget* control, IPanel* panel)
{
    if (!control || !panel)
        return 0;
    // The banner's host panel follows the height of the control, or the control would be cut off
    // or leave a gap.
    if (m_host && m_host->CurrentBanner()) {
        if (auto* banner = dynamic_cast<TbaseAppBanner*>(m_host->CurrentBanner());
            banner && banner->HostPanel())
            banner->HostPanel()->setFixedHeight(panel->GetHeight());
    }
    // A width of 0 or less leaves the width to the layout; the height is set in either case.
    if (panel->GetWidth() > 0)
        control->setFixedWidth(panel->GetWidth());
    control->setFixedHeight(panel->GetHeight());
    control->setEnabled(panel->GetEnabled());
    control->setVisible(panel->GetVisible());
    // Colour 0 counts as "none given", so pure black cannot be asked for here.
    if (IColorModel* color = panel->GetBackColor(); color && color->GetColor() != 0) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, ColorToQColor(toColor(color->GetColor())));
        control->setPalette(palette);
        // A child widget does not paint its palette background by itself.
        control->setAutoFillBackground(true);
    }
    return 0;
}

void TNavigateDispatch::ApplyImageToImage(QWidget* image, IImageModel* model)
{
    auto* label = qobject_cast<QLabel*>(image);
    if (!label || !model)
        return;
    IImageProperty* picture = model->GetNormal();
    QString path;
    ResolveImagePath(m_imageFolder, picture->GetImageFile(), path);
    if (!ImageFileExists(path))
        path = GetExistsFullImagePath(QString(), path);
    // Without a file the label stays as it was, including its size and visibility.
    if (!ImageFileExists(path))
        return;
    const QPixmap pixmap = ImageFilePixmap(path);
    label->setPixmap(pixmap);
    label->setScaledContents(picture->GetStretch());
    label->setVisible(picture->GetVisible());
    // A width of 999 is a marker, not a size: the label takes the pixmap's own width, so 320 for a
    // picture 320 wide, and the banner's left spacer is closed. The height comes from the model in
    // both cases.
    if (picture->GetWidth() == 999) {
        if (m_host && m_host->CurrentBanner())
            if (QWidget* spacer = m_host->CurrentBanner()->GetshpLeft())
                spacer->setFixedWidth(0);
        label->setFixedWidth(pixmap.width());
    } else {
        label->setFixedWidth(picture->GetWidth());
    }
    label->setFixedHeight(picture->GetHeight());
}

// Tries the name as a plain file, then as a parameter string, then as a comma list, and the first
// match wins. The path is empty when none applies. The file of a comma list is not checked for
// existence, so the caller has to do that.
void TNavigateDispatch::ResolveImagePath(const QString& folder, const QString& name, QString& path)
{
    const QString candidate = GetExistsFullImagePath(folder, name);
    if (ImageFileExists(candidate)) {
        path = candidate;
        return;
    }
    // The product type of the micro portal picks a value when the name is a parameter string.
    QString key;
    QString baseFolder;
    // The current micro portal is asked before the default one, and the first with a product type
    // supplies both the key and the folder. If neither has one, "default" and the caller's folder
    // are used.
    for (const TSubAppInfo* portal :
         {SubApps::GetMicroPortalInfo(), SubApps::GetDefaultMicroPortalInfo()}) {
        if (!key.isEmpty() || !portal)
            continue;
        key = KVFuncVisibility::ProductTypeOf(portal);
        baseFolder = GetExistsFullImagePath(KVRuntime::GetAppPath(), portal->rootPath);
    }
    if (key.isEmpty()) {
        key = QStringLiteral("default");
        baseFolder = folder;
    }
    QString value = GetFuncParamsValue(name, key);
    if (value.isEmpty())
        value = GetFuncParamsValue(name, QStringLiteral("default"));
    // A value found this way is relative to the portal's root folder, not to the folder the caller
    // gave.
    if (!value.isEmpty() && ImageFileExists(GetExistsFullImagePath(baseFolder, value))) {
        path = GetExistsFullImagePath(baseFolder, value);
        return;
    }
    // "first,second,third": one file per edition, in the candidate's folder.
    const QString fileName = candidate.mid(candidate.lastIndexOf(u'/') + 1);
    if (!fileName.contains(u',')) {
        path.clear();
        return;
    }
    const QStringList names = fileName.split(u',');
    // With "a.png,b.png,c.png" edition 50 gets b.png, edition 100 gets c.png and the others a.png.
    // value() returns an empty text for a missing entry, so "a.png,b.png" in edition 100 falls
    // back to a.png.
    QString chosen = names.value(0);
    const QString edition = KVRuntime::gsAppVerTypeCode();
    if (edition == u"50" && !names.value(1).isEmpty())
        chosen = names.value(1);
    else if (edition == u"100" && !names.value(2).isEmpty())
        chosen = names.value(2);
    path = candidate.left(candidate.lastIndexOf(u'/') + 1) + chosen;
}

void TNavigateDispatch::ApplyImageToPanel(QWidget* panel, IImageModel* model)
{
    auto* target = dynamic_cast<TPicturePanel*>(panel);
    if (!target || !model)
        return;
    IImageProperty* picture = model->GetNormal();
    // A file that is not found leaves the old background, while stretching and visibility still
    // follow the model.
    const QString file = findImageFile(picture->GetImageFile(), false);
    if (!file.isEmpty())
        target->SetBackground(ImageFilePixmap(file));
    target->SetStretchBackground(picture->GetStretch());
    target->setVisible(picture->GetVisible());
}

void TNavigateDispatch::SetMenuBarTransparent(TMenuBar* bar)
{
    if (bar)
        bar->Menus()->MenuContainer()->SetTransparent(true);
}

// Asked before an item is made, so a refused channel has no place in the bar and no part in the
// groups either.
bool TNavigateDispatch::createsItemFor(const QString& id) const
{
    if (sameId(id, "KV-CHANGECOMPANY"))
        return KVRuntime::gsAppVerTypeCode() != u"10" &&
               KVRuntime::GetUserConfigParam(QStringLiteral("LoginInfo"),
                                             QStringLiteral("AuthMode")) != u"DWYH";
    // The portable tax device is not supported on this platform.
    return !sameId(id, "KV-QUENZORQDK");
}

// Works in two passes: items are created and grouped in list order, then groups left without a
// visible item are looked at again. The second pass needs the final visibility of the first, so
// the two cannot be merged.
void TNavigateDispatch::BindMenuBar(TMenuBar* bar, IActionList* list, int padding)
{
    if (!bar || !list)
        return;
    SetMenuBarTransparent(bar);
    TQzMenus* menus = bar->Menus();
    // Frees the models copied at the last binding of this bar. The Data pointers of items bound
    // then are invalid from here on.
    m_execProps.erase(menus);
    const bool right = list->GetHAlign() == 2;
    // On a right-aligned bar the dividers stand before the items instead of after them.
    menus->MenuContainer()->SetItemAlign(right ? miaRight : miaLeft);
    menus->MenuContainer()->Divider()->SetDividerPosion(right ? dpBegin : dpEnd);
    // Lives to the end of the method, so it spans the creation of the items and the fall-back pass
    // alike.
    TMenuUpdateScope update(menus);

    // Items that share a function code. An item with "reffunccodes" makes its group exclusive, one
    // with "defunccodes" makes it a fall-back group; a group can be both.
    struct Group
    {
        std::vector<TQzMenuItem*> items;
        bool exclusive = false;
        bool fallback = false;
    };
    QHash<QString, Group> groups;
    // QHash has no fixed order, so the keys are also kept in the order in which they first appear.
    QStringList order;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        IAction* action = list->GetItem(i);
        const QString id = action->GetID();
        if (!createsItemFor(id))
            continue;
        // The list brings its own main menu channel, so the banner's button would be a second one.
        if (sameId(id, "KV-MAINMENU") && m_host && m_host->CurrentBanner())
            if (QWidget* button = m_host->CurrentBanner()->GetBtnSysMenu())
                button->hide();
        TQzMenuItem* item = menus->Add();
        // Sets the item's visibility, which the group rule below reads.
        BindChannelItem(item, action, padding);

        const QString params = action->GetExecProp()->GetParams();
        QString key = GetFuncParamsValue(params, QStringLiteral("defunccodes")).trimmed();
        const bool fallback = !key.isEmpty();
        // "reffunccodes" counts only when "defunccodes" is empty. With both empty the item stands
        // alone and keeps its visibility.
        if (key.isEmpty())
            key = GetFuncParamsValue(params, QStringLiteral("reffunccodes")).trimmed();
        if (key.isEmpty())
            continue;
        if (!groups.contains(key))
            order << key;
        Group& group = groups[key];
        group.fallback = group.fallback || fallback;
        group.exclusive = group.exclusive || !fallback;
        // Of several visible channels of one exclusive group the last one stays.
        if (group.exclusive && !fallback && item->Visible()) {
            for (TQzMenuItem* other : group.items)
                other->SetVisible(false);
        }
        group.items.push_back(item);
    }

    if (IAction* divider = list->GetSpliter()) {
        TMenuDivider* layer = menus->MenuContainer()->Divider();
        layer->SetSize(divider->GetWidth());
        layer->SetColor(toColor(divider->GetColor()));
    }
    bar->setVisible(list->GetVisible());
    bar->setEnabled(list->GetEnabled());
    // Without a colour model the container keeps its colour.
    if (IColorModel* color = list->GetBackColor())
        menus->MenuContainer()->SetColor(toColor(color->GetColor()));

    // A fall-back group with nothing visible shows its first item of a known sub-application.
    for (const QString& key : order) {
        const Group& group = groups[key];
        // A purely exclusive group may stay empty; only groups with a "defunccodes" item get a
        // substitute.
        if (!group.fallback)
            continue;
        if (std::any_of(group.items.begin(), group.items.end(),
                        [](TQzMenuItem* item) { return item->Visible(); }))
            continue;
        for (TQzMenuItem* item : group.items) {
            IExecPropModel* exec = ItemExecProp(item);
            // An item whose application is unknown is passed over. If that holds for the whole
            // group, it stays hidden.
            if (exec && SubApps::GetpSubAppInfo(exec->GetAppCode())) {
                item->SetVisible(true);
                break;
            }
        }
    }
}

// Looks under the name as given, then in the image folder and, if allowed, in the program's
// folder. An empty result means not found, so callers need no check of their own.
QString TNavigateDispatch::findImageFile(const QString& file, bool underAppFolder) const
{
    if (file.isEmpty())
        return QString();
    if (ImageFileExists(GetExistsFullImagePath(QString(), file)))
        return GetExistsFullImagePath(QString(), file);
    if (const QString path = GetExistsFullImagePath(m_imageFolder, file); ImageFileExists(path))
        return path;
    if (underAppFolder) {
        if (const QString path = GetExistsFullImagePath(KVRuntime::GetAppPath(), file);
            ImageFileExists(path))
            return path;
    }
    return QString();
}

// Copies plain values out of the model, so that a click handler can apply them later without
// holding on to the model.
TNavigateDispatch::ItemIcons TNavigateDispatch::iconsOf(IImageModel* icon) const
{
    ItemIcons icons;
    icons.hAlign = icon->GetHAlign();
    icons.vAlign = icon->GetVAlign();
    const std::array<IImageProperty* (IImageModel::*)(), 4> getters = {
        &IImageModel::GetNormal, &IImageModel::GetSelected, &IImageModel::GetFocus,
        &IImageModel::GetDisable};
    for (size_t i = 0; i < getters.size(); ++i) {
        IImageProperty* picture = (icon->*getters[i])();
        // A disabled picture that cannot be found falls back to the normal one.
        if (getters[i] == &IImageModel::GetDisable &&
            findImageFile(picture->GetImageFile(), true).isEmpty())
            picture = icon->GetNormal();
        StateIcon& state = icons.states[i];
        state.file = findImageFile(picture->GetImageFile(), true);
        state.stretch = picture->GetStretch();
        state.tile = picture->GetTile();
        state.transparent = picture->GetTransparent();
        state.visible = picture->GetVisible();
        state.left = picture->GetLeftMargin();
        state.top = picture->GetTopMargin();
        state.right = picture->GetRightMargin();
        state.bottom = picture->GetBottomMargin();
    }
    return icons;
}

// A state without a file keeps the picture it already has; visibility and alignment are set
// regardless.
void TNavigateDispatch::applyIcons(TQzMenuItem* item, const ItemIcons& icons)
{
    const std::array<StatePair, 4> styles = statesOf(item);
    for (size_t i = 0; i < styles.size(); ++i) {
        const StateIcon& state = icons.states[i];
        TMenuIcon* layer = styles[i].style->Icon();
        if (!state.file.isEmpty()) {
            TPictureLayer* image = layer->IconImage();
            const QSize size = image->Picture()->LoadFromFile(state.file)
                                   ? image->Picture()->Graphic().size()
                                   : QSize();
            image->SetStretchEffect(state.stretch ? seStretchAll : seNone);
            image->SetRepeatEffect(state.tile ? reRepeatAll : reNone);
            image->SetTransparent(state.transparent);
            // The icon gets a square field with the longer side of its picture: 24 x 16 gives 24 x
            // 24.
            layer->SetWidth(qMax(size.width(), size.height()));
            layer->SetHeight(qMax(size.width(), size.height()));
            layer->Margins()->SetAll(state.left, state.top, state.right, state.bottom);
        }
        layer->SetVisible(state.visible);
        layer->IconImage()->SetHorzAlign(horzAlign(icons.hAlign));
        layer->IconImage()->SetVertAlign(vertAlign(icons.vAlign));
    }
}

// Shows a reminder picture until the channel has been clicked on the current day, then the
// channel's own icons.
void TNavigateDispatch::bindLearningCentre(TQzMenuItem* item, IAction* action)
{
    const ItemIcons own = action->GetIcon() ? iconsOf(action->GetIcon()) : ItemIcons();
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    const QString appCode = micro ? micro->shortCode : QString();
    const QString tips = appCode.isEmpty() ? QString()
                                           : SubApps::GetSubAppPath(appCode) +
                                                 SubApps::GetSubAppIndividuationParam(
                                                     appCode, QStringLiteral("LearnCenterTipsImg"));
    const auto today = [] { return KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd")); };
    // The mark holds the date of the last click, not a yes or no. A mark of "20240105" no longer
    // equals the date on the next day, so the reminder returns daily, by China time.
    const QString readOn = SubApps::GetSubAppUserConfigParam(appCode, QStringLiteral("HasRead"),
                                                             QStringLiteral("learnCenter"));
    if (action->GetIcon() && readOn != today() && !appCode.isEmpty() && ImageFileExists(tips)) {
        // Only the file is exchanged; margins, effects and visibility stay those of the channel's
        // own icons.
        ItemIcons unread = own;
        for (StateIcon& state : unread.states)
            state.file = tips;
        applyIcons(item, unread);
    }
    // The callback is copied as it is now; setting another later does not reach items already
    // bound.
    TItemClick click = m_onItemClick;
    item->OnClick = [click, own, appCode, today](TQzMenuItem* clicked) {
        if (click)
            click(clicked);
        applyIcons(clicked, own);
        // A mark that cannot be saved is only logged: the icon has changed back, but the reminder
        // returns at the next binding.
        if (!SubApps::SetSubAppUserConfigParam(appCode, QStringLiteral("HasRead"),
                                               QStringLiteral("learnCenter"), today()))
            KVRuntime::WriteDebugLog(QStringLiteral("learnCenter: the read mark was not kept"));
    };
}

// A missing picture leaves the layer's image alone, while the alignment of the model is applied to
// the four styles either way.
void TNavigateDispatch::applyBackgrounds(TQzMenuItem* item, IAction* action)
{
    IImageModel* back = action->GetBackImage();
    if (!back)
        return;
    for (const StatePair& state : statesOf(item)) {
        IImageProperty* picture = (back->*state.picture)();
        const QString file = findImageFile(picture->GetImageFile(), false);
        TBackgroundImage* layer = state.style->BackgroundImage();
        if (!file.isEmpty()) {
            loadPicture(layer, picture, file);
            if (!picture->GetStretch() && !picture->GetTile()) {
                layer->SetHorzAlign(haCenter);
                layer->SetVertAlign(vaTop);
            }
        }
        layer->SetHorzAlign(horzAlign(back->GetHAlign()));
        layer->SetVertAlign(vertAlign(back->GetVAlign()));
    }
}

// The order matters here: the general settings and hint handlers come first, then bindById, which
// may replace a handler or change the action's visibility, and the visibility of the item last.
void TNavigateDispatch::BindChannelItem(TQzMenuItem* item, IAction* action, int padding)
{
    if (!item || !action)
        return;
    item->SetVisible(false);
    const QString id = action->GetID();
    item->SetName(id);
    item->SetTitle(action->GetDisplayName());
    item->SetHint(action->GetHint());

    auto copy = std::make_unique<TExecPropModel>();
    // The copy belongs to m_execProps under the top-level menu, the key by which BindMenuBar frees
    // it. The item only borrows it through Data.
    copy->Owner = item;
    CopyExecProp(action->GetExecProp(), copy.get());
    item->Data = copy.get();
    // Read now, because copy is empty once it has been moved into the list.
    const TKVByte eventType = copy->EventType;
    m_execProps[item->Collection()->TopLevel()].push_back(std::move(copy));

    item->SetEnabled(action->GetEnabled());
    item->SetShowDivider(action->GetShowSpliter());
    IImageModel* icon = action->GetIcon();
    for (const StatePair& state : statesOf(item)) {
        TMenuStyle* style = state.style;
        // Centred only as a start: applyIcons sets the model's alignment afterwards, so this lasts
        // just for actions without an icon.
        style->Icon()->IconImage()->SetHorzAlign(haCenter);
        style->Icon()->IconImage()->SetVertAlign(vaCenter);
        style->Border()->SetWidth(0);
        style->Title()->SetLayout(tlCenter);
        style->Title()->SetAlignment(taCenter);
        style->SetGlyphLayout(glyphLayout(action->GetIconLayout()));
        style->SetTransparent(icon && (icon->*state.picture)()->GetTransparent());
        // The style has one size for both directions and takes the larger: 80 x 60 gives 80.
        style->SetSize(qMax(action->GetWidth(), action->GetHeight()));
        style->Margins()->SetAll(action->GetLeftMargin(), action->GetTopMargin(),
                                 action->GetRightMargin(), action->GetBottomMargin());
        style->Title()->Margins()->SetAll(action->GetTitleLeftMargin(), action->GetTitleTopMargin(),
                                          action->GetTitleRightMargin(),
                                          action->GetTitleBottomMargin());
        style->Padding()->SetTop(padding);
        style->Padding()->SetBottom(padding);
        applyFont(style->Title()->Font(), action->GetFont());
    }
    if (IImageModel* iconModel = action->GetIcon())
        applyIcons(item, iconsOf(iconModel));
    applyBackgrounds(item, action);
    // The hint is switched on only while the mouse is over the item, and not for a blank text.
    item->OnMouseEnter = [item](TQzMenuItem*) {
        item->SetShowHint(!item->Hint().trimmed().isEmpty());
    };
    item->OnMouseLeave = [item](TQzMenuItem*) { item->SetShowHint(false); };

    // Event type 1 makes a channel that is selected. It skips bindById, so even a reserved id gets
    // no command of its own then.
    if (eventType == 1) {
        item->SetCanSelected(true);
        item->OnSelected = m_onItemSelect;
    } else {
        item->SetCanSelected(false);
        bindById(item, action, id);
    }

    // These two follow the window's state and skip the visibility rules: maximized shows
    // KV-RESTORE, otherwise KV-MAX. Without a host the window counts as not maximized.
    if (sameId(id, "KV-MAX") || sameId(id, "KV-RESTORE")) {
        const bool maximized = m_host && m_host->IsMaximized();
        item->SetVisible(sameId(id, "KV-MAX") ? !maximized : maximized);
        return;
    }
    const bool visible = IsChannelVisible(action);
    // The model is told as well. The group rules of BindMenuBar run later and change only the
    // items.
    action->SetVisible(visible);
    item->SetVisible(visible);
}

// Gives an item its handler by id. The handlers capture the host pointer as it is now, so the host
// must outlive the items; without a host a command does nothing.
void TNavigateDispatch::bindById(TQzMenuItem* item, IAction* action, const QString& id)
{
    INavigateHost* host = m_host;
    const auto command = [host](TChannelCommand which) {
        return [host, which](TQzMenuItem* clicked) {
            if (host)
                host->ChannelCommand(which, clicked);
        };
    };
    const auto remember = [&] {
        // The id is stored in upper case, so the host can find the item whichever way the view
        // file spells it.
        if (host)
            host->RememberChannelItem(id.toUpper(), item);
    };
    if (sameId(id, "KV-HOME")) {
        TItemClick click = m_onItemClick;
        item->OnClick = [click](TQzMenuItem* clicked) {
            if (click)
                click(clicked);
            // Cleared after the click has run, so that no channel stays marked once home is shown.
            clicked->Collection()->TopLevel()->ClearSelection();
        };
    } else if (sameId(id, "KV-MESSAGE")) {
        remember();
        const TKVByte eventType = action->GetExecProp()->GetEventType();
        // Type 0 opens the popup on a click, type 2 when the mouse enters, which replaces the hint
        // handler set by BindChannelItem.
        if (eventType == 0)
            item->OnClick = command(TChannelCommand::MessagePopup);
        else if (eventType == 2)
            item->OnMouseEnter = command(TChannelCommand::MessagePopup);
    } else if (sameId(id, "KV-MIN")) {
        item->OnClick = command(TChannelCommand::Minimize);
    } else if (sameId(id, "KV-GDDZFPReLogin")) {
        item->OnClick = command(TChannelCommand::Relogin);
    } else if (sameId(id, "KV-CHANGECOMPANY") && KVRuntime::gsAppVerTypeCode() != u"10") {
        // In edition 10 this test fails and the id ends in the last branch with the ordinary
        // click.
        item->OnClick = command(TChannelCommand::ChangeCompany);
    } else if (sameId(id, "KV-QUENZORQDK")) {
        item->OnClick = command(TChannelCommand::QdkTool);
    } else if (sameId(id, "KV-MAX") || sameId(id, "KV-RESTORE")) {
        remember();
        item->OnClick = command(TChannelCommand::ToggleMaximize);
    } else if (sameId(id, "KV-CLOSE")) {
        item->OnClick = command(TChannelCommand::Close);
    } else if (sameId(id, "KV-NAVMORE")) {
        remember();
        item->OnClick = command(TChannelCommand::NavMorePopup);
    } else if (sameId(id, "KV-MAINMENU")) {
        remember();
        item->OnClick = command(TChannelCommand::SysMenu);
    } else if (sameId(id, "KV-MAINMENU-2")) {
        // Hides the channel in favour of the banner's button. It works because BindChannelItem
        // asks IsChannelVisible afterwards, and that starts from this value.
        action->SetVisible(false);
        if (host && host->CurrentBanner())
            if (QWidget* button = host->CurrentBanner()->GetBtnSysMenu())
                button->show();
    } else if (sameId(id, "KV-LEARNXXZX")) {
        bindLearningCentre(item, action);
    } else if (sameId(id, "KV-GOTOA01")) {
        item->OnClick = command(TChannelCommand::GotoA01);
    } else if (sameId(id, "KV-SETTING")) {
        item->OnClick = command(TChannelCommand::Setting);
    } else {
        item->OnClick = m_onItemClick;
    }
}

// The first rule that applies decides. An application that needs installing is shown even if the
// model hides it, and an always displayed channel follows the model alone. The others must pass
// the function code rules and then the function check, which is run only if the rules allow the
// channel.
bool TNavigateDispatch::IsChannelVisible(IAction* action)
{
    const bool visible = action->GetVisible();
    IExecPropModel* exec = action->GetExecProp();
    const QString appCode = exec->GetAppCode().trimmed();
    if (!appCode.isEmpty() && m_needAppToBeInstalled && m_needAppToBeInstalled(appCode))
        return true;
    if (action->GetAlwaysDisplay())
        return visible;
    const QString params = exec->GetParams();
    bool result = KVFuncVisibility::ApplyFuncCodeRules(
        visible, params, appCode, KVFuncVisibility::ProductTypeOf(SubApps::GetMicroPortalInfo()));
    if (result)
        result = checkVisibleByFunccode(params);
    return result;
}

// A channel without a check code passes. Otherwise two things are needed: the function returns 0,
// and it leaves "ChannelCanVisible" as 1 in the parameters. A return of 0 without that value still
// hides the channel.
bool TNavigateDispatch::checkVisibleByFunccode(const QString& params)
{
    const QString code =
        GetFuncParamsValue(params, QStringLiteral("CheckVisibleByFunccode")).trimmed();
    if (code.isEmpty())
        return true;
    // The function works on this copy and answers through it, so the action's own parameters stay
    // unchanged.
    QString copy = SetFuncParamsValue(params, QStringLiteral("HideMenu"), QStringLiteral("0"));
    // The copy may carry secrets of the function run: the log gets it redacted.
    try {
        // With no function set the answer is -1, which counts as a refusal.
        const int answer = m_funcPoint ? m_funcPoint(code, copy) : -1;
        if (answer != 0) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("CheckVisibleByFunccode :%1,sCheckVisibleFuncParams:%2, "
                               "RetMsg:%3,RetVal:%4, 该功能点校验返回值为false.")
                    .arg(code, KVRuntime::RedactParams(copy), KVRuntime::RedactParams(copy))
                    .arg(answer));
            return false;
        }
        KVRuntime::WriteDebugLog(
            QStringLiteral("CheckVisibleByFunccode :%1,"
                           "sCheckVisibleFuncParams:%2, 该功能点校验返回值为true.")
                .arg(code, KVRuntime::RedactParams(copy)));
        return GetFuncParamsValue(copy, QStringLiteral("ChannelCanVisible")) == u"1";
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("ExecuteFuncEx  Err! funcode :%1,sCheckVisibleFuncParams:%2,err:%3 "
                           "该功能点校验返回值为false.")
                .arg(code, KVRuntime::RedactParams(copy), QString::fromUtf8(error.what())));
        // A failing check hides its own channel, and the binding goes on with the others.
        return false;
    }
}

// Fills two lists that run in step: lines[i] is the text to show and records[i] its code and name,
// or null for a line without '|'. Both are emptied first, so after a failure nothing old remains.
bool TNavigateDispatch::LoadIndustryList(THyList& list)
{
    list.lines.clear();
    list.records.clear();
    QFile file(KVRuntime::GetAppPath() + QStringLiteral("AppComs/Dmzd/hy.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Decoded before the search for '|', because in GBK that byte value can also be the second
    // half of a character.
    const QStringList raw = Gbk::decode(file.readAll()).split(u'\n');
    for (QString line : raw) {
        line = line.trimmed();
        std::unique_ptr<THyInfo> record;
        // "A01|Farming" gives code A01 and shows "Farming". "A01|" has no name, so the line
        // becomes empty and is skipped in both lists. Names are cut at 100 characters.
        if (const qsizetype bar = line.indexOf(u'|'); bar >= 0) {
            record = std::make_unique<THyInfo>();
            record->code = line.left(bar);
            record->name = line.mid(bar + 1, 100);
            line = record->name;
            if (record->name.isEmpty())
                record.reset();
        }
        if (line.isEmpty())
            continue;
        list.lines << line;
        list.records.push_back(std::move(record));
    }
    // An open file without a usable line counts as a failure too.
    return !list.lines.isEmpty();
}

// Stores first and changes the values in memory only afterwards, so a failed store leaves the
// program as it was.
bool TNavigateDispatch::ChangeIndustry(const THyInfo* info)
{
    if (!info)
        return false;
    const QString companyId = m_currentCompanyId ? m_currentCompanyId() : QString();
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    // With code and name unchanged, nothing is stored or published and the call still succeeds.
    const bool differs = company->getStringParameter(QStringLiteral("HYDM")) != info->code ||
                         company->getStringParameter(QStringLiteral("HYMC")) != info->name;
    // A result other than 0 means failure, and so does having no store function.
    if (differs && (!m_industryStore || m_industryStore(companyId, info->code, info->name) != 0))
        return false;
    // Another company is shown: the store is done, the shown values stay.
    if (company->getStringParameter(QStringLiteral("qyid")) != companyId)
        return true;
    company->setStringParameter(QStringLiteral("HYMC"), info->name);
    company->setStringParameter(QStringLiteral("HYDM"), info->code);
    // Published after both values are set, so a receiver that reads the company data finds the new
    // ones. The payload looks like "HYMC=Farming;HYDM=A01".
    if (differs && m_publish)
        m_publish(QStringLiteral("OnHYChanged"),
                  QStringLiteral("HYMC=%1;HYDM=%2").arg(info->name, info->code));
    return true;
}

// Returns false without a banner, otherwise the banner's own answer.
bool TNavigateDispatch::ApplySysBarOptions()
{
    IAppBannerIntf* banner = m_host ? m_host->CurrentBanner() : nullptr;
    if (!banner)
        return false;
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    // The option counts as "1" when it is not set. Only "0" hides the button, and other values
    // leave it as it is instead of showing it again.
    if (portal &&
        SubApps::GetSubAppIndividuationParam(portal->shortCode, QStringLiteral("showSysMenu"),
                                             QStringLiteral("1")) == u"0") {
        if (QWidget* button = banner->GetBtnSysMenu())
            button->hide();
    }
    return banner->SetViewModelToControls();
}
