/*
 * Builds the window in which an operator replaces a weak password and hands it to the login flow
 * behind an interface. The constructor lays out the user rows, the three masked boxes and the
 * rules. The button sends the box texts to SavePasswordChange and acts on the outcome: a refusal
 * keeps the window open for another try, a change closes it as accepted, which the adapter reports
 * as true. The user record must exist before the window is constructed, because its labels are
 * read at that point.
 */
#include "f_ModifyPwdDialog.h"

#include "core/f_DataVO.h"
#include "login/f_PasswordChange.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_OutsideText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Owns the window by value, so the window is built with the adapter and destroyed with it. Closing
// it in a way other than accept() makes ExecModifyPwd return false.
class ModifyPwdDialog final : public IModifyPwdDialog
{
public:
    bool ExecModifyPwd() override { return m_dialog.ShowModal() == QDialog::Accepted; }

private:
    Tfrm_ModifyPwd m_dialog;
};

} // namespace

QLineEdit* NewPasswordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(20);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

void ShowRefusedPwdChange(const TPwdChangeOutcome& outcome, QLineEdit* oldPwd, QLineEdit* newPwd,
                          QLineEdit* repeatedPwd)
{
    KVRuntime::InfoMsgBox(outcome.message);
    // Two new passwords are cleared together, so neither can be checked against a leftover of the
    // other. For the repeated password alone only the focus moves and its text stays. An outcome
    // that names none of these boxes leaves all three as typed.
    if (outcome.clearAndFocus == TPwdBox::OldPassword) {
        oldPwd->clear();
        oldPwd->setFocus();
    } else if (outcome.clearAndFocus == TPwdBox::NewPasswords) {
        newPwd->clear();
        repeatedPwd->clear();
        newPwd->setFocus();
    } else if (outcome.clearAndFocus == TPwdBox::RepeatedPassword) {
        repeatedPwd->setFocus();
    }
}

Tfrm_ModifyPwd::Tfrm_ModifyPwd(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_ModifyPwd"));
    SetTitle(QStringLiteral("修改密码"));
    TDataVO* user = KVRuntime::GetUserInfoVO();
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->setSpacing(14);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->addRow(
        QStringLiteral("用户代码："),
        OutsideText::NewLabel(pnl_client, user->getStringParameter(QStringLiteral("CZY_DM"))));
    form->addRow(
        QStringLiteral("姓名："),
        OutsideText::NewLabel(pnl_client, user->getStringParameter(QStringLiteral("CZY_MC"))));
    edtOldPwd = NewPasswordBox(pnl_client, "edtOldPwd");
    edtNewPwd = NewPasswordBox(pnl_client, "edtNewPwd");
    edtReNewPwd = NewPasswordBox(pnl_client, "edtReNewPwd");
    edtNewPwd->setPlaceholderText(QStringLiteral("(至少８个字符)"));
    edtReNewPwd->setPlaceholderText(QStringLiteral("(至少８个字符)"));
    for (QLineEdit* box : {edtOldPwd, edtNewPwd, edtReNewPwd})
        box->setMinimumWidth(220);
    form->addRow(QStringLiteral("请输入原密码："), edtOldPwd);
    form->addRow(QStringLiteral("请输入新密码："), edtNewPwd);
    form->addRow(QStringLiteral("请再次输入密码："), edtReNewPwd);
    layout->addLayout(form);
    auto* rules =
        new QLabel(QStringLiteral("经检测您的密码过于简单，请重新设置密码！密码规则如下：\n"
                                  " 1.  密码长度不能小于 8 位。\n"
                                  " 2.  密码中必须包含字母，数字，特殊字符中的至少两种组合。\n"
                                  "若连继三次修改密码均失败，则本软件将自动退出。"),
                   pnl_client);
    rules->setObjectName(QStringLiteral("lblRules"));
    rules->setWordWrap(true);
    layout->addWidget(rules);
    layout->addStretch(1);
    // The bottom bar's button of the dialogs: a blue button with white text, 70 by 30.
    sBtnSave = new TModalSpeedButton(QStringLiteral("确定"), pnl_bottom, FromTColor(13273922));
    sBtnSave->setObjectName(QStringLiteral("sBtnSave"));
    sBtnSave->setFixedSize(70, 30);
    // As the default button of the dialog it also answers Enter pressed in one of the boxes.
    sBtnSave->setDefault(true);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->setContentsMargins(16, 0, 16, 0);
    bottom->addStretch();
    bottom->addWidget(sBtnSave);
    connect(sBtnSave, &QPushButton::clicked, this, &Tfrm_ModifyPwd::sBtnSaveClick);
    // Room for what the layouts need in the system font, never less than the designed size.
    const QSize needed = layout->sizeHint();
    SetClientSize(
        qMax(440, needed.width()),
        qMax(270, layout->hasHeightForWidth() ? layout->heightForWidth(440) : needed.height()));
}

void Tfrm_ModifyPwd::sBtnSaveClick()
{
    const TPwdChangeOutcome outcome =
        SavePasswordChange(edtOldPwd->text(), edtNewPwd->text(), edtReNewPwd->text());
    if (!outcome.changed) {
        ShowRefusedPwdChange(outcome, edtOldPwd, edtNewPwd, edtReNewPwd);
        return;
    }
    KVRuntime::InfoMsgBox(outcome.message);
    accept();
}

TModifyPwdDialogFactory ModifyPwdDialogFactory()
{
    // Each call of the factory builds a new window, so typed passwords do not carry over and the
    // user labels are read again.
    return [] { return std::make_unique<ModifyPwdDialog>(); };
}
