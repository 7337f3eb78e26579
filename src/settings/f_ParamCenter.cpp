/*
 * Runs the settings window in one of two modes, fixed by the constructor: a ConfigFuncCode in the
 * parameters opens that one page, otherwise a bar of channels is built. In channel mode control
 * runs from SelectChannel to SelectMenu and, where the menu has sub-menus, on to SelectSubMenu;
 * OpenPage then has the registered provider place the page into pnlContainer. The three Select
 * methods ask CanLeavePage before they change anything. The provider has to be registered before a
 * window is made, because the constructor already opens a page. m_curChannel and m_curMenu point
 * into the list cached by GetChannelList, so they are valid only until FreeChannelCache.
 */
#include "settings/f_ParamCenter.h"

#include "core/KVLockedHook.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_UikitAccessible.h"
#include "uikit/f_VundImageButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int DefaultWidth = 820;
constexpr int DefaultHeight = 560;

KVLockedHook<TParamPageProvider>& pageProvider()
{
    static KVLockedHook<TParamPageProvider> provider;
    return provider;
}

// Calls a local copy of the hook's function, so a provider registered while the page opens does
// not replace the one being run. Without a provider the message is put into buffer under
// ExecuteMsg, where OpenPage and InitSingleForm look for the reason of a failure.
bool openPage(QWidget* host, const QString& code, TParamPageEvents& events, QString& buffer)
{
    const TParamPageProvider provider = pageProvider().Get();
    if (!provider) {
        buffer = SetFuncParamsValue(buffer, QStringLiteral("ExecuteMsg"),
                                    QStringLiteral("功能[%1]没有可显示的设置页面").arg(code));
        return false;
    }
    return provider(host, code, events, buffer);
}

// A size from the page's reply, else from the caller's parameters, else the default.
int pageSize(const QString& reply, const QString& params, const QString& key, int fallback)
{
    int size = GetFuncParamsValue(reply, key).toInt();
    // A reply of 820 counts as "no wish of its own", so the caller may still override it: for the
    // width, reply 820 and caller 900 give 900, reply 820 and no caller value give the fallback
    // 820, and reply 600 stays 600.
    if (size == 0 || size == DefaultWidth)
        size = GetFuncParamsValue(params, key).toInt();
    // Text that is no number has become 0 by now; it and negative sizes end in the fallback.
    return size > 0 ? size : fallback;
}

} // namespace

void SetParamPageProvider(TParamPageProvider provider)
{
    pageProvider().Set(std::move(provider));
}

// Builds one list separated by "|". Each addition brings its own leading separator, which is
// harmless when NoVisibleMenus is empty because FilterChannels skips empty parts. For example, "A"
// on edition 10 with channel "zs" gives "A|01003-01-07-00-00".
QString ParamCenterHiddenCodes(const QString& params)
{
    QString hidden = GetFuncParamsValue(params, QStringLiteral("NoVisibleMenus"));
    const TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    if (KVRuntime::gsAppVerTypeCode() == u"10" &&
        frame->getStringParameter(QStringLiteral("VOVI_ChannelId")) == u"zs")
        hidden += QStringLiteral("|01003-01-07-00-00");
    const QString authMode =
        KVRuntime::GetUserConfigParam(QStringLiteral("LoginInfo"), QStringLiteral("AuthMode"));
    // Either proof is enough: login mode 1 together with NsrsbhSrcMode "1", or one of the two
    // AuthMode values in any letter case.
    const bool personalLogin =
        (frame->getIntParameter(QStringLiteral("LoginMode")) == 1 &&
         KVRuntime::GetIndividuationValue(QStringLiteral("NsrsbhSrcMode")) == u"1") ||
        authMode.compare(QLatin1String("GRYH"), Qt::CaseInsensitive) == 0 ||
        authMode.compare(QLatin1String("DWYH"), Qt::CaseInsensitive) == 0;
    if (personalLogin)
        hidden += QStringLiteral("|01004-01-18-00-00|01003-01-02-00-00");
    return hidden;
}

