// Start-up programs: the programs and documents that the program folder and every
// sub-application list in their Startup/StartupConfig.xml, launched at the run occasions of the
// portal. Programs start with argument lists, never through a shell, and only from inside the
// installation, a sub-application's folder or the suite's common folder on the system drive;
// other entries are opened by the desktop only when they are documents.
#pragma once

#include "startup/f_AppExtInfo.h"

#include <QString>
#include <QStringList>

#include <functional>

// Booleans of the start-up files: "True"/"False" in any case, numbers (0 false), anything else
// (and empty) true.
bool StartupBool(const QString& text);
// The items of a delimited list: separated by commas or blanks, an item may be double-quoted
// ("" stands for a quote inside). Two commas in a row give an empty item.
QStringList SplitDelimitedList(const QString& text);

class TStartupConfig
{
public:
    // Empties the list and reads <folder>Startup/StartupConfig.xml and, when present,
    // StartupConfig_Common.xml after it.
    [[nodiscard]] bool LoadFromDir(const QString& folder, QString& error);
    // Appends the entries of one file.
    [[nodiscard]] bool LoadXmlFile(const QString& file, QString& error);

    int Count() const { return int(m_items.size()); }
    TAppExtInfo GetItem(int index) const { return m_items.at(size_t(index)); }
    bool FindApp(const QString& name, TAppExtInfo& entry) const;
    void AddApp(const TAppExtInfo& entry) { m_items.push_back(entry); }
    // The data manager tool's entry, unless an entry "ZUZAZazeve" was read.
    void AddDefaultDBBackup();

private:
    TAppExtInfoList m_items;
};

// The run-once file of a folder: <folder>Startup/appexc.ini.
QString StartupRunOnceFile(const QString& folder);
bool IsStartupAppDone(const QString& folder, const QString& name);
[[nodiscard]] bool MarkStartupAppDone(const QString& folder, const QString& name,
                                      const QString& tag);

// "[" + errno + "]" + its message.
QString GetLastErrorText();

// What a waiting launch gave.
struct TLaunchResult
{
    bool started = false;
    bool timedOut = false; // the program still runs; the portal stopped waiting
    int exitCode = -1;
};

// How long a waiting launch may hold up the portal (milliseconds); the event loop keeps
// running meanwhile. Setting 0 or less restores the default.
void SetStartupWaitTimeout(int milliseconds);
int StartupWaitTimeout();

// Starts the program with the run parameters split into arguments (no shell) in its own
// folder and waits for it while the event loop runs.
TLaunchResult LaunchAndWait(const QString& file, const QStringList& arguments);
// The exit code, -1 when the program did not start or did not end within the wait.
int RunAndWait(const QString& file, const QString& parameters);
// Parameter string with "FilePath" and "CmdLine": 1 when started, -1 otherwise.
int RunDetached(const QString& params);
// Queues RunDetached; onStarted runs on the worker after a successful start.
void RunDetachedAsync(const QString& params, std::function<void()> onStarted = {});

// Opens a document with the desktop; tests replace it (an empty function restores the default).
using StartupDocumentOpener = std::function<bool(const QString& file)>;
void SetStartupDocumentOpener(StartupDocumentOpener opener);

// Where an entry's file may lie: the installation, the folder whose file lists it, and the
// common folder on the system drive.
bool IsAllowedStartupFile(const QString& file, const QString& folder);
// Whether a file that is no program may be handed to the desktop: a plain file, not marked
// executable, that is no script, installer or shortcut.
bool IsOpenableDocument(const QString& file);

// Launches the entries of one occasion from every installed folder.
void DoExcAppOnStartup(int occasion);
