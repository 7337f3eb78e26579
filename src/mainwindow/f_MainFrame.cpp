/*
 * Builds and runs the application's borderless main window. The constructor creates the whole
 * widget tree first, then applies configuration, skin and the stored window state; later steps use
 * the widgets without null checks, so that order matters. Afterwards events drive it: eventFilter
 * serves the link labels, title strip, splitter and client area, while m_state (0 normal, 1
 * minimised, 2 maximised) ties together toggling, the window system's own state changes, edge
 * sizing and the stored record. The banner is made on demand by GetAppBanner and feeds its
 * pictures back at each showing. Help, about, home, main menu and close query come in as optional
 * callbacks, tested before each call.
 */
#include "mainwindow/f_MainFrame.h"

#include "core/f_DataVO.h"
#include "foundation/TCrypt.h"
#include "mainwindow/f_AppStandardBanner.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_BrowserPanel.h"
#include "mainwindow/f_HelpPane.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_InputHold.h"
#include "mainwindow/f_PortalApplication.h"
#include "mainwindow/f_ScrollingPane.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_DispResult.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_UikitAccessible.h"
#include "uikit/f_zoomForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <array>

using namespace MainFrameLayout;

namespace {

// Asked for when the caller gives no class name, and the name under which an unregistered class is
// compared with the banner already standing.
constexpr char StandardBannerClass[] = "TAppStandardBanner";
// The values in the trailing comments hold the bytes in blue, green, red order: $9F6935 is red
// 0x35, green 0x69, blue 0x9F.
const QColor ArrowColor = QColor(0x35, 0x69, 0x9F);     // $9F6935
const QColor LinkColor = QColor(0x00, 0x88, 0xCC);      // $CC8800
const QColor LinkHoverColor = QColor(0xFF, 0x72, 0x25); // $2572FF
// The band along the normal window's edges where a press sizes the window.
constexpr int EdgeWidth = 3;
// The user configuration's keys (section MainView) of the place and size left in normal state.
constexpr std::array<const char*, 4> NormalBoundsKeys = {"WindowLeft", "WindowTop", "WindowWidth",
                                                         "WindowHeight"};

// Clears the margins and spacing the style would otherwise add, so neighbouring strips meet
// without gaps. It returns the layout in its own type, so the call can wrap a new expression and
// the result still offers addWidget with a stretch.
template <typename Layout> Layout* tight(Layout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Every item fills the whole area, one above the other in the order they were raised, as the
// function tabs expect: the active form is the one in front.
class TFillLayout : public QLayout
{
public:
    // Handing the parent to QLayout installs this layout on the widget, which then owns it; a bare
    // new is therefore enough at the place of use.
    explicit TFillLayout(QWidget* parent) : QLayout(parent) { tight(this); }
    ~TFillLayout() override
    {
        // QLayout leaves the items to its subclass, so they are deleted here. takeAt(0) answers
        // null once the list is empty, which ends the loop. Deleting an item does not delete the
        // widget it stands for.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Qt walks a layout by raising the index until it gets null; value() gives that null for an
    // index out of range, where at() would assert.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    QSize sizeHint() const override { return largest(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return largest(&QLayoutItem::minimumSize); }
    void setGeometry(const QRect& rect) override
    {
        // The base call records the rectangle that geometry() answers later; the loop then gives
        // every item that same rectangle, so the items overlap completely.
        QLayout::setGeometry(rect);
        for (QLayoutItem* item : std::as_const(m_items))
            item->setGeometry(rect);
    }

private:
    // Takes the size function as a member pointer, so hint and minimum share one walk. Width and
    // height are maximised separately: items of 300x200 and 250x400 give 300x400. Empty items,
    // such as hidden widgets, do not count, and with none left the result is 0x0.
    QSize largest(QSize (QLayoutItem::*size)() const) const
    {
        QSize result(0, 0);
        for (const QLayoutItem* item : m_items)
            if (!item->isEmpty())
                result = result.expandedTo((item->*size)());
        return result;
    }

    QList<QLayoutItem*> m_items;
};

// Returns a plain QWidget pointer, so it can be used inline only where that type is enough. Where
// the concrete type is needed later, the callers keep their own pointer and call this as a
// separate statement.
QWidget* named(QWidget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Both steps are needed: a plain child widget does not paint its palette's window colour unless
// its background is filled automatically.
void fill(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Gives a label the look of a link only. The caller must also install the main window as its event
// filter, and eventFilter must know the label by its pointer; without that it neither reacts to
// the pointer nor to a click.
QLabel* linkLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    named(label, name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LinkColor);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    KVUikitAccessible::FollowedByKeys(label);
    return label;
}

// The collapse arrow on the splitter: a small triangle pointing to where the panel goes.
class SplitterArrow : public QWidget
{
public:
    // The shown state is asked for at each painting instead of being kept here, so whoever changes
    // it has to call update() on the arrow.
    SplitterArrow(QWidget* parent, std::function<bool()> panelShown, std::function<void()> click)
        : QWidget(parent), m_panelShown(std::move(panelShown)), m_click(std::move(click))
    {
        // The height of 65 is also used in centreSplitterArrow, and the triangle's tip at y 33 is
        // its middle; change the three together.
        setFixedSize(8, 65);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(ArrowColor);
        painter.setBrush(ArrowColor);
        // While the panel is shown the tip is at x 0, pointing left to where a click sends the
        // panel; otherwise the tip is at x 5, pointing right to where it comes back.
        const QPolygon left({QPoint(0, 33), QPoint(5, 28), QPoint(5, 38)});
        const QPolygon right({QPoint(0, 28), QPoint(0, 38), QPoint(5, 33)});
        painter.drawPolygon(m_panelShown() ? left : right);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release inside the arrow counts, so a press dragged off it before letting go
        // does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_click();
    }

private:
    std::function<bool()> m_panelShown;
    std::function<void()> m_click;
};

// The 8 px bar between the list panel and the client area; dragging sizes the list panel up
// to 300 px.
class AppSplitter : public QWidget
{
public:
    AppSplitter(QWidget* parent, QWidget* panel) : QWidget(parent), m_panel(panel)
    {
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates are needed because the bar itself moves as the panel's width changes;
        // positions relative to the bar would shift under the pointer during the drag.
        m_dragStart = event->globalPosition().toPoint().x();
        m_startWidth = m_panel->width();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !m_panel->isVisible())
            return;
        // The new width is worked out from the start of the drag, not from the previous move, so
        // rounding does not add up. With a start width of 195 and a press at x 400, the pointer at
        // x 450 gives 245.
        const int width = m_startWidth + event->globalPosition().toPoint().x() - m_dragStart;
        // A width above 300 is ignored rather than cut to 300, so the panel keeps the last
        // accepted width: 195 with a pull of 110 gives 305 and changes nothing. Below zero it is
        // held at 0. The width is set as fixed because the panel's layout would not keep a plain
        // resize.
        if (width <= 300)
            m_panel->setFixedWidth(qMax(0, width));
    }

private:
    QWidget* m_panel;
    int m_dragStart = 0;
    int m_startWidth = 0;
};

// The work area used when the constructor is given no function for it. Without a primary screen it
// falls back to 1024x768, so centring still has a rectangle to work with.
QRect screenWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// Both functions may be empty: the work area then comes from the primary screen and addresses go
// to the desktop's handler. They are settled in the initialiser list because the body already
// calls WorkArea() to place the window.
Tfrm_MainFrame::Tfrm_MainFrame(std::function<QRect()> workArea,
                               std::function<bool(const QUrl&)> openUrl)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_workArea(workArea ? std::move(workArea) : screenWorkArea),
      m_openUrl(openUrl ? std::move(openUrl)
                        : [](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tfrm_MainFrame.FormCreate."));
    // An exception escaping an event handler is logged; nothing is shown.
    SetAppExceptionEvent(
        [](const QString& message) { KVRuntime::WriteLog(QStringLiteral("系统异常:") + message); });
    setObjectName(QString::fromLatin1(KVRuntime::MainFrameClassName));
    setWindowTitle(QStringLiteral("瀚舟云台"));
    // Must run before the rest of the body: the zoom helper attaches to m_pnlAll, and the caption
    // picture, home caption and TelMe text are written to labels made here.
    buildForm();
    // Moving and sizing by the edges of the borderless window.
    m_zoom = new TZoomForm(this);
    m_zoom->AttachPanel(m_pnlAll);
    m_inputHold = new TInputHold(this);
    setMinimumSize(800, 300);
    const QSize size = NormalWindowSize(KVRuntime::gsFrameAppCode());
    resize(size);
    move(CentredOrigin(WorkArea(), size));
    // A switch is on only when its value is exactly "1"; a missing key reads as "0" and is off.
    const auto sysCofig = [](const char* key) {
        return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(key),
                                            QStringLiteral("0")) == u"1";
    };
    m_multiTab = sysCofig("MultiTab");
    // Has an effect only together with tabs, so m_multiTab must be set on the line before.
    m_returnToParentForm = m_multiTab && sysCofig("ReturnParentForm");
    ApplySkin();
    loadCaptionImage();
    SetHomeCaption(QStringLiteral("首页"));
    showTelMe();
    // The state is settled as normal, with its edge band, before the stored record is compared
    // with it. ApplySavedWindowState toggles only on a difference, so it needs a definite starting
    // value.
    m_state = 0;
    followWindowState();
    ApplySavedWindowState();
    KVRuntime::WriteDebugLog(QStringLiteral("End Tfrm_MainFrame.FormCreate."));
}

// The host is cleared only when it is still this window, so a window that has registered itself
// since stays connected.
Tfrm_MainFrame::~Tfrm_MainFrame()
{
    // The dispatcher outlives the window: it must not call back into it.
    if (GetNavigateDispatch()->Host() == this)
        GetNavigateDispatch()->SetHost(nullptr);
}

// Widgets are added in the order they appear from top to bottom and left to right. Some helpers
// depend on members set just before: the splitter takes m_pnlListBox from buildListPanel, and the
// user panel and page buttons need m_pnlNavBar as their parent.
void Tfrm_MainFrame::buildForm()
{
    auto* outer = tight(new QVBoxLayout(this));
    m_pnlAll = named(new QWidget(this), "pnl_all");
    outer->addWidget(m_pnlAll);
    auto* all = tight(new QVBoxLayout(m_pnlAll));

    // The "more" pop-up's background: the banner's middle picture once there is a banner.
    m_vundpnlMore = new TPicturePanel(m_pnlAll);
    named(m_vundpnlMore, "vundpnlMore");
    m_vundpnlMore->SetStretchBackground(true);
    m_vundpnlMore->hide();
    all->addWidget(buildTitleStrip());
    m_pnlBannerArea = named(new QWidget(m_pnlAll), "pnlBannerArea");
    m_pnlBannerArea->setFixedHeight(89);
    // Stays empty here; GetAppBanner puts the banner into this layout when one is first asked for,
    // and again after replacing it.
    m_bannerLayout = tight(new QVBoxLayout(m_pnlBannerArea));
    all->addWidget(m_pnlBannerArea);
    all->addWidget(buildCaptionStrip());

    // The skin's border goes round the body.
    m_pnlBoarder = new TBorderPanel(m_pnlAll);
    named(m_pnlBoarder, "pnlBoarder");
    auto* boarder = tight(new QVBoxLayout(m_pnlBoarder));
    m_pnlBody = named(new QWidget(m_pnlBoarder), "pnl_Body");
    boarder->addWidget(m_pnlBody);
    m_pnlBroswer = new TBrowserPanel(m_pnlBody);
    auto* body = tight(new QHBoxLayout(m_pnlBody));
    body->addWidget(buildListPanel());
    m_splitter = named(new AppSplitter(m_pnlBody, m_pnlListBox), "AppSplitter");
    fill(m_splitter, QColor(0xF0, 0xF0, 0xF0));
    m_splitter->installEventFilter(this);
    body->addWidget(m_splitter);
    // The arrow is a child of the body and in no layout, so centreSplitterArrow has to place it.
    // Its two callbacks read and flip m_listPanelShown, the same flag SetListPanelShown writes.
    m_splitterArrow = named(new SplitterArrow(
                                m_pnlBody, [this] { return m_listPanelShown; },
                                [this] { SetListPanelShown(!m_listPanelShown); }),
                            "AppSplitterArrow");

    auto* clientParent = named(new QWidget(m_pnlBody), "pnl_ClientParent");
    auto* client = tight(new QVBoxLayout(clientParent));
    m_pnlTools = named(new QWidget(clientParent), "pnlTools");
    m_pnlTools->setFixedHeight(33);
    m_pnlTools->hide();
    auto* tools = tight(new QVBoxLayout(m_pnlTools));
    m_pnlMultTab = named(new QWidget(m_pnlTools), "pnl_MultTab");
    auto* multTabRow = tight(new QHBoxLayout(m_pnlMultTab));
    m_pcWindows = new QTabBar(m_pnlMultTab);
    named(m_pcWindows, "pcWindows");
    m_pcWindows->setDrawBase(false);
    multTabRow->addWidget(m_pcWindows, 1);
    multTabRow->addWidget(buildPageButtons(m_pnlMultTab, TabStripButtons, "pnlTabPageButtons"));
    m_pnlMultTab->hide();
    tools->addWidget(m_pnlMultTab);
    m_pnlNavBar = new TBorderPanel(m_pnlTools);
    named(m_pnlNavBar, "pnlNavBar");
    m_pnlNavBar->setFixedHeight(26);
    auto* nav = tight(new QHBoxLayout(m_pnlNavBar));
    nav->setContentsMargins(10, 0, 10, 0);
    // Made without text; the constructor fills it through SetHomeCaption, which also supplies the
    // default.
    m_lblNavHome = linkLabel(QString(), m_pnlNavBar, "lblNavHome");
    m_lblNavHome->installEventFilter(this);
    m_pnlNavFuncMenusArea = named(new QWidget(m_pnlNavBar), "pnlNavFuncMenusArea");
    nav->addWidget(m_lblNavHome);
    nav->addWidget(m_pnlNavFuncMenusArea, 1);
    m_pnlStatus = OutsideText::NewLabel(m_pnlNavBar);
    named(m_pnlStatus, "pnl_status");
    m_pnlStatus->setFixedWidth(0);
    nav->addWidget(m_pnlStatus);
    nav->addWidget(buildUserPanel());
    nav->addWidget(buildPageButtons(m_pnlNavBar, NavBarButtons, "pnlPageButtons"));
    tools->addWidget(m_pnlNavBar);
    client->addWidget(m_pnlTools);
    auto* helpSplitter = new QSplitter(Qt::Vertical, clientParent);
    m_helpSplitter = named(helpSplitter, "HelpSplitter");
    // Keeps either pane from being dragged down to nothing; a pane stops at its minimum size.
    helpSplitter->setChildrenCollapsible(false);
    m_pnlClient = new TBorderPanel;
    named(m_pnlClient, "pnl_Client");
    fill(m_pnlClient, Qt::white);
    // The forms hosted here (the sub-applications' view host, module pages) each fill the
    // client area: each joins this layout when it is first shown. A window too short for a
    // page scrolls it rather than squeezing its fields.
    new TFillLayout(m_pnlClient);
    // The filter has to be in place before a form is created in the client area, because the
    // form's ChildPolished event is what puts it into the fill layout.
    m_pnlClient->installEventFilter(this);
    helpSplitter->addWidget(named(
        ScrollingPane::Around(m_pnlClient, helpSplitter, Qt::ScrollBarAsNeeded), "sbxClient"));
    m_helpPane = new THelpPane(helpSplitter);
    // Index 0 is the scrolling pane round the client area: it takes the height gained when the
    // window grows, while the help pane keeps its own.
    helpSplitter->setStretchFactor(0, 1);
    client->addWidget(helpSplitter, 1);
    body->addWidget(clientParent, 1);
    all->addWidget(m_pnlBoarder, 1);
    all->addWidget(buildStatusBar());
    all->addWidget(buildLegacyStatusBar());
    m_pnlBody->installEventFilter(this);
}

QWidget* Tfrm_MainFrame::buildTitleStrip()
{
    // The legacy title strip: hidden, its labels take the application's title when shown; a
    // press drags the window, a double-click maximises or restores it.
    m_pnlHead = named(new QWidget(m_pnlAll), "pnl_head");
    m_pnlHead->setFixedHeight(30);
    auto* row = tight(new QHBoxLayout(m_pnlHead));
    row->setContentsMargins(8, 0, 8, 0);
    m_imgHead = new QLabel(m_pnlHead);
    named(m_imgHead, "Img_head");
    m_lblXtmc = new QLabel(m_pnlHead);
    named(m_lblXtmc, "lbl_xtmc");
    m_lblXtmc2 = new QLabel(m_pnlHead);
    named(m_lblXtmc2, "lbl_xtmc2");
    row->addWidget(m_imgHead);
    row->addWidget(m_lblXtmc);
    row->addWidget(m_lblXtmc2, 1);
    // Each part is watched on its own, so the move starts with a position measured in the part
    // under the pointer, which is what beginMove passes on. The casts give the list one element
    // type.
    for (QWidget* part : {m_pnlHead, static_cast<QWidget*>(m_imgHead),
                          static_cast<QWidget*>(m_lblXtmc), static_cast<QWidget*>(m_lblXtmc2)})
        part->installEventFilter(this);
    m_pnlHead->hide();
    return m_pnlHead;
}

// Called at the first showing. The text is set even when "HideTitle" is "1", so the labels hold
// the current title whether or not they are seen.
void Tfrm_MainFrame::showApplicationTitle()
{
    const QString title = GetAppTitle();
    const bool hidden =
        KVRuntime::GetIndividuationValue(QStringLiteral("HideTitle"), QStringLiteral("0")) == u"1";
    for (QLabel* label : {m_lblXtmc, m_lblXtmc2}) {
        label->setText(title);
        label->setVisible(!hidden);
    }
}

void Tfrm_MainFrame::loadCaptionImage()
{
    const QString name =
        KVRuntime::GetSysConfigParam(QStringLiteral("MainView"), QStringLiteral("CapImg"));
    const QString file = KVRuntime::GetAppPath() + name;
    // Without this test an empty name would leave just the program folder as the file to load. A
    // picture that cannot be read leaves the label unchanged.
    if (name.isEmpty())
        return;
    if (const QPixmap picture = ImageFilePixmap(file); !picture.isNull())
        m_imgAppCaption->setPixmap(picture);
}

QWidget* Tfrm_MainFrame::buildCaptionStrip()
{
    // The legacy caption strip: hidden, but its links keep their rules and places.
    m_pnlAppCaption = named(new QWidget(m_pnlAll), "pnlAppCaption");
    m_pnlAppCaption->setFixedHeight(24);
    m_lblAppUserInfo = OutsideText::NewLabel(m_pnlAppCaption);
    named(m_lblAppUserInfo, "lblAppUserInfo");
    m_lblAppUserInfo->move(10, 4);
    m_imgAppCaption = new QLabel(m_pnlAppCaption);
    named(m_imgAppCaption, "imgAppCaption");
    // The order must agree with ExitLink, HelpLink and DeveloperLink, since eventFilter and
    // ApplyCaptionLinkOptions pick the labels by those indexes.
    const std::array<std::pair<const char*, QString>, CaptionLinkCount> links{{
        {"lblExit", QStringLiteral("退出")},
        {"lblLongOut", QStringLiteral("注销")},
        {"lblHelp", QStringLiteral("帮助")},
        {"lblDeveloperURL", QStringLiteral("连线软件开发商")},
        {"lblPopupAffiche", QStringLiteral("通知公告")},
    }};
    // The last link has no separator, so its entry is null and m_captionSeparators stays unset
    // there. The loops over the separators test for that.
    const std::array<const char*, CaptionLinkCount> separators{
        "lblLink", "lblSeparate4", "lblSeparate2", "lblSeparate", nullptr};
    for (int link = 0; link < CaptionLinkCount; ++link) {
        m_captionLinks[link] = linkLabel(links[link].second, m_pnlAppCaption, links[link].first);
        // No layout works in this strip, so the label has to take its text's size itself;
        // arrangeCaptionLinks reads that width to place the links.
        m_captionLinks[link]->adjustSize();
        m_captionLinks[link]->installEventFilter(this);
        if (separators[link]) {
            m_captionSeparators[link] = new QLabel(QStringLiteral("|"), m_pnlAppCaption);
            named(m_captionSeparators[link], separators[link]);
            m_captionSeparators[link]->adjustSize();
        }
    }
    m_pnlAppCaption->hide();
    return m_pnlAppCaption;
}

// The list panel and the strip to its right share one holder, so they form a single column of the
// body and the splitter stands after both.
QWidget* Tfrm_MainFrame::buildListPanel()
{
    auto* holder = new QWidget(m_pnlBody);
    auto* row = tight(new QHBoxLayout(holder));
    m_pnlListBox = named(new QWidget(holder), "pnl_ListBox");
    // The starting width. Dragging the splitter and ApplyMenuRightMargin change it the same way,
    // by setting a new fixed width, so minimumWidth() equals the current width.
    m_pnlListBox->setFixedWidth(195);
    fill(m_pnlListBox, Qt::white);
    auto* list = tight(new QVBoxLayout(m_pnlListBox));

    m_vundpnlHeadbkg = new TPicturePanel(m_pnlListBox);
    named(m_vundpnlHeadbkg, "vundpnlHeadbkg");
    m_vundpnlHeadbkg->setFixedHeight(44);
    auto* caption = tight(new QHBoxLayout(m_vundpnlHeadbkg));
    caption->setContentsMargins(16, 0, 8, 0);
    m_imgMenuLog = new QLabel(m_vundpnlHeadbkg);
    named(m_imgMenuLog, "imgMenuLog");
    m_lblMenuCaption = new QLabel(m_vundpnlHeadbkg);
    named(m_lblMenuCaption, "lblMenuCaption");
    auto* tip = new QToolButton(m_vundpnlHeadbkg);
    tip->setAutoRaise(true);
    tip->hide();
    m_btnCaptionTip = named(tip, "btnCaptionTip");
    caption->addWidget(m_imgMenuLog);
    caption->addSpacing(8);
    caption->addWidget(m_lblMenuCaption, 1);
    caption->addWidget(m_btnCaptionTip);
    list->addWidget(m_vundpnlHeadbkg);
    m_vundpnlHeadbkg->hide(); // until there is a caption or a logo
    m_imgCaptionBottom = new QLabel(m_pnlListBox);
    named(m_imgCaptionBottom, "imgCaptionBottom");
    m_imgCaptionBottom->setScaledContents(true);
    // Takes no room as long as the height stays 0; the picture's content is scaled to whatever
    // height is set later.
    m_imgCaptionBottom->setFixedHeight(0);
    list->addWidget(m_imgCaptionBottom);

    m_vundpnlMenuBodybkg = new TPicturePanel(m_pnlListBox);
    named(m_vundpnlMenuBodybkg, "vundpnlMenuBodybkg");
    auto* menuBody = tight(new QVBoxLayout(m_vundpnlMenuBodybkg));
    m_vundpnlLeftTmp = named(new QWidget, "vundpnlLeftTmp");
    auto* tmp = tight(new QVBoxLayout(m_vundpnlLeftTmp));
    m_leftMenu = new f_MenuBar::TMenuBar(m_vundpnlLeftTmp);
    named(m_leftMenu, "mnbrLeftMenu");
    m_leftMenu->setAccessibleName(QStringLiteral("功能菜单"));
    tmp->addWidget(m_leftMenu);
    // A window too short for the menu's entries scrolls them.
    ScrollingPane::FollowContentHeight(m_leftMenu, m_vundpnlLeftTmp, [menu = m_leftMenu] {
        return menu->Menus()->ContentExtent();
    });
    menuBody->addWidget(
        named(ScrollingPane::Around(m_vundpnlLeftTmp, m_vundpnlMenuBodybkg, Qt::ScrollBarAlwaysOff),
              "sbxLeftMenu"),
        1);
    list->addWidget(m_vundpnlMenuBodybkg, 1);

    m_vundpnlBottom = named(new QWidget(m_pnlListBox), "vundpnlBottom");
    m_vundpnlBottom->setFixedHeight(36);
    auto* bottom = tight(new QHBoxLayout(m_vundpnlBottom));
    bottom->setContentsMargins(8, 4, 8, 4);
    auto* resize = new QToolButton(m_vundpnlBottom);
    resize->setAutoRaise(true);
    resize->setFixedSize(28, 28);
    resize->setToolTip(QStringLiteral("收起菜单")); // the menu shows expanded at first
    m_btnResize = named(resize, "btnResize");
    bottom->addWidget(m_btnResize);
    bottom->addStretch(1);
    list->addWidget(m_vundpnlBottom);
    m_vundpnlERWM = named(new QWidget(m_pnlListBox), "vundpnlERWM");
    auto* qr = tight(new QHBoxLayout(m_vundpnlERWM));
    m_imgERWM = new QLabel(m_vundpnlERWM);
    named(m_imgERWM, "imgERWM");
    m_imgERWM->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_imgERWM);
    m_vundpnlERWM->hide();
    list->addWidget(m_vundpnlERWM);

    m_pnlMenuRightMergin = named(new QWidget(holder), "pnlMenuRightMergin");
    m_pnlMenuRightMergin->setFixedWidth(0);
    m_pnlMenuRightMergin->hide();
    row->addWidget(m_pnlListBox);
    row->addWidget(m_pnlMenuRightMergin);
    // Starts hidden, which also makes IsToolPanelShown answer false until the panel is shown.
    m_pnlListBox->hide();
    return holder;
}

void Tfrm_MainFrame::SetMenuCaption(const QString& text)
{
    m_lblMenuCaption->setText(text);
    showMenuCaptionStrip();
}

void Tfrm_MainFrame::SetMenuLogo(const QPixmap& picture)
{
    m_imgMenuLog->setPixmap(picture);
    showMenuCaptionStrip();
}

// Both setters come through here, so clearing the caption keeps the strip while a logo remains,
// and the other way round. It goes only when both are empty.
void Tfrm_MainFrame::showMenuCaptionStrip()
{
    m_vundpnlHeadbkg->setVisible(!m_lblMenuCaption->text().isEmpty() ||
                                 !m_imgMenuLog->pixmap().isNull());
}

// The clock's timer is only prepared here; ShowUserInfo starts it, so nothing ticks while the
// panel is hidden before that.
QWidget* Tfrm_MainFrame::buildUserPanel()
{
    m_pnlRightUser = named(new QWidget(m_pnlNavBar), "pnlRightUser");
    auto* row = tight(new QHBoxLayout(m_pnlRightUser));
    m_lblUsr = OutsideText::NewLabel(m_pnlRightUser);
    m_lblUsr->setObjectName(QStringLiteral("lblUsr"));
    auto* center = named(new QWidget(m_pnlRightUser), "pnlCenter");
    center->setFixedWidth(12);
    m_lblCurTime = new QLabel(m_pnlRightUser);
    m_lblCurTime->setObjectName(QStringLiteral("lblCurTime"));
    row->addWidget(m_lblUsr);
    row->addWidget(center);
    row->addWidget(m_lblCurTime);
    m_pnlRightUser->hide();
    m_tmrTime = new QTimer(this);
    m_tmrTime->setInterval(1000);
    connect(m_tmrTime, &QTimer::timeout, this, &Tfrm_MainFrame::showCurrentTime);
    return m_pnlRightUser;
}

void Tfrm_MainFrame::ShowUserInfo(const QString& operatorName)
{
    // The text has one placeholder and one argument, so a name that itself contains a percent sign
    // and a digit is shown as it is.
    m_lblUsr->setText(QStringLiteral("欢迎您，%1").arg(operatorName));
    // Written once by hand because the timer's first tick comes a second later and the label would
    // stay empty until then.
    showCurrentTime();
    m_pnlRightUser->show();
    m_tmrTime->start();
}

void Tfrm_MainFrame::showCurrentTime()
{
    m_lblCurTime->setText(
        KVRuntime::ChinaNow().toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss")));
}

QWidget* Tfrm_MainFrame::buildStatusBar()
{
    // Its background picture (`imgAppStatusBar` of the skin) is drawn stretched.
    m_pnlAppStatusBar = new TPicturePanel(m_pnlAll);
    named(m_pnlAppStatusBar, "pnlAppStatusBar");
    m_pnlAppStatusBar->setFixedHeight(25);
    m_pnlAppStatusBar->SetColor(QColor(0xF5, 0xF5, 0xF5));
    m_pnlAppStatusBar->SetStretchBackground(true);
    auto* row = tight(new QHBoxLayout(m_pnlAppStatusBar));
    row->setContentsMargins(10, 0, 25, 0);
    m_lblQymcBottom = OutsideText::NewLabel(m_pnlAppStatusBar, QStringLiteral("企业名称"));
    named(m_lblQymcBottom, "lbl_qymc_bottom");
    QPalette palette = m_lblQymcBottom->palette();
    palette.setColor(QPalette::WindowText, QColor(0x46, 0x45, 0x45)); // $454546
    m_lblQymcBottom->setPalette(palette);
    m_lblTelMe = OutsideText::NewLabel(m_pnlAppStatusBar);
    named(m_lblTelMe, "lblTelMe");
    m_lblAbout = linkLabel(QStringLiteral("关于"), m_pnlAppStatusBar, "lblAbout");
    m_lblAbout->installEventFilter(this);
    row->addWidget(m_lblQymcBottom);
    row->addStretch(1);
    row->addWidget(m_lblTelMe);
    row->addSpacing(30);
    row->addWidget(m_lblAbout);
    return m_pnlAppStatusBar;
}

// An empty text hides the label and leaves its font alone. The font is copied from m_lblAbout, so
// the status bar must have been built.
void Tfrm_MainFrame::showTelMe()
{
    const QString telMe = KVRuntime::GetIndividuationValue(QStringLiteral("TelMe"));
    m_lblTelMe->setText(telMe);
    m_lblTelMe->setVisible(!telMe.isEmpty());
    if (telMe.isEmpty())
        return;
    // The font of "关于", without its style.
    QFont font = m_lblAbout->font();
    // The flags are cleared one by one to keep family and size; the underline matters most, as the
    // link is underlined while the pointer or the focus is on it.
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    m_lblTelMe->setFont(font);
}

QRect Tfrm_MainFrame::WorkArea() const
{
    return m_workArea();
}

void Tfrm_MainFrame::CenterOnWorkArea()
{
    move(CentredOrigin(WorkArea(), size()));
}

// Only the two flags are changed and others, such as full screen, are kept. Clearing the minimised
// flag brings a minimised window up maximised.
void Tfrm_MainFrame::MaximizeToWorkArea()
{
    // The window system maximises the window, so that it knows the state (and offers to
    // restore it); the banner follows the window's width through the layout.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

// The state is cleared before the geometry is set, so that the rectangle is given to a normal
// window. The window returns to the standard size in the middle of the work area, not to the
// bounds it had before it was maximised.
void Tfrm_MainFrame::showNormalSize()
{
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const QSize size = NormalWindowSize(KVRuntime::gsFrameAppCode());
    setGeometry(QRect(CentredOrigin(WorkArea(), size), size));
}

// A channel that was not remembered under its id comes back as null and is skipped, so a menu with
// one of the two entries, or neither, works as well.
void Tfrm_MainFrame::showMaximiseChannels(bool maximised)
{
    // The maximise and restore channels follow the state.
    if (f_MenuBar::TQzMenuItem* item = m_channelItems.value(QStringLiteral("KV-MAX")))
        item->SetVisible(!maximised);
    if (f_MenuBar::TQzMenuItem* item = m_channelItems.value(QStringLiteral("KV-RESTORE")))
        item->SetVisible(maximised);
}

void Tfrm_MainFrame::beginMove(QWidget* sender, const QMouseEvent* event)
{
    m_zoom->BeginMove(sender, event->position().toPoint().x(), event->position().toPoint().y());
}

// The margin leaves a band where m_pnlAll itself receives the mouse; without it the child widgets
// would cover the edges and take the presses. State 0 or 1 gives 3 pixels on each side, state 2
// gives none.
void Tfrm_MainFrame::followWindowState()
{
    // Only the normal window moves and sizes by its edges.
    const bool normal = m_state != 2;
    m_zoom->SetActive(normal);
    const int edge = normal ? EdgeWidth : 0;
    m_pnlAll->layout()->setContentsMargins(edge, edge, edge, edge);
}

// The state is recorded even while the window is hidden, and the first showing then acts on a
// recorded 2. After a minimise m_state stays 1 until changeEvent reads the restored state from the
// window system. Any other value is recorded without moving the window.
void Tfrm_MainFrame::SetWindowState(int state)
{
    m_state = state;
    followWindowState();
    if (!isVisible())
        return;
    switch (state) {
    case 0:
        showNormalSize();
        break;
    case 1:
        showMinimized();
        break;
    case 2:
        MaximizeToWorkArea();
        break;
    default:
        break;
    }
}

void Tfrm_MainFrame::ToggleMaximize()
{
    // Anything but 2 counts as not maximised, so toggling from 1 maximises as well.
    const bool maximise = m_state != 2;
    // Set first: the state change the window system reports back finds it already taken.
    m_state = maximise ? 2 : 0;
    followWindowState();
    if (maximise)
        MaximizeToWorkArea();
    else
        showNormalSize();
    // Has to be done here: m_state is already up to date when changeEvent runs, so that method
    // sees no change and stores nothing.
    storeMaxWindowState(maximise);
    showMaximiseChannels(maximise);
}

void Tfrm_MainFrame::ApplySavedWindowState()
{
    const bool maximised =
        KVRuntime::GetUserConfigParam(QStringLiteral("MainView"), QStringLiteral("MaxWindowState"),
                                      QStringLiteral("1")) == u"1";
    // A missing record reads as "1", so the first start is maximised: m_state is 0, the two sides
    // differ and ToggleMaximize makes it 2. With "0" they agree and nothing is toggled.
    if (maximised != (m_state == 2))
        ToggleMaximize();
    if (maximised)
        return;
    // Comes after a possible toggle, since that sets the standard centred geometry and would
    // overwrite these bounds. When the result is not valid, the size and place already set remain.
    const QRect bounds = RestoredNormalBounds(savedNormalBounds(), WorkArea(), minimumSize());
    if (bounds.isValid()) {
        setGeometry(bounds);
        // Tells showEvent not to centre the window, which would undo the restored place.
        m_placed = true;
    }
}

void Tfrm_MainFrame::SaveWindowState()
{
    storeMaxWindowState(m_state == 2);
    // Only a visible window in normal state is measured; the rectangle of a maximised or minimised
    // window would replace the place the user chose.
    if (m_state == 0 && isVisible())
        storeNormalBounds(geometry());
}

// The values stand in the order of NormalBoundsKeys, and savedNormalBounds reads them back by the
// same index. Width and height are stored, not the right and bottom edges, to suit the QRect
// constructor used there.
void Tfrm_MainFrame::storeNormalBounds(const QRect& bounds)
{
    const std::array<int, 4> values = {bounds.left(), bounds.top(), bounds.width(),
                                       bounds.height()};
    for (size_t i = 0; i < values.size(); ++i) {
        if (!KVRuntime::SetUserConfigParam(QStringLiteral("MainView"),
                                           QLatin1String(NormalBoundsKeys[i]),
                                           QString::number(values[i]))) {
            KVRuntime::WriteDebugLog(QStringLiteral("The window's place could not be stored."));
            return;
        }
    }
}

// The bounds are taken whole or not at all: one missing or non-numeric value gives a null
// rectangle, which is not valid. Stored texts "100", "50", "1200", "800" give a window of 1200x800
// at 100,50.
QRect Tfrm_MainFrame::savedNormalBounds() const
{
    std::array<int, 4> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        bool ok = false;
        values[i] = KVRuntime::GetUserConfigParam(QStringLiteral("MainView"),
                                                  QLatin1String(NormalBoundsKeys[i]))
                        .trimmed()
                        .toInt(&ok);
        if (!ok)
            return QRect();
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

void Tfrm_MainFrame::storeMaxWindowState(bool maximised)
{
    if (!KVRuntime::SetUserConfigParam(QStringLiteral("MainView"), QStringLiteral("MaxWindowState"),
                                       maximised ? QStringLiteral("1") : QStringLiteral("0")))
        KVRuntime::WriteDebugLog(QStringLiteral("MaxWindowState could not be stored."));
}

void Tfrm_MainFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred once: a window the user moved stays where it was put.
    if (!m_centred) {
        m_centred = true;
        // Needed for a state that SetWindowState recorded while the window was hidden, as it
        // returned before touching the window.
        if (m_state == 2)
            MaximizeToWorkArea();
        else if (!m_placed)
            CenterOnWorkArea();
        showApplicationTitle();
        ApplyCaptionLinkOptions();
    }
    // Runs at each showing, not just the first, so a banner made or replaced while the window was
    // hidden is taken up too.
    takeBannerPictures();
    centreSplitterArrow();
}

void Tfrm_MainFrame::takeBannerPictures()
{
    if (!m_banner)
        return;
    // A banner's panel need not be a picture panel; for another kind the cast gives null and the
    // pop-up keeps its present background.
    if (const auto* main = dynamic_cast<TPicturePanel*>(m_banner->GetPnlNavbar_Main()))
        m_vundpnlMore->SetBackground(main->Background());
    // The banner's own area takes the colour its right picture ends in, so that a window wider
    // than the pictures shows no seam.
    const auto* right = dynamic_cast<TPicturePanel*>(m_banner->GetPnlNavbar_right());
    QWidget* outer = m_banner->GetPnlAppBanner();
    if (!right || !outer || right->Background().isNull())
        return;
    // The pixel at 1,5 is sampled, so the picture must be at least 2 wide and 6 high; for a
    // smaller one valid() fails and the colour stays as it is.
    const QImage picture = right->Background().toImage();
    if (picture.valid(1, 5))
        fill(outer, picture.pixelColor(1, 5));
}

// The caption links and the arrow are in no layout, so they have to be placed again by hand
// whenever the size changes.
void Tfrm_MainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeCaptionLinks();
    centreSplitterArrow();
}

void Tfrm_MainFrame::closeEvent(QCloseEvent* event)
{
    // Kept before the shutdown, which ends the process.
    SaveWindowState();
    // The query can veto the close by answering false. Without a query the window closes.
    if (m_closeQuery && !m_closeQuery())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// Minimising is left out, so m_state keeps telling whether the window was maximised when the
// system minimises it.
void Tfrm_MainFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window system maximised or restored the window (its own controls or keys): the
    // state, its record and the channels follow.
    if (event->type() != QEvent::WindowStateChange || (windowState() & Qt::WindowMinimized))
        return;
    const bool maximised = windowState() & Qt::WindowMaximized;
    // Separates the system's own changes from those made by ToggleMaximize. Restoring by the
    // system's keys finds m_state 2 and a normal window, so "0" is stored and the channels swap;
    // after ToggleMaximize both sides agree and nothing is stored twice.
    const bool changed = maximised != (m_state == 2);
    m_state = maximised ? 2 : 0;
    followWindowState();
    if (changed) {
        storeMaxWindowState(maximised);
        showMaximiseChannels(maximised);
    }
}

// Serves several watched widgets, told apart by pointer. The title strip's double-click and left
// press are consumed by answering true; the other branches only act and let the event go on to its
// widget.
bool Tfrm_MainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pnlHead || watched == m_imgHead || watched == m_lblXtmc ||
        watched == m_lblXtmc2) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            ToggleMaximize();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            beginMove(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
            return true;
        }
    }
    // The arrow follows the splitter, also when the list panel's going moves it.
    if ((watched == m_pnlBody || watched == m_splitter) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::Move))
        centreSplitterArrow();
    // ChildPolished comes when the child is first shown and fully constructed, so the cast to
    // QWidget works; at ChildAdded the child may still be under construction.
    if (watched == m_pnlClient && event->type() == QEvent::ChildPolished) {
        auto* form = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        // Dialogs and pop-ups are windows of their own and must not be stretched over the client
        // area. The index test keeps a form that is polished again from being added twice.
        if (form && !form->isWindow() && m_pnlClient->layout()->indexOf(form) < 0)
            m_pnlClient->layout()->addWidget(form);
    }
    // Gives null for the other watched widgets, such as the splitter, which then skip the link
    // handling.
    auto* label = qobject_cast<QLabel*>(watched);
    if (label &&
        (label == m_lblAbout || label == m_lblNavHome ||
         std::find(m_captionLinks.begin(), m_captionLinks.end(), label) != m_captionLinks.end())) {
        // The focus shows as the pointer over it does.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave ||
            event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool hover = event->type() == QEvent::Enter || event->type() == QEvent::FocusIn;
            QFont font = label->font();
            font.setUnderline(hover);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, hover ? LinkHoverColor : LinkColor);
            label->setPalette(palette);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Closing goes through close(), so the state is saved and the close query asked just
            // as for any other way out. Links whose callback is not set do nothing.
            if (label == m_captionLinks[ExitLink])
                close();
            else if (label == m_captionLinks[HelpLink] && m_showHelp)
                m_showHelp();
            else if (label == m_lblAbout && m_showAbout)
                m_showAbout();
            else if (label == m_lblNavHome && m_goHome)
                m_goHome();
            else if (label == m_captionLinks[DeveloperLink])
                OpenDeveloperUrl(KVRuntime::GetSysConfigParam(QStringLiteral("ForeignWordBook"),
                                                              QStringLiteral("JszcURL")));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_MainFrame::keyPressEvent(QKeyEvent* event)
{
    // Set anew at each key press: true only for Alt with no other modifier. In Alt followed by F4
    // the second press makes it false, so letting go of Alt does not open the menu.
    m_altAlone = event->key() == Qt::Key_Alt && event->modifiers() == Qt::AltModifier;
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier && m_openMainMenu) {
        m_openMainMenu();
        event->accept();
        return;
    }
    // F1 is the application's help and goes no further.
    if (event->key() == Qt::Key_F1 && m_showHelp) {
        m_showHelp();
        event->accept();
        return;
    }
    // The window's shortcuts come after F10 and F1, so they do not see these keys while the main
    // menu and help callbacks are set. A shortcut that answers false leaves the key to the default
    // handling.
    if (m_shortCut && m_shortCut(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tfrm_MainFrame::keyReleaseEvent(QKeyEvent* event)
{
    // Alt pressed and let go with no other key opens the main menu, as in a desktop program.
    const bool altAlone = m_altAlone && event->key() == Qt::Key_Alt && !event->isAutoRepeat();
    // A held key can send repeated releases; those neither open the menu nor clear the mark. A
    // real release clears it, so one press of Alt opens the menu at most once.
    if (!event->isAutoRepeat())
        m_altAlone = false;
    if (altAlone && m_openMainMenu) {
        m_openMainMenu();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void Tfrm_MainFrame::centreSplitterArrow()
{
    // Events of the watched splitter can arrive during construction, before the arrow has been
    // made.
    if (!m_splitter || !m_splitterArrow)
        return;
    const QRect bar = m_splitter->geometry();
    // A bar 600 high with its top at 0 gives 535 / 2.0 = 267.5, rounded to 268. Raising keeps the
    // arrow in front of the bar it lies on.
    m_splitterArrow->move(bar.left(), bar.top() + qRound((bar.height() - 65) / 2.0));
    m_splitterArrow->raise();
}

// The wish is recorded even in page mode 2, where the panel stays hidden whatever is asked, so it
// is still known when that mode ends.
void Tfrm_MainFrame::SetListPanelShown(bool shown)
{
    m_listPanelShown = shown;
    m_pnlListBox->setVisible(shown && m_pageMode != 2);
    // A maximised page has no list panel to show or hide.
    m_splitterArrow->setVisible(m_pageMode != 2);
    // The arrow reads m_listPanelShown only while painting, so without this it could go on
    // pointing the old way.
    m_splitterArrow->update();
    centreSplitterArrow();
}

// Shows a coloured strip beside the list panel, or removes it for a width of zero or less.
// Removing it sets the panel from the width remembered when the strip first appeared.
void Tfrm_MainFrame::ApplyMenuRightMargin(int marginWidth, const QColor& color)
{
    if (marginWidth <= 0) {
        m_pnlMenuRightMergin->hide();
        m_pnlListBox->setFixedWidth(ListPanelWidth(m_rememberedListWidth));
        return;
    }
    // Only the change from hidden to shown widens the panel. With a panel of 195, a margin of 10
    // remembers 195 and sets 205; a following call with 20 resizes only the strip, so the panel
    // does not grow again and the remembered 195 is not overwritten.
    if (m_pnlMenuRightMergin->isHidden()) {
        m_rememberedListWidth = m_pnlListBox->width();
        m_pnlListBox->setFixedWidth(m_pnlListBox->minimumWidth() + marginWidth);
    }
    m_pnlMenuRightMergin->setFixedWidth(marginWidth);
    fill(m_pnlMenuRightMergin, color);
    m_pnlMenuRightMergin->show();
}

// Reads the switches again on each call, so it can be repeated after the configuration has
// changed. Each separator is shown or hidden with the link of the same index.
void Tfrm_MainFrame::ApplyCaptionLinkOptions()
{
    const auto hidden = [](const char* key) {
        return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(key),
                                            QStringLiteral("0")) == u"1";
    };
    CaptionLinkOptions options;
    options.hideExit = hidden("hideexit");
    options.hideLogout = hidden("hidelogout");
    options.hideHelp = hidden("hidehelp");
    options.hideUrl = hidden("hideurl");
    options.hideAffiche = hidden("hideaffiche");
    options.hideLogoutByFrame = KVRuntime::GetMainFrameDataVO()->getStringParameter(
                                    QStringLiteral("VOVI_HIDELOGOUT")) == u"1";
    const std::array<bool, CaptionLinkCount> visible = VisibleCaptionLinks(options);
    for (int link = 0; link < CaptionLinkCount; ++link) {
        m_captionLinks[link]->setVisible(visible[link]);
        if (m_captionSeparators[link])
            m_captionSeparators[link]->setVisible(visible[link]);
    }
    m_captionLinks[DeveloperLink]->setText(KVRuntime::GetSysConfigParam(
        QStringLiteral("ForeignWordBook"), QStringLiteral("DeveloperName"),
        QStringLiteral("连线软件开发商")));
    m_captionLinks[DeveloperLink]->adjustSize();

    // "hideabout": the micro portal's own configuration first, else the system's.
    static const QString unset = QStringLiteral("\x01");
    // Stays empty without a micro portal, and holds the marker when the portal does not set the
    // key; both lead to the system's value. A "0" set by the portal stands, so the link is shown
    // even where the system's value is "1".
    QString hideAbout;
    if (const TSubAppInfo* portal = SubApps::GetMicroPortalInfo())
        hideAbout = SubApps::GetSubAppSysConfigParam(portal->shortCode, QStringLiteral("SysCofig"),
                                                     QStringLiteral("hideabout"), unset);
    if (hideAbout.isEmpty() || hideAbout == unset)
        hideAbout = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                 QStringLiteral("hideabout"), QStringLiteral("0"));
    m_lblAbout->setVisible(hideAbout != u"1");
    // Comes last because the places depend on which links are shown and on the width of the
    // developer's text, both changed above.
    arrangeCaptionLinks();
}

void Tfrm_MainFrame::arrangeCaptionLinks()
{
    std::array<bool, CaptionLinkCount> visible{};
    std::array<int, CaptionLinkCount> widths{};
    for (int link = 0; link < CaptionLinkCount; ++link) {
        // isHidden() tells whether the link itself was hidden. isVisible() would be false for all
        // of them while the strip they stand in is hidden.
        visible[link] = !m_captionLinks[link]->isHidden();
        widths[link] = m_captionLinks[link]->width();
    }
    // One width serves for all separators, as they carry the same text. The exit link's is used
    // because it is one of those that exist.
    const int separatorWidth = m_captionSeparators[ExitLink]->width();
    const auto places = ArrangeCaptionLinks(width(), visible, widths, separatorWidth);
    for (int link = 0; link < CaptionLinkCount; ++link) {
        m_captionLinks[link]->move(places[link].linkLeft, 4);
        if (m_captionSeparators[link])
            m_captionSeparators[link]->move(places[link].separatorLeft, 4);
    }
}

// Answers true only when the opener reports success. Empty text and the two dash placeholders for
// "no address" are turned away without a log entry, while an address of another kind, such as a
// file, is refused and logged.
bool Tfrm_MainFrame::OpenDeveloperUrl(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty() || text == u"——" || text == u"--")
        return false;
    // Only web addresses go to the desktop: a configured text must never start a program.
    const QUrl address = SafeLinkUrl(text);
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        KVRuntime::WriteDebugLog(
            QStringLiteral("Refused to open [%1]: not an http or https address.").arg(text));
        return false;
    }
    return m_openUrl(address);
}

