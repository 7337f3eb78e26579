// The dialog that makes an operator whose login password is too weak choose a new one, and its
// factory behind the login flow's seam.
#pragma once

#include "login/f_LoginWindowSeam.h"
#include "uikit/f_CustomDlgNew.h"

class QLineEdit;
struct TPwdChangeOutcome;

// A password box of the password windows: at most 20 characters, masked.
QLineEdit* NewPasswordBox(QWidget* parent, const char* name);
// Tells the operator why a change was refused and clears and focuses the box to type again.
void ShowRefusedPwdChange(const TPwdChangeOutcome& outcome, QLineEdit* oldPwd, QLineEdit* newPwd,
                          QLineEdit* repeatedPwd);

class Tfrm_ModifyPwd : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_ModifyPwd(QWidget* owner = nullptr);

    QLineEdit* edtOldPwd = nullptr;
    QLineEdit* edtNewPwd = nullptr;
    QLineEdit* edtReNewPwd = nullptr;
    QPushButton* sBtnSave = nullptr;

public slots:
    void sBtnSaveClick();
};

// The factory of the password-change dialog behind the login flow's seam.
TModifyPwdDialogFactory ModifyPwdDialogFactory();
