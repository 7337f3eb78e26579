/*
 * Runs the cloud backup workflow of the current company, from asking whether it wants the service
 * to enabling, disabling, restoring and uploading. checkCloudRegister is the login path: it probes
 * the sub-applications with cloudIsActive, loads the remembered state and acts on it. A change the
 * service did not take sets m_needReCheckRegister, and checkAndAutoEnableCloud then tries again.
 * The steps share m_account and m_password, which cloudIsActive reads, so a new pair must be set
 * before it is probed. The windows, the backup and the restore themselves come in through the UI
 * interface and the function hooks.
 */
#include "CloudDataAccess.h"

#include "CloudRuns.h"
#include "CloudSupport.h"
#include "QuenzorCloudBackup.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"

#include <QElapsedTimer>

#include <optional>

namespace Cloud {

namespace {

// Used by Seal in save and by Open in load, so a password is opened under the purpose it was
// sealed with.
const QString kPasswordPurpose = QStringLiteral("cloud-registration-password");
const QString kSplashText = QStringLiteral("正在请求业务数据，请稍候...");

// The text of a failure: the "ResultMsgStr" of a parameter string, or the message itself.
QString FailureText(const QString& message)
{
    const QString text = ReadParamValue(message, ResultMessageKey);
    return text.isEmpty() ? message : text;
}

void Show(const QString& text)
{
    KVMessageBox::information(text);
}

QString Section(const QString& nsrsbh)
{
    return QStringLiteral("C_") + nsrsbh;
}

} // namespace

// --- remembered registration state ---

CloudRegStateStore::CloudRegStateStore(QString userConfigFile) : m_file(std::move(userConfigFile))
{
}

// The state goes into one section shared by the companies, the mobile, account and sealed password
// into the company's own. A write failure is only logged; the caller does not learn of it.
void CloudRegStateStore::save(const QString& nsrsbh, const QString& mobile, const QString& account,
                              const QString& password, int state) const
{
    bool ok = KVRuntime::WriteIniValueString(m_file, QStringLiteral("QuenzorCloudTemp"), nsrsbh,
                                             QString::number(state));
    // A settled company needs no remembered pair, so the three values are blanked whatever the
    // arguments hold.
    if (state == RegSettled) {
        // The write stands before "&& ok" so that each key is blanked even after an earlier one
        // failed.
        for (const char* key : {"Mobile", "Account", "Pwd"})
            ok = KVRuntime::WriteIniValueString(m_file, Section(nsrsbh), QLatin1String(key),
                                                QString()) &&
                 ok;
    } else {
        // An empty password stays empty instead of being sealed, so that load gives it back as
        // empty and checkCloudRegister can see that the wish has no password.
        const QString sealed =
            password.isEmpty() ? QString() : KVRuntime::Secrets::Seal(password, kPasswordPurpose);
        ok = KVRuntime::WriteIniValueString(m_file, Section(nsrsbh), QStringLiteral("Mobile"),
                                            mobile) &&
             KVRuntime::WriteIniValueString(m_file, Section(nsrsbh), QStringLiteral("Account"),
                                            account) &&
             KVRuntime::WriteIniValueString(m_file, Section(nsrsbh), QStringLiteral("Pwd"),
                                            sealed) &&
             ok;
    }
    if (!ok)
        WriteCloudLog(QStringLiteral("保存云备份开通状态失败：") + m_file);
}

// Gives the state, 0 when none is stored, and fills the three values, which are empty after a
// settled save.
int CloudRegStateStore::load(const QString& nsrsbh, QString& mobile, QString& account,
                             QString& password) const
{
    int state = 0;
    if (!KVRuntime::ReadIniValueInt(m_file, QStringLiteral("QuenzorCloudTemp"), nsrsbh, state))
        state = 0;
    mobile = KVRuntime::ReadIniValueStr(m_file, Section(nsrsbh), QStringLiteral("Mobile"));
    account = KVRuntime::ReadIniValueStr(m_file, Section(nsrsbh), QStringLiteral("Account"));
    const QString sealed =
        KVRuntime::ReadIniValueStr(m_file, Section(nsrsbh), QStringLiteral("Pwd"));
    password.clear();
    // A password that cannot be opened counts as none; whatever Open may have left in it is wiped.
    if (!sealed.isEmpty() && !KVRuntime::Secrets::Open(sealed, kPasswordPurpose, password))
        password.clear();
    return state;
}

int CloudRegStateStore::cloudSwitch(const QString& nsrsbh) const
{
    const QString value =
        KVRuntime::ReadIniValueStr(m_file, QStringLiteral("QuenzorCloud"), nsrsbh);
    // 0 means never set, 1 on, 2 off: "TRUE" gives 1, while "0" or unknown text gives 2.
    // onCloudSetupAction words its message differently for 0.
    if (value.isEmpty())
        return 0;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == "1" ? 1 : 2;
}

// --- the workflow ---

CloudDataAccess::CloudDataAccess(ICloudEntries& entries, ICloudWorkflowUi& ui,
                                 CloudRegStateStore store, std::function<CloudCompany()> company)
    : m_entries(entries), m_ui(ui), m_store(std::move(store)), m_company(std::move(company))
{
}

// The common frame of the account operations: it runs `call` on the first valid entry and shows
// the outcome. An empty `done` keeps success silent, and an empty text from `failed` keeps a
// failure silent. True means that the service accepted the call.
bool CloudDataAccess::accountOperation(const QString& noEntry,
                                       const std::function<bool(IQuenzorCloudInf&, QString&)>& call,
                                       const QString& done,
                                       const std::function<QString(int, const QString&)>& failed)
{
    IQuenzorCloudInf* entry = m_entries.firstValid();
    if (!entry) {
        Show(noEntry);
        return false;
    }
    QString message;
    if (call(*entry, message)) {
        if (!done.isEmpty())
            Show(done);
        return true;
    }
    // The kind is taken from the whole message, because FailureText may cut it down to the result
    // text.
    const QString text = failed(FileVerMgnt::GetErrorKind(message), FailureText(message));
    if (!text.isEmpty())
        Show(text);
    return false;
}

// Success shows nothing; the caller sees it from the returned value.
bool CloudDataAccess::requestFindPasswordCode(const QString& account)
{
    return accountOperation(
        QStringLiteral("系统异常！无法获取手机验证码！"),
        [&](IQuenzorCloudInf& entry, QString& message) {
            return entry.GetValidCode(account, message);
        },
        QString(),
        [](int, const QString& text) { return QStringLiteral("获取手机验证码失败：") + text; });
}

bool CloudDataAccess::resetCloudPassword(const QString& account, const QString& code,
                                         const QString& newPassword)
{
    return accountOperation(
        QStringLiteral("系统异常！无法重置密码！"),
        [&](IQuenzorCloudInf& entry, QString& message) {
            return entry.ResetPwd(account, code, newPassword, message);
        },
        QStringLiteral("您已经成功重置密码，您可以使用新密码登录了！"),
        [](int kind, const QString& text) {
            // Kind 5 is worded as a wrong verification code and drops the service's text; other
            // kinds append it.
            return kind == 5 ? QStringLiteral("验证码错误，请重新输入!")
                             : QStringLiteral("重置密码失败：") + text;
        });
}

// Looks up the mobile of the account and hands it to recoveryWindow, whose answer becomes the
// result. Without an entry, on a failed lookup or without a mobile, the window does not open and
// the result is false.
bool CloudDataAccess::findCloudPassword(
    const QString& account, const std::function<bool(const QString& mobile)>& recoveryWindow)
{
    const QString failed = QStringLiteral("系统异常！无法执行密码找回操作！");
    IQuenzorCloudInf* entry = m_entries.firstValid();
    if (!entry) {
        Show(failed);
        return false;
    }
    // The window may set another account while it works; the pair from before is put back
    // afterwards whatever the outcome, so a recovery does not change who is logged in.
    const QString savedAccount = m_account, savedPassword = m_password;
    QString mobile, message;
    bool reset = false;
    // 0 is the failure answer. A lookup that succeeds with an empty mobile is told apart, because
    // the user then has to turn to the service provider.
    if (entry->ObtainMobile(account, mobile, message) == 0)
        Show(failed + FailureText(message));
    else if (mobile.isEmpty())
        Show(m_company().name + QStringLiteral("的云备份账号:") + account +
             QStringLiteral("，\r\n没有预留找回密码的手机，如需要找回密码，请咨询软件服务商！") +
             FailureText(message));
    else {
        m_ui.closeSplash();
        reset = recoveryWindow(mobile);
    }
    m_account = savedAccount;
    m_password = savedPassword;
    return reset;
}

// No entry, a failed lookup and an account without a mobile all give an empty string. No message
// box appears, and only the failed lookup is logged.
QString CloudDataAccess::getCloudMobile(const QString& account)
{
    IQuenzorCloudInf* entry = m_entries.firstValid();
    if (!entry)
        return QString();
    QString mobile, message;
    if (entry->ObtainMobile(account, mobile, message) == 0) {
        WriteCloudLog(QStringLiteral("无法获取手机号码：") + FailureText(message));
        return QString();
    }
    return mobile;
}

bool CloudDataAccess::sendMobileVerifyCode(const QString& account, const QString& mobile)
{
    return accountOperation(
        QStringLiteral("系统异常！无法发送验证码！"),
        [&](IQuenzorCloudInf& entry, QString& message) {
            return entry.GetValidCodeTo(account, mobile, message);
        },
        QString(),
        [](int, const QString& text) {
            // The service's own text goes to the log alone; the user gets a fixed hint to check
            // the number.
            WriteCloudLog(QStringLiteral("发送验证码异常：") + text);
            return QStringLiteral("无法发送验证码！请检查手机号码是否正确！");
        });
}

bool CloudDataAccess::changeCloudMobile(const QString& account, const QString& password,
                                        const QString& mobile, const QString& code)
{
    return accountOperation(
        QStringLiteral("系统异常！无法执行手机号码修改操作！"),
        [&](IQuenzorCloudInf& entry, QString& message) {
            return entry.UpdateMobile(account, password, mobile, code, message);
        },
        QStringLiteral("手机号码修改成功！"),
        [](int kind, const QString& text) {
            // Kind 4 is worded as a wrong cloud password, here and in changeCloudPassword.
            return kind == 4 ? QStringLiteral("您输入的云备份密码错误，无法修改手机号码！")
                             : QStringLiteral("手机号码修改失败：") + text;
        });
}

bool CloudDataAccess::changeCloudPassword(const QString& account, const QString& oldPassword,
                                          const QString& newPassword)
{
    return accountOperation(
        QStringLiteral("系统异常！无法执行密码修改操作！"),
        [&](IQuenzorCloudInf& entry, QString& message) {
            return entry.UpdatePwd(account, oldPassword, newPassword, message);
        },
        QStringLiteral("密码修改成功！"),
        [](int kind, const QString& text) {
            return kind == 4 ? QStringLiteral("您输入的旧密码错误！")
                             : QStringLiteral("密码修改失败：") + text;
        });
}

// Serves the settings window: action 0 is a backup, 1 a restore, 2 enables and any other value
// disables. On false, message holds the reason, or is empty where a message box has already told
// it. A cancelled window gives "取消".
bool CloudDataAccess::onCloudSetupAction(int action, const QString& mobile, QString& message,
                                         const QString& password, const QString& account)
{
    message.clear();
    const bool enable = action == 2;
    const bool manual = action == 0 || action == 1;
    try {
        // Comes first because it may settle an open wish, and the state loaded below must be the
        // one after that.
        checkAndAutoEnableCloud();
        const CloudCompany company = m_company();
        QString savedMobile, savedAccount, savedPassword;
        const int state = m_store.load(company.nsrsbh, savedMobile, savedAccount, savedPassword);
        const bool wishOnly =
            state == RegNeverAsked || state == RegEnablePending || state == RegDisablePending;
        // Example: a company without the number, state RegNeverAsked and action 2 is asked for its
        // details, saved as RegEnablePending and answered with true, and UpdateUserStatus is not
        // called. A settled company goes on to the service even without the number.
        if (!company.hasDjxh() && wishOnly) {
            // Without a registration number the wish is recorded and settled by the next login.
            if (manual) {
                Show(action == 0 ? QStringLiteral("当前企业未做任何业务操作，无数据需要备份。")
                                 : QStringLiteral("当前企业还没有备份数据到云端，无数据可恢复。"));
                return false;
            }
            if (enable) {
                m_ui.closeSplash();
                QString typedMobile, typedAccount, typedPassword;
                if (!m_ui.askRegister(typedMobile, typedAccount, typedPassword)) {
                    message = QStringLiteral("取消");
                    return false;
                }
                WriteCloudLog(
                    QStringLiteral("[%1]手工开通云备份,登记序号为空暂未生效").arg(company.nsrsbh));
                m_store.save(company.nsrsbh, typedMobile, typedAccount, typedPassword,
                             RegEnablePending);
                return true;
            }
            WriteCloudLog(
                QStringLiteral("[%1]手工关闭云备份,登记序号为空暂未生效").arg(company.nsrsbh));
            // Keeps the remembered mobile, account and password and changes only the wish.
            m_store.save(company.nsrsbh, savedMobile, savedAccount, savedPassword,
                         RegDisablePending);
            return true;
        }
        IQuenzorCloudInf* intf = m_entries.firstValid();
        // The branches below treat 3 as a company the service does not know and 4 as a refused
        // password; 0 stands for no entry as well.
        const int initFailure = intf ? m_entries.lastInitFailure(intf) : 0;
        if (intf && initFailure == 3) {
            // The service does not know the company yet: it registers first.
            if (!registerCloudAccount(*intf, message)) {
                WriteCloudLog(QStringLiteral("[%1]新户注册云备份失败").arg(company.nsrsbh));
                return false;
            }
            WriteCloudLog(QStringLiteral("[%1]新户注册云备份成功").arg(company.nsrsbh));
            message.clear();
        } else if (intf && !manual) {
            // Enabling and disabling act with a password the service accepts.
            if (!account.isEmpty() && !password.isEmpty())
                setCloudAccount(account, password);
            else if (!loginCloudWithPassword(message, true, false, false))
                return false;
            // An accepted login can still leave the failure of another sub-application in message,
            // and it must not reach the caller as a reason.
            message.clear();
        } else if (intf && initFailure == 4 &&
                   !loginCloudWithPassword(message, false, false, true)) {
            return false;
        }
        // Without a valid entry one more probe is made, at prompt level 1, so that it may ask for
        // the password itself. The entry is then fetched again, since the probe resets the valid
        // ones.
        if (!intf) {
            bool unused = false;
            QString text;
            if (cloudIsActive(unused, text, false, 1))
                intf = m_entries.firstValid();
            if (!intf) {
                // A company whose switch was never set gets the probe's own text, or that the
                // version has no cloud support. Otherwise it is a connection failure, shown in a
                // box for a backup or restore and returned in message for a switch.
                if (m_store.cloudSwitch(company.nsrsbh) == 0)
                    message = text.isEmpty() ? QStringLiteral("当前版本暂不支持云功能！") : text;
                else if (manual)
                    Show(CloudErrorText(QStringLiteral("连接错误")));
                else
                    message = enable ? QStringLiteral("无法连接云服务器，开通失败。")
                                     : QStringLiteral("无法连接云服务器，关闭失败。");
                return false;
            }
        }
        if (manual) {
            // While a registration step still waits for its next try, a backup or restore is
            // answered with "nothing there" instead of being started.
            if (m_needReCheckRegister) {
                Show(action == 0 ? QStringLiteral("当前企业未做任何业务操作，无数据需备份。")
                                 : QStringLiteral("当前企业还没有备份数据到云端，无数据可恢复。"));
                return false;
            }
            if (showBackupOrRestore)
                showBackupOrRestore(action == 0);
            return true;
        }
        QString failure;
        // Uses the pair that the branches above have set or checked. After success the state is
        // settled and the stored password blanked.
        if (intf->UpdateUserStatus(enable, mobile, m_account, m_password, failure)) {
            m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
            WriteCloudLog(enable ? QStringLiteral("设置界面->开通云备份成功！")
                                 : QStringLiteral("设置界面->关闭云备份成功！"));
            return true;
        }
        const int kind = FileVerMgnt::GetErrorKind(failure);
        // A refused password while disabling is not reported as an event; other failures, and each
        // failure to enable, are.
        if (enable || kind != 4)
            event(QStringLiteral("kv_ColudException"),
                  {{QStringLiteral("OptType"),
                    enable ? QStringLiteral("手动开通失败") : QStringLiteral("手动关闭失败")},
                   {QStringLiteral("ErrMsg"), failure}});
        WriteCloudLog((enable ? QStringLiteral("设置界面->开通云备份失败！")
                              : QStringLiteral("设置界面->关闭云备份失败！")) +
                      FailureText(failure));
        if (kind == 4) {
            message = enable ? QStringLiteral("用户名或密码错误！开通失败！")
                             : QStringLiteral("用户名或密码错误！关闭失败！");
        } else if (!enable) {
            message = QStringLiteral("无法连接云服务器，关闭失败。");
        } else if (state != RegEnablePending && state != RegDisablePending) {
            message = QStringLiteral("无法连接云服务器，开通失败。");
        } else {
            // Only a company that already had an open wish is left for the next login, now with
            // the new pair: state RegDisablePending, action 2 and a failure other than kind 4 are
            // saved as RegEnablePending. With other states the failure is final and nothing is
            // saved.
            m_store.save(company.nsrsbh, mobile, m_account, m_password, RegEnablePending);
            message = QStringLiteral("暂时无法连接云服务器，开通将在下次登录时继续。");
        }
        return false;
    } catch (const CloudError& error) {
        message = error.text();
        return false;
    }
}

// Asks for the password until the service accepts one or the user cancels; the number of tries is
// not limited. restoreMode opens the window in mode 1 instead of 0, and restoreOnFailure brings
// back the pair from before the first try.
bool CloudDataAccess::loginCloudWithPassword(QString& message, bool restoreOnFailure,
                                             bool restoreMode, bool remembered)
{
    const QString nsrsbh = m_company().nsrsbh;
    const QString previousAccount = m_account;
    const QString previousPassword = m_password;
    ICloudWorkflowUi::PasswordRequest request{restoreMode ? 1 : 0, QString(), remembered};
    message.clear();
    bool accepted = false;
    for (;;) {
        // message also serves as the memory of the loop: empty in the first round, afterwards the
        // text of the refused try, which switches the window to mode 2.
        if (!message.isEmpty()) {
            WriteCloudLog(QStringLiteral("在云用户验证时异常：") + message);
            request.mode = 2;
            if (FileVerMgnt::GetErrorKind(message) != 4)
                request.hint = QStringLiteral("验证失败：") + message;
        }
        m_ui.closeSplash();
        WriteCloudLog(
            QStringLiteral("[%1]弹出云备份密码录入界面，需要用户手工输入云备份密码").arg(nsrsbh));
        QString account = m_account.isEmpty() ? QStringLiteral("001") : m_account;
        QString password;
        if (!m_ui.askPassword(request, account, password)) {
            // Replaces the text of the last refused try, so the caller can tell a cancellation
            // from a failure.
            message = QStringLiteral("取消");
            WriteCloudLog(QStringLiteral("[%1]登录取消!").arg(nsrsbh));
            break;
        }
        WriteCloudLog(QStringLiteral("[%1]验证已输入的云备份密码!").arg(nsrsbh));
        setCloudAccount(account, password);
        bool notRegistered = false;
        // Level 0 makes the probe report a refused password instead of opening its own window
        // inside this loop.
        if (cloudIsActive(notRegistered, message, false, 0)) {
            accepted = true;
            break;
        }
    }
    // Without restoreOnFailure the last pair that was typed stays set even though it was refused.
    if (!accepted && restoreOnFailure)
        setCloudAccount(previousAccount, previousPassword);
    return accepted;
}

// Registers the company with typed details and confirms them with a probe. The pair is taken over
// only once the service has accepted it, and the previous one returns if the window is cancelled
// or the registration or the probe fails.
bool CloudDataAccess::registerCloudAccount(IQuenzorCloudInf& entry, QString& message)
{
    message.clear();
    const QString previousAccount = m_account;
    const QString previousPassword = m_password;
    m_ui.closeSplash();
    QString mobile, account, password;
    bool registered = false;
    if (!m_ui.askRegister(mobile, account, password)) {
        message = QStringLiteral("取消");
    } else if (entry.UpdateUserStatus(true, mobile, account, password, message)) {
        setCloudAccount(account, password);
        bool unused = false;
        registered = cloudIsActive(unused, message, false, 0);
        if (!registered)
            message = QStringLiteral("注册失败：") + message;
    }
    if (!registered)
        setCloudAccount(previousAccount, previousPassword);
    return registered;
}

void CloudDataAccess::setCloudAccount(const QString& account, const QString& password)
{
    m_account = account;
    m_password = password;
}

void CloudDataAccess::clearCloudAccount()
{
    m_account.clear();
    m_password.clear();
}

// Opens the sub-applications one after another with the current pair. The result is true when one
// is active, when the service does not know the company (notRegistered is then set, so callers
// must look at it) or, with acceptWrongPassword, when the password is refused at level 0.
// promptLevel 0 does not ask for a password, 1 does, and 100 marks a repeated question.
bool CloudDataAccess::cloudIsActive(bool& notRegistered, QString& message, bool acceptWrongPassword,
                                    int promptLevel)
{
    notRegistered = false;
    bool result = false;
    m_entries.resetValid();
    try {
        // This way out leaves message as the caller passed it, because it is cleared only further
        // down.
        if (!m_entries.cloudAllowed()) {
            WriteCloudLog(QStringLiteral("当前云未生效!"));
            m_ui.closeSplash();
            return false;
        }
        m_ui.showSplash(kSplashText);
        // The pie of the runs in the frame's own blues.
        if (m_company().frameCode == u"A01")
            m_ui.setPieColours(QColor(62, 119, 186), QColor(80, 154, 211), QColor(118, 194, 252));
        message.clear();
        bool anyInterface = false;
        for (const QString& code : m_entries.subAppCodes()) {
            QString failure;
            IQuenzorCloudInf* intf = m_entries.interfaceFor(code, m_account, m_password, failure);
            anyInterface = anyInterface || intf;
            if (intf && intf->GetActive()) {
                result = true;
                // Goes on although the result is already true, so that the remaining
                // sub-applications are opened as well.
                continue;
            }
            const int kind = FileVerMgnt::GetErrorKind(failure);
            // The company as a whole is unknown, so the other sub-applications are not tried. The
            // result is true because the caller can now register it.
            if (kind == 3) {
                notRegistered = true;
                result = true;
                break;
            }
            // At level 0 a refused password ends the probe and overrides an earlier success: with
            // acceptWrongPassword false, one active sub-application followed by a refusal gives
            // false.
            if (kind == 4 && promptLevel < 1) {
                message = failure;
                result = acceptWrongPassword;
                break;
            }
            if (kind == 4) {
                if (IQuenzorCloudInf* first = m_entries.firstValid()) {
                    m_ui.showSplash(kSplashText);
                    // If the service says the cloud is switched off for the company, the user is
                    // not bothered for a password.
                    if (!first->QueryUserStatus()) {
                        WriteCloudLog(QStringLiteral("查询到服务端云状态为关闭！"));
                        break;
                    }
                }
                QString account = m_account.isEmpty() ? QStringLiteral("001") : m_account;
                QString password;
                m_ui.closeSplash();
                if (m_ui.askPassword({promptLevel == 100 ? 2 : 0, QString(), true}, account,
                                     password)) {
                    setCloudAccount(account, password);
                    // Starts over with the new pair. Level 100 opens the next window in mode 2
                    // and, not being below 1, keeps asking after each refusal until a password is
                    // accepted or the user cancels.
                    return cloudIsActive(notRegistered, message, false, 100);
                }
                message = QStringLiteral("用户未输入云密码，暂无法使用云!");
                break;
            }
            // Other failures do not stop the loop; the last one with a text is what the caller
            // gets.
            if (!failure.isEmpty()) {
                message = failure;
                WriteCloudLog(failure);
            }
        }
        if (!anyInterface && message.isEmpty()) {
            message = QStringLiteral("当前版本的业务系统暂不支持云功能！");
            WriteCloudLog(QStringLiteral("当前云未生效，未找到支持云功能的子系统！"));
        }
        // Notes which djxh this probe ran for; checkAndAutoEnableCloud probes again when the
        // company's differs.
        m_lastDjxh = m_company().djxh;
    } catch (const CloudError& error) {
        // After an error the result keeps the value it had reached, so an active sub-application
        // found before it still counts.
        WriteCloudLog(QStringLiteral("CloudIsActive异常：") + error.text());
    }
    m_ui.closeSplash();
    return result;
}

// Goes through the registration at login and, with retry, again later. A retry keeps the pair in
// memory and skips both the first backup and the login restore. The result tells whether the cloud
// is enabled in the end; frame A03 takes no part.
bool CloudDataAccess::checkCloudRegister(bool retry)
{
    const CloudCompany company = m_company();
    if (company.frameCode == QLatin1String("A03")) {
        WriteCloudLog(QStringLiteral("当前为A03不走云备份流程"));
        return false;
    }
    WriteCloudLog(QStringLiteral("[%1]云备份流程开始！").arg(company.nsrsbh));
    // Reset before the steps below, which set it again if their change does not go through.
    m_needReCheckRegister = false;
    bool result = false;
    try {
        if (!retry) {
            clearCloudAccount();
            QString account, password;
            if (m_ui.rememberedPassword(account, password))
                setCloudAccount(account, password);
        }
        bool notRegistered = false;
        QString message;
        // Passing true lets the login go on with a refused password: the steps below can still
        // take the pair from a pending wish or from the window.
        if (!cloudIsActive(notRegistered, message, true, 0)) {
            if (m_entries.anyValid() && notRegistered)
                m_needReCheckRegister = true;
            return false;
        }
        QString mobile, account, password;
        int state = m_store.load(company.nsrsbh, mobile, account, password);
        if (state == RegEnablePending) {
            // A pending wish brings the pair typed back then. Without a password it cannot be
            // carried out, so the company counts as never asked and the window opens again.
            setCloudAccount(account, password);
            if (password.isEmpty())
                state = RegNeverAsked;
        }
        IQuenzorCloudInf* intf = m_entries.firstValid();
        int action = state;
        bool windowShown = false;
        if (state == RegDisablePending) {
            // A pending wish to stay off is dropped once the service knows the company, and the
            // service's own state counts from then on. It stays pending only while the company is
            // unknown there.
            if (!notRegistered || (intf && intf->isRegister())) {
                m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
                WriteCloudLog(QStringLiteral("自动纠正为1003！"));
                action = RegSettled;
            }
        } else if (state != RegEnablePending && state != RegSettled) {
            WriteCloudLog(QStringLiteral("用户没有设置过开通状态的，那弹出是否开通的界面"));
            if (notRegistered || (intf && !intf->isRegister())) {
                const std::optional<int> asked = askToEnableCloud(company, mobile);
                // The window was closed without a choice. Nothing has been saved, so the question
                // comes again at the next login.
                if (!asked) {
                    WriteCloudLog(QStringLiteral("CheckCloudRegister End"));
                    return false;
                }
                action = *asked;
                windowShown = true;
            }
        }
        if (intf) {
            if (action == RegEnablePending) {
                // The first probe ran with another pair, so it is repeated with the one from the
                // pending wish before enabling.
                if (state == RegEnablePending)
                    cloudIsActive(notRegistered, message, false, 0);
                // The first backup is due only if the user agreed in the window during this login,
                // not for an older wish or a retry.
                enableCloud(company, *intf, state, mobile, !retry && windowShown);
            } else if (action == RegDisablePending) {
                if (!notRegistered)
                    disableCloud(company, *intf, state);
            } else if (!retry && intf->isRegister()) {
                restoreAtLoginIfDue(company, *intf, state);
            }
            // Asked after the steps above, so it reflects a change they have just made.
            result = intf->isCloudEnabled();
        } else if (notRegistered && (action == RegEnablePending || action == RegDisablePending)) {
            WriteCloudLog(
                QStringLiteral("当前云状态%1无法立即设置，在退出或切换企业时重试！").arg(action));
            // There is no entry to carry out the wish, so it is left for checkAndAutoEnableCloud.
            m_needReCheckRegister = true;
        }
        WriteCloudLog(QStringLiteral("CheckCloudRegister End"));
    } catch (const CloudError& error) {
        // The event is left out when reportFileErrors is set and answers true; the log line is
        // written either way.
        if (!reportFileErrors || !reportFileErrors())
            event(QStringLiteral("kv_ColudException"),
                  {{QStringLiteral("OptType"), QStringLiteral("登录时")},
                   {QStringLiteral("ErrMsg"), error.text()}});
        WriteCloudLog(QStringLiteral("CheckCloudRegister异常：") + error.text());
    }
    return result;
}

// Turns the answer of the window into a saved wish and returns that state, or nullopt when no
// choice was made. mobile changes only on consent.
std::optional<int> CloudDataAccess::askToEnableCloud(const CloudCompany& company, QString& mobile)
{
    const auto answer = m_ui.askEnable(company.hasDjxh() ? 1 : 0);
    m_ui.closeSplash();
    if (answer.result == ICloudWorkflowUi::EnableAnswer::Ok) {
        WriteCloudLog(QStringLiteral("用户点击开通云"));
        mobile = answer.mobile;
        setCloudAccount(answer.account, answer.password);
        m_ui.saveRememberedPassword(answer.account, answer.password, answer.remember);
        // Saved before the service is asked, so the wish and its pair outlast a failure or the end
        // of the program, and the next login can take them up.
        m_store.save(company.nsrsbh, mobile, answer.account, answer.password, RegEnablePending);
        return RegEnablePending;
    }
    if (answer.result == ICloudWorkflowUi::EnableAnswer::NotNow) {
        WriteCloudLog(QStringLiteral("用户点击暂不开通时"));
        m_store.save(company.nsrsbh, QString(), QString(), QString(), RegDisablePending);
        return RegDisablePending;
    }
    return std::nullopt;
}

// Switches the cloud on with the current pair. state only chooses the wording of the log on
// failure; the saved wish is not touched then and stays pending.
void CloudDataAccess::enableCloud(const CloudCompany& company, IQuenzorCloudInf& intf, int state,
                                  const QString& mobile, bool firstBackupDue)
{
    QString failure;
    if (intf.UpdateUserStatus(true, mobile, m_account, m_password, failure)) {
        WriteCloudLog(QStringLiteral("开通云备份成功！"));
        m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
        bool unused = false;
        QString text;
        // A fresh probe must succeed before the first backup starts. The backup also needs a
        // registration number and a set hook.
        if (cloudIsActive(unused, text, false, 0) && firstBackupDue && company.hasDjxh() &&
            firstBackup)
            firstBackup(true);
        return;
    }
    event(QStringLiteral("kv_ColudException"),
          {{QStringLiteral("OptType"), QStringLiteral("首次开通失败")},
           {QStringLiteral("ErrMsg"), failure}});
    m_needReCheckRegister = true;
    WriteCloudLog(state == RegEnablePending
                      ? QStringLiteral("开通云备份失败！") + failure
                      : QStringLiteral("开通云备份失败！请稍候再试！谢谢！") + failure);
}

// Mirrors enableCloud without a mobile and without a following probe: success settles the state,
// and failure leaves the wish pending for another try.
void CloudDataAccess::disableCloud(const CloudCompany& company, IQuenzorCloudInf& intf, int state)
{
    QString failure;
    if (intf.UpdateUserStatus(false, QString(), m_account, m_password, failure)) {
        WriteCloudLog(QStringLiteral("关闭云备份功能成功！"));
        m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
        return;
    }
    event(QStringLiteral("kv_ColudException"),
          {{QStringLiteral("OptType"), QStringLiteral("首次关闭失败")},
           {QStringLiteral("ErrMsg"), failure}});
    m_needReCheckRegister = true;
    WriteCloudLog(state == RegDisablePending
                      ? QStringLiteral("关闭云备份功能失败！") + failure
                      : QStringLiteral("关闭云备份功能失败！请稍候再试！谢谢！") + failure);
}

// Chooses between four cases: cloud off, first restore, nothing changed, and a later restore under
// a lock. Only the last one is timed and reported.
void CloudDataAccess::restoreAtLoginIfDue(const CloudCompany& company, IQuenzorCloudInf& intf,
                                          int state)
{
    if (!intf.isCloudEnabled()) {
        WriteCloudLog(QStringLiteral("[%1]当前用户未开通云备份").arg(company.nsrsbh));
    } else if (state != RegSettled) {
        // Settled before the restore runs, so the next login takes the way of later restores even
        // if this one ends with an error.
        m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
        WriteCloudLog(QStringLiteral("[%1]进入首次数据恢复").arg(company.nsrsbh));
        if (restoreAtLogin)
            restoreAtLogin();
    } else if (cloudDataChanged && !cloudDataChanged()) {
        WriteCloudLog(QStringLiteral("[%1]当前ModifyID无变化，无需检测数据！").arg(company.nsrsbh));
    } else {
        // The company's cloud data is locked while this machine works on it; a lock held by
        // another machine is left to it (and named in the log).
        QElapsedTimer cost;
        cost.start();
        QString lockMessage;
        // A failed lock does not hold back the restore; it is logged and sent as LockConflict 1
        // with its text.
        const bool locked = intf.LockCloudData(false, lockMessage);
        if (!locked)
            WriteCloudLog(QStringLiteral("[%1]加锁失败：").arg(company.nsrsbh) + lockMessage);
        WriteCloudLog(QStringLiteral("[%1]进入非首次数据恢复").arg(company.nsrsbh));
        if (restoreAtLogin)
            restoreAtLogin();
        // Read after the restore so that the figures belong to this run; without the hook they are
        // the defaults.
        const RunFacts run = lastRunFacts ? lastRunFacts() : RunFacts{};
        event(QStringLiteral("kv_CloudPerformance"),
              {{QStringLiteral("CostTime"), QString::number(cost.elapsed())},
               {QStringLiteral("GetFileInfoTime"), QString::number(run.digestMs)},
               {QStringLiteral("MonthCount"), QString::number(run.periods)},
               {QStringLiteral("LockConflict"), locked ? QStringLiteral("0") : QStringLiteral("1")},
               {QStringLiteral("LockErrMsg"), lockMessage},
               {QStringLiteral("OptTimeCost"), run.fileTiming}});
    }
}

void CloudDataAccess::event(const QString& name, const EventFacts& facts) const
{
    if (sendEvent)
        sendEvent(name, facts);
}

// Catches up on a registration that could not be finished at login. It first probes again if the
// djxh has changed since the last probe, then retries when m_needReCheckRegister is set and the
// company has its number. A CloudError ends in the log.
void CloudDataAccess::checkAndAutoEnableCloud()
{
    const CloudCompany company = m_company();
    if (company.frameCode == QLatin1String("A03"))
        return;
    try {
        if (company.djxh != m_lastDjxh) {
            WriteCloudLog(QStringLiteral("CheckAndAutoEnableCloud 当前djxh发生变化,原") +
                          m_lastDjxh + QStringLiteral(" 新") + company.djxh);
            bool unused = false;
            QString message;
            // Level 1 means that this may open the password window. It also updates m_lastDjxh, so
            // the probe is not repeated for the same djxh.
            cloudIsActive(unused, message, false, 1);
        }
        if (!m_needReCheckRegister) {
            WriteCloudLog(QStringLiteral("FbNeedReChkRegister=False"));
        } else if (company.hasDjxh()) {
            WriteCloudLog(QStringLiteral("由于进入时无法开通，所以在退出时再尝试开通云"));
            // As a retry it uses the pair already in memory instead of loading the remembered one.
            checkCloudRegister(true);
        } else {
            WriteCloudLog(
                QStringLiteral("由于进入时无法开通，在退出时仍然没有djxh,当前云开通失败"));
        }
    } catch (const CloudError& error) {
        WriteCloudLog(QStringLiteral("CheckAndAutoEnableCloud错误：") + error.text());
    }
}

// Gives the count from the uploadChanged hook. 0 can mean nothing to upload, frame A03, no hook
// set or an error, and only the log tells them apart.
int CloudDataAccess::uploadModifiyData()
{
    const CloudCompany company = m_company();
    if (company.frameCode == QLatin1String("A03"))
        return 0;
    int uploaded = 0;
    try {
        WriteCloudLog(QStringLiteral("[%1]开始数据备份").arg(company.nsrsbh));
        uploaded = uploadChanged ? uploadChanged() : 0;
        WriteCloudLog(QStringLiteral("云数据备份返回:%1").arg(uploaded));
    } catch (const CloudError& error) {
        WriteCloudLog(QStringLiteral("UploadModifiyData错误：") + error.text());
        return 0;
    }
    return uploaded;
}

// Backs up on request and, if the cloud is off, offers to enable it first. On success message
// carries the company's details as JSON, on failure "sRetMsg=" with the reason; it stays empty
// when the user declines the offer or no entry is valid.
bool CloudDataAccess::uploadDataToCloud(QString& message)
{
    message.clear();
    const CloudCompany company = m_company();
    bool notRegistered = false;
    QString text;
    if (!cloudIsActive(notRegistered, text, false, 1)) {
        message = QStringLiteral("sRetMsg=") +
                  (text.isEmpty() ? QStringLiteral("当前版本的业务系统暂不支持云功能！") : text);
        return false;
    }
    IQuenzorCloudInf* intf = m_entries.firstValid();
    if (!intf)
        return false;
    if (!intf->isCloudEnabled()) {
        const auto answer = m_ui.askEnable(company.hasDjxh() ? 1 : 0);
        m_ui.closeSplash();
        if (answer.result != ICloudWorkflowUi::EnableAnswer::Ok)
            return false;
        // The wish is stored before the service is called, so a failure below leaves it ready for
        // the next login; success replaces it by the settled state.
        m_store.save(company.nsrsbh, answer.mobile, answer.account, answer.password,
                     RegEnablePending);
        QString failure;
        if (!intf->UpdateUserStatus(true, answer.mobile, answer.account, answer.password,
                                    failure)) {
            // Still pending: the next login tries again.
            m_needReCheckRegister = true;
            message = QStringLiteral("sRetMsg=开通云备份失败！") + failure;
            return false;
        }
        WriteCloudLog(QStringLiteral("立即体检入口->开通云备份成功！"));
        m_store.save(company.nsrsbh, QString(), QString(), QString(), RegSettled);
        if (company.hasDjxh() && firstBackup)
            firstBackup(true);
    } else {
        // The returned count is not looked at, so the result is true even when nothing was
        // uploaded.
        uploadModifiyData();
    }
    message =
        OrderedJsonObject({{QStringLiteral("SoftType "), company.softType},
                           {QStringLiteral("AreaCode"), company.areaCode},
                           {QStringLiteral("DJXH"), company.hasDjxh() ? company.djxh : QString()},
                           {QStringLiteral("Space"), QStringLiteral("def")},
                           {QStringLiteral("Nsrmc"), company.name},
                           {QStringLiteral("HYMC"), company.industryName},
                           {QStringLiteral("HYDM"), company.industryCode}});
    return true;
}

} // namespace Cloud
