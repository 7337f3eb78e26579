// The small dialogs of the operator window: role names (called posts when posts and roles are
// merged) and departments. Both work on one editable combo box: choosing an existing entry
// enables change and delete, typing a new text enables add.
#pragma once

#include "f_DepartmentMgr.h"
#include "f_PrivilegeModel.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;

// "岗位" when posts and roles are merged (individuation "MergePost", default "1"), else "角色".
QString RoleWord();

// The first "GW" + five digits, from GW00001 up, that no role has as its code (ignoring case);
// empty when all are taken.
QString NextRoleCode(const TRoleList& roles);

class TfrmUserPost : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit TfrmUserPost(QWidget* owner = nullptr);

    QComboBox* cbxPostName = nullptr;
    QLabel* lblRoleTip = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDel = nullptr;

public slots:
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void updateButtons();
    QString placeholder() const;
    bool placeholderChosen() const;
    // The trimmed name, or a message and false.
    bool checkName(const QString& emptyMessage, QString& name);

    QString m_word;
    TRolesMgr m_roles;
    TRoleList m_list;
    TRoleEntry m_selected;
    bool m_hasSelected = false;
};

class TfrmDepartmentMgr : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit TfrmDepartmentMgr(QWidget* owner = nullptr);

    QComboBox* cbxDeprtCode = nullptr;
    QLineEdit* edtDeprtName = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDel = nullptr;

public slots:
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void updateButtons();
    bool checkFields();
    // The listed department whose code is the typed one ignoring case, or null.
    const TDepartment* typedDepartment() const;
    // The code to store: the listed department's own when one matches, else as typed.
    QString typedCode() const;

    TDepartmentMgr m_departments;
    QList<TDepartment> m_list;
};

// Modal; true when the dialog closed with OK (its close button gives Cancel).
bool ShowUserPostDlg();
bool ShowDepartmentDlg();
