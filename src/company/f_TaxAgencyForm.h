// The tax agency page (tax-agent setting): the agency published as "DLJGXX", edited and saved
// through its manager.
#pragma once

#include "uikit/f_CustomFormEx.h"

class QLineEdit;
class QTabWidget;
class QToolButton;
class TBaseAgencyMgrImpl;

class TfrmGljgsz : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit TfrmGljgsz(QWidget* parent = nullptr);

    QTabWidget* pgAgent = nullptr;
    QWidget* tbAgent = nullptr;
    QToolButton* tbtnSave = nullptr;
    QLineEdit* edtAgentCode = nullptr;
    QLineEdit* edtAgentName = nullptr;
    QLineEdit* edtTaxAuthorities = nullptr;
    QLineEdit* edtLegalRepresentative = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLineEdit* edtPostCode = nullptr;
    QLineEdit* edtAddr = nullptr;
    QLineEdit* edtCount = nullptr;

public slots:
    void tbtnSaveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadAgency();
    // The first failed check's text (its edit focused); empty when the input passes.
    QString CheckAgency();
    bool SaveAgency();

    TBaseAgencyMgrImpl* m_agency = nullptr;
};
