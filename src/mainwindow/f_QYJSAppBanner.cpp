/*
 * Builds application banners and the pop-up list for choosing an industry. RegisterBannerVariants
 * puts the banner factories in the registry; a banner is then filled through its SetViewModelTo...
 * overrides, which set sizes, colours and visibility from the view model. fillChannels and
 * styleItems keep m_channelsWidth, from which pnlAppBannerResize places the channel bar. The
 * company title must be set before the industry name, because the industry parts are hidden
 * without one. A choice in the selector returns through OnIndustryChosen to SetIndustryName.
 */
#include "mainwindow/f_QYJSAppBanner.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_OutsideText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <exception>
#include <utility>

using f_MenuBar::TMenuBar;
using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;
using f_MenuBarGraphics::ColorToQColor;

namespace {

// The size is in pixels, not points, because rows that hold these labels have fixed pixel heights.
QLabel* label(QWidget* parent, const QString& family, int pixels, const QString& colour)
{
    QLabel* result = OutsideText::NewLabel(parent);
    QFont font(family);
    font.setPixelSize(pixels);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return result;
}

// Two empty texts are equal here, so findChannel tests extra codes and function codes for
// emptiness before it compares them.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Sizes the label to its text, never narrower than text + 2.
void fitLabel(QLabel* label)
{
    // adjustSize comes first so that width() belongs to the new text. Both branches then fix the
    // width, and the layout cannot squeeze the label: a text 100 pixels wide gets at least 102.
    label->adjustSize();
    const int text = label->fontMetrics().horizontalAdvance(label->text());
    if (label->width() < text + 2)
        label->setFixedWidth(text + 2);
    else
        label->setFixedWidth(label->width());
}

QString individuation(const char* key, const char* fallback)
{
    return GetMicroPortalIndividuation(QLatin1String(key), QLatin1String(fallback));
}

} // namespace

// The static local makes the registration happen once; later calls return the stored sum of the
// three results. C++ does not fix the order in which the parts of a sum are evaluated, so nothing
// may depend on which banner is registered first.
int RegisterBannerVariants()
{
    static const int registered =
        RegisterBannerClass(
            TBannerClass{QString::fromLatin1(TQYJSAppBanner::ClassName),
                         [](QWidget* parent) -> QObject* { return new TQYJSAppBanner(parent); }}) +
        RegisterBannerClass(
            TBannerClass{QString::fromLatin1(TSHAppBanner::ClassName),
                         [](QWidget* parent) -> QObject* { return new TSHAppBanner(parent); }}) +
        RegisterBannerClass(
            TBannerClass{QString::fromLatin1(TGDAppBanner::ClassName),
                         [](QWidget* parent) -> QObject* { return new TGDAppBanner(parent); }});
    return registered;
}

// Titles up to 115 pixels wide give the minimum of 155; above that the width grows with the text,
// so 130 gives 170.
int SelectHYWidth(int widestTitle)
{
    return qMax(155, widestTitle + 40);
}

// The tax id stands in only when the credit code is empty. Both values go into one arg call, so a
// "%2" inside a company name is not taken for a place to fill.
QString GDCompanyText(const QString& name, const QString& creditCode, const QString& taxId)
{
    return QStringLiteral("企业：%1（%2）").arg(name, creditCode.isEmpty() ? taxId : creditCode);
}

// ---- The industry selector ----

TfrmSelectHY::TfrmSelectHY(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(154, 312);
    setStyleSheet(QStringLiteral("TfrmSelectHY { border: 1px solid #CCCCCC; }"));
    auto* frame = TightLayout(new QVBoxLayout(this));
    // The 7 pixels above and the 7 below are the 14 that Fill adds to the height of the list.
    frame->setContentsMargins(1, 7, 1, 7);
    m_bar = new TMenuBar(this);
    m_bar->setAccessibleName(QStringLiteral("行业"));
    // A list: the industries stack from the top and scroll when they do not fit.
    m_bar->Menus()->MenuContainer()->SetItemAlign(f_MenuBarOptions::miaTop);
    m_bar->Menus()->MenuContainer()->VertScrollBar()->SetVisible(true);
    frame->addWidget(m_bar);
    // The bar covers the inside of the window, so wheel events reach it first; the filter turns
    // them into this window's own scrolling.
    m_bar->installEventFilter(this);
    textWidth = [this](const QString& title) {
        return m_bar->fontMetrics().horizontalAdvance(title);
    };
}

