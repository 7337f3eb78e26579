// The user management page: lists the operators of the logged-in operator's main id, finds
// them by code or name, and opens the add/edit dialog, the role and department dialogs and the
// privilege assignment function. What the logged-in operator may do to whom is decided by the
// operator rules (f_OperatorAuthority); the page only greys out what they would refuse.
#pragma once

#include "f_OperatorMgr.h"
#include "uikit/f_CustomFormEx.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;

// Deletes an operator after the checks of the operator exports: unknown operator, the logged-in
// operator, role "0"; each refusal and the outcome is shown. True when deleted.
[[nodiscard]] bool DeleteOperatorChecked(TOperatorMgr& store, const QString& code);

class Tfrm_Operator : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    enum Column { ColCode, ColName, ColRole, ColPost, ColDepartment };

    explicit Tfrm_Operator(QWidget* parent = nullptr);
    ~Tfrm_Operator() override;

    // The records shown, in tree order.
    const QList<const TOperatorInfo*>& Shown() const { return m_shown; }

    QToolButton* tbtQuery = nullptr;
    QToolButton* tbRoleCfg = nullptr;
    QToolButton* tbtExit = nullptr;
    QAction* actAddOperator = nullptr;
    QAction* actDelOperator = nullptr;
    QAction* actEditOperator = nullptr;
    QAction* actSettingPost = nullptr;
    QAction* actPrivAssign = nullptr;
    QAction* actSettingDeprt = nullptr;
    QAction* ToolButton3 = nullptr;
    QAction* ToolButton4 = nullptr;
    QWidget* pnlFind = nullptr;
    QLineEdit* edtUserID = nullptr;
    QLineEdit* edtUserName = nullptr;
    QPushButton* sBtnFind = nullptr;
    QPushButton* sBtnClear = nullptr;
    QTreeWidget* vstOperator = nullptr;
    QMenu* pmOperator = nullptr;

public slots:
    void sBtnFindClick();
    void sBtnClearClick();
    void actAddOperatorExecute();
    void actEditOperatorExecute();
    void actDelOperatorExecute();
    void actPrivAssignExecute();
    void actSettingPostExecute();
    void actSettingDeprtExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void showList();
    void selectionChanged();
    const TOperatorInfo* selected() const;
    TOperatorInfo* selectedInList();

    QString m_word;
    TOperatorListMgr m_list;
    QList<const TOperatorInfo*> m_shown;
};
