// The page that gives a custom role its companies and, per company, the applications and
// functions it may use. The left list holds the companies, the right tree every application
// with its functions; ticks are collected in the role's permit tree and saved in one
// transaction. Built-in roles are shown but cannot be edited. Only an operator of role "0"
// opens it.
#pragma once

#include "f_PrivilegeModel.h"
#include "f_RoleWordBook.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>

class IAppFunctionRegistry;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The application and function tree of the page: one node per application (frame first), one
// child per function of this edition.
struct TAppFuncNode
{
    QString code;
    QString caption;
    QList<TAppFuncNode> children;
};
QList<TAppFuncNode> BuildAppFuncTree(IAppFunctionRegistry& registry, const QString& edition);

class TfrmPrivilegeAssignEx : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    enum CompanyColumn { ColCheck, ColTaxId, ColName };

    explicit TfrmPrivilegeAssignEx(QWidget* parent = nullptr);

    // Reads the companies and builds the function tree; false (with the error shown) when the
    // page cannot open.
    [[nodiscard]] bool Prepare(const QString& roleCode);

    // The role's permit tree as the page holds it.
    const TRolePermissions& Permits() const { return m_permits; }

    QComboBox* cbxRoles = nullptr;
    QLabel* lblRoleTip = nullptr;
    QGroupBox* KestrionGroupBox1 = nullptr;
    QTreeWidget* vstCompList = nullptr;
    QCheckBox* cbxCompList = nullptr;
    QGroupBox* gbxAppFuncs = nullptr;
    QTreeWidget* vstSysFuncs = nullptr;
    QToolButton* btnBack = nullptr;
    QToolButton* tBtnSave = nullptr;
    QToolButton* tbtnClose = nullptr;

public slots:
    void cbxRolesChange();
    void cbxCompListClick();
    void tBtnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Company
    {
        QString qyid;
        QString qysbh;
        QString qymc;
        bool ticked = false;
    };

    void buildLayout();
    void showCompanies();
    void showFunctions();
    int selectedCompany() const;
    // The company's functions as they will be saved, or the panel off when it is not ticked.
    void showCompanyFunctions(int company);
    void companyFocusChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    void companyChecked(QTreeWidgetItem* item);
    void functionChecked(QTreeWidgetItem* item);
    void updateAllBox();
    void functionPanel(bool on, int company);
    void setAllFunctions(bool ticked);
    void loadFunctionTicks(const QString& qyid);
    void syncCompanyToTree(int company);
    bool allFunctionsTicked() const;
    // Reads the role's permits anew and shows the ticks of the selected company.
    void reloadPermits();

    QString m_word;
    QString m_roleCode;
    TRolesMgr m_roles;
    TRolePermissions m_permits;
    TRolesWordBook m_wordBook;
    QList<Company> m_companies;
    // Set while the page itself changes ticks, so the tick handlers do not answer them.
    bool m_updating = false;
};
