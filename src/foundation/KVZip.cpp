#include "foundation/KVZip.h"

#include "foundation/KVZipLayout.h"

#include "core/AllCores.h"
#include "runtime/KVStagedReplace.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <QDateTime>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <zip.h>
#include <zlib.h>

namespace KVZip {
namespace {

struct ZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

QString openError(int code)
{
    zip_error_t failure;
    zip_error_init_with_code(&failure, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&failure));
    zip_error_fini(&failure);
    return text;
}

ZipHandle openArchive(const QString& archive, int flags, QString& error)
{
    int code = 0;
    ZipHandle zip(zip_open(QFile::encodeName(archive).constData(), flags, &code));
    if (!zip)
        error = QStringLiteral("无法打开[%1]：%2").arg(archive, openError(code));
    return zip;
}

bool isLinkEntry(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Whether the entry was packed on unix from a file its owner could run.
bool isExecutableEntry(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISREG(attributes >> 16) && (attributes >> 16) & S_IXUSR;
}

// The bytes free where `folder` is or would be made.
qint64 freeBytesFor(const QString& folder)
{
    QFileInfo existing(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!existing.exists() && !existing.isRoot())
        existing.setFile(existing.absolutePath());
    return QStorageInfo(existing.absoluteFilePath()).bytesAvailable();
}

// Where an archive's bytes lie: a file, or the data of a stored entry of another archive that
// is read in place.
struct ArchiveBytes
{
    QString file;
    qint64 start = 0;
    qint64 length = -1; // to the end of the file
};

// The archive's layout read from its own bytes (`length` of them from `start` of `device`) and
// refused as ReadLayout refuses it, then matched entry by entry against what libzip reads of it:
// libzip unpacks only entries whose declared sizes this layout found backed by bytes of their own.
bool checkedLayout(zip_t* zip, const QString& archive, QIODevice& device, qint64 start,
                   qint64 length, QList<EntryLayout>& layout, QString& error)
{
    QString why;
    if (!ReadLayout(device, start, length, layout, why)) {
        error = QStringLiteral("压缩包[%1]不予解压：%2").arg(archive, why);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    bool same = count == layout.size();
    for (zip_int64_t i = 0; same && i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const EntryLayout& entry = layout[i];
        same = name && zip_stat_index(zip, zip_uint64_t(i), 0, &stat) == 0 &&
               (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) ==
                   (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE) &&
               entry.name == QByteArray(name) && stat.size == zip_uint64_t(entry.size) &&
               stat.comp_size == zip_uint64_t(entry.compressedSize);
    }
    if (!same)
        error = QStringLiteral("压缩包[%1]不予解压：其目录有多种读法").arg(archive);
    return same;
}

bool checkedLayout(zip_t* zip, const QString& archive, const ArchiveBytes& bytes,
                   QList<EntryLayout>& layout, QString& error)
{
    QFile file(bytes.file);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开[%1]：%2").arg(archive, file.errorString());
        return false;
    }
    const qint64 length = bytes.length < 0 ? file.size() - bytes.start : bytes.length;
    return checkedLayout(zip, archive, file, bytes.start, length, layout, error);
}

// Whether the entries (by index) may be unpacked into `folder`: the archive's layout checked
// (entries apart, each and all of them within the expansion bound on the bytes really there)
// and what the entries declare within the free space. Checked before anything is written; the
// writes themselves stop at each entry's declared size.
bool fitsWhenUnpacked(zip_t* zip, const QString& archive, const ArchiveBytes& bytes,
                      const QList<zip_uint64_t>& indexes, const QString& folder, QString& error)
{
    QList<EntryLayout> layout;
    if (!checkedLayout(zip, archive, bytes, layout, error))
        return false;
    qint64 declared = 0;
    for (const zip_uint64_t index : indexes)
        declared += layout[qsizetype(index)].size;
    const qint64 free = freeBytesFor(folder);
    if (declared > free) {
        error = QStringLiteral("磁盘空间不足：解压[%1]需要%2字节，[%3]只有%4字节可用")
                    .arg(archive)
                    .arg(declared)
                    .arg(folder)
                    .arg(free);
        return false;
    }
    return true;
}

QList<zip_uint64_t> indexesOf(const QList<QPair<zip_uint64_t, QString>>& entries)
{
    QList<zip_uint64_t> indexes;
    for (const auto& entry : entries)
        indexes.append(entry.first);
    return indexes;
}

// Bytes written before their write-back to the disk is started.
constexpr qint64 WriteBackStep = 4 << 20;

// Whether an unpacked file keeps the execute bit its entry was packed with.
enum class ExecuteBit { Dropped, Kept };

// Writes one entry beside its target and renames it over the target: a link of that name is
// replaced as a name, never written through. Written bytes start on their way to the disk as
// they go, so that a caller who flushes the file afterwards finds most of it there already.
bool extractEntry(zip_t* zip, zip_uint64_t index, const QString& target, QString& error,
                  ExecuteBit executeBit = ExecuteBit::Dropped)
{
    const QString partial = target + QStringLiteral(".~unzip");
    QFile::remove(partial);
    QFile out(partial);
    // Created as any new file is, under the user's file-creation mask.
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (executeBit == ExecuteBit::Kept && isExecutableEntry(zip, index))
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, mode)) {
        error = QStringLiteral("无法写入[%1]：%2").arg(partial, out.errorString());
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_file_t* in = zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
                         ? zip_fopen_index(zip, index, 0)
                         : nullptr;
    if (!in) {
        error = QString::fromUtf8(zip_strerror(zip));
        out.remove();
        return false;
    }
    // What the entry declares is all that was checked against the disk: it never writes more.
    const qint64 declared = qint64(std::min<zip_uint64_t>(stat.size, INT64_MAX));
    std::unique_ptr<char[]> buffer(new char[1 << 18]);
    zip_int64_t read = 0;
    bool ok = true;
    qint64 total = 0;
    qint64 startedTo = 0;
    while ((read = zip_fread(in, buffer.get(), 1 << 18)) > 0) {
        if (read > declared - total) {
            error = QStringLiteral("压缩包中的文件[%1]超过其声明的大小（%2字节），已停止解压")
                        .arg(QFileInfo(target).fileName())
                        .arg(declared);
            ok = false;
            break;
        }
        if (out.write(buffer.get(), read) != read) {
            error = out.errorString();
            ok = false;
            break;
        }
        total += read;
        if (total - startedTo >= WriteBackStep) {
            ::sync_file_range(out.handle(), startedTo, total - startedTo, SYNC_FILE_RANGE_WRITE);
            startedTo = total;
        }
    }
    if (ok && read < 0) {
        error = QString::fromUtf8(zip_error_strerror(zip_file_get_error(in)));
        ok = false;
    }
    zip_fclose(in);
    out.close();
    if (ok && ::rename(QFile::encodeName(partial).constData(),
                       QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("无法写入[%1]").arg(target);
        ok = false;
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

// Unpacks `entries` (index, target) on all cores, each worker with its own handle on the
// archive; `done` marks the entries written. `progress` is told on the calling thread, short of
// the end.
bool extractEntriesInParallel(const QString& archive,
                              const QList<QPair<zip_uint64_t, QString>>& entries,
                              std::vector<char>& done, QString& error,
                              const ZipProgressFn& progress = {},
                              ExecuteBit executeBit = ExecuteBit::Dropped)
{
    done.assign(size_t(entries.size()), 0);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::atomic<int> written{0};
    QString firstError;
    std::mutex errorLock;
    const auto work = [&](bool caller) {
        QString why;
        ZipHandle zip = openArchive(archive, ZIP_RDONLY, why);
        for (int i = next++; zip && !failed && i < entries.size(); i = next++) {
            if (!extractEntry(zip.get(), entries[i].first, entries[i].second, why, executeBit))
                break;
            done[size_t(i)] = 1;
            const int count = ++written;
            if (caller && progress && count < entries.size())
                progress(int(count * 100 / entries.size()));
        }
        if (!why.isEmpty()) {
            const std::lock_guard lock(errorLock);
            if (!failed.exchange(true))
                firstError = why;
        }
    };
    KVParallel::RunOnAllCores(int(entries.size()), work);
    if (failed)
        error = firstError;
    return !failed;
}

// A new archive under a temporary name, so that the real name only ever holds a whole one.
ZipHandle createPartial(const QString& partial, QString& error)
{
    QFile::remove(partial);
    int code = 0;
    ZipHandle zip(zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!zip)
        error = QStringLiteral("无法创建[%1]：%2").arg(partial, openError(code));
    return zip;
}

// Writes the archive and puts it in the place of an archive of its real name in one step.
bool commitPartial(ZipHandle zip, const QString& partial, const QString& archive, QString& error)
{
    if (zip_close(zip.get()) != 0) {
        error = QString::fromUtf8(zip_strerror(zip.get()));
        QFile::remove(partial);
        return false;
    }
    zip.release();
    if (!KVRuntime::PlaceWorkFile(partial, archive)) {
        error = QStringLiteral("无法写入[%1]").arg(archive);
        return false;
    }
    return true;
}

// A new archive of `files` under its temporary name; none when there are no files.
ZipHandle createPartialOf(const QStringList& files, const QString& archive, QString& error)
{
    if (files.isEmpty()) {
        error = QStringLiteral("没有要压缩的文件[%1]").arg(archive);
        return nullptr;
    }
    return createPartial(archive + QStringLiteral(".~zip"), error);
}

// Adds `source` as the entry `name`, refusing a second entry of one name (case ignored); a
// source not added is freed. The entry's index, or -1 with the error.
zip_int64_t zipAddUnique(zip_t* zip, QSet<QString>& names, const QString& name,
                         zip_source_t* source, QString& error)
{
    const bool twice = names.contains(name.toLower());
    names.insert(name.toLower());
    const zip_int64_t index =
        !twice && source ? zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8)
                         : -1;
    if (index >= 0)
        return index;
    if (source)
        zip_source_free(source);
    error = twice ? QStringLiteral("待压缩文件重名[%1]").arg(name)
                  : QString::fromUtf8(zip_strerror(zip));
    return -1;
}

// Whether a sample's bytes are spread as evenly as random ones (encrypted or compressed data):
// its order-0 entropy is within a hair of eight bits a byte. Deflate cannot shrink such data
// unless it repeats whole runs, which encrypted pages never do.
bool looksRandom(const QByteArray& sample)
{
    std::array<qint64, 256> counts{};
    for (const char byte : sample)
        ++counts[quint8(byte)];
    double bits = 0;
    const double total = double(sample.size());
    for (const qint64 count : counts)
        if (count > 0)
            bits -= double(count) / total * std::log2(double(count) / total);
    return sample.size() >= 4096 && bits > 7.9;
}

} // namespace

bool WorthDeflating(const QString& file)
{
    constexpr qint64 SampleSize = 64 * 1024;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return true; // the archive reports the unreadable file
    const qint64 size = in.size();
    QList<QByteArray> samples;
    for (const qint64 at : {qint64(0), size / 2, std::max<qint64>(0, size - SampleSize)}) {
        if (!in.seek(at))
            return true;
        samples << in.read(SampleSize);
        if (samples.last().isEmpty())
            return true;
    }
    if (std::all_of(samples.cbegin(), samples.cend(), looksRandom))
        return false;
    uLong plain = 0;
    uLong packed = 0;
    std::vector<Bytef> out(compressBound(SampleSize));
    for (const QByteArray& sample : std::as_const(samples)) {
        uLongf length = uLongf(out.size());
        if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(sample.constData()),
                      uLong(sample.size()), 1) != Z_OK)
            return true;
        plain += uLong(sample.size());
        packed += length;
    }
    return plain == 0 || packed < plain * 9 / 10;
}

