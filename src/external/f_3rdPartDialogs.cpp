/*
 * Modal dialogs that collect sign-on data for external systems: one account's user code, name,
 * password and login action, or the extra login fields of a configuration. The free functions at
 * the end of each dialog's section are the way in: they return false without building a dialog
 * when KVMessageBox::canAsk() says no, run it modally, and return true only when it was accepted.
 * Account dialogs work on their own widgets or copy, so the caller's account changes only after
 * acceptance. The extra-fields dialog instead holds a reference to the caller's configuration and
 * writes into it on save. Nothing here stores to disk; that is left to the caller.
 */
#include "external/f_3rdPartDialogs.h"

#include "platform/KVMessageBox.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Builds a line edit limited to maxLength characters; secret masks what is typed. The parent owns
// the widget.
QLineEdit* edit(QWidget* parent, int maxLength, bool secret = false)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// Replaces the placeholder entry of a login action box with the captions of the configuration and
// preselects one. Without a configuration or without web actions the box is left as the caller
// made it, so both dialogs first add a single default entry and disable the box.
void fillActions(QComboBox* box, const T3rdPartConfig* config, const QString& selected)
{
    if (!config || !config->HasWebLoginActions())
        return;
    box->clear();
    box->addItems(config->webLoginAction.captions);
    box->setEnabled(true);
    // Index 0 stands when no caption matches, which includes an empty selection. The comparison
    // ignores case: with captions "Login" and "SSO", selected "sso" gives index 1. The loop runs
    // to the end, so of several equal captions the last one wins.
    int index = 0;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(selected, Qt::CaseInsensitive) == 0)
            index = i;
    box->setCurrentIndex(index);
}

} // namespace

// ---- Tfrm_PopupUser ----

