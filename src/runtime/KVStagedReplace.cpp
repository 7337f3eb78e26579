#include "runtime/KVStagedReplace.h"

#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"

#include "core/AllCores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KVRuntime {

// A lock file that marks a journal or a work folder as belonging to a live process, held until
// the object goes (the file goes with it). One whose process ended is free to take.
class RunLock
{
public:
    // The lock, or none when a live process holds it.
    static std::unique_ptr<RunLock> Take(const QString& file);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    RunLock(QByteArray path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QByteArray m_path;
    int m_fd;
};

// The flock is the lock: the kernel drops it when its process ends, however it ends, so a lock
// no process holds is free to take whatever its file says, and nothing of the file needs to
// reach the disk. The process id is written into it for a person who looks.
std::unique_ptr<RunLock> RunLock::Take(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat held = {};
    struct stat named = {};
    // Its last holder may have removed the file between the open and the flock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::stat(path.constData(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        ::close(fd);
        return nullptr;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    const bool noted = ::ftruncate(fd, 0) == 0 &&
                       ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(noted); // held all the same: the flock alone marks it
    return std::unique_ptr<RunLock>(new RunLock(path, fd));
}

RunLock::~RunLock()
{
    // Removed while still held, so that no one takes the file that goes.
    ::unlink(m_path.constData());
    ::close(m_fd);
}

namespace {

constexpr char JournalSuffix[] = ".journal";
constexpr char WorkRecordSuffix[] = ".work";
constexpr char PhaseStaging[] = "staging";
constexpr char PhaseReplacing[] = "replacing";
constexpr char PhaseCommitted[] = "committed";

QString stateFolderOr(const QString& folder)
{
    const QString chosen = folder.isEmpty() ? RunStateFolder() : folder;
    return chosen.endsWith(u'/') ? chosen : chosen + u'/';
}

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFolder(const QString& folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Removes a work folder with everything in it, or a work file.
bool removePath(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
}

// Writes `bytes` as `file` whole or not at all, synced together with its folder.
bool writeDurably(const QString& file, const QByteArray& bytes)
{
    const QString temporary = file + QStringLiteral(".tmp");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written =
        out.write(bytes) == bytes.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!written || ::rename(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return syncFolder(QFileInfo(file).absolutePath());
}

// A journal or work record starts with a line holding the MAC of its name and the rest of its
// text under the installation's secret: the next start acts only on what a run of this
// installation wrote, never on a file laid into the folder by anything else.
QString macPurpose(const QString& record)
{
    return QStringLiteral("RunState/") + QFileInfo(record).fileName();
}

// Writes `body` as the record `file`, proven by its MAC, as writeDurably does.
bool writeRecord(const QString& file, const QByteArray& body)
{
    const QByteArray mac = Secrets::InstallationMac(macPurpose(file), body);
    return !mac.isEmpty() && writeDurably(file, mac + '\n' + body);
}

// The body of the record `file` whose text is `text`, when its MAC proves it this
// installation's.
std::optional<QByteArray> provenBody(const QString& file, const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QByteArray body = text.mid(end + 1);
    if (!Secrets::HoldsInstallationMac(macPurpose(file), body, text.left(end)))
        return std::nullopt;
    return body;
}

std::unique_ptr<RunLock> takeLock(const QString& file)
{
    return RunLock::Take(file);
}

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

struct JournalEntry
{
    QString target, fresh, safety;
};

// Undoes the entries of a run in `phase`; the number of live files put back.
int undoEntries(const QList<JournalEntry>& entries, const QString& phase)
{
    int restored = 0;
    QSet<QString> folders;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        folders << QFileInfo(it->target).absolutePath();
        const bool hasFresh = !it->fresh.isEmpty();
        if (hasFresh && exists(it->fresh)) {
            QFile::remove(it->fresh); // never put in place
        } else if (hasFresh && phase != QLatin1String(PhaseStaging) && it->safety.isEmpty()) {
            QFile::remove(it->target); // put in place where there was no live file
            continue;
        }
        if (!it->safety.isEmpty() && exists(it->safety)) {
            if (renameOver(it->safety, it->target))
                ++restored;
            else
                WriteDebugLog(QStringLiteral("回滚失败，安全副本保留在：%1").arg(it->safety));
        }
    }
    for (const QString& folder : std::as_const(folders))
        syncFolder(folder);
    return restored;
}

// Finishes a committed run: its safety copies go. Removing a large file waits for the disk to
// free its blocks (on a disk that discards them, for each of them), so they go side by side.
void finishEntries(const QList<JournalEntry>& entries)
{
    QStringList left;
    for (const JournalEntry& entry : entries)
        for (const QString& file : {entry.safety, entry.fresh})
            if (!file.isEmpty() && exists(file))
                left << file;
    KVParallel::ForEachOnAllCores(int(left.size()),
                                  [&left](int i, bool) { QFile::remove(left.at(i)); });
}

QList<JournalEntry> readEntries(const QJsonObject& journal)
{
    QList<JournalEntry> entries;
    for (const QJsonValue& value : journal.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entry = value.toObject();
        entries.append({entry.value(QStringLiteral("target")).toString(),
                        entry.value(QStringLiteral("fresh")).toString(),
                        entry.value(QStringLiteral("safety")).toString()});
    }
    return entries;
}

// A record of work folders of this process, with the lock that marks them as alive; it goes
// with the last of its folders.
struct WorkRecord
{
    QString record;
    std::unique_ptr<RunLock> lock;
    int folders = 0; // not yet released
};
QMutex workMutex;
std::map<QString, std::shared_ptr<WorkRecord>>& workRecords()
{
    static std::map<QString, std::shared_ptr<WorkRecord>> records;
    return records;
}

// A record holds one folder as its text, or several as a JSON array.
QByteArray workRecordText(const QStringList& folders)
{
    return folders.size() == 1 ? folders.first().toUtf8()
                               : QJsonDocument(QJsonArray::fromStringList(folders)).toJson();
}

QStringList recordedFolders(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return {QString::fromUtf8(text).trimmed()};
    QStringList folders;
    for (const QJsonValue& value : document.array())
        folders << value.toString();
    return folders;
}

QString normalFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The line for a file of the run-state folder that is left as it is, unread.
QString leftAlone(const QString& record)
{
    return QStringLiteral("运行状态目录中的文件不是本安装的程序为本安装写下的，未按其内容处理：%1")
        .arg(record);
}

// Calls `handle` with the path and body of each record of `state` named "*<suffix>" whose
// owner ended (its lock is free), oldest first; the lock is held meanwhile. A record whose MAC
// does not prove it this installation's is left where it is, with a line in `lines`.
void forEachAbandoned(const QString& state, const char* suffix, QStringList& lines,
                      const std::function<void(const QString&, const QByteArray&)>& handle)
{
    for (const QString& name : QDir(state).entryList({u'*' + QLatin1String(suffix)}, QDir::Files,
                                                     QDir::Time | QDir::Reversed)) {
        const QString record = state + name;
        const auto lock = takeLock(record + QStringLiteral(".lock"));
        if (!lock)
            continue; // its run is alive
        QFile file(record);
        const std::optional<QByteArray> body =
            file.open(QIODevice::ReadOnly) ? provenBody(record, file.readAll()) : std::nullopt;
        if (body)
            handle(record, *body);
        else
            lines << leftAlone(record);
    }
}

// Whether `target` is a file of the suite's own areas: below the installation's root or below
// the folder its Windows drives map to (where the sub-applications' databases live), never one
// of those folders itself, as the system resolves it, links and all.
bool isInSuitesArea(const QString& target)
{
    for (const QString& area : {GetAppPath(), KVPaths::drivesRoot()})
        if (KVPaths::isInside(target, area) && !KVPaths::isInside(area, target))
            return true;
    return false;
}

// Whether every entry names a file of the suite's own areas, its new and safety copies beside it
// by the names a run gives them.
bool namesOnlySuiteFiles(const QList<JournalEntry>& entries)
{
    return std::all_of(entries.cbegin(), entries.cend(), [](const JournalEntry& entry) {
        const QString& target = entry.target;
        return QDir::isAbsolutePath(target) && isInSuitesArea(target) &&
               (entry.fresh.isEmpty() || entry.fresh == target + QStringLiteral(".~new")) &&
               (entry.safety.isEmpty() || entry.safety == target + QStringLiteral(".~safe"));
    });
}

// Removes the work folders whose runs ended without removing them.
QStringList removeAbandonedWorkFolders(const QString& state)
{
    QStringList lines;
    forEachAbandoned(
        state, WorkRecordSuffix, lines, [&](const QString& record, const QByteArray& text) {
            bool left = false;
            for (const QString& folder : recordedFolders(text)) {
                // Only an absolute folder below the root and not the root itself.
                if (QDir::isAbsolutePath(folder) && QDir::cleanPath(folder).count(u'/') > 1 &&
                    exists(folder)) {
                    if (removePath(folder))
                        lines << QStringLiteral("已删除中断运行留下的临时目录：%1").arg(folder);
                    else
                        lines << QStringLiteral("中断运行留下的临时目录无法删除：%1").arg(folder);
                }
                left = left || exists(folder);
            }
            if (!left)
                QFile::remove(record);
        });
    return lines;
}

// Removes the locks of journals and records that were never written: a run killed in the
// instant it made its lock leaves the lock alone. A lock is held (flock) by its owner from
// before its process id is written until it goes, so a lock no process holds is an ended
// run's; one still empty may be one whose maker is about to hold it, so it is left while young.
void removeOrphanLocks(const QString& state)
{
    constexpr qint64 YoungSeconds = 10;
    for (const QString& name : QDir(state).entryList({QStringLiteral("*.lock")}, QDir::Files)) {
        const QString lock = state + name;
        const QString owner = lock.chopped(5);
        if (exists(owner) || exists(owner + QStringLiteral(".tmp")))
            continue; // the journal or record is dealt with on its own
        const QByteArray path = QFile::encodeName(lock);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info = {};
        // Holding it while removing it, as QLockFile does, so that no one takes it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 &&
            (info.st_size > 0 || ::time(nullptr) - info.st_mtime > YoungSeconds))
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

QString RunStateFolder()
{
    QString root = GetAppPath();
    if (!root.endsWith(u'/'))
        root += u'/';
    return root + QStringLiteral("RunState/");
}

StagedReplace::StagedReplace(const QString& stateFolder)
    : m_journal(stateFolderOr(stateFolder) + QUuid::createUuid().toString(QUuid::Id128) +
                QLatin1String(JournalSuffix))
{
}

StagedReplace::~StagedReplace()
{
    if (!m_entries.isEmpty())
        RollBack();
}

void StagedReplace::Add(const QString& source, const QString& target, bool take)
{
    m_plan.append({source, target, take});
}

bool StagedReplace::stage(const Planned& planned, QList<Entry>& entries, QString& error) const
{
    const QString target = planned.target;
    const auto failed = [&] {
        error = QStringLiteral("文件还原失败：%1").arg(target);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return failed();
    // The live file's mode stays: a keyed database readable by its user alone stays so.
    struct stat live = {};
    const bool hasLive = ::stat(QFile::encodeName(target).constData(), &live) == 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = planned.source + suffix;
        const QString to = target + suffix;
        const bool carried = exists(from);
        if (!carried && !exists(to))
            continue;
        Entry entry{to, carried ? to + QStringLiteral(".~new") : QString(),
                    exists(to) ? to + QStringLiteral(".~safe") : QString(), -1};
        // A safety copy of an earlier run that ended before this mechanism knew it is stale.
        if (!entry.safety.isEmpty() && exists(entry.safety) && !QFile::remove(entry.safety)) {
            error = QStringLiteral("文件还原失败，文件被占用：%1").arg(entry.safety);
            return false;
        }
        if (!suffix.isEmpty() && !carried) {
            // A stale companion of the live file would be applied to the new database.
            entries.append(entry);
            continue;
        }
        QFile::remove(entry.fresh);
        const bool laid =
            (planned.take && renameOver(from, entry.fresh)) || QFile::copy(from, entry.fresh);
        if (!laid ||
            (hasLive &&
             ::chmod(QFile::encodeName(entry.fresh).constData(), live.st_mode & 07777) != 0) ||
            !SyncFile(entry.fresh)) {
            entries.append(entry);
            return failed();
        }
        entry.size = QFileInfo(entry.fresh).size();
        entries.append(entry);
    }
    return true;
}

bool StagedReplace::stageAll(const std::function<void(int, int)>& progress, QString& error)
{
    // Each copy is flushed as it is laid, which waits for the disk: they are laid side by
    // side, so that the disk takes their flushes together.
    const int total = int(m_plan.size());
    std::vector<QList<Entry>> laid(static_cast<size_t>(total));
    std::vector<QString> errors(static_cast<size_t>(total));
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    int reported = 0; // by the calling thread alone
    KVParallel::ForEachOnAllCores(total, [&](int i, bool caller) {
        if (failed)
            return;
        if (!stage(m_plan.at(i), laid[size_t(i)], errors[size_t(i)])) {
            failed = true;
            return;
        }
        const int count = ++done;
        CrashPoint(QStringLiteral("staged-%1").arg(count));
        if (caller && progress)
            progress(reported = count, total);
    });
    for (int i = 0; i < total; ++i) {
        if (!errors[size_t(i)].isEmpty()) {
            error = errors[size_t(i)];
            return false;
        }
        m_entries << laid[size_t(i)];
    }
    if (progress && reported < total)
        progress(total, total);
    return true;
}

bool StagedReplace::writeJournal(const char* phase, QString& error)
{
    QJsonArray entries;
    for (const Entry& entry : std::as_const(m_entries))
        entries.append(QJsonObject{{QStringLiteral("target"), entry.target},
                                   {QStringLiteral("fresh"), entry.fresh},
                                   {QStringLiteral("safety"), entry.safety}});
    const QJsonObject journal{{QStringLiteral("phase"), QLatin1String(phase)},
                              {QStringLiteral("entries"), entries}};
    if (writeRecord(m_journal, QJsonDocument(journal).toJson()))
        return true;
    error = QStringLiteral("无法写入恢复日志：%1").arg(m_journal);
    return false;
}

void StagedReplace::discardJournal()
{
    QFile::remove(m_journal);
    syncFolder(QFileInfo(m_journal).absolutePath());
    m_lock.reset();
}

bool StagedReplace::Apply(QString& error, const std::function<void(int, int)>& progress)
{
    const QString folder = QFileInfo(m_journal).absolutePath();
    if (!QDir().mkpath(folder) || !(m_lock = takeLock(m_journal + QStringLiteral(".lock")))) {
        error = QStringLiteral("无法写入恢复日志：%1").arg(m_journal);
        return false;
    }
    // The journal exists before the first copy is laid: a crash while laying them leaves
    // nothing behind that the next start does not find.
    m_entries.clear();
    for (const Planned& planned : std::as_const(m_plan))
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            m_entries.append({planned.target + suffix,
                              planned.target + suffix + QStringLiteral(".~new"), QString(), -1});
    if (!writeJournal(PhaseStaging, error)) {
        m_entries.clear();
        discardJournal();
        return false;
    }
    const QList<Entry> provisional = m_entries;
    m_entries.clear();
    if (!stageAll(progress, error)) {
        m_entries = provisional;
        RollBack();
        return false;
    }
    // The new copies are on disk, names and all, before the journal lets the swap begin.
    QSet<QString> folders;
    for (const Entry& entry : std::as_const(m_entries))
        folders << QFileInfo(entry.target).absolutePath();
    for (const QString& each : std::as_const(folders))
        syncFolder(each);
    if (!writeJournal(PhaseReplacing, error)) {
        m_entries = provisional;
        RollBack();
        return false;
    }
    m_applied = true;
    CrashPoint(QStringLiteral("journal"));
    int step = 0;
    for (const Entry& entry : std::as_const(m_entries)) {
        ++step;
        if (!entry.safety.isEmpty() && !renameOver(entry.target, entry.safety)) {
            error = QStringLiteral("文件还原失败，文件被占用：%1").arg(entry.target);
            RollBack();
            return false;
        }
        CrashPoint(QStringLiteral("aside-%1").arg(step));
        if (!entry.fresh.isEmpty() && !renameOver(entry.fresh, entry.target)) {
            error = QStringLiteral("文件还原失败：%1").arg(entry.target);
            RollBack();
            return false;
        }
        CrashPoint(QStringLiteral("placed-%1").arg(step));
    }
    for (const QString& each : std::as_const(folders))
        syncFolder(each);
    return true;
}

bool StagedReplace::Commit(QString& error)
{
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.fresh.isEmpty())
            continue;
        const QFileInfo info(entry.target);
        if (!info.isFile() || info.size() != entry.size) {
            error = QStringLiteral("文件还原后校验失败：%1").arg(entry.target);
            RollBack();
            return false;
        }
    }
    if (!m_entries.isEmpty() && !writeJournal(PhaseCommitted, error)) {
        RollBack();
        return false;
    }
    CrashPoint(QStringLiteral("committed"));
    QList<JournalEntry> entries;
    for (const Entry& entry : std::as_const(m_entries))
        entries.append({entry.target, entry.fresh, entry.safety});
    finishEntries(entries);
    m_entries.clear();
    m_applied = false;
    discardJournal();
    return true;
}

void StagedReplace::RollBack()
{
    QList<JournalEntry> entries;
    for (const Entry& entry : std::as_const(m_entries))
        entries.append({entry.target, entry.fresh, entry.safety});
    undoEntries(entries, QLatin1String(m_applied ? PhaseReplacing : PhaseStaging));
    m_entries.clear();
    m_applied = false;
    discardJournal();
}

QStringList RecoverInterruptedReplaces(const QString& stateFolder)
{
    const QString state = stateFolderOr(stateFolder);
    QStringList lines;
    forEachAbandoned(
        state, JournalSuffix, lines, [&](const QString& journal, const QByteArray& text) {
            const QJsonObject object = QJsonDocument::fromJson(text).object();
            const QString phase = object.value(QStringLiteral("phase")).toString();
            const QList<JournalEntry> entries = readEntries(object);
            if (!namesOnlySuiteFiles(entries)) {
                lines << leftAlone(journal);
                return;
            }
            if (phase == QLatin1String(PhaseCommitted)) {
                finishEntries(entries);
                lines << QStringLiteral("上次数据恢复在替换文件后中断，已完成恢复（%1个文件）。")
                             .arg(entries.size());
            } else {
                const int restored = undoEntries(entries, phase);
                lines << QStringLiteral(
                             "上次数据恢复在替换文件时中断，已撤销，原数据已复原（%1个文件）。")
                             .arg(restored);
            }
            QFile::remove(journal);
            syncFolder(state);
        });
    lines << removeAbandonedWorkFolders(state);
    // A journal or record whose writer died while writing it leaves its temporary file.
    for (const QString& name : QDir(state).entryList({QStringLiteral("*.tmp")}, QDir::Files))
        if (takeLock(state + name.chopped(4) + QStringLiteral(".lock")))
            QFile::remove(state + name);
    removeOrphanLocks(state);
    for (const QString& line : std::as_const(lines))
        WriteDebugLog(line);
    return lines;
}

void RecordWorkFolders(const QStringList& folders, const QString& stateFolder)
{
    if (folders.isEmpty())
        return;
    QStringList normal;
    {
        // A folder this process recorded already is not recorded twice.
        const QMutexLocker locker(&workMutex);
        for (const QString& folder : folders)
            if (!workRecords().count(normalFolder(folder)))
                normal << normalFolder(folder);
    }
    if (normal.isEmpty())
        return;
    const QString state = stateFolderOr(stateFolder);
    const QString record =
        state + QUuid::createUuid().toString(QUuid::Id128) + QLatin1String(WorkRecordSuffix);
    QDir().mkpath(state);
    auto lock = takeLock(record + QStringLiteral(".lock"));
    CrashPoint(QStringLiteral("work-lock"));
    if (!lock || !writeRecord(record, workRecordText(normal))) {
        WriteDebugLog(QStringLiteral("无法记录临时目录：%1").arg(folders.join(u',')));
        return;
    }
    const auto shared = std::make_shared<WorkRecord>(WorkRecord{
        record, std::move(lock), int(QSet<QString>(normal.cbegin(), normal.cend()).size())});
    const QMutexLocker locker(&workMutex);
    for (const QString& folder : std::as_const(normal))
        workRecords()[folder] = shared;
}

void RecordWorkFolder(const QString& folder, const QString& stateFolder)
{
    RecordWorkFolders({folder}, stateFolder);
}

bool ReleaseWorkFolder(const QString& folder)
{
    const bool removed = folder.isEmpty() || !exists(folder) || removePath(folder);
    const QMutexLocker locker(&workMutex);
    const auto it = workRecords().find(normalFolder(folder));
    if (removed && it != workRecords().end()) {
        const std::shared_ptr<WorkRecord> record = it->second;
        workRecords().erase(it);
        if (--record->folders == 0)
            QFile::remove(record->record); // the lock goes with the last reference
    }
    return removed;
}

bool KeepWorkFolder(const QString& folder)
{
    const QString normal = normalFolder(folder);
    // A single work file is flushed as a file.
    const int kind = QFileInfo(normal).isDir() ? O_DIRECTORY : 0;
    if (!syncPath(normal, O_RDONLY | kind) || !syncFolder(QFileInfo(normal).absolutePath()))
        return false;
    const QMutexLocker locker(&workMutex);
    const auto it = workRecords().find(normal);
    if (it == workRecords().end())
        return true;
    const std::shared_ptr<WorkRecord> record = it->second;
    workRecords().erase(it);
    if (--record->folders > 0) {
        // The others of its record stay recorded; this one leaves the record.
        QFile in(record->record);
        const std::optional<QByteArray> body =
            in.open(QIODevice::ReadOnly) ? provenBody(record->record, in.readAll()) : std::nullopt;
        QStringList left = body ? recordedFolders(*body) : QStringList();
        left.removeAll(normal);
        return body && writeRecord(record->record, workRecordText(left));
    }
    // A record that came back after a power cut would have the next start remove whole work.
    return QFile::remove(record->record) && syncFolder(QFileInfo(record->record).absolutePath());
}

bool PlaceFileDurably(const QString& file, const QString& target)
{
    return SyncFile(file) && renameOver(file, target) &&
           syncFolder(QFileInfo(target).absolutePath());
}

bool PlaceWorkFile(const QString& work, const QString& target)
{
    const bool placed = PlaceFileDurably(work, target);
    ReleaseWorkFolder(work);
    return placed;
}

bool SyncFile(const QString& file)
{
    return syncPath(file, O_RDONLY);
}

void CrashPoint(const QString& step)
{
    static const QString wanted = qEnvironmentVariable("KV_CRASH_AT");
    if (!wanted.isEmpty() && wanted == step)
        ::raise(SIGKILL);
}

} // namespace KVRuntime
