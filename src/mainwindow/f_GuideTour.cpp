/*
 * Runs a guided tour as a separate overlay window that lies exactly over the target window, or
 * over the desktop's work area when the first step names a desktop icon. Moving to a step applies
 * its form and content and then locates its control, menu item or icon; the rectangle found
 * becomes the highlight the layout starts from. Steps must be loaded before Start, and a target
 * set unless the tour starts on the desktop. Moves of the target restart a timer that brings the
 * overlay after it. Stop hides the overlay and clears the guide configuration, which invalidates
 * references to its steps.
 */
#include "mainwindow/f_GuideTour.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_GuideDiagnostics.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_MenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

// Shared by all tours of the process and filled by InstallFunNavigation. Each service may be
// unset, so it is tested before use.
TFunNavigationServices g_services;

// How often the tour looks again where its desktop icon lies.
constexpr int DesktopIconTrackMs = 400;
// Each change of the target restarts this delay, so a drag with many move events leads to one
// update 50 ms after the last of them.
constexpr int TargetTrackMs = 50;

QRect desktopWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Carries host parameters over into a stored element. A width or height of 0 or less keeps the
// former value, the blend keeps its low byte (300 becomes 44), and the font colour is made opaque:
// 0x00FF0000 turns into 0xFFFF0000.
void copyParams(const TNavParams& params, TParamsCfg& config)
{
    config.VerAlign = params.VerAlign;
    config.HorAlign = params.HorAlign;
    config.X = params.X;
    config.Y = params.Y;
    if (params.Width > 0)
        config.Width = params.Width;
    if (params.Height > 0)
        config.Height = params.Height;
    config.ColorKey = params.ColorKey;
    config.AlphaBlend = quint8(params.AlphaBlend & 0xFF);
    config.Margins = params.Margins;
    config.ExtendRect = params.ExtendRect;
    config.Font = params.Font;
    config.Font.FontColor |= 0xFF000000u;
}

QWidget* applicationMainForm()
{
    return CurrentMainFrame();
}

} // namespace

void InstallFunNavigation(TFunNavigationServices services)
{
    g_services = std::move(services);
    SetFunNavigationFactory([] { return std::make_unique<TFunNavigation>(); });
    SetFunNavigationExFactory([] { return std::make_unique<TFunNavigationEx>(); });
}

