// The one step every restore lays files through: each database it would lay is opened on its
// staged copy with a key this installation knows, checked and keyed with the installation's own
// key before anything live is touched; then the databases and the files that travel with them
// (configuration, certificates) replace the live files together, or none does.
#pragma once

#include "platform/KVExport.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVStagedReplace.h"

#include <QList>
#include <QString>

#include <functional>

namespace KVRuntime {

class KVRT_API RestoreReplace
{
public:
    // The journal goes into `stateFolder` (RunStateFolder() when empty).
    explicit RestoreReplace(const QString& stateFolder = QString());

    // What becomes of a database copy that no key of the installation opens.
    enum class Unkeyed {
        Refuse, // the whole restore is refused
        // A product's file that a backup carries as it lay, keyed by no one or with a key of
        // the product's own: laid as it is, unless the file it replaces is a database of this
        // installation.
        LayAsItLies,
    };

    // A database's staged copy for `target`; the copy is the caller's own and is keyed anew in
    // its place. With `take`, it may be moved rather than copied.
    void AddDatabase(const QString& staged, const QString& target, bool take = false,
                     DatabaseCheck check = DatabaseCheck::EveryPage,
                     Unkeyed unkeyed = Unkeyed::Refuse);
    // A file that is laid only together with the databases.
    void AddFile(const QString& source, const QString& target, bool take = false);

    // Makes every database fit (all cores share the work), touching nothing live. Refused
    // whole when no database of the installation's is among the files or any one of them does
    // not open or fails its check: the error names it.
    [[nodiscard]] bool Check(QString& error);
    // Checks as Check does, unless that was done, then lays everything as StagedReplace::Apply
    // does; the live files are untouched when the check refuses.
    [[nodiscard]] bool Apply(QString& error, const std::function<void(int, int)>& progress = {});
    [[nodiscard]] bool Commit(QString& error) { return m_replace.Commit(error); }
    // The target of the database Apply refused; empty when none was.
    [[nodiscard]] const QString& RefusedTarget() const { return m_refused; }

private:
    struct Database
    {
        QString staged;
        QString target;
        DatabaseCheck check;
        Unkeyed unkeyed;
    };
    // Adopts every staged copy for each place it goes to; false with the first refusal.
    bool adoptAll(QString& error);

    QList<Database> m_databases;
    QString m_refused;
    bool m_checked = false;
    StagedReplace m_replace;
};

} // namespace KVRuntime
