/*
 * Builds the app centre window: three scrollable lists of product tiles (everything, installable,
 * installed) beside a menu that picks one, with download and installation behind each tile's
 * button. Showing the window queues onMessage2029(1), which fetches the product list, fills
 * m_installable and m_installed, builds the tiles and notes, and shows the first list;
 * onMessage2029(2) only lays a list out again after a resize. A click passes the tile's address to
 * DownloadAndInstall, which looks it up, downloads the file and hands it to install. There the MD5
 * check comes before the setup program starts. The free functions at the top decide about
 * addresses, file names, proxy settings and text fitting without needing the window.
 */
#include "external/f_Yyzx.h"

#include "company/f_CommonSettings.h"
#include "company/f_CommonUnit.h"
#include "container/deploy/f_Deployment.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "external/f_3rdPartUnit.h"
#include "external/f_3rdSoftMgnt.h"
#include "external/f_KvSetupRun.h"
#include "external/f_ProgressBar.h"
#include "external/vundImage.h"
#include "foundation/TCrypt.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_VundImageButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace AppCentre {
namespace {

// Width in pixels at which a long description is broken into lines for its hint; the caption is
// cut to the label's own width instead.
constexpr int FitLineWidth = 380;
const QColor HoverColour(0xE4, 0xEB, 0xF5); // $F5EBE4 as RGB
const QColor GreyText(96, 96, 96);

QString imageFile(const QString& relative)
{
    // Plain concatenation: the folder has to bring its own trailing separator, as the relative
    // paths used here start without one.
    return AppFolder() + relative;
}

// The button's picture, or a plain one of that colour when the installation has none.
QImage buttonImage(const QString& relative, const QColor& fallback)
{
    QImage image(imageFile(relative));
    if (!image.isNull())
        return image;
    // The drawn picture has the 77 by 27 size that the tile gives its button, so both kinds of
    // picture fill it alike.
    image = QImage(77, 27, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fallback);
    painter.drawRoundedRect(image.rect(), 3, 3);
    return image;
}

} // namespace

QString LastUrlPart(const QString& address)
{
    return address.mid(address.lastIndexOf(u'/') + 1);
}

bool IsLocalAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.mid(1, 2) == u":\\" || text.mid(1, 2) == u":/")
        return true;
    if (text.startsWith(u'/') || text.startsWith(u'\\'))
        return true;
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// Chooses the name under which a download is stored. For listed products it comes from the
// address; for external programs the software list's name steps in when the address does not end
// in a usable file name.
QString PackageFileName(const QString& address, bool externalProgram, const QString& listFileName)
{
    QString name = QUrl(address).fileName();
    if (externalProgram) {
        const QString last = LastUrlPart(address);
        const QString suffix = QFileInfo(last).suffix();
        // The limit counts the dot, so a suffix may have up to four letters: "setup.exe" (3 + 1)
        // keeps its name, while "get.download" (8 + 1), "get?id=3" and "latest" take the name from
        // the software list.
        if (last.contains(u'?') || suffix.isEmpty() || suffix.size() + 1 > 5)
            name = QFileInfo(listFileName).fileName();
    }
    // Both kinds of name pass through DownloadFileName; an empty result makes DownloadAndInstall
    // give up before anything is fetched.
    return DownloadFileName(name);
}

TProxyInfo ReadProxySettings(const QString& section)
{
    auto value = [&section](const char* key) {
        return KVRuntime::GetUserConfigParam(section, QLatin1String(key));
    };
    TProxyInfo info;
    info.useProxy = value("ProxyEnable") == u"1";
    info.proxyKind = value("ProxyMode");
    info.host = value("ProxyServer");
    bool isNumber = false;
    info.port = value("ProxyPort").toInt(&isNumber);
    // An empty or non-numeric port becomes 80. A stored "0" is a number and stays 0.
    if (!isNumber)
        info.port = 80;
    info.needsAuthentication = value("ProxyAuthor") == u"1";
    info.user = value("ProxyUser");
    QString password = value("ProxyPassword");
    // The three-character mark "(*)" tells an encrypted password from a plain one; it is cut off
    // before decryption. A password stored without the mark is used as it stands.
    if (password.startsWith(QLatin1String("(*)")))
        info.password = DecryptStr(password.mid(3));
    else
        info.password = password;
    return info;
}

// A missing setting reads as "-1" and so selects "NetWork"; any other stored value selects
// "PortalNetWork".
QString ProxySection()
{
    return KVRuntime::GetUserConfigParam(QStringLiteral("NetWork"), QStringLiteral("ProxyUseType"),
                                         QStringLiteral("-1")) == u"-1"
               ? QStringLiteral("NetWork")
               : QStringLiteral("PortalNetWork");
}

