/*
 * Builds a two-page window where the logged-in operator changes the password and, if the skin file
 * offers it, the remembered-login flags. The constructor makes the widgets once; each showing
 * reads the skin file and the stored flags again and decides whether the second page is visible.
 * One confirm button serves both pages: the page in front decides which save runs. The password
 * save leaves the checks and the change itself to SavePasswordChange, then reloads the user
 * information, reports the result and tells the settings centre if a handle was set.
 */
#include "f_OperatorModifyPwd.h"

#include "company/f_CommonSettings.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_LoginForm.h"
#include "login/f_ModifyPwdDialog.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// An option counts as offered only when its key in section "loginview" reads exactly 1 after
// trimming: " 1 " passes, "true" does not. Without a skin file, or with the key missing, the
// default "0" keeps the option hidden.
bool skinOffers(const QString& skinFile, const char* key)
{
    return !skinFile.isEmpty() && IniFile::read(skinFile, QStringLiteral("loginview"),
                                                QLatin1String(key), QStringLiteral("0"))
                                          .trimmed() == u"1";
}

} // namespace

QString OperatorModifyPwdFrameParams()
{
    QString params;
    // Each call takes the text built so far and returns it with one more entry, so the result must
    // be assigned back. Width and height repeat the resize at the end of the constructor; change
    // both together.
    params = WriteParamValue(params, QStringLiteral("width"), QStringLiteral("436"));
    params = WriteParamValue(params, QStringLiteral("height"), QStringLiteral("324"));
    params = WriteParamValue(params, QStringLiteral("canResize"), QStringLiteral("0"));
    params = WriteParamValue(params, QStringLiteral("caption"), QStringLiteral("修改密码"));
    return params;
}

Tfrm_OperatorModifyPwdInner::Tfrm_OperatorModifyPwdInner(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_OperatorModifyPwdInner"));
    setWindowTitle(QStringLiteral("密码修改"));
    auto* pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* mainLayout = new QVBoxLayout(pnlMain);
    pginfo = new QTabWidget(pnlMain);
    pginfo->setObjectName(QStringLiteral("pginfo"));

    tbPwd = new QWidget(pginfo);
    tbPwd->setObjectName(QStringLiteral("tbPwd"));
    auto* grid = new QGridLayout(tbPwd);
    lblUserID = OutsideText::NewLabel(tbPwd, KVRuntime::UserInfoValue("CZY_DM"));
    lblUserID->setObjectName(QStringLiteral("lblUserID"));
    // The name under "XM" wins; when it is blank after trimming, "CZY_MC" is shown instead. The
    // log entry of a successful change takes the name from this label.
    const QString name = KVRuntime::UserInfoValue("XM").trimmed();
    lblUserName = OutsideText::NewLabel(
        tbPwd, name.isEmpty() ? KVRuntime::UserInfoValue("CZY_MC").trimmed() : name);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    edtOldPwd = NewPasswordBox(tbPwd, "edtOldPwd");
    edtNewPwd = NewPasswordBox(tbPwd, "edtNewPwd");
    edtReNewPwd = NewPasswordBox(tbPwd, "edtReNewPwd");
    const QString note = QStringLiteral("(0-20个字符)");
    grid->addWidget(new QLabel(QStringLiteral("用户代码："), tbPwd), 0, 0);
    grid->addWidget(lblUserID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("姓名："), tbPwd), 1, 0);
    grid->addWidget(lblUserName, 1, 1);
    const std::pair<const char*, QLineEdit*> passwords[] = {{"请输入原密码：", edtOldPwd},
                                                            {"请输入新密码：", edtNewPwd},
                                                            {"请再次输入密码：", edtReNewPwd}};
    // Rows 0 and 1 hold the code and the name, so the password rows start at 2. The counter moves
    // on only in the last addWidget, which keeps caption, box and note of one password on the same
    // row; the three end on rows 2 to 4.
    for (int row = 2; const auto& [caption, field] : passwords) {
        auto* label = new QLabel(QString::fromUtf8(caption), tbPwd);
        label->setBuddy(field); // names the field for screen readers
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(note, tbPwd), row++, 2);
    }
    // Row 5 is the first empty one: it takes the spare height and keeps the filled rows together
    // at the top.
    grid->setRowStretch(5, 1);
    pginfo->addTab(tbPwd, QStringLiteral("密码修改"));

    tbOther = new QWidget(pginfo);
    tbOther->setObjectName(QStringLiteral("tbOther"));
    auto* other = new QVBoxLayout(tbOther);
    other->addWidget(new QLabel(QStringLiteral("自动登录信息设置"), tbOther));
    chkAutoLogin = new QCheckBox(QStringLiteral("自动登录"), tbOther);
    chkAutoLogin->setObjectName(QStringLiteral("chkAutoLogin"));
    chkRemember = new QCheckBox(QStringLiteral("记住密码"), tbOther);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    other->addWidget(chkAutoLogin);
    other->addWidget(chkRemember);
    other->addStretch();
    pginfo->addTab(tbOther, QStringLiteral("其他"));

    btnBtnConfirm = new QPushButton(QStringLiteral("确定"), pnlMain);
    btnBtnConfirm->setObjectName(QStringLiteral("btnBtnConfirm"));
    tbtnSave = new QPushButton(QStringLiteral("更改"), pnlMain);
    tbtnSave->setObjectName(QStringLiteral("tbtnSave"));
    // Hidden and left out of the button row, but connected to the same slot as the confirm button,
    // so a click() from code still saves.
    tbtnSave->hide();
    tbtnClose = new QPushButton(QStringLiteral("关闭"), pnlMain);
    tbtnClose->setObjectName(QStringLiteral("tbtnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBtnConfirm);
    buttons->addWidget(tbtnClose);
    mainLayout->addWidget(pginfo);
    mainLayout->addLayout(buttons);
    // The page fills the form below its tool bar, in place of the base form's closing stretch.
    auto* form = static_cast<QVBoxLayout*>(layout());
    // The cast is unchecked: it relies on the base form having installed a QVBoxLayout.
    form->insertWidget(2, pnlMain, 1);
    form->setStretch(form->count() - 1, 0);

    connect(btnBtnConfirm, &QPushButton::clicked, this,
            &Tfrm_OperatorModifyPwdInner::tbtnSaveClick);
    connect(tbtnSave, &QPushButton::clicked, this, &Tfrm_OperatorModifyPwdInner::tbtnSaveClick);
    connect(tbtnClose, &QPushButton::clicked, this, &Tfrm_OperatorModifyPwdInner::tbtnCloseClick);
    DialogKeys::EnterPresses(pnlMain, btnBtnConfirm);
    LinkRememberBoxes(chkRemember, chkAutoLogin);
    resize(436, 324);
}

void Tfrm_OperatorModifyPwdInner::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    // Every showing starts on the password page. This also matters when the second page is hidden
    // below: the confirm button acts on the current page, which must then be the password page.
    pginfo->setCurrentWidget(tbPwd);
    edtOldPwd->setFocus();
    const QString skin = GetSkinConfigFile();
    m_rememberOffered = skinOffers(skin, "ShowRememberLogin");
    m_autoLoginOffered = skinOffers(skin, "ShowAutoLogin");
    const bool otherPage = m_rememberOffered || m_autoLoginOffered;
    pginfo->setTabVisible(pginfo->indexOf(tbOther), otherPage);
    if (otherPage) {
        const TRememberedLogin remembered = GetRememberLoginInfo();
        // The boxes take the stored flags even when only one of them is offered; the one not
        // offered is then hidden, and saveOther counts a hidden box as off.
        chkRemember->setChecked(remembered.remember);
        chkAutoLogin->setChecked(remembered.autoLogin);
        chkRemember->setVisible(m_rememberOffered);
        chkAutoLogin->setVisible(m_autoLoginOffered);
    }
}

