#include "datamgr/DMBackupArchive.h"

#include "core/AllCores.h"
#include "datamgr/DMAccountStore.h"
#include "datamgr/DMBackupArchiveZip.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVStagedReplace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgr {
namespace {

constexpr int BusyMilliseconds = 10000;

// Whether the scratch folder of the archive being written is made: it is recorded as work of this
// run and made while the first entries are opened, so whatever puts a file into it waits for this.
using TScratchMade = std::shared_future<bool>;

// One database entry: before the archive is written, the live database is copied as one
// consistent state into the scratch folder, keyed as every backup's databases are, so that the
// archive comes back on another installation too; the archive takes that copy.
struct TDatabaseEntry
{
    const TBackupArchive::Entry* entry = nullptr;
    TScratchMade scratchMade;
    QList<QByteArray> keys; // empty, with the reason in `error`, when they cannot be had
    QString scratch;        // the copy
    bool asFile = false;    // unkeyed, added as it lies with its companions
    QString error;

    [[nodiscard]] QString Source() const { return scratch.isEmpty() ? entry->path : scratch; }

    void Prepare(const QString& folder)
    {
        // Writable: a reader must be able to roll back a hot journal.
        QString why;
        sqlite3* live =
            keys.isEmpty()
                ? nullptr
                : KVRuntime::OpenKeyedHandle(QFile::encodeName(entry->path), SQLITE_OPEN_READWRITE,
                                             keys, BusyMilliseconds, nullptr, &why);
        if (!live) {
            if (entry->unkeyed == TBackupArchive::Unkeyed::AsFile) {
                asFile = true;
                error.clear();
            } else if (!keys.isEmpty()) {
                error = QStringLiteral("数据库[%1]备份失败：%2").arg(entry->path, why);
            }
            return;
        }
        const QString copy = folder + QFileInfo(entry->path).fileName();
        if (!scratchMade.get() || !QDir().mkpath(folder))
            error = QStringLiteral("无法写入[%1]").arg(folder);
        else if (KVRuntime::SnapshotDatabase(live, entry->path, copy,
                                             KVRuntime::ArchiveDatabaseKey(), error,
                                             KVRuntime::SnapshotDurability::Scratch))
            scratch = copy;
        sqlite3_close_v2(live);
    }
};

// A file opened for reading, closed when it goes.
class TReadFile
{
public:
    explicit TReadFile(const QString& path)
        : m_handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~TReadFile()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_handle >= 0; }
    [[nodiscard]] int Handle() const { return m_handle; }

private:
    int m_handle;
};

constexpr qint64 BufferSize = 1 << 20;

// A buffer whose pages are all present from the start: filling a fresh buffer of the heap
// takes a page fault for each of its pages (256 for a buffer of 1 MiB), and a fault costs far
// more than the page's share of one mapping made present at once.
class TPresentBuffer
{
public:
    explicit TPresentBuffer(size_t size)
        : m_size(size), m_data(::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0))
    {
    }
    ~TPresentBuffer()
    {
        if (m_data != MAP_FAILED)
            ::munmap(m_data, m_size);
    }
    TPresentBuffer(const TPresentBuffer&) = delete;
    TPresentBuffer& operator=(const TPresentBuffer&) = delete;

    // nullptr when the memory could not be had.
    [[nodiscard]] char* Data() const
    {
        return m_data == MAP_FAILED ? nullptr : static_cast<char*>(m_data);
    }

private:
    size_t m_size;
    void* m_data;
};

// The buffer of the calling thread for moving bytes; nullptr when it could not be had.
char* threadBuffer()
{
    thread_local const TPresentBuffer buffer{size_t(BufferSize)};
    return buffer.Data();
}

bool writeAt(int handle, const char* data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(handle, data, size_t(length), off_t(offset));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
        offset += written;
    }
    return true;
}

bool writeAt(int handle, const QByteArray& bytes, qint64 offset)
{
    return writeAt(handle, bytes.constData(), bytes.size(), offset);
}

// The archive being written.
struct TArchiveOut
{
    int handle = -1;
};

// Bytes of an entry written before their way to the disk is started.
constexpr qint64 WriteBackStep = 4 << 20;

// Writes an entry's data in order from `at` on. Each step starts on its way to the disk as it
// goes, so that the flush before the archive takes its name finds most of it written already.
class TDataWriter
{
public:
    TDataWriter(const TArchiveOut& archive, qint64 at) : m_archive(archive), m_at(at), m_started(at)
    {
    }

