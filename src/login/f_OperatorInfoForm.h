// The logged-in operator's own data: name, identity card number, region, address and mobile
// phone, with an SMS check of a new phone number when the installation asks for one.
#pragma once

#include "f_OperatorInfo.h"
#include "uikit/f_CustomFormEx.h"

#include <QDateTime>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The region list of the installation's region file (first line a header); with an area code,
// the lines after the first that do not begin with it are dropped.
QStringList LoadRegionLines(const QString& file, const QString& areaCode);
// The region code of a line: its first four characters; none for an empty line or one that
// begins with "－".
QString RegionCodeOfLine(const QString& line);

class Tfrm_OperatorInfo : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    static constexpr int MaxWaitSeconds = 60;
    // The account service's answer when its SMS gateway cannot send.
    static constexpr int SmsGatewayUnavailable = 80412123;

    explicit Tfrm_OperatorInfo(QWidget* parent = nullptr);

    const TOperatorInfo& Record() const { return m_record; }
    bool PhoneChanged() const { return m_phoneChanged; }
    bool VerificationShown() const;

    QLabel* lbl_user = nullptr;
    QLabel* lbl_js = nullptr;
    QLineEdit* edtBsymc = nullptr;
    QLineEdit* edtSfzh = nullptr;
    QComboBox* cbxCantonCode = nullptr;
    QLineEdit* edtBsyBGDZ = nullptr;
    QLineEdit* edt_Phone = nullptr;
    QLineEdit* edt_yzm = nullptr;
    QLabel* lbl_yzm = nullptr;
    QLabel* lblGatewayTip = nullptr;
    QPushButton* btn_verifyphone = nullptr;
    QPushButton* tbtnSave = nullptr;
    QLabel* Label7 = nullptr;
    QTimer* tmr1 = nullptr;

public slots:
    void tbtnSaveClick();
    void btn_verifyphoneClick();
    void tmr1Timer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void phoneChanged();
    void showVerification(bool shown);
    bool phoneValid() const;
    QString phone() const;
    void stopCountdown();

    TOperatorInfo m_record;
    QString m_savedPhone;
    bool m_phoneChanged = false;
    bool m_verifyPhone = true;
    bool m_allowEmptyPhone = true;
    int m_verifyType = 0;
    // The SMS gateway could not send: no code is asked for, the account service decides.
    bool m_gatewayDown = false;
    QDateTime m_sendTime;
    int m_waitSeconds = 0;
};