// Rebuilds the whole list and resizes the window to it. The items are cleared before the records
// because their Data points into m_records, and the old records must not go while items still
// refer to them.
void TfrmSelectHY::Fill(const THyList& list, const QString& current, int maxHeight,
                        TChosenEvent onChosen)
{
    TQzMenus* menus = m_bar->Menus();
    menus->Clear();
    m_onChosen = std::move(onChosen);
    // The selector keeps copies of the records: a reload of the list never leaves it with
    // records that are gone.
    m_records.clear();
    m_records.reserve(list.lines.size());
    int widest = 0;
    for (int i = 0; i < list.lines.size(); ++i) {
        // The list may have fewer records than lines, or a null one; such a line gets an empty
        // THyInfo, so that line i and m_records[i] stay paired.
        const THyInfo* record = i < int(list.records.size()) ? list.records[i].get() : nullptr;
        m_records.push_back(record ? *record : THyInfo{});
    }
    for (int i = 0; i < list.lines.size(); ++i) {
        TQzMenuItem* item = menus->Add();
        item->SetTitle(list.lines[i]);
        // This address stays good only while m_records does not grow. That is why all the records
        // are stored in a loop of their own before the first item is made.
        item->Data = &m_records[i];
        item->SetSelected(same(list.lines[i], current));
        // Attached after the current line has been marked, so that filling the list does not count
        // as a choice.
        item->OnSelected = [this](TQzMenuItem* chosen, bool&) {
            if (m_onChosen && chosen->Data)
                m_onChosen(*static_cast<THyInfo*>(chosen->Data));
            close();
        };
        widest = qMax(widest, textWidth(list.lines[i]));
    }
    // The cap applies to the list alone and the margins come on top: with a maxHeight of 310 the
    // window is at most 324 high.
    const int height = qMin(maxHeight, int(list.lines.size()) * ItemHeight + 1) + 14;
    setFixedSize(SelectHYWidth(widest), height);
}

// Moves the mark to the current industry without choosing it. The handler is taken off while the
// item is selected, because it would report a choice and close the window; an item already
// selected is not touched.
void TfrmSelectHY::selectQuietly(const QString& current)
{
    TQzMenus* menus = m_bar->Menus();
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        if (!same(item->Title(), current)) {
            item->SetSelected(false);
        } else if (!item->Selected()) {
            const auto handler = std::exchange(item->OnSelected, {});
            item->SetSelected(true);
            item->OnSelected = handler;
        }
    }
}

void TfrmSelectHY::ShowAt(int x, int y, const QString& current)
{
    // The x given is the middle of the window, not its left edge: at x 500 a window 170 wide
    // starts at 415.
    move(x - width() / 2, y);
    selectQuietly(current);
    show();
    activateWindow();
    setFocus();
}

// Leaving the window by switching to another one hides it. The items are kept, so the next ShowAt
// needs no new Fill.
void TfrmSelectHY::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        hide();
    QWidget::changeEvent(event);
}

void TfrmSelectHY::scrollByWheel(int delta)
{
    // Turned towards the operator (negative) the list moves on, 10 pixels a notch.
    TQzMenus* menus = m_bar->Menus();
    // Only the sign of delta counts: -120 and -360 both add 10.
    menus->SetVerScrollPostion(menus->VerScrollPostion() + (delta < 0 ? 10 : -10));
}

void TfrmSelectHY::wheelEvent(QWheelEvent* event)
{
    scrollByWheel(event->angleDelta().y());
    event->accept();
}

