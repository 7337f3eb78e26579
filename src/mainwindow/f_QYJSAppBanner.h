// The banner variants: TQYJSAppBanner with the channel bar on a coloured strip along its
// bottom (centred when the view model asks), the company title and its industry with a
// drop-down selector (TfrmSelectHY); TSHAppBanner with a title picture instead of a visible
// channel bar; TGDAppBanner, the same with the company and user names.
#pragma once

#include "mainwindow/f_BaseAppBanner.h"

#include <QLabel>
#include <QPointer>
#include <functional>

// The drop-down list of industries: borderless, on top, hidden when it loses activation.
class QWheelEvent;

class TfrmSelectHY : public QWidget
{
public:
    explicit TfrmSelectHY(QWidget* owner);

    using TChosenEvent = std::function<void(const THyInfo& info)>;
    static constexpr int ItemHeight = 32;
    // One item per line of the list (its record as data); the item named `current` selected.
    void Fill(const THyList& list, const QString& current, int maxHeight, TChosenEvent onChosen);
    // Centred on x, its top at y (screen coordinates).
    void ShowAt(int x, int y, const QString& current);
    f_MenuBar::TMenuBar* mbHySelect() const { return m_bar; }
    // The width a title takes on the bar.
    std::function<int(const QString& title)> textWidth;

protected:
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The wheel over the selector or any of its children scrolls the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectQuietly(const QString& current);
    void scrollByWheel(int delta);

    f_MenuBar::TMenuBar* m_bar = nullptr;
    std::vector<THyInfo> m_records;
    TChosenEvent m_onChosen;
};

class TQYJSAppBanner : public TbaseAppBanner
{
public:
    explicit TQYJSAppBanner(QWidget* owner = nullptr);
    ~TQYJSAppBanner() override;

    static constexpr char ClassName[] = "TQYJSAppBanner";
    QString BannerClassName() const override { return QString::fromLatin1(ClassName); }

    f_MenuBar::TMenuBar* GetNavigatorChannelBar() override { return m_channelBar; }
    f_MenuBar::TMenuBar* GetNavigatorToolBar() override { return m_toolBar; }
    f_MenuBar::TMenuBar* GetSysbar() override { return m_sysbar; }
    f_MenuBar::TMenuBar* GetOtherToolbar() override { return m_otherToolbar; }
    QLabel* Getlbl_qymc_top() override { return m_lblQymcTop; }
    QLabel* Getlbl_qymc_bottom() override { return nullptr; }
    QWidget* GetPnlNavbar_Main() override { return m_pnlNavbarMain; }
    QWidget* GetPnlAppBanner() override { return m_pnlAppBanner; }
    QWidget* GetVundpnlMini() override { return m_vundpnlMini; }
    QWidget* GetPnlNavbar_right() override { return m_pnlNavbarRight; }
    QWidget* GetPnlRightArea() override { return m_pnlRightArea; }
    QWidget* GetPnlChannel() override { return m_pnlChannel; }
    QWidget* GetImg_logo() override;
    QWidget* GetshpLeft() override { return m_shpLeft; }
    QWidget* GetPnlNavbar_Left() override { return m_pnlNavbarLeft; }
    QWidget* GetBtnSysMenu() override { return m_btnSysMenu; }
    QWidget* GetIMGNavbar_Cap() override { return m_imgNavbarCap; }
    QWidget* GetshpSysbarHeader() override { return m_shpSysbarHeader; }
    QWidget* GetshpToolbarHeader() override { return m_shpToolbarHeader; }

    bool SetViewModelToControls() override;
    bool SetViewModelToBackGround() override;
    // One fill at a time: fills asked for while one runs fold into one more run.
    bool SetViewModelToNavigatebar() override;
    bool SetViewModelToToolbar() override;
    bool SetViewModelToOtherToolbar() override;

