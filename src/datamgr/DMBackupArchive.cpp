#include "datamgr/DMBackupArchive.h"

#include "datamgr/DMAccountStore.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVDatabaseCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <zip.h>
#include <zlib.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgr {
namespace {

constexpr int BusyMilliseconds = 10000;

// A live keyed database held open for its backup. A read of it pins what the database file
// holds: in rollback-journal mode the read's shared lock keeps writers from committing; in WAL
// mode a read that began with an empty -wal file reads the database file alone, and no
// checkpoint writes into that file until the read ends, while writers go on into the -wal file.
class TLiveDatabase
{
public:
    explicit TLiveDatabase(const QString& file) : m_file(file) {}
    ~TLiveDatabase() { sqlite3_close_v2(m_db); }
    TLiveDatabase(const TLiveDatabase&) = delete;
    TLiveDatabase& operator=(const TLiveDatabase&) = delete;

    // Opens it with its key and reads its schema, which proves the key (and derives it once,
    // here, on whichever core runs this).
    bool Open(QString& error)
    {
        const QByteArray key = DatabaseFileKey(m_file, &error);
        if (key.isEmpty())
            return false;
        // Writable: a reader must be able to roll back a hot journal.
        const bool opened = sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db,
                                            SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                            sqlite3_key(m_db, key.constData(), int(key.size())) == SQLITE_OK;
        sqlite3_busy_timeout(m_db, BusyMilliseconds);
        return (opened && readSchema()) || failed(error);
    }

    // Folds the -wal file into the database when no reader needs it, without waiting.
    void TryFoldWal()
    {
        sqlite3_busy_timeout(m_db, 0);
        sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(m_db, BusyMilliseconds);
    }

    [[nodiscard]] bool WalIsEmpty() const
    {
        return QFileInfo(m_file + QStringLiteral("-wal")).size() == 0;
    }

    // Begins a read that pins the database file: true while the file alone holds the state
    // read, until EndRead(); false, with the read ended, when the -wal file holds part of it.
    bool BeginFileRead(QString& error)
    {
        if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK || !readSchema()) {
            failed(error);
            EndRead();
            return false;
        }
        if (WalIsEmpty())
            return true;
        EndRead();
        return false;
    }

    void EndRead() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    bool readSchema()
    {
        return sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    }

    bool failed(QString& error) const
    {
        error = QStringLiteral("数据库[%1]备份失败：%2")
                    .arg(m_file, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
        return false;
    }

    QString m_file;
    sqlite3* m_db = nullptr;
};

void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// The MS-DOS date (high half) and time (low half) of a moment.
quint32 dosDateTime(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (date.year() < 1980)
        return (1u << 21) | (1u << 16);
    return quint32((date.year() - 1980) << 25 | date.month() << 21 | date.day() << 16 |
                   time.hour() << 11 | time.minute() << 5 | time.second() / 2);
}

// The CRC-32 of a file, read to its end; false when it cannot be read whole.
bool fileChecksum(const QString& path, quint32& crc)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    crc = quint32(crc32(0, nullptr, 0));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = in.read(buffer.data(), buffer.size())) > 0)
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(read)));
    return read == 0;
}

// The bytes of a one-entry archive around a file, but for the file's own bytes between them:
// the entry is stored.
struct TPackedLayout
{
    static constexpr quint16 Flags = 0x0800; // UTF-8 name
    static constexpr qint64 Limit = 0xfffffffeLL;

    TPackedLayout(const QString& name, qint64 size, const QDateTime& modified, quint32 crc)
    {
        const QByteArray utf8 = name.toUtf8();
        const quint32 stamp = dosDateTime(modified);
        const auto common = [&](QByteArray& out) {
            put16(out, 20); // version needed
            put16(out, Flags);
            put16(out, 0); // stored
            put32(out, stamp);
            put32(out, crc);
            put32(out, quint32(size));
            put32(out, quint32(size));
            put16(out, quint16(utf8.size()));
            put16(out, 0); // no extra field
        };
        put32(head, 0x04034b50);
        common(head);
        head += utf8;
        QByteArray central;
        put32(central, 0x02014b50);
        put16(central, 0x031e); // made on Unix, format 3.0
        common(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, quint32(0100600) << 16);
        put32(central, 0); // the entry's offset
        central += utf8;
        tail = central;
        put32(tail, 0x06054b50);
        put16(tail, 0);
        put16(tail, 0);
        put16(tail, 1);
        put16(tail, 1);
        put32(tail, quint32(central.size()));
        put32(tail, quint32(head.size() + size));
        put16(tail, 0);
    }

    QByteArray head;
    QByteArray tail;
};

