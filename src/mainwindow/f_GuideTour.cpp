#include "mainwindow/f_GuideTour.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_GuideDiagnostics.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>

namespace {

TFunNavigationServices g_services;

const int PageUp = 0;
const int PageDown = 1;
const int PagePos = 2;
const int ScrollButtonCount = 3;

// The part of a picture that stretches: the insets named by its "TextArea" text
// ("left,top,right,bottom"), else the whole picture.
QMargins textAreaInsets(const QImage& image)
{
    const QStringList parts = image.text(QStringLiteral("TextArea")).split(u',');
    if (parts.size() != 4)
        return {};
    return QMargins(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(),
                    parts.at(3).toInt());
}

QSize textAreaSize(const QImage& image)
{
    return image.isNull() ? QSize() : image.size().shrunkBy(textAreaInsets(image));
}

// The picture resized so that its text area takes `textSize`; the border keeps its size.
QImage nineGridResized(const QImage& image, QSize textSize)
{
    if (image.isNull() || textSize.width() <= 0 || textSize.height() <= 0)
        return {};
    const QMargins m = textAreaInsets(image);
    const QSize out(m.left() + textSize.width() + m.right(),
                    m.top() + textSize.height() + m.bottom());
    QImage result(out, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int sx[4] = {0, m.left(), image.width() - m.right(), image.width()};
    const int sy[4] = {0, m.top(), image.height() - m.bottom(), image.height()};
    const int dx[4] = {0, m.left(), out.width() - m.right(), out.width()};
    const int dy[4] = {0, m.top(), out.height() - m.bottom(), out.height()};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRect source(QPoint(sx[column], sy[row]),
                               QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect target(QPoint(dx[column], dy[row]),
                               QPoint(dx[column + 1] - 1, dy[row + 1] - 1));
            if (source.isValid() && target.isValid())
                painter.drawImage(target, image, source);
        }
    return result;
}

QRgb rgbOfColorKey(int colorKey)
{
    return qRgb(colorKey & 0xFF, (colorKey >> 8) & 0xFF, (colorKey >> 16) & 0xFF);
}

// The see-through part of the highlight picture, where it is opaque in the key colour, gets
// the highlight's alpha, both in the picture and in the mask under it.
void punchHole(QImage& highlight, QImage& mask, QPoint at, int colorKey, int alpha)
{
    const QRgb key = rgbOfColorKey(colorKey);
    for (int y = 0; y < highlight.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(highlight.scanLine(y));
        const int maskY = at.y() + y;
        for (int x = 0; x < highlight.width(); ++x) {
            if (qAlpha(line[x]) != 255 || (line[x] & 0xFFFFFF) != (key & 0xFFFFFF))
                continue;
            line[x] = qRgba(qRed(key), qGreen(key), qBlue(key), alpha);
            const int maskX = at.x() + x;
            if (maskX >= 0 && maskY >= 0 && maskX < mask.width() && maskY < mask.height())
                mask.setPixel(maskX, maskY, line[x]);
        }
    }
}

QFont fontOf(const TNavFont& navFont)
{
    QFont font(navFont.FontName);
    font.setPointSize(navFont.FontSize > 0 ? navFont.FontSize : 12);
    return font;
}

int lineHeightOf(const QFont& font)
{
    return QFontMetrics(font).boundingRect(QStringLiteral("ABCabc中文")).height();
}

QStringList wrapped(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength());
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines << QString();
    }
    return lines;
}

void drawLines(QPainter& painter, const QStringList& lines, const QRect& area,
               const TNavFont& navFont, quint8 verAlign, quint8 horAlign)
{
    if (lines.isEmpty() || area.isEmpty())
        return;
    const QFont font = fontOf(navFont);
    const QFontMetrics metrics(font);
    const int height = metrics.height();
    const int block = height * int(lines.size());
    int y = area.top();
    if (verAlign == VAMid)
        y += (area.height() - block) / 2;
    else if (verAlign == VABottom)
        y += area.height() - block;
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(navFont.FontColor));
    for (const QString& line : lines) {
        const int width = metrics.horizontalAdvance(line);
        int x = area.left();
        if (horAlign == HAMid)
            x += (area.width() - width) / 2;
        else if (horAlign == HARight)
            x += area.width() - width;
        painter.drawText(x, y + metrics.ascent(), line);
        y += height;
    }
}

