/*
 * Unpacks a device pack by checking the header, reading the entry list and then inflating each
 * entry's data in list order. The data carries no markers, so the sizes in the list alone say
 * where an entry begins, and a skipped entry must still be read past. Failures inside travel as
 * exceptions up to unpack, which turns them into the outcome's message. UnpackPackFile prepares
 * the target folder, runs unpack on a worker and hands the outcome to the caller.
 */
#include "datamgr/DMDevicePack.h"

#include "core/Gbk.h"
#include "datamgr/DMWorkerWait.h"
#include "foundation/KVZip.h"
#include "foundation/KVZipLayout.h"
#include "platform/KVPaths.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <zlib.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace DataMgr {

namespace {

const QByteArray Magic = QByteArrayLiteral("\x03qmv\x01");
// Must equal the length of Magic, because exactly this many bytes are read and compared with it.
constexpr int HeaderSize = 5;
// Size of one output piece; it sets no limit on an entry, as the loop in inflate goes on until the
// stream ends.
constexpr int InflateChunk = 16534;

struct ListedEntry
{
    QString name; // '/' separators; empty: the data is skipped
    // Bytes the entry takes up in the pack, not its inflated length.
    qint64 size = 0;
};

class PackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QList<ListedEntry> parseList(const QByteArray& list)
{
    QList<ListedEntry> entries;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // "db\a.db|120" gives the name "db/a.db" and 120 bytes. "|50" skips 50 bytes, and a line
        // without a bar becomes a nameless entry of size 0, which takes no data.
        const qsizetype bar = line.indexOf('|');
        ListedEntry entry;
        if (bar >= 0) {
            // Decoding comes before the separators are turned: in GBK a backslash byte can be the
            // second half of a character, and replacing raw bytes would damage such names.
            entry.name = Gbk::decode(line.left(bar)).replace(u'\\', u'/');
            entry.size = line.mid(bar + 1).trimmed().toLongLong(); // 0 when not a number
        }
        entries.append(entry);
    }
    return entries;
}

// The entry's data inflated; `unpacked` counts what the pack's entries inflated to so far, held
// with this entry to the bound on the pack's size, as each entry is held to it on its own data:
// entries each within the grace of the bound add up to no more than the pack's bytes allow.
QByteArray inflate(const QByteArray& data, qint64& unpacked, qint64 packSize)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw PackError("inflateInit");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char chunk[InflateChunk];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = ::inflate(&stream, Z_NO_FLUSH);
        // Running without progress ends here too: a named entry of size 0 gives zlib no input, so
        // it stops the unpacking as damaged.
        if (status != Z_OK && status != Z_STREAM_END) {
            const std::string reason = stream.msg ? stream.msg : "damaged data stream";
            inflateEnd(&stream);
            throw PackError(reason);
        }
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // Tested after each piece, so a stream that grows too far is stopped early and not after
        // it has filled the memory.
        if (KVZip::ExpandsTooFar(out.size(), data.size()) ||
            KVZip::ExpandsTooFar(unpacked + out.size(), packSize)) {
            inflateEnd(&stream);
            throw PackError("data expands past the bound on the expansion ratio");
        }
        // With the input used up and room left in the output, zlib has nothing more to deliver,
        // yet the end mark has not come: the stream was cut short.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw PackError("unexpected end of data stream");
        }
    }
    inflateEnd(&stream);
    unpacked += out.size();
    return out;
}

// Writes the file below the folder; a link in its place is replaced, a folder on the way that
// leads outside the target is refused.
void writeEntry(const QString& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder + u'/' + name;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw PackError(("cannot create folder " + parent).toStdString());
    if (!KVPaths::isInside(parent, folder))
        throw PackError(("folder leads outside the target: " + name).toStdString());
    // QSaveFile would write through a link to the file it points at, so the link is removed first.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw PackError(("cannot write " + path + ": " + file.errorString()).toStdString());
}