Tfrm_PopupUser::Tfrm_PopupUser(int mode, const TThirdAccount& account, bool operatorSelectable,
                               const T3rdPartConfig* config, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_account(account)
{
    setObjectName(QStringLiteral("frm_PopupUser"));
    setWindowTitle(QStringLiteral("请输入用户代码和密码"));
    SetTitle(config ? QStringLiteral("请输入[") + config->apppartname +
                          QStringLiteral("]的用户名和密码")
                    : QStringLiteral("请输入用户代码和密码"));
    SetClientSize(380, 230);
    auto* form = new QFormLayout;
    cbxUser = new QComboBox(pnl_client);
    cbxUser->addItem(account.CZY_DM);
    // The operator can be changed only in mode 0, and then only if the caller allows it.
    cbxUser->setEnabled(operatorSelectable && mode == 0);
    edtUserCode = edit(pnl_client, 20);
    edtUserName = edit(pnl_client, 20);
    edtUserPwd = edit(pnl_client, 20, true);
    cbxLoginAction = new QComboBox(pnl_client);
    cbxLoginAction->addItem(QStringLiteral("默认"));
    cbxLoginAction->setEnabled(false);
    fillActions(cbxLoginAction, config, QString());
    form->addRow(QStringLiteral("门户用户代码："), cbxUser);
    form->addRow(QStringLiteral("子系统用户代码："), edtUserCode);
    form->addRow(QStringLiteral("子系统用户名称："), edtUserName);
    form->addRow(QStringLiteral("子系统用户密码："), edtUserPwd);
    form->addRow(QStringLiteral("子系统登录方式："), cbxLoginAction);
    // The separator is the literal three-character text "#13", not a control character.
    // "A#13B#13C" gives three parts, of which the first two are shown; value() returns an empty
    // string for a missing part, so a short or absent text needs no size check.
    const QStringList hints = config ? config->info.split(QStringLiteral("#13")) : QStringList();
    // The lines come from the system's configuration: shown as plain text.
    lblHint1 = OutsideText::NewLabel(pnl_client, hints.value(0));
    lblHint2 = OutsideText::NewLabel(pnl_client, hints.value(1));
    lblHint1->setVisible(!hints.value(0).isEmpty());
    lblHint2->setVisible(!hints.value(1).isEmpty());
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(16, 12, 16, 8);
    client->addLayout(form);
    // The heading only over lines the system's configuration gives.
    auto* hintHeading = new QLabel(QStringLiteral("填写说明："), pnl_client);
    // isHidden() reports the explicit setVisible(false) above. isVisible() would be false for both
    // labels here, because the dialog itself is not on screen yet.
    hintHeading->setVisible(!lblHint1->isHidden() || !lblHint2->isHidden());
    client->addWidget(hintHeading);
    client->addWidget(lblHint1);
    client->addWidget(lblHint2);
    client->addStretch(1);
    if (!account.A3RD_DM.isEmpty())
        edtUserCode->setText(account.A3RD_DM);
    if (!account.A3RD_MC.isEmpty())
        edtUserName->setText(account.A3RD_MC);
    // Mode 1 keeps operator and user code fixed and leaves name, password and login action open to
    // change. The stored password is filled in only in this mode; otherwise the field starts
    // empty.
    if (mode == 1) {
        edtUserPwd->setText(account.A3RD_PWD);
        cbxUser->setEnabled(false);
        edtUserCode->setEnabled(false);
    }
    connect(AddBottomButton(QStringLiteral("确定")), &QPushButton::clicked, this,
            &Tfrm_PopupUser::btnOkClick);
    connect(AddBottomButton(QStringLiteral("取消"), SecondaryButtonColour()), &QPushButton::clicked,
            this, &QDialog::reject);
}

// Checks the two required codes, then copies the fields into m_account and closes with acceptance.
// A failed check returns before anything is copied, so the dialog stays open with the input
// intact.
void Tfrm_PopupUser::btnOkClick()
{
    if (cbxUser->currentText().trimmed().isEmpty()) {
        KVMessageBox::information(QStringLiteral("门户用户代码必须填写。"));
        return;
    }
    if (edtUserCode->text().trimmed().isEmpty()) {
        KVMessageBox::information(QStringLiteral("子系统用户代码必须填写。"));
        return;
    }
    // m_account began as a copy of the caller's account, so a field not assigned here, such as
    // XT_DM, keeps its incoming value.
    m_account.CZY_DM = cbxUser->currentText().trimmed();
    m_account.A3RD_DM = edtUserCode->text().trimmed();
    m_account.A3RD_MC = edtUserName->text().trimmed();
    m_account.A3RD_PWD = edtUserPwd->text().trimmed();
    m_account.dlfs = cbxLoginAction->currentText().trimmed();
    // An account confirmed here becomes the default one, whatever flag it came in with.
    m_account.isDefault = true;
    accept();
}

// On true, account is replaced by the dialog's edited copy; on false it is unchanged, whether the
// user cancelled or no question could be asked.
bool AskThirdPartyUser(int mode, TThirdAccount& account, bool operatorSelectable,
                       const T3rdPartConfig* config)
{
    if (!KVMessageBox::canAsk())
        return false;
    Tfrm_PopupUser dialog(mode, account, operatorSelectable, config);
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    account = dialog.account();
    return true;
}

// ---- Tfrm_LoginUserAdd ----

Tfrm_LoginUserAdd::Tfrm_LoginUserAdd(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_LoginUserAdd"));
    setWindowTitle(QStringLiteral("第三方系统用户设置"));
    SetTitle(QStringLiteral("第三方系统用户设置"));
    SetClientSize(340, 190);
    edtUserCode = edit(pnl_client, 50);
    edtUserCode->setToolTip(QStringLiteral("系统登录时的用户代码"));
    edtUserName = edit(pnl_client, 50);
    edtUserPwd = edit(pnl_client, 50, true);
    cbxLoginAction = new QComboBox(pnl_client);
    cbxLoginAction->addItem(QStringLiteral("默认"));
    cbxLoginAction->setEnabled(false);
    cbxDefault = new QCheckBox(QStringLiteral("默认登录用户"), pnl_client);
    auto* form = new QFormLayout(pnl_client);
    form->setContentsMargins(20, 14, 20, 8);
    form->addRow(QStringLiteral("* 用户代码："), edtUserCode);
    form->addRow(QStringLiteral("用户名称："), edtUserName);
    form->addRow(QStringLiteral("登录密码："), edtUserPwd);
    form->addRow(QStringLiteral("登录方式："), cbxLoginAction);
    form->addRow(QString(), cbxDefault);
    connect(AddBottomButton(QStringLiteral("确定")), &QPushButton::clicked, this,
            &Tfrm_LoginUserAdd::sBtnSaveClick);
}

// Must run before the dialog is shown. When adding, the fields stay empty and the contents of
// account are ignored; when editing, they are filled from it and the user code is locked.
void Tfrm_LoginUserAdd::Prepare(const TThirdAccount& account, bool editMode, bool forceDefault,
                                const T3rdPartConfig* config)
{
    if (editMode) {
        edtUserCode->setText(account.A3RD_DM);
        edtUserName->setText(account.A3RD_MC);
        edtUserPwd->setText(account.A3RD_PWD);
        cbxDefault->setChecked(account.isDefault);
    }
    edtUserCode->setEnabled(!editMode);
    // Comes after the edit branch so that it overrides the account's own flag: an account with
    // isDefault false still ends up checked, and the disabled box keeps the user from clearing it.
    if (forceDefault) {
        cbxDefault->setEnabled(false);
        cbxDefault->setChecked(true);
    }
    fillActions(cbxLoginAction, config, editMode ? account.dlfs : QString());
}

// Only the user code is required; name and password may stay empty.
void Tfrm_LoginUserAdd::sBtnSaveClick()
{
    if (edtUserCode->text().trimmed().isEmpty()) {
        KVMessageBox::information(QStringLiteral("您没有输入用户代码！"));
        edtUserCode->setFocus();
        return;
    }
    accept();
}

// Overwrites five fields and leaves CZY_DM and XT_DM as the caller set them. The cut to
// ShortTextLength also bounds the login action caption, which comes from the configuration and has
// no input limit of its own.
void Tfrm_LoginUserAdd::GetUserInfo(TThirdAccount& account) const
{
    account.A3RD_DM = edtUserCode->text().trimmed().left(ShortTextLength);
    account.A3RD_MC = edtUserName->text().trimmed().left(ShortTextLength);
    account.A3RD_PWD = edtUserPwd->text().trimmed().left(ShortTextLength);
    account.isDefault = cbxDefault->isChecked();
    account.dlfs = cbxLoginAction->currentText().trimmed().left(ShortTextLength);
}

namespace {

// Shared by adding and editing. GetUserInfo runs only after acceptance, so a cancelled dialog
// leaves account as it was.
bool showUserDialog(TThirdAccount& account, bool editMode, bool forceDefault,
                    const T3rdPartConfig* config)
{
    if (!KVMessageBox::canAsk())
        return false;
    Tfrm_LoginUserAdd dialog;
    dialog.Prepare(account, editMode, forceDefault, config);
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    dialog.GetUserInfo(account);
    return true;
}

} // namespace

bool ShowAddUser(TThirdAccount& account, bool forceDefault, const T3rdPartConfig* config)
{
    return showUserDialog(account, false, forceDefault, config);
}

bool ShowEditUser(TThirdAccount& account, bool forceDefault, const T3rdPartConfig* config)
{
    return showUserDialog(account, true, forceDefault, config);
}

// ---- Tfrm_LoginOtherParms ----

Tfrm_LoginOtherParms::Tfrm_LoginOtherParms(T3rdPartConfig& config, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_config(config)
{
    setObjectName(QStringLiteral("frm_LoginOtherParms"));
    setWindowTitle(QStringLiteral("登录界面其他项目设置"));
    SetTitle(QStringLiteral("登陆界面其他项目设置"));
    SetClientSize(520, 200);
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(14, 10, 14, 6);
    // One row per extra field; the index n ties together the four widgets of a row and the entry
    // in the configuration.
    for (int n = 0; n < T3rdPartConfig::OtherParmCount; ++n) {
        const TLoginOtherParm parm = config.GetOtherParm(n);
        edtName[n] = edit(pnl_client, 50);
        edtFormat[n] = edit(pnl_client, 20);
        cbxType[n] = new QComboBox(pnl_client);
        cbxType[n]->addItems(
            {QStringLiteral("预先设置"), QStringLiteral("系统自动"), QStringLiteral("手工录入")});
        edtValue[n] = edit(pnl_client, 50);
        edtName[n]->setText(parm.name);
        edtFormat[n]->setText(parm.format);
        // The list position equals the stored type, so a value outside 0 to 2 must not reach the
        // box: a stored 7 is shown as 0, preset.
        const int type = parm.type >= 0 && parm.type <= 2 ? parm.type : 0;
        cbxType[n]->setCurrentIndex(type);
        edtValue[n]->setEnabled(type == 0);
        edtValue[n]->setText(type == 0 ? parm.value : QString());
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("项目名称%1：").arg(n + 1), pnl_client));
        row->addWidget(edtName[n]);
        row->addWidget(new QLabel(QStringLiteral("数据格式："), pnl_client));
        row->addWidget(edtFormat[n]);
        row->addWidget(new QLabel(QStringLiteral("来源："), pnl_client));
        row->addWidget(cbxType[n]);
        row->addWidget(new QLabel(QStringLiteral("预设内容："), pnl_client));
        row->addWidget(edtValue[n]);
        client->addLayout(row);
        // Connected after the initial index is set, so typeChanged answers only later changes; the
        // starting state of the value field is set directly above. n is captured by value because
        // the loop variable is gone when the signal arrives.
        connect(cbxType[n], &QComboBox::currentIndexChanged, this, [this, n] { typeChanged(n); });
    }
    connect(AddBottomButton(QStringLiteral("保存")), &QPushButton::clicked, this,
            &Tfrm_LoginOtherParms::btnSaveClick);
}

// Only a preset field carries a value of its own. Switching to another source clears the text, and
// switching back does not restore it.
void Tfrm_LoginOtherParms::typeChanged(int group)
{
    const bool preset = cbxType[group]->currentIndex() == 0;
    edtValue[group]->setEnabled(preset);
    if (!preset)
        edtValue[group]->clear();
}

void Tfrm_LoginOtherParms::btnSaveClick()
{
    // The braces follow the member order of TLoginOtherParm: name, format, type, value. For a type
    // other than preset the value field has been cleared, so an empty value is stored.
    for (int n = 0; n < T3rdPartConfig::OtherParmCount; ++n)
        m_config.SetOtherParm(n, {edtName[n]->text().trimmed(), edtFormat[n]->text().trimmed(),
                                  cbxType[n]->currentIndex(), edtValue[n]->text().trimmed()});
    accept();
}

// config must outlive the dialog, which keeps a reference to it. It is changed in memory only when
// the save button is pressed; closing the dialog otherwise leaves it alone and gives false.
bool ShowOtherParms(T3rdPartConfig& config)
{
    if (!KVMessageBox::canAsk())
        return false;
    Tfrm_LoginOtherParms dialog(config);
    return dialog.ShowModal() == QDialog::Accepted;
}