// An empty caption falls back to the default, so the home link keeps something to click on.
void Tfrm_MainFrame::SetHomeCaption(const QString& caption)
{
    m_lblNavHome->setText(caption.isEmpty() ? QStringLiteral("首页") : caption);
}

QString Tfrm_MainFrame::HomeCaption() const
{
    return m_lblNavHome->text();
}

// Asks whether the two panels were themselves hidden, so the answer is also right while the window
// has not yet been shown.
bool Tfrm_MainFrame::IsToolPanelShown() const
{
    return !m_pnlTools->isHidden() && !m_pnlListBox->isHidden();
}

// Hands out the standing banner, or makes one. An empty class name accepts whatever stands;
// another name replaces a banner of a different class. The window keeps ownership, and a caller
// always gets a banner because the standard one is the last resort.
void Tfrm_MainFrame::GetAppBanner(const QString& className, IAppBannerIntf*& banner)
{
    banner = nullptr;
    if (!className.isEmpty() && m_banner) {
        // An unregistered name is compared as the standard class, since that is what creating it
        // would end in. This keeps a standing standard banner from being deleted and built again
        // at each such request.
        const TBannerClass* wanted = GetBannerClassByName(className);
        const QString wantedName =
            wanted ? wanted->className : QString::fromLatin1(StandardBannerClass);
        if (m_banner->BannerClassName().compare(wantedName, Qt::CaseInsensitive) != 0) {
            // Interface pointers handed out earlier end here, so callers have to ask again after a
            // change of class. Deleting the widget also takes it out of the layout.
            delete m_banner;
            m_banner = nullptr;
        }
    }
    if (!m_banner) {
        const QString name =
            className.isEmpty() ? QString::fromLatin1(StandardBannerClass) : className;
        const TBannerClass* found = GetBannerClassByName(name);
        QObject* created = found && found->create ? found->create(m_pnlBannerArea) : nullptr;
        m_banner = dynamic_cast<TbaseAppBanner*>(created);
        // Reached when the class is unknown, has no create function or made something that is not
        // a banner. The last is deleted, as it would otherwise stay in the banner area as its
        // child; deleting null is harmless.
        if (!m_banner) {
            delete created;
            m_banner = new TAppStandardBanner(m_pnlBannerArea);
        }
        m_bannerLayout->addWidget(m_banner);
        // The sender is needed as well as the event, because the position handed to beginMove is
        // relative to the widget that was pressed.
        m_banner->SetOnBannerMouseDown([this](QWidget* sender, QMouseEvent* event) {
            if (event->button() == Qt::LeftButton && sender)
                beginMove(sender, event);
        });
        m_banner->SetOnBannerDblClick([this](QWidget*) { ToggleMaximize(); });
        m_banner->SetHostPanel(m_pnlBannerArea);
        m_banner->SetAppPath(KVRuntime::GetAppPath());
        m_banner->show();
    }
    banner = m_banner;
}

