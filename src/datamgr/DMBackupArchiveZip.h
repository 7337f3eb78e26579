// The records of a zip archive whose entries are all measured before any of them is written:
// every entry's place in the file is known up front, so that the entries can be written side by
// side, each at its own offset. Zip64 records are used where a size or an offset needs them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace DataMgr {

struct TZipRecord
{
    enum Method : quint16 { Stored = 0, Deflated = 8 };

    QByteArray name; // UTF-8
    Method method = Stored;
    quint32 crc = 0;
    quint64 size = 0;           // of the data unpacked
    quint64 compressedSize = 0; // of the data as it lies in the archive
    QDateTime modified;
    quint64 offset = 0; // of the local header in the archive

    // The local header before the entry's data; its length depends on the name and the sizes
    // only, so it can be reserved before the checksum is known.
    [[nodiscard]] QByteArray LocalHeader() const;
    [[nodiscard]] qint64 LocalHeaderSize() const;
};

// The central directory of `entries` and the end records, written at `offset`.
[[nodiscard]] QByteArray ZipDirectory(const QList<TZipRecord>& entries, quint64 offset);

} // namespace DataMgr
