/*
 * Builds a frameless dialog from a title bar, a client panel and a bottom bar, and does itself
 * what a window frame would do: dragging, maximising, closing and placing. The constructor centres
 * the base size, builds the panels, registers a window handle and applies the skin; a SkinChanged
 * message to that handle applies it again. Until the first showing m_centredAt tells whether the
 * dialog has been placed; once it is centred for showing, m_keptCentre and m_keptAt let a resize
 * centre it again while nobody has moved it. The free functions load pictures, read colours and
 * set the input method of line edits.
 */
#include "uikit/f_CustomDlgNew.h"

#include "desktop/KVSkin.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_ModuleSkin.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_ShadowFrame.h"
#include "uikit/f_VundImageButton.h"
#include "uikit/f_X11Connection.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The title bar: its background picture stretched or drawn at natural size over the top bar
// colour.
class TitlePanel : public QWidget
{
public:
    using QWidget::QWidget;
    QImage background;
    bool stretch = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The colour goes down first: it shows through a transparent picture and beside one drawn
        // at natural size that is smaller than the bar.
        p.fillRect(rect(), KVRuntime::gclTopBarColor());
        if (background.isNull())
            return;
        if (stretch)
            p.drawImage(rect(), background);
        else
            p.drawImage(0, 0, background);
    }
};

TPNGImageButtonEx* titleButton(QWidget* parent, const QString& glyph, const QString& hint, int x)
{
    auto* button = new TPNGImageButtonEx(parent);
    button->SetAutoSize(false);
    button->SetStretch(true);
    button->SetPngImg(LoadFormImage(glyph + QStringLiteral("_normal.png")));
    button->SetPngOver(LoadFormImage(glyph + QStringLiteral("_hover.png")));
    button->SetPngDown(LoadFormImage(glyph + QStringLiteral("_down.png")));
    button->setGeometry(x, 5, 26, 26);
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Where the X server shows the window's top left corner; nothing off X11 or before the window
// is made.
std::optional<QPoint> xServerPlace(const QWindow* window)
{
    xcb_connection_t* connection = X11Connection();
    // QWindow::winId() would create the native window if there were none, so handle() is tested
    // before it is called.
    if (!connection || !window || !window->handle())
        return std::nullopt;
    // The window's own point 0, 0 is translated to the root window, which waits for the server's
    // answer. xcb allocates the reply with malloc, hence std::free.
    const XcbReply<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection,
                                                                  xcb_window_t(window->winId()),
                                                                  X11RootWindow(connection), 0, 0),
                                        nullptr),
        &std::free);
    // A failed request gives no reply, for example when the window is already gone.
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

enum class ImeMode { DontCare, Open, Chinese, Closed };

// An unset or empty imeMode counts as DontCare, but an unknown text counts as Closed and so turns
// the input method off.
ImeMode imeModeOf(const QWidget* edit)
{
    const QString mode = edit->property("imeMode").toString();
    if (mode == u"open")
        return ImeMode::Open;
    if (mode == u"chinese")
        return ImeMode::Chinese;
    if (mode.isEmpty() || mode == u"dontcare")
        return ImeMode::DontCare;
    return ImeMode::Closed;
}

} // namespace

namespace {

// Applies the input-method rule when an edit gets the focus; one filter serves every form.
class EditImeFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                EditImeHandler(edit);
        return false;
    }
};

} // namespace

// Writes its outcome back into imeMode, which the next focus starts from: "chinese" becomes "open"
// when an input method is configured and "dontcare" when none is, and "dontcare" ends the lookup
// for that edit.
void EditImeHandler(QLineEdit* edit)
{
    switch (imeModeOf(edit)) {
    case ImeMode::Open:
    case ImeMode::Chinese: {
        // The text means "please choose"; as the default of the lookup it counts as no input
        // method, just like an empty value.
        const QString preset = QStringLiteral("-请选择-");
        const QString ime = KVRuntime::GetCommonUserConfigParam(QStringLiteral("RunParameter"),
                                                                QStringLiteral("SysIME"), preset);
        if (ime.isEmpty() || ime == preset) {
            edit->setProperty("imeMode", QStringLiteral("dontcare"));
        } else {
            edit->setProperty("imeMode", QStringLiteral("open"));
            edit->setProperty("imeName", ime);
            edit->setAttribute(Qt::WA_InputMethodEnabled, true);
        }
        break;
    }
    case ImeMode::DontCare:
        break;
    case ImeMode::Closed:
        edit->setProperty("imeMode", QStringLiteral("closed"));
        edit->setProperty("imeName", QStringLiteral("英语"));
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        break;
    }
}

