/*
 * Ties the cloud workflow and its backup and restore runs to the portal's windows, registry and
 * company data. Two function-local statics carry it: the workflow object calls the runs through
 * callbacks set on first use, and the runs ask the workflow object back whether the cloud is
 * active. Small adapter classes turn their questions into modal dialogs and copy the answers out.
 * Company data is read anew at each question, while the file paths given to the two long-lived
 * objects are fixed when these are made. The remembered password lives in an ini section per
 * taxpayer and is sealed before it is written.
 */
#include "PortalCloudWorkflow.h"

#include "CloudAgreementDialog.h"
#include "CloudInfObj.h"
#include "CloudRunWindows.h"
#include "CloudSetupPage.h"
#include "CloudSvrConfigDialog.h"
#include "CloudUsageEvents.h"
#include "CloudValidateDialog.h"
#include "core/f_DataVO.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_UsageRecords.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_ProgressCake.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Cloud {

namespace {

// save() seals and read() opens with this same text, so the two must stay in step, also for
// passwords already stored.
const QString kRememberPurpose = QStringLiteral("cloud-remembered-password");

// The enable and validation windows and the remembered password for the workflow.
class PortalCloudUi final : public ICloudWorkflowUi
{
public:
    // Mode 1 asks an existing user; every other value is treated as a new user.
    EnableAnswer askEnable(int mode) override
    {
        CloudSvrConfigDialog dialog(GetCurCompanyName());
        dialog.setMode(mode == 1 ? CloudSvrConfigDialog::ExistingUser
                                 : CloudSvrConfigDialog::NewUser);
        // Adds up all openings of the agreement while the enable window is up: two openings of 5
        // and 8 count as 13. The lambda writes to this local by reference, which works because the
        // dialog is modal and ends within this method.
        qint64 agreementTime = 0;
        QObject::connect(&dialog, &CloudSvrConfigDialog::agreementRequested, &dialog,
                         [&dialog, &agreementTime] {
                             CloudAgreementDialog agreement(CloudAgreementUrl(), &dialog);
                             agreement.ShowModal();
                             agreementTime += agreement.openTime();
                         });
        const int result = dialog.ShowModal();
        // Uses the mode the dialog has at the end, not the one requested. The event is also sent
        // when the user declines, with okPressed() telling the two apart.
        if (dialog.mode() == CloudSvrConfigDialog::NewUser)
            SendCloudOpenEvent(true, agreementTime, dialog.okPressed());
        // The account fields are filled only on acceptance. A result that is neither Accepted nor
        // 7 returns the answer just as it was constructed.
        EnableAnswer answer;
        if (result == QDialog::Accepted) {
            answer.result = EnableAnswer::Ok;
            answer.account = dialog.account();
            answer.password = dialog.password();
            answer.mobile = dialog.mobile();
            answer.remember = dialog.remember();
        } else if (result == 7) {
            answer.result = EnableAnswer::NotNow;
        }
        return answer;
    }
    // Returns false when the user does not accept, and then leaves account and password as the
    // caller passed them.
    bool askPassword(const PasswordRequest& request, QString& account, QString& password) override
    {
        WriteCloudLog(
            QStringLiteral("[%1]当前未记住密码，提示用户输入密码").arg(GetCurCompanyNsrsbh()));
        // The dialog's lambdas refer to this local, so it has to be declared before the dialog:
        // locals are destroyed in reverse order, and the store thus outlives its user.
        const RememberedCloudPassword store(CloudWorkflowConfigFile(), GetCurCompanyNsrsbh());
        CloudValidateDialog dialog(
            GetCurCompanyNsrsbh(), GetCurCompanyName(),
            {[&store](QString& act, QString& pwd) { return store.read(act, pwd); },
             [&store](const QString& act, const QString& pwd, bool remember) {
                 store.save(act, pwd, remember);
             }});
        dialog.setRememberedHandling(request.rememberedHandling);
        // Mode 2 reports a wrong password and 1 asks for a restore; any other value falls back to
        // the plain password question.
        dialog.setMode(request.mode == 2   ? CloudValidateDialog::WrongPassword
                       : request.mode == 1 ? CloudValidateDialog::RestorePassword
                                           : CloudValidateDialog::Password);
        // An empty hint is not passed on, so it cannot replace what the dialog shows by itself.
        if (!request.hint.isEmpty())
            dialog.setHint(request.hint);
        if (dialog.ShowModal() != QDialog::Accepted)
            return false;
        account = dialog.account();
        password = dialog.password();
        return true;
    }
    // Registers with no access to the remembered password, neither reading nor storing one. The
    // three outputs change only when the window is accepted.
    bool askRegister(QString& mobile, QString& account, QString& password) override
    {
        CloudValidateDialog dialog(GetCurCompanyNsrsbh(), GetCurCompanyName(), {});
        dialog.setRememberedHandling(false);
        dialog.setMode(CloudValidateDialog::Register);
        if (dialog.ShowModal() != QDialog::Accepted)
            return false;
        mobile = dialog.mobile();
        account = dialog.account();
        password = dialog.password();
        return true;
    }
    // The store is made afresh on each call, here and in saveRememberedPassword, because its
    // section depends on the company that is current at that moment.
    bool rememberedPassword(QString& account, QString& password) override
    {
        return RememberedCloudPassword(CloudWorkflowConfigFile(), GetCurCompanyNsrsbh())
            .read(account, password);
    }
    void saveRememberedPassword(const QString& account, const QString& password,
                                bool remember) override
    {
        RememberedCloudPassword(CloudWorkflowConfigFile(), GetCurCompanyNsrsbh())
            .save(account, password, remember);
    }
    void showSplash(const QString& text) override { ShowSplashStatus(text); }
    void closeSplash() override { CloseSplashStatus(); }
    void setPieColours(const QColor& first, const QColor& second, const QColor& third) override
    {
        TProgressCake* pie = GetProgressCake();
        pie->SetPieColor1(first);
        pie->SetPieColor2(second);
        pie->SetPieColor3(third);
    }
};

// The runs' windows, the progress pie and the message box.
class PortalRunUi final : public ICloudRunUi
{
public:
    // The way the window was closed is not looked at: the answer is the dialog's selection even
    // after a cancel.
    bool chooseAllData() override
    {
        CloudDataAreaSelDialog dialog(GetCurCompanyName());
        dialog.ShowModal();
        return dialog.allData();
    }
    bool askConflict(int kind, const QString& richText) override
    {
        return ShowConflictDialog(kind, richText);
    }
    // Only an accepted window starts the restore; closing it in another way counts as no.
    bool askFirstRestore(const QString& first, const QString& last) override
    {
        CloudSvrConfigDialog dialog(GetCurCompanyName());
        dialog.setMode(CloudSvrConfigDialog::FirstRestore);
        dialog.setRestoreRange(first, last);
        return dialog.ShowModal() == QDialog::Accepted;
    }
    // Both callbacks are moved into the dialog, which may use them until ShowModal returns. The
    // current year comes from ChinaNow(), the clock also given to the runs, and not from the
    // computer's local date.
    void showPeriodWindow(bool backup, const QString& text, const RestoreInfoList& rows,
                          std::function<bool(bool, const RestoreInfoList&)> runAction,
                          std::function<bool(bool, int, RestoreInfoList&)> yearLoader) override
    {
        CloudDataRestoreDialog dialog(backup, text, rows, KVRuntime::ChinaNow().date().year(),
                                      std::move(runAction), std::move(yearLoader));
        dialog.ShowModal();
    }
    void showMessage(const QString& text) override { KVMessageBox::information(text); }
    void showSplash(const QString& text) override { ShowSplashStatus(text); }
    void closeSplash() override { CloseSplashStatus(); }
    void setPieOption(bool hintBubble) override { GetProgressCake()->SetPieOption(hintBubble); }
    void showProgress(int position, const QString& text) override
    {
        GetProgressCake()->ShowProgress(position, text);
    }
    void hideProgress() override { GetProgressCake()->HideProgress(true); }
    // Handles waiting events in the middle of a run, so slots and timers can fire before this
    // returns. A run that calls it must be ready for its state to be touched in between.
    void pumpEvents() override { QCoreApplication::processEvents(); }
    void sendEvent(const QString& name, const QList<QPair<QString, QString>>& fields) override
    {
        (void)GatherUsageEvent(name, fields);
    }
};

// The valid entries of the current company whose version manager is or can be initialised.
QList<FileVerMgnt*> ActiveVersionManagers(QString& message)
{
    // message is written on a failure but never cleared here, so the caller should pass it empty.
    // A filled message does not mean an empty list: with one failing and two working entries the
    // two are returned along with the error.
    QList<FileVerMgnt*> managers;
    for (IQuenzorCloudInf* intf : CloudRegistry::instance().validInterfaces()) {
        auto* object = static_cast<CloudInfObj*>(intf->GetImplObject());
        FileVerMgnt* mgnt = object ? object->verMgnt() : nullptr;
        if (!mgnt)
            continue;
        // The try block sits inside the loop so that one entry's CloudError does not keep the
        // others out. If several fail, the text of the last one remains.
        try {
            // Initialisation is attempted here only if it was not tried before; an earlier failure
            // is not retried on each call, and such an entry simply stays out while inactive.
            if (!mgnt->initTried())
                mgnt->initialize();
            if (mgnt->active())
                managers << mgnt;
        } catch (const CloudError& error) {
            message = error.text();
        }
    }
    // The advice to enter the subsystem and download the basic information appears only when
    // nothing else explains the empty list, that is, when no error was caught and the company has
    // no djxh yet.
    if (managers.isEmpty() && message.isEmpty() && GetCurCompanyDjxh().isEmpty())
        message = QStringLiteral("请先进入子系统下载基本信息后再试！");
    return managers;
}

} // namespace

