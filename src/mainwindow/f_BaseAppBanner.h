// The base of every banner: a frame that keeps the navigation view model and the dispatcher,
// applies the model through the dispatcher in a fixed chain, and logs the controls a variant
// does not have. Banner classes register by name through the program's own export.
#pragma once

#include "mainwindow/f_AppBannerIntf.h"
#include "mainwindow/f_BannerClass.h"
#include "uikit/f_MenuBarOptions.h"

#include <QFrame>
#include <QPixmap>
#include <functional>

class QBoxLayout;
class QMouseEvent;

// A panel with an optional background picture, drawn stretched or at its natural size.
class TPicturePanel : public QWidget
{
public:
    explicit TPicturePanel(QWidget* parent = nullptr);
    const QPixmap& Background() const { return m_background; }
    void SetBackground(const QPixmap& picture);
    bool StretchBackground() const { return m_stretch; }
    void SetStretchBackground(bool on);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    bool m_stretch = false;
    QColor m_color;
};

class TbaseAppBanner : public QFrame, public IAppBannerIntf
{
public:
    explicit TbaseAppBanner(QWidget* owner = nullptr);
    ~TbaseAppBanner() override;

    using TMouseDownEvent = std::function<void(QWidget* sender, QMouseEvent* event)>;
    using TNotifyEvent = std::function<void(QWidget* sender)>;
    void SetOnBannerMouseDown(TMouseDownEvent handler) { m_onMouseDown = std::move(handler); }
    void SetOnBannerDblClick(TNotifyEvent handler) { m_onDblClick = std::move(handler); }
    void SetHostPanel(QWidget* host) { m_hostPanel = host; }
    QWidget* HostPanel() const { return m_hostPanel; }
    void SetAppPath(const QString& path) { m_appPath = path; }
    const QString& AppPath() const { return m_appPath; }
    void SetMorePopupMenu(QWidget* menu) { m_morePopupMenu = menu; }
    QWidget* GetMorePopupMenu() const { return m_morePopupMenu; }
    void DoBannerDblClick(QWidget* sender);
    void DoBannerMouseDown(QWidget* sender, QMouseEvent* event);
    // The registered class name of this banner.
    virtual QString BannerClassName() const { return QStringLiteral("TbaseAppBanner"); }

    // IAppBannerIntf: controls a variant overrides when it has them.
    f_MenuBar::TMenuBar* GetNavigatorChannelBar() override;
    QLabel* Getlbl_qymc_top() override;
    QLabel* Getlbl_qymc_bottom() override;
    f_MenuBar::TMenuBar* GetNavigatorToolBar() override;
    QWidget* GetPnlNavbar_Main() override;
    QWidget* GetPnlAppBanner() override;
    QWidget* GetVundpnlMini() override;
    QWidget* GetPnlNavbar_right() override;
    QWidget* GetPnlRightArea() override;
    bool CanPopupNavMore() override { return true; }
    QWidget* GetPnlChannel() override;
    QWidget* GetImg_logo() override;
    QWidget* GetshpLeft() override;
    QWidget* GetPnlNavbar_Left() override;
    f_MenuBar::TMenuBar* GetSysbar() override;
    QWidget* GetBtnSysMenu() override;
    QWidget* GetBtnQdkMenu() override;
    QWidget* GetIMGNavbar_Cap() override;
    QWidget* GetshpSysbarHeader() override;
    QWidget* GetshpToolbarHeader() override;
    bool AcceptsViewModel() override { return true; }
    bool AfterViewModelLoaded() override { return true; }
    virtual f_MenuBar::TMenuBar* GetOtherToolbar() { return nullptr; }

    void SetViewModel(INavigatorViewModel* model) override;
    INavigatorViewModel* GetViewModel() override { return m_viewModel; }
    void SetBannerDeal(IBaseBannerDeal* deal) override { m_bannerDeal = deal; }
    IBaseBannerDeal* GetBannerDeal() override { return m_bannerDeal; }

