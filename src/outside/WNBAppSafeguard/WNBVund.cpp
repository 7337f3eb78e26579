// The portable device's private-area library as the suite uses it: the area is the folder
// WNBDevice/SafeFile/ beside the library, the one the device API stand-in backs up into. Every
// call is appended to WNBCalls.log.
#include "../OwnFolder.h"
#include "platform/KVExport.h"
#include "startup/WNBDeviceAbi.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

// The mark of an initialised context. sizeof counts the closing zero, so five bytes are written
// and compared.
constexpr char kReady[] = "VUND";

// An empty result means the name was refused, and callers must test for it. A null name is treated
// like an empty one.
QString areaFile(const char* name)
{
    const QString plain = QString::fromUtf8(name ? name : "");
    if (plain.isEmpty() || plain.contains(u'/') || plain.contains(u'\\') || plain == u".." ||
        plain == u'.')
        return QString();
    return OwnLibraryFolder() + QStringLiteral("WNBDevice/SafeFile/") + plain;
}

void record(const char* entry, const QString& detail = QString())
{
    QFile log(OwnLibraryFolder() + QStringLiteral("WNBCalls.log"));
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(QByteArray(entry) + ' ' + detail.toUtf8() + '\n');
}

// Recognises a context by the mark Vund_Init left in it; a null one is rejected before the
// comparison.
bool ready(const void* context)
{
    return context && std::memcmp(context, kReady, sizeof kReady) == 0;
}

} // namespace

// Has to come first: the selecting and file calls return -1 until the mark is in the context,
// whose memory the caller provides.
KV_EXPORT_C int32_t Vund_Init(const char*, void* context)
{
    record("Vund_Init");
    if (!context)
        return -1;
    std::memcpy(context, kReady, sizeof kReady);
    return 0;
}

// Index 0 is the one device. The choice is not stored, so the file calls do not depend on it.
KV_EXPORT_C int32_t Vund_SelectDevice(int32_t index, void* context)
{
    record("Vund_SelectDevice", QString::number(index));
    return ready(context) && index == 0 ? 0 : -1;
}

// An absent file is a success with *exists set to 0; -1 means the call itself was unusable, and
// *exists is then left untouched.
KV_EXPORT_C int32_t Vund_FileIsExist(const char* name, uint8_t* exists, void* context)
{
    record("Vund_FileIsExist", QString::fromUtf8(name ? name : ""));
    const QString file = areaFile(name);
    if (!ready(context) || !exists || file.isEmpty())
        return -1;
    *exists = QFile::exists(file) ? 1 : 0;
    return 0;
}

KV_EXPORT_C int32_t Vund_ReadFile(const char* name, const char* localFile, void* context)
{
    record("Vund_ReadFile", QString::fromUtf8(name ? name : ""));
    const QString file = areaFile(name);
    if (!ready(context) || file.isEmpty() || !localFile || !QFile::exists(file))
        return -1;
    const QString target = QString::fromUtf8(localFile);
    // QFile::copy does not overwrite, so the old local file goes first, after the source is known
    // to exist.
    QFile::remove(target);
    return QFile::copy(file, target) ? 0 : -1;
}

// Clears VundContextSize bytes, so the caller's memory must be at least that large. The mark goes
// with them, and the context needs Vund_Init again before further use.
KV_EXPORT_C void Vund_Free(void* context)
{
    record("Vund_Free");
    if (context)
        std::memset(context, 0, VundContextSize);
}
