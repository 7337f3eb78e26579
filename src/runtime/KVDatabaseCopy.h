// Copies and checks of the suite's keyed database files outside the connection service: the
// consistent copy of a database that may be written meanwhile, and the check of a backup's copy
// before it replaces a live database.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace KVRuntime {

// What a copy must survive: a kept copy is flushed to disk once it is whole; a scratch copy,
// read again at once and then deleted, is never flushed.
enum class SnapshotDurability { Kept, Scratch };

// Copies the live database `source` into the new file `target` through SQLite's online backup:
// a consistent copy even while other connections or processes write, holding what its -wal
// file held (the copy needs no companions). The source opens with `sourceKey` (or its earlier
// form), or when that is empty with any of DatabaseKeyForms(); the copy is keyed with
// `targetKey`, or when that is empty as the source was. No target is left behind on failure.
[[nodiscard]] KVRT_API bool
SnapshotDatabase(const QString& source, const QString& target, QString& error,
                 SnapshotDurability durability = SnapshotDurability::Kept,
                 const QByteArray& sourceKey = {}, const QByteArray& targetKey = {});
// The same from the handle `from` of the database `source`, opened and keyed by the caller.
[[nodiscard]] KVRT_API bool SnapshotDatabase(sqlite3* from, const QString& source,
                                             const QString& target, const QByteArray& targetKey,
                                             QString& error, SnapshotDurability durability);

// How much of a database a check reads: its schema, which proves the key and the header, or
// every page through SQLite's quick check (every page decrypted and authenticated).
enum class DatabaseCheck { Schema, EveryPage };

// What became of a backup's copy of a database.
enum class Adoption {
    Adopted,   // opened, checked and keyed with the installation's own key
    NoKeyFits, // no key of the installation or of a backup opens it
    Failed,    // it opened but failed its check, or could not be keyed anew
};

// Makes the staged copy `staged` of a backup fit to replace the database `live` of this
// installation: opens it (with its -wal beside it, if any) with the key of a backup's databases
// or any key the suite opens `live` with, checks it and keys it anew with DatabaseFileKey(live).
// Unless adopted, `error` names `live` and why.
[[nodiscard]] KVRT_API Adoption AdoptDatabase(const QString& staged, const QString& live,
                                              QString& error,
                                              DatabaseCheck check = DatabaseCheck::EveryPage);

// Whether `file` exists and opens with a key the suite opens it with: a database of this
// installation rather than a file the suite leaves as it lies.
[[nodiscard]] KVRT_API bool IsInstallationDatabase(const QString& file);

} // namespace KVRuntime
