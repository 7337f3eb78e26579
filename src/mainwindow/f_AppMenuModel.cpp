/*
 * Builds a tree of menu nodes from either of two sources, a sub-application's menu records or a
 * menus view's actions, and decides which entries show. Both builders walk their flat list once
 * per parent, starting with the top level, and append to the root they are given, so a rebuild
 * needs Clear first. Each node is made, listed in m_nodes and given its children before an empty
 * group is hidden. The root owns the nodes through its children; m_nodes only points at them. The
 * visibility rules read their conditions from an action's parameter string.
 */
#include "mainwindow/f_AppMenuModel.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_pubfuncs.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace KVFuncVisibility {
namespace {

// Commas on both ends make a substring search match whole list entries: ",12," is found in
// ",1,12,", while ",2," is not.
QString wrapped(const QString& text)
{
    return u',' + text + u',';
}

} // namespace

bool AllOff(const QString& funcCodes)
{
    return GetFuncCodesEnableState(QString(), funcCodes, false, true, false) == 2;
}

bool AllOn(const QString& funcCodes)
{
    return GetFuncCodesEnableState(QString(), funcCodes, false, true, true) == 2;
}

// The order of the rules matters. "reffunccodes" can only hide, but a non-empty "defunccodes"
// replaces the result so far and can show a hidden entry again, and "refAllfunccodes" replaces
// both. The product type comes last and can only hide.
bool ApplyFuncCodeRules(bool visible, const QString& params, const QString& appCode,
                        const QString& productType)
{
    const auto value = [&](const char* key) {
        return GetFuncParamsValue(params, QString::fromLatin1(key)).trimmed();
    };
    if (AllOff(value("reffunccodes")))
        visible = false;
    // An entry without an application code shows whatever state the listed functions have.
    if (const QString codes = value("defunccodes"); !codes.isEmpty())
        visible = appCode.isEmpty() || AllOff(codes);
    if (const QString codes = value("refAllfunccodes"); !codes.isEmpty())
        visible = AllOn(codes);
    const QString deRef = value("deRefProductType");
    const QString ref = value("RefProductType");
    if (visible && (!deRef.isEmpty() || !ref.isEmpty())) {
        // With product type "2", a RefProductType of "1,2" keeps the entry and a DeRefProductType
        // of "1,2" hides it. Blanks inside a list are not removed, so "1, 2" does not match "2".
        const QString type = wrapped(productType);
        if (!deRef.isEmpty())
            visible = !wrapped(deRef).contains(type);
        if (visible && !ref.isEmpty())
            visible = wrapped(ref).contains(type);
    }
    return visible;
}

// Gives an empty string when there is no info or it has no parameters.
QString ProductTypeOf(const TSubAppInfo* info)
{
    return info && info->params ? info->params->getStringParameter(QStringLiteral("ProductType"))
                                : QString();
}

} // namespace KVFuncVisibility

// ---- TAppMenuNode ----

TAppMenuNode::TAppMenuNode()
{
    // The execute properties point back at their node, so a node has to keep its address; children
    // are held by pointer and stay put when the list grows.
    m_execProp.Owner = this;
}

TAppMenuNode::~TAppMenuNode() = default;

