/*
 * Supplies the modal dialogs of the CA check: a text or PIN input, the choice between CA and
 * ordinary declaration, and the help for a missing driver. The free functions build a dialog, run
 * it and turn its result into the value the caller tests. The help dialog's buttons lead through
 * OpenCADriverPage to CADriverPage, which picks the configured address and lets only web addresses
 * through to the desktop's browser.
 */
#include "settings/f_CADialogs.h"

#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_DialogKeys.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Creates both the one-line and the multi-line editor; Setup later shows one of them. Each reports
// its changes to UpdateConfirm, which reads whichever is in use.
Tfrm_Input::Tfrm_Input(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    auto* layout = new QVBoxLayout(pnl_client);
    lblmsg = new QLabel(pnl_client);
    lblmsg->setWordWrap(true);
    memoInput = new QPlainTextEdit(pnl_client);
    editInput = new QLineEdit(pnl_client);
    layout->addWidget(lblmsg);
    layout->addWidget(memoInput);
    layout->addWidget(editInput);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    sBtnConfirm = new QPushButton(QStringLiteral("确定"), pnl_bottom);
    bottom->addWidget(sBtnConfirm);
    connect(sBtnConfirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(editInput, &QLineEdit::textChanged, this, &Tfrm_Input::UpdateConfirm);
    connect(memoInput, &QPlainTextEdit::textChanged, this, &Tfrm_Input::UpdateConfirm);
    // Enter in the one-line edit moves on to the button rather than closing the dialog.
    DialogKeys::RunOnEnter(editInput, [this] { sBtnConfirm->setFocus(Qt::TabFocusReason); });
    SetClientSize(360, 110);
}

void Tfrm_Input::Setup(const QString& prompt, const QString& value, bool masked, bool multiLine,
                       int minLength)
{
    // Mode and minimum length are set before the texts, because setting a text can already trigger
    // UpdateConfirm, which depends on both.
    m_multiLine = multiLine;
    m_minLength = minLength;
    lblmsg->setText(prompt);
    editInput->setText(value);
    memoInput->setPlainText(value);
    // Masking applies to the one-line editor only; a multi-line input shows its text even when
    // masked is true.
    editInput->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    memoInput->setVisible(multiLine);
    editInput->setVisible(!multiLine);
    (multiLine ? static_cast<QWidget*>(memoInput) : editInput)->setFocus();
    // Called explicitly because putting an empty text into an empty line edit sends no change
    // signal, and the button would then stay enabled despite a minimum length.
    UpdateConfirm();
}

QString Tfrm_Input::Value() const
{
    return m_multiLine ? memoInput->toPlainText() : editInput->text();
}

void Tfrm_Input::UpdateConfirm()
{
    // Counts characters as typed, blanks included: with a minimum of 4, "123" disables the button
    // and "1234" enables it. With a minimum of 0 the button is left alone, so an empty input can
    // be confirmed.
    if (m_minLength > 0)
        sBtnConfirm->setEnabled(Value().size() >= m_minLength);
}

bool ShowInputDialog(const QString& caption, const QString& prompt, QString& value, bool masked,
                     bool multiLine, int minLength)
{
    Tfrm_Input dialog;
    dialog.SetTitle(caption);
    dialog.Setup(prompt, value, masked, multiLine, minLength);
    const bool ok = dialog.ShowModal() == QDialog::Accepted;
    // The text is handed back after a cancel as well, so callers have to go by the return value
    // and not by whether value changed.
    value = dialog.Value();
    return ok;
}

Tfrm_CANotice::Tfrm_CANotice(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    SetTitle(QStringLiteral("CA启用提醒"));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* buttons = new QHBoxLayout;
    auto* ca = new QPushButton(QStringLiteral("CA申报"), pnl_client);
    auto* ordinary = new QPushButton(QStringLiteral("普通申报"), pnl_client);
    for (QPushButton* button : {ca, ordinary}) {
        button->setMinimumHeight(48);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    auto* text = new QPlainTextEdit(pnl_client);
    text->setReadOnly(true);
    text->setPlainText(
        QStringList{QStringLiteral("注意事项："),
                    QStringLiteral("1、按照国家税务总局要求提高涉税数据的传输安全性，自2017"),
                    QStringLiteral("年7月1日起，所有涉税业务需要使用CA验签。"),
                    QStringLiteral("2、为确保您的数据安全，请使用CA申报；如果您没有CA设备，"),
                    QStringLiteral("请您联系主管税务机关申领后再进行网上申报。"),
                    QStringLiteral("3、如果遇到CA验证系统网络异常等原因建议您使用普通申报。"),
                    QStringLiteral("4、如需帮助，请点击申报软件右上角的“在线客服”进行在线"),
                    QStringLiteral("咨询。")}
            .join(u'\n'));
    layout->addWidget(text);
    // The dialog closes with the message box codes as its result. CAValidateLogin compares that
    // number with ICAPrompts::Notice, so Yes and No have to agree with CADeclaration (6) and
    // OrdinaryDeclaration (7).
    connect(ca, &QPushButton::clicked, this, [this] { done(KVMessageBox::Yes); });
    connect(ordinary, &QPushButton::clicked, this, [this] { done(KVMessageBox::No); });
    SetClientSize(460, 260);
}

int ShowCANotice()
{
    Tfrm_CANotice notice;
    const int result = notice.ShowModal();
    // Closing the window without a choice gives a dialog code that is neither Yes nor No; it is
    // turned into Cancel, which the login check treats as a cancelled login.
    return result == KVMessageBox::Yes || result == KVMessageBox::No ? result
                                                                     : int(KVMessageBox::Cancel);
}

// The setting of the main frame's sub-application comes first, and the system setting is used only
// when that one is empty; an unusable first value does not fall back. The result is empty unless
// the address is valid and its scheme is http or https, so a file path or an address without a
// scheme is never passed on to be opened.
QString CADriverPage(const QString& key)
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    QString page = frame ? SubApps::GetSubAppIndividuationParam(frame->code, key) : QString();
    if (page.isEmpty())
        page = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), key);
    const QUrl url(page.trimmed());
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") ? url.toString()
                                                                                  : QString();
}

