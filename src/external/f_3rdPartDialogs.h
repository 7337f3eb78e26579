// The small dialogs of external systems: asking an operator for his account on a system, and
// the account and other-login-parameter dialogs of the system manager.
#pragma once

#include "external/f_3rdPartAppInfo.h"
#include "uikit/f_CustomDlgNew.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// Asks for the operator's account on a system (mode 0 new, 1 edit); true when confirmed, the
// account then filled.
bool AskThirdPartyUser(int mode, TThirdAccount& account, bool operatorSelectable,
                       const T3rdPartConfig* config);

class Tfrm_PopupUser : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    Tfrm_PopupUser(int mode, const TThirdAccount& account, bool operatorSelectable,
                   const T3rdPartConfig* config, QWidget* owner = nullptr);
    const TThirdAccount& account() const { return m_account; }

    QComboBox* cbxUser = nullptr;
    QLineEdit* edtUserCode = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtUserPwd = nullptr;
    QComboBox* cbxLoginAction = nullptr;
    QLabel* lblHint1 = nullptr;
    QLabel* lblHint2 = nullptr;

public slots:
    void btnOkClick();

private:
    TThirdAccount m_account;
};

class Tfrm_LoginUserAdd : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_LoginUserAdd(QWidget* owner = nullptr);
    // Prepares adding (editMode false) or editing the account.
    void Prepare(const TThirdAccount& account, bool editMode, bool forceDefault,
                 const T3rdPartConfig* config);
    void GetUserInfo(TThirdAccount& account) const;

    QLineEdit* edtUserCode = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtUserPwd = nullptr;
    QComboBox* cbxLoginAction = nullptr;
    QCheckBox* cbxDefault = nullptr;

public slots:
    void sBtnSaveClick();
};

bool ShowAddUser(TThirdAccount& account, bool forceDefault, const T3rdPartConfig* config);
bool ShowEditUser(TThirdAccount& account, bool forceDefault, const T3rdPartConfig* config);

class Tfrm_LoginOtherParms : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_LoginOtherParms(T3rdPartConfig& config, QWidget* owner = nullptr);

    QLineEdit* edtName[3] = {};
    QLineEdit* edtFormat[3] = {};
    QComboBox* cbxType[3] = {};
    QLineEdit* edtValue[3] = {};

public slots:
    void btnSaveClick();

private:
    void typeChanged(int group);
    T3rdPartConfig& m_config;
};

bool ShowOtherParms(T3rdPartConfig& config);