// May run again on the same form, as it does after a skin change: edits hooked before are passed
// over by their imeHooked mark, and edits made since are added.
void HookFormEditIme(QWidget* form)
{
    // Static, because the hooked edits keep pointing to the filter after this call has returned.
    static EditImeFilter filter;
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        edit->setProperty("imeName", QString());
        if (!edit->property("imeHooked").toBool()) {
            edit->setProperty("imeHooked", true);
            edit->installEventFilter(&filter);
        }
    }
}

// Red is in the lowest byte and blue in the third, the reverse of the usual RGB order: 0xCC7A00
// gives red 0x00, green 0x7A, blue 0xCC. The top byte is dropped.
QColor FromTColor(unsigned value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Tries hexadecimal after a $, then decimal, then a colour name without its "cl": "$0000FF", "255"
// and "clRed" all give red. A $ with bad digits goes straight to the fallback.
QColor ParseColorText(const QString& text, const QColor& fallback)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    if (trimmed.startsWith(u'$')) {
        const uint value = trimmed.mid(1).toUInt(&ok, 16);
        return ok ? FromTColor(value) : fallback;
    }
    const uint value = trimmed.toUInt(&ok);
    if (ok)
        return FromTColor(value);
    QString name = trimmed;
    if (name.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        name.remove(0, 2);
    // An empty text, or "cl" alone, leaves no name and ends in the fallback.
    const QColor named = name.isEmpty() ? QColor() : QColor::fromString(name);
    return named.isValid() ? named : fallback;
}

// A path that exists as written wins; otherwise it is resolved against the application path. The
// null image returned for an empty setting or a missing file tells ApplySkin to keep the picture
// it has.
QImage LoadSkinPicture(const QString& configured)
{
    if (configured.isEmpty())
        return QImage();
    QString file = configured;
    if (!QFile::exists(file))
        file = KVPaths::fromConfig(configured, KVRuntime::GetAppPath());
    return QFile::exists(file) ? QImage(file) : QImage();
}

QImage LoadFormImage(const QString& name)
{
    const QString relative = QStringLiteral("Images/Forms/") + name;
    // Joined without a separator, so the install root has to end in one. An installed file takes
    // precedence over the built-in resource of the same name.
    const QString installed = KVPaths::installRoot() + relative;
    return QImage(QFile::exists(installed) ? installed : QStringLiteral(":/install/") + relative);
}

TModalSpeedButton::TModalSpeedButton(const QString& caption, QWidget* parent, QColor color,
                                     QColor pressed, QColor hot)
    : QPushButton(caption, parent)
{
    // Colours not given are derived from the base: darker(115) divides its brightness by 1.15,
    // lighter(110) multiplies it by 1.1.
    if (!pressed.isValid())
        pressed = color.darker(115);
    if (!hot.isValid())
        hot = color.lighter(110);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont f(KVRuntime::gsSysFont());
    f.setPixelSize(12);
    setFont(f);
    // The placeholders take base, hover, pressed, while the constructor takes pressed before
    // hover.
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:#FFFFFF;border:none;}"
                                 "QPushButton:hover{background:%2;}"
                                 "QPushButton:pressed{background:%3;}"
                                 "QPushButton:disabled{background:#B8C4D0;}")
                      .arg(color.name(), hot.name(), pressed.name()));
}

QColor Tfrm_CustomDlgNew::DefaultButtonColour()
{
    return FromTColor(0xCC7A00);
}