// Counts down until the items fit. With 10 channels and a width of 800, 8 items need 808 of the
// 795 usable pixels, so 7 are shown. Below 106 pixels the result is 0.
int VisibleChannelCount(int channelCount, int barWidth)
{
    int shown = channelCount;
    while (shown > 0 && Tfrm_ParamCenter::ChannelItemWidth * shown > barWidth - 5)
        --shown;
    return shown;
}

// The order matters: the mode and the hidden codes are read first because the Init methods depend
// on them, and the title is set before BuildControls, which takes the menu's accessible name from
// the window title. The default size comes before InitSingleForm so that a size wished by the page
// wins.
Tfrm_ParamCenter::Tfrm_ParamCenter(QWidget* owner, const QString& params)
    : Tfrm_CustomDlgNew(owner), m_params(params)
{
    m_configFuncCode = GetFuncParamsValue(params, QStringLiteral("ConfigFuncCode"));
    m_singlePage = !m_configFuncCode.isEmpty();
    m_curSubApp = GetFuncParamsValue(params, QStringLiteral("curSubApp"));
    m_hiddenCodes = ParamCenterHiddenCodes(params);
    m_hideSingleMenu =
        SubApps::GetSubAppSysConfigParam(MicroPortalOrBaseCode(), QStringLiteral("ParamCenter"),
                                         QStringLiteral("HideLeftMenuWhenOnlyOneMenu"),
                                         QStringLiteral("0")) == u"1";
    QString title = GetFuncParamsValue(params, QStringLiteral("FunTitle"));
    if (title.isEmpty())
        title = GetFuncParamsValue(params, QStringLiteral("caption"));
    SetTitle(title.isEmpty() ? QStringLiteral("参数设置中心") : title);
    BuildControls();
    resize(DefaultWidth, DefaultHeight);
    if (m_singlePage)
        InitSingleForm();
    else
        InitChannelMenu();
}

Tfrm_ParamCenter::~Tfrm_ParamCenter() = default;

void Tfrm_ParamCenter::BuildControls()
{
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlChannel = new QWidget(pnl_client);
    pnlChannel->setObjectName(QStringLiteral("pnlChannel"));
    pnlChannel->setStyleSheet(QStringLiteral("#pnlChannel { background: #2b6cb0; }"));
    auto* channelLayout = new QHBoxLayout(pnlChannel);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    TopMenuList = new QWidget(pnlChannel);
    // The bar shows what fits; its items never widen the window.
    TopMenuList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    new QHBoxLayout(TopMenuList);
    TopMenuList->layout()->setContentsMargins(0, 0, 0, 0);
    TopMenuList->layout()->setSpacing(0);
    btnMore = new QToolButton(pnlChannel);
    btnMore->setText(QStringLiteral("更多"));
    PopMenuList = new QMenu(btnMore);
    btnMore->setMenu(PopMenuList);
    btnMore->setPopupMode(QToolButton::InstantPopup);
    channelLayout->addWidget(TopMenuList, 1);
    channelLayout->addWidget(btnMore);
    // The bar is laid out again on each resize through eventFilter, since the number of channels
    // that fit depends on its width.
    pnlChannel->installEventFilter(this);
    pnlChannel->setFixedHeight(81);
    layout->addWidget(pnlChannel);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    menubarLeft = new QListWidget(pnl_client);
    menubarLeft->setObjectName(QStringLiteral("menubarLeft"));
    menubarLeft->setAccessibleName(windowTitle());
    menubarLeft->setFixedWidth(160);
    body->addWidget(menubarLeft);
    auto* right = new QVBoxLayout;
    pnlSubMenu = new QWidget(pnl_client);
    new QHBoxLayout(pnlSubMenu);
    pnlSubMenu->layout()->setContentsMargins(0, 0, 0, 0);
    pnlSubMenu->hide();
    pnlContainer = new QWidget(pnl_client);
    new QVBoxLayout(pnlContainer);
    pnlContainer->layout()->setContentsMargins(0, 0, 0, 0);
    right->addWidget(pnlSubMenu);
    right->addWidget(pnlContainer, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    pnl_bottom->hide();

    // Also fires when code changes the row, so code that fills the list or moves the selection
    // blocks its signals first. When SelectMenu refuses, for instance because the page vetoed
    // leaving, the selection is put back to the current menu; without the blocker that would call
    // SelectMenu again.
    connect(menubarLeft, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !SelectMenu(row)) {
            const QSignalBlocker block(menubarLeft);
            menubarLeft->setCurrentRow(
                m_curChannel ? m_curChannel->Menus.Find(m_curMenu ? m_curMenu->Key() : QString())
                             : -1);
        }
    });
}