quint32 Crc32(quint32 crc, const void* data, qint64 length)
{
    return quint32(libdeflate_crc32(crc, data, size_t(length)));
}

bool ZipFiles(const QStringList& files, const QString& archive, ZipMethod method, QString& error)
{
    ZipHandle zip = createPartialOf(files, archive, error);
    if (!zip)
        return false;
    QSet<QString> names;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            error = QStringLiteral("待压缩文件不存在[%1]").arg(file);
            return false;
        }
        const zip_int64_t index = zipAddUnique(
            zip.get(), names, info.fileName(),
            zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, 0), error);
        if (index < 0)
            return false;
        const bool store = method == ZipMethod::Store || !WorthDeflating(file);
        if (zip_set_file_compression(zip.get(), zip_uint64_t(index),
                                     store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 6) != 0) {
            error = QString::fromUtf8(zip_strerror(zip.get()));
            return false;
        }
    }
    return commitPartial(std::move(zip), archive + QStringLiteral(".~zip"), archive, error);
}

bool VerifyArchive(const QString& archive, const QString& entry, QString& error)
{
    ZipHandle zip = openArchive(archive, ZIP_RDONLY | ZIP_CHECKCONS, error);
    if (!zip)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_file_t* file = zip_stat(zip.get(), entry.toUtf8().constData(), 0, &stat) == 0
                           ? zip_fopen_index(zip.get(), stat.index, 0)
                           : nullptr;
    if (!file) {
        error = QString::fromUtf8(zip_strerror(zip.get()));
        return false;
    }
    // Reading to the end checks the entry's CRC.
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    zip_uint64_t total = 0;
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer.get(), 1 << 16)) > 0)
        total += zip_uint64_t(read);
    const bool whole = read == 0 && total == stat.size;
    if (!whole)
        error = QStringLiteral("压缩包[%1]校验失败：%2")
                    .arg(archive, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file))));
    zip_fclose(file);
    return whole;
}

bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\'))
        return false;
    if (name.size() >= 2 && name.at(1) == u':')
        return false;
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

namespace {

// The file entries of an opened archive as (index, bare name), every name checked before
// anything is written: false for an unsafe name, a link or two entries landing on one name.
bool zipCollectFileEntries(zip_t* zip, const QString& archive,
                           QList<QPair<zip_uint64_t, QString>>& entries, QString& error)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    QSet<QString> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        if (!IsSafeEntryName(name)) {
            error = QStringLiteral("压缩包[%1]含非法文件名[%2]").arg(archive, name);
            return false;
        }
        if (isLinkEntry(zip, zip_uint64_t(i))) {
            error = QStringLiteral("压缩包[%1]含链接[%2]").arg(archive, name);
            return false;
        }
        if (name.endsWith(u'/') || name.endsWith(u'\\'))
            continue;
        const QString bare = QString(name).replace(u'\\', u'/').section(u'/', -1);
        if (names.contains(bare.toLower())) {
            error = QStringLiteral("压缩包[%1]含重名文件[%2]").arg(archive, bare);
            return false;
        }
        names.insert(bare.toLower());
        entries.append({zip_uint64_t(i), bare});
    }
    return true;
}

// The index of the file entry whose bare name is `entry`, or -1 (error set).
zip_int64_t zipFindFileEntry(zip_t* zip, const QString& archive, const QString& entry,
                             QString& error)
{
    QList<QPair<zip_uint64_t, QString>> entries;
    if (!zipCollectFileEntries(zip, archive, entries, error))
        return -1;
    for (const auto& [index, bare] : entries)
        if (bare == entry)
            return zip_int64_t(index);
    error = QStringLiteral("压缩包[%1]中没有文件[%2]").arg(archive, entry);
    return -1;
}