struct UnpackOutcome
{
    bool ok = false;
    QString message;
    // Filled entry by entry, so after a failure it still names the files that were finished.
    QStringList written;
};

UnpackOutcome unpack(const QString& folder, const QString& packPath)
{
    UnpackOutcome outcome;
    if (!QFileInfo::exists(packPath)) {
        outcome.message = QStringLiteral("压缩文件[%1]不存在。").arg(packPath);
        return outcome;
    }
    QFile pack(packPath);
    // A pack that cannot be opened or is shorter than the header fails with an empty message.
    if (!pack.open(QIODevice::ReadOnly) || pack.size() < HeaderSize)
        return outcome;
    if (pack.read(HeaderSize) != Magic) {
        outcome.message = QStringLiteral("压缩文件的Ident或version不匹配。");
        return outcome;
    }
    try {
        // QDataStream does not read ahead, so after the length the file stands exactly at the list
        // and can be read directly.
        QDataStream in(&pack);
        in.setByteOrder(QDataStream::LittleEndian);
        qint32 listSize = 0;
        in >> listSize;
        // The length is checked against the file size before the read, so a damaged value cannot
        // ask for a huge buffer.
        if (in.status() != QDataStream::Ok || listSize < 0 || listSize > pack.size())
            throw PackError("entry list length out of range");
        const QByteArray list = pack.read(listSize);
        if (list.size() != listSize)
            throw PackError("entry list truncated");
        const QList<ListedEntry> entries = parseList(list);
        qint64 unpacked = 0;
        // All names are checked in a loop of their own before the first file is written, so one
        // bad name near the end leaves the target folder untouched.
        for (const ListedEntry& entry : entries) {
            // A zero byte would cut the name the file system sees.
            if (!entry.name.isEmpty() &&
                (entry.name.contains(QChar(0)) || !KVZip::IsSafeEntryName(entry.name)))
                throw PackError(("unsafe entry name: " + entry.name).toStdString());
        }
        for (const ListedEntry& entry : entries) {
            if (entry.size < 0 || entry.size > pack.size() - pack.pos())
                throw PackError(("data of entry " + entry.name + " truncated").toStdString());
            const QByteArray data = pack.read(entry.size);
            if (data.size() != entry.size)
                throw PackError(("data of entry " + entry.name + " truncated").toStdString());
            // The data has already been read, so the file stands at the next entry; a nameless
            // entry is neither inflated nor written.
            if (entry.name.isEmpty())
                continue;
            writeEntry(folder, entry.name, inflate(data, unpacked, pack.size()));
            outcome.written << folder + u'/' + entry.name;
        }
        outcome.ok = true;
    } catch (const std::exception& e) {
        // Caught inside the function that runs on the worker, so the caller gets a message and not
        // an exception.
        outcome.message = QStringLiteral("解压缩文件出现异常:") + QString::fromUtf8(e.what());
    }
    return outcome;
}

} // namespace

bool IsPackFile(const QString& path)
{
    QFile file(path);
    // A file shorter than the header yields fewer bytes and so compares unequal.
    return file.open(QIODevice::ReadOnly) && file.read(HeaderSize) == Magic;
}

bool UnpackPackFile(const QString& folder, const QString& pack, QString& message,
                    QStringList* written)
{
    QString target = QDir::fromNativeSeparators(folder);
    // Trailing slashes go because the entry paths are joined with one; a lone "/" is kept.
    while (target.size() > 1 && target.endsWith(u'/'))
        target.chop(1);
    if (!QDir().mkpath(target)) {
        message = QStringLiteral("出现异常:无法创建目录%1").arg(target);
        return false;
    }
    UnpackOutcome outcome;
    // The lambda refers to locals of this function, so the call must not return before the work is
    // done.
    RunOnWorkerKeepingEventsFlowing([&] { outcome = unpack(target, pack); });
    message = outcome.message;
    if (written)
        *written = outcome.written;
    return outcome.ok;
}

} // namespace DataMgr