    bool SetViewModelToControls() override;
    virtual bool SetViewModelToAppBanner();
    virtual bool SetViewModelToLogo();
    virtual bool SetViewModelToBackGround();
    bool SetViewModelToNavigatebar() override;
    bool SetViewModelToSysbar() override;
    bool SetViewModelToToolbar() override;
    bool SetViewModelToOtherToolbar() override;

    QString GetTitleText() override { return QString(); }
    void SetTitleText(const QString&) override {}
    void ClearChannelSelection(const QString&, const QString&) override {}
    void SelectChannel(const QString&, const QString&) override {}
    IExecPropModel* FindChannelExecProp(const QString&, const QString&) override { return nullptr; }
    QString GetIndustryName() override { return m_industryName; }
    QString GetCompanyTitle() override { return m_companyTitle; }
    void SetIndustryName(const QString& name) override { m_industryName = name; }
    void SetCompanyTitle(const QString& title) override { m_companyTitle = title; }
    void RefreshLayout() override {}

protected:
    // A double click or press on one of the banner's parts goes to the banner's handlers; true
    // when the event is consumed (the double click).
    bool ForwardBannerMouse(QWidget* sender, QEvent* event);
    // Runs one step; an exception becomes False, a log line and the deal's error text.
    bool guarded(const char* step, const QString& dealText, const std::function<bool()>& body);
    // Fills one menu bar from a panel of the view model, its spacer taking the panel's top.
    bool fillBar(f_MenuBar::TMenuBar* bar, IActionList* panel, QWidget* header, int padding);

private:
    // Sizes the system bar to its visible buttons (never below its design size).
    static void fitSysbarToItems(f_MenuBar::TMenuBar* bar);
    QWidget* missing(const char* getter) const;

    IBaseBannerDeal* m_bannerDeal = nullptr;
    TNotifyEvent m_onDblClick;
    INavigatorViewModel* m_viewModel = nullptr;
    QWidget* m_hostPanel = nullptr;
    QString m_appPath;
    QWidget* m_morePopupMenu = nullptr;
    QString m_companyTitle;
    QString m_industryName;
    TMouseDownEvent m_onMouseDown;
};

// Holds the updates of a menu level from construction to the end of the scope, also when the
// scope ends with an exception.
class TMenuUpdateScope
{
public:
    explicit TMenuUpdateScope(f_MenuBar::TQzMenus* menus);
    ~TMenuUpdateScope();
    TMenuUpdateScope(const TMenuUpdateScope&) = delete;
    TMenuUpdateScope& operator=(const TMenuUpdateScope&) = delete;

private:
    f_MenuBar::TQzMenus* m_menus;
};

// Layout helpers of the banner forms: a box layout without margins or spacing, and a spacer
// of fixed width and/or height (a negative value leaves that side free).
QBoxLayout* TightLayout(QBoxLayout* layout);
// A bar's divider layer from the splitter action, at the position: with the picture of the
// action's back image (found under the image folder) the layer is transparent, centred on it
// and as wide as the picture (true); without the picture it takes the action's width and
// colour (false). The action's margins either way; without an action nothing changes (false).
bool BindDivider(f_MenuBarOptions::TMenuDivider* divider, IAction* action,
                 f_MenuBarOptions::TDividerPosion position, const QString& imageFolder);
QWidget* BannerSpacer(QWidget* parent, int width, int height);

// Registration through the program's export "InnerRegisterBannerClass": 1 when added, 0 when the
// name is taken or the program does not export it.
int RegisterBannerClass(const TBannerClass& bannerClass);
// Lookup through the export "InnerGetBannerByType" (names compare without regard to case);
// nullptr when not registered or not exported.
const TBannerClass* GetBannerClassByName(const QString& className);

// Signatures of the two exports.
using TInnerRegisterBannerClass = int (*)(const TBannerClass* bannerClass);
using TInnerGetBannerByType = const TBannerClass* (*)(const char* classNameUtf8);
