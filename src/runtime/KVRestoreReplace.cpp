/*
 * Collects database copies and plain files, makes every database copy fit this installation, and
 * only then hands the whole set to StagedReplace. AddDatabase records a copy twice, in m_databases
 * for the check and in m_replace for the laying, while AddFile goes to m_replace alone. Apply
 * reuses a check that passed, and later additions do not reset m_checked, so everything must be
 * added before Check.
 */
#include "runtime/KVRestoreReplace.h"

#include "core/AllCores.h"

#include <QHash>

#include <atomic>

#include <vector>

namespace KVRuntime {

namespace {

QString NoDatabaseToRestore()
{
    return QStringLiteral("备份中没有本机可还原的数据库");
}

} // namespace

RestoreReplace::RestoreReplace(const QString& stateFolder) : m_replace(stateFolder) {}

void RestoreReplace::AddDatabase(const QString& staged, const QString& target, bool take,
                                 DatabaseCheck check, Unkeyed unkeyed)
{
    m_databases.append({staged, target, check, unkeyed});
    m_replace.Add(staged, target, take);
}

void RestoreReplace::AddFile(const QString& source, const QString& target, bool take)
{
    m_replace.Add(source, target, take);
}

bool RestoreReplace::adoptAll(QString& error)
{
    // One copy may go to several places: its places take turns, the copies go side by side.
    QList<QList<Database>> byCopy;
    // Maps a staged path to its group, so that no two tasks adopt the same copy at once: A to X, B
    // to Y, A to Z become the groups {A to X, A to Z} and {B to Y}.
    QHash<QString, qsizetype> copyIndex;
    for (const Database& database : m_databases) {
        const auto found = copyIndex.constFind(database.staged);
        if (found != copyIndex.constEnd()) {
            byCopy[*found] << database;
            continue;
        }
        copyIndex.insert(database.staged, byCopy.size());
        byCopy.append({database});
    }
    // Each task writes only the slots of its own index, so the vectors need no lock; the flag is
    // shared by the tasks and therefore atomic.
    std::vector<QString> errors(size_t(byCopy.size()));
    std::vector<QString> refused(size_t(byCopy.size()));
    std::atomic<bool> anyAdopted{false};
    KVParallel::ForEachOnAllCores(int(byCopy.size()), [&](int i, bool) {
        for (const Database& database : byCopy.at(i)) {
            QString& why = errors[size_t(i)];
            const Adoption adoption =
                AdoptDatabase(database.staged, database.target, why, database.check);
            if (adoption == Adoption::Adopted) {
                anyAdopted = true;
                continue;
            }
            if (adoption == Adoption::NoKeyFits && database.unkeyed == Unkeyed::LayAsItLies &&
                !IsInstallationDatabase(database.target)) {
                // The reason must be cleared, because any text left in errors counts as a refusal
                // below.
                why.clear();
                continue;
            }
            refused[size_t(i)] = database.target;
            return;
        }
    });
    // Goes by the order of addition, so the reported refusal does not depend on which task failed
    // first.
    for (size_t i = 0; i < errors.size(); ++i)
        if (!errors[i].isEmpty()) {
            error = errors[i];
            m_refused = refused[i];
            return false;
        }
    // Files laid as they lie are no data of the installation's on their own.
    if (!anyAdopted) {
        error = NoDatabaseToRestore();
        return false;
    }
    return true;
}

bool RestoreReplace::Check(QString& error)
{
    if (m_databases.isEmpty()) {
        error = NoDatabaseToRestore();
        return false;
    }
    m_checked = adoptAll(error);
    return m_checked;
}

bool RestoreReplace::Apply(QString& error, const std::function<void(int, int)>& progress)
{
    return (m_checked || Check(error)) && m_replace.Apply(error, progress);
}

} // namespace KVRuntime