QColor Tfrm_CustomDlgNew::SecondaryButtonColour()
{
    return QColor(0x8A, 0x96, 0xA3);
}

TModalSpeedButton* Tfrm_CustomDlgNew::AddBottomButton(const QString& caption, QColor colour)
{
    // The layout is made with the first button, so a dialog that gives pnl_bottom a layout of its
    // own cannot use this method as well. The leading stretch pushes the buttons to the right, in
    // the order of the calls.
    if (!m_bottomButtons) {
        m_bottomButtons = new QHBoxLayout(pnl_bottom);
        m_bottomButtons->setContentsMargins(12, 10, 12, 10);
        m_bottomButtons->setSpacing(10);
        m_bottomButtons->addStretch(1);
    }
    auto* button = new TModalSpeedButton(caption, pnl_bottom, colour);
    button->setMinimumSize(80, 30);
    m_bottomButtons->addWidget(button);
    return button;
}

Tfrm_CustomDlgNew::Tfrm_CustomDlgNew(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Tfrm_CustomDlgNew"));
    resize(631, 375);
    // Needs the size set above. A position still equal to m_centredAt at the first showing means
    // that nobody has placed the dialog in between.
    CentreOnWorkArea();
    m_centredAt = pos();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBody = new QFrame(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->setStyleSheet(
        QStringLiteral("#pnlBody{background:#FFFFFF;border:1px solid #FFFFFF;}"));
    outer->addWidget(pnlBody);
    auto* body = new QVBoxLayout(pnlBody);
    // One pixel on each side keeps the panels off the border of pnlBody.
    body->setContentsMargins(1, 1, 1, 1);
    body->setSpacing(0);

    BuildTitleBar();
    body->addWidget(pnl_Titile);

    pnl_client = new QWidget(pnlBody);
    pnl_client->setObjectName(QStringLiteral("pnl_client"));
    body->addWidget(pnl_client, 1);

    pnl_bottom = new QWidget(pnlBody);
    pnl_bottom->setObjectName(QStringLiteral("pnl_bottom"));
    pnl_bottom->setFixedHeight(BottomHeight);
    pnl_bottom->setAutoFillBackground(true);
    body->addWidget(pnl_bottom);

    // Comes after the panels, because WindowProc restyles them on SkinChanged.
    m_handle =
        KVWin::registerWindow(this, QStringLiteral("Tfrm_CustomDlgNew"), QString(),
                              [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });

    shadow = new TFormShadow;
    shadow->AttachForm(this);
    LoadModuleContext();
    funcCodeAtCreate = curFuncCode;
    ApplySkin();
    HookEditIme();
    // isHidden() reads the button's own flag; isVisible() would be false for any child while the
    // dialog is not shown.
    maxVisibleAfterCreate = !sbtn_Max->isHidden();
}

Tfrm_CustomDlgNew::~Tfrm_CustomDlgNew()
{
    // The shadow was made without a parent, so nothing else here deletes it.
    delete shadow;
}

void Tfrm_CustomDlgNew::BuildTitleBar()
{
    pnl_Titile = new TitlePanel(pnlBody);
    pnl_Titile->setObjectName(QStringLiteral("pnl_Titile"));
    pnl_Titile->setFixedHeight(TitleHeight);
    static_cast<TitlePanel*>(pnl_Titile)->background =
        LoadFormImage(QStringLiteral("title_back.png"));

    btn_SysTitile = new TPNGImageButtonEx(pnl_Titile);
    btn_SysTitile->SetAutoSize(false);
    btn_SysTitile->SetPngImg(LoadFormImage(QStringLiteral("title_logo.png")));
    btn_SysTitile->setGeometry(14, 9, 16, 16);

    lblSysTitle = OutsideText::NewLabel(pnl_Titile, QStringLiteral("标题"));
    lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
    lblSysTitle->move(38, 7);
    QFont titleFont(KVRuntime::gsSysFont());
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    lblSysTitle->setFont(titleFont);
    lblSysTitle->setFixedHeight(21);

    vundPnlTopRight = new QWidget(pnl_Titile);
    vundPnlTopRight->resize(100, TitleHeight);
    // Restore and maximise share the place at x 42, so only one may show at a time. Both start
    // hidden, which sbtn_MaxClick takes to mean that the dialog cannot be maximised.
    sbtn_restore =
        titleButton(vundPnlTopRight, QStringLiteral("restore"), QStringLiteral("还原"), 42);
    sbtn_Max = titleButton(vundPnlTopRight, QStringLiteral("max"), QStringLiteral("最大化"), 42);
    sbtn_Close = titleButton(vundPnlTopRight, QStringLiteral("close"), QStringLiteral("关闭"), 71);
    sbtn_restore->hide();
    sbtn_Max->hide();
    connect(sbtn_restore, &TPNGImageButton::Clicked, this, &Tfrm_CustomDlgNew::sbtn_MaxClick);
    connect(sbtn_Max, &TPNGImageButton::Clicked, this, &Tfrm_CustomDlgNew::sbtn_MaxClick);
    connect(sbtn_Close, &TPNGImageButton::Clicked, this, &Tfrm_CustomDlgNew::sbtn_CloseClick);

    // The logo and the caption are filtered as well, so that a press on them drags the dialog just
    // as one on the bare bar does.
    for (QWidget* w : {pnl_Titile, static_cast<QWidget*>(btn_SysTitile),
                       static_cast<QWidget*>(lblSysTitle), vundPnlTopRight})
        w->installEventFilter(this);
}

void Tfrm_CustomDlgNew::Free(QWidget* form)
{
    FreeFormOnMainThread(form);
}

int Tfrm_CustomDlgNew::ShowModal()
{
    int result = -1;
    // The step writes to result by reference, so it must have ended before this method returns; -1
    // remains if exec() was not reached.
    RunFormStepOnMainThread([&] {
        // Placed by the program in the middle of its owner (or of the screen): a window
        // manager left to place it may put it elsewhere than the form believes it is.
        const QWidget* owner = parentWidget() ? parentWidget()->window() : m_ownerWindow.data();
        // A hidden owner offers no place to centre on and is not used as the transient parent
        // either.
        if (owner && !owner->isVisible())
            owner = nullptr;
        // The size comes first, since centring depends on it. KeepCentredOn then moves the dialog
        // off m_centredAt, so that setVisible does not put it back in the middle of the work area.
        SettleSize();
        // Unless placed since it was made: a dialog with an owner goes over it, others stay
        // in the middle of the work area, where the first showing centres them.
        if (isWindow() && owner && !m_shownOnce && pos() == m_centredAt)
            KeepCentredOn(owner->frameGeometry().center());
        // A dialog without a parent widget is tied to its owner at window level. winId() forces
        // the native window into being, without which windowHandle() could be null, and this
        // happens before exec() shows the dialog.
        if (owner && !parentWidget() && owner->windowHandle()) {
            (void)winId();
            windowHandle()->setTransientParent(owner->windowHandle());
        }
        result = exec();
    });
    return result;
}

QWidget* Tfrm_CustomDlgNew::WorkingWindow()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    // A popup, such as an open menu, is passed over for the window it belongs to; one without a
    // parent gives null.
    while (window && window->windowType() == Qt::Popup)
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

void Tfrm_CustomDlgNew::SetTitle(const QString& text)
{
    lblSysTitle->setText(text);
    // The label stands in no layout, so it has to be fitted to the new text by hand; its height is
    // fixed, so only the width changes.
    lblSysTitle->adjustSize();
    setWindowTitle(text);
    KVWin::setWindowTitle(m_handle, text);
}

QString Tfrm_CustomDlgNew::Title() const
{
    return lblSysTitle->text();
}

// Counts a bar unless it is hidden, whether or not the dialog is shown yet. Hide a bar before this
// call: hidden later, it leaves its height to the client panel.
void Tfrm_CustomDlgNew::SetClientSize(int width, int height)
{
    const int title = pnl_Titile->isHidden() ? 0 : TitleHeight;
    const int bottom = pnl_bottom->isHidden() ? 0 : BottomHeight;
    resize(width, height + title + bottom);
}

// Used at creation and again on a skin change; a picture that does not load leaves the present one
// in place.
void Tfrm_CustomDlgNew::ApplySkin()
{
    ApplySkinFontAndColours(this);

    auto* title = static_cast<TitlePanel*>(pnl_Titile);
    title->stretch = KVRuntime::gclFormTitleBarBackImgStretch();
    const QImage back = LoadSkinPicture(KVRuntime::gclFormTitleBarBackImg());
    if (!back.isNull())
        title->background = back;
    const QImage logo = LoadSkinPicture(KVRuntime::gclFormTitleBarLogImg());
    if (!logo.isNull())
        btn_SysTitile->SetPngImg(logo);
    // The background and stretch are plain fields, so changing them does not repaint the bar by
    // itself.
    title->update();

    QPalette titlePal = lblSysTitle->palette();
    titlePal.setColor(QPalette::WindowText, KVRuntime::gclFormTitleFontColor());
    lblSysTitle->setPalette(titlePal);
    QPalette bottomPal = pnl_bottom->palette();
    bottomPal.setColor(QPalette::Window, KVRuntime::gclFormBottomBarColor());
    pnl_bottom->setPalette(bottomPal);
}

void Tfrm_CustomDlgNew::HookEditIme()
{
    HookFormEditIme(this);
}

void Tfrm_CustomDlgNew::sbtn_MaxClick()
{
    // A double click on the title comes here too, so a dialog that shows neither button must be
    // left alone.
    if (sbtn_Max->isHidden() && sbtn_restore->isHidden())
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        setWindowState(Qt::WindowNoState);
        sbtn_Max->show();
        sbtn_restore->hide();
    } else {
        setWindowState(Qt::WindowMaximized);
        // The work area: the task bar stays visible.
        if (const QScreen* s = screen())
            setGeometry(s->availableGeometry());
        sbtn_Max->hide();
        sbtn_restore->show();
    }
}