// Has a side effect: a set news flag is cleared while it is read, so a second call with the same
// parameters can answer differently. With "zndk=1" the first call returns true because of the news
// and the next one false, unless the flag has been set again.
bool YyzxShouldOpen(const QString& params)
{
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    const QString qysbh =
        company ? company->getStringParameter(QStringLiteral("QYSBH")) : QString();
    const bool hasNews = HasYyzxNewFlag(qysbh);
    if (hasNews)
        (void)SetYyzxNewFlag(qysbh, false);
    return hasNews || GetFuncParamsValue(params, QStringLiteral("zndk")) != u"1";
}

// True only for a readable file whose MD5 equals the expected text, ignoring letter case and
// surrounding blanks. A missing digest counts as a mismatch, so a product without one is never
// installed.
bool DigestMatches(const QString& file, const QString& expectedMd5)
{
    const QString expected = expectedMd5.trimmed();
    if (expected.isEmpty())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the file through to its end in pieces, so a large package need not fit in memory; a
    // read error also ends as a mismatch.
    if (!hash.addData(&in))
        return false;
    return QString::fromLatin1(hash.result().toHex()).compare(expected, Qt::CaseInsensitive) == 0;
}

// Produces two texts from one description: the caption, one line cut to labelWidth, and the hint,
// the full text wrapped at lineWidth. Text with its own line breaks keeps them in the hint and
// loses them in the caption.
void FitLabelText(const QFontMetrics& metrics, const QString& full, int labelWidth, int lineWidth,
                  QString& caption, QString& hint)
{
    QString text = full;
    hint = full;
    if (text.contains(u'\n') || text.contains(u'\r')) {
        text.remove(u'\r');
        text.remove(u'\n');
    } else if (metrics.horizontalAdvance(text) > lineWidth) {
        QStringList lines;
        QString rest = text;
        while (!rest.isEmpty()) {
            qsizetype take = rest.size();
            // Stopping at one character keeps the loop moving even when a single glyph is wider
            // than the line. With glyphs of 10 pixels and a limit of 380, a text of 50 characters
            // becomes lines of 38 and 12.
            while (take > 1 && metrics.horizontalAdvance(rest.left(take)) > lineWidth)
                --take;
            lines << rest.left(take);
            rest = rest.mid(take);
        }
        hint = lines.join(QStringLiteral("\r\n"));
    }
    if (metrics.horizontalAdvance(text) <= labelWidth) {
        caption = text;
        return;
    }
    // Room is kept for the dots and a margin of 10: a label of 200 with dots 9 wide leaves 181
    // pixels for text. On a very narrow label room turns negative, take falls to 0 and the caption
    // is just "...".
    const int room = labelWidth - metrics.horizontalAdvance(QStringLiteral("...")) - 10;
    qsizetype take = text.size();
    while (take > 0 && metrics.horizontalAdvance(text.left(take)) > room)
        --take;
    caption = text.left(take) + QStringLiteral("...");
}

// Creates the tile's children and their fixed texts; positions and the shortened description
// follow in Arrange. The row number goes into the object names and later decides the tile's place
// in its box.
TProductTile::TProductTile(const QString& boxName, int row, bool installable, const TCPXX& product,
                           QWidget* parent)
    : THoverRow(KVRuntime::gclModuleBackColor(), HoverColour, parent), m_row(row),
      m_product(product)
{
    const QString number = QString::number(row);
    setObjectName(boxName + QStringLiteral("_pnl_") + number);
    // Names, versions and descriptions come from the product list: shown as plain text.
    OutsideText::SetToolTip(this, product.description);

    img = new TVundImage(this);
    img->setObjectName(boxName + QStringLiteral("_img_") + number);
    const QString icon = imageFile(product.icon);
    // Tries the product's own icon, then the default picture, then the style's computer icon, so a
    // missing or unreadable file still leaves a picture. The isFile test also rejects a path that
    // is only a folder.
    if ((product.icon.isEmpty() || !QFileInfo(icon).isFile() || !img->LoadPicture(icon)) &&
        !img->LoadPicture(imageFile(QStringLiteral("Image/3rdImage/默认-ico.png"))))
        img->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(56, 56));

    lblName = new QLabel(product.name, this);
    lblName->setTextFormat(Qt::PlainText);
    QFont nameFont(QStringLiteral("宋体"));
    nameFont.setPointSize(12);
    nameFont.setBold(true);
    lblName->setFont(nameFont);
    lblName->setStyleSheet(QStringLiteral("color:#383838"));

    QFont small(QStringLiteral("宋体"));
    small.setPointSize(9);
    const QString grey = QStringLiteral("color:%1").arg(GreyText.name());
    lblVersion = new QLabel(product.version, this);
    lblVersion->setTextFormat(Qt::PlainText);
    lblVersion->setFont(small);
    lblVersion->setStyleSheet(grey);
    lblDescription = new QLabel(this);
    lblDescription->setTextFormat(Qt::PlainText);
    lblDescription->setFont(small);
    lblDescription->setStyleSheet(grey);

    imgButton = new TPNGImageButtonEx(this);
    imgButton->setObjectName(boxName + QStringLiteral("_imgButton_") + number);
    OutsideText::SetToolTip(imgButton, product.url);
    imgButton->setCursor(Qt::PointingHandCursor);
    const QString base = installable ? QStringLiteral("Image/3rdImage/应用中心-点击下载")
                                     : QStringLiteral("Image/3rdImage/应用中心-点击更新");
    const QColor fill = installable ? QColor(0x2D, 0x8C, 0xF0) : QColor(0xA0, 0xA8, 0xB4);
    const QImage normal = buttonImage(base + QStringLiteral(".png"), fill);
    // At rest, pressed and released look the same; only hovering has a picture of its own.
    imgButton->SetPngImg(normal);
    imgButton->SetPngDown(normal);
    imgButton->SetPngUp(normal);
    imgButton->SetPngOver(buttonImage(base + QStringLiteral("-on.png"), fill.darker(115)));
    imgButton->SetCaption(installable ? QStringLiteral("点击下载") : QStringLiteral("已经安装"));
    QPalette white = imgButton->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    white.setColor(QPalette::ButtonText, Qt::white);
    imgButton->setPalette(white);
    imgButton->resize(77, 27);
    // The tile reports its address and does no downloading itself; addTile connects the signal to
    // the window.
    connect(imgButton, &TPNGImageButtonEx::Clicked, this,
            [this] { emit buttonClicked(m_product.url); });
    // A starting size only: LayoutBox gives the tile the width of its viewport.
    resize(600, TileHeight);
}

