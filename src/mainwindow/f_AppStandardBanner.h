// The default banner: logo, channel bar, tool bar and system bar over three background parts.
#pragma once

#include "mainwindow/f_BaseAppBanner.h"

class QLabel;

// Hands the base class the widgets it fills. The base reaches them only through these getters, so
// a part that is replaced in the constructor must also be returned here. The widgets are children
// of the banner or of its panels, so Qt deletes them with it and the raw pointers own nothing.
class TAppStandardBanner : public TbaseAppBanner
{
public:
    explicit TAppStandardBanner(QWidget* owner = nullptr);

    // The name the banner is registered under; BannerClassName returns the same constant, so the
    // two cannot drift apart.
    static constexpr char ClassName[] = "TAppStandardBanner";
    QString BannerClassName() const override { return QString::fromLatin1(ClassName); }

    f_MenuBar::TMenuBar* GetNavigatorChannelBar() override { return m_channelBar; }
    QLabel* Getlbl_qymc_top() override { return m_lblQymcTop; }
    // This banner has no lower name label. Overriding with a plain null keeps the base version
    // from logging the getter as not implemented.
    QLabel* Getlbl_qymc_bottom() override { return nullptr; }
    f_MenuBar::TMenuBar* GetNavigatorToolBar() override { return m_toolBar; }
    QWidget* GetPnlNavbar_Main() override { return m_pnlNavbarMain; }
    QWidget* GetPnlAppBanner() override { return m_pnlAppBanner; }
    QWidget* GetVundpnlMini() override { return m_vundpnlMini; }
    QWidget* GetPnlNavbar_right() override { return m_pnlNavbarRight; }
    QWidget* GetPnlRightArea() override { return m_pnlRightArea; }
    QWidget* GetPnlChannel() override { return m_pnlChannel; }
    QWidget* GetImg_logo() override;
    QWidget* GetshpLeft() override { return m_shpLeft; }
    QWidget* GetPnlNavbar_Left() override { return m_pnlNavbarLeft; }
    f_MenuBar::TMenuBar* GetSysbar() override { return m_sysbar; }
    QWidget* GetBtnSysMenu() override { return m_btnSysMenu; }
    QWidget* GetBtnQdkMenu() override { return m_btnQdk; }
    QWidget* GetIMGNavbar_Cap() override { return m_imgNavbarCap; }
    QWidget* GetshpSysbarHeader() override { return m_shpSysbarHeader; }
    QWidget* GetshpToolbarHeader() override { return m_shpToolbarHeader; }

    // Called by the base's SetViewModelToControls as one of its steps, so the narrowing also
    // happens on a full refresh.
    bool SetViewModelToBackGround() override;
    bool SetViewModelToControls() override;
    // Leaves the tool bar shown, even if it was hidden before the call.
    void RefreshLayout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pnlAppBanner = nullptr;
    // Fixed at 326 until a right background picture sets its width.
    TPicturePanel* m_pnlNavbarRight = nullptr;
    QWidget* m_shpToolbarHeader = nullptr;
    QWidget* m_shpSysbarHeader = nullptr;
    QWidget* m_pnlNavBarSys = nullptr;
    f_MenuBar::TMenuBar* m_sysbar = nullptr;
    // Held as a plain QWidget although the constructor makes a QToolButton, since the getter needs
    // no more than that.
    QWidget* m_btnSysMenu = nullptr;
    QWidget* m_btnQdk = nullptr;
    QWidget* m_pnlRightArea = nullptr;
    f_MenuBar::TMenuBar* m_toolBar = nullptr;
    // Its width and that of m_pnlNavbarRight change together; see SetViewModelToBackGround.
    QWidget* m_vundpnlMini = nullptr;
    TPicturePanel* m_pnlNavbarLeft = nullptr;
    TPicturePanel* m_pnlNavbarMain = nullptr;
    QLabel* m_imgLogo = nullptr;
    QWidget* m_shpLeft = nullptr;
    QLabel* m_lblQymcTop = nullptr;
    QWidget* m_pnlChannel = nullptr;
    QWidget* m_imgNavbarCap = nullptr;
    f_MenuBar::TMenuBar* m_channelBar = nullptr;
};
