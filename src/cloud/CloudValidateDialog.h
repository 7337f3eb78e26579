// The validation window of the cloud backup: the cloud password question (asked when the cloud
// service refused the password or none is remembered, before the first restore, and after a
// wrong password), registration, password recovery, the security mobile and the security
// settings. Typed passwords stay in their edits, are read once after OK and never copied into a
// widget property or a log.
#pragma once

#include "CloudDialog.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace Cloud {

// The remembered password of the validation window (read and written by the caller's store).
struct RememberedPasswordAccess
{
    // False when none is remembered.
    std::function<bool(QString& account, QString& password)> read;
    std::function<void(const QString& account, const QString& password, bool remember)> save;
};

// The account operations the window runs; each shows its own outcome. Unset ones are skipped.
struct ValidateAccountOperations
{
    // The code of the password recovery, sent to the registered mobile.
    std::function<bool(const QString& account)> requestCode;
    std::function<bool(const QString& account, const QString& code, const QString& newPassword)>
        resetPassword;
    std::function<bool(const QString& account, const QString& oldPassword,
                       const QString& newPassword)>
        changePassword;
    std::function<bool(const QString& account, const QString& mobile)> sendMobileCode;
    std::function<bool(const QString& account, const QString& password, const QString& mobile,
                       const QString& code)>
        changeMobile;
    std::function<QString(const QString& account)> registeredMobile;
    // The "找回备份密码" links.
    std::function<void(const QString& account)> findPassword;
};

// The seconds before a verification code may be asked again, shown on the pressed button.
class CodeCountdown
{
public:
    static constexpr int kSeconds = 30;
    // The button's text on start.
    QString start();
    // One second passed: the button's new text; `finished` once the count reaches 0.
    QString tick(bool& finished);
    bool running() const { return m_count > 0; }

private:
    int m_count = 0;
};

// The number as shown: the first three characters, "****" and the last four; "无" when empty.
QString MaskedMobile(const QString& mobile);

class CloudValidateDialog : public CloudDialog
{
    Q_OBJECT
public:
    enum Mode {
        Password = 0,
        RestorePassword = 1,
        WrongPassword = 2,
        Register = 3,
        RegisterAgain = 4,
        FindPassword = 5,
        SecurityMobile = 6,
        SecuritySettings = 7,
        SecuritySettingsAgain = 8
    };

    CloudValidateDialog(const QString& nsrsbh, const QString& companyName,
                        RememberedPasswordAccess remembered, QWidget* owner = nullptr);

    void setMode(Mode mode);
    void setAccount(const QString& account);
    void setMobile(const QString& mobile);
    void setHint(const QString& text);
    void setAccountOperations(ValidateAccountOperations operations);
    // On after creation: the remembered password is loaded on show and saved on OK.
    void setRememberedHandling(bool on);

    QString account() const;
    QString password() const;
    QString mobile() const;
    QString hint() const;

    // Drives the verification-code countdown by one second (the window's timer calls it).
    void countdownTick();
    QTimer* countdownTimer() const { return m_timer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPasswordPage();
    QWidget* buildRegisterPage();
    QWidget* buildFindPasswordPage();
    QWidget* buildMobilePage();
    QWidget* buildSecurityPage();
    QLabel* findPasswordLink(QWidget* parent);

    void enter();
    bool enterPasswordPage();
    bool enterRegisterPage();
    bool enterFindPasswordPage();
    bool enterChangePasswordTab();
    bool enterChangeMobileTab();
    void requestCode();
    void showModifyTab(bool mobileTab);
    bool newPasswordOk(QLineEdit* edit, QLineEdit* confirmation);
    bool mobileOk(QLineEdit* edit);

    Mode m_mode = Password;
    RememberedPasswordAccess m_remembered;
    ValidateAccountOperations m_operations;
    bool m_rememberedHandling = true;
    QString m_rememberedAccount, m_rememberedPassword;
    bool m_rememberedFlag = false;
    bool m_loaded = false;
    QString m_accountValue, m_passwordValue, m_mobileValue;
    CodeCountdown m_countdown;
    QTimer* m_timer;
    QPushButton* m_countingButton = nullptr;

    QLabel* m_hint;
    QLabel* m_error;
    QLineEdit* m_account;
    QStackedWidget* m_pages;
    QWidget* m_passwordPage;
    QWidget* m_registerPage;
    QWidget* m_findPasswordPage;
    QWidget* m_mobilePage;
    QWidget* m_securityPage;
    // Password page.
    QLabel* m_importantTip;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    // Register page.
    QLineEdit* m_password2;
    QLineEdit* m_password22;
    QLineEdit* m_mobile;
    // Find-password page.
    QLabel* m_telphone;
    QLineEdit* m_theVCode;
    QPushButton* m_getVCode;
    QLineEdit* m_password3;
    QLineEdit* m_password33;
    // Security-mobile page.
    QLineEdit* m_mobile2;
    // Security settings.
    QPushButton* m_modiPwd;
    QPushButton* m_modiMobile;
    QStackedWidget* m_modify;
    QWidget* m_changePwdTab;
    QLineEdit* m_oldPwd;
    QLineEdit* m_pwd1;
    QLineEdit* m_pwd2;
    QCheckBox* m_remb2;
    QLabel* m_oldMobile;
    QLineEdit* m_oldPwd2;
    QLineEdit* m_newMobile;
    QLineEdit* m_newPhoneVCode;
    QPushButton* m_getVCode2;
    QPushButton* m_enter;
    QPushButton* m_cancel;
};

} // namespace Cloud