    bool Write(const char* data, qint64 length)
    {
        if (!writeAt(m_archive.handle, data, length, m_at))
            return false;
        m_at += length;
        if (m_at - m_started >= WriteBackStep) {
            ::sync_file_range(m_archive.handle, m_started, m_at - m_started, SYNC_FILE_RANGE_WRITE);
            m_started = m_at;
        }
        return true;
    }

private:
    const TArchiveOut& m_archive;
    qint64 m_at;
    qint64 m_started;
};

// Reads `length` bytes from the start of `in`, hands each block to `take`; false when the
// file ends early or a read or `take` fails.
bool readBlocks(int in, qint64 length, const std::function<bool(const char*, qint64)>& take)
{
    char* buffer = threadBuffer();
    if (!buffer)
        return false;
    qint64 at = 0;
    while (at < length) {
        const ssize_t read =
            ::pread(in, buffer, size_t(std::min(BufferSize, length - at)), off_t(at));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0 || !take(buffer, read))
            return false;
        at += read;
    }
    return true;
}

// Every write into the archive takes the lock of its one file, so the writers take turns at it
// while each reads and checksums its next block; with two, both were often reading at once and
// the lock stood idle. Four keep it busy (the tool's backup of 200 MB in 8 databases: a median
// 7 ms sooner than with two over 60 runs; eight gained nothing more).
constexpr int ArchiveWriters = 4;
// Opening a database takes SQLite's process-wide locks for much of its work (the list of open
// files and their shared memory, its allocator), so openings on every core mostly wait for each
// other and the first entry is ready late. Two openers, taking the entries in order, keep ahead
// of the writers (an entry is written in milliseconds, opened in one or two).
constexpr int ArchivePreparers = 2;

// One entry of the archive: measured (a plain file deflated aside, where that pays) before the
// archive's layout is fixed, then written at its place.
struct TArchiveItem
{
    TZipRecord record;
    QString file;                 // a plain file to read
    TDatabaseEntry* db = nullptr; // or the copy of a database
    TScratchMade scratchMade;     // where a plain file is deflated
    bool packed = false;          // the data is a one-entry archive around the database
    bool deflate = false;         // plain files only: a keyed database's pages never deflate
    QString deflated;             // the deflated data, waiting in the scratch folder
    qint64 dataSize = 0;
    QString error;

    [[nodiscard]] QString Source() const { return db ? db->Source() : file; }

    // The one-entry archive around the database, but for its checksum.
    [[nodiscard]] TZipRecord Inner() const
    {
        TZipRecord inner;
        inner.name = QFileInfo(db->entry->path).fileName().toUtf8();
        inner.size = inner.compressedSize = quint64(dataSize);
        inner.modified = QFileInfo(Source()).lastModified();
        return inner;
    }

