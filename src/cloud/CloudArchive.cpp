/*
 * Packs files or byte streams into zip archives and reads single entries back through libzip. Both
 * readers have KVZip check the archive before libzip opens it, then share readEntry, which bounds
 * what an entry may expand to. A stream bound for an archive file is staged in a temporary folder
 * and handed to ZipNamedFiles; without an archive path the work stays in memory, and the caller's
 * stream is replaced only after success.
 */
#include "CloudArchive.h"

#include "foundation/KVZip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zip.h>

namespace Cloud {

namespace {

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text is copied before zip_error_fini, which releases the string that zip_error_strerror
    // returned.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

zip_t* openForReading(const QString& archive, QString& error)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!zip)
        error = QStringLiteral("解压文件出现异常: ") + archive + u' ' + zipErrorText(code);
    return zip;
}

} // namespace

bool ZipNamedFiles(const ArchiveEntries& entries, const QString& archive, bool keepExisting,
                   bool fastest, QString& error)
{
    const QString work = keepExisting ? archive : archive + QStringLiteral(".part");
    // A .part file left by an interrupted run must go first: ZIP_CREATE would open it and carry
    // its old entries into the new archive.
    if (!keepExisting)
        QFile::remove(work);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(work).constData(), ZIP_CREATE, &code);
    if (!zip) {
        error = QStringLiteral("压缩文件出现异常: ") + zipErrorText(code);
        return false;
    }
    for (const auto& [name, path] : entries) {
        const QByteArray entry = name.trimmed().toUtf8();
        // libzip reads the file only in zip_close, so every path in entries must stay readable
        // until then. The length -1 takes the file to its end.
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(path).constData(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(zip, entry.constData(), source,
                                                        ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            error = QStringLiteral("压缩文件出现异常: ") + path + u' ' +
                    QString::fromUtf8(zip_strerror(zip));
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // belongs to this function.
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            QFile::remove(work);
            return false;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 fastest ? 1 : 6);
    }
    // The compressing and writing happen here. A failed close leaves the archive open, so its
    // error text is read first and the handle is then discarded.
    if (zip_close(zip) != 0) {
        error = QStringLiteral("压缩文件出现异常: ") + QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        QFile::remove(work);
        return false;
    }
    if (!keepExisting) {
        // QFile::rename does not overwrite, so the old archive has to make way first.
        QFile::remove(archive);
        if (!QFile::rename(work, archive)) {
            error = QStringLiteral("压缩文件出现异常: ") + archive;
            QFile::remove(work);
            return false;
        }
    }
    return true;
}

namespace {

// Deflate packs at most 1032 bytes into one: a larger size than the archive can hold that way is
// a forged header, for which nothing is allocated.
constexpr quint64 MaxInflateRatio = 1032;

// The bytes of one entry of an open archive of `archiveSize` bytes.
bool readEntry(zip_t* zip, quint64 archiveSize, const QString& entry, QByteArray& bytes)
{
    bytes.clear();
    const QByteArray name = entry.trimmed().toUtf8();
    zip_stat_t stat;
    zip_file_t* file = zip_stat(zip, name.constData(), 0, &stat) == 0
                           ? zip_fopen(zip, name.constData(), 0)
                           : nullptr;
    // An archive of 1000 bytes admits an entry of at most 1032000 bytes; a larger claim is refused
    // before anything is read.
    bool ok = file != nullptr && (stat.valid & ZIP_STAT_SIZE) &&
              stat.size <= archiveSize * MaxInflateRatio;
    if (ok) {
        // Read to the end instead of reserving the size the directory claims: a damaged or
        // forged archive may claim gigabytes for a few bytes.
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_fread(file, chunk, sizeof chunk)) > 0 &&
               zip_uint64_t(bytes.size()) + zip_uint64_t(got) <= stat.size)
            bytes.append(chunk, qsizetype(got));
        // Only a clean end gives 0 here. A read error is negative, and a chunk that would pass the
        // declared size stops the loop with got still positive: with a size of 10 and a first
        // chunk of 12, nothing is appended and the entry is refused.
        ok = got == 0 && zip_uint64_t(bytes.size()) == stat.size;
        if (!ok)
            bytes.clear();
    }
    if (file)
        zip_fclose(file);
    return ok;
}

// The file-name part of an entry name, trimmed: the name an entry is stored and found under.
QString entryFileName(const QString& entryName)
{
    // Turning backslashes into slashes first lets a Windows path split on every platform: "a\b.zip
    // " gives "b.zip".
    return QFileInfo(QString(entryName).replace(u'\\', u'/')).fileName().trimmed();
}

} // namespace

