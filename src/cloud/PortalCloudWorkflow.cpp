#include "PortalCloudWorkflow.h"

#include "CloudInfObj.h"
#include "CloudSvrConfigDialog.h"
#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QApplication>
#include <QFileInfo>

namespace Cloud {

namespace {

const QString kRememberPurpose = QStringLiteral("cloud-remembered-password");

// The enable window for the workflow; the validation window is not there yet, so a wrong
// password is reported to the caller as a cancelled prompt.
class PortalCloudUi final : public ICloudWorkflowUi
{
public:
    EnableAnswer askEnable(int mode) override
    {
        CloudSvrConfigDialog dialog(GetCurCompanyName(), QApplication::activeWindow());
        dialog.setMode(mode == 1 ? CloudSvrConfigDialog::ExistingUser
                                 : CloudSvrConfigDialog::NewUser);
        const int result = dialog.exec();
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
    bool askPassword(int, QString&, QString&) override
    {
        WriteCloudLog(
            QStringLiteral("[%1]当前未记住密码，提示用户输入密码").arg(GetCurCompanyNsrsbh()));
        return false;
    }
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
    void showSplash(const QString&) override {}
    void closeSplash() override {}
};

} // namespace

RememberedCloudPassword::RememberedCloudPassword(QString userConfigFile, QString nsrsbh)
    : m_file(std::move(userConfigFile)), m_section((QStringLiteral("Act_") + nsrsbh).left(34))
{
}

bool RememberedCloudPassword::read(QString& account, QString& password) const
{
    const QString flag = KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("Reb"));
    if (flag.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 && flag != QLatin1String("1"))
        return false;
    account =
        KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("act"), QStringLiteral("001"));
    const QString sealed = KVRuntime::ReadIniValueStr(m_file, m_section, QStringLiteral("pwd"));
    password.clear();
    if (!KVRuntime::Secrets::Open(sealed, kRememberPurpose, password))
        password.clear();
    return true;
}

void RememberedCloudPassword::save(const QString& account, const QString& password,
                                   bool remember) const
{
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

IQuenzorCloudInf* RegistryCloudEntries::interfaceFor(const QString& code, const QString& account,
                                                     const QString& password, QString& message)
{
    return CloudRegistry::instance().getCloudInfCore(
        code, GetCurCompanyNsrsbh(), GetCurCompanyDjxh(), account, password, true, message);
}

IQuenzorCloudInf* RegistryCloudEntries::firstValid()
{
    QString message;
    CloudEntry* entry = CloudRegistry::instance().findActiveEntry(true, message);
    return entry ? entry->object.get() : nullptr;
}

int RegistryCloudEntries::lastInitFailure(IQuenzorCloudInf* entry)
{
    auto* object = entry ? static_cast<CloudInfObj*>(entry->GetImplObject()) : nullptr;
    return object && object->verMgnt() ? object->verMgnt()->initState() : 0;
}

QList<IQuenzorCloudInf*> RegistryCloudEntries::validEntries()
{
    return CloudRegistry::instance().validInterfaces();
}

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
    return QFileInfo(KVRuntime::GetUserConfigFile()).absolutePath() +
           QStringLiteral("/UserConfig.ini");
}

CloudDataAccess& PortalCloudDataAccess()
{
    static RegistryCloudEntries entries;
    static PortalCloudUi ui;
    static CloudDataAccess access(entries, ui, CloudRegStateStore(CloudWorkflowConfigFile()),
                                  CurrentCloudCompany);
    return access;
}

} // namespace Cloud
