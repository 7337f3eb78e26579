// Upgrade checks of the modules library: the product list and parameters handed to the update
// service client, the updater's parameters with the login token refreshed, the test of the
// update servers, and the environment check after login on the portable tax device, which never
// lets a program run on data newer than itself.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the upgrade exports read of the running portal; tests fill it themselves.
struct TUpgradeContext
{
    QString companyId; // "QYID" of the current company
    QString taxpayer;  // "QYSBH"
    std::function<bool(QString& taxpayer, QString& companyId)> firstAccountCompany;
    std::function<QString(const QString& companyId)> companyTaxOffice; // SWJG_DM
    std::function<QString()> allTaxpayers;                             // comma-separated
    QString frameCode;
    int frameInnerVersion = 0;
    QString updateProducts; // "VOVI_UpdateProduct" of the main-frame data
    bool runsAtQdk = false;
    QString qdkVersion;
    QString appFolder; // with a trailing '/'
    QStringList programArguments;
    QString operatorCode;
    QString mainWindowHandle; // decimal
    QString programName;
    QString extraKillList; // "UpdateKillProcess" of the micro portal
};

// "code=version;" per product: VOVI_UpdateProduct first (each code once), the device item below
// V5.2.000 on the portable device, then qzt/lpVersion.ini off frame A01.
QString BuildProductList(const TUpgradeContext& context);

// The token with its "Time" set to now (seconds since 1970 UTC); the token unchanged when it
// does not decrypt.
QString RefreshToken(const QString& token);
// The program's arguments for the updater, each "Token" refreshed. The operator travels by its
// code alone, never with a password: " CZY_DM=<code>;" is appended when the arguments name no
// operator.
QString BuildUpdaterParams(const TUpgradeContext& context);

// The export bodies: company fallbacks, the product list and the parameters, then the update
// service client. Params and answer are the callers' texts.
int RequestUpgradeCheck(const TUpgradeContext& context, QString& answer, QString& params);
int StartUpgrade(const TUpgradeContext& context, QString& params);
// Whether any update server of MainCommunication.ncc answers (through the portal's proxy).
bool AnyUpdateServerAnswers();

enum class TUpgradeState { Unknown = 0, NewVersion = 1, Latest = 2 };
TUpgradeState CheckUpgradeState(const TUpgradeContext& context);

// One sub-application's versions for the environment check.
struct TEnvCheckApp
{
    QString name;
    QString code;
    bool checkEnv = false;     // individuation "CheckEnv" = "1"
    QString installedVersion;  // VERSION of its record
    QString configuredVersion; // [upgradeinfo] Version of its user configuration
};
// False when a checked application's installed version is older than its configured one. An
// application whose versions cannot be compared fails the check too.
bool CheckAppVersions(const QList<TEnvCheckApp>& apps);

// After login on the portable device: when the environment check fails, the upgrade state
// decides: a new version is installed; "already the latest" warns and ends the program; an
// unknown state (no answer) asks to try again or end. The program never goes on silently.
struct TEnvironmentActions
{
    std::function<bool()> environmentIsOk;
    std::function<TUpgradeState()> upgradeState;
    std::function<void()> runForcedUpgrade;
    std::function<void()> offerManualDownload; // message 3025 to the main window
    std::function<void(int exitCode)> endProgram;
};
void CheckEnvironmentOnLogin(const TEnvironmentActions& actions);
// The applications of the running installation for CheckAppVersions: the sub-applications and
// the base application that have a record.
QList<TEnvCheckApp> InstalledEnvCheckApps();

// The environment check of this process: runs once (later calls answer True), only on the
// portable device (elsewhere True). A failure while reading the versions fails the check.
class TEnvironmentCheck
{
public:
    explicit TEnvironmentCheck(std::function<QList<TEnvCheckApp>()> apps);
    bool IsOk(bool runsAtQdk);

private:
    std::function<QList<TEnvCheckApp>()> m_apps;
    bool m_done = false;
};

// The portal's actions for CheckEnvironmentOnLogin: the process's environment check, the
// update service, message 3025 to the main window and the end of the process.
TEnvironmentActions PortalEnvironmentActions(const TUpgradeContext& context,
                                             const QString& taxpayer, const QString& companyId);