void Tfrm_CustomDlgNew::sbtn_CloseClick()
{
    close();
}

void Tfrm_CustomDlgNew::SettleSize()
{
    // Showing lets the layouts widen the dialog to what its controls need; placed before that,
    // it would stand off the middle by half the difference.
    ensurePolished();
    // Lays out at once instead of with a later event, so that the size is final when the caller
    // computes the position.
    if (QLayout* outer = layout())
        outer->activate();
}

// With 631 by 375 pixels, rect().center() is 315, 187, so a centre of 960, 540 puts the corner at
// 645, 353. The position is read back after the move, for resizeEvent to compare with.
void Tfrm_CustomDlgNew::KeepCentredOn(const QPoint& centre)
{
    m_keptCentre = centre;
    move(centre - rect().center());
    m_keptAt = pos();
}

void Tfrm_CustomDlgNew::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A dialog that fills itself in as it shows is widened by its layouts after it was placed:
    // where the program centred it, it stays centred, until the person moves it.
    if (m_keptCentre && pos() == m_keptAt && windowState() == Qt::WindowNoState) {
        // If the dialog above grows to a width of 731, its half becomes 365 and x goes from 645 to
        // 595. m_keptAt must follow, or the next resize would take this move for the person's.
        move(*m_keptCentre - rect().center());
        m_keptAt = pos();
    }
}

