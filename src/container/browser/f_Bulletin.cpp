/*
 * A frameless window that stays on top, with its own title strip, border lines and a content area
 * for child forms. m_state says whether it floats over the main window, covers the application
 * edge or is docked, and the mouse handling and the reaction to the main window's closing depend
 * on it. Maximise and Restore switch between floating and covering, and resizeEvent lays out every
 * part by hand. GetBulletinForm makes the single instance on demand and FreeBulletinForm removes
 * it.
 */
#include "container/browser/f_Bulletin.h"

#include "desktop/KVSkin.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr QSize ClientSize(672, 436);
constexpr int TitleStripHeight = 22;
constexpr int ButtonAreaWidth = 50;
const QColor FrameBorderColor(0xCA, 0xCA, 0xCA);

// Becomes null by itself when the window is deleted, so the next GetBulletinForm makes a new one.
QPointer<Tfrm_bulletin> g_bulletin;

QToolButton* flatButton(QWidget* parent, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(hint);
    button->setFixedSize(22, TitleStripHeight);
    return button;
}

// Without autoFillBackground a child widget would not paint the palette's window colour.
void fill(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Centres the floating size on the main window: 600 x 400 over a window at (100, 100) of 1000 x
// 800 lands at (300, 300). A larger floating size sticks out equally on both sides.
QRect FloatingBulletinRect(const QRect& mainWindow, const QSize& floatSize)
{
    return {mainWindow.left() + (mainWindow.width() - floatSize.width()) / 2,
            mainWindow.top() + (mainWindow.height() - floatSize.height()) / 2, floatSize.width(),
            floatSize.height()};
}

Tfrm_bulletin::Tfrm_bulletin()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frm_bulletin"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    setFont(font);
    fill(this, Qt::white);

    m_titleStrip = new QWidget(this);
    m_titleStrip->setObjectName(QStringLiteral("pnl_tab"));
    m_tab = new QTabBar(m_titleStrip);
    m_tab->setObjectName(QStringLiteral("tab_bulletin"));
    m_tab->addTab(QStringLiteral("公告资讯"));
    m_tab->setDrawBase(false);
    m_tab->setExpanding(false);
    m_buttons = new QWidget(m_titleStrip);
    m_buttons->setObjectName(QStringLiteral("pnl_resize"));
    m_maxButton = flatButton(m_buttons, QStringLiteral("□"), QStringLiteral("最大化窗口"));
    m_restoreButton = flatButton(m_buttons, QStringLiteral("❐"), QStringLiteral("恢复窗口"));
    m_restoreButton->hide();
    m_closeButton = flatButton(m_buttons, QStringLiteral("×"), QStringLiteral("关闭窗口"));
    // In the 50 pixel area the close button stands at 50 - 22 - 2 = 26 and the maximise button at
    // 4. The restore button shares that place, since only one of the two is shown at a time.
    m_closeButton->move(ButtonAreaWidth - m_closeButton->width() - 2, 0);
    m_maxButton->move(m_closeButton->x() - m_maxButton->width(), 0);
    m_restoreButton->move(m_maxButton->pos());
    connect(m_maxButton, &QToolButton::clicked, this, &Tfrm_bulletin::Maximise);
    connect(m_restoreButton, &QToolButton::clicked, this, &Tfrm_bulletin::Restore);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::hide);
    m_titleStrip->installEventFilter(this);
    m_tab->installEventFilter(this);

    m_content = new QWidget(this);
    for (QFrame*& line : m_frameLines)
        line = new QFrame(this);

    resize(ClientSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ApplySkin();
    // The constructor has just applied the current skin; this callback applies it again whenever
    // the skin changes.
    KVWin::registerWindow(this, QStringLiteral("Tfrm_bulletin"), QString(),
                          [this](UINT message, WPARAM, LPARAM) -> LRESULT {
                              if (message == KVMsg::SkinChanged)
                                  ApplySkin();
                              return 0;
                          });
}

void Tfrm_bulletin::SetMainWindow(QWidget* mainWindow, QWidget* appEdge)
{
    // The previous window is released first, otherwise its closing could still hide the bulletin.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = mainWindow;
    m_appEdge = appEdge;
    if (mainWindow)
        mainWindow->installEventFilter(this);
}

// Records the state and switches the buttons but moves nothing; geometry is up to the caller. A
// state other than floating or covering is also remembered as the last docked one.
void Tfrm_bulletin::SetWindowState(quint8 state)
{
    m_state = state;
    if (state == BulletinFloating || state == BulletinCovering) {
        m_maxButton->setVisible(state == BulletinFloating);
        m_restoreButton->setVisible(state == BulletinCovering);
        m_frameLines[1]->setVisible(true);
    } else {
        m_lastDocked = state;
    }
}

