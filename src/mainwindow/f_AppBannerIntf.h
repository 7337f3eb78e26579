// The two faces of the banner world: what the main window and the app container see of a
// banner (IAppBannerIntf), and the service that turns navigation view models into banner
// controls (IBaseBannerDeal), plus one entry of the industry dictionary.
#pragma once

#include "mainwindow/f_KVViewModelIntf.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
class TQzMenus;
} // namespace f_MenuBar
namespace f_ListMenu {
class TQuenzorMenuItem;
} // namespace f_ListMenu

class TExecPropModel;

// A click on a list-menu item whose Data is its TExecPropModel; allow tells the list menu
// whether the item stays selected.
using TListItemSelect = std::function<void(f_ListMenu::TQuenzorMenuItem* item, bool& allow)>;

// One industry of the industry dictionary: code ("HYDM") and name ("HYMC").
struct THyInfo
{
    QString code;
    QString name;
};

// The industry list as LoadIndustryList leaves it: each line's text, and the record it carries
// (none for a line without a code). The list owns its records.
struct THyList
{
    QStringList lines;
    std::vector<std::unique_ptr<THyInfo>> records; // one slot per line, may be empty
};

class IBaseBannerDeal;

class IAppBannerIntf
{
public:
    virtual f_MenuBar::TMenuBar* GetNavigatorChannelBar() = 0;
    virtual f_MenuBar::TMenuBar* GetNavigatorToolBar() = 0;
    virtual f_MenuBar::TMenuBar* GetSysbar() = 0;
    virtual QLabel* Getlbl_qymc_top() = 0;
    virtual QLabel* Getlbl_qymc_bottom() = 0;
    virtual QWidget* GetPnlNavbar_Main() = 0;
    virtual QWidget* GetPnlNavbar_right() = 0;
    virtual QWidget* GetPnlRightArea() = 0;
    virtual QWidget* GetPnlChannel() = 0;
    virtual QWidget* GetPnlNavbar_Left() = 0;
    virtual QString GetTitleText() = 0;
    virtual void SetTitleText(const QString& text) = 0;
    virtual QWidget* GetPnlAppBanner() = 0;
    virtual QWidget* GetVundpnlMini() = 0;
    virtual bool CanPopupNavMore() = 0;
    virtual QWidget* GetImg_logo() = 0;
    virtual QWidget* GetIMGNavbar_Cap() = 0;
    virtual QWidget* GetshpLeft() = 0;
    virtual QWidget* GetshpSysbarHeader() = 0;
    virtual QWidget* GetshpToolbarHeader() = 0;
    virtual QWidget* GetBtnSysMenu() = 0;
    virtual QWidget* GetBtnQdkMenu() = 0;
    virtual bool AcceptsViewModel() = 0;
    virtual bool AfterViewModelLoaded() = 0;
    virtual void SetViewModel(INavigatorViewModel* model) = 0;
    virtual INavigatorViewModel* GetViewModel() = 0;
    virtual void SetBannerDeal(IBaseBannerDeal* deal) = 0;
    virtual IBaseBannerDeal* GetBannerDeal() = 0;
    virtual bool SetViewModelToControls() = 0;
    virtual bool SetViewModelToNavigatebar() = 0;
    virtual bool SetViewModelToSysbar() = 0;
    virtual bool SetViewModelToToolbar() = 0;
    virtual bool SetViewModelToOtherToolbar() = 0;
    virtual void ClearChannelSelection(const QString& appCode, const QString& key) = 0;
    virtual void SelectChannel(const QString& appCode, const QString& key) = 0;
    virtual IExecPropModel* FindChannelExecProp(const QString& appCode, const QString& key) = 0;
    virtual QString GetIndustryName() = 0;
    virtual QString GetCompanyTitle() = 0;
    virtual void SetIndustryName(const QString& name) = 0;
    virtual void SetCompanyTitle(const QString& title) = 0;
    virtual void RefreshLayout() = 0;

protected:
    ~IAppBannerIntf() = default;
};

// Turns view models into menu bars and items; one per process (TNavigateDispatch).
class IBaseBannerDeal
{
public:
    // Always 0.
    virtual int ApplyPanelToControl(QWidget* control, IPanel* panel) = 0;
    virtual void ApplyImageToImage(QWidget* image, IImageModel* model) = 0;
    // The file an image name (or parameter string, or "a,b,c" edition list) stands for.
    virtual void ResolveImagePath(const QString& folder, const QString& name, QString& path) = 0;
    virtual void ApplyImageToPanel(QWidget* panel, IImageModel* model) = 0;
    virtual void BindMenuBar(f_MenuBar::TMenuBar* bar, IActionList* list, int padding) = 0;
    virtual void SetMenuBarTransparent(f_MenuBar::TMenuBar* bar) = 0;
    virtual void BindChannelItem(f_MenuBar::TQzMenuItem* item, IAction* action, int padding) = 0;
    virtual QString GetDealErrorText() = 0;
    virtual void SetDealErrorText(const QString& text) = 0;
    [[nodiscard]] virtual bool LoadIndustryList(THyList& list) = 0;
    [[nodiscard]] virtual bool ChangeIndustry(const THyInfo* info) = 0;
    virtual bool IsChannelVisible(IAction* action) = 0;
    // The handler that list-menu items built from view models run when selected (may be
    // empty until the main window installs it).
    virtual TListItemSelect GetSelectHandler() = 0;
    // A copy of source (without its extra code) whose Owner is owner; the dispatcher keeps it
    // for as long as it lives.
    virtual TExecPropModel* CreateExecProp(IExecPropModel* source, void* owner) = 0;

protected:
    ~IBaseBannerDeal() = default;
};