// Makes a button and an overflow action for each channel, in the same order, because
// LayoutChannelBar pairs them by index.
void Tfrm_ParamCenter::InitChannelMenu()
{
    qDeleteAll(channelButtons);
    channelButtons.clear();
    PopMenuList->clear();
    // GetChannelList ignores its arguments while a list is cached, so the old list has to go
    // first; otherwise this window would get the channels chosen for an earlier sub-application
    // and set of hidden codes.
    FreeChannelCache();
    TConfigChannelList& list = GetChannelList(m_curSubApp, m_hiddenCodes);
    const bool hasMicroPortal = SubApps::GetMicroPortalInfo() != nullptr;
    const QString frame = KVRuntime::gsFrameAppCode();
    for (int i = 0; i < list.Channels.Count(); ++i) {
        TConfigChannel* channel = list.Channels.Item(i);
        // With a micro portal, an A02 frame drops channel 00-0005 unless the setting is changed
        // from its default "1", and an A01 frame drops 00-0004.
        if (hasMicroPortal &&
            ((frame.contains(QLatin1String("A02")) && channel->ID == u"00-0005" &&
              KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                           QStringLiteral("NeedHideThridPartInNSGL"),
                                           QStringLiteral("1")) == u"1") ||
             (frame.contains(QLatin1String("A01")) && channel->ID == u"00-0004")))
            continue;
        auto* button = new QToolButton(TopMenuList);
        button->setText(channel->DisplayName);
        button->setIcon(QIcon(channel->IconNormal));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFixedSize(ChannelItemWidth, 81);
        button->setStyleSheet(QStringLiteral(
            "QToolButton { color: white; border: none; } QToolButton:checked { background: "
            "rgba(255,255,255,60); }"));
        // The handlers keep the id rather than the channel pointer; SelectChannel looks the
        // channel up again, so they do not depend on the life of the cached list.
        const QString id = channel->ID;
        connect(button, &QToolButton::clicked, this, [this, button, id] {
            if (!SelectChannel(id))
                button->setChecked(false);
        });
        TopMenuList->layout()->addWidget(button);
        channelButtons.append(button);
        PopMenuList->addAction(QIcon(channel->IconNormal), channel->DisplayName, this,
                               [this, id] { SelectChannel(id); });
    }
    LayoutChannelBar();
    // A click takes the same path as the user's choice and so opens the first channel's first
    // page. It needs an enabled button, not a visible one.
    if (!channelButtons.isEmpty())
        channelButtons.first()->click();
}

// Shows each channel once, either as a button or as an overflow action. With 6 channels and 500
// pixels left beside the overflow button, 4 buttons appear and the actions with index 4 and 5 are
// offered in its menu. Room for that button is set aside even when it ends up hidden.
void Tfrm_ParamCenter::LayoutChannelBar()
{
    if (m_singlePage)
        return;
    const int shown = VisibleChannelCount(static_cast<int>(channelButtons.size()),
                                          pnlChannel->width() - btnMore->sizeHint().width());
    for (int i = 0; i < channelButtons.size(); ++i)
        channelButtons[i]->setVisible(i < shown);
    const QList<QAction*> overflow = PopMenuList->actions();
    for (int i = 0; i < overflow.size(); ++i)
        overflow[i]->setVisible(i >= shown);
    btnMore->setVisible(shown < channelButtons.size());
}

bool Tfrm_ParamCenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlChannel && event->type() == QEvent::Resize)
        LayoutChannelBar();
    // The resize is passed on, not consumed, so the bar still handles it itself.
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

