/*
 * Carries a navigator view model into a banner's widgets. SetViewModel only stores the model;
 * SetViewModelToControls then runs the steps for panel, logo, backgrounds and bars, each fetching
 * its widgets through virtual getters and leaving the actual binding to the banner deal object.
 * Each step runs inside guarded, which turns a standard exception into a log line and a false
 * result. The rest is support: a picture panel, an update scope for menus, layout helpers, divider
 * binding, and banner class registration through functions looked up in the running program.
 */
#include "mainwindow/f_BaseAppBanner.h"

#include "desktop/KVWindowsFonts.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "runtime/KVLog.h"
#include "uikit/f_MenuBar.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <dlfcn.h>
#include <exception>

using f_MenuBar::TMenuBar;

// ---- TPicturePanel ----

TPicturePanel::TPicturePanel(QWidget* parent) : QWidget(parent) {}

void TPicturePanel::SetBackground(const QPixmap& picture)
{
    m_background = picture;
    update();
}

void TPicturePanel::SetStretchBackground(bool on)
{
    m_stretch = on;
    update();
}

void TPicturePanel::SetColor(const QColor& color)
{
    m_color = color;
    update();
}

// The colour goes down first and the picture over it, so the colour shows through transparent
// pixels and beside a picture smaller than the panel. An invalid colour paints nothing.
void TPicturePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_color.isValid())
        painter.fillRect(rect(), m_color);
    if (m_background.isNull())
        return;
    // Stretching scales to the whole panel without keeping proportions; otherwise the picture sits
    // at the top left in its own size.
    if (m_stretch)
        painter.drawPixmap(rect(), m_background);
    else
        painter.drawPixmap(0, 0, m_background);
}

// ---- TMenuUpdateScope ----

TMenuUpdateScope::TMenuUpdateScope(f_MenuBar::TQzMenus* menus) : m_menus(menus)
{
    // Paired with EndUpdate in the destructor, so the update is closed on early returns and
    // exceptions too. The menus must not be null and must outlive the scope.
    m_menus->BeginUpdate();
}

TMenuUpdateScope::~TMenuUpdateScope()
{
    m_menus->EndUpdate();
}

// ---- TbaseAppBanner ----

TbaseAppBanner::TbaseAppBanner(QWidget* owner) : QFrame(owner)
{
    resize(1008, 175);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // Automatic background filling paints with the Window role, so this is what makes the banner
    // white.
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Named by its stand-in: the banner is made on the way to the main window's first frame.
    QFont font(KVWindowsFonts::InstalledFamily(QStringLiteral("宋体")));
    font.setPixelSize(12);
    setFont(font);
}

TbaseAppBanner::~TbaseAppBanner() = default;

void TbaseAppBanner::DoBannerDblClick(QWidget* sender)
{
    if (m_onDblClick)
        m_onDblClick(sender);
}

void TbaseAppBanner::DoBannerMouseDown(QWidget* sender, QMouseEvent* event)
{
    if (m_onMouseDown)
        m_onMouseDown(sender, event);
}

// Returns true only for a double click, which stops the event. Qt sends the second press of a
// double click as MouseButtonDblClick, so a double click yields one mouse-down callback and then
// one double-click callback.
bool TbaseAppBanner::ForwardBannerMouse(QWidget* sender, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        DoBannerDblClick(sender);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress)
        DoBannerMouseDown(sender, static_cast<QMouseEvent*>(event));
    return false;
}

// Logs the name of a getter the concrete banner did not override and returns null, so callers must
// treat every part as optional. Getters of other pointer types call it for the log line only and
// return their own null.
QWidget* TbaseAppBanner::missing(const char* getter) const
{
    KVRuntime::WriteDebugLog(QStringLiteral("错误：%1未实现！").arg(QLatin1String(getter)));
    return nullptr;
}

