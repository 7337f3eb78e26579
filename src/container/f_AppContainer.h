// The portal's container of sub-applications: it reads the main-application configuration,
// every sub-application description ("*.app") and external application ("*.trd"), the
// sub-applications' function and menu configurations, chooses the micro portal and the order of
// the sub-applications, publishes the run environment for other programs, guards function runs
// against re-entry, keeps the banner classes, and reports usage events. The records themselves
// live in the runtime (SubApps), where the portal and every module read them.
#pragma once

#include "mainwindow/f_BannerClass.h"
#include "runtime/KVSubApps.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;
class QWidget;

// One MAINAPP entry of AppComs/Main/application.app.
struct TAppContainerCfg
{
    QString AppName;
    QString AppFrameCode;
    QString BaseAppConfig; // file name of the frame's base description file
    QString Version;
    bool IsCurrent = false;
};

class TAppContainer
{
public:
    TAppContainer();
    ~TAppContainer();
    TAppContainer(const TAppContainer&) = delete;
    TAppContainer& operator=(const TAppContainer&) = delete;

    // Start-up: the message list, the main-application configuration, every description file,
    // their order, the differences, the micro portal, the main frame and the run environment.
    [[nodiscard]] bool LoadBaseAppContainerInfo(QString& msg);
    // The MAINAPP entries of the file; a missing file loads nothing and succeeds.
    [[nodiscard]] bool LoadMainAppConfigs(const QString& fileName, QString& msg);
    // Orders the list by each record's "displayindex"; always true.
    bool SortSubApps();
    QString GetMainMicroAppCode();
    // Marks the sub-application as the micro portal; false for an empty or unknown code.
    bool SelectMicroPortal(const QString& mainAppCode);
    // Start-up: the base application's functions, then the external applications.
    [[nodiscard]] bool LoadBaseAppFuncsAnd3rdApps(QString& msg);
    // Start-up: the functions of every sub-application; false at the first failure.
    [[nodiscard]] bool LoadAllSubAppFuncConfigs(QString& msg);
    // The functions of the function file, from its cache when that is current, else from the
    // file itself (and the cache is written anew).
    [[nodiscard]] bool LoadFuncConfigs(const QString& appCode, const QString& fileName,
                                       std::vector<TFuncConfig>& list, QString& msg);
    // Product entries of the install-path file and RunEnvironment.ini.
    void WriteRunEnvironmentInfo();
    static QString GetRunEnvironmentIniPath();
    // The install-path file shared by the suite's products.
    static QString GetInstallPathFile();

    // Description files.
    [[nodiscard]] bool LoadAllSubAppConfigs(QString& msg);
    [[nodiscard]] bool LoadSubAppConfig(const QString& file, QString& msg, QString& productVersion,
                                        QString& appCode, QString& rootPath);
    bool IsOtherFrameBaseConfig(const QString& fileName) const;
    void ListNewSubAppConfigFiles(QStringList& list) const;
    // Reads the description files added since the start (after a deployment).
    [[nodiscard]] bool LoadSubApps(QStringList& codes, QString& msg);
    [[nodiscard]] bool Load3rdAppConfigs(QString& msg);
    [[nodiscard]] bool Load3rdAppConfig(const QString& file, QString& msg);
    // The function and menu configuration of a sub-application: 0 loaded now, 1 loaded
    // before, 2 failed (the record then leaves the list).
    enum FuncLoad : int { FuncsLoadedNow = 0, FuncsLoadedBefore = 1, FuncsFailed = 2 };
    int LoadSubAppFuncConfigs(const QString& appCode, QString& msg);
    [[nodiscard]] bool ReadMenuPosConfig(const QString& path, const QString& fileName,
                                         const QString& subAppName,
                                         std::vector<TMenuPosConfig>& list, QString& msg);
    // The micro portal's merged main view of the sub-application; created when asked and the
    // sub-application is a micro portal or has "MircoPortal" settings.
    TAppViewEntity* GetMainAppViewEntity(const QString& appCode, bool create);
    // Edition of the installation: "10", "50" or "100".
    static QString ReadAppVerTypeCode();

    // Opens the sub-application's database connection; true when it names none.
    [[nodiscard]] bool OpenSubAppDatabase(const QString& appCode, QString& msg);

    // Versions and choices.
    bool CheckFrameVersion(const QString& appCode, QString& subAppVersion,
                           QString& requiredPortalVersion, QString& currentPortalVersion) const;
    QString GetDefaultSubAppCode() const;
    const TSubAppInfo* GetMainViewPortalInfo();
    // The portal record of a run posture: posture 1, the installation run as a portal, is the
    // first micro portal of the list; no other posture names one (nullptr).
    static const TSubAppInfo* GetPortalInfoByRTPosture(int posture);

    // Usage events.
    void TrackMenuEvent(const QString& params);
    void TrackChannelSelect(const QString& channelId, const QString& channelName, qint64 elapsedMs);
    // Keeps a decryption failure (code 0 failed, -1 check code) until the next login reports it.
    void RecordDecryptAppError(int code, const QString& fileName, const QString& msg);
    void ReportDecryptAppErrors();

    const QString& BaseAppCode() const { return m_baseAppCode; }
    const std::vector<TAppContainerCfg>& MainAppConfigs() const { return m_mainAppConfigs; }
    const TAppContainerCfg& CurMainAppConfig() const { return m_curMainAppConfig; }
    const QStringList& SubAppConfigFiles() const { return m_subAppConfigFiles; }
    bool MultiTab() const { return m_multiTab; }

private:
    struct Lists;
    void readSubAppFiles(const QString& folder, Lists& lists, bool& ok, QString& msg);
    // The user data folder of every record, asked for once.
    const QString& userDataRoot();
    // Decrypts an encrypted configuration file (one retry) and parses it; false with the
    // message of the failure, reported for the next login.
    bool readEncryptedXml(const QString& file, QDomElement& root, QString& msg);
    bool buildFuncConfigCache(const QString& appCode, const QString& fileName,
                              std::vector<TFuncConfig>& list, QString& msg);
    bool acceptFuncs(const QString& source, std::vector<TFuncConfig>& list, QString& msg) const;
    void fillMainViewEntity(const QDomElement& root, const QString& code, const QString& view);
    QString taxpayerId() const;

    QString m_baseAppCode;
    QString m_userDataRoot;
    QString m_baseAppProductCode;
    std::vector<TAppContainerCfg> m_mainAppConfigs;
    TAppContainerCfg m_curMainAppConfig;
    QStringList m_subAppConfigFiles; // "code=path" per description file read
    bool m_multiTab = false;
};

// The single container of the process, created on first use.
TAppContainer* GetAppContainer();
// Frees the container (end of the program; tests start again with a new one).
void FreeAppContainer();

// One function run at a time: false (with the busy splash text) while one runs.
[[nodiscard]] bool TryEnterAppBusy();
void LeaveAppBusy();

// 1 when added, 0 when a class of that name (any case) is already registered.
int InnerRegisterBannerClass(const TBannerClass& bannerClass);
// The first registered class of that name (any case); nullptr when none.
const TBannerClass* InnerGetBannerByType(const QString& className);

// Message text of the container's message list.
QString ContainerMsg(const QString& id, const QStringList& values);
