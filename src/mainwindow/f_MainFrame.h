// The portal's main window: a borderless window drawn by the portal itself, with the banner
// area, the left list panel with the sub-application's menu, a splitter with a collapse arrow,
// the client area and the status bar. It keeps its normal or maximised state across starts.
#pragma once

#include "mainwindow/f_AppBannerIntf.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_MainFrameLayout.h"
#include "mainwindow/f_MainFrameSkin.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>

class QKeyEvent;
class QLabel;
class TBrowserPanel;
class THelpPane;
class QTimer;
class QTabBar;
class QVBoxLayout;
class TbaseAppBanner;
class TZoomForm;
class TInputHold;
class QMouseEvent;
class TPicturePanel;

namespace f_MenuBar {
class TMenuBar;
}

class Tfrm_MainFrame : public QWidget, public INavigateHost
{
public:
    // workArea: the screen's available area (tests inject one); openUrl: the desktop browser.
    explicit Tfrm_MainFrame(std::function<QRect()> workArea = {},
                            std::function<bool(const QUrl&)> openUrl = {});
    ~Tfrm_MainFrame() override;

    // Accessors.
    // The banner of that class (default "TAppStandardBanner"); a different class replaces it.
    void GetAppBanner(const QString& className, IAppBannerIntf*& banner);
    TbaseAppBanner* Banner() const { return m_banner; }
    void SetHomeCaption(const QString& caption);
    QString HomeCaption() const;
    // 0 normal, 1 minimised, 2 maximised.
    void SetWindowState(int state);
    int WindowState() const { return m_state; }
    // The tool area and the list panel both show.
    bool IsToolPanelShown() const;

    // Maximised through the window system (which then knows the state), or back to the normal
    // size centred on the work area.
    void ToggleMaximize();
    // The window state the user configuration keeps (MainView/MaxWindowState, maximised when
    // absent; in the normal state also the place and size it was left at, MainView/WindowLeft,
    // WindowTop, WindowWidth and WindowHeight): the operator's own file once an operator is
    // logged in, the shared one before.
    void ApplySavedWindowState();
    // Keeps the current state in the user configuration (the operator's own file), with the
    // place and size when the window shows in the normal state.
    void SaveWindowState();
    void MaximizeToWorkArea();
    void CenterOnWorkArea();
    QRect WorkArea() const;
    // Applies the caption-link options of the configuration and places the links.
    void ApplyCaptionLinkOptions();
    // Opens the developer link when it is an http or https address; false otherwise.
    bool OpenDeveloperUrl(const QString& url);

    // Shows or hides the left list panel (the splitter arrow's click); while the page is
    // maximised the wish is only remembered.
    void SetListPanelShown(bool shown);
    bool ListPanelShown() const { return m_listPanelShown; }
    // Page mode: 1 normal, 2 the page maximised (banner, caption strip and list panel hidden;
    // the list panel comes back as it was). The page buttons show the way back.
    void SetPageMode(bool maximise);
    int PageMode() const { return m_pageMode; }
    // The page buttons of the navigation bar; their twins sit right of the function tabs.
    QWidget* pngbtnPageMax() const { return m_pageButtons[NavBarButtons].max; }
    QWidget* pngbtnPageClose() const { return m_pageButtons[NavBarButtons].close; }
    QWidget* pngbtnTabPageMax() const { return m_pageButtons[TabStripButtons].max; }
    QWidget* pngbtnTabPageClose() const { return m_pageButtons[TabStripButtons].close; }
    QWidget* pngbtnTabPageReset() const { return m_pageButtons[TabStripButtons].reset; }
    // The page close button works while a function's page is active.
    void EnablePageClose(bool enabled);
    // While a function runs the window takes no input from the person; its controls stay
    // enabled, so a page opened meanwhile keeps the keys where its show put them.
    void HoldInput(bool held);
    // What the page close button and "首页" of the navigation bar do.
    void SetPageHandlers(std::function<void()> closePage, std::function<void()> goHome)
    {
        m_closePage = std::move(closePage);
        m_goHome = std::move(goHome);
    }
    // The tool area: the function tabs, or the navigation bar with the breadcrumb.
    void SetToolAreaShown(bool shown);
    QWidget* pngbtnPageReset() const { return m_pageButtons[NavBarButtons].reset; }

