// The guide page of the operator's login: the tax person page with the login password (set at
// the first registration, changed later through its change area), the remember-password and
// automatic-login options, the verified phone and the configured posts.
#pragma once

#include "f_GuidePageTaxPerson.h"

#include <functional>

class QCheckBox;
class QPushButton;

class TTaxPersonQyjs : public TTaxPerson
{
    Q_OBJECT
public:
    TTaxPersonQyjs(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                   const QString& caption);

    void InitPage() override;
    [[nodiscard]] bool ValidatePage(QString& msg) override;
    [[nodiscard]] bool CommitPage(QString& msg) override;
    bool UseConfiguredPosts() override;

    // The company page's commit, set by the guide in registration mode.
    std::function<bool(QString& msg, bool deferred)> CompanyCommit;

    bool SavePostForAccounting();
    static void DeleteFirstReg();
    // Opens or closes the password-change area (guide kind 3).
    void lblEditPwdClick();
    // Fills the page from the stored tax person once it is shown.
    void AfterShow();
    bool PasswordAreaOpen() const;

    QLineEdit* edtOldPwd;
    QLineEdit* edtPwd1;
    QLineEdit* edtPwd2;
    QCheckBox* chkRemember;
    QCheckBox* chkAutoLogin;
    QPushButton* btnverifyed;
    QPushButton* lblEdit;
    QPushButton* lblEditPwd;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadRememberOptions();
    void PhoneEditMode(bool enable);
    // Changes the login password; on failure msg holds the account service's reason.
    [[nodiscard]] bool ChangePassword(QString& msg);

    bool m_afterShowDone = false;
    bool m_codeButtonHidden = false;
};