bool isLit(const QRect& highlight)
{
    return highlight.width() > 0 && highlight.height() > 0;
}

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
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { deleteLater(); });
    m_config.SetStepResolver([this](const TStepsCfg& step) {
        if (step.FindPath.isEmpty())
            return true;
        QWidget* control = findStepControl(step);
        if (!control || step.MenuPath.isEmpty())
            return control != nullptr;
        QString error;
        const QRect rect = NavMenuItemRect(control, step.MenuPath, error);
        return rect.left() < rect.right();
    });
    m_trackTimer.setSingleShot(true);
    m_trackTimer.setInterval(50);
    connect(&m_trackTimer, &QTimer::timeout, this, [this] { followTarget(); });
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] {
        m_repeatTimer.setInterval(200);
        scrollBy(m_repeatDelta);
    });
    createScrollButtons();
    applyContent(DefaultNavContent(m_config.ProgramFolder()));
    m_lastError.clear();
}

TFunNavigation::~TFunNavigation()
{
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

const TStepsCfg* TFunNavigation::CurrentStep() const
{
    const auto& steps = m_config.Steps();
    return m_hasStep && m_index >= 0 && size_t(m_index) < steps.size() ? &steps[size_t(m_index)]
                                                                       : nullptr;
}

// ---- Target window ----

void TFunNavigation::SetTarget(QWidget* target)
{
    if (m_target) {
        m_target->removeEventFilter(this);
        disconnect(m_target, &QObject::destroyed, this, nullptr);
    }
    m_target = target;
    if (!target)
        return;
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] {
        m_target = nullptr;
        Stop();
    });
    // Owned by the target's window for the window system (kept above it), not as an object.
    if (QWindow* owner = target->window()->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(owner);
    }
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
    if (!m_target) {
        Stop();
        return;
    }
    if (!m_running)
        return;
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
    if (m_target)
        setGeometry(QRect(m_target->mapToGlobal(QPoint(0, 0)), m_target->size()));
    show();
    raise();
}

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
        // This desktop offers no list of its icons to point at.
        resetSequence();
        SetTarget(nullptr);
        log(QStringLiteral("无法获取桌面图标：") + steps.front().DesktopIcoNav);
        return;
    }
    resetSequence();
    if (steps.empty()) {
        recordError(QStringLiteral("未找到可展示的向导步骤"));
        Stop();
        return;
    }
    requireTarget();
    SetTarget(m_target);
    if (!applyStep(0)) {
        Stop();
        return;
    }
    (void)locateStep(steps.front());
    m_running = true;
    showOverlay();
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
    m_lastError.clear();
    if (const TStepsCfg* step = CurrentStep()) {
        const TStepsCfg left = *step;
        m_config.WriteHistory(left);
        if (left.ExecuteTime == EWhenNext)
            ClickHighlight();
    }
    ++m_index;
    if (const TStepsCfg* step = showIndexedStep(); step && step->ExecuteTime == EBeforeShow)
        ClickHighlight();
}

void TFunNavigation::PriorStep()
{
    m_lastError.clear();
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
    m_trackTimer.stop();
    m_repeatTimer.stop();
    m_dragging = false;
    hide();
    m_highlight = QRect();
    m_running = false;
    m_onButtonCheck = nullptr;
    m_hasStep = false;
    m_config.Clear();
}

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

bool TFunNavigation::applyStep(int index)
{
    m_hasStep = false;
    invalidateLayout();
    const TStepsCfg& step = m_config.Steps()[size_t(index)];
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
    for (const TButtonState& button : form.Buttons)
        if (TButtonState copy = buttonFrom(button); !copy.Picture.isNull())
            m_buttons.push_back(std::move(copy));
    m_appliedForm = form.ID;
}

