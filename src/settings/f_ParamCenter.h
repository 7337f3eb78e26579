// The parameter settings centre ("参数设置中心"): in channel mode a bar of channels at the
// top, the chosen channel's menus on the left, sub-menus as a strip above the page, and the
// settings page of the chosen function embedded on the right; in single-page mode (the caller
// names one function) only that page. Pages come from the registered page provider by function
// code; a page may veto leaving it.
#pragma once

#include "settings/f_ParamChannels.h"
#include "uikit/f_CustomDlgNew.h"

#include <functional>

class QListWidget;
class QMenu;
class QToolButton;

// What an embedded page may register.
struct TParamPageEvents
{
    std::function<void(const QString& pageParams)> onSave;
    std::function<bool()> onCanLeave; // asked before the page is left
};

// Places the page of funcCode into host; buffer carries the centre's parameters in and the
// page's reply out ("ExecuteMsg" on failure). False when no page could be opened.
using TParamPageProvider = std::function<bool(QWidget* host, const QString& funcCode,
                                              TParamPageEvents& events, QString& buffer)>;
void SetParamPageProvider(TParamPageProvider provider);

// The function codes the centre hides for the caller's parameters and the running portal:
// "NoVisibleMenus", the guide page of edition 10 with channel "zs", and the password pages
// of personal-account logins.
QString ParamCenterHiddenCodes(const QString& params);

// How many channel items fit a bar of that width (items 101 pixels wide, 5 pixels spare).
int VisibleChannelCount(int channelCount, int barWidth);

class Tfrm_ParamCenter : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    static constexpr UINT CloseSinglePageMessage = 2048;
    static constexpr int ChannelItemWidth = 81 + 20;

    Tfrm_ParamCenter(QWidget* owner, const QString& params);
    ~Tfrm_ParamCenter() override;

    // The caller's parameters with "ConfigCenterHandle"; in single-page mode the page's reply.
    QString Params() const { return m_params; }
    bool SinglePage() const { return m_singlePage; }
    QString CurrentFuncCode() const { return m_curFuncCode; }

    // Channel mode: shows the channel; False when the page may not be left.
    bool SelectChannel(const QString& id);
    bool SelectMenu(int index);
    bool SelectSubMenu(int index);

    QWidget* pnlChannel = nullptr;
    QWidget* TopMenuList = nullptr;
    QToolButton* btnMore = nullptr;
    QMenu* PopMenuList = nullptr;
    QListWidget* menubarLeft = nullptr;
    QWidget* pnlSubMenu = nullptr;
    QWidget* pnlContainer = nullptr;
    QList<QToolButton*> channelButtons;
    QList<QToolButton*> subMenuButtons;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void InitChannelMenu();
    void InitSingleForm();
    void LayoutChannelBar();
    bool CanLeavePage();
    void CloseEmbeddedPages();
    bool OpenPage(const QString& code, bool reportFailure);
    QString ParamsWithHandle() const;

    QString m_params;
    QString m_configFuncCode;
    bool m_singlePage = false;
    QString m_curFuncCode;
    QString m_curSubApp;
    QString m_hiddenCodes;
    bool m_hideSingleMenu = false;
    TConfigChannel* m_curChannel = nullptr;
    TChannelMenu* m_curMenu = nullptr;
    TParamPageEvents m_events;
    bool m_canLeaveKnown = true;
};
