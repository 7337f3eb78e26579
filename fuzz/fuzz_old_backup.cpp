// Backups of the older portal generation (a zip archive around its database) as the conversion
// unpacks them: into the work folder with the archive's folders, and flat as the restore of the
// Data folder does. Neither writes outside its target, whatever the entry names.
#include "FuzzFolders.h"
#include "FuzzSupport.h"
#include "datamgr/DMOldBackupConvert.h"
#include "foundation/KVZip.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString root = scratch.emptyFolder(QStringLiteral("convert"));
    const QString archive =
        scratch.write(QStringLiteral("convert/backup.zip"), FuzzSupport::bytes(data, size));

    const QString tree = root + QStringLiteral("/tree");
    QString message;
    if (!DataMgr::DefaultUnzipProc(archive, tree, message))
        require(!message.isEmpty());
    const QString flat = root + QStringLiteral("/flat");
    QStringList written;
    if (!KVZip::UnZipFile(archive, flat, message, &written))
        require(!message.isEmpty());
    for (const QString& file : written)
        require(file.startsWith(flat + u'/'));

    QStringList outside = FuzzSupport::entriesOutside(root, tree);
    outside.removeAll(archive);
    for (const QString& path : outside)
        require(path == flat || path.startsWith(flat + u'/'));
    return 0;
}
