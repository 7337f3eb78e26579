// Portal-wide services that the start-up chain and the company-context handlers call: global
// parameters and the frame code, the user configuration file, the main database connection,
// message lists, the regional difference runs, company selection with fall-back to login,
// resetting the application context, and a few small routines.
#pragma once

#include <QString>
#include <QStringList>

// Kinds of a difference run: which sub-applications it covers.
enum TDifferenceKind : int {
    dkAll = 0,         // every sub-application and the base application
    dkBaseApp = 1,     // the base application
    dkSubApps = 2,     // every sub-application
    dkMicroPortal = 3, // the micro portal's sub-application
    dkListed = 4,      // the comma-separated "SubAppCodes" of the parameters
};

// The installation root holds the portal's programs (its core library); false with the text
// for the user when it does not, as when KVPORTAL_HOME names another folder.
[[nodiscard]] bool InstallationHasPrograms(QString& error);

// The main-frame bag entries that survive ResetAppContext.
extern const QStringList AppContextKeepList;

class TAppFrameWork
{
public:
    // Start-up step 1: paths, the debug switch, the timing trace, the frame code (only "A01",
    // "A02" and "A03" are accepted), the user configuration file and the core library. False
    // with the text for the user when the frame code is unknown or the core library fails.
    bool SystemInitGlobalParam(QString& error);
    bool LoadMainDBConnect(QString& error);
    // Loads the message lists of the given codes (every sub-application and the base
    // application when `codes` is null); false at the first failure.
    bool LoadMessagesProc(QString& error, const QStringList* codes = nullptr);
    bool DoDifference(const QString& params);
    bool DoPortalDifference();
    bool RunDifference(int kind, int mode, const QString& params, bool& changed, bool useRemembered,
                       const QString& areaCode);
    bool SelectCompany(QString& params, QString& error);
    bool LoginThenSelectCompany(QString& params, QString& error);
    bool ResetAppContext(QString& error);
    void GetZoneCode(QString& zoneCode);

    // The portal's temporary folder remembered at start.
    const QString& TempDir() const { return m_tempDir; }

private:
    QString m_tempDir;
};

TAppFrameWork* GetAppFrameWork();

// The command-line "FrameCode", or the default when it is empty.
QString GetFrameCode(const QString& defaultCode);
// Lays AppComs/Main/UserConfig_<frame>.ini from its default file when it does not exist yet.
void InitUserConfigFile();
// [AppInfo] PortalProductCode and gdsVer of the program folder's cookie.ini.
void WriteCookieAppInfo();
// The host that answers first of two ("chosen" stays the first one unless only the second
// answers, or both answer and the second faster).
void PickFasterServer(const QString& first, const QString& second, QString& chosen);