bool TfrmSelectHY::eventFilter(QObject* watched, QEvent* event)
{
    // isWidgetType is tested before the cast, because a watched object need not be a widget.
    // Returning true keeps the bar from handling the same wheel turn as well.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched))) {
        scrollByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TQYJSAppBanner ----

TQYJSAppBanner::TQYJSAppBanner(QWidget* owner) : TbaseAppBanner(owner)
{
    resize(1020, 129);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorToQColor(15724527));
    setPalette(palette);
    auto* outer = TightLayout(new QVBoxLayout(this));
    m_pnlAppBanner = new QWidget(this);
    // The panel keeps its 129 pixels. The channel strip starts with 41 of them and the upper row
    // takes the other 88; when fillChannels changes the strip's height, the upper row takes up the
    // difference.
    m_pnlAppBanner->setFixedHeight(129);
    outer->addWidget(m_pnlAppBanner);
    outer->addStretch(1);
    auto* column = TightLayout(new QVBoxLayout(m_pnlAppBanner));

    auto* top = new QWidget(m_pnlAppBanner);
    auto* row = TightLayout(new QHBoxLayout(top));
    // Hidden widgets take no room in a Qt layout, so m_pnlNavbarMain gets the whole row for as
    // long as the side panels are hidden.
    m_pnlNavbarLeft = BannerSpacer(top, 0, -1);
    m_pnlNavbarLeft->hide();
    m_pnlNavbarMain = new TPicturePanel(top);
    m_pnlNavbarRight = new QWidget(top);
    m_pnlNavbarRight->hide();
    // These spacers are children of the hidden right panel and are put in no layout here, so they
    // do not affect the row.
    m_shpToolbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_shpSysbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_pnlRightArea = new QWidget(m_pnlNavbarRight);
    m_pnlRightArea->hide();
    m_vundpnlMini = BannerSpacer(m_pnlRightArea, 10, -1);
    row->addWidget(m_pnlNavbarLeft);
    row->addWidget(m_pnlNavbarMain, 1);
    row->addWidget(m_pnlNavbarRight);

    auto* main = TightLayout(new QHBoxLayout(m_pnlNavbarMain));
    m_imgLogo = new QLabel(m_pnlNavbarMain);
    m_imgLogo->setAlignment(Qt::AlignCenter);
    m_shpLeft = BannerSpacer(m_pnlNavbarMain, 10, -1);
    m_lblQymcTop = OutsideText::NewLabel(m_pnlNavbarMain);
    m_lblQymcTop->hide();
    m_pnlChannel = new QWidget(m_pnlNavbarMain);
    main->addWidget(m_imgLogo);
    main->addWidget(m_shpLeft);
    main->addWidget(m_lblQymcTop);
    main->addWidget(m_pnlChannel, 1);

    auto* channel = TightLayout(new QVBoxLayout(m_pnlChannel));
    auto* head = new QWidget(m_pnlChannel);
    head->setFixedHeight(26);
    auto* headRow = TightLayout(new QHBoxLayout(head));
    m_btnSysMenu = new QToolButton(head);
    m_btnSysMenu->hide();
    m_toolBar = new TMenuBar(head);
    m_toolBar->setAccessibleName(QStringLiteral("工具栏"));
    m_toolBar->setFixedWidth(180);
    m_sysbar = new TMenuBar(head);
    m_sysbar->setAccessibleName(QStringLiteral("系统栏"));
    m_sysbar->setFixedWidth(48);
    headRow->addStretch(1);
    headRow->addWidget(m_btnSysMenu);
    headRow->addWidget(m_toolBar);
    headRow->addWidget(BannerSpacer(head, 6, -1));
    headRow->addWidget(m_sysbar);
    channel->addWidget(head);

    auto* titleRow = new QWidget(m_pnlChannel);
    titleRow->setFixedHeight(24); // the industry's drop-down parts line up with its label
    auto* titles = TightLayout(new QHBoxLayout(titleRow));
    const QString yahei = QStringLiteral("微软雅黑");
    m_lblTitleInfo = label(titleRow, yahei, 16, QStringLiteral("#666666"));
    m_lblHyMc = label(titleRow, yahei, 14, QStringLiteral("#666666"));
    m_lblHyMc->setCursor(Qt::PointingHandCursor);
    // The industry reads as one text made of three parts: m_lblHyMc shows the opening bracket and
    // the name, the arrow takes pixels 0 to 8 of this panel, and m_label1 puts the closing bracket
    // at 13. SetIndustryName moves them when the arrow goes away.
    m_pnlEditHYMC = new QWidget(titleRow);
    m_pnlEditHYMC->setFixedWidth(25);
    m_btnHyDropDown = new QLabel(QStringLiteral("▾"), m_pnlEditHYMC);
    m_btnHyDropDown->setGeometry(0, 8, 9, 9);
    m_label1 = label(m_pnlEditHYMC, yahei, 14, QStringLiteral("#666666"));
    m_label1->setText(QStringLiteral(")"));
    m_label1->setFixedHeight(24);
    m_label1->move(13, 0);
    m_pnlEdit = new QWidget(titleRow);
    auto* edit = TightLayout(new QVBoxLayout(m_pnlEdit));
    m_otherToolbar = new TMenuBar(m_pnlEdit);
    m_otherToolbar->setAccessibleName(QStringLiteral("其他工具"));
    m_otherToolbar->setFixedHeight(22);
    m_otherToolbar->setCursor(Qt::PointingHandCursor);
    edit->addWidget(m_otherToolbar);
    edit->addStretch(1);
    titles->addWidget(BannerSpacer(titleRow, 11, -1));
    titles->addWidget(m_lblTitleInfo);
    titles->addWidget(m_lblHyMc);
    titles->addWidget(m_pnlEditHYMC);
    titles->addWidget(m_pnlEdit, 1);
    channel->addWidget(titleRow, 1);
    m_imgNavbarCap = BannerSpacer(m_pnlChannel, -1, 0);
    m_imgNavbarCap->hide();
    column->addWidget(top, 1);

    m_pnlNavBarBackground = new TPicturePanel(m_pnlAppBanner);
    m_pnlNavBarBackground->setFixedHeight(41);
    auto* strip = TightLayout(new QHBoxLayout(m_pnlNavBarBackground));
    // The width of this spacer is the channels' left indent; 105 holds until pnlAppBannerResize
    // works out another.
    m_pnlLeftArea = BannerSpacer(m_pnlNavBarBackground, 105, -1);
    m_channelBar = new TMenuBar(m_pnlNavBarBackground);
    m_channelBar->setAccessibleName(QStringLiteral("频道"));
    strip->addWidget(m_pnlLeftArea);
    strip->addWidget(m_channelBar, 1);
    column->addWidget(m_pnlNavBarBackground);

    // QLabel and QWidget have no clicked signal, so eventFilter handles the mouse for these parts.
    // A part left out of this list would not reach that code.
    for (QWidget* clickable :
         {static_cast<QWidget*>(m_lblHyMc), m_pnlEditHYMC, m_btnHyDropDown,
          static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_imgLogo), m_pnlChannel})
        clickable->installEventFilter(this);
    // The title goes first, since SetIndustryName asks for it. With both empty the banner starts
    // with the prompt to choose a company and without the drop-down arrow.
    SetCompanyTitle(QString());
    SetIndustryName(QString());
}

TQYJSAppBanner::~TQYJSAppBanner() = default;

QWidget* TQYJSAppBanner::GetImg_logo()
{
    return m_imgLogo;
}

