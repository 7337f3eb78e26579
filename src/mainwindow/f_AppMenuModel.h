// The menu tree of one view of a sub-application: nodes that are actions themselves (so the
// drawing code takes them like actions read from view files), the maker that builds them from
// the menu position records or from a menus view, and the visibility rules of function-code
// keys shared with the navigation channels.
#pragma once

#include "mainwindow/f_KVViewModelIntf.h"

#include <QString>
#include <memory>
#include <vector>

struct TSubAppInfo;
struct TMenuPosConfig;

// Parent code of the top-level menu position records.
inline constexpr char Const_BaseMenu_Code[] = "0";
// Marks a menu position record that only groups other records.
inline constexpr char Const_NonFunctionMenu_Code[] = "NONFUNC";

namespace KVFuncVisibility {

// A ","-separated list of function codes that is not empty and of which every code is missing
// from the function configuration or not enabled.
bool AllOff(const QString& funcCodes);
// A list that is not empty and of which every code is configured and enabled.
bool AllOn(const QString& funcCodes);
// The function-code and product-type keys of a parameter string applied to `visible`:
// reffunccodes, defunccodes (judged by the app code), refAllfunccodes, deRefProductType and
// RefProductType against `productType`.
bool ApplyFuncCodeRules(bool visible, const QString& params, const QString& appCode,
                        const QString& productType);
// "ProductType" of a sub-application record's own parameter bag; empty without a record.
QString ProductTypeOf(const TSubAppInfo* info);

} // namespace KVFuncVisibility

// Copies what an item's execute properties carry: event type, app type, app code, exec mode
// and parameter string (the extra code stays); nothing without a source.
void CopyExecProp(IExecPropModel* source, IExecPropModel* target);

class TAppMenuNode final : public TKVInfImpl<TCustomInfObject, IAction>
{
public:
    TAppMenuNode();
    ~TAppMenuNode() override;

    // A new child that names this node as its parent; the node owns it.
    TAppMenuNode* AddChild();
    void DeleteChild(int index);
    // The child leaves this node unfreed; the caller owns it.
    std::unique_ptr<TAppMenuNode> ExtractChild(int index);
    TAppMenuNode* GetChild(int index) const { return m_children.at(size_t(index)).get(); }
    int GetChildCount() const { return int(m_children.size()); }
    TAppMenuNode* Parent() const { return m_parent; }

    QString AppCode() const { return m_appCode; }
    void SetAppCode(const QString& code) { m_appCode = code; }
    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    // A group hidden only because none of its entries shows: it comes back with the first entry
    // a later visibility request shows.
    bool GetHiddenAsEmpty() const { return m_hiddenAsEmpty; }
    void SetHiddenAsEmpty(bool value) { m_hiddenAsEmpty = value; }

    void Assign(TAppMenuNode* node);
    void AssignAction(IAction* action);
    // Depth first under this node, children in order; the first whose ID equals id.
    TAppMenuNode* FindNode(const QString& id);

    // IBaseViewModel
    IColorModel* GetBackColor() override { return &m_backColor; }
    IImageModel* GetBackImage() override { return &m_backImage; }
    bool GetEnabled() override { return m_enabled; }
    int32_t GetHeight() override { return m_height; }
    bool GetVisible() override { return m_visible; }
    int32_t GetWidth() override { return m_width; }
    void SetBackColor(IColorModel* value) override { m_backColor.AssignFrom(value); }
    void SetBackImage(IImageModel* value) override { m_backImage.AssignFrom(value); }
    void SetEnabled(bool value) override { m_enabled = value; }
    void SetHeight(int32_t value) override { m_height = value; }
    void SetVisible(bool value) override { m_visible = value; }
    void SetWidth(int32_t value) override { m_width = value; }

