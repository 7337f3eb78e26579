// The company information dialog: one company's base data (KV_QYKZXX) with its state-tax
// (KV_QYGSXX) and local-tax (KV_QYDSXX) data, read-only or with the contact data, tax agency,
// industry, local registration number and registered capital editable. Saving writes the
// changed company to the local tables; the current company's value object follows.
#pragma once

#include "f_CompanyRecords.h"
#include "uikit/f_CustomDlgNew.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

class Tfrm_CompanyInfo : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_CompanyInfo(QWidget* owner = nullptr);

    // Reads the company and fills the dialog; false when the company cannot be read.
    [[nodiscard]] bool OpenCompany(const QString& qyid, bool readOnly);

    bool HasStateGroup() const { return m_stateRow; }
    bool HasLocalGroup() const { return m_localRow; }

    QToolButton* tbtnSave = nullptr;
    QToolButton* tbtnClose = nullptr;
    QLabel* labDisplayCompanyCodeName = nullptr;
    QLabel* Label1 = nullptr;

    QGroupBox* gbJbxx = nullptr;
    QLineEdit* edtQysbh = nullptr;
    QLineEdit* edtQymc = nullptr;
    QLineEdit* edtHymc = nullptr;
    QLineEdit* edtZcdz = nullptr;
    QLineEdit* edtYydz = nullptr;
    QLineEdit* edtFddbr = nullptr;
    QLineEdit* edtCwfzr = nullptr;
    QLineEdit* edtDhhm = nullptr;
    QLineEdit* edtCzhm = nullptr;
    QLineEdit* edtMail = nullptr;
    QLineEdit* edtYzbm = nullptr;

    QGroupBox* gbGsxx = nullptr;
    QLineEdit* edtGsNsrsbh = nullptr;
    QLineEdit* edtGsNsrbm = nullptr;
    QLineEdit* edtGsDjzclx = nullptr;
    QLineEdit* edtNsrzt = nullptr;
    QLineEdit* edtKhyh = nullptr;
    QLineEdit* edtYhzh = nullptr;
    QLineEdit* edtNsrlx = nullptr;
    QLineEdit* edtXydj = nullptr;
    QLineEdit* edtGsZgswjg = nullptr;
    QLineEdit* edtSsdljg = nullptr;
    QComboBox* cbxGsSSHY = nullptr;
    QLineEdit* edtJkbz = nullptr;
    QLineEdit* edtYfzdh = nullptr;

    QGroupBox* gbDsxx = nullptr;
    QLineEdit* edtKjywrbm = nullptr;
    QLineEdit* edtDsNsrsbh = nullptr;
    QLineEdit* edtDsSwdjzHm = nullptr;
    QLineEdit* edtDsZgswjg = nullptr;
    QLineEdit* edtJjlx = nullptr;
    QLineEdit* edtGsgbze = nullptr;

public slots:
    void tbtnSaveClick();

private:
    // What the operator may change, as loaded and as edited.
    struct Editable
    {
        QString taxAgency;
        QString industryCode;
        QString localRegNo;
        double capital = 0;
    };

    void buildToolBar();
    void buildBaseGroup();
    void buildStateGroup();
    void buildLocalGroup();
    void applyReadOnly();
    void fillBase();
    void loadStateGroup();
    void loadLocalGroup();
    // Hides an absent group; the dialog loses its height.
    void dropGroup(QGroupBox* group);

    bool checkInput();
    void collectEdits();
    [[nodiscard]] bool writeCompany() const;
    [[nodiscard]] bool updateCompanyVO() const;

    QAction* m_saveAction = nullptr;
    QString m_qyid;
    bool m_readOnly = false;
    bool m_stateRow = false;
    bool m_localRow = false;
    bool m_localChanged = false;
    TTextRecord m_loaded;
    TTextRecord m_working;
    // The business address may be longer than its record field.
    QString m_loadedYydz;
    QString m_workingYydz;
    Editable m_loadedValues;
    Editable m_values;
};

// Shows the dialog of the company modally; false without showing it when the company cannot be
// read, else whether it closed with OK.
bool ShowCompanyInfoDialog(const QString& qyid, bool readOnly);
