// The cloud backup workflow of the current company: after login or a company switch it checks
// that cloud backup is active, asks once whether to enable it, settles the user's choice with
// the cloud service (retried on exit when that could not be done) and restores newer data;
// before a switch and on exit it uploads the changed data; modules start an upload through
// UploadDataToCloud. It never lets a failure escape to the main window.
#pragma once

#include "CloudInterface.h"
#include "CloudUsageEvents.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Cloud {

// Registration states remembered per taxpayer.
enum CloudRegState : int {
    RegNeverAsked = 0,
    RegEnablePending = 1,
    RegDisablePending = 2,
    RegSettled = 1003
};

// The remembered registration state, the enable window's typed values and the cloud switch,
// in a UserConfig.ini. The password is sealed under the installation's secret.
class CloudRegStateStore
{
public:
    explicit CloudRegStateStore(QString userConfigFile);
    // State 1003 erases the typed values; any other state writes all three.
    void save(const QString& nsrsbh, const QString& mobile, const QString& account,
              const QString& password, int state) const;
    int load(const QString& nsrsbh, QString& mobile, QString& account, QString& password) const;
    // 0 no entry, 1 enabled, 2 disabled.
    int cloudSwitch(const QString& nsrsbh) const;

private:
    QString m_file;
};

// What the workflow asks of the user.
class ICloudWorkflowUi
{
public:
    struct EnableAnswer
    {
        enum Result { Ok, NotNow, Closed } result = Closed;
        QString mobile, account, password;
        bool remember = false;
    };
    virtual ~ICloudWorkflowUi() = default;
    // The enable window: mode 1 for a company with a registration number, else 0.
    virtual EnableAnswer askEnable(int mode) = 0;
    struct PasswordRequest
    {
        // 0 the password, 1 the password for a restore, 2 after a wrong password.
        int mode = 0;
        // Replaces the window's hint when not empty.
        QString hint;
        // The window loads the remembered password and saves it on OK.
        bool rememberedHandling = true;
    };
    // The validation window; true on OK with the typed account and password.
    virtual bool askPassword(const PasswordRequest& request, QString& account,
                             QString& password) = 0;
    // The register window (the validation window's register page); true on OK with the typed
    // mobile number, account and password.
    virtual bool askRegister(QString& mobile, QString& account, QString& password) = 0;
    // The remembered password of the validation window; false when none is remembered.
    virtual bool rememberedPassword(QString& account, QString& password) = 0;
    virtual void saveRememberedPassword(const QString& account, const QString& password,
                                        bool remember) = 0;
    virtual void showSplash(const QString& text) = 0;
    virtual void closeSplash() = 0;
    // The three colours of the pie progress window.
    virtual void setPieColours(const QColor& first, const QColor& second, const QColor& third) = 0;
};

// The registry entries of the current company as the workflow uses them.
class ICloudEntries
{
public:
    virtual ~ICloudEntries() = default;
    virtual bool cloudAllowed() = 0;
    virtual QStringList subAppCodes() = 0;
    virtual void resetValid() = 0;
    virtual bool anyValid() = 0;
    // The initialised interface of a sub-application's entry (valid from then on), or nullptr
    // with the failure in `message`.
    virtual IQuenzorCloudInf* interfaceFor(const QString& code, const QString& account,
                                           const QString& password, QString& message) = 0;
    // The first valid entry's interface, taken as it is.
    virtual IQuenzorCloudInf* firstValid() = 0;
    // The failure kind of the entry's last initialisation, as its file version manager keeps
    // it (FileVerMgnt::GetErrorKind: 3 the account is missing, 4 wrong name or password).
    virtual int lastInitFailure(IQuenzorCloudInf* entry) = 0;
};

struct CloudCompany
{
    QString frameCode, nsrsbh, djxh;
    // For the summary handed back by UploadDataToCloud.
    QString softType, areaCode, name, industryName, industryCode;
    // The registration number counts as unknown when empty or equal to the taxpayer number.
    bool hasDjxh() const { return !djxh.isEmpty() && djxh != nsrsbh; }
};

class CloudDataAccess
{
public:
    CloudDataAccess(ICloudEntries& entries, ICloudWorkflowUi& ui, CloudRegStateStore store,
                    std::function<CloudCompany()> company);

