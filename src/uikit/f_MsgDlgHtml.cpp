/*
 * Builds message boxes whose detail area stays folded until a button opens it. The shared base
 * lays out the message, the panel and the buttons; the derived dialogs put their own view into the
 * panel and supply captions and height through virtual methods. The HTML dialog loads its detail
 * by message type, and a solution JSON is first turned into a page on disk that lives as long as
 * the dialog. Registration hands the message-box service two factories, which create a dialog and
 * then give it its detail.
 */
#include "uikit/f_MsgDlgHtml.h"

#include "desktop/KVMessageBoxWindow.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

namespace MsgDlgHtml {

QString SolutionHtml(const QString& json, bool& isSolution)
{
    // Text that is not a JSON object gives an empty object here, so its type is empty and the
    // caller gets isSolution false rather than an error.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    isSolution =
        object.value(QStringLiteral("type")).toString().toLower() == QLatin1String("solution");
    if (!isSolution)
        return {};
    QStringList lines = {
        QStringLiteral("<!DOCTYPE html >"),
        QStringLiteral("<head>"),
        QStringLiteral("<title></title>"),
        QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EDGE\" />"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"),
        QStringLiteral("<meta name=\"description\" content=\"\"/>"),
        QStringLiteral("<meta name=\"keywords\" content=\"\"/>"),
        QStringLiteral("<link href=\"style_info.css\" rel=\"stylesheet\" type=\"text/css\">"),
        QStringLiteral("</head>"),
        QStringLiteral("<body> "),
        QStringLiteral("<div class=\"info\">"),
        QStringLiteral("  <div class=\"info_list\">"),
        QStringLiteral("    <dl>"),
        QStringLiteral("      <dt>问题产生的可能原因：</dt>")};
    int n = 0;
    // Entries are numbered from 1 in array order. An element that is not an object still takes a
    // number, with empty texts, and a missing content array leaves the list empty.
    for (const QJsonValue& element : object.value(QStringLiteral("content")).toArray()) {
        const QJsonObject item = element.toObject();
        // The number is filled in before the key, so a "%1" inside the key is left as written.
        lines << QStringLiteral("        <dd>")
              << QStringLiteral("          <div>%1、%2</div>")
                     .arg(++n)
                     .arg(item.value(QStringLiteral("key")).toString().toHtmlEscaped())
              << QStringLiteral("          <div style=\" height:10px;\"></div>")
              << QStringLiteral("          <div class=\"info_title\"> 解决方法：</div>")
              << QStringLiteral("          <span>%1</span>")
                     .arg(item.value(QStringLiteral("value")).toString().toHtmlEscaped())
              << QStringLiteral("          <div class=\"line_1\">&nbsp;</div>")
              << QStringLiteral("        </dd>");
    }
    lines << QStringLiteral("  </dl>\r\n  </div>\r\n</div>\r\n</body>\r\n</html>");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString SolutionFilePath(const QTime& now)
{
    const QString configured = KVRuntime::GetSysConfigParam(QStringLiteral("individuation"),
                                                            QStringLiteral("MsgBoxDetailsPath"));
    if (!configured.isEmpty())
        return configured;
    // The folder is joined without a separator, so the application path has to end with one. At
    // 09:05:07.042 the name is MsgBox_090507042.html; it holds no date, so the same time on
    // another day gives the same name.
    return KVRuntime::GetAppPath() + QStringLiteral("Image/MsgBox/MsgBox_") +
           now.toString(QStringLiteral("hhmmsszzz")) + QStringLiteral(".html");
}

} // namespace MsgDlgHtml

// Leaves the detail button without a caption: a virtual call made here would not reach the derived
// class. Each derived constructor therefore ends with UpdateDetailCaption().
TMsgDlgDetailBase::TMsgDlgDetailBase(const QString& message, QWidget* parent) : QDialog(parent)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    pnlBody = new QWidget(this);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    lblMessage = new QLabel(message, pnlBody);
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumHeight(48);
    body->addWidget(lblMessage);
    layout->addWidget(pnlBody);
    pnlDetail = new QWidget(this);
    pnlDetail->setLayout(new QVBoxLayout);
    pnlDetail->layout()->setContentsMargins(0, 0, 0, 0);
    // Hidden explicitly, so that the first click finds the panel folded and opens it.
    pnlDetail->hide();
    layout->addWidget(pnlDetail, 1);
    auto* buttons = new QHBoxLayout;
    sBtnDetail = new QPushButton(this);
    sBtnOk = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(sBtnDetail);
    buttons->addStretch(1);
    buttons->addWidget(sBtnOk);
    layout->addLayout(buttons);
    connect(sBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBtnDetail, &QPushButton::clicked, this, [this] { sBtnDetailClick(); });
    resize(460, 160);
}

