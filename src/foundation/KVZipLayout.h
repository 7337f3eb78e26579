// The layout of a zip archive read from its own bytes: where each entry's local header, data and
// data descriptor really lie, and what the central directory declares of it. Unpacking trusts
// what an archive declares only once this layout shows every entry's bytes present and apart.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace KVZip {

// The signatures that open the records of a zip archive, for its readers and writers alike.
namespace Signature {
inline constexpr quint32 LocalHeader = 0x04034b50;
inline constexpr quint32 Central = 0x02014b50;
inline constexpr quint32 End = 0x06054b50;
inline constexpr quint32 Zip64End = 0x06064b50;
inline constexpr quint32 Zip64Locator = 0x07064b50;
inline constexpr quint32 Descriptor = 0x08074b50;
} // namespace Signature

// Whether `compressed` bytes that inflate to `expanded` pass the bound every unpacking keeps:
// up to a megabyte whatever the ratio, beyond that a hundredfold at most.
bool ExpandsTooFar(qint64 expanded, qint64 compressed);

// One entry as its central directory and its local header place it.
struct EntryLayout
{
    QByteArray name;    // as the central directory stores it
    quint16 madeBy = 0; // the system (high byte) and version that made the entry
    quint16 flags = 0;
    quint16 method = 0;
    quint32 externalAttributes = 0;
    qint64 headerOffset = 0; // of the local header
    qint64 dataOffset = 0;
    qint64 end = 0; // past the data and its descriptor
    qint64 compressedSize = 0;
    qint64 size = 0; // unpacked, as declared
};

// Reads the layout of the archive that fills the `length` bytes from `start` of `device`
// (offsets are counted from `start`): the end record (with its zip64 records), every central
// directory entry and the local header it points at. False, with the reason, when a record is
// missing, cut or damaged, an entry's range lies past the archive or overlaps another entry's,
// the central directory or the end records, or what the entries declare expands past the bound
// on the archive's real size (each entry on its own bytes, all of them on `length`).
[[nodiscard]] bool ReadLayout(QIODevice& device, qint64 start, qint64 length,
                              QList<EntryLayout>& entries, QString& error);

} // namespace KVZip