bool TQYJSAppBanner::SetViewModelToControls()
{
    // A list with fewer than 10 lines counts as not loaded yet, so each call tries again until one
    // brings 10 or more.
    if (m_industries.lines.size() < 10 && GetBannerDeal()) {
        // Loaded into a list of its own, so a failed load leaves the industries already held as
        // they were.
        THyList reloaded;
        if (GetBannerDeal()->LoadIndustryList(reloaded)) {
            m_industries = std::move(reloaded);
            // The selector's items refer to records of the list: refill it after a reload.
            if (m_selectHY && m_selectorFilled)
                m_selectHY->Fill(m_industries, m_lblHyMc->toolTip(), 310,
                                 [this](const THyInfo& info) { OnIndustryChosen(info); });
        }
    }
    const bool result = TbaseAppBanner::SetViewModelToControls();
    m_pnlNavBarBackground->setVisible(individuation("ShowNavChannel", "1") == u"1");
    // Only "0" has an effect: it hides the company and industry parts after the base class has
    // run. Other values leave their visibility as it is.
    if (individuation("showQYXX", "1") == u"0")
        for (QWidget* part : {m_pnlEdit, m_pnlEditHYMC, static_cast<QWidget*>(m_lblHyMc),
                              static_cast<QWidget*>(m_lblTitleInfo)})
            part->hide();
    // The re-layout waits until the new controls have their sizes.
    QMetaObject::invokeMethod(
        this, [this] { pnlAppBannerResize(); }, Qt::QueuedConnection);
    return result;
}

bool TQYJSAppBanner::SetViewModelToBackGround()
{
    const bool result = TbaseAppBanner::SetViewModelToBackGround();
    INavigatorViewModel* model = GetViewModel();
    IActionList* channels = model ? model->GetChannelPanel() : nullptr;
    // When the model, its channel panel or the colour is missing, the strip keeps the colour it
    // had.
    if (channels && channels->GetBackColor())
        m_pnlNavBarBackground->SetColor(ColorToQColor(channels->GetBackColor()->GetColor()));
    return result;
}

// Gives the items present in the bar their colours and width from the image model, so it must run
// after the bar has been filled. Without a bar or a model nothing changes.
void TQYJSAppBanner::styleItems(TMenuBar* bar, IImageModel* model, bool hideIcon)
{
    if (!bar || !model)
        return;
    TQzMenus* menus = bar->Menus();
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        item->SetShowDivider(true);
        // The normal picture's width is used for all three states, so an item does not change its
        // width when it is focused or selected.
        const int width = model->GetNormal()->GetWidth();
        const std::pair<f_MenuBar::TMenuStyle*, IImageProperty*> styles[] = {
            {item->Styles()->NormalStyle(), model->GetNormal()},
            {item->Styles()->FocusedStyle(), model->GetFocus()},
            {item->Styles()->SelectedStyle(), model->GetSelected()}};
        for (const auto& [style, picture] : styles) {
            style->SetColor(picture->GetStateColor());
            style->SetSize(width);
            style->SetTransparent(false);
            style->Margins()->SetAll(0, 0, 0, 0);
            if (hideIcon)
                style->Icon()->SetVisible(false);
        }
        // Added once for each item, not for each style: six items with a picture 110 pixels wide
        // add 660.
        m_channelsWidth += width;
    }
}

// Empties and refills the channel bar, then styles the items and measures them. The order matters:
// styling and painting handlers go to items that must already be bound, and the width has to start
// from 0. Without a channel panel the bar stays empty and hidden, which counts as success.
bool TQYJSAppBanner::fillChannels()
{
    return guarded(
        "SetViewModelToNavigatebar", QStringLiteral("接口数据给导航栏赋值发生异常. "), [this] {
            m_channelsWidth = 0;
            m_channelBar->Menus()->Clear();
            m_channelBar->hide();
            INavigatorViewModel* model = GetViewModel();
            IActionList* channels = model ? model->GetChannelPanel() : nullptr;
            if (!channels)
                return true;
            // A failure while binding is kept until the end, so the items that did arrive are
            // still shown, styled and measured before it is passed on.
            std::exception_ptr bindFailure;
            try {
                if (GetBannerDeal())
                    GetBannerDeal()->BindMenuBar(m_channelBar, channels, 5);
            } catch (...) {
                bindFailure = std::current_exception();
            }
            m_channelBar->show();
            // A negative height from the model becomes 0.
            m_pnlNavBarBackground->setFixedHeight(qMax(0, channels->GetHeight()));
            // With no banner deal, or one of another type, the cast gives null and the divider is
            // bound with an empty image folder.
            const auto* dispatch = dynamic_cast<TNavigateDispatch*>(GetBannerDeal());
            (void)BindDivider(m_channelBar->Menus()->MenuContainer()->Divider(),
                              channels->GetSpliter(), f_MenuBarOptions::dpEnd,
                              dispatch ? dispatch->ImageFolder() : QString());
            styleItems(m_channelBar, channels->GetBackImage(), true);
            TQzMenus* menus = m_channelBar->Menus();
            for (int i = 0; i < menus->Count(); ++i)
                menus->Items(i)->OnPaint = [](TQzMenuItem* item, QPainter* canvas,
                                              const f_MenuBarGraphics::TRect& area) {
                    if (!item->Selected())
                        return;
                    // The filled area reaches one pixel past the item on both sides: an item at
                    // 100 that is 90 wide is painted from 99, 92 wide. The title is drawn
                    // afterwards, since the fill would cover it.
                    const QRect rect = area.toQRect().adjusted(-1, 0, 1, 0);
                    canvas->fillRect(rect, ColorToQColor(item->Styles()->SelectedStyle()->Color()));
                    canvas->drawText(rect, Qt::AlignCenter, item->Title());
                };
            // styleItems has just switched on the divider of every item, so the last one can be
            // switched off only after it.
            if (menus->Count() > 0)
                menus->Items(menus->Count() - 1)->SetShowDivider(false);
            const int panelWidth = channels->GetWidth();
            // The panel's width is a minimum: 660 in a panel of 800 becomes 800, while 900 stays
            // 900. A sum of 0 stays 0, which tells pnlAppBannerResize to leave the indent alone.
            if (m_channelsWidth > 0 && m_channelsWidth < panelWidth && panelWidth > 0)
                m_channelsWidth = panelWidth;
            // Thrown again inside the function given to guarded, so that guarded receives the
            // failure and not the caller directly.
            if (bindFailure)
                std::rethrow_exception(bindFailure);
            return true;
        });
}