// The section name is cut to 34 characters: "Act_" takes 4 and leaves 30 for the number. A number
// of 18 characters fits whole and gives a name of 22.
RememberedCloudPassword::RememberedCloudPassword(QString userConfigFile, QString nsrsbh)
    : m_file(std::move(userConfigFile)), m_section((QStringLiteral("Act_") + nsrsbh).left(34))
{
}

// True means that remembering is switched on, not that a usable password was found. On false,
// account and password stay untouched.
bool RememberedCloudPassword::read(QString& account, QString& password) const
{
    const QString flag = KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("Reb"));
    // Accepts "true" in any case, which covers the "True" that save() writes, and also "1";
    // anything else, a missing entry included, counts as off.
    if (flag.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 && flag != QLatin1String("1"))
        return false;
    // An account missing from the file is read as "001".
    account =
        KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("act"), QStringLiteral("001"));
    const QString sealed = KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("pwd"));
    password.clear();
    // If the sealed text cannot be opened, the password is emptied, so that no partial result gets
    // out. The account is still returned, and the caller has to cope with an empty password.
    if (!KVRuntime::Secrets::Open(sealed, kRememberPurpose, password))
        password.clear();
    return true;
}

// Without remember, or with an empty password, an empty text overwrites the sealed one, so no old
// password stays behind; the account is written in either case.
void RememberedCloudPassword::save(const QString& account, const QString& password,
                                   bool remember) const
{
    // The writes are chained with &&, so the first failure skips the rest: if "Reb" cannot be
    // written, "act" and "pwd" keep their old values. The failure is only logged, with the file
    // name, and not reported to the caller.
    const bool ok =
        KVRuntime::WriteIniValueString(m_file, m_section, QStringLiteral("Reb"),
                                       remember ? QStringLiteral("True")
                                                : QStringLiteral("False")) &&
        KVRuntime::WriteIniValueString(m_file, m_section, QStringLiteral("act"), account) &&
        KVRuntime::WriteIniValueString(m_file, m_section, QStringLiteral("pwd"),
                                       remember && !password.isEmpty()
                                           ? KVRuntime::Secrets::Seal(password, kRememberPurpose)
                                           : QString());
    if (!ok)
        WriteCloudLog(QStringLiteral("保存云备份密码失败：") + m_file);
}

