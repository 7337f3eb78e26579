/*
 * Builds the tool's borderless windows: a base dialog that draws its own title bar, is dragged by
 * it, chooses its opening place and carries a shadow, and on top of it the hint boxes. Derived
 * windows put their controls into the body widget and leave the title bar to the base. The place
 * is computed once, just before the first show; after that only a change of size moves a window
 * without parent. The hint functions first ask whether windows can be seen at all and otherwise
 * pass the text to the message-box service, so callers get the same answer codes either way.
 */
#include "datamgr/DMForms.h"

#include "platform/KVMessageBox.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_ShadowFrame.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace DataMgr {
namespace {

const QColor TitleColour(0, 180, 94);
// Used by the constructor for the whole form and again by SetFrameColour for the body, so a framed
// window keeps the same inner colour.
const QColor FormColour(251, 255, 249);

} // namespace

// Needs an application object. Work queued without waiting runs after this call has returned, so
// it must not refer to the caller's local variables. Waiting relies on the window thread
// processing its events.
void RunOnWindowThread(const std::function<void()>& work, bool wait)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The direct call is required and not just quicker: a blocking queued call to the current
    // thread would wait for itself forever.
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work,
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

// The cast tells a GUI application from a plain console one, and also gives false when there is no
// application object yet.
bool BoxesVisible()
{
    // A run that can show no window has no GUI application (whose platform name is empty).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

Tfrm_base::Tfrm_base(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, FormColour);
    setPalette(colours);
    setFont(QFont(QStringLiteral("微软雅黑")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QWidget(this);
    m_title->setObjectName(QStringLiteral("pnl_Titile"));
    m_title->setFixedHeight(35);
    m_title->setAutoFillBackground(true);
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::Window, TitleColour);
    m_title->setPalette(titleColours);
    auto* titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(12, 0, 4, 0);
    m_titleLabel = OutsideText::NewLabel(m_title, QStringLiteral("标题"));
    m_titleLabel->setObjectName(QStringLiteral("lblSysTitle"));
    QFont titleFont(QStringLiteral("微软雅黑"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_close = new QToolButton(m_title);
    m_close->setObjectName(QStringLiteral("sbtn_Close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("关闭窗口"));
    m_close->setAutoRaise(true);
    m_close->setStyleSheet(QStringLiteral("color: white; font-size: 16px; border: none;"));
    // Closing by the button gives the dialog result 0, which the yes/no box turns into its "closed
    // otherwise" answer.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(m_close);
    layout->addWidget(m_title);
    m_body = new QWidget(this);
    layout->addWidget(m_body, 1);
    // The label covers part of the bar and receives the mouse events there, so both are watched to
    // make the whole title draggable.
    m_title->installEventFilter(this);
    m_titleLabel->installEventFilter(this);

    // Created without a parent, so this form owns it and the destructor has to delete it.
    m_shadow = new TFormShadow();
    m_shadow->AttachForm(this);
}

Tfrm_base::~Tfrm_base()
{
    // Detached first, so the shadow no longer refers to the form while both are being destroyed.
    m_shadow->AttachForm(nullptr);
    delete m_shadow;
}

void Tfrm_base::SetTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void Tfrm_base::SetFrameColour(const QColor& colour)
{
    // The margin lets one pixel of the form's own background show on each side, and that
    // background takes the frame colour. The body must then paint itself, or the frame colour
    // would show through it.
    layout()->setContentsMargins(1, 1, 1, 1);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, colour);
    setPalette(frame);
    // The body keeps the form's own colour inside the frame.
    m_body->setAutoFillBackground(true);
    QPalette body = m_body->palette();
    body.setColor(QPalette::Window, FormColour);
    m_body->setPalette(body);
}

// A work area from 0 with height 1080 and a window of 400 give 340. A window taller than the area
// gives a top above it: height 300 and window 400 give -50, which OpeningPlace corrects.
int Tfrm_base::CentredTop(int areaTop, int areaHeight, int height)
{
    return areaTop + (areaHeight - height) / 2;
}

// Handles dragging by the title. Presses and moves used for a drag are consumed; everything else,
// the release included, goes on to the normal handling.
bool Tfrm_base::eventFilter(QObject* watched, QEvent* event)
{
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonRelease;
    if (mouseEvent && (watched == m_title || watched == m_titleLabel)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->buttons() == Qt::LeftButton) {
            // Where the platform can move the window itself, it takes over the whole drag and
            // m_dragging stays false. The manual way below is for platforms that refuse.
            if (windowHandle() && windowHandle()->startSystemMove())
                return true;
            m_dragging = true;
            // The distance from the window's corner to the pointer; subtracting it on each move
            // keeps the grabbed point under the pointer.
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
    }
    return QDialog::eventFilter(watched, event);
}

// An area at (100, 100) of 400 by 300 and a window of 354 by 175 give x = 100 + 23 and y = 100 +
// 62, so (123, 162), provided the screen has room there.
QPoint Tfrm_base::OpeningPlace(const QRect& area, const QSize& size, const QRect& screen)
{
    QPoint place(area.left() + (area.width() - size.width()) / 2,
                 std::max(area.top(), CentredTop(area.top(), area.height(), size.height())));
    // QRect::right() is the last column inside, hence the + 1. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow; a window wider than the
    // screen then starts at its left edge.
    place.setX(std::clamp(place.x(), screen.left(),
                          std::max(screen.left(), screen.right() + 1 - size.width())));
    place.setY(std::clamp(place.y(), screen.top(),
                          std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return place;
}

QRect Tfrm_base::openingArea() const
{
    // The parent may be a control inside a window, so its top-level window is what counts as the
    // owner.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Opening over the body alone, together with the limit at the area's top in OpeningPlace,
    // leaves the owner's title bar uncovered where the screen has room.
    if (const auto* form = dynamic_cast<const Tfrm_base*>(owner); form && form->isVisible())
        return QRect(form->Body()->mapToGlobal(QPoint(0, 0)), form->Body()->size());
    if (owner && owner->isVisible())
        return owner->geometry();
    return screen() ? screen()->availableGeometry() : QRect();
}

void Tfrm_base::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A window of its own that changes its height stays centred vertically on the screen.
    if (m_placed && !parentWidget()) {
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // Only the top is recomputed; x stays, so a window the user has moved sideways is not
            // pulled back.
            move(x(), CentredTop(area.top(), area.height(), height()));
        }
    }
}

void Tfrm_base::setVisible(bool visible)
{
    // Placed before its window is made and mapped: a window moved while it is being shown keeps
    // its first place in the toolkit under some window managers, and its controls are then
    // reported (to the accessibility bus) where they are not.
    if (visible && !m_placed && screen()) {
        // Style and font must be applied before the size is measured, or the centring would use a
        // wrong size.
        ensurePolished();
        // A size set explicitly is kept; only a window without one is fitted to its contents.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        move(OpeningPlace(openingArea(), size(), screen()->availableGeometry()));
        // From now on hiding and showing again leaves the window where the user last had it.
        m_placed = true;
    }
    // Typing goes into the first field, never to the title bar's close button; the windows keep
    // their buttons in the body, where Enter presses the one that completes the window.
    if (visible && !isVisible())
        DialogKeys::PrepareShow(this, m_body, m_body);
    QDialog::setVisible(visible);
}

void Tfrm_base::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_shadow->SetShadowVisible(true);
}

// The buttons end the dialog with fixed codes: 1 for OK, 6 for yes, 7 for no. Without `yesNo`
// there is no second button and SecondButton() returns null.
Tfrm_HintBase::Tfrm_HintBase(bool yesNo, QWidget* parent) : Tfrm_base(parent)
{
    setFixedSize(354, 175);
    SetTitle(yesNo ? QStringLiteral("确认信息") : QStringLiteral("提示信息"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(Body());
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    // The hint and, at its foot, the buttons: all on the white panel.
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(20, 10, 20, 10);
    column->addLayout(row, 1);
    auto* icon = new QLabel(panel);
    icon->setObjectName(yesNo ? QStringLiteral("imgConfirm") : QStringLiteral("imgInfo"));
    icon->setPixmap(
        style()
            ->standardIcon(yesNo ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation)
            .pixmap(40, 40));
    m_hint = new QLabel(panel);
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_hint->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(m_hint, 1);
    layout->addWidget(panel, 1);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(10, 6, 10, 8);
    bar->addStretch();
    m_first = new QPushButton(yesNo ? QStringLiteral("是") : QStringLiteral("确定"), panel);
    m_first->setObjectName(yesNo ? QStringLiteral("btnYes") : QStringLiteral("btnOk"));
    bar->addWidget(m_first);
    connect(m_first, &QPushButton::clicked, this, [this, yesNo] { done(yesNo ? 6 : 1); });
    if (yesNo) {
        m_second = new QPushButton(QStringLiteral("否"), panel);
        m_second->setObjectName(QStringLiteral("btnNo"));
        bar->addWidget(m_second);
        connect(m_second, &QPushButton::clicked, this, [this] { done(7); });
    }
    column->addLayout(bar);
    // Makes Enter press the first button, which is yes or OK.
    m_first->setDefault(true);
    m_first->setFocus();
}

// Call it before the box is shown, so that the first placing uses the final height. The box only
// grows: a shorter text set later does not shrink it again.
void Tfrm_HintBase::SetHintText(const QString& text)
{
    m_hint->setText(text);
    // A hint of more lines than the box holds makes the box taller rather than being cut off.
    ensurePolished();
    // Laid out from the box down to the hint's panel, so that the hint has its real width.
    for (QWidget* level : {static_cast<QWidget*>(this), Body(), m_hint->parentWidget()})
        if (level->layout())
            level->layout()->activate();
    // If the text needs 130 pixels at the label's width and the label has 105, 25 are missing and
    // the box grows from 175 to 200.
    const int missing = m_hint->heightForWidth(m_hint->width()) - m_hint->height();
    if (missing > 0)
        setFixedHeight(height() + missing);
}

void ShowHintOk(const QString& text)
{
    if (!BoxesVisible()) {
        KVMessageBox::information(text, QStringLiteral("提示信息"));
        return;
    }
    // The active window becomes the parent, so the box opens over it; with none active it is
    // centred on the screen.
    Tfrm_HintBase box(false, QApplication::activeWindow());
    box.SetHintText(text);
    box.exec();
}

int ShowHintYesNo(const QString& text)
{
    if (!BoxesVisible()) {
        const KVMessageBox::Result answer =
            KVMessageBox::show({text, QStringLiteral("确认信息"), KVMessageBox::Icon::Question,
                                KVMessageBox::Buttons::YesNo});
        // The service's answers are mapped to the codes the box itself gives, with 2 for anything
        // but yes or no.
        return answer == KVMessageBox::Yes ? 6 : answer == KVMessageBox::No ? 7 : 2;
    }
    Tfrm_HintBase box(true, QApplication::activeWindow());
    box.SetHintText(text);
    const int result = box.exec();
    // Closing by the title button or Escape ends with 0, which becomes 2 here, so callers can tell
    // it from a clear no.
    return result == 6 || result == 7 ? result : 2;
}

QString SelectFolder(QWidget* parent, const QString& title, const QString& root)
{
    return QFileDialog::getExistingDirectory(parent, title, root, QFileDialog::ShowDirsOnly);
}

// The target "#" only makes the text a link. QLabel does not open links itself by default, so the
// owner has to connect linkActivated; the keyboard flag also lets the label take the focus.
QLabel* BrowseLink(QWidget* parent)
{
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">浏览</a>"), parent);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return link;
}

} // namespace DataMgr