    bool failed(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    QString unreadable() const
    {
        return db ? QStringLiteral("数据库[%1]备份失败：无法读取").arg(db->entry->path)
                  : QStringLiteral("无法读取[%1]").arg(file);
    }

    // Measures the entry; deflates it into `scratch` when that pays.
    bool Measure(const QString& scratch)
    {
        const QFileInfo source(Source());
        if (!source.isFile())
            return failed(unreadable());
        dataSize = source.size();
        record.modified = QFileInfo(db ? db->entry->path : file).lastModified();
        record.size = record.compressedSize = quint64(dataSize);
        if (packed) {
            const TZipRecord inner = Inner();
            record.size = record.compressedSize =
                quint64(inner.LocalHeaderSize() + dataSize +
                        ZipDirectory({inner}, inner.LocalHeaderSize() + dataSize).size());
        }
        if (!deflate)
            return true;
        if (!scratchMade.get())
            return failed(QStringLiteral("无法写入[%1]").arg(scratch));
        deflated = scratch;
        return Deflate();
    }

    // A plain file's data in order, block by block.
    bool ReadData(const std::function<bool(const char*, qint64)>& take)
    {
        const TReadFile in(file);
        if (!in.IsOpen())
            return failed(unreadable());
        return readBlocks(in.Handle(), dataSize, take) || failed(interrupted());
    }

    QString interrupted() const
    {
        return db ? QStringLiteral("数据库[%1]备份失败：读取中断").arg(db->entry->path)
                  : QStringLiteral("无法读取[%1]").arg(file);
    }

    // Deflates the data into the file `deflated`; stores it after all when that gains nothing.
    bool Deflate()
    {
        QFile out(deflated);
        z_stream stream{};
        if (!out.open(QIODevice::WriteOnly) ||
            deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return failed(QStringLiteral("无法写入[%1]").arg(deflated));
        std::vector<Bytef> packedBlock(deflateBound(&stream, uLong(BufferSize)));
        quint32 crc = 0;
        const auto pump = [&](const char* data, qint64 length, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            stream.avail_in = uInt(length);
            int status = Z_OK;
            do {
                stream.next_out = packedBlock.data();
                stream.avail_out = uInt(packedBlock.size());
                status = ::deflate(&stream, flush);
                const qint64 produced = qint64(packedBlock.size() - stream.avail_out);
                if (status == Z_STREAM_ERROR ||
                    out.write(reinterpret_cast<const char*>(packedBlock.data()), produced) !=
                        produced)
                    return false;
            } while (flush == Z_FINISH ? status != Z_STREAM_END
                                       : stream.avail_out == 0 || stream.avail_in > 0);
            return true;
        };
        bool ok = ReadData([&](const char* data, qint64 length) {
            crc = KVZip::Crc32(crc, data, length);
            return pump(data, length, Z_NO_FLUSH) ||
                   failed(QStringLiteral("无法写入[%1]").arg(deflated));
        });
        ok = ok &&
             (pump(nullptr, 0, Z_FINISH) || failed(QStringLiteral("无法写入[%1]").arg(deflated)));
        deflateEnd(&stream);
        out.close();
        if (!ok)
            return false;
        if (quint64(out.size()) >= record.size) {
            QFile::remove(deflated);
            deflated.clear();
            deflate = false;
            return true;
        }
        record.method = TZipRecord::Deflated;
        record.crc = crc;
        record.compressedSize = quint64(out.size());
        return true;
    }

    // Writes the local header and the data at the record's offset.
    bool Write(const TArchiveOut& archive)
    {
        const qint64 at = qint64(record.offset) + record.LocalHeaderSize();
        bool ok = deflate ? copyDeflated(archive, at) : copyStored(archive, at);
        if (deflate)
            QFile::remove(deflated);
        return ok && (writeAt(archive.handle, record.LocalHeader(), qint64(record.offset)) ||
                      failed(QStringLiteral("无法写入压缩包")));
    }

private:
    bool copyDeflated(const TArchiveOut& archive, qint64 at)
    {
        const TReadFile in(deflated);
        TDataWriter out(archive, at);
        return (in.IsOpen() && readBlocks(in.Handle(), qint64(record.compressedSize),
                                          [&out](const char* data, qint64 length) {
                                              return out.Write(data, length);
                                          })) ||
               failed(QStringLiteral("无法写入压缩包"));
    }

    // The stored data is read once: its checksum (and the inner archive's) as it is copied.
    bool copyStored(const TArchiveOut& archive, qint64 at)
    {
        const TReadFile in(Source());
        if (!in.IsOpen())
            return failed(unreadable());
        TZipRecord inner;
        QByteArray head;
        if (packed) {
            inner = Inner();
            head = inner.LocalHeader();
        }
        const qint64 dataAt = at + head.size();
        quint32 crc = 0;
        TDataWriter out(archive, dataAt);
        if (!readBlocks(in.Handle(), dataSize, [&](const char* data, qint64 length) {
                crc = KVZip::Crc32(crc, data, length);
                return out.Write(data, length);
            }))
            return failed(interrupted());
        record.crc = crc;
        if (!packed)
            return true;
        inner.crc = crc;
        head = inner.LocalHeader();
        const QByteArray tail = ZipDirectory({inner}, head.size() + dataSize);
        record.crc = quint32(crc32_combine(
            crc32_combine(KVZip::Crc32(0, head.constData(), head.size()), crc, dataSize),
            KVZip::Crc32(0, tail.constData(), tail.size()), tail.size()));
        return (writeAt(archive.handle, head, at) &&
                writeAt(archive.handle, tail, dataAt + dataSize)) ||
               failed(QStringLiteral("无法写入压缩包"));
    }
};

// Entries are made ready by the openers; each writer takes the next entry in order once it and
// every entry before it are ready, as its place follows from their sizes.
class TReadyInOrder
{
public:
    explicit TReadyInOrder(int count) : m_ready(size_t(count), false) {}

    // Entry `index` is ready, or has failed (and with it the archive).
    void Set(int index, bool ok)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ready[size_t(index)] = true;
            m_failed = m_failed || !ok;
            while (m_through < int(m_ready.size()) && m_ready[size_t(m_through)])
                ++m_through;
        }
        m_changed.notify_all();
    }