void TFunNavigation::applyContent(const TContentCfg& content)
{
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
    picture.file = file;
    picture.image = image.convertToFormat(QImage::Format_ARGB32);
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
    if (GetFuncParamsValue(step.ShowParams, QStringLiteral("IsAgent")) == u"1")
        return LiveWidgetByNumber(GetFuncParamsValue(step.ShowParams, QStringLiteral("AgentForm")));
    const TNavCheckParamsEvent check = m_onCheckParams;
    return FindNavControl(step.FindPath,
                          [&](QWidget*) { return !check || check(step.ShowParams); });
}

bool TFunNavigation::locateStep(const TStepsCfg& step)
{
    m_highlight = QRect();
    SetTitle(step.Title);
    SetMessage(step.Message);
    m_foundControl = nullptr;
    if (!step.DesktopIcoNav.isEmpty()) {
        // This desktop offers no list of its icons to point at.
        recordError(QStringLiteral("图标\"") + step.DesktopIcoNav + QStringLiteral("\"导航失败！"));
        return false;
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
    m_content.HighLight = step.Content.HighLight;
    if (!m_foundControl || step.MenuPath.isEmpty()) {
        placeLightArea(step.Content.HighLight);
        return true;
    }
    QString error;
    const QRect item = NavMenuItemRect(m_foundControl, step.MenuPath, error);
    if (item.left() < item.right()) {
        const QPoint onTarget =
            m_target ? m_target->mapFromGlobal(m_foundControl->mapToGlobal(item.topLeft()))
                     : m_foundControl->mapToGlobal(item.topLeft());
        m_highlight = QRect(onTarget + QPoint(1, 1), item.size());
        return true;
    }
    if (!error.isEmpty())
        recordError(error);
    recordError(QStringLiteral("步骤:") + step.ID + QStringLiteral(" 按菜单路径：") +
                step.MenuPath + QStringLiteral("找到了一个无效区域!"));
    m_highlight = QRect();
    return false;
}

void TFunNavigation::HighlightControl(QWidget* control)
{
    if (!control)
        return;
    const QPoint global = control->mapToGlobal(QPoint(0, 0));
    const QPoint origin = m_target ? m_target->mapFromGlobal(global) : global;
    m_highlight = QRect(origin.x() + 1, origin.y() + 1, control->width(), control->height());
    m_foundControl = control;
}

void TFunNavigation::SetHighlightRect(int x, int y, int width, int height)
{
    m_highlight = QRect(x + 1, y + 1, width, height);
}

bool TFunNavigation::HighlightByPath(const QString& findPath)
{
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
    if (width <= 0 || height <= 0)
        return;
    QRect container = m_highlight;
    if (m_highlight.width() <= 0 && m_highlight.height() <= 0)
        container = QRect(QPoint(0, 0), m_target ? m_target->size() : size());
    m_highlight = AlignedIn(container, QSize(width, height), verAlign, horAlign, x, y);
}

void TFunNavigation::ClickHighlight()
{
    if (!m_target || !isLit(m_highlight))
        return;
    // A click delivered to the control; the operator's mouse pointer is never moved.
    const QPoint centre =
        m_highlight.topLeft() + QPoint(m_highlight.width() / 2, m_highlight.height() / 2);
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

TButtonState TFunNavigation::buttonFrom(TButtonState button) const
{
    const QString folder = m_config.ProgramFolder();
    const QString image = button.Image.trimmed().isEmpty()
                              ? folder + QStringLiteral("Guide/Image/button.png")
                              : GetExistsFullImagePath(folder, button.Image);
    button.Picture = QImage(image).convertToFormat(QImage::Format_ARGB32);
    button.FrameWidth = button.Picture.width();
    button.FrameHeight = button.Picture.height() / 3;
    if (button.Layout.Width == 0)
        button.Layout.Width = button.FrameWidth;
    if (button.Layout.Height == 0)
        button.Layout.Height = button.FrameHeight;
    if (button.Layout.Font.FontSize <= 0)
        button.Layout.Font.FontSize = m_content.Message.Font.FontSize;
    button.State = BSNormal;
    return button;
}

bool TFunNavigation::AddButton(const TNavButtonDesc& desc)
{
    TButtonState button;
    button.Action = desc.Action;
    button.Caption = desc.Caption;
    button.Container = desc.Container;
    button.Layout.VerAlign = desc.VerAlign;
    button.Layout.HorAlign = desc.HorAlign;
    button.Layout.X = desc.X;
    button.Layout.Y = desc.Y;
    button.Layout.Width = desc.Width;
    button.Layout.Height = desc.Height;
    button.Layout.Font = desc.Font;
    button.Image = desc.Image;
    button.OnClick = desc.OnClick;
    button = buttonFrom(std::move(button));
    if (button.Picture.isNull())
        return false;
    m_buttons.push_back(std::move(button));
    return true;
}

void TFunNavigation::ClearButtons()
{
    m_buttons.resize(ScrollButtonCount);
    m_hovered = -1;
}

void TFunNavigation::createScrollButtons()
{
    const QString images = m_config.ProgramFolder() + QStringLiteral("Guide/Image/");
    const char* const names[ScrollButtonCount] = {"PageUp", "PageDown", "PagePos"};
    for (int i = 0; i < ScrollButtonCount; ++i) {
        TButtonState button;
        button.Action = QLatin1String(names[i]);
        button.IsScrollButton = true;
        button.Image = images + (i == PagePos ? QStringLiteral("scrollMid.png")
                                              : QStringLiteral("scrollBtn.png"));
        button.Angle = i == PageDown ? 180 : 0;
        button.Picture = QImage(button.Image).convertToFormat(QImage::Format_ARGB32);
        button.FrameWidth = button.Picture.width();
        button.FrameHeight = button.Picture.height() / 3;
        button.OnCheckVisible = [this] { return m_visibleLines < TotalLines(); };
        m_buttons.push_back(std::move(button));
    }
}

bool TFunNavigation::ButtonShown(const TButtonState& button) const
{
    if (button.Picture.isNull() || button.FrameWidth <= 0 || button.FrameHeight <= 0)
        return false;
    if (button.IsScrollButton)
        return button.OnCheckVisible && button.OnCheckVisible();
    if (button.Action == NavActions::PreView && m_index == 0)
        return false;
    QString caption = button.Caption;
    return !m_onButtonCheck || m_onButtonCheck(button.Action, caption);
}

// ---- Layout and painting ----

void TFunNavigation::invalidateLayout()
{
    m_layoutDirty = true;
}

void TFunNavigation::Refresh()
{
    invalidateLayout();
    paintNow();
}

void TFunNavigation::paintNow()
{
    if (isVisible())
        update();
}

void TFunNavigation::layoutMessage()
{
    QRect area = m_messageArea;
    if (!m_title.isEmpty()) {
        m_titleArea = MovedEdges(area, m_content.Title.ExtendRect);
        const QFont titleFont = fontOf(m_content.Title.Font);
        m_titleLines = wrapped(m_title, titleFont, m_titleArea.width());
        m_titleArea.setHeight(int(m_titleLines.size()) * QFontMetrics(titleFont).height());
        area.setTop(m_titleArea.bottom() + 2);
    } else {
        m_titleLines.clear();
        m_titleArea = QRect();
    }
    m_messageArea = MovedEdges(area, m_content.Message.ExtendRect);
    const QFont messageFont = fontOf(m_content.Message.Font);
    m_messageLines = m_message.isEmpty() ? QStringList()
                                         : wrapped(m_message, messageFont, m_messageArea.width());
    m_messageLineHeight = lineHeightOf(messageFont);
    m_visibleLines =
        VisibleLineCount(int(m_messageLines.size()), m_messageLineHeight, m_messageArea.height());
    m_firstLine = 0;
    m_layoutDirty = false;
}

void TFunNavigation::placeButtons()
{
    // The scroll buttons at the right edge of the message area.
    const QRect scroll = MovedEdges(m_messageArea, m_content.ScrollBar.ExtendRect);
    TButtonState& up = m_buttons[PageUp];
    TButtonState& down = m_buttons[PageDown];
    TButtonState& thumb = m_buttons[PagePos];
    up.X = scroll.right() - up.FrameWidth;
    up.Y = scroll.top();
    down.X = up.X;
    down.Y = scroll.bottom() - down.FrameHeight;
    thumb.X = down.X + (down.FrameWidth - thumb.FrameWidth) / 2;
    m_thumbMin = up.Y + up.FrameHeight + 1;
    m_thumbMax = down.Y - thumb.FrameHeight - 1;
    if (!m_dragging)
        thumb.Y = ThumbYForLine(m_firstLine, TotalLines(), m_thumbMin, m_thumbMax);
    for (TButtonState& button : m_buttons) {
        button.Width = button.IsScrollButton ? button.FrameWidth : button.Layout.Width;
        button.Height = button.IsScrollButton ? button.FrameHeight : button.Layout.Height;
    }

    const QSize target = m_target ? m_target->size() : size();
    for (size_t i = ScrollButtonCount; i < m_buttons.size(); ++i) {
        TButtonState& button = m_buttons[i];
        QRect container(QPoint(0, 0), target);
        if (button.Container == RCMsgBox)
            container = m_boxRect;
        else if (button.Container == RCMsgArea)
            container = m_messageArea;
        const QRect placed =
            AlignedIn(container, QSize(button.Width, button.Height), button.Layout.VerAlign,
                      button.Layout.HorAlign, button.Layout.X, button.Layout.Y);
        button.X = placed.x();
        button.Y = placed.y();
    }
}

QImage TFunNavigation::RenderOverlay()
{
    const QSize target = m_target ? m_target->size() : size();
    QImage frame(target, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    if (target.isEmpty())
        return frame;
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const bool lit = isLit(m_highlight);

    // The highlight picture: its text area becomes the highlight moved by its ExtendRect.
    const QRect lightText = MovedEdges(m_highlight, m_content.HighLight.ExtendRect);
    QImage light = lit ? nineGridResized(m_highlightPicture.image, lightText.size()) : QImage();
    const QMargins lightInsets = textAreaInsets(m_highlightPicture.image);
    const QPoint lightAt = lightText.topLeft() - QPoint(lightInsets.left(), lightInsets.top());

    if (!m_mask.image.isNull()) {
        QImage mask = m_mask.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
        if (!light.isNull())
            punchHole(light, mask, lightAt, m_content.HighLight.ColorKey,
                      m_content.HighLight.AlphaBlend);
        painter.setOpacity(m_content.Mask.AlphaBlend / 255.0);
        painter.drawImage(0, 0, mask);
        painter.setOpacity(1.0);
    }
    if (!light.isNull() && m_content.HighLight.Visible) {
        painter.drawImage(lightAt, light);
        if (const TStepsCfg* step = CurrentStep(); step && !step->FunCaption.isEmpty())
            drawLines(painter, step->FunCaption.split(u'\n'), m_highlight, m_content.HighLight.Font,
                      m_content.HighLight.VerAlign, m_content.HighLight.HorAlign);
    }

    // The message box, placed at the far end of the pointer.
    QImage box = m_messageBox.image;
    if (!box.isNull() && (m_content.Message.Width > 0 || m_content.Message.Height > 0)) {
        const QMargins insets = textAreaInsets(box);
        const QSize wanted(m_content.Message.Width > 0 ? m_content.Message.Width : box.width(),
                           m_content.Message.Height > 0 ? m_content.Message.Height : box.height());
        QImage resized = nineGridResized(box, wanted.shrunkBy(insets));
        resized.setText(QStringLiteral("TextArea"), box.text(QStringLiteral("TextArea")));
        box = resized;
    }
    QRect pointerBase = m_highlight;
    if (const TStepsCfg* step = CurrentStep()) {
        const TNavEdges& m = step->Content.Pointer.Margins;
        pointerBase = QRect(pointerBase.x() + m.Left, pointerBase.y() + m.Top,
                            pointerBase.width() + m.Right, pointerBase.height() + m.Bottom);
    }
    const QMargins pointerInsets = textAreaInsets(m_pointer.image);
    const TPointerPlacement pointer =
        PlacePointer(pointerBase, target, textAreaSize(m_pointer.image), textAreaSize(box));
    const QMargins boxInsets = textAreaInsets(box);
    const TNavEdges& margins = m_content.Message.Margins;
    const QMargins frameParts(boxInsets.left() + margins.Left, boxInsets.top() + margins.Top,
                              boxInsets.right() - margins.Right,
                              boxInsets.bottom() - margins.Bottom);
    const TMessageBoxPlacement placed =
        PlaceMessageBox(target, box.size(), frameParts, lit ? &pointer : nullptr);
    m_boxRect = placed.picture;
    if (!box.isNull())
        painter.drawImage(placed.picture.topLeft(), box);
    if (lit && !m_pointer.image.isNull())
        painter.drawImage(pointer.topLeft() - QPoint(pointerInsets.left(), pointerInsets.top()),
                          m_pointer.image.mirrored(pointer.mirrorH, pointer.mirrorV));

    // Texts: wrapped again only when marked.
    if (m_layoutDirty || m_messageArea.isNull()) {
        m_messageArea = placed.text;
        layoutMessage();
    } else {
        const QPoint shift = placed.text.topLeft() - m_lastTextOrigin;
        m_messageArea.translate(shift);
        m_titleArea.translate(shift);
    }
    m_lastTextOrigin = placed.text.topLeft();
    drawLines(painter, m_titleLines, m_titleArea, m_content.Title.Font, m_content.Title.VerAlign,
              m_content.Title.HorAlign);
    drawLines(painter, m_messageLines.mid(m_firstLine, m_visibleLines), m_messageArea,
              m_content.Message.Font, VATop, m_content.Message.HorAlign);

    placeButtons();
    for (const TButtonState& button : m_buttons) {
        if (!ButtonShown(button))
            continue;
        const QRect source(0, button.State * button.FrameHeight, button.FrameWidth,
                           button.FrameHeight);
        const QRect place(button.X, button.Y, button.Width, button.Height);
        painter.save();
        if (button.Angle > 0) {
            const QPointF centre = QRectF(place).center();
            painter.translate(centre);
            painter.rotate(button.Angle);
            painter.translate(-centre);
        }
        painter.drawImage(place, button.Picture, source);
        painter.restore();
        QString caption = button.Caption.trimmed();
        if (!button.IsScrollButton && m_onButtonCheck)
            m_onButtonCheck(button.Action, caption);
        if (!caption.isEmpty())
            drawLines(painter, caption.split(u'\n'),
                      QRect(button.X - 4, button.Y - 2, button.Width + 4, button.Height + 2),
                      button.Layout.Font, VAMid, HAMid);
    }
    return frame;
}

void TFunNavigation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, RenderOverlay());
}

// ---- Mouse ----

int TFunNavigation::buttonAt(QPoint point) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const TButtonState& button = m_buttons[i];
        if (ButtonShown(button) &&
            QRect(button.X, button.Y, button.Width, button.Height).contains(point))
            return int(i);
    }
    return -1;
}

