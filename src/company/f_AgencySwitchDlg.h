// The agency's company switch dialog: the companies of the tax agency or accounting person the
// operator works for, numbered, with the sub-applications' extra columns, sortable by every
// column and filterable by taxpayer id and name. It checks nothing; the portal makes the choice
// current.
#pragma once

#include "f_CompanyListColumns.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TBaseAgencyMgrImpl;

class TfrmAdvSwitchCompay : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit TfrmAdvSwitchCompay(const QString& ignoreQyid, QWidget* owner = nullptr);

    void Query();
    void Switch();
    QString ChosenQyid() const { return m_chosenQyid; }
    QString ChosenNsrsbh() const { return m_chosenNsrsbh; }
    // Header click: another column becomes the sort column (ascending), the sort column flips.
    void SortBy(int column);

    QLineEdit* edtSbh = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btnQuery = nullptr;
    QTreeWidget* vstCompList = nullptr;
    QPushButton* btnSwitch = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_ignoreQyid;
    TCompanyOthinfoMgr m_otherInfo;
    TBaseAgencyMgrImpl* m_agency = nullptr;
    QString m_chosenQyid;
    QString m_chosenNsrsbh;
    bool m_shown = false;
};

// Shows the dialog modally; on OK the chosen company.
[[nodiscard]] bool ExecAgencySwitchDialog(const QString& ignoreQyid, QString& qyid,
                                          QString& nsrsbh);