void Tfrm_CustomDlgNew::CentreOnWorkArea()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        move(s->availableGeometry().center() - rect().center());
}

void Tfrm_CustomDlgNew::setVisible(bool visible)
{
    // A descendant sizes itself after this constructor has centred the smaller base: centre
    // again at the first showing, unless someone has placed the dialog since.
    if (visible && !m_shownOnce && pos() == m_centredAt && windowState() == Qt::WindowNoState) {
        SettleSize();
        CentreOnWorkArea();
        // Remembers the centre just reached, so that resizeEvent can hold it while the dialog
        // still grows.
        KeepCentredOn(geometry().center());
    }
    if (visible && !isVisible()) {
        // Ends the first-time centring here and in ShowModal: a dialog shown again is not put back
        // in the middle by them.
        m_shownOnce = true;
        // Typing goes into the first field and Enter presses the default button, never the
        // title bar's close button.
        DialogKeys::PrepareShow(this, pnl_client, pnl_bottom);
    }
    QDialog::setVisible(visible);
}

void Tfrm_CustomDlgNew::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The native window need not exist in the constructor, so its filter is installed at the first
    // showing, and only once.
    if (QWindow* window = windowHandle(); window && !m_watchingWindow) {
        window->installEventFilter(this);
        m_watchingWindow = true;
    }
    // Armed at every showing; the check itself waits for the Expose event in eventFilter.
    m_checkPlaceOnExpose = true;
    shadow->SetShadowVisible(true);
}