    QString GetTitleText() override;
    void SetTitleText(const QString& text) override;
    void ClearChannelSelection(const QString& appCode, const QString& key) override;
    // Selects the first unselected matching channel without running its selection event.
    void SelectChannel(const QString& appCode, const QString& key) override;
    IExecPropModel* FindChannelExecProp(const QString& appCode, const QString& key) override;
    void SetCompanyTitle(const QString& title) override;
    void SetIndustryName(const QString& name) override;

    // The re-layout (also queued after the controls were set).
    void pnlAppBannerResize();
    void lblHyMcClick();
    int ChannelsWidth() const { return m_channelsWidth; }
    QWidget* pnlLeftArea() const { return m_pnlLeftArea; }
    QWidget* pnlNavBarBackground() const { return m_pnlNavBarBackground; }
    QLabel* lblTitleInfo() const { return m_lblTitleInfo; }
    QLabel* lblHyMc() const { return m_lblHyMc; }
    QWidget* btnHyDropDown() const { return m_btnHyDropDown; }
    QWidget* pnlEditHYMC() const { return m_pnlEditHYMC; }
    TfrmSelectHY* Selector() const { return m_selectHY; }
    // The company's industry from its tax records, nullptr when unknown (the start-up's).
    std::function<const THyInfo*(const THyList& list)> findCompanyIndustry;
    const THyList& Industries() const { return m_industries; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fillChannels();
    void styleItems(f_MenuBar::TMenuBar* bar, IImageModel* model, bool hideIcon);
    f_MenuBar::TQzMenuItem* findChannel(const QString& appCode, const QString& key) const;
    void OnIndustryChosen(const THyInfo& info);

    int m_channelsWidth = 0;
    int m_fillRequests = 0;
    THyList m_industries;
    QPointer<TfrmSelectHY> m_selectHY;
    bool m_selectorFilled = false;

    QWidget* m_pnlAppBanner = nullptr;
    QWidget* m_pnlNavbarRight = nullptr;
    QWidget* m_shpToolbarHeader = nullptr;
    QWidget* m_shpSysbarHeader = nullptr;
    QWidget* m_pnlRightArea = nullptr;
    QWidget* m_vundpnlMini = nullptr;
    QWidget* m_pnlNavbarLeft = nullptr;
    TPicturePanel* m_pnlNavbarMain = nullptr;
    QLabel* m_imgLogo = nullptr;
    QWidget* m_shpLeft = nullptr;
    QLabel* m_lblQymcTop = nullptr;
    QWidget* m_pnlChannel = nullptr;
    f_MenuBar::TMenuBar* m_toolBar = nullptr;
    f_MenuBar::TMenuBar* m_sysbar = nullptr;
    QWidget* m_btnSysMenu = nullptr;
    QLabel* m_lblTitleInfo = nullptr;
    QLabel* m_lblHyMc = nullptr;
    QWidget* m_pnlEditHYMC = nullptr;
    QWidget* m_btnHyDropDown = nullptr;
    QLabel* m_label1 = nullptr;
    QWidget* m_pnlEdit = nullptr;
    f_MenuBar::TMenuBar* m_otherToolbar = nullptr;
    QWidget* m_imgNavbarCap = nullptr;
    TPicturePanel* m_pnlNavBarBackground = nullptr;
    QWidget* m_pnlLeftArea = nullptr;
    f_MenuBar::TMenuBar* m_channelBar = nullptr;
};

// TSHAppBanner (and, with `withNames`, TGDAppBanner): a title picture and the application
// title; the channel bar is filled but kept hidden.
class TSHAppBanner : public TbaseAppBanner
{
public:
    explicit TSHAppBanner(QWidget* owner = nullptr, bool withNames = false);

    static constexpr char ClassName[] = "TSHAppBanner";
    QString BannerClassName() const override { return QString::fromLatin1(ClassName); }

