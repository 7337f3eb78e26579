// Zip archives laid out by hand, byte by byte, to show what a reader makes of directories that
// lie: entries pointing at one another's bytes, sizes past the end, zip64 end records.
#pragma once

#include "foundation/KVZip.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace CraftedZip {

// Bytes that do not compress, the same for the same seed.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

inline void put(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A stored entry as the central directory declares it.
struct Record
{
    QByteArray name;
    quint32 crc = 0;
    quint64 size = 0;
    quint64 compressedSize = 0;
    quint64 offset = 0;     // of its local header
    quint32 mode = 0100600; // unix mode of the file it was packed from
};

// An archive laid out by hand: stored entries laid one after the other, each behind its local
// header, then a central directory whose records may point anywhere.
struct CraftedArchive
{
    QByteArray bytes;
    QList<Record> directory;

    // Lays `data` as the stored entry `name`; its record, pointing at it, for the directory.
    Record lay(const QByteArray& name, const QByteArray& data)
    {
        Record record{name, KVZip::Crc32(0, data.constData(), data.size()), quint64(data.size()),
                      quint64(data.size()), quint64(bytes.size())};
        put(bytes, 0x04034b50, 4);
        put(bytes, 20, 2);
        put(bytes, 0x0800, 2);     // UTF-8 names
        put(bytes, 0, 2);          // stored
        put(bytes, 0x00210000, 4); // 1980-01-01
        put(bytes, record.crc, 4);
        put(bytes, record.compressedSize, 4);
        put(bytes, record.size, 4);
        put(bytes, quint64(name.size()), 2);
        put(bytes, 0, 2);
        bytes += name + data;
        return record;
    }

    // The central directory of `records`.
    static QByteArray central(const QList<Record>& records)
    {
        QByteArray out;
        for (const Record& record : records) {
            put(out, 0x02014b50, 4);
            put(out, 0x0314, 2); // made on unix
            put(out, 20, 2);
            put(out, 0x0800, 2);
            put(out, 0, 2);
            put(out, 0x00210000, 4);
            put(out, record.crc, 4);
            put(out, record.compressedSize, 4);
            put(out, record.size, 4);
            put(out, quint64(record.name.size()), 2);
            put(out, 0, 2); // extra
            put(out, 0, 2); // comment
            put(out, 0, 2); // disk
            put(out, 0, 2); // internal attributes
            put(out, quint64(record.mode) << 16, 4);
            put(out, record.offset, 4);
            out += record.name;
        }
        return out;
    }

    // The end record of a central directory of `count` records, `size` bytes at `offset`,
    // followed by a comment of `commentSize` bytes.
    static QByteArray end(qsizetype count, qsizetype size, qsizetype offset,
                          qsizetype commentSize = 0)
    {
        QByteArray out;
        put(out, 0x06054b50, 4);
        put(out, 0, 4);
        put(out, quint64(count), 2);
        put(out, quint64(count), 2);
        put(out, quint64(size), 4);
        put(out, quint64(offset), 4);
        put(out, quint64(commentSize), 2);
        return out;
    }

    QByteArray finish() const
    {
        const QByteArray directoryBytes = central(directory);
        return bytes + directoryBytes + end(directory.size(), directoryBytes.size(), bytes.size());
    }
};

// The same archive (without a comment) with its end in the zip64 form: a zip64 end record and
// its locator before an end record whose fields defer to them.
inline QByteArray withZip64End(const QByteArray& archive)
{
    const QByteArray end = archive.right(22);
    const auto field = [&end](int at, int size) {
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(end[at + i]);
        return value;
    };
    const quint64 count = field(10, 2);
    QByteArray out = archive.left(archive.size() - 22);
    const quint64 recordAt = quint64(out.size());
    put(out, 0x06064b50, 4);
    put(out, 44, 8); // the record's length after this field
    put(out, 0x032d, 2);
    put(out, 45, 2);
    put(out, 0, 8); // disks
    put(out, count, 8);
    put(out, count, 8);
    put(out, field(12, 4), 8);
    put(out, field(16, 4), 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, recordAt, 8);
    put(out, 1, 4);
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, 0xffff, 2);
    put(out, 0xffff, 2);
    put(out, 0xffffffff, 4);
    put(out, 0xffffffff, 4);
    put(out, 0, 2);
    return out;
}

// Thirty directory entries on the stored bytes of one, `name` and then `name` with a number: each
// declares no more than the bytes it points at, all of them thirty times what the archive holds.
inline QByteArray ThirtyOnOne(const QByteArray& name, const QByteArray& data)
{
    CraftedArchive zip;
    const Record one = zip.lay(name, data);
    for (int i = 0; i < 30; ++i) {
        Record copy = one;
        if (i > 0)
            copy.name = name + QByteArray::number(i);
        zip.directory << copy;
    }
    return zip.finish();
}

} // namespace CraftedZip