// The parent's ID is copied as it is now. The returned pointer stays owned by this node.
TAppMenuNode* TAppMenuNode::AddChild()
{
    auto child = std::make_unique<TAppMenuNode>();
    child->m_parent = this;
    child->m_parentID = m_id;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// Destroys the child with its whole subtree, so no pointer into it may be used afterwards. The
// index must be in range.
void TAppMenuNode::DeleteChild(int index)
{
    m_children.erase(m_children.begin() + index);
}

std::unique_ptr<TAppMenuNode> TAppMenuNode::ExtractChild(int index)
{
    // An index out of range throws here, before the list is changed.
    std::unique_ptr<TAppMenuNode> child = std::move(m_children.at(size_t(index)));
    m_children.erase(m_children.begin() + index);
    child->m_parent = nullptr;
    return child;
}

// A null source leaves the target as it was. The extra code is not among the copied values.
void CopyExecProp(IExecPropModel* source, IExecPropModel* target)
{
    if (!source)
        return;
    target->SetEventType(source->GetEventType());
    target->SetAppType(source->GetAppType());
    target->SetAppCode(source->GetAppCode());
    target->SetExecMode(source->GetExecMode());
    target->SetParams(source->GetParams());
}

void TAppMenuNode::SetExecProp(IExecPropModel* value)
{
    CopyExecProp(value, &m_execProp);
}

// Takes over the node's values but not its children, level or place in the tree.
void TAppMenuNode::Assign(TAppMenuNode* node)
{
    if (!node)
        return;
    AssignAction(node);
    m_hiddenAsEmpty = node->m_hiddenAsEmpty;
    m_showSpliter = node->m_showSpliter;
    m_color = node->m_color;
    m_titleTopMargin = node->m_titleTopMargin;
    m_titleLeftMargin = node->m_titleLeftMargin;
    m_titleRightMargin = node->m_titleRightMargin;
    m_titleBottomMargin = node->m_titleBottomMargin;
}

// ID and parent ID come from the action while the parent pointer stays, so the two need not name
// the same node.
void TAppMenuNode::AssignAction(IAction* action)
{
    if (!action)
        return;
    m_enabled = action->GetEnabled();
    m_visible = action->GetVisible();
    m_id = action->GetID();
    m_parentID = action->GetParentID();
    m_displayName = action->GetDisplayName();
    m_hint = action->GetHint();
    m_comment = action->GetComment();
    SetSubMenuSign(action->GetSubMenuSign());
    m_alwaysDisplay = action->GetAlwaysDisplay();
    m_displayIndex = action->GetDisplayIndex();
    SetBackColor(action->GetBackColor());
    SetIcon(action->GetIcon());
    SetBackImage(action->GetBackImage());
    SetFont(action->GetFont());
    SetExecProp(action->GetExecProp());
    m_topMargin = action->GetTopMargin();
    m_leftMargin = action->GetLeftMargin();
    m_rightMargin = action->GetRightMargin();
    m_bottomMargin = action->GetBottomMargin();
    m_width = action->GetWidth();
    m_height = action->GetHeight();
}

// Searches depth first below this node, which is not itself tested. With duplicate IDs the first
// one met wins.
TAppMenuNode* TAppMenuNode::FindNode(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    for (const auto& child : m_children) {
        if (child->m_id == id)
            return child.get();
        if (TAppMenuNode* found = child->FindNode(id))
            return found;
    }
    return nullptr;
}

// ---- TAppViewMenuModelMaker ----

namespace {

QString skinSetting(const QString& key, const QString& defaultValue)
{
    return KVRuntime::GetSysSkinConfigParam(KVRuntime::gsSysSkinScheme(), key, defaultValue);
}

} // namespace

// The menu font is read from the skin once, here; a later change of skin does not reach this
// maker.
TAppViewMenuModelMaker::TAppViewMenuModelMaker(const TSubAppInfo* subAppInfo)
    : m_subAppInfo(subAppInfo), m_appShortCode(subAppInfo ? subAppInfo->shortCode : QString()),
      m_menuFontName(skinSetting(QStringLiteral("MenuDefaultFontName"), QString())),
      m_menuFontSize(skinSetting(QStringLiteral("MenuDefaultFontSize"), QStringLiteral("10")))
{
}

void TAppViewMenuModelMaker::Clear()
{
    if (m_root) {
        while (m_root->GetChildCount() > 0)
            m_root->DeleteChild(m_root->GetChildCount() - 1);
        m_root->SetDisplayName(m_subAppInfo ? m_subAppInfo->name : QString());
        m_root->SetLevel(-1);
    }
    // These pointers went stale when the root's children were deleted above.
    m_nodes.clear();
}

void TAppViewMenuModelMaker::BuildFromMenuPositions()
{
    if (m_root && m_subAppInfo)
        buildPositions(nullptr);
}

// A code with neither the non-function mark nor a known function is no group, and
// makeNodeFromMenuPos then makes no node for it.
bool TAppViewMenuModelMaker::isGroupRecord(const TMenuPosConfig& record)
{
    if (record.code.contains(QString::fromLatin1(Const_NonFunctionMenu_Code)))
        return true;
    const TFuncNode* func = SubApps::GetFuncConfigHash(record.code);
    return func && func->funcName.isEmpty();
}

void TAppViewMenuModelMaker::hideWhenNoEntryShows(TAppMenuNode* group)
{
    // Entries are hidden from an operator who may not use them; their group would only open
    // onto nothing.
    for (int i = 0; i < group->GetChildCount(); ++i)
        if (group->GetChild(i)->GetVisible())
            return;
    group->SetVisible(false);
    group->SetHiddenAsEmpty(true);
}

void TAppViewMenuModelMaker::buildPositions(TAppMenuNode* parent)
{
    const QString wanted = parent ? parent->GetID() : QString::fromLatin1(Const_BaseMenu_Code);
    for (const TMenuPosConfig& record : m_subAppInfo->menus) {
        if (record.parent != wanted)
            continue;
        // A record without a node is skipped together with the records below it.
        if (TAppMenuNode* node = makeNodeFromMenuPos(record, parent)) {
            m_nodes.push_back(node);
            buildPositions(node);
            // Has to follow the recursion: inner groups are hidden first, so a group holding only
            // empty groups is hidden too.
            if (isGroupRecord(record))
                hideWhenNoEntryShows(node);
        }
    }
}

// With edition "A", captions such as "A=Files;B=Papers" are looked up under "A". An empty result
// means that the record's own caption stays.
QString TAppViewMenuModelMaker::GetVersionCaption(const QString& captions)
{
    const QString edition = KVRuntime::gsAppVerTypeCode();
    if (edition.isEmpty() || !captions.contains(edition + u'='))
        return QString();
    return GetFuncParamsValue(captions, edition);
}

TAppMenuNode* TAppViewMenuModelMaker::makeNodeFromMenuPos(const TMenuPosConfig& record,
                                                          TAppMenuNode* parent)
{
    TAppMenuNode* owner = parent ? parent : m_root;
    // Top entries get level 1, not one more than the root's -1.
    const int level = parent ? parent->Level() + 1 : 1;
    QString caption = record.displayName;
    const TFuncNode* func = SubApps::GetFuncConfigHash(record.code);
    const QString appCode = func ? func->appCode : QString();
    const bool visible = func ? func->visible : true;
    const QString imagePath = SubApps::GetSubAppPath(m_appShortCode) + record.icon;
    if (const QString edition = GetVersionCaption(record.menuFuncParams); !edition.isEmpty())
        caption = edition;

    const bool group = isGroupRecord(record);
    // Past this point func can be null only for a group, which the conditional expressions below
    // rely on.
    if (!group && !func)
        return nullptr;
    TAppMenuNode* node = owner->AddChild();
    // The edition's caption comes first, then the record's, then the function's display name; a
    // group keeps an empty caption.
    node->SetDisplayName(group || !caption.isEmpty() ? caption : func->display);
    node->SetAppCode(appCode);
    node->SetID(record.code);
    node->SetParentID(owner->GetID());
    node->SetEnabled(group ? visible : func->visible);
    node->SetVisible(group ? visible : func->visible);
    IImageModel* icon = node->GetIcon();
    for (IImageProperty* image :
         {icon->GetNormal(), icon->GetFocus(), icon->GetSelected(), icon->GetDisable()})
        setMenuImage(image, imagePath);
    setMenuExecProps(node, appCode, record.code);
    node->SetLevel(level);
    node->SetComment(record.code);
    applyFont(node);
    return node;
}

// When neither the given path nor the base application's Default.png exists, the image file is
// left unset.
void TAppViewMenuModelMaker::setMenuImage(IImageProperty* image, const QString& path) const
{
    if (QFileInfo::exists(path)) {
        image->SetImageFile(path);
    } else {
        const QString fallback =
            SubApps::GetSubAppPath(SubApps::BaseAppCode()) + QStringLiteral("Default.png");
        if (QFileInfo::exists(fallback))
            image->SetImageFile(fallback);
    }
    image->SetStretch(false);
    image->SetVisible(true);
}

void TAppViewMenuModelMaker::setMenuExecProps(TAppMenuNode* node, const QString& appCode,
                                              const QString& code)
{
    IExecPropModel* exec = node->GetExecProp();
    exec->SetEventType(1);
    exec->SetAppType(0);
    exec->SetExecMode(1);
    exec->SetAppCode(appCode);
    exec->SetExtraCode(code);
    QString params = exec->GetParams();
    // Closes the last pair, so "a=1" becomes "a=1;" before the function code is added.
    if (!params.isEmpty() && !params.endsWith(u';'))
        params += u';';
    exec->SetParams(SetFuncParamsValue(params, QStringLiteral("funccode"), code));
}

// Without a font name the skin's size is ignored as well; a size that is not a number becomes 10.
void TAppViewMenuModelMaker::applyFont(TAppMenuNode* node) const
{
    if (m_menuFontName.isEmpty())
        return;
    bool ok = false;
    const int size = m_menuFontSize.toInt(&ok);
    node->GetFont()->SetName(m_menuFontName);
    node->GetFont()->SetSize(ok ? size : 10);
}

void TAppViewMenuModelMaker::BuildFromMenusView()
{
    if (m_root && m_menusView && m_menusView->GetMenus())
        buildActions(nullptr);
}

void TAppViewMenuModelMaker::buildActions(TAppMenuNode* parent)
{
    IActionList* list = m_menusView->GetMenus();
    const QString wanted = parent ? parent->GetID() : QString();
    // The try sits inside the recursion, so an exception in a sub-level ends that level only and
    // the parent goes on with its next action.
    try {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            IAction* action = list->GetItem(i);
            if (action->GetParentID() != wanted)
                continue;
            TAppMenuNode* node = makeNodeFromAction(action, parent);
            m_nodes.push_back(node);
            buildActions(node);
            // An action that runs no function and holds others is their group.
            if (node->GetComment().isEmpty() && node->GetChildCount() > 0)
                hideWhenNoEntryShows(node);
        }
    } catch (const std::exception&) {
        // A broken level ends its walk; what was made so far stays.
    }
}

