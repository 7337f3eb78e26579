// Zip archives from outside (central directories with overlapping entries, lying sizes, offsets
// past the end, cut or doubled end records) through the check every unpacking makes first: what
// it passes has every entry's bytes of its own inside the archive and expands within the bound
// on the archive's size, read alike wherever the archive lies in a file, and libzip reads the
// same entries from it.
#include "FuzzSupport.h"
#include "foundation/KVZip.h"
#include "foundation/KVZipLayout.h"

#include <QBuffer>

#include <algorithm>

using FuzzSupport::require;

namespace {

bool readAt(const QByteArray& bytes, qint64 start, QList<KVZip::EntryLayout>& entries,
            QString& error)
{
    QBuffer device;
    device.setData(bytes);
    require(device.open(QIODevice::ReadOnly));
    return KVZip::ReadLayout(device, start, bytes.size() - start, entries, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    QList<KVZip::EntryLayout> entries;
    QString error;
    const bool read = readAt(bytes, 0, entries, error);
    require(read || !error.isEmpty());

    // The same bytes behind a prefix of the file give the same answer.
    QList<KVZip::EntryLayout> shifted;
    QString shiftedError;
    require(readAt(QByteArray(13, 'P') + bytes, 13, shifted, shiftedError) == read);
    require(shifted.size() == entries.size());

    if (read) {
        std::vector<std::pair<qint64, qint64>> ranges;
        qint64 declared = 0;
        for (const KVZip::EntryLayout& entry : std::as_const(entries)) {
            require(entry.headerOffset >= 0 && entry.headerOffset < entry.dataOffset);
            require(entry.dataOffset + entry.compressedSize <= entry.end);
            require(entry.end <= bytes.size());
            require(!KVZip::ExpandsTooFar(entry.size, entry.compressedSize));
            ranges.emplace_back(entry.headerOffset, entry.end);
            declared += entry.size;
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i)
            require(ranges[i - 1].second <= ranges[i].first);
        require(!KVZip::ExpandsTooFar(declared, bytes.size()));
    }

    // Through libzip as an unpacking opens it: passed only where the layout holds.
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString archive = scratch.write(QStringLiteral("directory.zip"), bytes);
    QString checkError;
    const bool checked = KVZip::CheckArchive(archive, checkError);
    if (checked)
        require(read);
    else
        require(!checkError.isEmpty());
    // Held in memory, it is checked alike.
    QString memoryError;
    require(KVZip::CheckArchiveBytes(bytes, QStringLiteral("directory.zip"), memoryError) ==
            checked);
    return 0;
}
