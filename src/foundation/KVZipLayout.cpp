#include "foundation/KVZipLayout.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace KVZip {
namespace {

constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 CentralSize = 46;
constexpr qint64 EndSize = 22;
constexpr qint64 Zip64EndSize = 56;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 MaxComment = 0xffff;
constexpr quint16 HasDescriptor = 0x0008;
constexpr quint64 Full32 = 0xffffffffULL;
constexpr quint64 Full16 = 0xffffULL;
// Far beyond the directory of any archive of the suite or of a package (some hundred bytes an
// entry): a larger one is refused rather than read into memory.
constexpr qint64 MaxDirectory = 64 << 20;
// No archive offset or size the file system can hold comes near this; sums of sizes stay below
// the range of qint64.
constexpr quint64 Huge = quint64(1) << 60;

// Little-endian fields of a record held in memory; reading past its end is refused.
class Fields
{
public:
    explicit Fields(const QByteArray& bytes) : m_bytes(bytes) {}

    bool has(qint64 at, qint64 size) const
    {
        return at >= 0 && size >= 0 && at <= m_bytes.size() && size <= m_bytes.size() - at;
    }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    quint64 u64(qint64 at) const { return qFromLittleEndian<quint64>(m_bytes.constData() + at); }
    QByteArray mid(qint64 at, qint64 size) const { return m_bytes.mid(at, size); }

private:
    const QByteArray& m_bytes;
};

// The archive's bytes as a window of the device.
class Window
{
public:
    Window(QIODevice& device, qint64 start, qint64 length)
        : m_device(device), m_start(start), m_length(length)
    {
    }

    qint64 length() const { return m_length; }

