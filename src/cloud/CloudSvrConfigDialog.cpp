/*
 * Runs one dialog for three situations: a new registration, the registration of an existing user
 * and the first restore. setMode selects the visible fields and captions, and the stored mode then
 * decides what the two bottom buttons do. Confirming a registration checks the input first and
 * keeps the dialog open on a problem, while a restore is accepted at once. Both buttons record the
 * outcome in m_okPressed before closing. The functions outside the class build the rich text of
 * the question and check single inputs.
 */
#include "CloudSvrConfigDialog.h"

#include "CloudSupport.h"
#include "RtfSubset.h"
#include "platform/KVMessageBox.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Cloud {

namespace {

// "2024" becomes 2024年 and "202403" becomes 2024年03月; characters after the sixth are ignored.
QString PeriodText(const QString& period)
{
    QString text = period.left(4) + QStringLiteral("年");
    if (period.size() >= 6)
        text += period.mid(4, 2) + QStringLiteral("月");
    return text;
}

} // namespace

// Wraps the content in an RTF frame whose colour 1 is black and colour 2 an orange red. The
// content chooses colour and size itself with \cf and \fs, as RestoreRangeRtf does.
QString QuestionRtf(const QString& content)
{
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0"
               "\\fnil\\fcharset134 \\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;"
               "\\red0\\green0\\blue0;\\red243\\green81\\blue53;}\\viewkind4\\uc1\\pard"
               "\\lang2052\\f0") +
           content + QStringLiteral("\\par\\par }  ");
}

// An empty result means the number is accepted, the form InputAccepted expects. After trimming, it
// must have 11 characters and start with 1.
QString MobileNumberProblem(const QString& mobile)
{
    const QString number = mobile.trimmed();
    if (number.isEmpty())
        return QStringLiteral("手机号码不能为空！");
    if (number.size() == 11 && number.startsWith(u'1'))
        return QString();
    return QStringLiteral("手机号码不正确，请重新输入！");
}

QString RestoreRangeRtf(const QString& first, const QString& last)
{
    // Begins by switching back to colour 1 and size 22, which ends the highlighting of the period
    // before it.
    const QString tail =
        QStringLiteral("\\cf1\\fs22 的办税数据已经在云服务中备份，您是否需要恢复？");
    // From 202401 to 202403 both ends are named, joined by 至; when both are the same period it is
    // named once.
    const QString content =
        first != last ? QStringLiteral("\\cf2\\fs26 ") + PeriodText(first) +
                            QStringLiteral("\\cf1\\fs22 至 \\cf2\\fs26 ") + PeriodText(last) + tail
                      : QStringLiteral("\\cf2\\fs26 ") + PeriodText(last) + tail;
    return QuestionRtf(content);
}