IAppBannerIntf* Tfrm_MainFrame::CurrentBanner()
{
    return m_banner;
}

// Ids are stored in upper case, so "kv-max" and "KV-MAX" are one entry, matching the upper-case
// look-ups in showMaximiseChannels. A later item with the same id replaces the earlier one.
void Tfrm_MainFrame::RememberChannelItem(const QString& id, f_MenuBar::TQzMenuItem* item)
{
    m_channelItems.insert(id.toUpper(), item);
}

void Tfrm_MainFrame::ChannelCommand(TChannelCommand command, f_MenuBar::TQzMenuItem* item)
{
    // The handler has the first say and ends the matter by answering true. Answering false leaves
    // minimise, maximise and close to the switch below.
    if (m_channelCommandHandler && m_channelCommandHandler(command, item))
        return;
    switch (command) {
    case TChannelCommand::Minimize:
        SetWindowState(1);
        break;
    case TChannelCommand::ToggleMaximize:
        ToggleMaximize();
        break;
    case TChannelCommand::Close:
        close();
        break;
    default:
        // The pop-ups, company change, settings and restart belong to the window's command
        // handlers; until they are wired the request is only logged.
        KVRuntime::WriteDebugLog(
            QStringLiteral("Tfrm_MainFrame.ChannelCommand %1 not handled.").arg(int(command)));
        break;
    }
}