void Tfrm_OperatorModifyPwdInner::keyPressEvent(QKeyEvent* event)
{
    // Escape takes the same way out as the close button, so the modal result is set here too;
    // other keys go on to the base form.
    if (event->key() == Qt::Key_Escape) {
        tbtnCloseClick();
        return;
    }
    Tfrm_CustomEx::keyPressEvent(event);
}

void Tfrm_OperatorModifyPwdInner::tbtnCloseClick()
{
    // The result is set first, so whatever runs on closing already finds it.
    SetModalResult(2);
    close();
}

void Tfrm_OperatorModifyPwdInner::tbtnSaveClick()
{
    if (pginfo->currentWidget() == tbOther)
        saveOther();
    else
        savePassword();
}

void Tfrm_OperatorModifyPwdInner::savePassword()
{
    // The old password is proven, and the new one judged, before anything is asked to change.
    const TPwdChangeOutcome outcome =
        SavePasswordChange(edtOldPwd->text(), edtNewPwd->text(), edtReNewPwd->text());
    if (!outcome.changed) {
        // The outcome names the box to clear and focus. The window stays open, so the operator can
        // try again.
        ShowRefusedPwdChange(outcome, edtOldPwd, edtNewPwd, edtReNewPwd);
        return;
    }
    // Runs after the change, for the same operator code. The success message, the log entry and
    // the message to the settings centre follow only when this load has succeeded.
    TPrivilegeMgr privileges;
    if (!privileges.InitGlobalUserInfo(KVRuntime::UserInfoValue("CZY_DM"), QString())) {
        const QString text = QStringLiteral("修改密码失败：数据库操作出错。");
        KVRuntime::ErrorMsgBox(QStringLiteral("系统错误：[70018503]\r\n") + text);
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("1"),
                       QStringLiteral("[70018503]") + text);
        return;
    }
    KVRuntime::InfoMsgBox(outcome.message);
    KVRuntime::Log(KVRuntime::LogLevel::Info, QStringLiteral("1"),
                   QStringLiteral("修改%1用户密码。").arg(lblUserName->text()));
    // Without a handle nobody is told, and the window stays open until the operator closes it.
    if (m_configCenter)
        KVWin::sendMessage(m_configCenter, SettingsCentreClose, 0, 0);
}

void Tfrm_OperatorModifyPwdInner::saveOther()
{
    // The typed login password is never kept after the login, so this page changes the flags
    // only; forgetting the login also forgets the remembered password.
    const bool remember = !chkRemember->isHidden() && chkRemember->isChecked();
    // isHidden looks at the box's own hidden state, not at whether the window is on screen, so the
    // answer is the same whichever page is in front.
    const bool autoLogin = !chkAutoLogin->isHidden() && chkAutoLogin->isChecked();
    SaveRememberLoginInfo(remember, autoLogin, !remember, KVRuntime::UserInfoValue("CZY_DM"),
                          QString());
    KVRuntime::InfoMsgBox(QStringLiteral("保存信息成功"));
}
