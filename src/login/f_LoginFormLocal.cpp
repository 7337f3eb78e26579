// The login window's local login: the previous and the remembered operator, the focus on the
// operator box, the check of the account and its password, the hints, the server-time check and
// what a login writes.
#include "f_LoginForm.h"

#include "company/f_CommonSettings.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "login/f_LoginFlow.h"
#include "login/f_LoginFormParts.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_StartupHelpers.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

void Tfrm_Login::preselectPreviousOperator()
{
    // Cleared before anything is filled in, since focusOperatorBox at the end reads this flag to
    // pick the box. A value left from an earlier mode would send the focus to an empty password
    // box.
    m_passwordRemembered = false;
    if (m_loginMode == Local) {
        edtOperatorID->clear();
        if (edtLocalOperatorID)
            edtLocalOperatorID->clear();
        // The previous operator is offered if the account list still holds that code; otherwise
        // the first account takes its place. With a previous code "007" no longer in the list and
        // "001" as the first entry, the box shows "001". An empty list leaves the boxes empty.
        const QString previous = GetPrevOperatorID(QStringLiteral("admin"));
        const TOperatorBaseInfo* entry = m_accounts.find(previous);
        const QString code = entry                        ? entry->CZY_DM
                             : m_accounts.entries.empty() ? QString()
                                                          : m_accounts.entries.first().CZY_DM;
        if (!code.isEmpty()) {
            edtOperatorID->setText(code);
            if (edtLocalOperatorID)
                edtLocalOperatorID->setText(code);
            edtOperatorPwd->clear();
        }
    } else if (m_loginMode == Online) {
        edtOperatorID->clear();
        const QString previous = GetOnlinePrevOperatorID();
        // Online there is no local list to check the code against, so the stored value is taken as
        // it is, except for "admin" and "001". With either of those the box stays empty and
        // focusOperatorBox puts the focus there.
        if (!previous.isEmpty() && previous.compare(u"admin", Qt::CaseInsensitive) != 0 &&
            previous.compare(u"001", Qt::CaseInsensitive) != 0)
            edtOperatorID->setText(previous);
    }
    focusOperatorBox();
}

// Fills both layouts from the one stored record. A later call of preselectPreviousOperator undoes
// part of this: it clears m_passwordRemembered and may replace the operator, so this has to come
// after it.
void Tfrm_Login::fillRememberedLogin()
{
    const TRememberedLogin remembered = GetRememberLoginInfo();
    // isHidden reports an explicit hide, whereas isVisible would also be false for each box of a
    // window not yet shown.
    if (!chkRemember->isHidden()) {
        chkRemember->setChecked(remembered.remember);
        chkAutoLogin->setChecked(remembered.autoLogin);
        // The automatic login needs three things at once: a box that is not hidden, its check mark
        // and m_autoLoginAllowed. It does not need the remember box, which is why either one fills
        // in the operator below.
        const bool autoLogin =
            !chkAutoLogin->isHidden() && chkAutoLogin->isChecked() && m_autoLoginAllowed;
        if ((autoLogin || chkRemember->isChecked()) && !remembered.code.isEmpty()) {
            edtOperatorID->setText(remembered.code);
            edtOperatorPwd->setText(remembered.password);
            // An empty stored password does not count as remembered, so the focus then goes by the
            // other rules of focusOperatorBox.
            m_passwordRemembered = !remembered.password.isEmpty();
            // Posted, not called: the login starts from the event loop, after this method has
            // finished filling both layouts.
            if (autoLogin)
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgAutoLogin)));
            else
                edtOperatorPwd->selectAll();
        }
    }
    // The local layout may lack this box altogether, hence the null test. It offers no automatic
    // login and only fills in the boxes.
    if (chkLocaRemember && !chkLocaRemember->isHidden()) {
        chkLocaRemember->setChecked(remembered.remember);
        if (remembered.remember && !remembered.code.isEmpty()) {
            edtLocalOperatorID->setText(remembered.code);
            edtLocalOperatorPwd->setText(remembered.password);
            edtLocalOperatorPwd->selectAll();
        }
    }
}