// Places the parts from right to left where they depend on each other: the button from the tile's
// width, the version from the button, and the description in what remains. Changing that order
// would use stale positions.
void TProductTile::Arrange()
{
    const int w = width();
    img->setGeometry(15, (TileHeight - 56) / 2, 62, 56);
    lblName->adjustSize();
    lblName->move(100, 25);
    lblName->resize(lblName->width(), lblName->fontMetrics().height() + 3);
    imgButton->move(w - imgButton->width() - 50, (TileHeight - imgButton->height()) / 2);
    const int versionHeight = lblVersion->fontMetrics().height() + 5;
    lblVersion->setGeometry(imgButton->x() - 90, (TileHeight - versionHeight) / 2, 100,
                            versionHeight);
    // With the 77 pixel button the remainder is the tile's width minus 317: a tile of 700 leaves
    // 383, and one of 300 would give -17, which is held at 0.
    const int descriptionWidth = std::max(0, lblVersion->x() - 100);
    lblDescription->setGeometry(100, lblName->geometry().bottom() + 1 + 8, descriptionWidth,
                                lblDescription->fontMetrics().height() + 8);
    // The caption depends on the width, so it is cut from the full description at every resize and
    // not from the text already shown, which may have lost its end.
    QString caption, hint;
    FitLabelText(lblDescription->fontMetrics(), m_product.description, descriptionWidth,
                 FitLineWidth, caption, hint);
    lblDescription->setText(caption);
    OutsideText::SetToolTip(lblDescription, hint);
}

void TProductTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
    // The bottom line of the tile.
    if (auto* line = findChild<QFrame*>(QStringLiteral("bottomLine"), Qt::FindDirectChildrenOnly))
        line->setGeometry(0, height() - 1, width(), 1);
    else {
        line = new QFrame(this);
        line->setObjectName(QStringLiteral("bottomLine"));
        line->setStyleSheet(QStringLiteral("background:#E4E4E4"));
        line->setGeometry(0, height() - 1, width(), 1);
        // A child added to a widget that is already visible stays hidden until it is shown
        // explicitly.
        line->show();
    }
}

} // namespace AppCentre

using namespace AppCentre;
using f_ListMenu::TQuenzorListMenu;
using f_ListMenu::TQuenzorMenuItem;
using f_ListMenu::TQuenzorMenus;