void TFunNavigation::scrollBy(int delta)
{
    if (m_visibleLines >= TotalLines())
        return;
    m_firstLine = ScrolledFirstLine(m_firstLine, delta, TotalLines());
    update();
}

void TFunNavigation::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragging) {
        if (m_visibleLines >= TotalLines()) {
            m_dragging = false;
            return;
        }
        m_buttons[PagePos].Y = std::clamp(point.y(), m_thumbMin, qMax(m_thumbMin, m_thumbMax));
        m_firstLine = FirstLineForThumbY(point.y(), TotalLines(), m_thumbMin, m_thumbMax);
        update();
        return;
    }
    const int hit = buttonAt(point);
    bool changed = hit != m_hovered;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        TButtonState& button = m_buttons[i];
        const quint8 state = int(i) == hit
                                 ? (button.State == BSNormal ? quint8(BSHot) : button.State)
                                 : quint8(BSNormal);
        changed = changed || state != button.State;
        button.State = state;
    }
    m_hovered = hit;
    if (changed)
        update();
}

void TFunNavigation::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hovered = buttonAt(event->position().toPoint());
    if (m_hovered < 0) {
        // Elsewhere: the target window keeps the focus, under the overlay.
        if (m_target) {
            m_target->window()->activateWindow();
            m_target->setFocus();
            raise();
        } else {
            Stop();
        }
        return;
    }
    m_buttons[size_t(m_hovered)].State = BSPressed;
    if (m_hovered == PageUp || m_hovered == PageDown) {
        m_repeatDelta = m_hovered == PageUp ? -1 : 1;
        scrollBy(m_repeatDelta);
        m_repeatTimer.start(500);
    } else if (m_hovered == PagePos) {
        m_dragging = true;
    }
    update();
}

