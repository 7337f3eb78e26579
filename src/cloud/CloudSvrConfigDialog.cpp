#include "CloudSvrConfigDialog.h"

#include "CloudSupport.h"
#include "RtfSubset.h"
#include "platform/KVMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Cloud {

namespace {

QString PeriodText(const QString& period)
{
    QString text = period.left(4) + QStringLiteral("年");
    if (period.size() >= 6)
        text += period.mid(4, 2) + QStringLiteral("月");
    return text;
}

} // namespace

QString QuestionRtf(const QString& content)
{
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0"
               "\\fnil\\fcharset134 \\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;"
               "\\red0\\green0\\blue0;\\red243\\green81\\blue53;}\\viewkind4\\uc1\\pard"
               "\\lang2052\\f0") +
           content + QStringLiteral("\\par\\par }  ");
}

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
    const QString tail =
        QStringLiteral("\\cf1\\fs22 的办税数据已经在云服务中备份，您是否需要恢复？");
    const QString content =
        first != last ? QStringLiteral("\\cf2\\fs26 ") + PeriodText(first) +
                            QStringLiteral("\\cf1\\fs22 至 \\cf2\\fs26 ") + PeriodText(last) + tail
                      : QStringLiteral("\\cf2\\fs26 ") + PeriodText(last) + tail;
    return QuestionRtf(content);
}

CloudSvrConfigDialog::CloudSvrConfigDialog(const QString& companyName, QWidget* parent)
    : QDialog(parent), m_caption(new QLabel(this)), m_company(new QLabel(companyName, this)),
      m_content(new QTextBrowser(this)),
      m_agreement(new QCheckBox(QStringLiteral("已阅读并同意"), this)),
      m_agreementLink(new QLabel(QStringLiteral("<a href=\"#\">数据服务协议</a>"), this)),
      m_accountLabel(new QLabel(QStringLiteral("云备份账号"), this)),
      m_account(new QLineEdit(QStringLiteral("001"), this)),
      m_passwordLabel(new QLabel(QStringLiteral("云备份密码"), this)),
      m_password(new QLineEdit(this)), m_mobileLabel(new QLabel(QStringLiteral("手机号码"), this)),
      m_mobile(new QLineEdit(this)), m_remember(new QCheckBox(QStringLiteral("记住密码"), this)),
      m_tips(new QLabel(this)), m_enter(new QPushButton(this)), m_cancel(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("开通云备份"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_caption->setStyleSheet(QStringLiteral("font-size:16pt;"));
    m_company->setStyleSheet(QStringLiteral("color:#646464;"));
    m_agreement->setChecked(true);
    m_account->setReadOnly(true);
    m_password->setEchoMode(QLineEdit::Password);
    m_mobile->setPlaceholderText(QStringLiteral("用于找回密码"));
    m_content->setFixedHeight(80);
    m_cancel->setStyleSheet(QStringLiteral("background-color:#f8f8f8;color:#595959;"));

    auto* header = new QHBoxLayout;
    header->addWidget(m_caption);
    header->addSpacing(8);
    header->addWidget(m_company);
    header->addStretch();
    auto* form = new QGridLayout;
    form->addWidget(m_accountLabel, 0, 0);
    form->addWidget(m_account, 0, 1);
    form->addWidget(m_passwordLabel, 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(m_mobileLabel, 2, 0);
    form->addWidget(m_mobile, 2, 1);
    form->addWidget(m_remember, 3, 1);
    auto* agreement = new QHBoxLayout;
    agreement->addWidget(m_agreement);
    agreement->addWidget(m_agreementLink);
    agreement->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_enter);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_content);
    layout->addLayout(form);
    layout->addWidget(m_tips);
    layout->addLayout(agreement);
    layout->addLayout(buttons);

    connect(m_enter, &QPushButton::clicked, this, &CloudSvrConfigDialog::enter);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_okPressed = false;
        if (m_mode == FirstRestore)
            WriteCloudLog(QStringLiteral("首次数据恢复时，用户选择暂不恢复！"));
        done(KVMessageBox::No);
    });
    connect(m_agreementLink, &QLabel::linkActivated, this,
            &CloudSvrConfigDialog::agreementRequested);
    setMode(NewUser);
}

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
        m_caption->setText(QStringLiteral("开通云备份"));
        m_cancel->setText(QStringLiteral("暂不开通"));
        break;
    case ExistingUser:
        WriteCloudLog(QStringLiteral("老户注册"));
        m_enter->setText(QStringLiteral("开通并备份"));
        m_caption->setText(QStringLiteral("开通云备份"));
        m_cancel->setText(QStringLiteral("暂不开通"));
        break;
    case FirstRestore:
        m_caption->setText(QStringLiteral("数据恢复"));
        m_enter->setText(QStringLiteral("开始恢复"));
        m_cancel->setText(QStringLiteral("暂不恢复"));
        break;
    }
}

void CloudSvrConfigDialog::setRestoreRange(const QString& first, const QString& last)
{
    m_content->setHtml(RtfToHtml(RestoreRangeRtf(first, last)));
}

QString CloudSvrConfigDialog::account() const
{
    return m_account->text().trimmed();
}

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
    if (!InputAccepted(password.contains(u' ') ? QStringLiteral("密码不能包空格，请重新设置！")
                                               : QString(),
                       m_password) ||
        !InputAccepted(password.trimmed().isEmpty() ? QStringLiteral("请设置云备份密码！")
                                                    : QString(),
                       m_password) ||
        !InputAccepted(MobileNumberProblem(m_mobile->text()), m_mobile))
        return;
    m_okPressed = true;
    done(QDialog::Accepted);
}

} // namespace Cloud