bool RegistryCloudEntries::cloudAllowed()
{
    return CloudRegistry::instance().isCloudEnabledFor(GetCurCompanyNsrsbh());
}

QStringList RegistryCloudEntries::subAppCodes()
{
    return SubApps::GetEnabledSubAppCodeList();
}

void RegistryCloudEntries::resetValid()
{
    CloudRegistry::instance().resetValid();
}

bool RegistryCloudEntries::anyValid()
{
    return CloudRegistry::instance().anyValid();
}

// Company numbers are taken at the time of the call, so the interface belongs to the company
// current now, whatever was current when the workflow object was made.
IQuenzorCloudInf* RegistryCloudEntries::interfaceFor(const QString& code, const QString& account,
                                                     const QString& password, QString& message)
{
    return CloudRegistry::instance().getCloudInfCore(
        code, GetCurCompanyNsrsbh(), GetCurCompanyDjxh(), account, password, true, message);
}

// The search's message is dropped; a caller learns only from null that there is no active entry.
// The pointer is borrowed, as the registry entry keeps the ownership.
IQuenzorCloudInf* RegistryCloudEntries::firstValid()
{
    QString message;
    CloudEntry* entry = CloudRegistry::instance().findActiveEntry(true, message);
    return entry ? entry->object.get() : nullptr;
}

// Gives 0 for a null entry, for one without an implementation object and for one without a version
// manager, so 0 alone does not prove that an initialisation took place.
int RegistryCloudEntries::lastInitFailure(IQuenzorCloudInf* entry)
{
    // The cast is not checked at run time: it relies on registry entries being implemented by
    // CloudInfObj, as do the loops over validInterfaces().
    auto* object = entry ? static_cast<CloudInfObj*>(entry->GetImplObject()) : nullptr;
    return object && object->verMgnt() ? object->verMgnt()->initState() : 0;
}