void Tfrm_CustomDlgNew::CorrectStalePlace()
{
    // A dialog resized between the making of its window and its mapping (a descendant filling
    // itself in as it shows) can have the window system report its place while the window
    // manager holds it, not yet placed, at the screen's origin: the toolkit then believes, and
    // reports its controls, at a place where the dialog is not. Once mapped it stands where the
    // window manager put it; asking for that very place makes the window manager confirm it.
    const std::optional<QPoint> shown = xServerPlace(windowHandle());
    // Where the server's place is unknown, as off X11, nothing is changed.
    if (shown && *shown != geometry().topLeft())
        setGeometry(QRect(*shown, size()));
}

void Tfrm_CustomDlgNew::keyPressEvent(QKeyEvent* event)
{
    // F1 ends here; other keys, among them Escape and Enter, get QDialog's handling.
    if (event->key() == Qt::Key_F1) {
        NotifyMainFrame(KVMsg::HelpF1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Serves two kinds of object: the native window, for the check of its place, and the parts of the
// title bar, for dragging and maximising.
bool Tfrm_CustomDlgNew::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && m_checkPlaceOnExpose &&
            windowHandle()->isExposed()) {
            // Cleared before the correction, because setting the geometry can bring further Expose
            // events.
            m_checkPlaceOnExpose = false;
            CorrectStalePlace();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Resize:
        // The button panel is in no layout and is kept at the right edge by hand: in a bar 600
        // wide its 100 pixels begin at 500.
        if (watched == pnl_Titile)
            vundPnlTopRight->move(pnl_Titile->width() - vundPnlTopRight->width(), 0);
        return false;
    case QEvent::MouseButtonDblClick:
        sbtn_MaxClick();
        return true;
    case QEvent::MouseButtonPress: {
        // Any button may drag the borderless window, only in the normal state, and only once
        // the mouse has gone the drag distance: a plain click leaves it where it is.
        if (windowState() != Qt::WindowNoState)
            return false;
        // The offset runs from the dialog's corner to the pointer. Pressed at 500, 300 on a dialog
        // at 400, 280 it is 100, 20; with the pointer at 520, 330 the dialog goes to 420, 310.
        m_dragStart = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        m_dragOffset = m_dragStart - pos();
        m_drag = Drag::Pending;
        return false;
    }
    case QEvent::MouseMove: {
        if (m_drag == Drag::None || windowState() != Qt::WindowNoState)
            return false;
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (m_drag == Drag::Pending) {
            // The distance is the sum of both axes: 3 across and 4 down count as 7.
            if ((global - m_dragStart).manhattanLength() < QApplication::startDragDistance())
                return false;
            // Once the window system takes over the move, the release may not arrive here, so the
            // drag ends at once. Where it declines, the dialog follows the pointer by its own
            // moves.
            const bool system = windowHandle() && windowHandle()->startSystemMove();
            m_drag = system ? Drag::None : Drag::Manual;
        }
        if (m_drag == Drag::Manual)
            move(global - m_dragOffset);
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_drag = Drag::None;
        return false;
    default:
        return false;
    }
}

LRESULT Tfrm_CustomDlgNew::WindowProc(UINT message, WPARAM, LPARAM)
{
    // Hooks the edits again as well, which takes in those added since creation.
    if (message == KVMsg::SkinChanged) {
        ApplySkin();
        HookEditIme();
    }
    return 0;
}
