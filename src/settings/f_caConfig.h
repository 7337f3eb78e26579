// The security settings page: the encryption type of the sub-applications (one for all, or one
// each) and what the chosen type needs (certificate and key files with their passwords, a
// password, or a user name and password), stored through the crypt-manage library; the tool
// bar creates, uploads and fetches certificates, changes passwords and revokes a certificate.
#pragma once

#include "settings/f_CertExchange.h"
#include "settings/f_CryptManageDll.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_CustomFormEx.h"

#include <QStringList>

#include <functional>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Asks an old and a new password.
class Tfrm_updatePwd : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_updatePwd(QWidget* owner = nullptr);

    QString OldPassword;
    QString NewPassword;
    QLineEdit* cb_oldpwd = nullptr;
    QLineEdit* cb_pwd = nullptr;
    QLineEdit* cb_pwd1 = nullptr;
    QPushButton* btn_ok = nullptr;

    // Checks the input; closes with OK when it is complete.
    void sBtnCloseClick();
};

// True when confirmed: oldPwd and newPwd receive the typed passwords.
bool ShowUpdatePwdDialog(QString& oldPwd, QString& newPwd, const QString& title);

// The passwords of newly made keys, shown once: masked until the user reveals them, with a
// button that copies each to the clipboard. Nothing of them is logged.
class Tfrm_NewKeyPasswords : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    Tfrm_NewKeyPasswords(const QString& heading, const QList<QPair<QString, QString>>& passwords,
                         QWidget* owner = nullptr);
    QList<QLineEdit*> Fields() const { return m_fields; }
    QPushButton* RevealButton() const { return m_reveal; }

private:
    QList<QLineEdit*> m_fields;
    QPushButton* m_reveal = nullptr;
};

class Tfrm_certConfig : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    // Params may carry "InputSubAppCode" and "InputCrptyType".
    explicit Tfrm_certConfig(const QString& params, QWidget* parent = nullptr);
    ~Tfrm_certConfig() override;

    void LoadConfig();
    void ReloadConfig();
    [[nodiscard]] bool SaveConfig();
    // Whether to go on after asking about unsaved changes.
    bool ConfirmSave();
    bool CanClose() { return ConfirmSave(); }
    bool IsModified() const;
    void SelectInputSubApp();

    // The types offered for the selection: names, and what the list shows.
    QStringList CryptTypeNames() const { return m_cryptTypeNames; }
    QString SelectedCryptType() const { return m_cryptType; }

    QRadioButton* rb_common = nullptr;
    QRadioButton* rb_single = nullptr;
    QComboBox* cb_system = nullptr;
    QComboBox* cb_cryptType = nullptr;
    QLabel* lab_cryptInfo = nullptr;
    QWidget* Pnl_password = nullptr;
    QLineEdit* cb_user = nullptr;
    QLineEdit* cb_pwd = nullptr;
    QLineEdit* cb_pwd1 = nullptr;
    QGroupBox* gb_cryptCert = nullptr;
    QLineEdit* cb_CCert = nullptr;
    QLineEdit* cb_Ckey = nullptr;
    QLineEdit* CB_Cpwd = nullptr;
    QLineEdit* CB_Cpwd1 = nullptr;
    QLabel* lblPIN = nullptr;
    QGroupBox* gb_signCert = nullptr;
    QLineEdit* cb_Scert = nullptr;
    QLineEdit* cb_Skey = nullptr;
    QLineEdit* cb_Spwd = nullptr;
    QLineEdit* cb_Spwd1 = nullptr;
    QToolButton* tb_generateCert = nullptr;
    QToolButton* tb_uploadCert = nullptr;
    QToolButton* tb_getcert = nullptr;
    QToolButton* tb_updatePwd = nullptr;
    QToolButton* tb_updateCaPwd = nullptr;
    QToolButton* tb_save = nullptr;
    QToolButton* tb_qxzs = nullptr;
    // Host of the crypt type's own configuration panel.
    QWidget* pnl_custom = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    QToolButton* ToolButton(const QString& caption, void (Tfrm_certConfig::*click)());
    void ApplyCommonMode();
    void RefreshSubApp();
    void LoadCryptList(bool common, const QString& code);
    void FilterCryptList(const QString& code, QStringList& list) const;
    void ShowCryptType();
    // Puts the crypt type's own configuration panel, the function `funcCode` of a module, into
    // pnl_custom; false without such a function or when its call failed.
    [[nodiscard]] bool ShowCustomConfig(const QString& funcCode, bool commonMode,
                                        const QString& subAppCode, const QString& cryptType);
    [[nodiscard]] bool CheckPasswordInput(TCryptInfo& info);
    [[nodiscard]] bool CheckCertInput(TCryptInfo& info);
    QString CryptConfigFile() const;
    CertExchange::TExchangeContext Context() const;
    // One progress run of a single exchange step, with the tool bar disabled meanwhile.
    void RunStep(const QString& caption,
                 const std::function<bool(const CertExchange::TExchangeContext&, TDispResultList&,
                                          qint16&)>& step);

    void cb_systemChange();
    void rb_commonClick();
    void tb_saveClick();
    void tb_generateCertClick();
    void tb_uploadCertClick();
    void tb_getcertClick();
    void tb_savecryptinfoClick();
    void tb_updatePwdClick();
    void tb_updateCaPwdClick();
    void tb_qxzsClick();
    void Browse(QLineEdit* edit, const QString& title);

    bool m_uploadCryptInfo = false;
    QStringList m_cryptList;
    QStringList m_subAppList;
    QStringList m_systemCodes;
    QStringList m_cryptTypeNames;
    bool m_savedCommon = true;
    bool m_commonMode = true;
    QString m_subAppCode;
    QString m_savedCryptType;
    QString m_cryptType;
    QString m_taxNo;
    TCryptInfo m_cryptInfo;
    TCryptInfoEx m_cryptInfoEx;
    QString m_params;
    QString m_inputSubAppCode;
    QString m_inputCryptType;
    int m_shownSystem = 0;
    QFormLayout* m_passwordRows = nullptr;
    QFormLayout* m_encRows = nullptr;
};

// Makes an open security settings page reload; nothing without one.
void RefreshSecurityConfig();