// Takes a snapshot that does not follow a later change of company. The workflow object is
// therefore given this function and not its result. Without a company record the two industry
// fields keep their initial values.
CloudCompany CurrentCloudCompany()
{
    CloudCompany company;
    company.frameCode = KVRuntime::gsFrameAppCode();
    company.nsrsbh = GetCurCompanyNsrsbh();
    company.djxh = GetCurCompanyDjxh();
    company.softType = QString::number(SubApps::FrameInnerVersion());
    company.areaCode = GetCloudAreaCode();
    company.name = GetCurCompanyName();
    if (const TDataVO* vo = KVRuntime::GetCompanyInfoVO()) {
        company.industryName = vo->getStringParameter(QStringLiteral("HYMC"));
        company.industryCode = vo->getStringParameter(QStringLiteral("HYDM"));
    }
    return company;
}

QString CloudWorkflowConfigFile()
{
    // Keeps the folder of the user's config file but sets a fixed file name: /data/u1/Any.ini
    // leads to /data/u1/UserConfig.ini.
    return QFileInfo(KVRuntime::GetUserConfigFile()).absolutePath() +
           QStringLiteral("/UserConfig.ini");
}

CloudDataAccess& PortalCloudDataAccess()
{
    // The workflow object is built on entries and ui, so they are declared first: statics are
    // destroyed in reverse order, and both outlast it. The path of the state store is worked out
    // once, on the first call.
    static RegistryCloudEntries entries;
    static PortalCloudUi ui;
    static CloudDataAccess access(entries, ui, CloudRegStateStore(CloudWorkflowConfigFile()),
                                  CurrentCloudCompany);
    static bool wired = false;
    // The callbacks are set once, on the first call. The flag is raised before PortalCloudRuns()
    // is entered, so a call coming back here from there would get the object and not start the
    // wiring again.
    if (!wired) {
        wired = true;
        CloudRuns& runs = PortalCloudRuns();
        access.firstBackup = [&runs](bool first) { return runs.cloudBackupDatas(first); };
        access.restoreAtLogin = [&runs] { return runs.checkAndRestoreCloudData(); };
        // Compares the current company's buffer with its active version managers. Errors from
        // collecting them are dropped, since this callback has only yes or no to return.
        access.cloudDataChanged = [&runs] {
            QString message;
            return runs.buffer().isChanged(GetCurCompanyNsrsbh(), ActiveVersionManagers(message));
        };
        // The usage event goes out only if something was uploaded; zero or a negative result is
        // passed back without one. The timing text is read after the upload because it describes
        // that run.
        access.uploadChanged = [&runs] {
            const int uploaded = runs.uploadModifiyData();
            if (uploaded > 0)
                (void)GatherUsageEvent(QStringLiteral("kv_CloudAutoBRInfo"),
                                       {{QStringLiteral("OptType"), QStringLiteral("自动备份")},
                                        {QStringLiteral("OptTimeCost"), runs.fileTimingInfo()}});
            return uploaded;
        };
        access.sendEvent = [](const QString& name, const EventFacts& facts) {
            (void)GatherUsageEvent(name, facts);
        };
        access.reportFileErrors = [&runs] { return runs.reportFileErrors(); };
        // Read after a run, this hands its figures over together; the values are given by position
        // and must keep the order of the RunFacts fields.
        access.lastRunFacts = [&runs] {
            return CloudDataAccess::RunFacts{runs.digestMs(), runs.runPeriodCount(),
                                             runs.fileTimingInfo()};
        };
        access.showBackupOrRestore = [&runs](bool backup) {
            runs.showCloudDataBackupOrRestore(backup);
        };
    }
    return access;
}

// May be called before or after PortalCloudDataAccess(). The runs reach the workflow object only
// from inside a lambda, so building one does not need the other to be finished.
CloudRuns& PortalCloudRuns()
{
    static PortalRunUi ui;
    // The host is filled by position, so the order here must match the fields of CloudRunHost.
    // Functions and lambdas are asked again whenever needed, while the buffer file's path and the
    // MAC address list are computed once and then kept.
    static CloudRuns runs(
        ui, CloudRunHost{
                ActiveVersionManagers, GetCurCompanyNsrsbh, GetCurCompanyName,
                [] { return CurrentCloudCompany().hasDjxh(); },
                [] {
                    // Both outputs are required by the call but ignored here; the runs need only
                    // the yes or no.
                    bool notRegistered = false;
                    QString message;
                    return PortalCloudDataAccess().cloudIsActive(notRegistered, message, false, 1);
                },
                [] {
                    // A missing parameter counts as "0", and only the exact text "1" switches the
                    // default configuration on.
                    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                        QStringLiteral("UseDefaultCloudBackupCfg"),
                                                        QStringLiteral("0")) == QLatin1String("1");
                },
                [] { return KVRuntime::ChinaNow().date(); },
                QFileInfo(KVRuntime::GetUserConfigFile()).absolutePath() +
                    QStringLiteral("/QZCloudBuffer.ini"),
                GetPhysicalMacAddressListStr()});
    return runs;
}

} // namespace Cloud
