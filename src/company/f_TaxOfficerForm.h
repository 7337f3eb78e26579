// The tax officer page (accounting-firm setting): name, ID-card number, region, office address
// and mobile of the accounting person published as "GRDLXX". A changed mobile is confirmed with
// an SMS code when the deployment asks for it.
#pragma once

#include "uikit/f_CustomFormEx.h"

#include <QDateTime>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TBaseAgencyMgrImpl;

class Tfrm_Bsyxxsz : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    static constexpr int GatewayUnavailable = 80412123;

    explicit Tfrm_Bsyxxsz(QWidget* parent = nullptr);

    bool VerificationRequired() const { return m_verify; }
    int CodeValidity() const { return m_validity; }
    QString RegionCode() const;
    QString PhoneText() const;
    bool IsValidPhone() const;

    QTabWidget* pgInfo = nullptr;
    QWidget* tbBaseInfo = nullptr;
    QToolButton* tbtnSave = nullptr;
    QLineEdit* edtBsymc = nullptr;
    QLineEdit* edtSfzh = nullptr;
    QComboBox* cbxCantonCode = nullptr;
    QLineEdit* edtBsyBGDZ = nullptr;
    QLineEdit* edt_Phone = nullptr;
    QPushButton* btn_verifyphone = nullptr;
    QLabel* Label18 = nullptr;
    QLineEdit* edt_yzm = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* edtCount = nullptr;
    QTimer* tmr1 = nullptr;

public slots:
    void tbtnSaveClick();
    void btn_verifyphoneClick();
    void tmr1Timer();
    void edt_PhoneChange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadRegionList();
    void LoadTaxOfficer();
    void SelectRegion(const QString& code);
    void ShowCodeControls(bool show);
    // The first failed check's text; empty when the input passes.
    QString CheckInput();
    bool SaveTaxOfficer(QString& error);
    void setPlaceholder(bool on);

    TBaseAgencyMgrImpl* m_person = nullptr;
    bool m_verify = true;
    int m_codeType = 0;
    QString m_storedMobile;
    bool m_numberChanged = false;
    bool m_placeholder = false;
    QDateTime m_requestTime;
    int m_validity = 60;
    bool m_loaded = false;
};