bool ReadArchiveEntry(const QString& archive, const QString& entry, QByteArray& bytes,
                      QString& error)
{
    bytes.clear();
    QString why;
    if (!KVZip::CheckArchive(archive, why)) {
        error = QStringLiteral("解压文件出现异常: ") + entry + u' ' + why;
        return false;
    }
    zip_t* zip = openForReading(archive, error);
    if (!zip)
        return false;
    // The entry is looked up under its whole trimmed name, folders included, whereas
    // UnzipEntryToStream looks for the file-name part alone.
    const bool ok = readEntry(zip, quint64(QFileInfo(archive).size()), entry, bytes);
    if (!ok)
        error = QStringLiteral("解压文件出现异常: ") + entry + u' ' +
                QString::fromUtf8(zip_strerror(zip));
    // The error text above belongs to the open archive, so it is fetched before this. Discarding
    // closes without writing.
    zip_discard(zip);
    return ok;
}

bool ZipStreamAsEntry(QByteArray& stream, const QString& entryName, const QString& archive,
                      bool keepExisting, QString& error)
{
    const QString name = entryFileName(entryName);
    if (!archive.isEmpty()) {
        // The archive is written by the one writer of named files, from a private copy.
        QTemporaryDir staging;
        const QString file = staging.filePath(QStringLiteral("stream"));
        QFile out(file);
        // The flush brings a write failure to light here and makes the bytes visible to libzip,
        // which opens the file by its path. The folder lasts until ZipNamedFiles has returned.
        if (!staging.isValid() || !out.open(QIODevice::WriteOnly) ||
            out.write(stream) != stream.size() || !out.flush()) {
            error = QStringLiteral("压缩文件出现异常: ") + out.errorString();
            return false;
        }
        return ZipNamedFiles({{name, file}}, archive, keepExisting, false, error);
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    zip_t* zip = target ? zip_open_from_source(target, ZIP_TRUNCATE, &zipError) : nullptr;
    // The source points into the stream's own bytes and does not free them, so the stream must
    // stay unchanged until zip_close has read it. That is why the result is gathered in packed
    // first.
    zip_source_t* content =
        zip ? zip_source_buffer(zip, stream.constData(), zip_uint64_t(stream.size()), 0) : nullptr;
    const QByteArray entry = name.toUtf8();
    bool ok = content && zip_file_add(zip, entry.constData(), content, ZIP_FL_ENC_UTF_8) >= 0;
    if (!ok && content)
        zip_source_free(content);
    // The archive's bytes stay readable in the buffer source after the archive closes.
    if (target)
        zip_source_keep(target);
    ok = ok && zip_close(zip) == 0;
    if (!ok) {
        error = QStringLiteral("压缩文件出现异常: ") +
                QString::fromUtf8(zip ? zip_strerror(zip) : zip_error_strerror(&zipError));
        if (zip)
            zip_discard(zip);
    }
    QByteArray packed;
    if (ok && zip_source_open(target) == 0) {
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_source_read(target, chunk, sizeof chunk)) > 0)
            packed.append(chunk, qsizetype(got));
        zip_source_close(target);
        ok = got == 0;
    }
    // Gives back the reference taken by zip_source_keep.
    if (target)
        zip_source_free(target);
    zip_error_fini(&zipError);
    if (ok)
        stream = packed;
    return ok;
}

bool UnzipEntryToStream(QByteArray& stream, const QString& entryName, QString& error)
{
    QString why;
    if (!KVZip::CheckArchiveBytes(stream, entryFileName(entryName), why)) {
        error = QStringLiteral("解压文件出现异常: ") + entryFileName(entryName) + u' ' + why;
        return false;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    // This buffer also lies in the caller's stream, which is therefore overwritten only after the
    // archive has been discarded.
    zip_source_t* source =
        zip_source_buffer_create(stream.constData(), zip_uint64_t(stream.size()), 0, &zipError);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    QByteArray bytes;
    const bool ok = zip && readEntry(zip, quint64(stream.size()), entryFileName(entryName), bytes);
    if (!ok)
        error = QStringLiteral("解压文件出现异常: ") + entryFileName(entryName) + u' ' +
                QString::fromUtf8(zip ? zip_strerror(zip) : zip_error_strerror(&zipError));
    // An opened archive owns its source and releases it; if the opening failed, the source is
    // still ours to free.
    if (zip)
        zip_discard(zip);
    else if (source)
        zip_source_free(source);
    zip_error_fini(&zipError);
    if (ok)
        stream = bytes;
    return ok;
}

} // namespace Cloud