// The archive opened for reading, with its file entries; null when either fails.
ZipHandle openWithFileEntries(const QString& archive, QList<QPair<zip_uint64_t, QString>>& entries,
                              QString& error)
{
    ZipHandle zip = openArchive(archive, ZIP_RDONLY, error);
    if (zip && !zipCollectFileEntries(zip.get(), archive, entries, error))
        zip.reset();
    return zip;
}

} // namespace

bool UnZipFile(const QString& archive, const QString& folder, QString& error, QStringList* written)
{
    QList<QPair<zip_uint64_t, QString>> entries;
    ZipHandle zip = openWithFileEntries(archive, entries, error);
    if (!zip)
        return false;
    if (!fitsWhenUnpacked(zip.get(), archive, {archive}, indexesOf(entries), folder, error))
        return false;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("创建目录失败 路径：[%1]").arg(folder);
        return false;
    }
    zip.reset();
    QList<QPair<zip_uint64_t, QString>> targets;
    for (const auto& [index, bare] : entries)
        targets.append({index, QDir(folder).filePath(bare)});
    std::vector<char> done;
    const bool ok = extractEntriesInParallel(archive, targets, done, error);
    if (written)
        for (int i = 0; i < targets.size(); ++i)
            if (done[size_t(i)])
                written->append(targets[i].second);
    return ok;
}