// Gathers the user's proxy settings into one record. Missing keys take the defaults given at each
// read, so an empty configuration means proxy off, port 80 and mode 0.
void Tfrm_MainFrame::PushProxyToEnvUpdate()
{
    const auto value = [](const char* key, const char* defaultValue) {
        return KVRuntime::GetUserConfigParam(QStringLiteral("NetWork"), QLatin1String(key),
                                             QLatin1String(defaultValue));
    };
    KVRuntime::TEnvUpdateProxy proxy;
    const QString enable = value("ProxyEnable", "0");
    const QString author = value("ProxyAuthor", "0");
    proxy.server = value("ProxyServer", "");
    proxy.user = value("ProxyUser", "");
    proxy.password = value("ProxyPassword", "");
    // The prefix "(*)" marks an encrypted password: its three characters are cut off and the rest
    // is decrypted. Text without the prefix is used as it stands.
    if (proxy.password.startsWith(QLatin1String("(*)")))
        proxy.password = DecryptStr(proxy.password.mid(3));
    proxy.enabled = enable == u"1";
    proxy.authenticate = author == u"1";
    bool ok = false;
    // toInt gives 0 for text that is not a number, including empty text, so the result is replaced
    // by 80. The mode is read the same way with 0 as its fallback.
    proxy.port = value("ProxyPort", "80").toInt(&ok);
    if (!ok)
        proxy.port = 80;
    proxy.mode = value("ProxyMode", "0").toInt(&ok);
    if (!ok)
        proxy.mode = 0;
    // The password never reaches the log.
    KVRuntime::WriteDebugLog(QStringLiteral("=== GetKVEnvUpdateObject.SetProxy:user:%1,pwd:%2,"
                                            "proxyUrl:%3,proxyEnable:%4, author:%5")
                                 .arg(proxy.user, QLatin1String(KVRuntime::RedactedValue),
                                      proxy.server, enable, author));
    // The record is passed on even when the proxy is disabled, so that switching it off is handed
    // over too.
    KVRuntime::Services::EnvUpdate().SetProxy(proxy);
}
