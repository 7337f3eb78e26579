// The dialog in which the operator picks the company to work for, at login and on a switch: the
// companies he may use with the sub-applications' extra columns, filters by taxpayer id and
// name, adding and deleting companies, and the company check (with a sub-application's veto)
// before a choice is accepted.
#pragma once

#include "f_CompanyListColumns.h"
#include "f_CompanyLoginServices.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tfrm_CompanySelect : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    // The request stays the caller's; on OK its record holds the chosen company.
    explicit Tfrm_CompanySelect(TCompanySelectRequest& request, QWidget* owner = nullptr);

    // Loads the list afresh (every activation does) and preselects the request's company.
    void LoadCompanies();
    void Query();
    void Confirm();
    void AddCompany();
    // A click on the delete cell of a row.
    void DeleteRow(int row);
    bool DeleteColumnOn() const { return m_deleteColumn; }
    QString QueryHint() const { return m_queryHint; }
    int RowCount() const { return int(m_display.size()); }
    void reject() override;

    QLabel* Label1 = nullptr;
    QLineEdit* edtSbh = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btnQuery = nullptr;
    QTreeWidget* vstCompList = nullptr;
    QPushButton* btnAddCompany = nullptr;
    QPushButton* sBtnConfirm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutColumns();
    // Sizes the dialog to its columns, within bounds, centred on the screen.
    void SizeToColumns();
    void Rebuild(const QString& nsrsbhFilter, const QString& nameFilter);
    void Refresh();
    void SelectPreset();
    const TTextRecord* Selected() const;
    [[nodiscard]] bool CheckChoice(const TTextRecord& record);

    TCompanySelectRequest& m_request;
    TCompanyOthinfoMgr m_otherInfo;
    QString m_codeCaption;
    QString m_nameCaption;
    QString m_queryHint;
    bool m_deleteColumn = false;
    bool m_laidOut = false;
    QList<const TTextRecord*> m_display;
    // Extra column values by QYID.
};

// Shows the real dialog modally; true on OK.
[[nodiscard]] bool ExecCompanySelectDialog(TCompanySelectRequest& request);
// Shows the installed stand-in of the company login services, else the real dialog; true on OK.
[[nodiscard]] bool ShowCompanySelectDialog(TCompanySelectRequest& request);
