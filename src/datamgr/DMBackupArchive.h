// The backup archive both backups of the data manager write: every file is read once where it
// lies and written once into the archive; every keyed database goes in as a consistent copy
// keyed with the key of a backup's databases, so that the archive comes back on any
// installation of the suite.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace DataMgr {

class TBackupArchive
{
public:
    // What to do with a database file that opens with none of the installation's keys.
    enum class Unkeyed { Fail, AsFile };

    // A file as it lies: deflated when a sample of it shrinks, stored otherwise.
    void AddFile(const QString& entry, const QString& file);
    // A live keyed database (any key form the suite opens it with), as one consistent state even
    // while it is written. `packed`: the entry is itself an archive holding the database under
    // its bare file name. An unkeyed file either fails the archive or goes in as it lies with
    // its -wal and -shm files.
    void AddDatabase(const QString& entry, const QString& database, bool packed = false,
                     Unkeyed unkeyed = Unkeyed::Fail);
    [[nodiscard]] qsizetype Count() const { return m_entries.size(); }

    // Progress of the writing: entries written so far of all of them.
    using Progress = std::function<void(int done, int total)>;
    // Writes the entries into `archive`, under a temporary name (a work file the next start
    // removes after a crash) flushed and renamed over an archive of that name once whole, its
    // folder flushed after. The databases are opened and copied in order while the entries
    // before them are written; `scratch`, a work folder recorded and made here (while the first
    // databases open) and removed at the end, takes their copies. False with the first entry's
    // error; no new archive then.
    [[nodiscard]] bool Write(const QString& archive, const QString& scratch, QString& error,
                             const Progress& progress = {});
    // The temporary name the archive is written under.
    [[nodiscard]] static QString PartialFile(const QString& archive);

    struct Entry
    {
        QString name;
        QString path;
        bool database = false;
        bool packed = false;
        Unkeyed unkeyed = Unkeyed::Fail;
    };

private:
    QList<Entry> m_entries;
};

} // namespace DataMgr
