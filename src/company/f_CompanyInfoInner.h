// The company information page: base data (account service and KV_QYKZXX), state-tax data
// (KV_QYGSXX) and local-tax data (KV_QYDSXX) of one company. Which base and state-tax fields can
// be edited comes from the sub-applications' CmdCompanyInfo.xml files. Saving the current
// company refreshes the company value object and tells the main window (3029).
#pragma once

#include "f_CmdCompanyInfo.h"
#include "f_CompanyMgr.h"
#include "f_CompanyRecords.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>
#include <QPair>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;

struct TICCardEntry
{
    int No = 0;
    QString ICBH;
    QString ICLX;
    QString KPJH;
};

class Tfrm_CompanyInfoInner : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    // Copy-data code that makes the main window show the company's industry anew.
    static constexpr quintptr CompanyInfoChanged = 3029;

    explicit Tfrm_CompanyInfoInner(QWidget* parent = nullptr);

    // The company of the parameters' QYID (empty: the current company); view-only from TOVIEW.
    // A company that cannot be read leaves the window with an empty company id.
    void OpenCompany(const QString& params);
    QString CompanyId() const { return m_qyid; }
    bool IsLocalOnly() const { return m_localOnly; }

    void LoadCompanyInfo();
    QString TakeSnapshot() const;
    const QList<TICCardEntry>& ICCards() const { return m_icCards; }

    QTabWidget* pgCompanyInfo = nullptr;
    QWidget* tbBaseInfo = nullptr;
    QWidget* tbGsInfo = nullptr;
    QWidget* tbDsInfo = nullptr;
    QToolButton* tbtnSave = nullptr;
    QToolButton* tbtnImport = nullptr;

    QLabel* labDisplayCompanyCodeName = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtQysbh = nullptr;
    QLineEdit* edtQymc = nullptr;
    QLineEdit* edtZcdz = nullptr;
    QLineEdit* edtYydz = nullptr;
    QLineEdit* edtFddbr = nullptr;
    QLineEdit* edtCwfzr = nullptr;
    QLineEdit* edtDhhm = nullptr;
    QLineEdit* edtCzhm = nullptr;
    QLineEdit* edtMail = nullptr;
    QLineEdit* edtYzbm = nullptr;
    QLineEdit* edtHymc = nullptr;
    QLabel* lblLegalNameReg = nullptr;
    QLineEdit* edtLegalNameReg = nullptr;

    QWidget* pnlMainOnlyDS = nullptr;
    QLineEdit* edtDsSwdjzHm2 = nullptr;
    QLineEdit* edtKjywrbm2 = nullptr;
    QLineEdit* edtQymc2 = nullptr;
    QLineEdit* edtDsZgswjg2 = nullptr;
    QLineEdit* edtCwfzr2 = nullptr;
    QLineEdit* edtFddbr2 = nullptr;
    QLineEdit* edtDsSSHY2 = nullptr;
    QLineEdit* edtJjlx2 = nullptr;
    QLineEdit* edtZcdz2 = nullptr;
    QLineEdit* edtYzbm2 = nullptr;
    QLineEdit* edtDhhm2 = nullptr;
    QLineEdit* edtMail2 = nullptr;
    QComboBox* cbxSFSS2 = nullptr;
    QLineEdit* edtGsgbze2 = nullptr;

    QLabel* Label17 = nullptr;
    QLineEdit* edtGsNsrsbh = nullptr;
    QLineEdit* edtGsNsrbm = nullptr;
    QLineEdit* edtGsDjzclx = nullptr;
    QLineEdit* edtGsNsrlx = nullptr;
    QComboBox* cbxGsSSHY = nullptr;
    QLineEdit* edtGsQylx = nullptr;
    QLineEdit* edtGsNsrzt = nullptr;
    QLineEdit* edtGsZgswjg = nullptr;
    QLineEdit* edtGsXydj = nullptr;
    QLineEdit* edtGsYfzdh = nullptr;
    QLineEdit* edtGsJkbz = nullptr;
    QLineEdit* edtGsSsdljg = nullptr;
    QLineEdit* edtGsKhyh = nullptr;
    QLineEdit* edtGsYhzh = nullptr;
    QLineEdit* edtGsJbzh = nullptr;
    QLineEdit* edtGsFlzsh = nullptr;
    QWidget* pnl_IC = nullptr;
    QTreeWidget* vstGsICCardList = nullptr;

    QLineEdit* edtDsNsrsbh = nullptr;
    QLineEdit* edtKjywrbm = nullptr;
    QLineEdit* edtDsSwdjzHm = nullptr;
    QLineEdit* edtDsSSHY = nullptr;
    QLineEdit* edtDsZgswjg = nullptr;
    QLineEdit* edtGsgbze = nullptr;
    QLineEdit* edtJjlx = nullptr;
    QComboBox* cbxSFSS = nullptr;

public slots:
    void tbtnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using KeyedEdit = QPair<QWidget*, const char*>;

    void buildBaseTab();
    void buildLocalOnlyPanel();
    void buildStateTab();
    void buildLocalTab();
    void applyViewOnly();

    bool queryHasRow(const QString& table) const;
    void FillBaseInfo();
    void FillLocalInfo();
    void FillStateInfo();
    void LoadIndustries();
    void LoadICCards();
    void LoadRegLegalName();

    // The first failed check's message shown; false then.
    bool CheckInput();
    void CollectBaseInfo();
    void CollectLocalInfo();
    void CollectStateInfo();
    bool SaveCompanyInfo();
    bool writeLocalRow();
    bool writeStateRow();
    bool UpdateCompanyVO();

    QString m_qyid;
    bool m_viewOnly = false;
    bool m_shown = false;
    TTextRecord m_base;
    TCompanyJCEx m_jc;
    TTextRecord m_state;
    QString m_localGsgbze;
    QString m_localSfss;
    QString m_localRegNo;
    double m_shareCapital = 0;
    int m_listedIndex = 0;
    bool m_localRow = false;
    bool m_stateRow = false;
    bool m_localOnly = false;
    QString m_snapshot;
    QList<TICCardEntry> m_icCards;
    QString m_codeCaption;
    QString m_nameCaption;
    TCompanyMgr m_companyMgr;
    TCmdCompanyInfo m_rules;
    QList<KeyedEdit> m_baseKeys;
    QList<KeyedEdit> m_stateKeys;
};