TMenuBar* TbaseAppBanner::GetNavigatorChannelBar()
{
    missing("GetNavigatorChannelBar");
    return nullptr;
}
QLabel* TbaseAppBanner::Getlbl_qymc_top()
{
    missing("Getlbl_qymc_top");
    return nullptr;
}
QLabel* TbaseAppBanner::Getlbl_qymc_bottom()
{
    missing("Getlbl_qymc_bottom");
    return nullptr;
}
TMenuBar* TbaseAppBanner::GetNavigatorToolBar()
{
    missing("GetNavigatorToolBar");
    return nullptr;
}
QWidget* TbaseAppBanner::GetPnlNavbar_Main()
{
    return missing("GetPnlNavbar_Main");
}
QWidget* TbaseAppBanner::GetPnlAppBanner()
{
    return missing("GetPnlAppBanner");
}
QWidget* TbaseAppBanner::GetVundpnlMini()
{
    return missing("GetVundpnlMini");
}
QWidget* TbaseAppBanner::GetPnlNavbar_right()
{
    return missing("GetPnlNavbar_right");
}
QWidget* TbaseAppBanner::GetPnlRightArea()
{
    return missing("GetPnlRightArea");
}
QWidget* TbaseAppBanner::GetPnlChannel()
{
    return missing("GetPnlChannel");
}
QWidget* TbaseAppBanner::GetImg_logo()
{
    return missing("GetImg_logo");
}
QWidget* TbaseAppBanner::GetshpLeft()
{
    return missing("GetshpLeft");
}
QWidget* TbaseAppBanner::GetPnlNavbar_Left()
{
    return missing("GetPnlNavbar_Left");
}
TMenuBar* TbaseAppBanner::GetSysbar()
{
    missing("GetSysbar");
    return nullptr;
}
QWidget* TbaseAppBanner::GetBtnSysMenu()
{
    return missing("GetBtnSysMenu");
}
QWidget* TbaseAppBanner::GetBtnQdkMenu()
{
    return missing("GetBtnQdkMenu");
}
QWidget* TbaseAppBanner::GetIMGNavbar_Cap()
{
    return missing("GetIMGNavbar_Cap");
}
QWidget* TbaseAppBanner::GetshpSysbarHeader()
{
    return missing("GetshpSysbarHeader");
}
QWidget* TbaseAppBanner::GetshpToolbarHeader()
{
    return missing("GetshpToolbarHeader");
}

// Shows nothing by itself: the widgets change when SetViewModelToControls runs. The model must
// stay alive as long as the banner may read it.
void TbaseAppBanner::SetViewModel(INavigatorViewModel* model)
{
    // View models belong to the modules library that made them; the banner only refers to one.
    m_viewModel = model;
}

// Returns what body returns, or false after a std::exception, whose text goes to the log and,
// prefixed with dealText, to the deal object if there is one. Other exception types pass through.
// Guards nest: a step that throws is caught by its own guard, so the enclosing
// SetViewModelToControls sees just a false result.
bool TbaseAppBanner::guarded(const char* step, const QString& dealText,
                             const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        KVRuntime::WriteDebugLog(QStringLiteral("%1异常！%2").arg(QLatin1String(step), message));
        if (m_bannerDeal)
            m_bannerDeal->SetDealErrorText(dealText + message);
        return false;
    }
}

bool TbaseAppBanner::SetViewModelToControls()
{
    const bool result =
        guarded("SetViewModelToControls", QStringLiteral("接口数据给控件赋值发生异常. "), [this] {
            // One repaint once the whole model is in place.
            setUpdatesEnabled(false);
            // Turns updates back on when the lambda is left by return or by exception; without it
            // a throwing step would leave the banner frozen on screen.
            struct Unlock
            {
                QWidget* widget;
                ~Unlock() { widget->setUpdatesEnabled(true); }
            } unlock{this};
            // The results of these three steps are dropped: a banner without a logo, for instance,
            // still gets its bars.
            SetViewModelToAppBanner();
            SetViewModelToLogo();
            SetViewModelToBackGround();
            // These four decide the overall result, and the first false one skips those after it.
            return SetViewModelToNavigatebar() && SetViewModelToSysbar() &&
                   SetViewModelToToolbar() && SetViewModelToOtherToolbar();
        });
    if (result)
        KVRuntime::WriteDebugLog(QStringLiteral("SetViewModelToControls成功！"));
    return result;
}