// A request that arrives while fillChannels is running must not clear the bar under it. It only
// raises the counter and returns true at once, before its own fill has been done.
bool TQYJSAppBanner::SetViewModelToNavigatebar()
{
    if (++m_fillRequests > 1)
        return true; // the running fill runs once more when it ends
    bool result = fillChannels();
    while (--m_fillRequests > 0) {
        // Several requests shrink to one more fill: three that arrive during the first raise the
        // counter to 4, the loop lowers it to 3, sets it to 1, fills once and then ends at 0.
        m_fillRequests = 1;
        result = fillChannels();
    }
    return result;
}

bool TQYJSAppBanner::SetViewModelToToolbar()
{
    const bool result = TbaseAppBanner::SetViewModelToToolbar();
    INavigatorViewModel* model = GetViewModel();
    // Styling follows the base call, since it walks over the items the bar holds at that moment.
    // The last argument leaves the icons visible here, unlike for the channels.
    if (model && model->GetToolbarPanel())
        styleItems(m_toolBar, model->GetToolbarPanel()->GetBackImage(), false);
    return result;
}

bool TQYJSAppBanner::SetViewModelToOtherToolbar()
{
    // Cleared before the base call, so items from an earlier fill do not remain beside the new
    // ones.
    m_otherToolbar->Menus()->Clear();
    const bool result = TbaseAppBanner::SetViewModelToOtherToolbar();
    INavigatorViewModel* model = GetViewModel();
    if (model && model->GetOtherToolPanel())
        styleItems(m_otherToolbar, model->GetOtherToolPanel()->GetBackImage(), false);
    return result;
}

// Places the channels by changing the width of the spacer to their left. It runs after each resize
// and, queued, after the controls have been filled, because both the banner's width and
// m_channelsWidth go into the result.
void TQYJSAppBanner::pnlAppBannerResize()
{
    INavigatorViewModel* model = GetViewModel();
    IActionList* channels = model ? model->GetChannelPanel() : nullptr;
    if (m_channelsWidth > 0 && channels) {
        // Alignment 1 centres: a banner of 1020 with channels of 660 gets an indent of 180, and
        // channels wider than the banner get 0. Alignment 0 takes the model's left position, and
        // other values keep the present indent.
        if (channels->GetHAlign() == 1)
            m_pnlLeftArea->setFixedWidth(qMax(0, (width() - m_channelsWidth) / 2));
        else if (channels->GetHAlign() == 0)
            m_pnlLeftArea->setFixedWidth(qMax(0, channels->GetLeft()));
    }
}

void TQYJSAppBanner::resizeEvent(QResizeEvent* event)
{
    TbaseAppBanner::resizeEvent(event);
    // The panel's width is fixed by hand to the new width, so it has to be set again at each
    // resize.
    m_pnlAppBanner->setFixedWidth(event->size().width());
    pnlAppBannerResize();
}

QString TQYJSAppBanner::GetTitleText()
{
    return m_lblTitleInfo->text();
}

void TQYJSAppBanner::SetTitleText(const QString& text)
{
    m_lblTitleInfo->setText(text);
}

// Returns the first fitting item in bar order, or null. Selected items are passed over, so asking
// for the channel that is already open finds nothing, unless another item fits the same key.
TQzMenuItem* TQYJSAppBanner::findChannel(const QString& appCode, const QString& key) const
{
    TQzMenus* menus = m_channelBar->Menus();
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item);
        if (item->Selected() || !exec)
            continue;
        const QString params = exec->GetParams();
        const QString funcCode = GetFuncParamsValue(params, QStringLiteral("funccode"));
        // Three ways to fit, compared without regard to case: the application code together with
        // childViewID, the extra code alone, or the function code alone. The last two ignore
        // appCode.
        if ((same(exec->GetAppCode(), appCode) &&
             same(GetFuncParamsValue(params, QStringLiteral("childViewID")), key)) ||
            (!exec->GetExtraCode().isEmpty() && same(exec->GetExtraCode(), key)) ||
            (!funcCode.isEmpty() && same(funcCode, key)))
            return item;
    }
    return nullptr;
}