void Tfrm_bulletin::AlignToAppEdge()
{
    if (m_state != BulletinCovering || !m_appEdge)
        return;
    // This is a top-level window, so the edge widget's corner has to be converted to screen
    // coordinates.
    setGeometry(QRect(m_appEdge->mapToGlobal(QPoint(0, 0)), m_appEdge->size()));
}

void Tfrm_bulletin::Maximise()
{
    if (m_state != BulletinFloating)
        return;
    // The state has to change first, because AlignToAppEdge does nothing unless the window is
    // covering.
    SetWindowState(BulletinCovering);
    AlignToAppEdge();
}

void Tfrm_bulletin::Restore()
{
    // Without a main window the free area of the primary screen takes its place for centring.
    QRect mainWindow;
    if (m_mainWindow)
        mainWindow = m_mainWindow->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow = screen->availableGeometry();
    setGeometry(FloatingBulletinRect(mainWindow, FloatSize()));
    SetWindowState(BulletinFloating);
}

void Tfrm_bulletin::ToggleSize()
{
    // A docked window takes the second branch too, so toggling makes it float.
    if (m_state == BulletinFloating)
        Maximise();
    else
        Restore();
}

void Tfrm_bulletin::ApplySkin()
{
    QFont skinFont = font();
    // The system font size applies only from 12 pixels up: 9 gives 12, 16 gives 16.
    skinFont.setPixelSize(qMax(12, KVRuntime::giSysFontSize()));
    setFont(skinFont);
    const QColor background = KVRuntime::gclModuleBackColor();
    fill(this, background);
    fill(m_titleStrip, background);
    fill(m_buttons, background);
    // Copied after fill has set the background, so setting this palette keeps the new window
    // colour.
    QPalette text = palette();
    text.setColor(QPalette::WindowText, KVRuntime::gclSysFontColor());
    text.setColor(QPalette::ButtonText, KVRuntime::gclSysFontColor());
    setPalette(text);
    for (QFrame* line : m_frameLines)
        fill(line, FrameBorderColor);
}

void Tfrm_bulletin::FreeChildForms()
{
    // Only direct children are listed, as deeper widgets go with their parents. They are deleted
    // last to first.
    const QList<QWidget*> forms =
        m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        delete *it;
}

void Tfrm_bulletin::closeEvent(QCloseEvent* event)
{
    // The window is only ever hidden.
    event->ignore();
}

bool Tfrm_bulletin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow) {
        // A covering window goes with the main window it covers.
        if (event->type() == QEvent::Close && m_state == BulletinCovering)
            hide();
        // The event is only observed; the main window still handles its own closing.
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_titleStrip && watched != m_tab)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_titleStrip) {
        ToggleSize();
        return true;
    }
    // Only a floating window can be dragged. The native window handle is null until the window has
    // been created, hence the last test.
    if (event->type() == QEvent::MouseButtonPress && m_state == BulletinFloating &&
        static_cast<QMouseEvent*>(event)->button() != Qt::RightButton && windowHandle()) {
        (void)windowHandle()->startSystemMove();
        // A press on the strip is used up by the move, while the tab bar still gets its own press.
        return watched == m_titleStrip;
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_bulletin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_frameLines[0]->setGeometry(0, 0, 1, h);
    m_frameLines[1]->setGeometry(0, 0, w, 1);
    m_frameLines[2]->setGeometry(w - 1, 0, 1, h);
    m_frameLines[3]->setGeometry(0, h - 1, w, 1);
    // At 672 x 436 the strip is 670 x 22 at (1, 1), with 620 pixels for the tab and 50 for the
    // buttons. The content is 670 x 412 at (1, 23), which leaves the outermost pixel on each side
    // to the frame lines.
    m_titleStrip->setGeometry(1, 1, w - 2, TitleStripHeight);
    m_tab->setGeometry(0, 0, m_titleStrip->width() - ButtonAreaWidth, TitleStripHeight);
    m_buttons->setGeometry(m_titleStrip->width() - ButtonAreaWidth, 0, ButtonAreaWidth,
                           TitleStripHeight);
    m_content->setGeometry(1, 1 + TitleStripHeight, w - 2, h - TitleStripHeight - 2);
}

Tfrm_bulletin* GetBulletinForm()
{
    if (!g_bulletin)
        g_bulletin = new Tfrm_bulletin;
    return g_bulletin;
}

bool BulletinFormExists()
{
    return g_bulletin != nullptr;
}

void FreeBulletinForm()
{
    if (!g_bulletin)
        return;
    // The forms go while the window is still whole; left to the delete below, they would be
    // destroyed only after the Tfrm_bulletin part had gone.
    g_bulletin->FreeChildForms();
    delete g_bulletin;
}