// Unlike the bar steps, this one reports false when the panel, the model or the deal object is
// absent.
bool TbaseAppBanner::SetViewModelToAppBanner()
{
    return guarded("SetViewModelToAppBanner", QStringLiteral("SetViewModelToAppBanner发生异常. "),
                   [this] {
                       QWidget* panel = GetPnlAppBanner();
                       if (!panel || !m_viewModel || !m_bannerDeal)
                           return false;
                       m_bannerDeal->ApplyPanelToControl(panel, m_viewModel);
                       // The banner area runs across the window: the width a navigation file
                       // gives its bar (48 when it names none) is not the area's.
                       panel->setMinimumWidth(0);
                       // Lifts any upper limit that applying the model may have put on the width,
                       // so the layout can spread the panel again.
                       panel->setMaximumWidth(QWIDGETSIZE_MAX);
                       return true;
                   });
}

bool TbaseAppBanner::SetViewModelToLogo()
{
    return guarded("SetViewModelToLogo", QStringLiteral("SetViewModelToLogo发生异常. "), [this] {
        if (!m_viewModel || !m_bannerDeal)
            return false;
        QWidget* logo = GetImg_logo();
        if (!logo || !m_viewModel->GetLogo())
            return false;
        m_bannerDeal->ApplyImageToImage(logo, m_viewModel->GetLogo());
        return true;
    });
}

// Having no model or deal object counts as success here, and the panels keep their current look
// and width.
bool TbaseAppBanner::SetViewModelToBackGround()
{
    return guarded(
        "SetViewModelToBackGround", QStringLiteral("SetViewModelToBackGround发生异常. "), [this] {
            if (!m_viewModel || !m_bannerDeal)
                return true;
            // A side panel becomes exactly as wide as its normal-state picture. Without a panel or
            // a background it is left untouched.
            const auto side = [this](QWidget* panel, IImageModel* background) {
                if (!panel || !background)
                    return;
                m_bannerDeal->ApplyImageToPanel(panel, background);
                panel->setFixedWidth(background->GetNormal()->GetWidth());
            };
            side(GetPnlNavbar_Left(), m_viewModel->GetLeftBackground());
            side(GetPnlNavbar_right(), m_viewModel->GetRightBackground());
            // The centre gets only the picture and no width, since it has to fill what the side
            // parts leave.
            if (QWidget* main = GetPnlNavbar_Main(); main && m_viewModel->GetCenterBackground())
                m_bannerDeal->ApplyImageToPanel(main, m_viewModel->GetCenterBackground());
            return true;
        });
}

// Empties the bar and binds the panel's actions to it. A null bar is no failure, as a banner may
// lack it; a null panel leaves the bar empty, so old items do not survive a model change.
bool TbaseAppBanner::fillBar(TMenuBar* bar, IActionList* panel, QWidget* header, int padding)
{
    if (!bar)
        return true;
    f_MenuBar::TQzMenus* menus = bar->Menus();
    TMenuUpdateScope update(menus);
    menus->Clear();
    if (panel && m_bannerDeal) {
        // The header spacer moves the bar down by the panel's top offset: 6 gives a 6 pixel gap,
        // and -3 is raised to 0.
        if (header)
            header->setFixedHeight(qMax(0, panel->GetTop()));
        m_bannerDeal->BindMenuBar(bar, panel, padding);
    }
    return true;
}