// Remembers a consent, so the chain SelectChannel, SelectMenu, SelectSubMenu asks the page once
// instead of at each step. A refusal is not remembered, and the next attempt asks again. OpenPage
// clears the consent when a new page is in place; a page without onCanLeave may always be left.
bool Tfrm_ParamCenter::CanLeavePage()
{
    if (m_canLeaveKnown)
        return true;
    m_canLeaveKnown = !m_events.onCanLeave || m_events.onCanLeave();
    return m_canLeaveKnown;
}

// A refusal or an unknown id returns before anything is changed, so the old channel and page stay.
bool Tfrm_ParamCenter::SelectChannel(const QString& id)
{
    if (!CanLeavePage())
        return false;
    TConfigChannel* channel = nullptr;
    if (!FindConfigChannel(id, channel, m_curSubApp))
        return false;
    m_curChannel = channel;
    m_curMenu = nullptr;
    // A choice from the overflow menu clicks no button, so the checked state is set here, matched
    // by caption.
    for (QToolButton* button : channelButtons)
        button->setChecked(button->text() == channel->DisplayName);
    {
        // Clearing and filling the list can change the current row, which would open a menu
        // halfway through; the signals stay blocked until the rows are complete.
        const QSignalBlocker block(menubarLeft);
        menubarLeft->clear();
        for (int i = 0; i < channel->Menus.Count(); ++i) {
            const QString caption = QStringLiteral("     ") + channel->Menus.Item(i)->DisplayName;
            auto* item = new QListWidgetItem(caption, menubarLeft);
            item->setData(Qt::AccessibleTextRole, KVUikitAccessible::SpokenName(caption));
        }
    }
    // The left list disappears only for a channel with exactly one menu, and then only for channel
    // 00-0005 or when the portal's setting asks for it.
    menubarLeft->setVisible(
        !(channel->Menus.Count() == 1 && (channel->ID == u"00-0005" || m_hideSingleMenu)));
    if (channel->Menus.Count() > 0) {
        // The page is opened by this direct call. The row is then marked with signals blocked, or
        // the same page would be opened a second time.
        SelectMenu(0);
        const QSignalBlocker block(menubarLeft);
        menubarLeft->setCurrentRow(0);
    }
    return true;
}

// Opens a menu's own page, or its strip of sub-menus with the first one chosen. For a menu without
// sub-menus m_curMenu changes only after the page has opened, so a failure lets the left list
// return to the menu before it.
bool Tfrm_ParamCenter::SelectMenu(int index)
{
    TChannelMenu* menu = m_curChannel ? m_curChannel->Menus.Item(index) : nullptr;
    if (!menu || !CanLeavePage())
        return false;
    CloseEmbeddedPages();
    qDeleteAll(subMenuButtons);
    subMenuButtons.clear();
    pnlSubMenu->hide();
    if (menu->SubMenus.Count() == 0) {
        if (!OpenPage(menu->Code, true))
            return false;
        m_curMenu = menu;
        return true;
    }
    // Has to be set before SelectSubMenu, which finds the sub-menu through m_curMenu.
    m_curMenu = menu;
    pnlSubMenu->show();
    for (int i = 0; i < menu->SubMenus.Count(); ++i) {
        auto* button = new QToolButton(pnlSubMenu);
        button->setText(menu->SubMenus.Item(i)->DisplayName);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFixedSize(114, 32);
        connect(button, &QToolButton::clicked, this, [this, i] { SelectSubMenu(i); });
        pnlSubMenu->layout()->addWidget(button);
        subMenuButtons.append(button);
    }
    SelectSubMenu(0);
    return true;
}

// Leaves the strip's buttons alive, since it may be running inside the click of one of them. The
// result says whether the switch took place, not whether the page opened: a failure to open shows
// no message here.
bool Tfrm_ParamCenter::SelectSubMenu(int index)
{
    TChannelMenu* sub = m_curMenu ? m_curMenu->SubMenus.Item(index) : nullptr;
    if (!sub || !CanLeavePage())
        return false;
    for (int i = 0; i < subMenuButtons.size(); ++i)
        subMenuButtons[i]->setChecked(i == index);
    CloseEmbeddedPages();
    OpenPage(sub->Code, false);
    return true;
}

