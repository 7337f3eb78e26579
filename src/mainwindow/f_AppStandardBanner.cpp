/*
 * Builds the default banner's widget tree and registers the class, so the banner can be created by
 * name. The constructor makes each part once at its design size; the base class later fills them
 * from the view model through the getters declared in the header. Two steps are overridden: the
 * background step narrows the right part once the base has sized it, and the controls step ends
 * with a layout refresh. Mouse events on the empty areas reach the base's banner callbacks through
 * an event filter installed here.
 */
#include "mainwindow/f_AppStandardBanner.h"

#include "uikit/f_MenuBar.h"
#include "uikit/f_OutsideText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

using f_MenuBar::TMenuBar;

namespace {

// Banner classes register once, when the program's units start.
const int g_registered = RegisterBannerClass(
    TBannerClass{QString::fromLatin1(TAppStandardBanner::ClassName),
                 [](QWidget* parent) -> QObject* { return new TAppStandardBanner(parent); }});

} // namespace

TAppStandardBanner::TAppStandardBanner(QWidget* owner) : TbaseAppBanner(owner)
{
    auto* outer = TightLayout(new QVBoxLayout(this));
    m_pnlAppBanner = new QWidget(this);
    m_pnlAppBanner->setObjectName(QStringLiteral("pnlAppBanner"));
    m_pnlAppBanner->setFixedHeight(89);
    m_pnlAppBanner->setAutoFillBackground(true);
    outer->addWidget(m_pnlAppBanner);
    auto* row = TightLayout(new QHBoxLayout(m_pnlAppBanner));

    m_pnlNavbarLeft = new TPicturePanel(m_pnlAppBanner);
    // The left part takes no room until the background step gives it the width of the model's left
    // picture.
    m_pnlNavbarLeft->setFixedWidth(0);
    m_pnlNavbarMain = new TPicturePanel(m_pnlAppBanner);
    m_pnlNavbarRight = new TPicturePanel(m_pnlAppBanner);
    m_pnlNavbarRight->setFixedWidth(326);
    row->addWidget(m_pnlNavbarLeft);
    // Only the middle part stretches, so it takes up whatever width the window gains or loses
    // while the two side parts stay fixed.
    row->addWidget(m_pnlNavbarMain, 1);
    row->addWidget(m_pnlNavbarRight);

    // Right part: spacers, the system bar strip and the tool-bar area.
    auto* right = TightLayout(new QVBoxLayout(m_pnlNavbarRight));
    // Both spacers start at height 0; fillBar later sets each to the top offset of the panel whose
    // bar it stands above.
    m_shpToolbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_shpSysbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_pnlNavBarSys = new QWidget(m_pnlNavbarRight);
    m_pnlNavBarSys->setFixedHeight(20);
    auto* sys = TightLayout(new QHBoxLayout(m_pnlNavBarSys));
    // The leading stretch pushes the buttons and the system bar against the right edge.
    sys->addStretch(1);
    auto* qdk = new QToolButton(m_pnlNavBarSys);
    qdk->setFixedSize(48, 20);
    qdk->hide();
    m_btnQdk = qdk;
    auto* sysMenu = new QToolButton(m_pnlNavBarSys);
    sysMenu->setFixedSize(32, 20);
    sysMenu->setAutoRaise(true);
    sysMenu->setAccessibleName(QStringLiteral("主菜单"));
    m_btnSysMenu = sysMenu;
    m_sysbar = new TMenuBar(m_pnlNavBarSys);
    // Only a starting size: fitSysbarToItems later fixes the bar to the room its visible items
    // need, never below 48 x 20.
    m_sysbar->setMinimumSize(48, 20);
    m_sysbar->setAccessibleName(QStringLiteral("系统栏"));
    sys->addWidget(m_btnQdk);
    sys->addWidget(m_btnSysMenu);
    sys->addWidget(BannerSpacer(m_pnlNavBarSys, 6, -1));
    sys->addWidget(m_sysbar);
    m_pnlRightArea = new QWidget(m_pnlNavbarRight);
    auto* tools = TightLayout(new QHBoxLayout(m_pnlRightArea));
    m_toolBar = new TMenuBar(m_pnlRightArea);
    m_toolBar->setMinimumWidth(88);
    m_toolBar->setAccessibleName(QStringLiteral("工具栏"));
    // SetViewModelToBackGround narrows this spacer from 142 to 10 and takes the same 132 off the
    // right part.
    m_vundpnlMini = BannerSpacer(m_pnlRightArea, 142, -1);
    tools->addStretch(1);
    tools->addWidget(m_toolBar);
    tools->addWidget(m_vundpnlMini);
    right->addWidget(m_shpToolbarHeader);
    right->addWidget(m_shpSysbarHeader);
    right->addWidget(m_pnlNavBarSys);
    right->addWidget(m_pnlRightArea, 1);

    // Main part: logo, company name and the channel bar.
    auto* main = TightLayout(new QHBoxLayout(m_pnlNavbarMain));
    m_imgLogo = new QLabel(m_pnlNavbarMain);
    m_imgLogo->setAlignment(Qt::AlignCenter);
    m_shpLeft = BannerSpacer(m_pnlNavbarMain, 10, -1);
    m_lblQymcTop = OutsideText::NewLabel(m_pnlNavbarMain, QStringLiteral("企业名称"));
    QFont nameFont(QStringLiteral("微软雅黑"));
    nameFont.setPixelSize(14);
    m_lblQymcTop->setFont(nameFont);
    m_lblQymcTop->hide();
    m_pnlChannel = new QWidget(m_pnlNavbarMain);
    auto* channel = TightLayout(new QVBoxLayout(m_pnlChannel));
    // The 19 pixels above the channel bar hold until SetViewModelToNavigatebar replaces them with
    // the channel panel's top offset.
    m_imgNavbarCap = BannerSpacer(m_pnlChannel, -1, 19);
    m_channelBar = new TMenuBar(m_pnlChannel);
    m_channelBar->setAccessibleName(QStringLiteral("频道"));
    channel->addWidget(m_imgNavbarCap);
    channel->addWidget(m_channelBar, 1);
    main->addWidget(m_shpLeft);
    main->addWidget(m_imgLogo);
    main->addWidget(m_lblQymcTop);
    main->addWidget(m_pnlChannel, 1);

    // The cast gives the braced list one element type, without which it would not compile. The
    // bars themselves are not filtered, only the areas around them.
    for (QWidget* part : {m_pnlNavBarSys, m_pnlRightArea, static_cast<QWidget*>(m_imgLogo),
                          m_pnlChannel, m_imgNavbarCap})
        part->installEventFilter(this);
    // Replaces the 1008 x 175 set by the base constructor; 89 matches the fixed height of the
    // banner panel.
    resize(1008, 89);
}

