// Replacing a set of live files all-or-nothing, across crashes. Every new file is first copied
// beside its target; then a journal on disk names each target, its new copy and the safety copy
// of the live file; only then are the live files renamed aside and the new ones into place. A
// run that ends without commit or roll-back (a crash, a kill) is finished or undone from its
// journal by the next start of the tool or of the portal.
//
// Work folders of a run are recorded the same way: a folder whose run ended without removing
// it is removed at the next start.
#pragma once

#include "platform/KVExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace KVRuntime {

class RunLock; // marks a journal or a work record as a live process's

// Where the journals and the work-folder records of the installation lie.
KVRT_API QString RunStateFolder();

class KVRT_API StagedReplace
{
public:
    // The journal goes into `stateFolder` (RunStateFolder() when empty).
    explicit StagedReplace(const QString& stateFolder = QString());
    ~StagedReplace(); // undoes an applied replace that was not committed
    StagedReplace(const StagedReplace&) = delete;
    StagedReplace& operator=(const StagedReplace&) = delete;

    // Plans `target` to take the contents of `source`. The source's -wal and -shm come with
    // it; stale companions of the target step aside. With `take`, the source may be moved
    // rather than copied (it is a staged copy of the caller's own).
    void Add(const QString& source, const QString& target, bool take = false);
    bool IsEmpty() const { return m_plan.isEmpty(); }

    // Lays every new copy beside its target (keeping the mode of the file it replaces), writes
    // and syncs the journal, then puts the new files in place. False with the reason when any
    // step fails; the live files are then as they were.
    // The copies are laid side by side; `progress` hears on the calling thread how many are
    // laid (done, total), the last time with all of them.
    [[nodiscard]] bool Apply(QString& error, const std::function<void(int, int)>& progress = {});
    // Checks that every target holds its new contents, then drops the safety copies and the
    // journal. False (everything put back) when a target does not.
    [[nodiscard]] bool Commit(QString& error);
    // Puts every replaced live file back.
    void RollBack();

private:
    struct Planned
    {
        QString source;
        QString target;
        bool take = false;
    };
    struct Entry
    {
        QString target;
        QString fresh;  // the new contents beside the target; empty: the target only steps aside
        QString safety; // the live file moved aside; empty: there was none
        qint64 size = -1;
    };
    // Lays one planned file and its companions, adding what it laid to `entries`.
    bool stage(const Planned& planned, QList<Entry>& entries, QString& error) const;
    // Lays every planned file; m_entries receives what was laid, in the plan's order.
    bool stageAll(const std::function<void(int, int)>& progress, QString& error);
    bool writeJournal(const char* phase, QString& error);
    void discardJournal();

    QString m_journal;
    QList<Planned> m_plan;
    QList<Entry> m_entries;
    std::unique_ptr<RunLock> m_lock; // marks the journal as this live process's
    bool m_applied = false;
};

// Finishes (committed journals) or undoes (any other) the replaces of runs that ended without
// committing or rolling back, and removes their work folders and the locks their runs left
// without a journal or record; one line per run saying what was done, also written to the
// debug log. Runs still alive are left alone.
KVRT_API QStringList RecoverInterruptedReplaces(const QString& stateFolder = QString());

// Records `folder` (or a single work file) as a work folder of this process; ReleaseWorkFolder
// removes it and the record. A folder whose process ended without releasing it is removed by
// RecoverInterruptedReplaces.
KVRT_API void RecordWorkFolder(const QString& folder, const QString& stateFolder = QString());
// Records several work folders as RecordWorkFolder does, in one record that goes with the last
// of them released. A folder this process has recorded already and not released is left as it
// is: one record made ahead for all the work files of a job spares their flushes one by one.
KVRT_API void RecordWorkFolders(const QStringList& folders, const QString& stateFolder = QString());
KVRT_API bool ReleaseWorkFolder(const QString& folder);
// The work in the recorded `folder` (or single work file) is whole: it stays where it is, and
// its record goes so that no later start removes it. The folder, the folder holding it and the
// end of the record are flushed first, so a power cut leaves either the record (and the folder
// is removed) or the whole folder. False when a flush failed; the record then stays.
KVRT_API bool KeepWorkFolder(const QString& folder);
// Puts the whole file `file` in the place of `target` so that a power cut leaves the file that
// was there or the whole new one: its contents are flushed, it is renamed over `target` (a
// file of that name is replaced, never missing meanwhile) and the folder is flushed. False
// when a step fails.
[[nodiscard]] KVRT_API bool PlaceFileDurably(const QString& file, const QString& target);
// Puts the whole work file `work` in the place of `target` as PlaceFileDurably does and
// releases it. False when it cannot: the work file is then removed.
KVRT_API bool PlaceWorkFile(const QString& work, const QString& target);

// Flushes the contents of `file` to disk; false when it cannot. A file flushed as soon as it is
// written, while other work goes on, makes the flush of a later step cheap.
KVRT_API bool SyncFile(const QString& file);

// For crash tests: when the environment variable KV_CRASH_AT names `step`, the process kills
// itself with SIGKILL here. Nothing happens otherwise.
KVRT_API void CrashPoint(const QString& step);

} // namespace KVRuntime