    // The archive has failed before any entry was written.
    void Fail()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_failed = true;
        }
        m_changed.notify_all();
    }

    [[nodiscard]] bool Failed()
    {
        const std::lock_guard lock(m_mutex);
        return m_failed;
    }

    // Waits until every entry up to `index` is ready; false once any entry has failed.
    bool WaitThrough(int index)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_through > index; });
        return !m_failed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_ready;
    int m_through = 0; // entries ready from the first on
    bool m_failed = false;
};

// One entry with the items it is written as: a database as its keyed copy, any other file
// (an unkeyed database among them, with its companions) as it lies.
struct TEntryWork
{
    TDatabaseEntry db;
    std::vector<TArchiveItem> items;

    // Copies and measures the entry; `index` names its scratch files.
    bool MakeReady(const QString& scratch, int index)
    {
        const QString folder = QDir(scratch).filePath(QStringLiteral("db%1").arg(index));
        if (db.entry->database)
            db.Prepare(folder + u'/');
        if (!db.error.isEmpty())
            return false;
        const TBackupArchive::Entry& entry = *db.entry;
        const auto addFile = [this](const QString& name, const QString& file) {
            TArchiveItem item;
            item.record.name = name.toUtf8();
            item.file = file;
            item.scratchMade = db.scratchMade;
            item.deflate = KVZip::WorthDeflating(file);
            items.push_back(item);
        };
        if (!entry.database || db.asFile) {
            addFile(entry.name, entry.path);
            for (const char* companion : {"-wal", "-shm"})
                if (db.asFile && QFileInfo::exists(entry.path + QLatin1String(companion)))
                    addFile(entry.name + QLatin1String(companion),
                            entry.path + QLatin1String(companion));
        } else {
            TArchiveItem item;
            item.record.name = entry.name.toUtf8();
            item.db = &db;
            item.packed = entry.packed;
            items.push_back(item);
        }
        bool ok = true;
        for (size_t k = 0; k < items.size(); ++k) {
            const QString name = QStringLiteral("%1_%2").arg(index).arg(k);
            ok = items[k].Measure(QDir(scratch).filePath(QStringLiteral("deflated") + name)) && ok;
        }
        return ok;
    }

    [[nodiscard]] quint64 Size() const
    {
        quint64 size = 0;
        for (const TArchiveItem& item : items)
            size += quint64(item.record.LocalHeaderSize()) + item.record.compressedSize;
        return size;
    }

    // Writes the items side by side from `offset` on.
    bool Write(const TArchiveOut& archive, quint64 offset)
    {
        // The entry's blocks are not taken ahead (fallocate): the archive is flushed before it
        // takes its name, and blocks taken ahead are marked written only as the flush writes
        // them, which costs the flush more than it saves the writers.
        bool ok = true;
        for (TArchiveItem& item : items) {
            item.record.offset = offset;
            offset += quint64(item.record.LocalHeaderSize()) + item.record.compressedSize;
            ok = ok && item.Write(archive);
        }
        return ok;
    }
};

// Where entry `index` begins: after every entry before it, all of them measured.
quint64 startOf(const std::vector<TEntryWork>& entries, int index)
{
    quint64 offset = 0;
    for (int i = 0; i < index; ++i)
        offset += entries[size_t(i)].Size();
    return offset;
}

QString firstError(const std::vector<TEntryWork>& entries)
{
    for (const TEntryWork& entry : entries) {
        if (!entry.db.error.isEmpty())
            return entry.db.error;
        for (const TArchiveItem& item : entry.items)
            if (!item.error.isEmpty())
                return item.error;
    }
    return QString();
}

} // namespace

void TBackupArchive::AddFile(const QString& entry, const QString& file)
{
    m_entries.append({entry, file, false, false, Unkeyed::Fail});
}