TAppMenuNode* TAppViewMenuModelMaker::makeNodeFromAction(IAction* action, TAppMenuNode* parent)
{
    TAppMenuNode* owner = parent ? parent : m_root;
    const int level = parent ? parent->Level() + 1 : 1;
    const QString funcCode =
        GetFuncParamsValue(action->GetExecProp()->GetParams(), QStringLiteral("funccode"));
    bool enabled = true;
    if (!funcCode.isEmpty()) {
        if (action->GetAlwaysDisplay())
            action->SetVisible(true);
        const TFuncNode* func = SubApps::GetFuncConfigHash(funcCode);
        // A function that is switched off disables its action unless that is always displayed; a
        // code with no known function leaves it enabled.
        if (func && !func->visible)
            enabled = action->GetAlwaysDisplay();
    }
    const bool visible = enabled && IsMenuActionVisible(action);
    // Written to the source action itself, from which AssignAction then copies it to the node.
    action->SetVisible(visible);
    TAppMenuNode* node = owner->AddChild();
    node->AssignAction(action);
    // Must come after AssignAction, which overwrites the enabled state and the comment.
    // buildActions later takes an empty comment as the sign of a possible group.
    node->SetEnabled(enabled);
    node->SetLevel(level);
    node->SetComment(funcCode);
    return node;
}

// An always displayed action skips the code and product rules. The product type is the main
// frame's, not that of the sub-application being built.
bool TAppViewMenuModelMaker::IsMenuActionVisible(IAction* action)
{
    if (action->GetAlwaysDisplay())
        return action->GetVisible();
    IExecPropModel* exec = action->GetExecProp();
    return KVFuncVisibility::ApplyFuncCodeRules(
        action->GetVisible(), exec->GetParams(), exec->GetAppCode(),
        KVFuncVisibility::ProductTypeOf(SubApps::GetMainFrameInfo()));
}

TAppMenuNode* TAppViewMenuModelMaker::FindNode(const QString& id) const
{
    return m_root ? m_root->FindNode(id) : nullptr;
}
