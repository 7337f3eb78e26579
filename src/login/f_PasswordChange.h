// The password rule every password change applies, and the save step of the forced change
// dialog (also usable by the own-password window).
#pragma once

#include <QString>

// Strength rule of the portal's passwords: at least 8 characters, at least two of the kinds
// digits, Latin letters and special characters.
inline constexpr int PwdMinLength = 8;
inline constexpr int PwdMinKinds = 2;
[[nodiscard]] bool IsStrongPassword(const QString& password);
// What the operator is told of a password the rule refuses.
inline const QString WeakPasswordText = QStringLiteral("密码强度校验不通过，请检查！");

// What the operator is told when the forced change failed three times and the portal ends.
inline const QString PwdChangeGivenUpText =
    QStringLiteral("连续三次修改密码均失败，本软件将自动退出。");

// The box a failed save clears and focuses.
enum class TPwdBox { None, OldPassword, NewPasswords, RepeatedPassword };

struct TPwdChangeOutcome
{
    bool changed = false;
    // The text to show the operator, on success as well.
    QString message;
    TPwdBox clearAndFocus = TPwdBox::None;
};

// Changes the password of the logged-in operator (user bag "CZY_DM", the session's password
// digest) in the account service: each box must be filled, the old password match, the new one
// be typed twice and pass the rule. On success the session holds the new digest and the portal is
// told (copy-data 1364).
[[nodiscard]] TPwdChangeOutcome SavePasswordChange(const QString& oldPassword,
                                                   const QString& newPassword,
                                                   const QString& repeatedPassword);

// After a typed-password login: true when no check was asked for ("Need_chkPwd"), the
// password passed the rule, or the operator changed it in the dialog within three showings;
// after the third showing without a change the operator is told that the portal ends.
[[nodiscard]] bool CheckLoginPasswordStrength();
