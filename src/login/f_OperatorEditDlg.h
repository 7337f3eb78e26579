// The dialog that adds an operator or changes one: code, name, role, post, password (new
// operators only) and, in the enterprise edition, the operator's use of the mobile tax app and
// of tax-office reminders. It writes through the guarded operator store, so the role rules hold
// here as in the exports.
#pragma once

#include "f_OperatorInfo.h"
#include "f_PrivilegeModel.h"
#include "f_RoleWordBook.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class Tfrm_OperatorAddNew : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    Tfrm_OperatorAddNew(Mode mode, const TOperatorInfo& rec, QWidget* owner = nullptr);

    // The working record: what the dialog wrote, whatever the result.
    const TOperatorInfo& Record() const { return m_record; }

    QLineEdit* edt_uesr = nullptr;
    QLineEdit* edt_xm = nullptr;
    QComboBox* cbb_js = nullptr;
    QLabel* lbl10 = nullptr;
    QComboBox* cbb_gw = nullptr;
    QLabel* lbl_gw = nullptr;
    QCheckBox* chk_ktzt = nullptr;
    QCheckBox* chk_jstx = nullptr;
    QLineEdit* edt_ztmm = nullptr;
    QLabel* lbl_ztmm = nullptr;
    QWidget* pnl_tx = nullptr;
    QLabel* lbl_passhint1 = nullptr;
    QLabel* lbl_passhint2 = nullptr;
    QWidget* pnl_pwd = nullptr;
    QLineEdit* edt_pwd = nullptr;
    QLineEdit* edt_pwd2 = nullptr;
    QPushButton* btnConfirm = nullptr;
    QPushButton* btn_cancle = nullptr;

public slots:
    void btnConfirmClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PostEntry
    {
        QString id;
        QString name;
    };

    void loadPosts();
    void applyAppVisibility();
    void showRecord();
    bool checkForm();
    void formToRecord();
    bool unchanged() const;
    void saveAppPermissions();
    void add();
    void update();

    Mode m_mode;
    TOperatorInfo m_original;
    TOperatorInfo m_record;
    QString m_word;
    TRolesMgr m_rolesMgr;
    TRolesWordBook m_roles;
    QList<PostEntry> m_posts;
    bool m_showInitialPassword = false;
    bool m_appOn = false;
    bool m_remindersOn = false;
};

// Modal; true when the dialog closed with OK. rec receives the working record in every case.
bool ShowAddOperatorDlg(TOperatorInfo& rec);
bool ShowEditOperatorDlg(TOperatorInfo& rec);
