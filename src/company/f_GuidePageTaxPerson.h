// The guide page of the tax person: the operator's own record in the account store (name,
// mobile number with its SMS verification, post) and, in the enterprise edition, the app
// options. It serves as the tax person page of the accounting-firm edition and as the contact
// page of the others; the user login page extends it.
#pragma once

#include "f_BaseGuideFrame.h"

#include <QDateTime>
#include <QVector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTimer;

struct TPost
{
    QString PostID;
    QString PostName;
};

// Result of the account service when its SMS gateway is unavailable.
inline constexpr int SmsGatewayUnavailable = 80412123;

class TTaxPerson : public TBaseGuideFrame
{
    Q_OBJECT
public:
    TTaxPerson(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
               const QString& caption);

    void InitPage() override;
    void LoadPage() override;
    [[nodiscard]] bool ValidatePage(QString& msg) override;
    [[nodiscard]] bool CommitPage(QString& msg) override;
    bool UndoPage(QString& msg) override;
    // Synchronises the configured posts with the account store; true when the page offers
    // only those.
    virtual bool UseConfiguredPosts() { return false; }

    [[nodiscard]] bool AddTaxPerson(QString& msg);
    [[nodiscard]] bool UpdateTaxPerson(QString& msg);
    int PostIndex(const QString& postID) const;
    QString PhoneText() const;
    bool PhoneEmpty() const;
    bool PhoneOK() const;
    // Requests the SMS code for the entered number.
    void btn_verifyphoneClick();

    QLineEdit* edtBsymc;
    QLineEdit* edt_phone;
    QPushButton* btn_verifyphone;
    QLineEdit* edt_yzm;
    QLabel* lblGayWayErrTips;
    QLabel* lbl_user;
    QLabel* lbl_js;
    QComboBox* cbb_gw;
    QCheckBox* chk_ktzt;
    QLineEdit* edt_ztmm;
    QCheckBox* chk_jstx;
    // The hints under the options, or the hint to verify the phone in their place.
    QWidget* pnl_tx;
    QLabel* lbl_passhint1;
    QLabel* lbl_passhint2;
    QLabel* lblServPhoneTip;
    QLabel* lblPhoneTips;
    QTimer* tmr1;

protected:
    void LoadPosts();
    // Fills and shows the hints the configuration asks for, once the options are shown or not.
    void ShowHints();
    bool shown(QWidget* field) const;
    void setRowShown(QWidget* field, bool on);
    QFormLayout* m_form;
    QVector<TPost> Posts;

private:
    // The verification items of a person request.
    QString withVerification(QString params, bool update) const;
    void LoadAppState(const QString& userID, const QString& qyid);
    bool RegisterApps(const QString& userID, const QString& qyid);
    void edt_phoneChange();
    void chk_ktztClick();
    void tmr1Timer();
    void stopCountdown();
    void fillPersonFromControls();
    QString selectedPostID() const;

    QDateTime SentTime;
    int CodeValidity = 60;
    bool MergePost = true;
    // The SMS gateway failed: no code can be had, the account service decides without one.
    bool m_gatewayDown = false;
};
