// The cloud password question of the validation window: asked when the cloud service refused
// the password (or none is remembered), before the first restore, and after a wrong password.
// The typed password stays in its edit and is read once after OK.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Cloud {

// The remembered password of the validation window (read and written by the caller's store).
struct RememberedPasswordAccess
{
    // False when none is remembered.
    std::function<bool(QString& account, QString& password)> read;
    std::function<void(const QString& account, const QString& password, bool remember)> save;
};

class CloudValidateDialog : public QDialog
{
public:
    // 0 password, 1 password before restoring from the cloud, 2 after a wrong password.
    enum Mode { Password = 0, RestorePassword = 1, WrongPassword = 2 };

    CloudValidateDialog(const QString& nsrsbh, const QString& companyName,
                        RememberedPasswordAccess remembered, QWidget* parent = nullptr);

    void setMode(Mode mode);
    QString account() const;
    QString password() const;
    QString hint() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enter();

    Mode m_mode = Password;
    RememberedPasswordAccess m_remembered;
    QString m_rememberedAccount, m_rememberedPassword;
    bool m_rememberedFlag = false;
    bool m_loaded = false;
    QLabel* m_caption;
    QLabel* m_hint;
    QLabel* m_importantTip;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QCheckBox* m_remember;
};

} // namespace Cloud