// Creates the fields in the client panel and the two buttons in the bottom bar. The buttons get no
// caption here because setMode supplies it. The constructor ends in NewUser mode, which also
// writes that mode's log line; a caller wanting another mode calls setMode afterwards.
CloudSvrConfigDialog::CloudSvrConfigDialog(const QString& companyName, QWidget* owner)
    : CloudDialog(owner), m_content(new QTextBrowser(pnl_client)),
      m_agreement(new QCheckBox(QStringLiteral("已阅读并同意"), pnl_client)),
      m_agreementLink(new QLabel(QStringLiteral("<a href=\"#\">数据服务协议</a>"), pnl_client)),
      m_accountLabel(new QLabel(QStringLiteral("云备份账号："), pnl_client)),
      m_account(new QLineEdit(QStringLiteral("001"), pnl_client)),
      m_passwordLabel(new QLabel(QStringLiteral("云备份密码："), pnl_client)),
      m_password(new QLineEdit(pnl_client)),
      m_mobileLabel(new QLabel(QStringLiteral("手机号码："), pnl_client)),
      m_mobile(new QLineEdit(pnl_client)),
      m_remember(new QCheckBox(QStringLiteral("记住密码"), pnl_client)),
      m_tips(new QLabel(pnl_client)), m_accountPanel(new QWidget(pnl_client)),
      m_enter(addBottomButton(QString(), "btnEnter")),
      m_cancel(addBottomButton(QString(), "btnCancel", FromTColor(16316664), FromTColor(5855577)))
{
    setObjectName(QStringLiteral("frmCloudSvrConfig"));
    sbtn_Close->hide();
    setCaptionNote(companyName, 8);
    SetClientSize(460, 210);
    m_content->setObjectName(QStringLiteral("rchContent"));
    m_agreement->setObjectName(QStringLiteral("chkAgreement"));
    m_agreementLink->setObjectName(QStringLiteral("lblCloudAgreement"));
    m_accountLabel->setObjectName(QStringLiteral("lbl1"));
    m_account->setObjectName(QStringLiteral("edtAccount"));
    m_passwordLabel->setObjectName(QStringLiteral("lbl2"));
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_mobileLabel->setObjectName(QStringLiteral("lblMobile"));
    m_mobile->setObjectName(QStringLiteral("edtMobile"));
    m_remember->setObjectName(QStringLiteral("chkRemember"));
    m_tips->setObjectName(QStringLiteral("lblTips"));
    m_accountPanel->setObjectName(QStringLiteral("VundPanel1"));
    m_agreement->setChecked(true);
    // Enter in the fields opens the service: the button's caption (立即开通, 开通并备份,
    // 开始恢复) names what it completes, which the dialogs' rule of captions does not know.
    m_enter->setDefault(true);
    // The account is fixed at "001", the same value the settings page passes when enabling; the
    // user can see it but not change it.
    m_account->setReadOnly(true);
    m_password->setEchoMode(QLineEdit::Password);
    m_mobile->setPlaceholderText(QStringLiteral("用于找回密码"));
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setFixedHeight(90);
    m_tips->setWordWrap(true);
    // Grey on the grey bottom bar: its border shows it is a button.
    m_cancel->setStyleSheet(m_cancel->styleSheet() +
                            QStringLiteral("QPushButton{border:1px solid #d9d9d9;}"));
    // A palette colour is painted on a plain child widget only with autoFillBackground on, so both
    // settings are needed.
    for (QWidget* panel : {pnl_client, pnl_bottom}) {
        panel->setAutoFillBackground(true);
        QPalette grey = panel->palette();
        grey.setColor(QPalette::Window, FromTColor(16316664));
        panel->setPalette(grey);
    }

    auto* form = new QGridLayout(m_accountPanel);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_accountLabel, 0, 0);
    form->addWidget(m_account, 0, 1);
    form->addWidget(m_passwordLabel, 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(m_mobileLabel, 2, 0);
    form->addWidget(m_mobile, 2, 1);
    form->addWidget(m_remember, 3, 1);
    auto* agreement = new QHBoxLayout;
    agreement->setSpacing(2);
    agreement->addWidget(m_agreement);
    agreement->addWidget(m_agreementLink);
    agreement->addStretch();
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(40, 16, 40, 8);
    layout->addWidget(m_content);
    layout->addWidget(m_accountPanel);
    layout->addWidget(m_tips);
    // The stretch takes the spare height, which keeps the agreement line at the bottom whichever
    // fields are hidden.
    layout->addStretch(1);
    layout->addLayout(agreement);

    connect(m_enter, &QPushButton::clicked, this, &CloudSvrConfigDialog::enter);
    // Closes with KVMessageBox::No and not QDialog::Rejected, so a caller that tests the result
    // must expect that value. Only declining a restore is logged.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_okPressed = false;
        if (m_mode == FirstRestore)
            WriteCloudLog(QStringLiteral("首次数据恢复时，用户选择暂不恢复！"));
        done(KVMessageBox::No);
    });
    // The dialog does not open the agreement itself; the click is passed on to whoever handles
    // agreementRequested.
    connect(m_agreementLink, &QLabel::linkActivated, this,
            &CloudSvrConfigDialog::agreementRequested);
    setMode(NewUser);
}

