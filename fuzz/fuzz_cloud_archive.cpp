// The zip archives that bring pack files from the cloud store: the entry names and the bytes of
// each entry, whatever the archive's directory claims.
#include "FuzzSupport.h"
#include "cloud/CloudArchive.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString archive =
        scratch.write(QStringLiteral("cloud.zip"), FuzzSupport::bytes(data, size));
    QStringList names;
    QString error;
    if (!Cloud::ArchiveEntryNames(archive, names, error)) {
        require(!error.isEmpty());
        return 0;
    }
    for (const QString& name : names.mid(0, 8)) {
        QByteArray bytes;
        if (!Cloud::ReadArchiveEntry(archive, name, bytes, error))
            require(bytes.isEmpty() || !error.isEmpty());
    }
    return 0;
}