// Deletion is deferred to the event loop, because code of the page may still be running further up
// the call stack. The callbacks are dropped along with the page they belong to, and with no page
// left there is nobody to ask, so leaving counts as allowed.
void Tfrm_ParamCenter::CloseEmbeddedPages()
{
    for (QWidget* page :
         pnlContainer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        page->close();
        page->deleteLater();
    }
    m_events = {};
    m_canLeaveKnown = true;
}

// Adds this window's handle as a decimal number. CloseSinglePageMessage sent to that window ends
// single-page mode, see WindowProc.
QString Tfrm_ParamCenter::ParamsWithHandle() const
{
    return SetFuncParamsValue(m_params, QStringLiteral("ConfigCenterHandle"),
                              QString::number(Handle()));
}

// The provider works on a copy of the parameters, so what one page replies does not reach the next
// page. The function code is recorded even when the page fails to open.
bool Tfrm_ParamCenter::OpenPage(const QString& code, bool reportFailure)
{
    m_curFuncCode = code;
    m_params = ParamsWithHandle();
    QString buffer = m_params;
    m_events = {};
    const bool opened = openPage(pnlContainer, code, m_events, buffer);
    // The provider makes the page a child of the container; adding it to the layout lets it fill
    // the space and follow resizes.
    for (QWidget* page :
         pnlContainer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pnlContainer->layout()->addWidget(page);
    if (opened) {
        // The next switch asks the page.
        m_canLeaveKnown = false;
        return true;
    }
    if (reportFailure)
        KVMessageBox::information(GetFuncParamsValue(buffer, QStringLiteral("ExecuteMsg")));
    return false;
}

// A page that fails to open is logged rather than reported, and the window is still sized and
// titled from whatever the reply holds. The logged parameters go through RedactParams.
void Tfrm_ParamCenter::InitSingleForm()
{
    pnlChannel->hide();
    menubarLeft->hide();
    pnlSubMenu->hide();
    m_curFuncCode = m_configFuncCode;
    m_params = ParamsWithHandle();
    QString reply = m_params;
    if (!openPage(pnlContainer, m_configFuncCode, m_events, reply))
        KVRuntime::WriteLog(QStringLiteral("Err InitSingleForm : err") +
                            GetFuncParamsValue(reply, QStringLiteral("ExecuteMsg")) +
                            QStringLiteral(";param:") + KVRuntime::RedactParams(reply));
    for (QWidget* page :
         pnlContainer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pnlContainer->layout()->addWidget(page);
    // Kept because m_params becomes the reply in the next step, while the size and resize rules
    // below still compare the reply with what the caller passed.
    const QString callerParams = m_params;
    m_params = reply;
    const int width = pageSize(reply, callerParams, QStringLiteral("width"), DefaultWidth);
    const int height = pageSize(reply, callerParams, QStringLiteral("height"), DefaultHeight);
    const QString caption = GetFuncParamsValue(reply, QStringLiteral("caption"));
    if (!caption.isEmpty())
        SetTitle(caption);
    SetClientSize(width, height);
    QString canResize = GetFuncParamsValue(reply, QStringLiteral("canResize"));
    const QString callerResize = GetFuncParamsValue(callerParams, QStringLiteral("canResize"));
    // A value given by the page stands; the caller's is considered only when the page's is empty.
    if (callerResize == u"1" || callerResize.isEmpty())
        canResize = canResize.isEmpty() ? callerResize : canResize;
    if (canResize == u"0" || canResize.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        sbtn_Max->hide();
        // Freezes the present size, so it must follow SetClientSize.
        setFixedSize(size());
    }
}

// In single-page mode the message closes the dialog as accepted and answers 1; in channel mode it
// goes to the base class like other messages.
LRESULT Tfrm_ParamCenter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CloseSinglePageMessage && m_singlePage) {
        done(QDialog::Accepted);
        return 1;
    }
    return Tfrm_CustomDlgNew::WindowProc(message, wParam, lParam);
}