    // The legacy status setters of modules: panels 1 to 5 of the hidden status bar `sbar`, the
    // status text `pnl_status` (as wide as its text + 10, 0 without text) and the user caption
    // `lblAppUserInfo` (an empty text leaves it unchanged).
    static constexpr int StatusPanelCount = 5;
    // False for a panel outside 1 to 5.
    bool SetStatusPanel(int panel, const QString& text);
    QString StatusPanel(int panel) const;
    void SetStatusPanelText(const QString& text);
    QLabel* pnl_status() const { return m_pnlStatus; }
    void SetAppUserInfo(const QString& text);
    QLabel* lblAppUserInfo() const { return m_lblAppUserInfo; }

    // The width of the list panel by the right-margin setting; a shown margin takes the colour.
    void ApplyMenuRightMargin(int marginWidth, const QColor& color = Qt::white);

    // The skin and the layout settings: the frame's colours and fonts, the tab strip or the
    // navigation bar, the company name's colour, the navigation bar's colour and border, the
    // status strip, the skin border and the list panel's right margin. Run at creation and again
    // for every skin change (private 1303).
    void ApplySkin();
    // While the list panel is visible the client area takes the navigation bar's border.
    void UpdateClientBorder();
    // SysCofig/MultiTab and, only in multi-tab mode, SysCofig/ReturnParentForm, read at creation.
    bool MultiTabMode() const { return m_multiTab; }
    bool ReturnToParentForm() const { return m_returnToParentForm; }

    // Hands the user's proxy settings to the environment updater; the password is never logged.
    static void PushProxyToEnvUpdate();

    // INavigateHost
    void ChannelCommand(TChannelCommand command, f_MenuBar::TQzMenuItem* item) override;
    void RememberChannelItem(const QString& id, f_MenuBar::TQzMenuItem* item) override;
    bool IsMaximized() const override { return m_state == 2; }
    IAppBannerIntf* CurrentBanner() override;
    f_MenuBar::TQzMenuItem* ChannelItem(const QString& id) const
    {
        return m_channelItems.value(id);
    }

    // Controls the presenters drive (names as on the form).
    QWidget* pnl_ListBox() const { return m_pnlListBox; }
    QWidget* pnlBannerArea() const { return m_pnlBannerArea; }
    QWidget* pnl_Client() const { return m_pnlClient; }
    // The browser panel over the body (hidden until a page is shown in it).
    TBrowserPanel* pnlBroswer() const { return m_pnlBroswer; }
    // The help pane below the client area (hidden until a tab asks for it).
    THelpPane* HelpPane() const { return m_helpPane; }
    QWidget* pnlTools() const { return m_pnlTools; }
    // The all-covering panel and the zoom form that moves and sizes the window by it.
    QWidget* pnl_all() const { return m_pnlAll; }
    TZoomForm* ZoomForm() const { return m_zoom; }
    QWidget* pnlMenuRightMergin() const { return m_pnlMenuRightMergin; }
    QWidget* AppSplitterArrow() const { return m_splitterArrow; }
    f_MenuBar::TMenuBar* mnbrLeftMenu() const { return m_leftMenu; }
    QLabel* lblMenuCaption() const { return m_lblMenuCaption; }
    // The list panel's caption and logo: their strip shows only with a caption or a logo.
    void SetMenuCaption(const QString& text);
    void SetMenuLogo(const QPixmap& picture);
    QLabel* imgMenuLog() const { return m_imgMenuLog; }
    QWidget* btnCaptionTip() const { return m_btnCaptionTip; }
    QLabel* imgCaptionBottom() const { return m_imgCaptionBottom; }
    TPicturePanel* vundpnlHeadbkg() const { return m_vundpnlHeadbkg; }
    TPicturePanel* vundpnlMenuBodybkg() const { return m_vundpnlMenuBodybkg; }
    QWidget* vundpnlBottom() const { return m_vundpnlBottom; }
    QWidget* btnResize() const { return m_btnResize; }
    QLabel* imgERWM() const { return m_imgERWM; }
    QWidget* vundpnlERWM() const { return m_vundpnlERWM; }
    QWidget* vundpnlLeftTmp() const { return m_vundpnlLeftTmp; }
    QLabel* CaptionLink(MainFrameLayout::CaptionLink link) const { return m_captionLinks[link]; }
    QLabel* CaptionSeparator(MainFrameLayout::CaptionLink link) const
    {
        return m_captionSeparators[link];
    }
    QLabel* lblAbout() const { return m_lblAbout; }
    // The hidden legacy title strip and its two title labels; the caption strip's picture.
    QWidget* pnl_head() const { return m_pnlHead; }
    TPicturePanel* vundpnlMore() const { return m_vundpnlMore; }
    QLabel* lbl_xtmc() const { return m_lblXtmc; }
    QLabel* lbl_xtmc2() const { return m_lblXtmc2; }
    QLabel* imgAppCaption() const { return m_imgAppCaption; }
    QTabBar* pcWindows() const { return m_pcWindows; }
    QWidget* pnlNavFuncMenusArea() const { return m_pnlNavFuncMenusArea; }