void TMsgDlgDetailBase::UpdateDetailCaption()
{
    // isVisible() is also false while the dialog itself is not on screen, so a caption set before
    // the first show offers to open the detail.
    sBtnDetail->setText(pnlDetail->isVisible() ? GetHideDetailCaption() : GetShowDetailCaption());
}

void TMsgDlgDetailBase::sBtnDetailClick()
{
    // isHidden() reads the panel's own state, whether or not the dialog is shown, so the toggle
    // does not depend on the window.
    const bool show = pnlDetail->isHidden();
    pnlDetail->setVisible(show);
    // The minimum makes adjustSize() below reserve room for the detail; it goes back to 0 on
    // folding, so that the box can shrink again.
    pnlDetail->setMinimumHeight(show ? DetailHeight() : 0);
    // The height follows the detail area; the box keeps its width, so the message and the help
    // link stay whole.
    const int width = this->width();
    adjustSize();
    resize(qMax(width, this->width()), height());
    UpdateDetailCaption();
}

Tfrm_MsgDlgRich::Tfrm_MsgDlgRich(const QString& message, QWidget* parent)
    : TMsgDlgDetailBase(message, parent)
{
    setObjectName(QStringLiteral("frm_MsgDlgRich"));
    Panel3 = new QLabel(QStringLiteral(" 详细信息："), pnlDetail);
    Panel3->setFixedHeight(20);
    Panel3->setStyleSheet(QStringLiteral("background:white;"));
    moInfo = new QTextEdit(pnlDetail);
    moInfo->setReadOnly(true);
    moInfo->setAcceptRichText(false);
    moInfo->setFrameShape(QFrame::NoFrame);
    // Long lines keep their shape and are reached with the scroll bar instead of being broken.
    moInfo->setLineWrapMode(QTextEdit::NoWrap);
    moInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    moInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    moInfo->setStyleSheet(QStringLiteral("background:white;"));
    pnlDetail->layout()->addWidget(Panel3);
    pnlDetail->layout()->addWidget(moInfo);
    UpdateDetailCaption();
}

QString Tfrm_MsgDlgRich::GetDetailMsg() const
{
    return moInfo->toPlainText();
}

void Tfrm_MsgDlgRich::SetDetailMsg(const QString& text)
{
    // Set as plain text, so tags in the detail show as characters.
    moInfo->setPlainText(text);
}

Tfrm_MsgDlgHtml::Tfrm_MsgDlgHtml(const QString& message, quint8 msgType, QWidget* parent)
    : TMsgDlgDetailBase(message, parent), m_msgType(msgType)
{
    setObjectName(QStringLiteral("frm_MsgDlgHtml"));
    moInfo = new QTextBrowser(pnlDetail);
    moInfo->setFrameShape(QFrame::NoFrame);
    // Links never navigate by themselves: only the help link does something.
    moInfo->setOpenLinks(false);
    moInfo->setOpenExternalLinks(false);
    pnlDetail->layout()->addWidget(moInfo);
    connect(moInfo, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.toString().compare(QStringLiteral("KV:\\\\HelpOnline.html"), Qt::CaseInsensitive) ==
                0 ||
            url.toString().compare(QStringLiteral("kv:HelpOnline.html"), Qt::CaseInsensitive) == 0)
            btnHelpOnlineClick();
    });

    pnlHelpOnline = new QWidget(pnlBody);
    pnlHelpOnline->setFixedHeight(24);
    auto* help = new QHBoxLayout(pnlHelpOnline);
    help->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("  如果问题还未解决，你可以咨询"), pnlHelpOnline);
    caption->setStyleSheet(QStringLiteral("color:#404040;"));
    btnHelpOnline =
        new QLabel(QStringLiteral("<a href=\"help\" style=\"color:#146EC0;\">睿衡在线助手</a>"),
                   pnlHelpOnline);
    // The label does not open links itself; the "help" target only serves to raise linkActivated,
    // which runs the same method as the help link inside the page.
    btnHelpOnline->setCursor(Qt::PointingHandCursor);
    connect(btnHelpOnline, &QLabel::linkActivated, this, [this] { btnHelpOnlineClick(); });
    help->addWidget(caption);
    help->addWidget(btnHelpOnline);
    help->addStretch(1);
    pnlBody->layout()->addWidget(pnlHelpOnline);
    pnlHelpOnline->hide();
    // The block is lent to the call for its duration, and whatever it holds afterwards is dropped.
    // Code that replaces this function must do so before the link is clicked.
    runOnlineHelp = [] {
        char block[500] = {};
        char* buffer = block;
        KVRuntime::ExecuteFuncEx(QString(), QStringLiteral("01004-02-02"), &buffer, sizeof block);
    };
    UpdateDetailCaption();
}