    // The runs: the first backup after enabling, the restore at login (asked only when the
    // company's data changed since the last transfer) and the upload of changed data.
    std::function<bool(bool first)> firstBackup;
    std::function<bool()> restoreAtLogin;
    std::function<bool()> cloudDataChanged;
    std::function<int()> uploadChanged;
    // The period window of manual backup (true) or restore.
    std::function<void(bool backup)> showBackupOrRestore;
    // The gathering events of the registration check; unset, nothing is sent.
    std::function<void(const QString& name, const EventFacts& facts)> sendEvent;
    // One exception event per kind of file error of the entries; true when any was sent.
    std::function<bool()> reportFileErrors;
    // What the last restore run measured: its digest time, its periods and the file timings.
    struct RunFacts
    {
        qint64 digestMs = 0;
        int periods = 0;
        QString fileTiming;
    };
    std::function<RunFacts()> lastRunFacts;

    ICloudWorkflowUi& ui() const { return m_ui; }

    bool cloudIsActive(bool& notRegistered, QString& message, bool acceptWrongPassword,
                       int promptLevel);
    bool checkCloudRegister(bool retry);
    void checkAndAutoEnableCloud();
    // The sum of the entries' uploads; 0 on frame A03 or after a failure.
    int uploadModifiyData();
    bool uploadDataToCloud(QString& message);

    // Account operations on the current entry; each shows its outcome to the user.
    bool requestFindPasswordCode(const QString& account);
    bool resetCloudPassword(const QString& account, const QString& code,
                            const QString& newPassword);
    // The registered mobile number; empty when it cannot be had.
    QString getCloudMobile(const QString& account);
    bool sendMobileVerifyCode(const QString& account, const QString& mobile);
    bool changeCloudMobile(const QString& account, const QString& password, const QString& mobile,
                           const QString& code);
    bool changeCloudPassword(const QString& account, const QString& oldPassword,
                             const QString& newPassword);
    // Password recovery: finds the registered mobile of the account and hands it to the
    // recovery window (true when it ended with the password reset). The workflow's
    // credentials are the same afterwards.
    bool findCloudPassword(const QString& account,
                           const std::function<bool(const QString& mobile)>& recoveryWindow);

    // The actions of the settings page: manual backup (0) and restore (1) through the period
    // window, enable (2) and disable (3). An enable the service could not take while the user's
    // wish is already recorded stays pending for the next login and is reported so, never as
    // done.
    bool onCloudSetupAction(int action, const QString& mobile, QString& message,
                            const QString& password, const QString& account);

    // Asks for the cloud password until the service accepts it (true) or the user cancels
    // ("取消"); a failed or cancelled login puts the earlier credentials back when asked to.
    bool loginCloudWithPassword(QString& message, bool restoreOnFailure, bool restoreMode,
                                bool remembered);
    // Registers a new cloud account on the entry through the register window and enables it:
    // true once the service counts it active. The credentials before stay after a failure or
    // cancel ("取消").
    bool registerCloudAccount(IQuenzorCloudInf& entry, QString& message);

    void setCloudAccount(const QString& account, const QString& password);
    void clearCloudAccount();
    bool needReCheckRegister() const { return m_needReCheckRegister; }
    QString cloudAccount() const { return m_account; }

private:
    // The steps of the registration check. Asking to enable answers the state the user chose
    // (recorded) and, for enabling, the mobile number; nothing when the window was closed.
    std::optional<int> askToEnableCloud(const CloudCompany& company, QString& mobile);
    void enableCloud(const CloudCompany& company, IQuenzorCloudInf& intf, int state,
                     const QString& mobile, bool firstBackupDue);
    void disableCloud(const CloudCompany& company, IQuenzorCloudInf& intf, int state);
    // The restore at login of a registered company, first or again when its data changed.
    void restoreAtLoginIfDue(const CloudCompany& company, IQuenzorCloudInf& intf, int state);
    void event(const QString& name, const EventFacts& facts) const;
    // Runs an account operation on the current entry and shows `done`, or the text `failed`
    // makes of the failure's kind and text (nothing for an empty one).
    bool accountOperation(const QString& noEntry,
                          const std::function<bool(IQuenzorCloudInf&, QString&)>& call,
                          const QString& done,
                          const std::function<QString(int, const QString&)>& failed);

    ICloudEntries& m_entries;
    ICloudWorkflowUi& m_ui;
    CloudRegStateStore m_store;
    std::function<CloudCompany()> m_company;
    QString m_account, m_password, m_lastDjxh;
    bool m_needReCheckRegister = false;
};

} // namespace Cloud
