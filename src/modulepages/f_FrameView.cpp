/*
 * Builds the welcome page, fits it into a host widget and reports to the main window. The
 * constructor creates the widgets and loads pictures, version and background colour once;
 * positions follow later, when the body is resized. ShowWelcomePage is the entry point: it creates
 * the page or reuses the one held in a shared pointer, embeds it and greets only after creation.
 * Resizes of the host and clicks on the page both arrive through the event filter.
 */
#include "modulepages/f_FrameView.h"

#include "modulepages/f_KVAbout.h"

#include "core/f_DataVO.h"
#include "desktop/KVSkin.h"
#include "foundation/f_PrivilegeInterface.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_OutsideText.h"

#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace WelcomePage {

QColor FrameBackColor(const QString& configured)
{
    // Integers as the configuration writes them: decimal, or hexadecimal after "$" or "0x".
    const QString text = configured.trimmed();
    bool ok = false;
    const qlonglong value =
        text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 0);
    // An empty, malformed, negative or more than 32-bit value falls through to the skin's colour.
    // "$D36611" is read as blue D3, green 66 and red 11, since the low byte is red.
    if (ok && value >= 0 && value <= 0xFFFFFFFFLL)
        return FromTColor(unsigned(value));
    return KVRuntime::gclModuleBackColor();
}

QString GreetingText(const QString& operatorName, const QString& displayName,
                     const QString& lastLoginTime)
{
    return operatorName + QStringLiteral(" 您好！欢迎登录") + displayName +
           QStringLiteral("，上次登录时间：") + lastLoginTime;
}

} // namespace WelcomePage

namespace {

// QPointer turns null by itself when the page is destroyed, for example together with its host.
// The next ShowWelcomePage then creates a new page and greets again instead of using a dangling
// pointer.
QPointer<Tfrm_FrameView>& welcomePage()
{
    static QPointer<Tfrm_FrameView> page;
    return page;
}

QPixmap loadMainImage(const QString& file)
{
    // A ".png" name (any case) is read as PNG whatever its content suggests; others by content.
    QImageReader reader(file);
    if (QFileInfo(file).suffix().compare(u"png", Qt::CaseInsensitive) == 0)
        reader.setFormat("png");
    // A file that cannot be decoded gives a null pixmap.
    return QPixmap::fromImage(reader.read());
}

} // namespace

Tfrm_FrameView::Tfrm_FrameView(QWidget* parent) : Tfrm_Custom(parent)
{
    setObjectName(QStringLiteral("frm_FrameView"));
    resize(628, 428);
    ModuleToolbar->hide();

    pnlHead = new QWidget(this);
    // The head starts hidden, yet its labels still serve the greeting: SendGreeting fills them and
    // reads the login time back from lblLastTime.
    pnlHead->hide();
    Image1 = new QLabel(pnlHead);
    lblUseName = OutsideText::NewLabel(pnlHead);
    lblWelcome = new QLabel(QStringLiteral("欢迎使用！"), pnlHead);
    lblLastTime = new QLabel(pnlHead);

    pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->setAutoFillBackground(true);
    imgAppName = new QLabel(pnlBody);
    img_BottomRight = new QLabel(pnlBody);
    lblVersion = new QLabel(pnlBody);
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);

    // The base page keeps a stretch below its tool bar; the body takes that room instead.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // This relies on the stretch being the last item, so it must run before the two panels are
    // added. takeAt hands over ownership of the item, hence the delete.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(pnlHead);
    pageLayout->addWidget(pnlBody, 1);

    // Installed after the body's labels exist, because a resize of the body leads to PlaceContent,
    // which uses all three of them.
    pnlBody->installEventFilter(this);
    Image1->installEventFilter(this);
    LoadContent();
}

void Tfrm_FrameView::LoadContent()
{
    lblVersion->setText(AboutBox::MainAppVersion());
    lblVersion->adjustSize();

    // Without a main frame entry, a configured picture or an existing file, imgAppName simply
    // stays empty.
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    const QString picture =
        frame ? SubApps::GetSubAppIndividuationParam(frame->code, QStringLiteral("MainImage"))
              : QString();
    const QString file = picture.isEmpty() ? QString() : KVPaths::fromConfig(picture);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        imgAppName->setPixmap(loadMainImage(file));
        imgAppName->adjustSize();
    }

    // Only the exact value "1" hides the decoration; a missing setting shows it.
    const bool showDecoration = KVRuntime::GetSysConfigParam(QStringLiteral("MainView"),
                                                             QStringLiteral("hideframebg")) != u"1";
    // Decoded only when shown, and converted in place: the decoded image is the pixmap's memory.
    const QPixmap decoration =
        showDecoration ? QPixmap::fromImage(LoadFormImage(QStringLiteral("FrameBottomRight.png")))
                       : QPixmap();
    if (!decoration.isNull()) {
        img_BottomRight->setPixmap(decoration);
        img_BottomRight->adjustSize();
    }
    img_BottomRight->setVisible(showDecoration);

    QPalette palette = pnlBody->palette();
    // The Window colour becomes visible because the constructor turned on autoFillBackground for
    // the body.
    palette.setColor(QPalette::Window,
                     WelcomePage::FrameBackColor(KVRuntime::GetSysConfigParam(
                         QStringLiteral("MainView"), QStringLiteral("FrameBgColor"))));
    pnlBody->setPalette(palette);
}