// Removes the generated page. m_detailFile is set only for a solution page written here, so a file
// or page the caller named is not deleted.
Tfrm_MsgDlgHtml::~Tfrm_MsgDlgHtml()
{
    if (!m_detailFile.isEmpty() && QFile::exists(m_detailFile))
        QFile::remove(m_detailFile);
}

void Tfrm_MsgDlgHtml::SetDetailMsg(const QString& text)
{
    // The same text again does not reload the view. As the stored text starts empty, an empty
    // first detail loads nothing either.
    if (text == m_detailMsg)
        return;
    m_detailMsg = text;
    switch (m_msgType) {
    case HtmlText:
        moInfo->setHtml(text);
        ++m_navigations;
        break;
    case LocalFile:
        moInfo->setSource(QUrl::fromLocalFile(text));
        ++m_navigations;
        break;
    // A file: address is used as it stands; other text, such as C:/help/a.html, is taken as a path
    // on disk.
    case Url:
        // Only pages on this machine are shown; the view fetches nothing from the network.
        moInfo->setSource(QUrl(text).isLocalFile() ? QUrl(text) : QUrl::fromLocalFile(text));
        ++m_navigations;
        break;
    case SolutionJson: {
        const QString html = MsgDlgHtml::SolutionHtml(text, m_isSolution);
        // JSON of another type leaves the view and the load count as they were, and the captions
        // stay those of the base.
        if (!m_isSolution)
            break;
        const QString file = MsgDlgHtml::SolutionFilePath(QTime::currentTime());
        // The folder has to exist first, because QSaveFile creates the file but not its
        // directories.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QSaveFile out(file);
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
        // leaves no half page. On failure the view is not loaded and m_detailFile keeps its former
        // value.
        if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0 || !out.commit()) {
            qDebug().noquote() << QStringLiteral("[Tfrm_MsgDlgHtml.SetDetailMsg]") +
                                      out.errorString();
            break;
        }
        // Noted only after the commit, as this is the file the destructor deletes.
        m_detailFile = file;
        // Lets the page's relative link to style_info.css be looked for in the folder the page was
        // written to.
        moInfo->setSearchPaths({QFileInfo(file).absolutePath()});
        moInfo->setSource(QUrl::fromLocalFile(file));
        ++m_navigations;
        break;
    }
    default:
        break;
    }
    // Comes after the load, because a solution changes what the caption methods return.
    UpdateDetailCaption();
}

QString Tfrm_MsgDlgHtml::GetShowDetailCaption() const
{
    return m_isSolution ? QStringLiteral("显示解决方法")
                        : TMsgDlgDetailBase::GetShowDetailCaption();
}

QString Tfrm_MsgDlgHtml::GetHideDetailCaption() const
{
    return m_isSolution ? QStringLiteral("隐藏解决方法")
                        : TMsgDlgDetailBase::GetHideDetailCaption();
}

void Tfrm_MsgDlgHtml::sBtnDetailClick()
{
    // The base goes first: the help row below copies the panel's new visibility.
    TMsgDlgDetailBase::sBtnDetailClick();
    if (m_isSolution) {
        pnlHelpOnline->setVisible(pnlDetail->isVisible());
        // With the button gone, a solution can be opened by a click but not folded again.
        sBtnDetail->hide();
    }
}

void Tfrm_MsgDlgHtml::btnHelpOnlineClick()
{
    hide();
    if (runOnlineHelp)
        runOnlineHelp();
    show();
}

// The first factory serves plain text, the second the HTML kinds, so their order matters. Both
// create the dialog without a parent, so no Qt parent deletes it; that falls to whoever receives
// the pointer.
void RegisterMessageDetailDialogs()
{
    using KVMessageBox::DetailKind;
    KVMessageBox::setDetailDialogs(
        [](const KVMessageBox::Request& request) -> QDialog* {
            auto* dialog = new Tfrm_MsgDlgRich(request.text);
            dialog->SetDetailMsg(request.detail);
            return dialog;
        },
        [](const KVMessageBox::Request& request) -> QDialog* {
            const QHash<DetailKind, quint8> types = {
                {DetailKind::HtmlText, Tfrm_MsgDlgHtml::HtmlText},
                {DetailKind::HtmlFile, Tfrm_MsgDlgHtml::LocalFile},
                {DetailKind::Url, Tfrm_MsgDlgHtml::Url},
                {DetailKind::Solution, Tfrm_MsgDlgHtml::SolutionJson}};
            // A kind absent from the table gives type 0, which matches no case in SetDetailMsg(),
            // so the box appears with an empty detail. The type is fixed by the constructor
            // because SetDetailMsg() chooses its way of loading by it.
            auto* dialog = new Tfrm_MsgDlgHtml(request.text, types.value(request.detailKind));
            dialog->SetDetailMsg(request.detail);
            return dialog;
        });
}
