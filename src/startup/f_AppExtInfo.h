// An entry of the start-up programs (startup/f_ExcOnStartup.h): the program or document it
// names, how it runs and at which run occasion of the portal.
#pragma once

#include <QString>

#include <vector>

// Run occasions.
inline constexpr int OccasionStartup = 0;       // before the application container is loaded
inline constexpr int OccasionClosing = 1;       // the main window closes, databases still open
inline constexpr int OccasionDataTool = 2;      // the built-in data tool entry; no caller runs it
inline constexpr int OccasionAfterUpgrade = 10; // after the upgrade check that follows login
inline constexpr int OccasionDeferredLoad = 11; // the main window's deferred load begins

// Field limit of the texts of an entry; longer values are cut.
inline constexpr int AppExtTextLimit = 255;

struct TAppExtInfo
{
    QString name;
    QString entryPath;
    QString runParams;
    bool alwaysExc = true;
    bool waitForSingle = true;
    bool isExe = false; // the entry path ends with ".EXE" in any letter case
    int runOccasion = 0;
    bool runOnQdk = true;
    QString frameCodes; // comma-separated; empty: every frame
};
using TAppExtInfoList = std::vector<TAppExtInfo>;