void Tfrm_Login::focusOperatorBox()
{
    // The operator comes first, selected so that typing replaces the preselected one; Tab goes
    // on to the password. A remembered password, or an online account already filled in, waits
    // in the password box instead.
    const bool passwordFirst =
        m_passwordRemembered || (m_loginMode == Online && !edtOperatorID->text().isEmpty());
    QLineEdit* box = passwordFirst ? edtOperatorPwd : edtOperatorID;
    // With a disabled or hidden box the focus stays where it is; the other box is not tried
    // instead.
    if (!box->isEnabled() || box->isHidden())
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

// The mode goes both to the shared main frame data and to the user's configuration. It is stored
// as the number of the enumerator, so renumbering the modes would change the meaning of values
// already written.
void Tfrm_Login::writeLoginMode()
{
    const QString mode = QString::number(int(m_loginMode));
    LoginUi::mainFrameBag()->setStringParameter(QStringLiteral("LoginMode"), mode);
    LoginUi::setLoginInfo(QStringLiteral("SelLoginMode"), mode);
}

void Tfrm_Login::btnLoginClick()
{
    localLogin({edtLocalOperatorID, edtLocalOperatorPwd, lblCapsLocal, false});
}

// Both layouts log in here; LocalBoxes says which boxes to read, where the hint goes and whether
// the main layout's button and balloon are involved. The account is looked up, the password's hash
// is checked, and then the results are stored and published before accept closes the window. Two
// wrong attempts give a hint, the third rejects the dialog.
void Tfrm_Login::localLogin(const LocalBoxes& boxes)
{
    if (boxes.mainLayout) {
        imgbtn_login->setEnabled(false);
        GetBalloonPopup().Close();
    }
    // Runs on each way out, early returns included, so the button cannot stay disabled after a
    // failed attempt.
    const auto reenable = qScopeGuard([&] {
        if (boxes.mainLayout)
            imgbtn_login->setEnabled(true);
    });
    const QString code = boxes.user->text().trimmed();
    if (code.isEmpty()) {
        showHint(boxes.hint, HintNoOperator, boxes.mainLayout);
        boxes.user->setFocus();
        return;
    }
    // Written before the account is checked, so a failed attempt also leaves its mode behind.
    writeLoginMode();
    const TOperatorBaseInfo* entry = m_accounts.find(code);
    // A code missing from the list does not raise m_failures; that counter moves only when the
    // password check fails.
    if (!entry) {
        typePasswordAgain(boxes);
        showHint(boxes.hint, HintUnknownOperator, boxes.mainLayout);
        return;
    }
    // A copy of the list entry: the hash of the typed password goes into rec and never into
    // m_accounts.
    TOperatorInfo rec;
    static_cast<TOperatorBaseInfo&>(rec) = *entry;
    // The default-password tip typed back counts as no password.
    const QString typed = boxes.pwd->text();
    // The tip must be non-empty to count. Otherwise a password made only of spaces, trimmed to
    // nothing, would equal an empty tip and be replaced by no password.
    const bool isTip = !m_defaultPwdTip.isEmpty() &&
                       typed.trimmed().compare(m_defaultPwdTip, Qt::CaseInsensitive) == 0;
    const QString password = isTip ? QString() : typed;
    // The hash covers the text untrimmed, so leading and trailing spaces belong to the password.
    rec.PWD = GetMD5Str(password);

    TPrivilegeMgr privileges;
    // Starts as the general failure, so a check that returns false without setting a state still
    // ends in a hint.
    unsigned char state = lsFailed;
    if (privileges.VerifyOperatorPwd(rec, state)) {
        // Has to run while the password box still holds its text, because the password is read
        // from there. It precedes the time check, so a login stopped by a wrong date is remembered
        // as well.
        saveRememberedLogin(boxes, rec.CZY_DM);
        m_record = rec;
        m_operatorCode = rec.CZY_DM;
        // Must come before LoginDateTime is published: the check may replace m_loginTime with the
        // server's time.
        const bool timeOk = checkServerTime();
        // The password stays here: only the outcome of its strength check is published.
        const bool strong = IsStrongPassword(password);
        TDataVO* user = KVRuntime::GetUserInfoVO();
        user->setStringParameter(QStringLiteral("ORG_Pwd"), QString());
        user->setStringParameter(QStringLiteral("ORG_PwdStrong"),
                                 strong ? QStringLiteral("1") : QStringLiteral("0"));
        user->setStringParameter(QStringLiteral("Need_chkPwd"), QStringLiteral("1"));
        LoginUi::mainFrameBag()->setDateTimeParameter(QStringLiteral("LoginDateTime"),
                                                      LoginUi::toBagDateTime(m_loginTime));
        KVRuntime::WriteDebugLog(QStringLiteral("===LoginServTime===> 当前登录的时间为:%1")
                                     .arg(KVRuntime::ChinaTime(m_loginTime)
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        // With a differing date the window stays open and m_failures is untouched; the user can
        // correct the clock and log in again.
        if (timeOk) {
            if (!SetPrevOperatorID(rec.CZY_DM))
                KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] PrevOperatorID not written"));
            LoginUi::setLoginInfo(QStringLiteral("AuthMode"), QString());
            LoginUi::mainFrameBag()->setStringParameter(QStringLiteral("AuthLoginCZY"), QString());
            accept();
        }
        return;
    }
    ++m_failures;
    // Failures one and two go on to the hints below; at the third the counter is 3, a message
    // appears and the dialog is rejected.
    if (m_failures > 2) {
        ModuleInforMsg(QStringLiteral("104005"), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING);
        reject();
        return;
    }
    // Emptied first: a change of the box refreshes the password tip in the hint's place.
    typePasswordAgain(boxes);
    switch (state) {
    case lsNoUsableAccount:
        showHint(boxes.hint, HintNoUsableAccount, boxes.mainLayout);
        break;
    case lsWrongPassword:
        showHint(boxes.hint, HintWrongPassword, boxes.mainLayout);
        break;
    case lsFailed:
        showHint(boxes.hint, HintOtherFailure, boxes.mainLayout);
        break;
    default:
        break;
    }
}

void Tfrm_Login::typePasswordAgain(const LocalBoxes& boxes)
{
    // Whatever failed, the hint does not tell the operator from the password: the keys go to
    // the emptied password box, where a password typed again is never shown.
    boxes.pwd->clear();
    if (boxes.pwd->isEnabled())
        boxes.pwd->setFocus(Qt::OtherFocusReason);
}

void Tfrm_Login::showHint(QLabel* label, HintKind kind, bool mainLayout)
{
    // Both tables are indexed by HintKind, so their order must follow the enumerators and a new
    // kind needs an entry in each. HintPasswordTip has no entry and is handled before the lookup.
    // The layouts differ only at index 2: "110014" in the main one, "104003" in the local one.
    static const char* const mainCodes[] = {"104003", "104007", "110014", "104002", "104001"};
    static const char* const localCodes[] = {"104003", "104007", "104003", "104002", "104001"};
    QString text;
    if (kind == HintPasswordTip) {
        text = LoginUi::individuation("defaultLoginPwdTips");
        // The general tip just read is passed on as the fallback for the online one.
        if (m_loginMode == Online)
            text = LoginUi::individuation("defaultOnLineLoginPwdTips", text);
    } else {
        text =
            ModuleGetMsg(QLatin1String(mainLayout ? mainCodes[kind] : localCodes[kind]), QString());
    }
    // Without a text the label is hidden, which also removes a hint shown earlier.
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    label->setText(text);
    const QColor colour = kind != HintPasswordTip                            ? m_skin.hintFontColor
                          : LoginUi::individuation("PwdTipRedColor") == u"1" ? QColor(Qt::red)
                                                                             : QColor(Qt::black);
    label->setStyleSheet(QStringLiteral("color:%1").arg(colour.name()));
    if (mainLayout) {
        label->adjustSize();
        // A negative skin coordinate means that the place follows the password box, each axis on
        // its own. With capsPos (-1, 200) and the box at x 120 the label goes to (112, 200).
        const QPoint place(m_skin.capsPos.x() < 0 ? edtOperatorPwd->x() - 8 : m_skin.capsPos.x(),
                           m_skin.capsPos.y() < 0 ? edtOperatorPwd->geometry().bottom() + 2
                                                  : m_skin.capsPos.y());
        label->move(place);
    }
    label->show();
    label->raise();
}

// The tip shares lblCaps with the main layout's login hints, so a call here replaces or hides such
// a hint. Online either switch turns the tip on; otherwise showPwdTips must be "1" and no guide
// may be pending.
void Tfrm_Login::refreshPasswordTip()
{
    const bool show =
        m_loginMode == Online
            ? LoginUi::individuation("showPwdOnLineTips") == u"1" ||
                  LoginUi::individuation("showPwdTips") == u"1"
            : LoginUi::individuation("showPwdTips", QStringLiteral("0")) == u"1" && !m_guidePending;
    if (show)
        showHint(lblCaps, HintPasswordTip, true);
    else
        lblCaps->hide();
}

// Returns false only when a server time is known and its date differs from this computer's. A
// switch set to anything but "1" or a server time not yet known lets the login pass and leaves
// m_loginTime as it was.
bool Tfrm_Login::checkServerTime()
{
    if (LoginUi::individuation("checkServerTime", QStringLiteral("1")) != u"1")
        return true;
    const std::optional<QDateTime> server =
        m_options.serverTime ? m_options.serverTime() : std::nullopt;
    if (!server) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] no server time known yet"));
        return true;
    }
    const QDateTime nowUtc = KVRuntime::Services::Clock().nowUtc();
    if (!ServerDateDiffers(*server, nowUtc)) {
        // On a matching date the login time is the server's, so a local clock a few minutes off
        // does not show in it.
        m_loginTime = server->toUTC();
        return true;
    }
    const QString format = QStringLiteral("yyyy年MM月dd日");
    KVRuntime::InfoMsgBox(QStringLiteral("当前服务器时间为%1，")
                              .arg(KVRuntime::ChinaTime(server->toUTC()).toString(format)) +
                          QStringLiteral("\r\n") +
                          QStringLiteral("本机时间为%1，请修改本机时间。")
                              .arg(KVRuntime::ChinaTime(nowUtc).toString(format)));
    return false;
}

void Tfrm_Login::saveRememberedLogin(const LocalBoxes& boxes, const QString& code)
{
    if (m_loginMode != Local)
        return;
    if (boxes.mainLayout) {
        if (chkRemember->isHidden())
            return;
        // Automatic login implies remembering. With chkRemember clear and a visible, checked
        // chkAutoLogin, the first three arguments become false, true, true.
        const bool autoLogin = !chkAutoLogin->isHidden() && chkAutoLogin->isChecked();
        const bool remember = autoLogin || chkRemember->isChecked();
        SaveRememberLoginInfo(chkRemember->isChecked(), chkAutoLogin->isChecked(), remember, code,
                              boxes.pwd->text());
    } else if (chkLocaRemember && !chkLocaRemember->isHidden()) {
        SaveRememberLoginInfo(chkLocaRemember->isChecked(), false, true, code, boxes.pwd->text());
    }
}
