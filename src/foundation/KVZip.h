// Zip helpers (libzip): packing files flat into an archive that only
// appears under its name once complete, and unpacking that never writes outside the target.
// Every unpacking checks first the archive's layout as its own bytes give it (KVZipLayout.h:
// entries apart from each other and from the directory, what they declare within a bound on
// the expansion of the bytes really there) and that what the entries declare fits the free
// space, and stops an entry that inflates past its declared size; a refusal says which.
// Unpacked files start on their way to the disk while they are written, so that a caller who
// flushes them afterwards (a restore) waits little.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace KVZip {

enum class ZipMethod { Deflate, Store };

// Whether deflating `file` pays: a few samples across it are compressed quickly. Encrypted
// databases never shrink, and deflating them costs many times what storing them does; samples
// whose bytes are as evenly spread as random ones are taken as such without compressing them.
bool WorthDeflating(const QString& file);

// The CRC-32 of zip archives of `length` bytes at `data`, continuing `crc` (0 to begin).
quint32 Crc32(quint32 crc, const void* data, qint64 length);

// Packs the files under their bare names into `archive`, written under a temporary name and
// renamed when complete. Deflate stores a file whose data does not compress (an encrypted
// database) rather than spend the time on it. Fails, leaving no archive, when the list is empty
// ("nothing zipped"), a file is missing or unreadable, or two files share a name.
[[nodiscard]] bool ZipFiles(const QStringList& files, const QString& archive, ZipMethod method,
                            QString& error);

// The archive opens, holds `entry`, and the entry reads back whole with a correct checksum.
[[nodiscard]] bool VerifyArchive(const QString& archive, const QString& entry, QString& error);

// The check every unpacking makes before it writes, for a reader that keeps what it unpacks in
// memory: the archive opens and its layout holds (see KVZipLayout.h), false with the reason.
[[nodiscard]] bool CheckArchive(const QString& archive, QString& error);
// The same check for an archive held in memory, called `name` in the reason.
[[nodiscard]] bool CheckArchiveBytes(const QByteArray& bytes, const QString& name, QString& error);

// Whether an entry name may be unpacked: not absolute, no drive, no ".." part.
bool IsSafeEntryName(const QString& name);

// Unpacks every file entry into `folder` (created when missing), dropping the archive's
// folders, overwriting files of the same name (a link there is replaced, never followed).
// Nothing is written when an entry name is unsafe, an entry is a link or two entries would
// land on one name. Entries are unpacked on all cores. `written` receives the paths written.
[[nodiscard]] bool UnZipFile(const QString& archive, const QString& folder, QString& error,
                             QStringList* written = nullptr);

// A file entry of an archive: its bare name and its size as stored in the archive.
struct ArchiveFile
{
    QString name;
    qint64 storedSize = 0;
};

// The archive's file entries in archive order; false for what UnZipFile refuses.
[[nodiscard]] bool ListFiles(const QString& archive, QList<ArchiveFile>& files, QString& error);

// Unpacks the file entry of bare name `entry` into the file `target` (replaced, never written
// through when a link).
[[nodiscard]] bool UnZipEntry(const QString& archive, const QString& entry, const QString& target,
                              QString& error);

// Unpacks, as UnZipFile does, the archive stored (not compressed) as the file entry `entry` of
// `archive`, reading it in place instead of copying it out first.
[[nodiscard]] bool UnZipInner(const QString& archive, const QString& entry, const QString& folder,
                              QString& error, QStringList* written = nullptr);

// Progress of a zip or unzip: the percentage done, 0 to 100.
using ZipProgressFn = std::function<void(int percent)>;

// Unpacks every entry below `folder`, keeping the archive's folders and the execute bit of files
// packed on unix as their owner's programs, overwriting files of the same name. Nothing is written
// when an entry name is unsafe (absolute, a drive, "..") or an entry is a link; false as well when
// no file was unpacked. Entries are unpacked on all cores.
[[nodiscard]] bool UnZipTree(const QString& archive, const QString& folder, QString& error,
                             const ZipProgressFn& progress = {});

} // namespace KVZip