// Does the work of fillBar itself because the channel bar needs one more item at its end. It also
// clears the bar when there is no model, whereas the system and tool bar steps then leave theirs
// as they are.
bool TbaseAppBanner::SetViewModelToNavigatebar()
{
    return guarded(
        "SetViewModelToNavigatebar", QStringLiteral("接口数据给导航栏赋值发生异常. "), [this] {
            TMenuBar* bar = GetNavigatorChannelBar();
            if (!bar)
                return true;
            f_MenuBar::TQzMenus* menus = bar->Menus();
            TMenuUpdateScope update(menus);
            menus->Clear();
            IActionList* channels = m_viewModel ? m_viewModel->GetChannelPanel() : nullptr;
            if (!channels || !m_bannerDeal)
                return true;
            if (QWidget* cap = GetIMGNavbar_Cap())
                cap->setFixedHeight(qMax(0, channels->GetTop()));
            m_bannerDeal->BindMenuBar(bar, channels, 5);
            // Added after the channels are bound, so the "more" button comes last. It is still
            // inside the update scope and appears together with them.
            m_bannerDeal->BindChannelItem(menus->Add(), channels->GetMoreButton(), 5);
            return true;
        });
}

bool TbaseAppBanner::SetViewModelToSysbar()
{
    return guarded("SetViewModelToSysbar", QStringLiteral("接口数据给系统工具栏赋值发生异常. "),
                   [this] {
                       if (!m_viewModel)
                           return true;
                       TMenuBar* bar = GetSysbar();
                       const bool filled =
                           fillBar(bar, m_viewModel->GetSysBarPanel(), GetshpSysbarHeader(), 0);
                       // Must follow fillBar, as the size is worked out from the items just bound;
                       // by now the update scope inside fillBar has closed.
                       fitSysbarToItems(bar);
                       return filled;
                   });
}

bool TbaseAppBanner::SetViewModelToToolbar()
{
    return guarded("SetViewModelToToolbar", QStringLiteral("接口数据给工具栏赋值发生异常. "),
                   [this] {
                       if (!m_viewModel)
                           return true;
                       return fillBar(GetNavigatorToolBar(), m_viewModel->GetToolbarPanel(),
                                      GetshpToolbarHeader(), 0);
                   });
}

// A banner without this bar succeeds here, so the step cannot fail the whole refresh. No header is
// passed, so the panel's top offset is not applied.
bool TbaseAppBanner::SetViewModelToOtherToolbar()
{
    return guarded("SetViewModelToOtherToolbar", QStringLiteral("接口数据给工具栏赋值发生异常. "),
                   [this] {
                       TMenuBar* bar = GetOtherToolbar();
                       if (!bar || !m_viewModel)
                           return true;
                       return fillBar(bar, m_viewModel->GetOtherToolPanel(), nullptr, 0);
                   });
}

// ---- Layout helpers ----

void TbaseAppBanner::fitSysbarToItems(TMenuBar* bar)
{
    // Nothing to fit when the banner has no system bar.
    if (!bar)
        return;
    // The bar is 48 x 20 by design; buttons that need more room get it, so that none is cut
    // off (the close button is the last one).
    int width = 0;
    int height = 0;
    for (int i = 0; i < bar->Menus()->Count(); ++i) {
        f_MenuBar::TQzMenuItem* item = bar->Menus()->Items(i);
        if (!item->Visible())
            continue;
        // One number serves as both width and height, so each item is counted as a square.
        const int size = item->Styles()->ByState(f_MenuBar::misNormal)->Size();
        width += size;
        height = qMax(height, size);
    }
    // Three visible items of size 28 give 84 x 28, while a single one of size 16 stays at 48 x 20.
    // A bar with no visible items also gets 48 x 20.
    bar->setFixedSize(qMax(48, width), qMax(20, height));
    // The strip around the bar has a fixed height of its own and would cut off taller buttons if
    // it did not grow too.
    if (QWidget* strip = bar->parentWidget())
        strip->setFixedHeight(qMax(20, height));
}

