// The portal's cloud workflow: the registry entries of the current company, the enable window
// and the remembered password as the workflow uses them, and the one workflow object of the
// process behind the export UploadDataToCloud.
#pragma once

#include "CloudDataAccess.h"
#include "CloudRuns.h"

class QWidget;

namespace Cloud {

// The remembered password of the validation window, per taxpayer, in a UserConfig.ini: the
// account and the password (sealed under the installation's secret) when "Reb" is set.
class RememberedCloudPassword
{
public:
    RememberedCloudPassword(QString userConfigFile, QString nsrsbh);
    bool read(QString& account, QString& password) const;
    void save(const QString& account, const QString& password, bool remember) const;

private:
    QString m_file, m_section;
};

class RegistryCloudEntries final : public ICloudEntries
{
public:
    bool cloudAllowed() override;
    QStringList subAppCodes() override;
    void resetValid() override;
    bool anyValid() override;
    IQuenzorCloudInf* interfaceFor(const QString& code, const QString& account,
                                   const QString& password, QString& message) override;
    IQuenzorCloudInf* firstValid() override;
    int lastInitFailure(IQuenzorCloudInf* entry) override;
};

// The current company as the workflow reads it.
CloudCompany CurrentCloudCompany();
// The folder's UserConfig.ini of the workflow's remembered states.
QString CloudWorkflowConfigFile();
// The workflow object of the portal, made on first use.
CloudDataAccess& PortalCloudDataAccess();
// The backup and restore runs of the portal's current company.
CloudRuns& PortalCloudRuns();

class CloudSetupPage;
// The cloud settings page of the current company, shown (as its own window without a parent,
// deleted on close) and ready to be embedded by the caller.
CloudSetupPage* ShowCloudSetupPage(QWidget* parent);
// The password recovery of the account; true when the password was reset.
bool FindCloudPassword(const QString& account, QWidget* parent);

} // namespace Cloud
