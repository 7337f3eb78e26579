#include "CloudValidateDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Cloud {

CloudValidateDialog::CloudValidateDialog(const QString& nsrsbh, const QString& companyName,
                                         RememberedPasswordAccess remembered, QWidget* parent)
    : QDialog(parent), m_remembered(std::move(remembered)), m_caption(new QLabel(this)),
      m_hint(new QLabel(this)), m_importantTip(new QLabel(this)),
      m_account(new QLineEdit(QStringLiteral("001"), this)), m_password(new QLineEdit(this)),
      m_remember(new QCheckBox(QStringLiteral("记住密码"), this))
{
    m_caption->setStyleSheet(QStringLiteral("font-size:16pt;"));
    m_hint->setWordWrap(true);
    m_importantTip->setWordWrap(true);
    m_importantTip->setStyleSheet(QStringLiteral("color:red;"));
    m_importantTip->setText(
        QStringLiteral("重要提示：为了确保业务数据的一致性，请先从云端恢复数据后再填写报表。"));
    m_importantTip->hide();
    m_account->setReadOnly(true);
    m_password->setEchoMode(QLineEdit::Password);
    auto* enterButton = new QPushButton(QStringLiteral("确定"), this);
    enterButton->setObjectName(QStringLiteral("btnEnter"));
    enterButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(enterButton, &QPushButton::clicked, this, [this] { enter(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* company = new QGridLayout;
    company->addWidget(new QLabel(QStringLiteral("纳税人识别号："), this), 0, 0);
    company->addWidget(new QLabel(nsrsbh, this), 0, 1);
    company->addWidget(new QLabel(QStringLiteral("企业名称："), this), 1, 0);
    company->addWidget(new QLabel(companyName, this), 1, 1);
    company->addWidget(new QLabel(QStringLiteral("云备份账号"), this), 2, 0);
    company->addWidget(m_account, 2, 1);
    company->addWidget(new QLabel(QStringLiteral("云备份密码"), this), 3, 0);
    company->addWidget(m_password, 3, 1);
    company->addWidget(m_remember, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(enterButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_hint);
    layout->addLayout(company);
    layout->addWidget(m_importantTip);
    layout->addLayout(buttons);
    resize(440, 300);
    setMode(Password);
}

void CloudValidateDialog::setMode(Mode mode)
{
    m_mode = mode;
    setWindowTitle(QStringLiteral("备份密码"));
    m_caption->setText(QStringLiteral("云备份安全认证"));
    m_importantTip->hide();
    QString hint = QStringLiteral("为确保云数据安全，请输入云备份密码，验证身份。");
    QString colour = QStringLiteral("#4186cf");
    if (mode == RestorePassword) {
        setWindowTitle(QStringLiteral("数据恢复"));
        m_caption->setText(QStringLiteral("从云端恢复数据"));
        hint = QStringLiteral(
            "您已开通云备份，请完成身份验证后，从云端检测是否有最新的数据需要恢复。");
        m_importantTip->show();
    } else if (mode == WrongPassword) {
        hint = QStringLiteral("您的云备份密码错误，请重新输入！");
        colour = QStringLiteral("red");
    }
    m_hint->setText(hint);
    m_hint->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
}

QString CloudValidateDialog::account() const
{
    return m_account->text().trimmed();
}

QString CloudValidateDialog::password() const
{
    return m_password->text();
}

QString CloudValidateDialog::hint() const
{
    return m_hint->text();
}

void CloudValidateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_remembered.read)
        m_rememberedFlag = m_remembered.read(m_rememberedAccount, m_rememberedPassword);
    if (m_rememberedFlag) {
        m_account->setText(m_rememberedAccount);
        m_password->setText(m_rememberedPassword);
    }
    m_remember->setChecked(m_rememberedFlag);
    m_password->setFocus();
    // A remembered password is taken without asking when only the password is wanted.
    if (m_mode == Password && m_rememberedFlag && !m_rememberedPassword.isEmpty())
        QTimer::singleShot(0, this, [this] { accept(); });
}

void CloudValidateDialog::enter()
{
    const bool remember = m_remember->isChecked();
    if (m_remembered.save && (password() != m_rememberedPassword || remember != m_rememberedFlag))
        m_remembered.save(account(), password(), remember);
    accept();
}

} // namespace Cloud