// One database entry: opened and checked before the archive is written, read when the archive
// writes it.
struct TDatabaseEntry
{
    const TBackupArchive::Entry* entry = nullptr;
    std::unique_ptr<TLiveDatabase> live;
    QString scratch;     // a copy of the database, when its -wal file was busy
    QString plainFile;   // what goes in as a plain file instead of the database's stream
    bool asFile = false; // unkeyed, added as it lies with its companions
    bool deflate = false;
    QString error;

    [[nodiscard]] QString Source() const { return scratch.isEmpty() ? entry->path : scratch; }

    // A consistent copy of the database into the scratch folder.
    bool CopyToScratch(const QString& folder, QString& why)
    {
        const QString copy = folder + QFileInfo(entry->path).fileName();
        if (!QDir().mkpath(folder) ||
            !KVRuntime::SnapshotDatabase(entry->path, copy, why,
                                         KVRuntime::SnapshotDurability::Scratch,
                                         DatabaseFileKey(entry->path)))
            return false;
        scratch = copy;
        return true;
    }

    void Prepare(const QString& folder)
    {
        live = std::make_unique<TLiveDatabase>(entry->path);
        if (!live->Open(error)) {
            live.reset();
            if (entry->unkeyed == TBackupArchive::Unkeyed::AsFile) {
                asFile = true;
                plainFile = entry->path;
                error.clear();
            }
            return;
        }
        deflate = KVZip::WorthDeflating(entry->path);
        live->TryFoldWal();
        // A database a writer keeps busy in its -wal file is copied now, on this core.
        if (!live->WalIsEmpty() && CopyToScratch(folder, error))
            live.reset();
        // A packed database too large for the plain layout is packed here, with Zip64.
        if (error.isEmpty() && entry->packed &&
            QFileInfo(entry->path).size() > TPackedLayout::Limit &&
            (!scratch.isEmpty() || CopyToScratch(folder, error))) {
            live.reset();
            const QString dat = folder + QFileInfo(entry->name).fileName();
            if (KVZip::ZipFiles({scratch}, dat, KVZip::ZipMethod::Deflate, error))
                plainFile = dat;
        }
    }
};

// What the archive reads of one database entry while it writes it.
struct TDatabaseStream
{
    TDatabaseEntry* db = nullptr;
    QString folder;
    QString* failure = nullptr;
    std::function<void()> written;
    std::FILE* in = nullptr;
    bool held = false;    // pinned (or copied aside) and measured
    bool reading = false; // the live database's read is held
    std::optional<TPackedLayout> packed;
    qint64 position = 0; // within head + data + tail
    qint64 dataSize = 0;
    zip_error_t error{};

    bool fail(int code, const QString& why)
    {
        zip_error_set(&error, code, errno);
        if (failure->isEmpty())
            *failure = why;
        return false;
    }

    // Pins the database (or copies it aside when its -wal file is busy) and measures it.
    bool hold()
    {
        if (held)
            return true;
        QString why;
        if (db->live) {
            if (db->live->BeginFileRead(why))
                reading = true;
            else if (!why.isEmpty() || !db->CopyToScratch(folder, why))
                return fail(ZIP_ER_READ, why);
        }
        const QFileInfo source(db->Source());
        dataSize = source.size();
        if (db->entry->packed) {
            // The inner entry's checksum leads its data: the pinned file is read for it first.
            quint32 crc = 0;
            if (dataSize > TPackedLayout::Limit || !fileChecksum(source.filePath(), crc))
                return fail(ZIP_ER_READ,
                            QStringLiteral("数据库[%1]备份失败：无法读取").arg(db->entry->path));
            packed.emplace(QFileInfo(db->entry->path).fileName(), dataSize, source.lastModified(),
                           crc);
        }
        held = true;
        return true;
    }

    bool open()
    {
        if (!hold())
            return false;
        in = std::fopen(QFile::encodeName(db->Source()).constData(), "rb");
        if (!in)
            return fail(ZIP_ER_OPEN,
                        QStringLiteral("数据库[%1]备份失败：无法读取").arg(db->Source()));
        position = 0;
        return true;
    }

    [[nodiscard]] qint64 size() const
    {
        return packed ? packed->head.size() + dataSize + packed->tail.size() : dataSize;
    }

    zip_int64_t read(char* out, qint64 length)
    {
        const QByteArray head = packed ? packed->head : QByteArray();
        const qint64 headSize = head.size();
        qint64 done = 0;
        if (position < headSize) {
            done = std::min(length, headSize - position);
            std::memcpy(out, head.constData() + position, size_t(done));
        } else if (position < headSize + dataSize) {
            const qint64 wanted = std::min(length, headSize + dataSize - position);
            done = qint64(std::fread(out, 1, size_t(wanted), in));
            if (done < wanted) {
                fail(ZIP_ER_READ,
                     QStringLiteral("数据库[%1]备份失败：读取中断").arg(db->entry->path));
                return -1;
            }
        } else if (packed) {
            const qint64 at = position - headSize - dataSize;
            done = std::min(length, qint64(packed->tail.size()) - at);
            std::memcpy(out, packed->tail.constData() + at, size_t(done));
        }
        position += done;
        return zip_int64_t(done);
    }

