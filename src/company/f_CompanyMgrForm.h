// The company management page: lists, finds, adds, edits and deletes the companies the operator
// may use. Its add and delete flows serve the selection dialog too.
#pragma once

#include "f_CompanyRecords.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class TCompanyListMgr;
class TDataVO;

// Runs the new-company guide ("guideType" = "1"); the added company gets its permit, the agency
// manager and the list are reloaded. True when a company was added.
[[nodiscard]] bool AddCompanyWithGuide(QWidget* window, TCompanyListMgr* list);
// Deletes a company after the operator confirmed; the current company is refused at once.
[[nodiscard]] bool ConfirmDeleteCompany(TDataVO* company, TCompanyListMgr* list,
                                        const QString& qyid, const QString& nsrsbh);

class Tfrm_CompanyManage : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_CompanyManage(QWidget* parent = nullptr);
    ~Tfrm_CompanyManage() override;

    void Query();
    void AddCompany();
    void EditCompany();
    void DeleteCompany();
    int RowCount() const { return int(m_companies.size()); }
    int SourceMode() const { return m_sourceMode; }
    QString QueryHint() const { return m_queryHint; }

    QAction* actCompanyAdd = nullptr;
    QAction* actCompanyDel = nullptr;
    QAction* actCompanyInfoEdit = nullptr;
    QToolButton* tbtQuery = nullptr;
    QWidget* pnlFind = nullptr;
    QLabel* lblNsrsbh = nullptr;
    QLineEdit* edtQysbh = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtQymc = nullptr;
    QLineEdit* edtSysName = nullptr;
    QPushButton* sBtnFind = nullptr;
    QPushButton* sBtnClear = nullptr;
    QTreeWidget* vstCompList = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateActions();
    QString SelectedQyid() const;

    std::unique_ptr<TCompanyListMgr> m_list;
    QList<TTextRecord> m_companies;
    QString m_queryHint;
    int m_sourceMode = 0;
    bool m_loaded = false;
};
