#include "runtime/KVRestoreReplace.h"

#include "core/AllCores.h"

#include <QHash>

#include <vector>

namespace KVRuntime {

RestoreReplace::RestoreReplace(const QString& stateFolder) : m_replace(stateFolder) {}

void RestoreReplace::AddDatabase(const QString& staged, const QString& target, bool take,
                                 DatabaseCheck check)
{
    m_databases.append({staged, target, check});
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
    std::vector<QString> errors(size_t(byCopy.size()));
    std::vector<QString> refused(size_t(byCopy.size()));
    KVParallel::ForEachOnAllCores(int(byCopy.size()), [&](int i, bool) {
        for (const Database& database : byCopy.at(i))
            if (!AdoptDatabase(database.staged, database.target, errors[size_t(i)],
                               database.check)) {
                refused[size_t(i)] = database.target;
                return;
            }
    });
    for (size_t i = 0; i < errors.size(); ++i)
        if (!errors[i].isEmpty()) {
            error = errors[i];
            m_refused = refused[i];
            return false;
        }
    return true;
}

bool RestoreReplace::Check(QString& error)
{
    if (m_databases.isEmpty()) {
        error = QStringLiteral("备份中没有本机可还原的数据库");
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