    // Channel commands the window's working parts take; true when one was taken.
    void
    SetChannelCommandHandler(std::function<bool(TChannelCommand, f_MenuBar::TQzMenuItem*)> handler)
    {
        m_channelCommandHandler = std::move(handler);
    }

    // The close query of the window (the shutdown); without one the window closes.
    void SetCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }
    // The application's help (F1, the help link) and its About box (the About link).
    void SetHelpHandlers(std::function<void()> help, std::function<void()> about)
    {
        m_showHelp = std::move(help);
        m_showAbout = std::move(about);
    }
    // Keys none of the window's controls took are offered here first (the active tab's form).
    void SetShortCutHandler(std::function<bool(const QKeyEvent&)> handler)
    {
        m_shortCut = std::move(handler);
    }
    // Opens the main menu when F10, or Alt on its own, reaches the window.
    void SetMainMenuOpener(std::function<void()> open) { m_openMainMenu = std::move(open); }
    QLabel* lbl_qymc_bottom() const { return m_lblQymcBottom; }
    QLabel* lblTelMe() const { return m_lblTelMe; }
    TPicturePanel* pnlAppStatusBar() const { return m_pnlAppStatusBar; }
    TBorderPanel* pnlBoarder() const { return m_pnlBoarder; }
    TBorderPanel* pnlNavBar() const { return m_pnlNavBar; }
    QWidget* pnl_MultTab() const { return m_pnlMultTab; }
    QWidget* sbar() const { return m_sbar; }
    // The operator's welcome and the clock, ticking each second, at the right of the navigation
    // bar; hidden until shown.
    void ShowUserInfo(const QString& operatorName);
    QWidget* pnlRightUser() const { return m_pnlRightUser; }
    QLabel* lblUsr() const { return m_lblUsr; }
    QLabel* lblCurTime() const { return m_lblCurTime; }
    QTimer* tmrTime() const { return m_tmrTime; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    QWidget* buildListPanel();
    QWidget* buildStatusBar();
    QWidget* buildTitleStrip();
    QWidget* buildCaptionStrip();
    void showApplicationTitle();
    void showMenuCaptionStrip();
    // The "more" pop-up's background and the banner area's colour from the banner's pictures.
    void takeBannerPictures();
    // The system configuration's MainView/CapImg, a file under the program folder.
    void loadCaptionImage();
    QWidget* buildUserPanel();
    // One set of page buttons (maximise, restore, close) in a holder of that name; the
    // navigation bar's set also brings the keys Ctrl+W and Ctrl+F4, which close the page.
    QWidget* buildPageButtons(QWidget* parent, int set, const char* holderName);
    // What the page close buttons and their keys do while a function's page is active.
    void closeCurrentPage();
    QWidget* buildLegacyStatusBar();
    void showCurrentTime();
    void showTelMe();
    void placeToolsPanel(bool atBottom);
    void arrangeCaptionLinks();
    void centreSplitterArrow();
    void storeMaxWindowState(bool maximised);
    // A caption press starts a move of the normal window.
    void beginMove(QWidget* sender, const QMouseEvent* event);
    // The edge band and the zoom form follow the window state.
    void followWindowState();
    void showNormalSize();
    void showMaximiseChannels(bool maximised);
    void storeNormalBounds(const QRect& bounds);
    QRect savedNormalBounds() const;

    std::function<QRect()> m_workArea;
    std::function<bool(const QUrl&)> m_openUrl;
    int m_state = 0;
    bool m_centred = false;
    // The saved place and size were applied: the first show keeps them.
    bool m_placed = false;
    bool m_listPanelShown = true;
    int m_pageMode = 1;
    bool m_pageCloseEnabled = false; // a function's page is active
    bool m_multiTab = false;
    bool m_returnToParentForm = false;
    int m_rememberedListWidth = 195;
    TbaseAppBanner* m_banner = nullptr;
    QHash<QString, f_MenuBar::TQzMenuItem*> m_channelItems;
    std::function<bool()> m_closeQuery;
    std::function<void()> m_showHelp;
    std::function<void()> m_showAbout;
    std::function<bool(const QKeyEvent&)> m_shortCut;
    std::function<void()> m_openMainMenu;
    bool m_altAlone = false; // Alt is down and no other key came since
    std::function<void()> m_closePage;
    std::function<void()> m_goHome;
    std::function<bool(TChannelCommand, f_MenuBar::TQzMenuItem*)> m_channelCommandHandler;

    QWidget* m_pnlAll = nullptr;
    TZoomForm* m_zoom = nullptr;
    TInputHold* m_inputHold = nullptr;
    QWidget* m_pnlBannerArea = nullptr;
    QVBoxLayout* m_bannerLayout = nullptr;
    QWidget* m_pnlAppCaption = nullptr;
    QLabel* m_imgAppCaption = nullptr;
    QWidget* m_pnlHead = nullptr;
    TPicturePanel* m_vundpnlMore = nullptr;
    QLabel* m_imgHead = nullptr;
    QLabel* m_lblXtmc = nullptr;
    QLabel* m_lblXtmc2 = nullptr;
    std::array<QLabel*, MainFrameLayout::CaptionLinkCount> m_captionLinks{};
    std::array<QLabel*, MainFrameLayout::CaptionLinkCount> m_captionSeparators{};
    TBorderPanel* m_pnlBoarder = nullptr;
    QWidget* m_pnlBody = nullptr;
    TBrowserPanel* m_pnlBroswer = nullptr;
    QWidget* m_pnlListBox = nullptr;
    QWidget* m_pnlMenuRightMergin = nullptr;
    QWidget* m_splitter = nullptr;
    QWidget* m_splitterArrow = nullptr;
    QWidget* m_pnlTools = nullptr;
    QWidget* m_pnlMultTab = nullptr;
    QTabBar* m_pcWindows = nullptr;
    TBorderPanel* m_pnlNavBar = nullptr;
    QLabel* m_lblNavHome = nullptr;
    QWidget* m_pnlNavFuncMenusArea = nullptr;
    QWidget* m_pnlRightUser = nullptr;
    QLabel* m_pnlStatus = nullptr;
    struct PageButtons
    {
        QWidget* close = nullptr;
        QWidget* max = nullptr;
        QWidget* reset = nullptr;
    };
    static constexpr int NavBarButtons = 0;
    static constexpr int TabStripButtons = 1;
    std::array<PageButtons, 2> m_pageButtons{};
    QWidget* m_sbar = nullptr;
    std::array<QLabel*, StatusPanelCount> m_sbarPanels{};
    QLabel* m_lblAppUserInfo = nullptr;
    QLabel* m_lblUsr = nullptr;
    QLabel* m_lblCurTime = nullptr;
    QTimer* m_tmrTime = nullptr;
    TBorderPanel* m_pnlClient = nullptr;
    QWidget* m_helpSplitter = nullptr;
    THelpPane* m_helpPane = nullptr;
    TPicturePanel* m_pnlAppStatusBar = nullptr;
    QLabel* m_lblQymcBottom = nullptr;
    QLabel* m_lblAbout = nullptr;
    QLabel* m_lblTelMe = nullptr;
    f_MenuBar::TMenuBar* m_leftMenu = nullptr;
    QLabel* m_lblMenuCaption = nullptr;
    QLabel* m_imgMenuLog = nullptr;
    QWidget* m_btnCaptionTip = nullptr;
    QLabel* m_imgCaptionBottom = nullptr;
    TPicturePanel* m_vundpnlHeadbkg = nullptr;
    TPicturePanel* m_vundpnlMenuBodybkg = nullptr;
    QWidget* m_vundpnlBottom = nullptr;
    QWidget* m_btnResize = nullptr;
    QWidget* m_vundpnlERWM = nullptr;
    QLabel* m_imgERWM = nullptr;
    QWidget* m_vundpnlLeftTmp = nullptr;
};