// Defined here and not in the header, because turning a QLabel pointer into a QWidget pointer
// needs the full QLabel type.
QWidget* TAppStandardBanner::GetImg_logo()
{
    return m_imgLogo;
}

// A double click is consumed here; a press is reported but still goes on to the widget, as
// ForwardBannerMouse returns false for it.
bool TAppStandardBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (ForwardBannerMouse(qobject_cast<QWidget*>(watched), event))
        return true;
    return TbaseAppBanner::eventFilter(watched, event);
}

// The base call has to come first, since it fixes the right part to its picture's width and the
// subtraction works on that. With a picture 326 wide, the spacer goes from 142 to 10 and the right
// part from 326 to 194. qMax keeps a part narrower than 132 at 0 instead of a negative width.
bool TAppStandardBanner::SetViewModelToBackGround()
{
    const bool result = TbaseAppBanner::SetViewModelToBackGround();
    m_vundpnlMini->setFixedWidth(10);
    m_pnlNavbarRight->setFixedWidth(qMax(0, m_pnlNavbarRight->minimumWidth() - 132));
    return result;
}

// The refresh runs whether or not the base succeeded, and after the base has turned screen updates
// back on.
bool TAppStandardBanner::SetViewModelToControls()
{
    const bool result = TbaseAppBanner::SetViewModelToControls();
    RefreshLayout();
    return result;
}

void TAppStandardBanner::RefreshLayout()
{
    // Hiding and showing the tool bar re-aligns the right part.
    m_toolBar->hide();
    m_toolBar->show();
}