void TBackupArchive::AddDatabase(const QString& entry, const QString& database, bool packed,
                                 Unkeyed unkeyed)
{
    m_entries.append({entry, database, true, packed, unkeyed});
}

QString TBackupArchive::PartialFile(const QString& archive)
{
    return archive + QStringLiteral(".~zip");
}

bool TBackupArchive::Write(const QString& archive, const QString& scratch, QString& error,
                           const Progress& progress)
{
    if (m_entries.isEmpty()) {
        error = QStringLiteral("没有要压缩的文件[%1]").arg(archive);
        return false;
    }
    std::vector<TEntryWork> entries(size_t(m_entries.size()));
    TDatabaseFileKeys keys;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        TDatabaseEntry& db = entries[size_t(i)].db;
        db.entry = &m_entries[i];
        if (db.entry->database)
            db.keys = keys.For(db.entry->path, &db.error);
    }
    const QString partial = PartialFile(archive);
    std::promise<bool> scratchMaking;
    const TScratchMade scratchReady = scratchMaking.get_future().share();
    for (TEntryWork& entry : entries)
        entry.db.scratchMade = scratchReady;

    // The openers make the entries ready (copied, measured) in order while the writers
    // write those ready: the first bytes go in while later databases still open. They begin at
    // once, as opening a keyed database (which derives its key) needs no file of this run, while
    // this thread records the run's work and makes it.
    const int total = int(entries.size());
    TReadyInOrder ready(total);
    std::atomic<int> written{0};
    int reported = 0;
    const auto report = [&] {
        for (const int done = written; progress && reported < done;)
            progress(++reported, total);
    };
    TArchiveOut out;
    {
        const std::jthread preparers([&] {
            KVParallel::ForEachOnAllCores(
                total,
                [&](int i, bool) {
                    ready.Set(i, !ready.Failed() && entries[size_t(i)].MakeReady(scratch, i));
                },
                ArchivePreparers);
        });
        // Recorded before either is made (as large as the data, the archive in particular): the
        // next start removes them when this run is killed. One record, flushed once.
        KVRuntime::RecordWorkFolders({scratch, partial});
        const bool scratchMade = QDir().mkpath(scratch);
        scratchMaking.set_value(scratchMade);
        QFile::remove(partial);
        out = {scratchMade ? ::open(QFile::encodeName(partial).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                           : -1};
        if (out.handle < 0) {
            error = QStringLiteral("无法创建[%1]").arg(scratchMade ? partial : scratch);
            ready.Fail();
        } else {
            // The calling thread reports progress after each entry it wrote.
            KVParallel::ForEachOnAllCores(
                total,
                [&](int i, bool caller) {
                    if (!ready.WaitThrough(i))
                        return;
                    if (entries[size_t(i)].Write(out, startOf(entries, i)))
                        ++written;
                    else
                        ready.Set(i, false);
                    if (caller)
                        report();
                },
                ArchiveWriters);
        }
    }
    if (out.handle < 0) {
        KVRuntime::ReleaseWorkFolder(partial);
        KVRuntime::ReleaseWorkFolder(scratch);
        return false;
    }
    KVRuntime::CrashPoint(QStringLiteral("archive-entries"));
    error = firstError(entries);
    const quint64 end = startOf(entries, total);
    QList<TZipRecord> records;
    for (const TEntryWork& entry : entries)
        for (const TArchiveItem& item : entry.items)
            records.append(item.record);
    if (error.isEmpty() && !writeAt(out.handle, ZipDirectory(records, end), qint64(end)))
        error = QStringLiteral("无法写入[%1]").arg(partial);
    if (::close(out.handle) != 0 && error.isEmpty())
        error = QStringLiteral("无法写入[%1]").arg(partial);
    KVRuntime::ReleaseWorkFolder(scratch);
    if (error.isEmpty()) {
        report();
        KVRuntime::CrashPoint(QStringLiteral("archive-written"));
        // Whole on disk before it takes its name, its folder flushed after: a power cut leaves
        // the earlier state or the whole archive, never one cut short under its name.
        if (KVRuntime::PlaceWorkFile(partial, archive)) {
            KVRuntime::CrashPoint(QStringLiteral("archive-placed"));
            return true;
        }
        error = QStringLiteral("无法写入[%1]").arg(archive);
        return false;
    }
    KVRuntime::ReleaseWorkFolder(partial);
    return false;
}

} // namespace DataMgr