// The two registration modes show the same fields and differ in the confirm caption and the log
// line. A restore hides the agreement, password, mobile number and remember box and shows the
// question and the tips. The account row is not switched here and stays in all modes.
void CloudSvrConfigDialog::setMode(Mode mode)
{
    m_mode = mode;
    const bool restore = mode == FirstRestore;
    m_agreement->setVisible(!restore);
    m_agreementLink->setVisible(!restore);
    m_content->setVisible(restore);
    m_tips->setVisible(restore);
    for (QWidget* widget : {static_cast<QWidget*>(m_passwordLabel),
                            static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_mobileLabel),
                            static_cast<QWidget*>(m_mobile), static_cast<QWidget*>(m_remember)})
        widget->setVisible(!restore);
    switch (mode) {
    case NewUser:
        WriteCloudLog(QStringLiteral("全新的用户注册"));
        m_enter->setText(QStringLiteral("立即开通"));
        setCaption(QStringLiteral("开通云备份"));
        m_cancel->setText(QStringLiteral("暂不开通"));
        break;
    case ExistingUser:
        WriteCloudLog(QStringLiteral("老户注册"));
        m_enter->setText(QStringLiteral("开通并备份"));
        setCaption(QStringLiteral("开通云备份"));
        m_cancel->setText(QStringLiteral("暂不开通"));
        break;
    case FirstRestore:
        setCaption(QStringLiteral("数据恢复"));
        m_enter->setText(QStringLiteral("开始恢复"));
        m_cancel->setText(QStringLiteral("暂不恢复"));
        break;
    }
}

void CloudSvrConfigDialog::showEvent(QShowEvent* event)
{
    CloudDialog::showEvent(event);
    // Clears the answer of an earlier showing, so a dialog that is shown again does not still
    // count as confirmed.
    m_okPressed = false;
    CloseSplashStatus();
}

// The text appears in FirstRestore mode only, since the other modes hide m_content.
void CloudSvrConfigDialog::setRestoreRange(const QString& first, const QString& last)
{
    m_content->setHtml(RtfToHtml(RestoreRangeRtf(first, last)));
}

QString CloudSvrConfigDialog::account() const
{
    return m_account->text().trimmed();
}

// Returned exactly as typed, unlike the account and mobile number, which are trimmed.
QString CloudSvrConfigDialog::password() const
{
    return m_password->text();
}

QString CloudSvrConfigDialog::mobile() const
{
    return m_mobile->text().trimmed();
}

bool CloudSvrConfigDialog::remember() const
{
    return m_remember->isChecked();
}

// Takes the text of a problem, empty for none. On a problem it shows the text, then selects the
// field's content and focuses it so the user can type over it; the caller must then stop.
bool InputAccepted(const QString& problem, QLineEdit* edit)
{
    if (problem.isEmpty())
        return true;
    KVMessageBox::information(problem);
    edit->selectAll();
    edit->setFocus();
    return false;
}

void CloudSvrConfigDialog::enter()
{
    // A restore needs no agreement or password, so it is accepted before the checks below.
    if (m_mode == FirstRestore) {
        WriteCloudLog(QStringLiteral("首次数据恢复时，用户选择立即恢复！"));
        m_okPressed = true;
        done(QDialog::Accepted);
        return;
    }
    if (!m_agreement->isChecked()) {
        KVMessageBox::information(QStringLiteral("请同意《数据服务协议》"));
        return;
    }
    const QString password = m_password->text();
    // The checks stop at the first problem, so the user sees one message at a time. "ab cd" or a
    // password of blanks fails on the space; an empty one passes that check and fails the next.
    // The mobile number is looked at only once the password is accepted.
    if (!InputAccepted(password.contains(u' ') ? QStringLiteral("密码不能包空格，请重新设置！")
                                               : QString(),
                       m_password) ||
        !InputAccepted(password.trimmed().isEmpty() ? QStringLiteral("请设置云备份密码！")
                                                    : QString(),
                       m_password) ||
        !InputAccepted(MobileNumberProblem(m_mobile->text()), m_mobile))
        return;
    // Set before done, so the flag is already right when the caller regains control.
    m_okPressed = true;
    done(QDialog::Accepted);
}

} // namespace Cloud
