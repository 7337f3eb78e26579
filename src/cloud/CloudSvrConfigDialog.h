// The enable window of the cloud backup (new or existing user) and the question before the
// first restore. The typed password stays in its edit: it is read once after OK and never
// copied into a widget property.
#pragma once

#include "CloudDialog.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace Cloud {

// "手机号码不能为空！" for an empty number, "手机号码不正确，请重新输入！" unless it has 11
// characters and starts with "1"; empty when the number passes.
QString MobileNumberProblem(const QString& mobile);
// Shows the problem, selects and focuses the edit; false when there was one.
bool InputAccepted(const QString& problem, QLineEdit* edit);
// The rich text of the cloud questions around a content in their colours (1 black, 2 orange).
QString QuestionRtf(const QString& content);
// The restore question's rich text for the range of periods ("YYYY" or "YYYYMM").
QString RestoreRangeRtf(const QString& first, const QString& last);

class CloudSvrConfigDialog : public CloudDialog
{
    Q_OBJECT
public:
    enum Mode { NewUser = 0, ExistingUser = 1, FirstRestore = 2 };

    CloudSvrConfigDialog(const QString& companyName, QWidget* owner = nullptr);

    void setMode(Mode mode);
    void setRestoreRange(const QString& first, const QString& last);

    Mode mode() const { return m_mode; }
    bool okPressed() const { return m_okPressed; }
    QString account() const;
    QString password() const;
    // The trimmed number; empty while the placeholder shows.
    QString mobile() const;
    bool remember() const;

signals:
    // The user asked to read the data service agreement.
    void agreementRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enter();

    Mode m_mode = NewUser;
    bool m_okPressed = false;
    QTextBrowser* m_content;
    QCheckBox* m_agreement;
    QLabel* m_agreementLink;
    QLabel* m_accountLabel;
    QLineEdit* m_account;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QLabel* m_mobileLabel;
    QLineEdit* m_mobile;
    QCheckBox* m_remember;
    QLabel* m_tips;
    QWidget* m_accountPanel;
    QPushButton* m_enter;
    QPushButton* m_cancel;
};

} // namespace Cloud