    f_MenuBar::TMenuBar* GetNavigatorChannelBar() override { return m_channelBar; }
    f_MenuBar::TMenuBar* GetNavigatorToolBar() override { return m_toolBar; }
    f_MenuBar::TMenuBar* GetSysbar() override { return m_sysbar; }
    f_MenuBar::TMenuBar* GetOtherToolbar() override { return m_otherToolbar; }
    QLabel* Getlbl_qymc_top() override { return m_lblQymcTop; }
    QLabel* Getlbl_qymc_bottom() override { return nullptr; }
    QWidget* GetPnlNavbar_Main() override { return m_pnlNavbarMain; }
    QWidget* GetPnlAppBanner() override { return m_pnlAppBanner; }
    QWidget* GetVundpnlMini() override { return m_vundpnlMini; }
    QWidget* GetPnlNavbar_right() override { return m_pnlNavbarRight; }
    QWidget* GetPnlRightArea() override { return m_pnlRightArea; }
    QWidget* GetPnlChannel() override { return m_pnlChannel; }
    QWidget* GetImg_logo() override { return m_imgLogo; }
    QWidget* GetshpLeft() override { return m_shpLeft; }
    QWidget* GetPnlNavbar_Left() override { return m_pnlNavbarLeft; }
    QWidget* GetBtnSysMenu() override { return m_btnSysMenu; }
    QWidget* GetIMGNavbar_Cap() override { return m_imgNavbarCap; }
    QWidget* GetshpSysbarHeader() override { return m_shpSysbarHeader; }
    QWidget* GetshpToolbarHeader() override { return m_shpToolbarHeader; }

    bool SetViewModelToControls() override;

    QLabel* lblSysName() const { return m_lblSysName; }
    QLabel* imgQuenzorTitle() const { return m_imgQuenzorTitle; }
    QLabel* lblQyMC() const { return m_lblQyMC; }
    QLabel* lblNsrsbhUser() const { return m_lblNsrsbhUser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_withNames;
    QWidget* m_pnlAppBanner = nullptr;
    TPicturePanel* m_pnlNavbarRight = nullptr;
    QWidget* m_shpToolbarHeader = nullptr;
    QWidget* m_shpSysbarHeader = nullptr;
    f_MenuBar::TMenuBar* m_sysbar = nullptr;
    QWidget* m_btnSysMenu = nullptr;
    QLabel* m_lblQyMC = nullptr;
    QWidget* m_pnlRightArea = nullptr;
    f_MenuBar::TMenuBar* m_toolBar = nullptr;
    QWidget* m_vundpnlMini = nullptr;
    QWidget* m_shp2 = nullptr;
    QWidget* m_vundPanel1 = nullptr;
    QWidget* m_shp1 = nullptr;
    f_MenuBar::TMenuBar* m_otherToolbar = nullptr;
    QLabel* m_lblNsrsbhUser = nullptr;
    QWidget* m_pnlNavbarLeft = nullptr;
    TPicturePanel* m_pnlNavbarMain = nullptr;
    QLabel* m_imgLogo = nullptr;
    QWidget* m_shpLeft = nullptr;
    QWidget* m_pnlChannel = nullptr;
    QLabel* m_imgQuenzorTitle = nullptr;
    QLabel* m_lblSysName = nullptr;
    QLabel* m_lblQymcTop = nullptr;
    QWidget* m_imgNavbarCap = nullptr;
    QWidget* m_panel1 = nullptr;
    f_MenuBar::TMenuBar* m_channelBar = nullptr;
};

class TGDAppBanner : public TSHAppBanner
{
public:
    explicit TGDAppBanner(QWidget* owner = nullptr) : TSHAppBanner(owner, true) {}
    static constexpr char ClassName[] = "TGDAppBanner";
    QString BannerClassName() const override { return QString::fromLatin1(ClassName); }
};

// Registers the three variants by class name (once); the number this first call added.
int RegisterBannerVariants();
// "企业：name（credit code, else taxpayer id）".
QString GDCompanyText(const QString& name, const QString& creditCode, const QString& taxId);
// The selector's width for the widest title: that width + 40, at least 155.
int SelectHYWidth(int widestTitle);
