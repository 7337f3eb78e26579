// Packs of the portable device's 4.0 software: whatever the pack holds, unpacking writes only
// below the target folder, and every file it reports written is there.
#include "FuzzFolders.h"
#include "FuzzSupport.h"
#include "datamgr/DMDevicePack.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString root = scratch.folder(QStringLiteral("work"));
    const QString target = root + QStringLiteral("/out");
    // Most packs write nothing: only a target left by the input before is removed.
    require(QDir(target).removeRecursively());
    const QString pack =
        scratch.write(QStringLiteral("work/device.pack"), FuzzSupport::bytes(data, size));
    QString message;
    QStringList written;
    const bool ok = DataMgr::UnpackPackFile(target, pack, message, &written);
    require(ok || !message.isEmpty() || !DataMgr::IsPackFile(pack));
    for (const QString& file : written)
        require(file.startsWith(target + u'/') && QFileInfo(file).isFile());
    require(FuzzSupport::entriesOutside(root, target) == QStringList{pack});
    return 0;
}