// Keeps a selected item only if its extra code equals the key. An item that findChannel would
// match by childViewID or function code is deselected all the same.
void TQYJSAppBanner::ClearChannelSelection(const QString& /*appCode*/, const QString& key)
{
    TQzMenus* menus = m_channelBar->Menus();
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item);
        // An empty key keeps nothing: items without an extra code are deselected as well.
        if (item->Selected() && !(exec && !key.isEmpty() && same(exec->GetExtraCode(), key)))
            item->SetSelected(false);
    }
}

// Marks the channel without running it: the handler is taken off during SetSelected and put back
// afterwards. Other selected items are not cleared here; that is the work of
// ClearChannelSelection.
void TQYJSAppBanner::SelectChannel(const QString& appCode, const QString& key)
{
    TQzMenuItem* item = findChannel(appCode, key);
    if (!item)
        return;
    const auto handler = std::exchange(item->OnSelected, {});
    item->SetSelected(true);
    item->OnSelected = handler;
}

// The returned object is the item's own, not a copy, and the item's title is written into its
// parameters as MenuTitle on the way. The result is null when findChannel finds nothing, so
// callers have to test it.
IExecPropModel* TQYJSAppBanner::FindChannelExecProp(const QString& appCode, const QString& key)
{
    TQzMenuItem* item = findChannel(appCode, key);
    IExecPropModel* exec = item ? TNavigateDispatch::ItemExecProp(item) : nullptr;
    if (exec)
        exec->SetParams(
            SetFuncParamsValue(exec->GetParams(), QStringLiteral("MenuTitle"), item->Title()));
    return exec;
}

void TQYJSAppBanner::SetCompanyTitle(const QString& title)
{
    TbaseAppBanner::SetCompanyTitle(title);
    // The prompt goes to the label only. The base class is given the title as it came, because
    // SetIndustryName and lblHyMcClick take an empty title as the sign that no company is chosen.
    m_lblTitleInfo->setText(title.isEmpty() ? QStringLiteral("您还没有选择企业，请选择企业")
                                            : title);
    fitLabel(m_lblTitleInfo);
}

// Puts the industry parts into one of three states: nothing shown without a company, name with
// arrow when it may be changed, name without arrow when it is fixed. The changeable state is set
// up first, so a fixed one from an earlier company does not linger.
void TQYJSAppBanner::SetIndustryName(const QString& name)
{
    TbaseAppBanner::SetIndustryName(name);
    if (GetCompanyTitle().isEmpty()) {
        m_lblHyMc->clear();
        m_btnHyDropDown->hide();
        m_label1->hide();
        m_pnlEditHYMC->setFixedWidth(5);
        return;
    }
    m_btnHyDropDown->show();
    m_label1->show();
    m_pnlEditHYMC->setFixedWidth(25);
    m_label1->move(13, 0);
    m_lblHyMc->setCursor(Qt::PointingHandCursor);
    // Unless the setting is "1", the industry found for the company replaces the name passed in.
    // The parts are locked only if the record is found and ChangeIndustry accepts it; otherwise
    // the operator can still choose.
    if (KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("CanChangeHY"),
                                     QStringLiteral("0")) != u"1" &&
        findCompanyIndustry) {
        const THyInfo* found = findCompanyIndustry(m_industries);
        if (found && GetBannerDeal() && GetBannerDeal()->ChangeIndustry(found)) {
            TbaseAppBanner::SetIndustryName(found->name);
            m_btnHyDropDown->hide();
            // With the arrow 9 pixels wide this gives 19, and the closing bracket moves left to 2,
            // into the place the arrow has left.
            m_pnlEditHYMC->setFixedWidth(28 - m_btnHyDropDown->width());
            m_label1->move(2, 0);
            m_lblHyMc->unsetCursor();
        }
    }
    // Read back from the base class, since the lookup above may have replaced the name.
    QString shown = GetIndustryName();
    if (shown.isEmpty())
        shown = QStringLiteral("请设置所属行业");
    m_lblHyMc->setText(u'(' + shown);
    // The selector's current line is read from this tooltip, so it gets the name without the
    // opening bracket.
    m_lblHyMc->setToolTip(OutsideText::ToolTip(shown));
    fitLabel(m_lblHyMc);
}

void TQYJSAppBanner::lblHyMcClick()
{
    // A hidden arrow marks a fixed industry. isHidden is true only if the arrow itself was hidden,
    // whereas isVisible would also be false because of a hidden parent.
    if (GetCompanyTitle().isEmpty() || m_btnHyDropDown->isHidden())
        return;
    if (!m_selectHY)
        m_selectHY = new TfrmSelectHY(this);
    // The list is filled at the first click only; later clicks reuse it, and
    // SetViewModelToControls refills it when the industries have been reloaded.
    if (!m_selectorFilled) {
        m_selectHY->Fill(m_industries, m_lblHyMc->toolTip(), 310,
                         [this](const THyInfo& info) { OnIndustryChosen(info); });
        m_selectorFilled = true;
    }
    // Half the label plus half the panel gives the middle of both together: widths of 120 and 25
    // give 60 + 12 = 72 from the label's left edge. ShowAt centres the window there.
    const QPoint at = m_lblHyMc->mapToGlobal(
        QPoint(m_lblHyMc->width() / 2 + m_pnlEditHYMC->width() / 2, m_lblHyMc->height() - 4));
    m_selectHY->ShowAt(at.x(), at.y(), m_lblHyMc->toolTip());
}