bool CheckArchive(const QString& archive, QString& error)
{
    ZipHandle zip = openArchive(archive, ZIP_RDONLY, error);
    QList<EntryLayout> layout;
    return zip && checkedLayout(zip.get(), archive, {archive}, layout, error);
}

bool CheckArchiveBytes(const QByteArray& bytes, const QString& name, QString& error)
{
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &failure);
    ZipHandle zip(source ? zip_open_from_source(source, ZIP_RDONLY, &failure) : nullptr);
    if (!zip) {
        error = QStringLiteral("无法打开[%1]：%2")
                    .arg(name, QString::fromUtf8(zip_error_strerror(&failure)));
        if (source)
            zip_source_free(source);
        zip_error_fini(&failure);
        return false;
    }
    zip_error_fini(&failure);
    QBuffer device;
    device.setData(bytes);
    QList<EntryLayout> layout;
    return device.open(QIODevice::ReadOnly) &&
           checkedLayout(zip.get(), name, device, 0, bytes.size(), layout, error);
}

bool ListFiles(const QString& archive, QList<ArchiveFile>& files, QString& error)
{
    QList<QPair<zip_uint64_t, QString>> entries;
    ZipHandle zip = openWithFileEntries(archive, entries, error);
    QList<EntryLayout> layout;
    if (!zip || !checkedLayout(zip.get(), archive, {archive}, layout, error))
        return false;
    files.clear();
    for (const auto& [index, bare] : entries)
        files.append({bare, layout[qsizetype(index)].compressedSize});
    return true;
}

bool UnZipEntry(const QString& archive, const QString& entry, const QString& target, QString& error)
{
    ZipHandle zip = openArchive(archive, ZIP_RDONLY, error);
    if (!zip)
        return false;
    const zip_int64_t index = zipFindFileEntry(zip.get(), archive, entry, error);
    return index >= 0 &&
           fitsWhenUnpacked(zip.get(), archive, {archive}, {zip_uint64_t(index)},
                            QFileInfo(target).absolutePath(), error) &&
           extractEntry(zip.get(), zip_uint64_t(index), target, error);
}