    // `size` bytes at `at`, or empty when any of them lies outside the window or is unread.
    QByteArray read(qint64 at, qint64 size) const
    {
        if (at < 0 || size <= 0 || at > m_length || size > m_length - at ||
            !m_device.seek(m_start + at))
            return {};
        QByteArray bytes = m_device.read(size);
        return bytes.size() == size ? bytes : QByteArray();
    }

private:
    QIODevice& m_device;
    qint64 m_start;
    qint64 m_length;
};

// A range of the archive's bytes and whose it is.
struct Range
{
    qint64 begin;
    qint64 end;
    QString owner;
};

QString entryName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

// Where the central directory lies and how many entries it holds, from the end record and, when
// there is one, the zip64 end record; `recordsAt` receives where the end records begin.
struct Directory
{
    qint64 offset = 0;
    qint64 size = 0;
    quint64 count = 0;
    qint64 recordsAt = 0;
};

// The end record is the last thing in the archive: its comment reaches the end exactly. A
// signature met earlier in the comment of a real end record is not taken for one.
bool findDirectory(const Window& archive, Directory& directory, QString& error)
{
    const qint64 tailSize = std::min(archive.length(), EndSize + MaxComment);
    const QByteArray tail = archive.read(archive.length() - tailSize, tailSize);
    const Fields at(tail);
    qint64 end = -1;
    for (qint64 i = tail.size() - EndSize; i >= 0 && end < 0; --i)
        if (at.u32(i) == Signature::End && i + EndSize + at.u16(i + 20) == tail.size())
            end = i;
    if (end < 0) {
        error = QStringLiteral("找不到压缩包的目录结尾记录");
        return false;
    }
    const qint64 endAt = archive.length() - tailSize + end;
    quint64 count = at.u16(end + 10);
    quint64 size = at.u32(end + 12);
    quint64 offset = at.u32(end + 16);
    directory.recordsAt = endAt;
    const QByteArray locator = endAt >= Zip64LocatorSize + Zip64EndSize
                                   ? archive.read(endAt - Zip64LocatorSize, Zip64LocatorSize)
                                   : QByteArray();
    if (!locator.isEmpty() && Fields(locator).u32(0) == Signature::Zip64Locator) {
        const Fields found(locator);
        const quint64 recordAt = found.u64(8);
        if (found.u32(4) != 0 || found.u32(16) > 1 ||
            recordAt > quint64(endAt - Zip64LocatorSize - Zip64EndSize)) {
            error = QStringLiteral("压缩包的zip64目录结尾记录位置不对");
            return false;
        }
        const QByteArray record = archive.read(qint64(recordAt), Zip64EndSize);
        const Fields zip64(record);
        // The record ends where the locator begins: its extensible data is not used.
        if (record.isEmpty() || zip64.u32(0) != Signature::Zip64End ||
            zip64.u64(4) != quint64(endAt - Zip64LocatorSize) - recordAt - 12) {
            error = QStringLiteral("压缩包的zip64目录结尾记录已损坏");
            return false;
        }
        if (zip64.u32(16) != 0 || zip64.u32(20) != 0 || zip64.u64(24) != zip64.u64(32)) {
            error = QStringLiteral("不支持分卷压缩包");
            return false;
        }
        count = zip64.u64(32);
        size = zip64.u64(40);
        offset = zip64.u64(48);
        directory.recordsAt = qint64(recordAt);
    } else if (count == Full16 || size == Full32 || offset == Full32) {
        error = QStringLiteral("压缩包缺少zip64目录结尾记录");
        return false;
    } else if (at.u16(end + 4) != 0 || at.u16(end + 6) != 0 ||
               at.u16(end + 8) != at.u16(end + 10)) {
        error = QStringLiteral("不支持分卷压缩包");
        return false;
    }
    if (offset > quint64(directory.recordsAt) || size > quint64(directory.recordsAt) - offset) {
        error = QStringLiteral("压缩包的中央目录超出压缩包范围");
        return false;
    }
    if (size > quint64(MaxDirectory) || count > size / CentralSize) {
        error = QStringLiteral("压缩包的中央目录记录数或大小不合理");
        return false;
    }
    directory.offset = qint64(offset);
    directory.size = qint64(size);
    directory.count = count;
    return true;
}

// The zip64 extra field of a central entry supplies, in this order, the fields whose 32-bit
// (or 16-bit) value is all ones.
bool readZip64Fields(const Fields& at, qint64 extra, qint64 extraSize, quint64& size,
                     quint64& compressedSize, quint64& offset, quint64 disk)
{
    const bool needed =
        size == Full32 || compressedSize == Full32 || offset == Full32 || disk == Full16;
    for (qint64 i = extra; needed && i + 4 <= extra + extraSize;) {
        const quint16 id = at.u16(i);
        const qint64 fieldSize = at.u16(i + 2);
        if (i + 4 + fieldSize > extra + extraSize)
            return false;
        if (id == 0x0001) {
            qint64 next = i + 4;
            const qint64 stop = next + fieldSize;
            for (quint64* field : {&size, &compressedSize, &offset}) {
                if (*field != Full32)
                    continue;
                if (next + 8 > stop)
                    return false;
                *field = at.u64(next);
                next += 8;
            }
            return disk != Full16 || next + 4 <= stop;
        }
        i += 4 + fieldSize;
    }
    return !needed;
}

bool readCentral(const Window& archive, const Directory& directory, QList<EntryLayout>& entries,
                 QString& error)
{
    const QByteArray bytes = archive.read(directory.offset, directory.size);
    if (bytes.size() != directory.size && directory.size > 0) {
        error = QStringLiteral("无法读取压缩包的中央目录");
        return false;
    }
    const Fields at(bytes);
    qint64 next = 0;
    for (quint64 i = 0; i < directory.count; ++i) {
        if (!at.has(next, CentralSize) || at.u32(next) != Signature::Central) {
            error = QStringLiteral("压缩包的中央目录第%1项已损坏").arg(i + 1);
            return false;
        }
        const qint64 nameSize = at.u16(next + 28);
        const qint64 extraSize = at.u16(next + 30);
        const qint64 commentSize = at.u16(next + 32);
        if (!at.has(next + CentralSize, nameSize + extraSize + commentSize)) {
            error = QStringLiteral("压缩包的中央目录第%1项超出目录范围").arg(i + 1);
            return false;
        }
        EntryLayout entry;
        entry.name = at.mid(next + CentralSize, nameSize);
        entry.madeBy = at.u16(next + 4);
        entry.flags = at.u16(next + 8);
        entry.method = at.u16(next + 10);
        entry.externalAttributes = at.u32(next + 38);
        quint64 compressedSize = at.u32(next + 20);
        quint64 size = at.u32(next + 24);
        quint64 offset = at.u32(next + 42);
        if (!readZip64Fields(at, next + CentralSize + nameSize, extraSize, size, compressedSize,
                             offset, at.u16(next + 34))) {
            error = QStringLiteral("压缩包中的文件[%1]缺少zip64大小").arg(entryName(entry.name));
            return false;
        }
        if (size >= Huge || compressedSize >= Huge || offset >= Huge) {
            error = QStringLiteral("压缩包中的文件[%1]声明的大小或位置不合理")
                        .arg(entryName(entry.name));
            return false;
        }
        entry.size = qint64(size);
        entry.compressedSize = qint64(compressedSize);
        entry.headerOffset = qint64(offset);
        entries.append(entry);
        next += CentralSize + nameSize + extraSize + commentSize;
    }
    if (next != directory.size) {
        error = QStringLiteral("压缩包的中央目录与其记录数不符");
        return false;
    }
    return true;
}

// Where the entry's data and descriptor lie, from its local header.
bool placeData(const Window& archive, EntryLayout& entry, QString& error)
{
    const QByteArray header = archive.read(entry.headerOffset, LocalHeaderSize);
    const Fields at(header);
    if (header.isEmpty() || at.u32(0) != Signature::LocalHeader) {
        error = QStringLiteral("压缩包中的文件[%1]的本地文件头不存在或已损坏")
                    .arg(entryName(entry.name));
        return false;
    }
    entry.dataOffset = entry.headerOffset + LocalHeaderSize + at.u16(26) + at.u16(28);
    entry.end = entry.dataOffset + entry.compressedSize;
    if (entry.end > archive.length()) {
        error = QStringLiteral("压缩包中的文件[%1]的数据超出压缩包末尾").arg(entryName(entry.name));
        return false;
    }
    if (entry.flags & HasDescriptor) {
        // The shortest form the descriptor may take: its signature is optional, and its sizes
        // may have eight bytes each.
        const QByteArray magic = archive.read(entry.end, 4);
        entry.end += !magic.isEmpty() && Fields(magic).u32(0) == Signature::Descriptor ? 16 : 12;
        if (entry.end > archive.length()) {
            error = QStringLiteral("压缩包中的文件[%1]的数据描述超出压缩包末尾")
                        .arg(entryName(entry.name));
            return false;
        }
    }
    return true;
}

// No two ranges share a byte.
bool apart(std::vector<Range>& ranges, QString& error)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) {
            error =
                QStringLiteral("%1与%2在压缩包中重叠").arg(ranges[i - 1].owner, ranges[i].owner);
            return false;
        }
    }
    return true;
}

} // namespace