// The label changes only after the deal has accepted the industry. The record belongs to the
// selector's copies, so the reference is good only until the next Fill.
void TQYJSAppBanner::OnIndustryChosen(const THyInfo& info)
{
    if (GetBannerDeal() && GetBannerDeal()->ChangeIndustry(&info))
        SetIndustryName(info.name);
}

bool TQYJSAppBanner::eventFilter(QObject* watched, QEvent* event)
{
    auto* sender = qobject_cast<QWidget*>(watched);
    const bool industry = sender == m_lblHyMc || sender == m_pnlEditHYMC ||
                          sender == m_btnHyDropDown || sender == m_label1;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The selector opens on release, not on press, and the event ends here. Releases on other
        // parts go on to the base class.
        if (industry) {
            lblHyMcClick();
            return true;
        }
        break;
    case QEvent::Enter:
        // The underline shows that the name can be clicked, so it appears only with the arrow.
        // Leave takes it away without that test, in case the arrow was hidden meanwhile.
        if (sender == m_lblHyMc && m_btnHyDropDown->isVisible()) {
            QFont font = m_lblHyMc->font();
            font.setUnderline(true);
            m_lblHyMc->setFont(font);
        }
        break;
    case QEvent::Leave:
        if (sender == m_lblHyMc) {
            QFont font = m_lblHyMc->font();
            font.setUnderline(false);
            m_lblHyMc->setFont(font);
        }
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
        // Presses on the industry parts are not forwarded, because the release that follows has to
        // open the selector.
        if (!industry && ForwardBannerMouse(sender, event))
            return true;
        break;
    default:
        break;
    }
    return TbaseAppBanner::eventFilter(watched, event);
}

// ---- TSHAppBanner and TGDAppBanner ----