bool OpenCADriverPage(const QString& key)
{
    const QString page = CADriverPage(key);
    if (page.isEmpty()) {
        KVMessageBox::information(
            QStringLiteral("未配置驱动下载地址，请联系主管税务机关获取CA驱动。"));
        return false;
    }
    // True says only that the desktop took the request, not that the page was loaded.
    if (QDesktopServices::openUrl(QUrl(page)))
        return true;
    KVRuntime::WriteDebugLog(QStringLiteral("打开驱动下载页面[%1]失败").arg(page));
    return false;
}

Tfrm_CADriverHelp::Tfrm_CADriverHelp(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    SetTitle(QStringLiteral("CA校验提示"));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* heading = new QLabel(QStringLiteral("打开设备失败！原因可能为："), pnl_client);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(
        QStringLiteral("1、未插入CA设备；\n2、未安装CA驱动，请点击下方按钮打开驱动下载页面。"),
        pnl_client));
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    const QList<QPair<QString, QString>> drivers{
        {QStringLiteral("U盾类"), QStringLiteral("UKDriverURL")},
        {QStringLiteral("开票盘类"), QStringLiteral("KPPDriverURL")}};
    for (const auto& [caption, key] : drivers) {
        auto* button = new QPushButton(caption, pnl_bottom);
        bottom->addWidget(button);
        // The key is copied into the handler, since the loop's key refers to an entry of the local
        // list, which is gone by the time a button is clicked. The dialog is accepted whether or
        // not the page could be opened.
        connect(button, &QPushButton::clicked, this, [this, key = key] {
            OpenCADriverPage(key);
            accept();
        });
    }
    SetClientSize(380, 120);
}

bool ShowCADriverHelpFrm()
{
    Tfrm_CADriverHelp help;
    // True therefore means that a driver button was pressed; closing the window gives false.
    return help.ShowModal() == QDialog::Accepted;
}