namespace {

// One instance for the whole process, created at first use. It is returned by reference so that
// SetShell can replace what openWithDesktop reads.
Tfrm_Yyzx::Shell& shell()
{
    static Tfrm_Yyzx::Shell current;
    return current;
}

// A handler set through SetShell takes over completely, including the result; QDesktopServices is
// used only when there is none.
bool openWithDesktop(const QUrl& url)
{
    if (shell().open)
        return shell().open(url);
    return QDesktopServices::openUrl(url);
}

// Lays out a box again when its viewport changes size.
// A turn of the wheel over a box, or over a tile in it, scrolls the box by four lines.
class BoxWheelScroll : public QObject
{
public:
    // The box is the parent and deletes the filter with itself, so m_box cannot outlive its
    // target.
    explicit BoxWheelScroll(QScrollArea* box) : QObject(box), m_box(box)
    {
        box->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QScrollBar* bar = m_box->verticalScrollBar();
        // A negative delta, the wheel turned towards the person, moves down. With a single step of
        // 20 one turn moves 80 pixels; the scroll bar holds the value within its range at both
        // ends.
        bar->setValue(bar->value() + (delta < 0 ? 4 : -4) * bar->singleStep());
        // The event is consumed, otherwise the scroll area would scroll a second time by its own
        // amount.
        return true;
    }

private:
    QScrollArea* m_box;
};

// The picture behind the chosen view's caption: a white tab with a mark in the top bar's colour.
QPixmap SelectedItemPicture()
{
    QPixmap picture(136, 28);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(picture.rect(), 4, 4);
    painter.setBrush(KVRuntime::gclTopBarColor());
    // The mark is 3 pixels wide and keeps 4 pixels free above and below, so it runs from 4 to 24
    // in the 28 pixel picture.
    painter.drawRect(0, 4, 3, picture.height() - 8);
    return picture;
}

// Calls onResize from inside the viewport's resize event and lets the event pass on, because the
// scroll area still has to handle it. Heavy work in the callback should therefore be queued, as
// newBox does.
class BoxResizeWatch : public QObject
{
public:
    BoxResizeWatch(QScrollArea* box, std::function<void()> onResize)
        : QObject(box), m_onResize(std::move(onResize))
    {
        box->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

// Replaces the whole shell for all windows of this kind; one with an empty open brings back
// QDesktopServices.
void Tfrm_Yyzx::SetShell(Shell value)
{
    shell() = std::move(value);
}

Tfrm_Yyzx::Tfrm_Yyzx(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_Yyzx"));
    setWindowTitle(QStringLiteral("应用中心"));
    resize(860, 560);
    if (const TDataVO* company = KVRuntime::GetCompanyInfoVO())
        m_qysbh = company->getStringParameter(QStringLiteral("QYSBH"));

    Image1 = SelectedItemPicture();
    QuenzorListMenu1 = new TQuenzorListMenu(this);
    QuenzorListMenu1->setFixedWidth(150);
    QuenzorListMenu1->setAccessibleName(QStringLiteral("产品分类"));
    chk_tx = new QCheckBox(QStringLiteral("相同情况下不再弹出重复提醒"), this);
    scrollBox_all = newBox(QStringLiteral("scrollBox_all"));
    ScrollBox_Kaz = newBox(QStringLiteral("ScrollBox_Kaz"));
    ScrollBox_Yaz = newBox(QStringLiteral("ScrollBox_Yaz"));
    const QList<QPair<QString, QScrollArea*>> items = {
        {QStringLiteral("全部产品"), scrollBox_all},
        {QStringLiteral("可安装产品"), ScrollBox_Kaz},
        {QStringLiteral("已安装产品"), ScrollBox_Yaz}};
    for (const auto& [caption, box] : items) {
        box->setAccessibleName(caption); // Tab reaches the box to scroll it
        TQuenzorMenuItem* item = QuenzorListMenu1->Menus()->Add();
        item->SetCaption(caption);
        item->SetRadioItem(true);
        item->SetAutoCheck(true);
        // The box is copied under its own name because a structured binding cannot be captured
        // directly in C++17; the boxes belong to the window, as does the menu that calls this.
        item->OnClick = [this, box = box](TQuenzorMenuItem* chosen) {
            // The picture moves to the chosen view: items at the top of a list menu keep their
            // marks for themselves.
            TQuenzorMenus* views = QuenzorListMenu1->Menus();
            // Unchecks every other item by hand, so exactly the chosen one carries the picture
            // that PaintMenuItem draws.
            for (int i = 0; i < views->Count(); ++i)
                views->Items(i)->SetChecked(views->Items(i) == chosen);
            QuenzorListMenu1->Paint();
            ShowBox(box);
        };
        item->OnPaint = [this](TQuenzorMenuItem* sender, QPainter* canvas, const auto& rect) {
            PaintMenuItem(sender, canvas, rect.toQRect());
        };
    }

    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->addWidget(chk_tx);
    for (QScrollArea* box : {scrollBox_all, ScrollBox_Kaz, ScrollBox_Yaz})
        boxes->addWidget(box, 1);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(QuenzorListMenu1);
    body->addLayout(boxes, 1);
    // The base page keeps a stretch below its tool bar; the app centre takes that room instead.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // takeAt hands over ownership, so the removed stretch must be deleted here. This relies on the
    // base page having a vertical layout whose last item is that stretch.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addLayout(body, 1);

    // Listens to clicked and not to toggled: the setChecked in onMessage2029 only shows the stored
    // value and must not write it back.
    connect(chk_tx, &QCheckBox::clicked, this, [](bool checked) {
        (void)WriteUserConfigIni(QStringLiteral("Yyzx"), QStringLiteral("tx"),
                                 checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

Tfrm_Yyzx::~Tfrm_Yyzx() = default;

// Draws in layers: background, then the picture of a checked item, then the caption on top.
// Dividers are left alone.
void Tfrm_Yyzx::PaintMenuItem(TQuenzorMenuItem* item, QPainter* canvas, const QRect& rect) const
{
    if (item->MenuType() == f_ListMenu::mtDivider)
        return;
    canvas->fillRect(rect, MenuItemColor);
    // The difference of the two centres is the picture's top left corner: in an item of 150 by 36
    // the 136 by 28 picture starts at (7, 4).
    if (item->Checked())
        canvas->drawPixmap(rect.center() - Image1.rect().center(), Image1);
    canvas->setPen(QColor(0x38, 0x38, 0x38));
    canvas->drawText(rect, Qt::AlignCenter, item->Caption());
}

QScrollArea* Tfrm_Yyzx::newBox(const QString& name)
{
    auto* box = new QScrollArea(this);
    box->setObjectName(name);
    box->setFrameShape(QFrame::NoFrame);
    // The content's size is set by LayoutBox alone; a resizable widget would be stretched by the
    // scroll area against it.
    box->setWidgetResizable(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(box);
    content->setAutoFillBackground(true);
    box->setWidget(content);
    // Stays hidden until ShowBox picks it, since the three boxes share one place in the layout.
    box->hide();
    new BoxWheelScroll(box);
    // Only the box on view reacts; the others are measured when ShowBox brings them up. The call
    // is queued so that the layout runs after the resize event has been handled.
    new BoxResizeWatch(box, [this, box] {
        if (box == m_currentBox)
            QMetaObject::invokeMethod(
                this, [this, box] { onMessage2029(2, box); }, Qt::QueuedConnection);
    });
    return box;
}

void Tfrm_Yyzx::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    if (QuenzorListMenu1->Menus()->Count() > 0)
        QuenzorListMenu1->Menus()->Items(0)->SetChecked(true);
    // Queued, so the show event returns before the fetch begins. Each show event starts a full
    // load, also when the window was hidden and comes back.
    QMetaObject::invokeMethod(
        this, [this] { onMessage2029(1, nullptr); }, Qt::QueuedConnection);
}

// Runs the window's two jobs: 1 loads and rebuilds everything and ignores box, 2 lays the given
// box out again. The steps of job 1 build on each other: the fetch comes before LoadProducts reads
// the stored list, the tiles follow, and then the notes, which depend on whether tiles exist.
void Tfrm_Yyzx::onMessage2029(int wParam, QScrollArea* box)
{
    // The processEvents calls below can deliver a queued resize in the middle of a load; it is
    // dropped, as the load ends with its own ShowBox.
    if (m_busy && wParam == 2)
        return;
    m_busy = true;
    QCoreApplication::processEvents();
    if (wParam == 1) {
        if (ModuleToolbar)
            ModuleToolbar->setVisible(KVRuntime::gsFrameAppCode() == u"A01");
        // Anything but a stored "0" counts as on, so the box starts ticked for a person who has
        // never used it.
        chk_tx->setChecked(ReadUserConfigIni(QStringLiteral("Yyzx"), QStringLiteral("tx")) != u"0");
        QString error;
        const bool fetched = FetchProductList(m_qysbh, error);
        // Set before ShowEmptyNotes, where EmptyNote gives it as the reason for an empty list; a
        // later successful fetch clears it. A failed fetch does not stop the load: stored and
        // installed products are still shown.
        m_fetchError = fetched ? QString() : error;
        if (!fetched)
            KVRuntime::WriteLog(QStringLiteral("应用中心产品列表获取失败：") + error);
        LoadProducts();
        BuildProductTiles();
        ShowEmptyNotes();
        QCoreApplication::processEvents();
        ShowBox(scrollBox_all);
        // The person learns why the list holds no new products.
        if (!fetched)
            KVRuntime::WarningMsgBox(QStringLiteral("应用中心产品列表获取失败：") + error);
    } else if (wParam == 2 && box) {
        ShowBox(box);
    }
    // The keys stay on a control a person uses, also when the tiles that held them are gone.
    DialogKeys::KeepFocusIn(this);
    m_busy = false;
}

// Rebuilds both lists from two sources: the portal's products and the external programs of the
// software list. Portal products come first in each list, which is also their order on screen.
void Tfrm_Yyzx::LoadProducts()
{
    // The software list is read once per window and kept for later reloads. The entry paths of the
    // known third-party programs are handed over before LoadSoftList runs.
    if (!m_softMgnt) {
        m_softMgnt = std::make_unique<T3rdSoftMgnt>();
        for (const QString& code : SubApps::Get3rdAppCodeList()) {
            if (!SubApps::Getp3rdAppInfo(code))
                continue;
            const QString entry = T3rdSoftMgnt::GetEntryPath(code);
            if (!entry.isEmpty())
                m_softMgnt->MarkExisting(entry);
        }
        m_softMgnt->LoadSoftList(T3rdSoftMgnt::SoftListFile());
    }
    // The code holds the browser flag, the list ("1" installed, "2" installable) and the position
    // in the software list: a program opened in the browser at position 3 and not installed gets
    // "Other3rd[-1]-2-3".
    auto externalCode = [](const T3rdProMgnt& soft, const char* list, int position) {
        return QStringLiteral("Other3rd[%1]-%2-%3")
            .arg(soft.openByIE ? QStringLiteral("-1") : QStringLiteral("0"), QLatin1String(list),
                 QString::number(position));
    };
    auto externalProduct = [](const T3rdProMgnt& soft, const QString& code) {
        TCPXX product;
        product.code = code;
        product.name = soft.fullName;
        product.description = soft.description;
        product.version = soft.version;
        product.url = soft.downloadPath;
        product.icon = soft.picture;
        return product;
    };

    m_installed.clear();
    const QStringList installedCodes = InstalledProductCodes();
    for (int i = 0; i < installedCodes.size(); ++i) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfoByPdt(installedCodes[i]);
        if (!info)
            continue;
        TCPXX product;
        product.code = info->code;
        product.name = info->name;
        product.version = info->version;
        product.description = ReadAboutIntro(info->path + info->aboutConfig);
        // The position among the installed codes, not in m_installed: a code without application
        // data is skipped and leaves a gap. No address is set for these products, so their button
        // leads to the "no download information" message.
        product.index = i;
        m_installed << product;
    }
    for (int i = 0; i < m_softMgnt->SoftCount(); ++i) {
        const T3rdProMgnt& soft = m_softMgnt->getSoftItem(i);
        if (soft.installed)
            m_installed << externalProduct(soft, externalCode(soft, "1", i));
    }

    m_installable.clear();
    QList<TCPXX> stored;
    // When nothing stored can be loaded, the list holds only external programs. Products whose
    // code is already installed are left out, so they do not appear twice in the list of
    // everything.
    if (LoadStoredProducts(m_qysbh, stored)) {
        for (const TCPXX& product : stored) {
            if (!installedCodes.contains(product.code))
                m_installable << product;
        }
    }
    for (int i = 0; i < m_softMgnt->SoftCount(); ++i) {
        const T3rdProMgnt& soft = m_softMgnt->getSoftItem(i);
        if (!soft.installed)
            m_installable << externalProduct(soft, externalCode(soft, "2", i));
    }
}

void Tfrm_Yyzx::addTile(QScrollArea* box, int row, bool installable, const TCPXX& product)
{
    auto* tile = new TProductTile(box->objectName(), row, installable, product, box->widget());
    connect(tile, &TProductTile::buttonClicked, this,
            [this](const QString& address) { (void)DownloadAndInstall(address); });
    // Slots run in the order they were connected, so the focus is put right after the tile's own
    // handler, and DownloadAndInstall with it, has returned.
    connect(tile->imgButton, &TPNGImageButtonEx::Clicked, this,
            [this] { DialogKeys::KeepFocusIn(this); });
    tile->show();
}

// Replaces all tiles with new ones from the current lists. Each product gets two tiles, one in the
// list of everything and one in its own list, as a widget can have only one parent.
void Tfrm_Yyzx::BuildProductTiles()
{
    const QColor back = KVRuntime::gclModuleBackColor();
    setUpdatesEnabled(false);
    for (QScrollArea* box : {scrollBox_all, ScrollBox_Kaz, ScrollBox_Yaz}) {
        QPalette p = box->widget()->palette();
        p.setColor(QPalette::Window, back);
        box->widget()->setPalette(p);
        // The tiles are destroyed at once, so this must not be called directly from a tile's own
        // signal.
        qDeleteAll(Tiles(box));
        // No viewport has this width, so the next LayoutBox cannot take its early return and
        // places the new tiles.
        box->setProperty("laidOutWidth", -1);
    }
    for (int i = 0; i < m_installable.size(); ++i) {
        addTile(scrollBox_all, i, true, m_installable[i]);
        addTile(ScrollBox_Kaz, i, true, m_installable[i]);
    }
    for (int j = 0; j < m_installed.size(); ++j) {
        // Installed products continue the numbering: with 3 installable and 2 installed ones they
        // take rows 3 and 4 here, and rows 0 and 1 in their own box.
        addTile(scrollBox_all, int(m_installable.size()) + j, false, m_installed[j]);
        addTile(ScrollBox_Yaz, j, false, m_installed[j]);
    }
    setUpdatesEnabled(true);
}

QString Tfrm_Yyzx::EmptyNote(QScrollArea* box) const
{
    if (!Tiles(box).isEmpty())
        return QString();
    // Asked before the fetch error, because the installed products do not come from the fetched
    // list and a failed fetch does not explain their absence.
    if (box == ScrollBox_Yaz)
        return QStringLiteral("尚未安装任何产品。");
    if (!m_fetchError.isEmpty())
        return QStringLiteral("未能获取可安装的产品列表：") + m_fetchError;
    return box == ScrollBox_Kaz ? QStringLiteral("目前没有可安装的产品。")
                                : QStringLiteral("目前没有可显示的产品。");
}

void Tfrm_Yyzx::ShowEmptyNotes()
{
    for (QScrollArea* box : {scrollBox_all, ScrollBox_Kaz, ScrollBox_Yaz}) {
        auto* note = box->widget()->findChild<QLabel*>(QStringLiteral("lblEmptyNote"),
                                                       Qt::FindDirectChildrenOnly);
        const QString text = EmptyNote(box);
        if (text.isEmpty()) {
            // Deleting null does nothing, so a box that never had a note needs no test.
            delete note;
            continue;
        }
        if (!note) {
            note = new QLabel(box->widget());
            note->setObjectName(QStringLiteral("lblEmptyNote"));
            // The reason may quote what a server said.
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setMargin(16);
        }
        note->setText(text);
        note->show();
        // A new text may need another height, so the layout has to run again even at the same
        // width.
        box->setProperty("laidOutWidth", -1);
    }
}

// The tiles are read from the box's children at each call, so there is no second list to keep in
// step when they are deleted. Direct children only, in row order.
QList<TProductTile*> Tfrm_Yyzx::Tiles(QScrollArea* box) const
{
    QList<TProductTile*> tiles =
        box->widget()->findChildren<TProductTile*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(tiles.begin(), tiles.end(),
              [](const TProductTile* a, const TProductTile* b) { return a->row() < b->row(); });
    return tiles;
}

void Tfrm_Yyzx::ShowBox(QScrollArea* box)
{
    // A box already on view is only measured again, without hiding and showing it. In a hidden
    // window isVisible is false and the full way is taken.
    if (box == m_currentBox && box->isVisible()) {
        LayoutBox(box);
        return;
    }
    for (QScrollArea* other : {scrollBox_all, ScrollBox_Kaz, ScrollBox_Yaz})
        other->hide();
    box->show();
    LayoutBox(box);
    // Set last: while the box is being shown, its resize events do not yet match m_currentBox and
    // queue nothing, since LayoutBox is called directly.
    m_currentBox = box;
}

void Tfrm_Yyzx::LayoutBox(QScrollArea* box)
{
    const QList<TProductTile*> tiles = Tiles(box);
    const int width = box->viewport()->width();
    // The property remembers the width of the last layout, so repeated requests at one width cost
    // nothing. Whoever changes tiles or notes must reset it to -1.
    if (box->property("laidOutWidth").toInt() == width)
        return;
    if (tiles.isEmpty()) {
        if (auto* note = box->widget()->findChild<QLabel*>(QStringLiteral("lblEmptyNote"))) {
            box->setProperty("laidOutWidth", width);
            note->setFixedWidth(width);
            note->adjustSize();
            box->widget()->resize(width, note->height());
        }
        // Without a note the width is not recorded, so a later call tries again.
        return;
    }
    box->setProperty("laidOutWidth", width);
    box->widget()->setUpdatesEnabled(false);
    // One pixel row stays free at the top: three tiles need 3 * RowHeight + 1, and the third
    // starts at 2 * RowHeight + 1. If this height brings in the scroll bar, the viewport narrows
    // and BoxResizeWatch queues a second layout.
    box->widget()->resize(width, int(tiles.size()) * TProductTile::RowHeight + 1);
    for (TProductTile* tile : tiles)
        tile->setGeometry(0, tile->row() * TProductTile::RowHeight + 1, width,
                          TProductTile::TileHeight);
    box->widget()->setUpdatesEnabled(true);
}

// The address is the only key from a tile back to its product, and the first match wins. The
// software list is asked first, so an address found in both counts as external and carries no
// digest.
Tfrm_Yyzx::Found Tfrm_Yyzx::FindProduct(const QString& address) const
{
    Found found;
    if (m_softMgnt) {
        if (const T3rdProMgnt* soft = m_softMgnt->FindByDownloadPath(address)) {
            found.external = true;
            found.fileName = soft->fileName;
            found.openInBrowser = soft->openByIE;
            found.name = soft->fullName;
            return found;
        }
    }
    for (const QList<TCPXX>* list : {&m_installable, &m_installed}) {
        for (const TCPXX& product : *list) {
            if (product.url == address) {
                found.name = product.name;
                found.code = product.code;
                found.md5 = product.md5;
                return found;
            }
        }
    }
    return found;
}

// Returns true only when a file was downloaded and install accepted it; opening a local path or a
// browser returns false although it may have worked. m_lastError keeps the reason of the latest
// failure and is cleared at the start.
bool Tfrm_Yyzx::DownloadAndInstall(const QString& rawAddress)
{
    m_lastError.clear();
    const QString address = rawAddress.trimmed();
    if (address.isEmpty()) {
        KVRuntime::InfoMsgBox(QStringLiteral("暂时没有下载信息！"));
        return false;
    }
    const Found found = FindProduct(address);
    if (IsLocalAddress(address)) {
        // Only the installation's own software list may name a file on this machine; an
        // address from the product list is never opened as a local path.
        if (!found.external) {
            m_lastError = QStringLiteral("下载地址[%1]不是网络地址。").arg(address);
            KVRuntime::WriteDebugLog(m_lastError);
            KVRuntime::InfoMsgBox(m_lastError);
            return false;
        }
        (void)openWithDesktop(QUrl::fromLocalFile(address));
        return false;
    }
    if (found.external && found.openInBrowser) {
        (void)openWithDesktop(QUrl(address));
        return false;
    }
    const QString fileName = PackageFileName(address, found.external, found.fileName);
    if (fileName.isEmpty()) {
        if (found.external)
            KVRuntime::InfoMsgBox(QStringLiteral("当前无法获取此下载地址的文件名！"));
        return false;
    }
    // The folder is joined directly to the name and so has to end in a separator.
    const QString target = GetPortalTempDir() + fileName;
    const TProxyInfo proxy = ReadProxySettings(ProxySection());

    bool ok = false;
    QString error;
    {
        // The inner block ends the progress window before any message or the installation follows;
        // closing it by hand cancels the download.
        TProcBar progress(QString(), window());
        if (!found.name.isEmpty())
            progress.SetText(QStringLiteral("正在下载“") + found.name +
                             QStringLiteral("”，请稍候..."));
        progress.Start(100, 0);
        progress.SetCloseHandler([] { CancelDownload(); });
        ok = DownloadFile(
            address, target, proxy, true,
            [&progress](void*, const QString&, int percent) { progress.Progress(percent); }, this,
            error);
    }
    if (!ok) {
        m_lastError = error;
        // A failure without a text ends quietly, with no message.
        if (!error.isEmpty())
            KVRuntime::InfoMsgBox(error);
        return false;
    }
    return install(found, target);
}

bool Tfrm_Yyzx::install(const Found& found, const QString& file)
{
    if (found.external) {
        // The software list carries no digest of the program: it is shown, never started.
        (void)openWithDesktop(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
        return true;
    }
    // Checked before the setup starts. On a mismatch the file is removed, so it does not stay
    // behind in the temporary folder, and the expected digest goes to the log.
    if (!DigestMatches(file, found.md5)) {
        m_lastError = QStringLiteral("下载文件[%1]Md5校验失败。").arg(QFileInfo(file).fileName());
        KVRuntime::WriteLog(m_lastError + QStringLiteral("服务端MD5:[%1]").arg(found.md5));
        QFile::remove(file);
        KVRuntime::InfoMsgBox(m_lastError);
        return false;
    }
    QString error;
    TKvSetupRun* run = TKvSetupRun::Start(file, error);
    if (!run) {
        m_lastError = error;
        KVRuntime::InfoMsgBox(m_lastError);
        return false;
    }
    // The portal takes the new application in whether or not this window is still open.
    const QString name = found.name;
    // Becomes null when the window is destroyed, which can happen while the setup is still
    // running; the handler must test it before each use.
    const QPointer<Tfrm_Yyzx> window(this);
    // The run itself is the context object, so closing the window does not disconnect the handler.
    // The name is copied for the same reason.
    connect(run, &TKvSetupRun::Finished, run, [name, window](bool ok, const QString& message) {
        if (!ok) {
            KVRuntime::WriteLog(QStringLiteral("KvSetup: ") + message);
            KVRuntime::InfoMsgBox(QStringLiteral("安装「%1」失败：%2").arg(name, message));
            return;
        }
        const auto askPortal = [] {
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    // The frame is looked up when the queued call runs, not when the setup ends;
                    // without a frame nothing is sent.
                    if (const HWND frame = KVRuntime::GetMainFrameHandle())
                        KVWin::sendMessage(frame, MainFrameCmd::ReloadNavBarAndMenus, 0, 0);
                },
                Qt::QueuedConnection);
        };
        // A modal window runs inside the menu entry that opened it, and the portal rebuilds
        // that menu: it is asked once the window is gone and the entry has returned.
        if (window && window->window()->isModal()) {
            // In this branch the lists are not rebuilt; the portal is asked only after the
            // window's destruction, and through the queue once more.
            QObject::connect(window, &QObject::destroyed, qApp, askPortal);
            KVRuntime::InfoMsgBox(
                QStringLiteral("「%1」已安装，关闭应用中心后即可使用。").arg(name));
            return;
        }
        // Posted before the reload below; both go through the same thread's queue in that order,
        // so the portal gets its message before the lists are read again.
        askPortal();
        // The lists are built again once the portal has taken the product in.
        if (window)
            QMetaObject::invokeMethod(
                window, [window] { window->onMessage2029(1, nullptr); }, Qt::QueuedConnection);
    });
    // Means that the setup was started; its outcome arrives later through Finished.
    return true;
}