void TFunNavigation::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_repeatTimer.stop();
    if (m_hovered >= 0 && size_t(m_hovered) < m_buttons.size()) {
        TButtonState& button = m_buttons[size_t(m_hovered)];
        button.State = BSHot;
        if (!button.IsScrollButton)
            runAction(button);
    }
    update();
}

void TFunNavigation::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() != 0)
        scrollBy(event->angleDelta().y() < 0 ? 1 : -1);
}

void TFunNavigation::closeEvent(QCloseEvent* event)
{
    // Alt+F4 on the overlay does nothing; the tour ends only through its buttons or Stop.
    event->ignore();
}

void TFunNavigation::runAction(TButtonState& button)
{
    const QString action = button.Action;
    const QString caption = button.Caption;
    if (action == NavActions::Next || action == NavActions::Start) {
        NextStep();
    } else if (action == NavActions::PreView) {
        PriorStep();
    } else if (action == NavActions::Finished || action == NavActions::FinishedAndCloseApp) {
        m_config.WriteHistoryAll();
        QPointer<QWidget> target = m_target;
        Stop();
        if (action == NavActions::FinishedAndCloseApp) {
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
            if (!replaced.isEmpty())
                url = replaced;
        }
        if (g_services.openUrl)
            g_services.openUrl(url, QStringLiteral("OpenMode=2;HideToolBar=0"));
    } else {
        QString text;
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
    TGuideToolWindow::Prepare(this, {[this] { reloadGuide(); }, [this] { deleteHistoryFile(); },
                                     [this] { runFinder(); }});
}

void TFunNavigation::runFinder()
{
    const TNavControlPaths paths = NavControlPathsAt(QCursor::pos());
    prepareToolWindow();
    TGuideToolWindow::Instance()->ShowPaths(paths);
}

void TFunNavigation::reloadGuide()
{
    const QString file = m_config.GuideFile();
    if (file.isEmpty()) {
        log(QStringLiteral("当前没有可加载的向导文件"));
        return;
    }
    if (m_config.parseConfig(m_config.GuideFolder(), file))
        log(QStringLiteral("引导配置文件：") + file + QStringLiteral("已重新加载"));
    if (m_target)
        Start();
}

void TFunNavigation::deleteHistoryFile()
{
    const QString file = m_config.HistoryFile();
    if (QFile::exists(file) && QFile::remove(file))
        log(QStringLiteral("已清除历史文件:") + file);
    else
        log(QStringLiteral("当前历史文件为:[") + file + QStringLiteral("] 清除失败！"));
}