    void close()
    {
        if (in)
            std::fclose(in);
        in = nullptr;
        if (reading)
            db->live->EndRead();
        reading = false;
        written();
    }
};

zip_int64_t databaseStreamCommand(void* state, void* data, zip_uint64_t length,
                                  zip_source_cmd_t command)
{
    auto* stream = static_cast<TDatabaseStream*>(state);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t))
            return -1;
        if (!stream->hold())
            return -1;
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = zip_uint64_t(stream->size());
        stat->mtime = time_t(QFileInfo(stream->db->entry->path).lastModified().toSecsSinceEpoch());
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        return stream->open() ? 0 : -1;
    case ZIP_SOURCE_READ:
        return stream->read(static_cast<char*>(data), qint64(length));
    case ZIP_SOURCE_CLOSE:
        stream->close();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&stream->error, data, length);
    case ZIP_SOURCE_FREE:
        if (stream->in)
            std::fclose(stream->in);
        if (stream->reading)
            stream->db->live->EndRead();
        zip_error_fini(&stream->error);
        delete stream;
        return 0;
    default:
        zip_error_set(&stream->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString zipError(zip_t* zip)
{
    return QString::fromUtf8(zip_strerror(zip));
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

bool TBackupArchive::Write(const QString& archive, const QString& scratch, QString& error,
                           const Progress& progress)
{
    if (m_entries.isEmpty()) {
        error = QStringLiteral("没有要压缩的文件[%1]").arg(archive);
        return false;
    }
    std::vector<TDatabaseEntry> databases(size_t(m_entries.size()));
    std::vector<int> order;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        databases[size_t(i)].entry = &m_entries[i];
        if (m_entries[i].database)
            order.push_back(int(i));
    }
    const QString folder = QDir(scratch).filePath(QStringLiteral("db%1/"));
    // A pool of its own: a caller that runs on the global pool does not wait for itself.
    QThreadPool pool;
    QtConcurrent::blockingMap(&pool, order,
                              [&](int i) { databases[size_t(i)].Prepare(folder.arg(i)); });
    for (const int i : order)
        if (!databases[size_t(i)].error.isEmpty()) {
            error = databases[size_t(i)].error;
            return false;
        }

    const QString partial = archive + QStringLiteral(".~zip");
    QFile::remove(partial);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!zip) {
        error = QStringLiteral("无法创建[%1]").arg(partial);
        return false;
    }
    QString failure;
    int done = 0;
    const int total = int(m_entries.size());
    const auto written = [&] {
        if (progress)
            progress(++done, total);
    };
    const auto add = [&](const QString& name, zip_source_t* source, bool deflate) {
        const zip_int64_t index =
            source ? zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 && source)
            zip_source_free(source);
        return index >= 0 && zip_set_file_compression(zip, zip_uint64_t(index),
                                                      deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                                      deflate ? 6 : 0) == 0;
    };
    const auto addFile = [&](const QString& name, const QString& file) {
        return add(name, zip_source_file(zip, QFile::encodeName(file).constData(), 0, 0),
                   KVZip::WorthDeflating(file));
    };
    bool added = true;
    for (size_t i = 0; added && i < databases.size(); ++i) {
        TDatabaseEntry& db = databases[i];
        const Entry& entry = *db.entry;
        if (!entry.database || !db.plainFile.isEmpty()) {
            added = addFile(entry.name, entry.database ? db.plainFile : entry.path);
            for (const char* companion : {"-wal", "-shm"})
                if (added && db.asFile && QFileInfo::exists(entry.path + QLatin1String(companion)))
                    added = addFile(entry.name + QLatin1String(companion),
                                    entry.path + QLatin1String(companion));
            if (added)
                written(); // plain files are counted as they are added
            continue;
        }
        auto* stream = new TDatabaseStream;
        stream->db = &db;
        stream->folder = folder.arg(i);
        stream->failure = &failure;
        stream->written = written;
        zip_error_init(&stream->error);
        zip_source_t* source = zip_source_function(zip, databaseStreamCommand, stream);
        if (!source) {
            zip_error_fini(&stream->error);
            delete stream;
        }
        added = add(entry.name, source, db.deflate);
    }
    if (!added) {
        error = zipError(zip);
        zip_discard(zip);
        QFile::remove(partial);
        return false;
    }
    if (zip_close(zip) != 0) {
        error = failure.isEmpty() ? zipError(zip) : failure;
        zip_discard(zip);
        QFile::remove(partial);
        return false;
    }
    QFile::remove(archive);
    if (!QFile::rename(partial, archive)) {
        error = QStringLiteral("无法写入[%1]").arg(archive);
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace DataMgr