    // IAction
    QString GetID() override { return m_id; }
    QString GetDisplayName() override { return m_displayName; }
    bool GetFlag() override { return m_flag; }
    QString GetParentID() override { return m_parentID; }
    int32_t GetDisplayIndex() override { return m_displayIndex; }
    QString GetComment() override { return m_comment; }
    bool GetAlwaysDisplay() override { return m_alwaysDisplay; }
    IExecPropModel* GetExecProp() override { return &m_execProp; }
    IFont* GetFont() override { return &m_font; }
    QString GetHint() override { return m_hint; }
    IImageModel* GetIcon() override { return &m_icon; }
    int32_t GetTopMargin() override { return m_topMargin; }
    int32_t GetLeftMargin() override { return m_leftMargin; }
    int32_t GetRightMargin() override { return m_rightMargin; }
    int32_t GetBottomMargin() override { return m_bottomMargin; }
    int32_t GetTitleTopMargin() override { return m_titleTopMargin; }
    int32_t GetTitleLeftMargin() override { return m_titleLeftMargin; }
    int32_t GetTitleRightMargin() override { return m_titleRightMargin; }
    int32_t GetTitleBottomMargin() override { return m_titleBottomMargin; }
    TKVByte GetIconLayout() override { return m_iconLayout; }
    IImageModel* GetSubMenuSign() override { return &m_subMenuSign; }
    bool GetShowSpliter() override { return m_showSpliter; }
    void SetID(const QString& value) override { m_id = value; }
    void SetParentID(const QString& value) override { m_parentID = value; }
    void SetDisplayName(const QString& value) override { m_displayName = value; }
    void SetFlag(bool value) override { m_flag = value; }
    void SetDisplayIndex(int32_t value) override { m_displayIndex = value; }
    void SetComment(const QString& value) override { m_comment = value; }
    void SetAlwaysDisplay(bool value) override { m_alwaysDisplay = value; }
    void SetExecProp(IExecPropModel* value) override;
    void SetFont(IFont* value) override { m_font.AssignFrom(value); }
    void SetHint(const QString& value) override { m_hint = value; }
    void SetIcon(IImageModel* value) override { m_icon.AssignFrom(value); }
    void SetTopMargin(int32_t value) override { m_topMargin = value; }
    void SetLeftMargin(int32_t value) override { m_leftMargin = value; }
    void SetRightMargin(int32_t value) override { m_rightMargin = value; }
    void SetBottomMargin(int32_t value) override { m_bottomMargin = value; }
    void SetTitleTopMargin(int32_t value) override { m_titleTopMargin = value; }
    void SetTitleLeftMargin(int32_t value) override { m_titleLeftMargin = value; }
    void SetTitleRightMargin(int32_t value) override { m_titleRightMargin = value; }
    void SetTitleBottomMargin(int32_t value) override { m_titleBottomMargin = value; }
    void SetIconLayout(TKVByte value) override { m_iconLayout = value; }
    void SetSubMenuSign(IImageModel* value) override { m_subMenuSign.AssignFrom(value); }
    void SetShowSpliter(bool value) override { m_showSpliter = value; }
    TKVColor GetColor() override { return m_color; }
    void SetColor(TKVColor value) override { m_color = value; }

private:
    QString m_appCode;
    TAppMenuNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TAppMenuNode>> m_children;
    bool m_enabled = false;
    bool m_visible = false;
    bool m_hiddenAsEmpty = false;
    int m_level = 0;
    QString m_id;
    QString m_parentID;
    QString m_displayName;
    QString m_hint;
    QString m_comment;
    bool m_flag = false;
    bool m_alwaysDisplay = false;
    int32_t m_displayIndex = 0;
    TBaseColorModel m_backColor;
    TBaseImageModel m_icon;
    TBaseImageModel m_backImage;
    TBaseFontModel m_font;
    TExecPropModel m_execProp;
    int32_t m_topMargin = 0, m_leftMargin = 0, m_rightMargin = 0, m_bottomMargin = 0;
    int32_t m_width = 0, m_height = 0;
    TKVByte m_iconLayout = 0;
    TBaseImageModel m_subMenuSign;
    bool m_showSpliter = false;
    TKVColor m_color = 0;
    int32_t m_titleRightMargin = 0, m_titleBottomMargin = 0, m_titleTopMargin = 0,
            m_titleLeftMargin = 0;
};

// Fills a root node with the menu of one view. The root owns the nodes it holds; Clear hands
// the dropped subtrees back to the caller's keeping by freeing them (they are owned, so nothing
// leaks across rebuilds).
class TAppViewMenuModelMaker
{
public:
    explicit TAppViewMenuModelMaker(const TSubAppInfo* subAppInfo);

    void SetRootNode(TAppMenuNode* node) { m_root = node; }
    void SetMenusView(IMenusViewModel* view) { m_menusView = view; }
    void Clear();
    void BuildFromMenuPositions();
    void BuildFromMenusView();
    TAppMenuNode* FindNode(const QString& id) const;
    // Every node made since the last Clear, in creation order.
    const std::vector<TAppMenuNode*>& Nodes() const { return m_nodes; }

    // The caption of the current edition in an edition-caption list ("10=..;50=..;"), or empty.
    static QString GetVersionCaption(const QString& captions);
    // The menu action rules of the function codes and product types.
    static bool IsMenuActionVisible(IAction* action);

private:
    void buildPositions(TAppMenuNode* parent);
    void buildActions(TAppMenuNode* parent);
    // A record that only groups others: marked so, or naming a function without a name.
    static bool isGroupRecord(const TMenuPosConfig& record);
    // A group none of whose entries shows is hidden with them.
    static void hideWhenNoEntryShows(TAppMenuNode* group);
    TAppMenuNode* makeNodeFromMenuPos(const TMenuPosConfig& record, TAppMenuNode* parent);
    TAppMenuNode* makeNodeFromAction(IAction* action, TAppMenuNode* parent);
    void setMenuImage(IImageProperty* image, const QString& path) const;
    void applyFont(TAppMenuNode* node) const;
    static void setMenuExecProps(TAppMenuNode* node, const QString& appCode, const QString& code);

    TAppMenuNode* m_root = nullptr;
    const TSubAppInfo* m_subAppInfo = nullptr;
    QString m_appShortCode;
    std::vector<TAppMenuNode*> m_nodes;
    QString m_menuFontName;
    QString m_menuFontSize;
    IMenusViewModel* m_menusView = nullptr;
};
