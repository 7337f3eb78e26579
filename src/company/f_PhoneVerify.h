// The monthly confirmation of the operator's mobile number: operators whose number stands on
// the deployed list (Configs/Phone.app, encrypted) are asked from the 18th of a month on, at most
// three times a month, to confirm it or change it with an SMS code.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QTimer;

// The user-configuration state of the check (section "sjyz").
struct TPhoneCheckState
{
    QString sjyzTime = QStringLiteral("2016-01-01");
    QString sjyzNumber = QStringLiteral("0");
};

// Moves the state to today (a new month resets the count) and answers whether the dialog is
// due: from day 18 on, while fewer than three closings were counted this month.
bool AdvancePhoneCheck(TPhoneCheckState& state, const QDate& today);
// The decrypted number list; empty when the file is missing or cannot be decrypted (logged).
QStringList LoadPhoneList();

// Stores the operator's confirmed number: (user id, mobile, result text, address, operator code,
// name, SMS code) -> 0 on success. By default the company service's ModifyBsyUser stores it; the
// account service behind it checks the SMS code.
using TModifyBsyUser = std::function<int(
    const QString& userId, const QString& mobile, QString& result, const QString& address,
    const QString& operatorCode, const QString& name, const QString& smsCode)>;
void SetModifyBsyUser(TModifyBsyUser call);

class Tfrm_ConfirmPhone : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    static constexpr int GatewayUnavailable = 80412123;

    explicit Tfrm_ConfirmPhone(QWidget* owner = nullptr);

    bool CodeRequested() const { return m_codeRequested; }
    int Remaining() const { return m_remaining; }

    QLineEdit* edtPhone = nullptr;
    QPushButton* btnGetValidCode = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtValidCode = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmrValidate = nullptr;
    QTimer* tmrClick = nullptr;

public slots:
    void btnGetValidCodeClick();
    void btnSaveClick();
    void edtPhoneChange();
    void tmrValidateTimer();
    void tmrClickTimer();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadBsyInfo();
    void showCodeControls(bool show);
    void setPlaceholder(bool on);

    QString m_mobile;
    QString m_name;
    QString m_userId;
    QString m_operatorCode;
    bool m_codeRequested = false;
    bool m_placeholder = false;
    int m_remaining = 0;
};

// The check after login: shows the dialog when it is due.
void RunPhoneVerifyCheck();