// Needs the labels at their final size, which is why LoadContent calls adjustSize after setting
// text or pictures. The product picture is centred by the size of the page: 628 wide with a
// picture of 228 gives x = 200. The other two are anchored to the lower right corner of the body.
void Tfrm_FrameView::PlaceContent()
{
    imgAppName->move((width() - imgAppName->width()) / 2, (height() - imgAppName->height()) / 2);
    img_BottomRight->move(pnlBody->width() - img_BottomRight->width(),
                          pnlBody->height() - img_BottomRight->height());
    lblVersion->move(pnlBody->width() - lblVersion->width() - 20,
                     pnlBody->height() - lblVersion->height() - 15);
}

void Tfrm_FrameView::EmbedIn(QWidget* host)
{
    // Has to happen before setParent, while parentWidget() still names the old host; otherwise
    // that host would go on sending its events here.
    if (parentWidget() && parentWidget() != host)
        parentWidget()->removeEventFilter(this);
    if (parentWidget() != host)
        setParent(host, Qt::Widget);
    if (host) {
        host->installEventFilter(this); // once per host: Qt keeps one entry per filter
        setGeometry(host->rect());
    }
    // setParent hides a widget, so it must be shown again after a move. With a null host the page
    // becomes a window of its own and keeps its geometry.
    show();
}

// Call this only when the user record exists, as it is used directly.
void Tfrm_FrameView::SendGreeting()
{
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    const QString name = user->getStringParameter(QStringLiteral("CZY_MC"));
    lblUseName->setText(name + QStringLiteral("："));
    lblUseName->adjustSize();
    // right() is x + width - 1, so the gap is 4 pixels. The name label must have been adjusted to
    // its new text before this.
    lblWelcome->move(lblUseName->geometry().right() + 5, lblWelcome->y());
    // Stays in place when there is no session, and then also appears in the greeting.
    lblLastTime->setText(QStringLiteral("——"));
    if (const auto* session =
            static_cast<const TPSession*>(user->getObjectParameter(QStringLiteral("TPSession"))))
        lblLastTime->setText(session->GetLastLoginTime());
    const QString display = KVRuntime::GetSysConfigParam(
        QStringLiteral("SysCofig"), QStringLiteral("FrameDisplay"), QStringLiteral("瀚舟云台"));
    SendCopyDataToMainFrame(WelcomePage::UserCaption,
                            WelcomePage::GreetingText(name, display, lblLastTime->text()));
}

bool Tfrm_FrameView::eventFilter(QObject* watched, QEvent* event)
{
    // Resizing runs in two steps: the host's resize sets the page's geometry, the layout then
    // resizes the body, and that second event places the pictures and the version.
    if (event->type() == QEvent::Resize && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
    } else if (event->type() == QEvent::Resize && watched == pnlBody) {
        PlaceContent();
    } else if (event->type() == QEvent::MouseButtonPress &&
               (watched == pnlBody || watched == Image1) &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Plain labels ignore mouse presses, so a click on a picture or the version inside the
        // body arrives here as a press on pnlBody. Other buttons go on to the base class.
        NotifyMainFrame(WelcomePage::PageClicked);
        return true;
    }
    return Tfrm_Custom::eventFilter(watched, event);
}

namespace WelcomePage {

Tfrm_FrameView* ShowWelcomePage(QWidget* host)
{
    QPointer<Tfrm_FrameView>& page = welcomePage();
    // Noted before the page is made, because the pointer is no longer null when the greeting is
    // decided.
    const bool created = !page;
    if (created) {
        page = new Tfrm_FrameView(host);
        // The page lives until the library goes; a closing host must not take it along.
        page->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    page->EmbedIn(host);
    if (created)
        page->SendGreeting();
    return page;
}

Tfrm_FrameView* CurrentWelcomePage()
{
    return welcomePage();
}

} // namespace WelcomePage