bool ExpandsTooFar(qint64 expanded, qint64 compressed)
{
    // Deflate packs a run of one byte a thousandfold; the suite's own archives (encrypted
    // databases, settings) stay far below the ratio.
    constexpr qint64 Grace = 1 << 20;
    constexpr qint64 MaxRatio = 100;
    return expanded > Grace && expanded / MaxRatio > compressed;
}

bool ReadLayout(QIODevice& device, qint64 start, qint64 length, QList<EntryLayout>& entries,
                QString& error)
{
    entries.clear();
    const Window archive(device, start, length);
    Directory directory;
    if (!findDirectory(archive, directory, error) ||
        !readCentral(archive, directory, entries, error))
        return false;
    std::vector<Range> ranges;
    ranges.push_back(
        {directory.offset, directory.offset + directory.size, QStringLiteral("中央目录")});
    ranges.push_back({directory.recordsAt, length, QStringLiteral("目录结尾记录")});
    for (EntryLayout& entry : entries) {
        if (!placeData(archive, entry, error))
            return false;
        ranges.push_back(
            {entry.headerOffset, entry.end, QStringLiteral("文件[%1]").arg(entryName(entry.name))});
    }
    if (!apart(ranges, error))
        return false;
    // Apart, each entry's compressed bytes are its own: the bound on each entry counts bytes
    // really there, and so does the bound on the sum against the archive's size.
    qint64 declared = 0;
    for (const EntryLayout& entry : std::as_const(entries)) {
        if (ExpandsTooFar(entry.size, entry.compressedSize)) {
            error = QStringLiteral("文件[%1]解压后为%2字节，超出压缩比限制")
                        .arg(entryName(entry.name))
                        .arg(entry.size);
            return false;
        }
        declared = std::min<qint64>(declared + entry.size, qint64(Huge));
    }
    if (ExpandsTooFar(declared, length)) {
        error = QStringLiteral("解压后共%1字节，超出压缩比限制").arg(declared);
        return false;
    }
    return true;
}

} // namespace KVZip
