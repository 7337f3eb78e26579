// The one dispatcher of the process that turns the navigation view models into banner bars:
// item looks, channel visibility, exclusive and fall-back groups, the fixed channel ids bound to
// the main window's own operations, image names per edition and the industry list.
#pragma once

#include "mainwindow/f_AppBannerIntf.h"

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace f_MenuBar {
class TQzMenuItem;
class TQzMenus;
} // namespace f_MenuBar

// What the fixed channel ids ask of the main window.
enum class TChannelCommand {
    MessagePopup,
    Minimize,
    Relogin,
    ChangeCompany,
    QdkTool,
    ToggleMaximize,
    Close,
    NavMorePopup,
    SysMenu,
    GotoA01,
    Setting
};

// The main window as the dispatcher sees it.
class INavigateHost
{
public:
    virtual void ChannelCommand(TChannelCommand command, f_MenuBar::TQzMenuItem* item) = 0;
    // KV-MESSAGE, KV-MAX, KV-RESTORE and KV-NAVMORE items, replaced by each bind.
    virtual void RememberChannelItem(const QString& id, f_MenuBar::TQzMenuItem* item) = 0;
    virtual bool IsMaximized() const = 0;
    virtual IAppBannerIntf* CurrentBanner() = 0;

protected:
    ~INavigateHost() = default;
};

class TNavigateDispatch final : public IBaseBannerDeal
{
public:
    using TItemClick = std::function<void(f_MenuBar::TQzMenuItem* item)>;
    using TItemSelect = std::function<void(f_MenuBar::TQzMenuItem* item, bool& allow)>;
    // The app container's function run of CheckVisibleByFunccode: answer, params by reference.
    using TFuncPoint = std::function<int(const QString& funcCode, QString& params)>;
    using TIndustryStore =
        std::function<int(const QString& companyId, const QString& code, const QString& name)>;
    using TEventPublisher = std::function<void(const QString& event, const QString& payload)>;

    TNavigateDispatch();
    ~TNavigateDispatch();

    // Set by the app container each time it loads a navigation bar.
    void SetViewModel(INavigatorViewModel* model) { m_viewModel = model; }
    void SetImageFolder(const QString& folder) { m_imageFolder = folder; }
    const QString& ImageFolder() const { return m_imageFolder; }
    void SetOnItemClick(TItemClick handler) { m_onItemClick = std::move(handler); }
    void SetOnItemSelect(TItemSelect handler) { m_onItemSelect = std::move(handler); }
    void SetOnListItemSelect(TListItemSelect handler) { m_onListItemSelect = std::move(handler); }
    void SetHost(INavigateHost* host) { m_host = host; }
    INavigateHost* Host() const { return m_host; }
    void SetNeedAppToBeInstalled(std::function<bool(const QString&)> check)
    {
        m_needAppToBeInstalled = std::move(check);
    }
    void SetFuncPoint(TFuncPoint run) { m_funcPoint = std::move(run); }
    void SetIndustryStore(TIndustryStore store) { m_industryStore = std::move(store); }
    void SetEventPublisher(TEventPublisher publish) { m_publish = std::move(publish); }
    // The current company's id; by default the company value object's "qyid".
    void SetCurrentCompanyId(std::function<QString()> id) { m_currentCompanyId = std::move(id); }

    // IBaseBannerDeal
    int ApplyPanelToControl(QWidget* control, IPanel* panel) override;
    void ApplyImageToImage(QWidget* image, IImageModel* model) override;
    void ResolveImagePath(const QString& folder, const QString& name, QString& path) override;
    void ApplyImageToPanel(QWidget* panel, IImageModel* model) override;
    void BindMenuBar(f_MenuBar::TMenuBar* bar, IActionList* list, int padding) override;
    void SetMenuBarTransparent(f_MenuBar::TMenuBar* bar) override;
    void BindChannelItem(f_MenuBar::TQzMenuItem* item, IAction* action, int padding) override;
    QString GetDealErrorText() override { return m_lastErrorText; }
    void SetDealErrorText(const QString& text) override { m_lastErrorText = text; }
    [[nodiscard]] bool LoadIndustryList(THyList& list) override;
    [[nodiscard]] bool ChangeIndustry(const THyInfo* info) override;
    bool IsChannelVisible(IAction* action) override;
    TListItemSelect GetSelectHandler() override { return m_onListItemSelect; }
    TExecPropModel* CreateExecProp(IExecPropModel* source, void* owner) override;

    // Hides or shows the system-menu option and fills the banner; the banner's answer.
    bool ApplySysBarOptions();
    // The execute-property copy a bound item carries (its Data); nullptr for others.
    static IExecPropModel* ItemExecProp(f_MenuBar::TQzMenuItem* item);

private:
    // One state's icon as found at binding: the file (empty when none was found: the layer keeps
    // its picture) and the picture's look. The states in the order normal, selected, focused,
    // disabled.
    struct StateIcon
    {
        QString file;
        bool stretch = false;
        bool tile = false;
        bool transparent = false;
        bool visible = false;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    struct ItemIcons
    {
        std::array<StateIcon, 4> states;
        TKVByte hAlign = 0;
        TKVByte vAlign = 0;
    };

    bool createsItemFor(const QString& id) const;
    void bindById(f_MenuBar::TQzMenuItem* item, IAction* action, const QString& id);
    ItemIcons iconsOf(IImageModel* icon) const;
    static void applyIcons(f_MenuBar::TQzMenuItem* item, const ItemIcons& icons);
    // The learning centre shows its tips picture until it was clicked today.
    void bindLearningCentre(f_MenuBar::TQzMenuItem* item, IAction* action);
    void applyBackgrounds(f_MenuBar::TQzMenuItem* item, IAction* action);
    // The file a state picture names: its own path, under the image folder, or (icons only)
    // under the application folder; empty when none exists.
    QString findImageFile(const QString& file, bool underAppFolder) const;
    bool checkVisibleByFunccode(const QString& params);

    INavigatorViewModel* m_viewModel = nullptr;
    TItemClick m_onItemClick;
    TItemSelect m_onItemSelect;
    TListItemSelect m_onListItemSelect;
    QString m_lastErrorText;
    QString m_imageFolder;
    INavigateHost* m_host = nullptr;
    std::function<bool(const QString&)> m_needAppToBeInstalled;
    TFuncPoint m_funcPoint;
    TIndustryStore m_industryStore;
    TEventPublisher m_publish;
    std::function<QString()> m_currentCompanyId;
    // The execute-property copies of the items of each bar (its top level), freed when the bar
    // is bound again.
    std::unordered_map<const void*, std::vector<std::unique_ptr<TExecPropModel>>> m_execProps;
    // The copies CreateExecProp made for others (views of the modules library).
    std::vector<std::unique_ptr<TExecPropModel>> m_createdExecProps;
};

// The dispatcher of the process, created on first use.
TNavigateDispatch* GetNavigateDispatch();
