// The zip archives that bring pack files from the cloud store: the entry names and the bytes of
// each entry, whatever the archive's directory claims.
#include "FuzzSupport.h"
#include "cloud/CloudArchive.h"
#include "foundation/KVZip.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString archive =
        scratch.write(QStringLiteral("cloud.zip"), FuzzSupport::bytes(data, size));
    QList<KVZip::ArchiveFile> files;
    QString error;
    if (!KVZip::ListFiles(archive, files, error)) {
        require(!error.isEmpty());
        return 0;
    }
    for (const KVZip::ArchiveFile& file : files.mid(0, 8)) {
        QByteArray bytes;
        if (!Cloud::ReadArchiveEntry(archive, file.name, bytes, error))
            require(bytes.isEmpty() || !error.isEmpty());
    }
    return 0;
}