// Removes the style's default margins and spacing, so that the parts meet without gaps. Returns
// its argument so it can wrap the creation of a layout.
QBoxLayout* TightLayout(QBoxLayout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A negative size leaves that direction to the layout, while 0 is a real fixed size: (-1, 0) is a
// spacer as wide as its column and without height. The parent owns the widget.
QWidget* BannerSpacer(QWidget* parent, int width, int height)
{
    auto* shape = new QWidget(parent);
    if (width >= 0)
        shape->setFixedWidth(width);
    if (height >= 0)
        shape->setFixedHeight(height);
    return shape;
}

// ---- Registration ----

namespace {

// Gives null when the program does not export the name. The cast is unchecked, so Function must
// match the exported function's real signature.
template <typename Function> Function programExport(const char* name)
{
    // The program's own symbols: a null file name opens the main program.
    void* program = dlopen(nullptr, RTLD_LAZY);
    return program ? reinterpret_cast<Function>(dlsym(program, name)) : nullptr;
}

} // namespace

// Returns 0 if the program exports no registration function. It can run during static
// initialisation, before main, as it does for the standard banner. That caller passes a temporary,
// so the pointer handed on is valid only during the call.
int RegisterBannerClass(const TBannerClass& bannerClass)
{
    const auto registerClass = programExport<TInnerRegisterBannerClass>("InnerRegisterBannerClass");
    return registerClass ? registerClass(&bannerClass) : 0;
}

// Null when the program has no lookup function. The UTF-8 name is a temporary that lives until the
// lookup returns.
const TBannerClass* GetBannerClassByName(const QString& className)
{
    const auto lookup = programExport<TInnerGetBannerByType>("InnerGetBannerByType");
    return lookup ? lookup(className.toUtf8().constData()) : nullptr;
}

// Returns true only if the divider shows a picture. False can also mean that it was drawn as a
// plain coloured strip, with size and margins set; only a null divider or action leaves everything
// untouched.
bool BindDivider(f_MenuBarOptions::TMenuDivider* divider, IAction* action,
                 f_MenuBarOptions::TDividerPosion position, const QString& imageFolder)
{
    if (!divider || !action)
        return false;
    divider->SetTransparent(true);
    divider->Border()->SetWidth(0);
    divider->SetDividerPosion(position);
    IImageModel* back = action->GetBackImage();
    IImageProperty* normal = back ? back->GetNormal() : nullptr;
    const QString file =
        normal ? GetExistsFullImagePath(imageFolder, normal->GetImageFile()) : QString();
    f_MenuBarGraphics::TBackgroundImage* image = divider->BackgroundImage();
    // Loading is tried only for a file that exists, and a failed load falls back to the plain
    // colour like a missing file.
    const bool pictured = ImageFileExists(file) && image->Picture()->LoadFromFile(file);
    if (pictured) {
        image->SetStretchEffect(f_MenuBarGraphics::seNone);
        image->SetRepeatEffect(f_MenuBarGraphics::reNone);
        image->SetHorzAlign(f_MenuBarGraphics::haCenter);
        image->SetVertAlign(f_MenuBarGraphics::vaCenter);
        image->SetTransparent(true);
        // A pictured divider takes its thickness from the picture, so the action's own width
        // counts only in the plain case.
        divider->SetSize(image->Picture()->Graphic().width());
    } else {
        // Takes back the transparency set above, so that the action's colour becomes visible.
        divider->SetTransparent(false);
        divider->SetSize(action->GetWidth());
        divider->SetColor(f_MenuBarGraphics::TColor(action->GetColor()));
    }
    divider->Margins()->SetAll(action->GetLeftMargin(), action->GetTopMargin(),
                               action->GetRightMargin(), action->GetBottomMargin());
    return pictured;
}