TFunNavigation::TFunNavigation(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      m_config(KVRuntime::GetAppPath(), {[this](const QString& text) { recordError(text); },
                                         [this](const QString& text) { log(text); }})
{
    setObjectName(QStringLiteral("TFunNavigation"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    // The overlay has no parent widget that would delete it, so its life is tied to the owner by
    // this signal. deleteLater puts the deletion off until the owner's destruction is over.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { deleteLater(); });
    // Tells the configuration whether a step can be found now. The tests follow the order of
    // locateStep: icon, control, menu item. No popup opener is passed, so a test opens no popup,
    // though it does expand menu levels.
    m_config.SetStepResolver([this](const TStepsCfg& step) {
        if (!step.DesktopIcoNav.isEmpty())
            return !desktopIconRect(step.DesktopIcoNav).isEmpty();
        if (step.FindPath.isEmpty())
            return true;
        QWidget* control = findStepControl(step);
        if (!control || step.MenuPath.isEmpty())
            return control != nullptr;
        QString error;
        const QRect rect = NavMenuItemRect(control, step.MenuPath, error);
        // right() is left() + width - 1, so this asks for a width of at least 2; an empty QRect
        // has right() = -1 and fails.
        return rect.left() < rect.right();
    });
    m_trackTimer.setSingleShot(true);
    m_trackTimer.setInterval(TargetTrackMs);
    connect(&m_trackTimer, &QTimer::timeout, this, [this] { followTarget(); });
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] {
        // From the first tick on the repeat runs every 200 ms, whatever the wait before that tick
        // was.
        m_repeatTimer.setInterval(200);
        scrollBy(m_repeatDelta);
    });
    // This handle is what openMenuPopup gives to menu items as their listener. The message about a
    // freed item must clear m_openedItem, or releaseMenuItem would later work on a dead object.
    m_handle = KVWin::registerWindow(this, QStringLiteral("TFunNavigation"), QString(),
                                     [this](UINT message, WPARAM wParam, LPARAM) {
                                         if (message == KVMsg::MenuItemFreed && m_openedItem &&
                                             wParam == reinterpret_cast<WPARAM>(m_openedItem)) {
                                             log(QStringLiteral("菜单") + m_openedItem->Title() +
                                                 QStringLiteral("被释放!"));
                                             // The item is going: it is only forgotten.
                                             m_openedItem = nullptr;
                                         }
                                         return LRESULT(0);
                                     });
    createScrollButtons();
    applyContent(DefaultNavContent(m_config.ProgramFolder()));
    // Errors met while loading the default pictures should not show up as the tour's last error.
    m_lastError.clear();
}

TFunNavigation::~TFunNavigation()
{
    // The opened item still lists this window's handle as a listener, so it is released while the
    // handle is in use.
    releaseMenuItem();
    SetTarget(nullptr);
}

void TFunNavigation::recordError(const QString& text)
{
    m_lastError = text;
    log(text);
}

void TFunNavigation::log(const QString& text)
{
    GuideDebugLog(this, text);
}

// Null while no step is applied or the index is out of range, such as -1 after going back from the
// first step. The pointer leads into the configuration and is good until its steps are reloaded or
// cleared.
const TStepsCfg* TFunNavigation::CurrentStep() const
{
    const auto& steps = m_config.Steps();
    return m_hasStep && m_index >= 0 && size_t(m_index) < steps.size() ? &steps[size_t(m_index)]
                                                                       : nullptr;
}

// ---- Target window ----

void TFunNavigation::SetTarget(QWidget* target)
{
    // Start passes the current target in again, so the old filter and connection go first;
    // otherwise each start would add one more destroyed handler.
    if (m_target) {
        m_target->removeEventFilter(this);
        disconnect(m_target, &QObject::destroyed, this, nullptr);
    }
    m_target = target;
    if (!target)
        return;
    // Has to come before the overlay is shown: changing a window flag hides the widget.
    setOnDesktop(false);
    target->installEventFilter(this);
    // When this signal arrives the widget part of the target is already gone, so the pointer is
    // cleared before Stop runs.
    connect(target, &QObject::destroyed, this, [this] {
        m_target = nullptr;
        Stop();
    });
    // Owned by the target's window for the window system (kept above it), not as an object.
    if (QWindow* owner = target->window()->windowHandle()) {
        // winId() forces the native window into being; until then windowHandle() may be null.
        winId();
        windowHandle()->setTransientParent(owner);
    }
    // The overlay covers the target exactly, which is why positions relative to the target can be
    // used unchanged as positions in the overlay.
    setGeometry(QRect(target->mapToGlobal(QPoint(0, 0)), target->size()));
}

bool TFunNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // The event itself goes on to the target untouched. The overlay is moved from the
            // timer, once the target has finished handling its change.
            m_trackTimer.start();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the target's place and visibility; the timer runs again only on the next change.
void TFunNavigation::followTarget()
{
    if (m_onDesktop) {
        followDesktopIcon();
        return;
    }
    if (!m_target) {
        Stop();
        return;
    }
    if (!m_running)
        return;
    // Qt still reports the widgets of a minimised window as visible, so this needs its own test.
    // Hiding leaves m_running set, and the overlay returns on a later event that finds the target
    // visible.
    const bool minimised = m_target->window()->isMinimized();
    if (!m_target->isVisible() || minimised) {
        hide();
        return;
    }
    setGeometry(QRect(m_target->mapToGlobal(QPoint(0, 0)), m_target->size()));
    showOverlay();
    paintNow();
}

void TFunNavigation::showOverlay()
{
    if (m_onDesktop) {
        // Kept under every window by the window system; raising it would cover them.
        setGeometry(desktopWorkArea());
        show();
        return;
    }
    if (m_target)
        setGeometry(QRect(m_target->mapToGlobal(QPoint(0, 0)), m_target->size()));
    show();
    raise();
}

// ---- Desktop icons ----

void TFunNavigation::setOnDesktop(bool onDesktop)
{
    // Leaving early matters, because setting the window flag would hide an overlay that is already
    // in the right mode.
    if (onDesktop == m_onDesktop)
        return;
    m_onDesktop = onDesktop;
    m_trackTimer.setInterval(onDesktop ? DesktopIconTrackMs : TargetTrackMs);
    // A transient parent would keep the overlay above that window, against the stay-on-bottom flag
    // set below.
    if (onDesktop && windowHandle())
        windowHandle()->setTransientParent(nullptr);
    // On the desktop the overlay lies over the icons and under all windows.
    setWindowFlag(Qt::WindowStaysOnBottomHint, onDesktop);
}

QRect TFunNavigation::desktopIconRect(const QString& label) const
{
    const QRect bounds =
        g_services.desktopIcons ? g_services.desktopIcons->IconBounds(label) : QRect();
    if (bounds.isEmpty())
        return QRect();
    // Icon bounds are in screen coordinates and the highlight is not: with the overlay's corner at
    // (0, 40), an icon at (500, 300) lies at (500, 260).
    const QPoint origin = m_target ? m_target->mapToGlobal(QPoint(0, 0)) : geometry().topLeft();
    return bounds.translated(-origin);
}

// The tour's first step points at a desktop icon: no target window, the work area instead.
void TFunNavigation::startOnDesktop()
{
    resetSequence();
    SetTarget(nullptr);
    setOnDesktop(true);
    // Must precede locateStep, which measures the icon from the overlay's corner.
    setGeometry(desktopWorkArea());
    const TStepsCfg& first = m_config.Steps().front();
    if (!locateStep(first)) {
        log(QStringLiteral("无法获取桌面图标：") + first.DesktopIcoNav);
        return;
    }
    // The icon is located first, so the content's light area is aligned within the icon's
    // rectangle and not within the whole work area.
    if (!applyStep(0))
        return;
    m_running = true;
    showOverlay();
    invalidateLayout();
    paintNow();
    // Starts the watch; from here followDesktopIcon rearms the single-shot timer itself.
    m_trackTimer.start();
}

// Looks where the icon lies while nothing covers the message box's text; the look repeats
// for as long as the tour is on the desktop.
void TFunNavigation::followDesktopIcon()
{
    const TStepsCfg* step = CurrentStep();
    // The message area is relative to the overlay, while ShowsAt wants screen points.
    const QRect text = m_messageArea.translated(geometry().topLeft());
    const QList<QPoint> corners{text.topLeft(), text.topRight(), text.bottomLeft(),
                                text.bottomRight()};
    if (m_running && step && !step->DesktopIcoNav.isEmpty() && isVisible() &&
        g_services.desktopIcons && g_services.desktopIcons->ShowsAt(winId(), corners)) {
        const QRect icon = desktopIconRect(step->DesktopIcoNav);
        if (icon.isEmpty()) {
            log(QStringLiteral("获取桌面图标失败！"));
        } else if (icon != m_iconRect) {
            m_iconRect = icon;
            m_highlight = icon;
            invalidateLayout();
            showOverlay();
            paintNow();
        }
    }
    // Rearmed on every path, so the watch goes on while the icon is missing or the overlay is
    // covered. Stop ends it.
    m_trackTimer.start();
}

// Throws when there is no target, so callers of Start and ShowOn have to expect EFunNavigation.
void TFunNavigation::requireTarget() const
{
    if (!m_target)
        throw EFunNavigation(QStringLiteral("向导中未设置目标窗口"));
}

// ---- Guide files ----

bool TFunNavigation::parseConfig(const QString& folder, const QString& file)
{
    const bool loaded = m_config.parseConfig(folder, file);
    if (KVRuntime::gsDebug())
        prepareToolWindow();
    return loaded;
}

bool TFunNavigation::LoadSteps(const QString& folder, const QString& fileName, int& count)
{
    return m_config.LoadSteps(folder, fileName, count);
}

bool TFunNavigation::LoadStepsXml(const QString& xmlText, int& count)
{
    return m_config.LoadStepsXml(xmlText, count);
}

// ---- Step sequence ----

void TFunNavigation::resetSequence()
{
    // Back to the state before the first step; the loaded steps stay. Forgetting the applied form
    // makes applyStep build its buttons again even if the ID is the same. A button check set
    // before Start is dropped here and has to be set again afterwards.
    m_highlight = QRect();
    m_onButtonCheck = nullptr;
    m_hasStep = false;
    m_appliedForm.clear();
    m_lastError.clear();
    m_index = 0;
}

void TFunNavigation::Start()
{
    const auto& steps = m_config.Steps();
    if (steps.empty()) {
        recordError(QStringLiteral("没有步骤可以向导!"));
    } else if (!steps.front().DesktopIcoNav.isEmpty()) {
        startOnDesktop();
        return;
    }
    resetSequence();
    // resetSequence has just wiped the error recorded above, so an empty guide gets its message
    // here, where it lasts.
    if (steps.empty()) {
        recordError(QStringLiteral("未找到可展示的向导步骤"));
        Stop();
        return;
    }
    requireTarget();
    // Renews the link to the same target: it leaves desktop mode and takes the target's present
    // place and window.
    SetTarget(m_target);
    if (!applyStep(0)) {
        Stop();
        return;
    }
    (void)locateStep(steps.front());
    // A first step whose control is not found does not keep the tour from starting. locateStep has
    // recorded the error and left the highlight empty.
    m_running = true;
    showOverlay();
    // The overlay accepts no focus, so keys must go to the target.
    m_target->setFocus();
    invalidateLayout();
    paintNow();
}

void TFunNavigation::StartOn(QWidget* target)
{
    SetTarget(target);
    Start();
}

void TFunNavigation::NextStep()
{
    releaseMenuItem();
    m_lastError.clear();
    if (const TStepsCfg* step = CurrentStep()) {
        // A copy, because the click below runs handlers and pending events that may end the tour
        // and clear the stored steps.
        const TStepsCfg left = *step;
        m_config.WriteHistory(left);
        // This click belongs to the step being left, so it must come before the index moves and
        // the highlight is replaced.
        if (left.ExecuteTime == EWhenNext)
            ClickHighlight();
    }
    ++m_index;
    // Here the click goes to the new step: ClickHighlight uses the highlight that showIndexedStep
    // has just located.
    if (const TStepsCfg* step = showIndexedStep(); step && step->ExecuteTime == EBeforeShow)
        ClickHighlight();
}

void TFunNavigation::PriorStep()
{
    releaseMenuItem();
    m_lastError.clear();
    // Going back writes no history and clicks nothing. From the first step the index becomes -1,
    // which ends the tour.
    --m_index;
    (void)showIndexedStep();
}

// Shows the step at the index; past either end, or when the step is broken, the tour ends.
const TStepsCfg* TFunNavigation::showIndexedStep()
{
    const auto& steps = m_config.Steps();
    if (m_index < 0 || size_t(m_index) >= steps.size()) {
        Stop();
        return nullptr;
    }
    const TStepsCfg& step = steps[size_t(m_index)];
    if (!applyStep(m_index)) {
        // The text is put together before Stop, which clears the configuration that `step` refers
        // to. Being recorded last, it replaces the more detailed error of applyStep, which remains
        // in the log.
        recordError(QStringLiteral("步骤ID=") + step.ID +
                    QStringLiteral("配置有错误！当前向导已终止！"));
        Stop();
        return nullptr;
    }
    showStep(step);
    return &step;
}

void TFunNavigation::Stop()
{
    // Timers stop first, so no tick can bring the overlay back. The configuration is cleared last,
    // and after that pointers from CurrentStep are no longer good. m_target is kept.
    m_trackTimer.stop();
    m_repeatTimer.stop();
    m_dragging = false;
    releaseMenuItem();
    if (g_services.desktopIcons)
        g_services.desktopIcons->Forget();
    hide();
    setOnDesktop(false);
    m_highlight = QRect();
    m_running = false;
    m_onButtonCheck = nullptr;
    m_hasStep = false;
    m_config.Clear();
}

// Shows the overlay without applying a step, with whatever content and buttons are set at the
// moment. A null control stands for the main window; if there is none either, requireTarget
// throws.
void TFunNavigation::ShowOn(QWidget* control)
{
    SetTarget(control ? control : applicationMainForm());
    requireTarget();
    m_appliedForm.clear();
    m_lastError.clear();
    m_index = 0;
    m_config.ClearGuideID();
    m_running = true;
    showOverlay();
    m_target->setFocus();
    invalidateLayout();
    paintNow();
}

// The index must be valid; callers check it. m_hasStep is true again only at the end, so after a
// failure CurrentStep gives null.
bool TFunNavigation::applyStep(int index)
{
    m_hasStep = false;
    invalidateLayout();
    const TStepsCfg& step = m_config.Steps()[size_t(index)];
    // A form is applied only when it changes: if steps 1 and 2 use form A and step 3 uses B,
    // buttons are built at steps 1 and 3. The step's content then goes on top of the form's.
    if (step.FormID != m_appliedForm) {
        const TFaceConfig* form = m_config.FindForm(step.FormID);
        if (!form) {
            recordError(QStringLiteral("步骤ID=") + step.ID + QStringLiteral("未找到对应的FormID"));
            return false;
        }
        applyForm(*form);
    }
    applyContent(step.Content);
    m_index = index;
    m_hasStep = true;
    return true;
}

void TFunNavigation::applyForm(const TFaceConfig& form)
{
    ClearButtons();
    applyContent(form.Content);
    // A button whose picture could not be had is left out altogether.
    for (const TButtonState& button : form.Buttons)
        if (TButtonState copy = buttonFrom(button); !copy.Picture.isNull())
            m_buttons.push_back(std::move(copy));
    m_appliedForm = form.ID;
}

void TFunNavigation::applyContent(const TContentCfg& content)
{
    // An element is replaced only if its picture file exists, and then picture and parameters
    // change together. Otherwise both stay as the form or an earlier step left them, so steps need
    // name only what differs.
    const auto usable = [this](const QString& image) {
        return !image.trimmed().isEmpty() &&
               QFileInfo::exists(GetExistsFullImagePath(m_config.ProgramFolder(), image));
    };
    if (usable(content.MaskImage)) {
        m_content.MaskImage = content.MaskImage;
        m_content.Mask = content.Mask;
    }
    if (usable(content.HighLightImage)) {
        m_content.HighLightImage = content.HighLightImage;
        m_content.HighLight = content.HighLight;
    }
    if (usable(content.PointerImage)) {
        m_content.PointerImage = content.PointerImage;
        m_content.Pointer = content.Pointer;
    }
    if (usable(content.MessageBoxImage)) {
        m_content.MessageBoxImage = content.MessageBoxImage;
        m_content.Message = content.Message;
    }
    // Title and scroll bar have no picture to decide by, so each content replaces them.
    m_content.Title = content.Title;
    m_content.ScrollBar = content.ScrollBar;
    placeLightArea(m_content.HighLight);
    loadPicture(m_mask, m_content.MaskImage, "BackGroundImg");
    loadPicture(m_highlightPicture, m_content.HighLightImage, "HightLigtBox");
    loadPicture(m_pointer, m_content.PointerImage, "Pointer");
    loadPicture(m_messageBox, m_content.MessageBoxImage, "MsgBox");
}

// A picture is read again only when its file name changed; a missing file keeps the old one.
void TFunNavigation::loadPicture(Picture& picture, const QString& file, const char* element)
{
    if (file == picture.file)
        return;
    const QString path = GetExistsFullImagePath(m_config.ProgramFolder(), file);
    QImage image;
    if (!QFileInfo::exists(path) || !image.load(path)) {
        recordError(QStringLiteral("向导:") + QLatin1String(element) + QStringLiteral("图片") +
                    file + QStringLiteral("不存在"));
        return;
    }
    // The name is stored only after a successful load, so a missing file is tried again the next
    // time.
    picture.file = file;
    // ARGB32 gives one non-premultiplied QRgb per pixel, which the colour key comparison in
    // PunchHole needs.
    picture.image = image.convertToFormat(QImage::Format_ARGB32);
    // Set explicitly, so the stretching insets do not depend on the conversion keeping the
    // picture's texts.
    picture.image.setText(QStringLiteral("TextArea"), image.text(QStringLiteral("TextArea")));
}

void TFunNavigation::showStep(const TStepsCfg& step)
{
    (void)locateStep(step);
    paintNow();
}

// ---- Targets ----

QWidget* TFunNavigation::findStepControl(const TStepsCfg& step)
{
    return FindNavControl(step.FindPath);
}

QWidget* TFunNavigationEx::findStepControl(const TStepsCfg& step)
{
    // For an agent step the control comes by number and the path is ignored.
    if (GetFuncParamsValue(step.ShowParams, QStringLiteral("IsAgent")) == u"1")
        return LiveWidgetByNumber(GetFuncParamsValue(step.ShowParams, QStringLiteral("AgentForm")));
    const TNavCheckParamsEvent check = m_onCheckParams;
    // The check receives the step's parameters and not the widget found, so its answer concerns
    // the step as a whole. Without a check each match is accepted.
    return FindNavControl(step.FindPath,
                          [&](QWidget*) { return !check || check(step.ShowParams); });
}

bool TFunNavigation::locateStep(const TStepsCfg& step)
{
    // Sets title and message, then looks for a desktop icon, a control and a menu item in that
    // order. Each failure records an error and returns false with an empty highlight, and the
    // texts are shown all the same.
    m_highlight = QRect();
    SetTitle(step.Title);
    SetMessage(step.Message);
    // Otherwise a step without a path would look for its menu item in the previous step's control.
    m_foundControl = nullptr;
    if (!step.DesktopIcoNav.isEmpty()) {
        m_iconRect = desktopIconRect(step.DesktopIcoNav);
        if (m_iconRect.isEmpty()) {
            recordError(QStringLiteral("图标\"") + step.DesktopIcoNav +
                        QStringLiteral("\"导航失败！"));
            return false;
        }
        m_highlight = m_iconRect;
        return true;
    }
    if (!step.FindPath.isEmpty()) {
        QWidget* control = findStepControl(step);
        if (!control) {
            recordError(QStringLiteral("步骤:") + step.ID + QStringLiteral(" 无法按路径：") +
                        step.FindPath + QStringLiteral(" 找到对应控件！"));
            return false;
        }
        HighlightControl(control);
    }
    // The step's own highlight parameters count here even if its picture was missing and
    // applyContent kept earlier ones.
    m_content.HighLight = step.Content.HighLight;
    if (!m_foundControl || step.MenuPath.isEmpty()) {
        placeLightArea(step.Content.HighLight);
        return true;
    }
    QString error;
    const QRect item =
        NavMenuItemRect(m_foundControl, step.MenuPath, error,
                        [this](f_MenuBar::TQzMenuItem* top) { return openMenuPopup(top); });
    if (item.left() < item.right()) {
        // The rectangle is relative to the menu bar and is brought to the target by way of the
        // screen. A bar at (100, 50) with an item at (10, 4) gives (110, 54), and (111, 55) after
        // the shift that HighlightControl uses too.
        const QPoint onTarget =
            m_target ? m_target->mapFromGlobal(m_foundControl->mapToGlobal(item.topLeft()))
                     : m_foundControl->mapToGlobal(item.topLeft());
        m_highlight = QRect(onTarget + QPoint(1, 1), item.size());
        return true;
    }
    // Each record replaces the last, so the reason from the menu search survives in the log and
    // the message below is what m_lastError holds.
    if (!error.isEmpty())
        recordError(error);
    recordError(QStringLiteral("步骤:") + step.ID + QStringLiteral(" 按菜单路径：") +
                step.MenuPath + QStringLiteral("找到了一个无效区域!"));
    m_highlight = QRect();
    return false;
}

bool TFunNavigation::openMenuPopup(f_MenuBar::TQzMenuItem* topItem)
{
    if (!OpenNavMenuPopup(topItem))
        return false;
    // The item already has this listener; adding it again or releasing it would close the popup or
    // double the messages.
    if (topItem == m_openedItem)
        return true;
    releaseMenuItem();
    m_openedItem = topItem;
    topItem->AddListener(m_handle);
    return true;
}

void TFunNavigation::releaseMenuItem()
{
    // The member is emptied first, so a message or a nested call arriving while the popup closes
    // finds nothing left to release.
    f_MenuBar::TQzMenuItem* item = std::exchange(m_openedItem, nullptr);
    if (!item)
        return;
    item->RemoveListener(m_handle);
    if (f_MenuBar::TQzMenus* level = item->SubMenus()) {
        if (f_MenuBar::TPopupPanel* panel = level->PopupPanel())
            panel->SetModal(true); // a modal panel is one that hides
        level->HidePopup();
    }
}

void TFunNavigation::HighlightControl(QWidget* control)
{
    if (!control)
        return;
    const QPoint global = control->mapToGlobal(QPoint(0, 0));
    const QPoint origin = m_target ? m_target->mapFromGlobal(global) : global;
    // Shifted by one pixel right and down, the size unchanged: a 120 x 30 control at (200, 80)
    // gives (201, 81, 120, 30). Without a target the position is the screen's.
    m_highlight = QRect(origin.x() + 1, origin.y() + 1, control->width(), control->height());
    m_foundControl = control;
}

void TFunNavigation::SetHighlightRect(int x, int y, int width, int height)
{
    m_highlight = QRect(x + 1, y + 1, width, height);
}

bool TFunNavigation::HighlightByPath(const QString& findPath)
{
    // Searches by name alone, without the parameter check of a step. If nothing is found the
    // former highlight stays.
    QWidget* control = FindNavControl(findPath);
    if (control)
        HighlightControl(control);
    return control != nullptr;
}

void TFunNavigation::placeLightArea(const TParamsCfg& highlight)
{
    SetHighlightArea(highlight.X, highlight.Y, highlight.Width, highlight.Height,
                     highlight.VerAlign, highlight.HorAlign);
}

void TFunNavigation::SetHighlightArea(int x, int y, int width, int height, quint8 verAlign,
                                      quint8 horAlign)
{
    // A size of zero means the content defines no light area; the highlight stays on the control.
    if (width <= 0 || height <= 0)
        return;
    QRect container = m_highlight;
    // With a highlight in place the area is aligned inside it; without one, in the whole target,
    // or in the overlay if there is no target.
    if (m_highlight.width() <= 0 && m_highlight.height() <= 0)
        container = QRect(QPoint(0, 0), m_target ? m_target->size() : size());
    m_highlight = AlignedIn(container, QSize(width, height), verAlign, horAlign, x, y);
}

void TFunNavigation::ClickHighlight()
{
    // On the desktop there is no target, so icons are not clicked.
    if (!m_target || !!m_highlight.isEmpty())
        return;
    // A click delivered to the control; the operator's mouse pointer is never moved.
    const QPoint centre =
        m_highlight.topLeft() + QPoint(m_highlight.width() / 2, m_highlight.height() / 2);
    // childAt takes positions relative to the target, as the highlight is. For (101, 51, 80, 20)
    // the centre is (141, 61). Null means a bare spot, and the target gets the click.
    QWidget* under = m_target->childAt(centre);
    if (!under)
        under = m_target;
    const QPointF local = under->mapFrom(m_target.data(), centre);
    const QPointF global = under->mapToGlobal(local);
    under->setFocus();
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(under, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(under, &release);
    // Lets work queued by the click, such as opening a page, take place before the next step looks
    // for its control. Other handlers run here too and may change the tour.
    QCoreApplication::processEvents();
}

void TFunNavigation::GetControlAtCursor(QString& classPath, QString& findPath, QString& menuPath,
                                        QString& namePath)
{
    const TNavControlPaths paths = NavControlPathsAt(QCursor::pos());
    classPath = paths.ClassPath;
    findPath = paths.FindPath;
    menuPath = paths.MenuPath;
    namePath = paths.NamePath;
}

// ---- Content set by the host ----

void TFunNavigation::SetTitle(const QString& title)
{
    if (title != m_title) {
        m_title = title;
        invalidateLayout();
    }
}

void TFunNavigation::SetMessage(const QString& message)
{
    if (message != m_message) {
        m_message = message;
        invalidateLayout();
    }
}

bool TFunNavigation::SetMaskLayer(const QString& imageFile, const TNavParams& params)
{
    return setElement(imageFile, params, m_content.MaskImage, m_content.Mask);
}

bool TFunNavigation::SetPointer(const QString& imageFile, const TNavParams& params)
{
    return setElement(imageFile, params, m_content.PointerImage, m_content.Pointer);
}

bool TFunNavigation::SetMessageBox(const QString& imageFile, const TNavParams& params)
{
    return setElement(imageFile, params, m_content.MessageBoxImage, m_content.Message);
}

bool TFunNavigation::SetHighLight(const QString& imageFile, const TNavParams& params)
{
    return setElement(imageFile, params, m_content.HighLightImage, m_content.HighLight);
}

// The picture is taken only when its file exists; it is loaded with the next step's content.
bool TFunNavigation::setElement(const QString& imageFile, const TNavParams& params, QString& image,
                                TParamsCfg& config)
{
    // The parameters are taken even if the picture is missing, unlike in applyContent. The file
    // name is tested as given, without the program folder.
    copyParams(params, config);
    if (QFileInfo::exists(imageFile))
        image = imageFile;
    return true;
}

bool TFunNavigation::SetTitleParams(const TNavParams& params)
{
    copyParams(params, m_content.Title);
    return true;
}

// ---- Button actions ----

void TFunNavigation::runAction(TButtonState& button)
{
    // Copied because NextStep, PriorStep and Stop may replace the button list that `button`
    // belongs to.
    const QString action = button.Action;
    const QString caption = button.Caption;
    if (action == NavActions::Next || action == NavActions::Start) {
        NextStep();
    } else if (action == NavActions::PreView) {
        PriorStep();
    } else if (action == NavActions::Finished || action == NavActions::FinishedAndCloseApp) {
        // History has to be written before Stop clears the configuration.
        m_config.WriteHistoryAll();
        // The guarded pointer turns null should the window go away during Stop.
        QPointer<QWidget> target = m_target;
        Stop();
        if (action == NavActions::FinishedAndCloseApp) {
            // The host's own way of closing comes first, then the main window, and the target's
            // window last.
            if (g_services.closeApplication) {
                g_services.closeApplication(target);
            } else if (QWidget* main = applicationMainForm()) {
                main->close();
            } else if (target) {
                target->window()->close();
            }
        }
    } else if (action == NavActions::Close) {
        Stop();
    } else if (action == NavActions::OpenWeb) {
        const TStepsCfg* step = CurrentStep();
        QString url = step ? step->URL : QString();
        if (m_onOpenUrl) {
            QString replaced;
            m_onOpenUrl(this, url, replaced);
            // An empty answer keeps the step's address, so a handler may just watch. The tour
            // stays on its step.
            if (!replaced.isEmpty())
                url = replaced;
        }
        if (g_services.openUrl)
            g_services.openUrl(url, QStringLiteral("OpenMode=2;HideToolBar=0"));
    } else {
        QString text;
        // A handler on the button itself takes precedence over the general one; only one of them
        // runs.
        if (button.OnClick)
            button.OnClick(this, action, caption, text);
        else if (m_onAction)
            m_onAction(this, action, caption, text);
        update();
    }
}

// ---- Diagnostics ----

void TFunNavigation::prepareToolWindow()
{
    // The callbacks capture this tour, so they must not be called once it is gone.
    TGuideToolWindow::Prepare(this, {[this] { reloadGuide(); }, [this] { deleteHistoryFile(); },
                                     [this] { runFinder(); }});
}

void TFunNavigation::runFinder()
{
    // The cursor is read first, before the tool window shows and could lie under it.
    const TNavControlPaths paths = NavControlPathsAt(QCursor::pos());
    prepareToolWindow();
    TGuideToolWindow::Instance()->ShowPaths(paths);
}

void TFunNavigation::reloadGuide()
{
    // Kept as a copy, since parsing may replace the name held by the configuration.
    const QString file = m_config.GuideFile();
    if (file.isEmpty()) {
        log(QStringLiteral("当前没有可加载的向导文件"));
        return;
    }
    if (m_config.parseConfig(m_config.GuideFolder(), file))
        log(QStringLiteral("引导配置文件：") + file + QStringLiteral("已重新加载"));
    // Goes back to the first step, also when parsing failed; if no steps are loaded then, Start
    // records the error and stops.
    if (m_target)
        Start();
}

void TFunNavigation::deleteHistoryFile()
{
    const QString file = m_config.HistoryFile();
    // A history file that does not exist is reported like one that could not be removed.
    if (QFile::exists(file) && QFile::remove(file))
        log(QStringLiteral("已清除历史文件:") + file);
    else
        log(QStringLiteral("当前历史文件为:[") + file + QStringLiteral("] 清除失败！"));
}
