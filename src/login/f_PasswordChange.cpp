/*
 * Checks and carries out a password change for the logged-in operator, and runs the dialog loop
 * that demands one after login. SavePasswordChange tests the boxes in a fixed order and returns at
 * the first failure with a text and the box to clear; the account is touched only after the last
 * test. Both parts share the session: the old password is compared with its digest, and the
 * "ORG_PwdStrong" mark set by a successful change lets CheckLoginPasswordStrength pass at once.
 */
#include "f_PasswordChange.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "f_LoginWindowSeam.h"
#include "f_PrivilegeMgr.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

namespace {

constexpr int MaxChangeAttempts = 3;
// Tells the portal that the operator's password changed.
constexpr quintptr PasswordChangedCode = 1364;

void setUserValue(const char* key, const QString& value)
{
    KVRuntime::GetUserInfoVO()->setStringParameter(QLatin1String(key), value);
}

} // namespace

bool IsStrongPassword(const QString& password)
{
    int kinds = 0;
    return CheckPwdStrength(password, PwdMinKinds, kinds, PwdMinLength);
}

TPwdChangeOutcome SavePasswordChange(const QString& oldPassword, const QString& newPassword,
                                     const QString& repeatedPassword)
{
    // An empty box is named as empty, not as a wrong password.
    if (oldPassword.isEmpty())
        return {false, QStringLiteral("请输入原密码！"), TPwdBox::OldPassword};
    if (newPassword.isEmpty())
        return {false, QStringLiteral("请输入新密码！"), TPwdBox::NewPasswords};
    if (repeatedPassword.isEmpty())
        return {false, QStringLiteral("请再次输入密码！"), TPwdBox::RepeatedPassword};
    // Read once, so the digest the old password is compared with is also the one handed to the
    // account change.
    const QString storedDigest = KVRuntime::LoginPasswordDigest();
    if (GetMD5Str(oldPassword) != storedDigest)
        return {false, KVRuntime::GetMsg(QStringLiteral("104028")), TPwdBox::OldPassword};
    if (newPassword != repeatedPassword)
        return {false, KVRuntime::GetMsg(QStringLiteral("104029")), TPwdBox::NewPasswords};
    if (!IsStrongPassword(newPassword))
        return {false, WeakPasswordText, TPwdBox::NewPasswords};

    const QString newDigest = GetMD5Str(newPassword);
    QString message;
    TPrivilegeMgr privileges;
    if (!privileges.ChangeOperatorPassword(KVRuntime::UserInfoValue("CZY_DM"), QString(), message,
                                           newDigest, storedDigest))
        return {false, QStringLiteral("修改密码失败:") + message, TPwdBox::None};
    // The session follows only after the account change succeeded; set earlier, a failed change
    // would make the next try compare with a digest that is not in force.
    KVRuntime::SetLoginPasswordDigest(newDigest);
    setUserValue("ORG_PwdStrong", QStringLiteral("1"));
    SendCopyDataToMainFrame(PasswordChangedCode, QString());
    return {true, KVRuntime::GetMsg(QStringLiteral("104030")), TPwdBox::None};
}

bool CheckLoginPasswordStrength()
{
    if (KVRuntime::UserInfoValue("Need_chkPwd") != u"1" ||
        KVRuntime::UserInfoValue("ORG_PwdStrong") == u"1")
        return true;
    // Each attempt gets a fresh dialog. A dialog that cannot be made ends the loop at once with
    // false, without the text about three failures.
    for (int attempt = 0; attempt < MaxChangeAttempts; ++attempt) {
        std::unique_ptr<IModifyPwdDialog> dialog = NewModifyPwdDialog();
        if (!dialog)
            return false;
        if (dialog->ExecModifyPwd())
            return true;
    }
    KVRuntime::InfoMsgBox(PwdChangeGivenUpText);
    return false;
}
