// The logged-in operator's own window: change the password, and on a second page the
// remembered-login settings of this computer. Usually embedded in the settings centre.
#pragma once

#include "uikit/f_CustomFormEx.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class Tfrm_OperatorModifyPwdInner : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    // Sent to the settings centre after a successful change: it closes on it.
    static constexpr UINT SettingsCentreClose = 2048;

    explicit Tfrm_OperatorModifyPwdInner(QWidget* parent = nullptr);

    // The settings centre's window; 0 when the window is not embedded there.
    void setConfigCenterHandle(HWND handle) { m_configCenter = handle; }

    QTabWidget* pginfo = nullptr;
    QWidget* tbPwd = nullptr;
    QWidget* tbOther = nullptr;
    QLabel* lblUserID = nullptr;
    QLabel* lblUserName = nullptr;
    QLineEdit* edtOldPwd = nullptr;
    QLineEdit* edtNewPwd = nullptr;
    QLineEdit* edtReNewPwd = nullptr;
    QCheckBox* chkAutoLogin = nullptr;
    QCheckBox* chkRemember = nullptr;
    QPushButton* btnBtnConfirm = nullptr;
    QPushButton* tbtnSave = nullptr;
    QPushButton* tbtnClose = nullptr;

public slots:
    void tbtnSaveClick();
    void tbtnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void savePassword();
    void saveOther();

    HWND m_configCenter = 0;
    bool m_rememberOffered = false;
    bool m_autoLoginOffered = false;
};

// The parameter text the embedded export leaves in the caller's buffer.
QString OperatorModifyPwdFrameParams();
