/*
 * Builds the headers and closing records of a zip archive as byte arrays, without touching a file
 * itself. Small little-endian writers append field after field, and one shared routine lays out
 * the run of fields that local and central headers have in common. A record needs its final sizes
 * before LocalHeaderSize, its checksum before LocalHeader and its offset before ZipDirectory.
 */
#include "datamgr/DMBackupArchiveZip.h"

#include "foundation/KVZipLayout.h"

#include <algorithm>

namespace DataMgr {
namespace {

constexpr quint16 Utf8Names = 0x0800;
constexpr quint16 MadeOnUnix = 0x0300;
constexpr quint16 PlainVersion = 20;
constexpr quint16 Zip64Version = 45;
// In a 32-bit field this value says that the real number stands in a Zip64 record, so a size of
// exactly 0xffffffff already counts as too large.
constexpr quint64 Full32 = 0xffffffffULL;
constexpr quint64 Full16 = 0xffffULL;
constexpr quint32 OwnerReadWrite = 0100600; // a regular file, the user's alone

// Low byte first whatever the host's byte order: 0x0403 goes out as 03 04. Higher bits are
// dropped.
void put16(QByteArray& out, quint64 value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

void put32(QByteArray& out, quint64 value)
{
    put16(out, value & 0xffff);
    put16(out, (value >> 16) & 0xffff);
}

void put64(QByteArray& out, quint64 value)
{
    put32(out, value & Full32);
    put32(out, value >> 32);
}

// The MS-DOS date (high half) and time (low half) of a moment.
quint32 dosDateTime(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // The year field counts from 1980, so an invalid or earlier moment becomes 1 January 1980,
    // 00:00.
    if (!moment.isValid() || date.year() < 1980)
        return (1u << 21) | (1u << 16);
    // Seconds are kept in steps of two: 13:45:31 is stored with 15 and reads back as 13:45:30.
    return quint32((date.year() - 1980) << 25 | date.month() << 21 | date.day() << 16 |
                   time.hour() << 11 | time.minute() << 5 | time.second() / 2);
}

bool sizesNeedZip64(const TZipRecord& entry)
{
    return entry.size >= Full32 || entry.compressedSize >= Full32;
}

// The fields local and central headers share, from the version needed to the extra's length.
void putCommon(QByteArray& out, const TZipRecord& entry, bool zip64, quint64 size,
               quint64 compressedSize, qsizetype extraSize)
{
    put16(out, zip64 ? Zip64Version : PlainVersion);
    put16(out, Utf8Names);
    put16(out, entry.method);
    put32(out, dosDateTime(entry.modified));
    put32(out, entry.crc);
    put32(out, compressedSize);
    put32(out, size);
    put16(out, quint64(entry.name.size()));
    put16(out, quint64(extraSize));
}

} // namespace

QByteArray TZipRecord::LocalHeader() const
{
    const bool zip64 = sizesNeedZip64(*this);
    QByteArray extra;
    // Unlike the central header, the local one carries both sizes in the extra even when only one
    // overflows.
    if (zip64) {
        put16(extra, 0x0001);
        put16(extra, 16);
        put64(extra, size);
        put64(extra, compressedSize);
    }
    QByteArray out;
    put32(out, KVZip::Signature::LocalHeader);
    putCommon(out, *this, zip64, zip64 ? Full32 : size, zip64 ? Full32 : compressedSize,
              extra.size());
    return out + name + extra;
}

qint64 TZipRecord::LocalHeaderSize() const
{
    // Must match the bytes LocalHeader produces: 4 of signature and 26 from putCommon, plus 4 + 16
    // for the extra. A ten-byte name gives 40, or 60 with Zip64.
    return 30 + name.size() + (sizesNeedZip64(*this) ? 20 : 0);
}

QByteArray ZipDirectory(const QList<TZipRecord>& entries, quint64 offset)
{
    QByteArray directory;
    for (const TZipRecord& entry : entries) {
        // Only the fields that overflow go into the Zip64 extra, in this order.
        QByteArray fields;
        if (entry.size >= Full32)
            put64(fields, entry.size);
        if (entry.compressedSize >= Full32)
            put64(fields, entry.compressedSize);
        if (entry.offset >= Full32)
            put64(fields, entry.offset);
        QByteArray extra;
        if (!fields.isEmpty()) {
            put16(extra, 0x0001);
            put16(extra, quint64(fields.size()));
            extra += fields;
        }
        const bool zip64 = !extra.isEmpty();
        put32(directory, KVZip::Signature::Central);
        put16(directory, MadeOnUnix | (zip64 ? Zip64Version : 30));
        putCommon(directory, entry, zip64, std::min(entry.size, Full32),
                  std::min(entry.compressedSize, Full32), extra.size());
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The upper 16 bits hold the Unix mode, which readers honour because the version field
        // above names Unix as the maker.
        put32(directory, quint64(OwnerReadWrite) << 16);
        put32(directory, std::min(entry.offset, Full32));
        directory += entry.name;
        directory += extra;
    }
    // Both are taken before the end records are appended, since the size must cover the central
    // headers alone.
    const quint64 count = quint64(entries.size());
    const quint64 size = quint64(directory.size());
    if (count >= Full16 || size >= Full32 || offset >= Full32) {
        const quint64 recordOffset = offset + size;
        put32(directory, KVZip::Signature::Zip64End);
        put64(directory, 44); // the record's length after this field
        put16(directory, MadeOnUnix | Zip64Version);
        put16(directory, Zip64Version);
        put32(directory, 0);
        put32(directory, 0);
        put64(directory, count);
        put64(directory, count);
        put64(directory, size);
        put64(directory, offset);
        put32(directory, KVZip::Signature::Zip64Locator);
        put32(directory, 0);
        // The locator points at the Zip64 end record, which starts right where the central headers
        // stop.
        put64(directory, recordOffset);
        put32(directory, 1);
    }
    put32(directory, KVZip::Signature::End);
    put16(directory, 0);
    put16(directory, 0);
    // With 70000 entries this holds 65535, and the true count stands in the Zip64 record above.
    put16(directory, std::min(count, Full16));
    put16(directory, std::min(count, Full16));
    put32(directory, std::min(size, Full32));
    put32(directory, std::min(offset, Full32));
    put16(directory, 0); // comment
    return directory;
}

} // namespace DataMgr