TSHAppBanner::TSHAppBanner(QWidget* owner, bool withNames)
    : TbaseAppBanner(owner), m_withNames(withNames)
{
    resize(1008, 168);
    auto* outer = TightLayout(new QVBoxLayout(this));
    m_pnlAppBanner = new QWidget(this);
    m_pnlAppBanner->setFixedHeight(89);
    outer->addWidget(m_pnlAppBanner);
    m_panel1 = new QWidget(this);
    m_panel1->setToolTip(QStringLiteral("用于隐藏NavigatorChannelBar"));
    // The channel bar exists but sits in a hidden panel, so this banner shows no channels even
    // when the bar is filled.
    m_channelBar = new TMenuBar(m_panel1);
    m_channelBar->setAccessibleName(QStringLiteral("频道"));
    m_panel1->hide();
    outer->addWidget(m_panel1);
    outer->addStretch(1);
    auto* row = TightLayout(new QHBoxLayout(m_pnlAppBanner));

    m_pnlNavbarLeft = BannerSpacer(m_pnlAppBanner, 0, -1);
    m_pnlNavbarMain = new TPicturePanel(m_pnlAppBanner);
    m_pnlNavbarRight = new TPicturePanel(m_pnlAppBanner);
    m_pnlNavbarRight->setFixedWidth(528);
    row->addWidget(m_pnlNavbarLeft);
    row->addWidget(m_pnlNavbarMain, 1);
    row->addWidget(m_pnlNavbarRight);

    auto* right = TightLayout(new QVBoxLayout(m_pnlNavbarRight));
    m_shpToolbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_shpToolbarHeader->hide();
    m_shpSysbarHeader = BannerSpacer(m_pnlNavbarRight, -1, 0);
    m_shpSysbarHeader->hide();
    auto* sysRow = new QWidget(m_pnlNavbarRight);
    sysRow->setFixedHeight(withNames ? 25 : 20);
    auto* sys = TightLayout(new QHBoxLayout(sysRow));
    const QString song = QStringLiteral("宋体");
    // The company label here and the user label further down are created only with names. Code
    // that touches them must test m_withNames first, as SetViewModelToControls does.
    if (withNames) {
        m_lblQyMC = label(sysRow, song, 12, QStringLiteral("white"));
        m_lblQyMC->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sys->addWidget(m_lblQyMC, 1);
    } else {
        sys->addStretch(1);
    }
    m_btnSysMenu = new QToolButton(sysRow);
    m_btnSysMenu->setFixedWidth(32);
    m_sysbar = new TMenuBar(sysRow);
    m_sysbar->setFixedWidth(48);
    sys->addWidget(m_btnSysMenu);
    sys->addWidget(BannerSpacer(sysRow, 6, -1));
    sys->addWidget(m_sysbar);
    m_pnlRightArea = new QWidget(m_pnlNavbarRight);
    auto* tools = TightLayout(new QHBoxLayout(m_pnlRightArea));
    m_toolBar = new TMenuBar(m_pnlRightArea);
    m_vundpnlMini = BannerSpacer(m_pnlRightArea, 10, -1);
    m_vundpnlMini->hide();
    m_vundPanel1 = new QWidget(m_pnlRightArea);
    // Of the 528 pixels on the right, this panel and the 24 of m_shp2 leave 64 for the toolbar
    // with names and 316 without, before any margins.
    m_vundPanel1->setFixedWidth(withNames ? 440 : 188);
    auto* other = TightLayout(new QVBoxLayout(m_vundPanel1));
    m_shp1 = BannerSpacer(m_vundPanel1, -1, withNames ? 25 : 9);
    m_otherToolbar = new TMenuBar(m_vundPanel1);
    m_otherToolbar->setCursor(Qt::PointingHandCursor);
    other->addWidget(m_shp1);
    other->addWidget(m_otherToolbar, 1);
    if (withNames) {
        m_lblNsrsbhUser = label(m_vundPanel1, song, 12, QStringLiteral("white"));
        m_lblNsrsbhUser->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        other->addWidget(m_lblNsrsbhUser);
    }
    m_shp2 = BannerSpacer(m_pnlRightArea, 24, -1);
    tools->addWidget(m_toolBar, 1);
    tools->addWidget(m_vundpnlMini);
    tools->addWidget(m_vundPanel1);
    tools->addWidget(m_shp2);
    right->addWidget(m_shpToolbarHeader);
    right->addWidget(m_shpSysbarHeader);
    right->addWidget(sysRow);
    right->addWidget(m_pnlRightArea, 1);

    auto* main = TightLayout(new QHBoxLayout(m_pnlNavbarMain));
    m_imgLogo = new QLabel(m_pnlNavbarMain);
    m_imgLogo->hide();
    m_shpLeft = BannerSpacer(m_pnlNavbarMain, 1, -1);
    m_pnlChannel = new QWidget(m_pnlNavbarMain);
    m_pnlChannel->setFixedWidth(601);
    auto* channel = TightLayout(new QHBoxLayout(m_pnlChannel));
    m_imgQuenzorTitle = new QLabel(m_pnlChannel);
    // The picture is stretched to the label's size, whatever its own size is.
    m_imgQuenzorTitle->setScaledContents(true);
    m_lblSysName = label(m_pnlChannel, QStringLiteral("微软雅黑"), 25, QStringLiteral("white"));
    m_lblSysName->hide();
    m_lblQymcTop = OutsideText::NewLabel(m_pnlChannel);
    m_lblQymcTop->hide();
    m_imgNavbarCap = BannerSpacer(m_pnlChannel, -1, 0);
    m_imgNavbarCap->hide();
    channel->addWidget(m_imgQuenzorTitle);
    channel->addWidget(m_lblSysName);
    channel->addStretch(1);
    main->addWidget(m_imgLogo);
    main->addWidget(m_shpLeft);
    main->addWidget(m_pnlChannel);
    main->addStretch(1);

    // Clicks on these parts reach the banner only through the filter, which offers them to
    // ForwardBannerMouse.
    for (QWidget* part :
         {static_cast<QWidget*>(m_pnlNavbarMain), static_cast<QWidget*>(m_pnlNavbarRight),
          static_cast<QWidget*>(m_imgQuenzorTitle), m_pnlChannel})
        part->installEventFilter(this);
}

bool TSHAppBanner::SetViewModelToControls()
{
    const bool result = TbaseAppBanner::SetViewModelToControls();
    m_lblSysName->setText(GetAppTitle());
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    // The two texts are joined as they are, so one of them must bring the separator. Without
    // portal information the picture's name is used alone.
    const QString picture = (portal ? portal->path : QString()) +
                            GetMicroPortalIndividuation(QStringLiteral("QuenzorTitle"));
    // isFile is false for an empty name and for a folder, so the label then keeps the picture it
    // had.
    if (QFileInfo(picture).isFile())
        m_imgQuenzorTitle->setPixmap(QPixmap(picture));
    m_btnSysMenu->hide();
    // Counted after the base call, when the bar has its items. An empty bar gives up its whole
    // panel, and the toolbar gets the room.
    if (m_otherToolbar->Menus()->Count() == 0) {
        m_vundPanel1->hide();
        m_shp1->hide();
        m_shp2->show();
    }
    if (m_withNames) {
        TDataVO* company = KVRuntime::GetCompanyInfoVO();
        m_lblQyMC->setText(GDCompanyText(company->getStringParameter(QStringLiteral("QYMC")),
                                         company->getStringParameter(QStringLiteral("SHXYDM")),
                                         company->getStringParameter(QStringLiteral("QYSBH"))));
        m_lblNsrsbhUser->setText(
            QStringLiteral("用户名：%1")
                .arg(KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("GD_YHM"))));
    }
    return result;
}

bool TSHAppBanner::eventFilter(QObject* watched, QEvent* event)
{
    // Unlike in TQYJSAppBanner, every event of the watched parts is offered here, not just
    // presses; those not taken go to the base class.
    if (ForwardBannerMouse(qobject_cast<QWidget*>(watched), event))
        return true;
    return TbaseAppBanner::eventFilter(watched, event);
}
