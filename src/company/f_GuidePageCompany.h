// The guide page that registers a company: taxpayer id, name, division, industry, taxpayer type
// and legal representative, and in the accounting-firm edition the app options of the company.
// In registration mode outside the enterprise edition its commit only collects the data, and
// the user page registers the company later under the user it created.
#pragma once

#include "f_BaseGuideFrame.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QRadioButton;
class QToolButton;

class QAction;

class Tframe_CompInfo : public TBaseGuideFrame
{
    Q_OBJECT
public:
    Tframe_CompInfo(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                    const QString& caption);

    void InitPage() override;
    void LoadPage() override;
    [[nodiscard]] bool ValidatePage(QString& msg) override;
    [[nodiscard]] bool CommitPage(QString& msg) override;
    bool UndoPage(QString& msg) override;

    // The commit proper; deferred only collects the data.
    [[nodiscard]] bool CommitCompany(QString& msg, bool deferred);
    QString GetCantonCode() const;
    // The registration memo file <application path>Data/FirstReg.dat.
    static QString FirstRegFile();
    void SaveFirstReg();
    void LoadFirstReg();

    QLineEdit* edtNsrsbh;
    QLineEdit* edtNsrmc;
    QComboBox* cbbCantonCode;
    QComboBox* cmbHyList;
    QRadioButton* rbXGM;
    QRadioButton* rbYBNSR;
    QLineEdit* edtLegalUserName;
    QCheckBox* chk_ktzt;
    QLineEdit* edt_ztmm;
    QCheckBox* chk_jstx;
    // The hint beside the taxpayer id: how to fill it in, in the shared balloon.
    QAction* btnNsrsbhHint;
    void btnNsrsbhHintClick();
    // The industry row: the list and its hint button, why the industry matters.
    QWidget* vundHyxx;
    QToolButton* btnHintSshy;
    void btnHintSshyClick();

private:
    bool CanAddCompany();
    bool AskAddAnother();
    void ResetPage();
    void chk_ktztClick();
    void clearCompany();
    bool shown(QWidget* row) const;

    QFormLayout* m_form;
    QWidget* m_types;
    bool ShowNsrlb = false;
    bool OnlyShowFDDBR = false;
};