bool UnZipInner(const QString& archive, const QString& entry, const QString& folder, QString& error,
                QStringList* written)
{
    ZipHandle outer = openArchive(archive, ZIP_RDONLY, error);
    if (!outer)
        return false;
    const zip_int64_t index = zipFindFileEntry(outer.get(), archive, entry, error);
    if (index < 0)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(outer.get(), zip_uint64_t(index), 0, &stat) != 0) {
        error = QString::fromUtf8(zip_strerror(outer.get()));
        return false;
    }
    if (stat.comp_method != ZIP_CM_STORE || stat.encryption_method != ZIP_EM_NONE) {
        // A compressed inner archive cannot be read in place: it is unpacked beside its files.
        const QString copy = QDir(folder).filePath(entry + QStringLiteral(".~inner"));
        const bool ok = fitsWhenUnpacked(outer.get(), archive, {archive}, {zip_uint64_t(index)},
                                         folder, error) &&
                        QDir().mkpath(folder) &&
                        extractEntry(outer.get(), zip_uint64_t(index), copy, error) &&
                        UnZipFile(copy, folder, error, written);
        QFile::remove(copy);
        return ok;
    }
    // A stored entry is the inner archive byte for byte: it is read where it lies, and so is its
    // layout. The inner entries' own checksums cover what is unpacked.
    QList<EntryLayout> outerLayout;
    if (!checkedLayout(outer.get(), archive, {archive}, outerLayout, error))
        return false;
    const EntryLayout& stored = outerLayout[qsizetype(index)];
    zip_source_t* window =
        zip_source_zip(outer.get(), outer.get(), zip_uint64_t(index), ZIP_FL_COMPRESSED, 0, -1);
    zip_error_t failure;
    zip_error_init(&failure);
    ZipHandle inner(window ? zip_open_from_source(window, ZIP_RDONLY, &failure) : nullptr);
    if (!inner) {
        error = QStringLiteral("无法打开[%1]中的[%2]：%3")
                    .arg(archive, entry,
                         window ? QString::fromUtf8(zip_error_strerror(&failure))
                                : QString::fromUtf8(zip_strerror(outer.get())));
        zip_error_fini(&failure);
        if (window)
            zip_source_free(window);
        return false;
    }
    zip_error_fini(&failure);
    const QString name = archive + u'/' + entry;
    QList<QPair<zip_uint64_t, QString>> entries;
    if (!zipCollectFileEntries(inner.get(), name, entries, error) ||
        !fitsWhenUnpacked(inner.get(), name, {archive, stored.dataOffset, stored.compressedSize},
                          indexesOf(entries), folder, error))
        return false;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("创建目录失败 路径：[%1]").arg(folder);
        return false;
    }
    for (const auto& [innerIndex, bare] : entries) {
        const QString target = QDir(folder).filePath(bare);
        if (!extractEntry(inner.get(), innerIndex, target, error))
            return false;
        if (written)
            written->append(target);
    }
    return true;
}

} // namespace KVZip

namespace KVZip {
namespace {

void reportProgress(zip_t*, double done, void* state)
{
    const auto* progress = static_cast<const ZipProgressFn*>(state);
    if (progress && *progress)
        (*progress)(int(done * 100.0));
}

} // namespace

bool UnZipTree(const QString& archive, const QString& folder, QString& error,
               const ZipProgressFn& progress)
{
    ZipHandle zip = openArchive(archive, ZIP_RDONLY, error);
    if (!zip)
        return false;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    QList<QPair<zip_uint64_t, QString>> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(i), 0));
        if (!IsSafeEntryName(name) || isLinkEntry(zip.get(), zip_uint64_t(i))) {
            error = QStringLiteral("压缩包[%1]含非法文件[%2]").arg(archive, name);
            return false;
        }
        const QString relative = QString(name).replace(u'\\', u'/');
        if (!relative.endsWith(u'/'))
            entries.append({zip_uint64_t(i), relative});
    }
    if (entries.isEmpty()) {
        error = QStringLiteral("压缩包[%1]中没有文件").arg(archive);
        return false;
    }
    if (!fitsWhenUnpacked(zip.get(), archive, {archive}, indexesOf(entries), folder, error))
        return false;
    const QDir root(folder);
    QSet<QString> targets;
    for (auto& [index, relative] : entries) {
        const QString target = QDir::cleanPath(root.absoluteFilePath(relative));
        // Entries are unpacked side by side: two of them must not land on one file.
        if (!target.startsWith(QDir::cleanPath(root.absolutePath()) + u'/') ||
            targets.contains(target) || !QDir().mkpath(QFileInfo(target).absolutePath())) {
            error = QStringLiteral("无法写入[%1]").arg(target);
            return false;
        }
        targets.insert(target);
        relative = target;
    }
    zip.reset();
    std::vector<char> done;
    if (!extractEntriesInParallel(archive, entries, done, error, progress, ExecuteBit::Kept))
        return false;
    if (progress)
        progress(100);
    return true;
}

} // namespace KVZip
