// The cloud storage library as the portal binds it. QuenzorCloud.ini beside the library holds
// the store folder ([Store] Folder, relative to the library's folder unless absolute; default
// "CloudStore") and the keys shared with the portal ([Keys] ClientKey, AutoPasswordPrefix,
// AutoPasswordKey). Every call must carry a call token made under the client key.
#include "../OwnFolder.h"
#include "CloudStore.h"
#include "cloud/QuenzorCloudAbi.h"
#include "platform/KVExport.h"

#include <QDir>
#include <QSettings>

#include <cstring>

using namespace Cloud;
using QzStandIn::CloudStore;

namespace {

// errorText() in CloudStore.cpp lists the same value, so getErrorMessage has a text for it.
constexpr int kBadCallToken = 88880001;

// A null argument becomes an empty string, so the store's own checks deal with it as a missing
// value.
QString Text(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// Builds a new store for each call. That is enough because the lasting state is in the store
// folder, not in the object.
CloudStore Store()
{
    const QString folder = OwnLibraryFolder();
    QSettings ini(folder + QStringLiteral("QuenzorCloud.ini"), QSettings::IniFormat);
    const QString store =
        ini.value(QStringLiteral("Store/Folder"), QStringLiteral("CloudStore")).toString();
    // Each key falls back to its own built-in default when the ini file does not set it.
    auto key = [&](const char* name, const char* fallback) {
        return ini.value(QStringLiteral("Keys/") + QLatin1String(name), QLatin1String(fallback))
            .toString()
            .toUtf8();
    };
    // absoluteFilePath leaves an absolute path as it is and puts a relative one under the
    // library's folder.
    return CloudStore(QDir(folder).absoluteFilePath(store),
                      {key("ClientKey", kDefaultClientKey),
                       key("AutoPasswordPrefix", kDefaultAutoPasswordPrefix),
                       key("AutoPasswordKey", kDefaultAutoPasswordKey)});
}

// Must read the same entry with the same default as Store(): the call token and the storage key
// are both checked under this key.
QByteArray ClientKey()
{
    QSettings ini(OwnLibraryFolder() + QStringLiteral("QuenzorCloud.ini"), QSettings::IniFormat);
    return ini.value(QStringLiteral("Keys/ClientKey"), QLatin1String(kDefaultClientKey))
        .toString()
        .toUtf8();
}

// Guards the service, upload and download calls; the remaining exports take no token. Only the
// issuer at the start is compared, so what follows it does not matter here.
bool TokenValid(const char* callToken)
{
    return ScrambledStartsWith(Text(callToken), CallTokenIssuer(), ClientKey());
}

void WriteReply(const QzParams& pairs, char* reply, size_t capacity)
{
    // A caller that wants no reply may pass null or a capacity of 0.
    if (!reply || capacity == 0)
        return;
    const QByteArray text = EncodeQzReply(pairs);
    // One byte is kept for the closing zero: a reply of 10 bytes in a buffer of 8 is cut to 7. The
    // cut does not show in the result code.
    const size_t length = std::min(static_cast<size_t>(text.size()), capacity - 1);
    std::memcpy(reply, text.constData(), length);
    reply[length] = '\0';
}

} // namespace

KV_EXPORT_C int32_t doService(const char* callToken, const char* accountId, const char* loginToken,
                              const char* serviceName, const char* /*reserved*/,
                              const char* parameters, int32_t /*reservedInt*/, char* reply,
                              size_t capacity)
{
    // Puts an empty reply in the buffer before any return, so a caller whose token is refused does
    // not read what was there before.
    WriteReply({}, reply, capacity);
    if (!TokenValid(callToken))
        return kBadCallToken;
    QStringList lines;
    // Splitting comes before unescaping, so a semicolon that unescaping brings back inside a value
    // does not cut that value in two.
    for (const QString& item : Text(parameters).split(u';', Qt::SkipEmptyParts))
        lines << UnescapeQzValue(item);
    QzParams pairs;
    const int code =
        Store().service(Text(accountId), Text(loginToken), Text(serviceName), lines, pairs);
    // Written on failure too: a refused lock names its holder in the reply.
    WriteReply(pairs, reply, capacity);
    return code;
}

// The parameters with commented-out names only hold their place in the signature; the file's name
// and folder are taken from serverPath.
KV_EXPORT_C int32_t doUploadFile(const char* callToken, const char* accountId,
                                 const char* loginToken, const char* localFile,
                                 const char* /*fileName*/, const char* /*serverDir*/,
                                 const char* serverPath, const char* /*customFileId*/,
                                 const char* /*mode*/, const char* /*storageType*/,
                                 const char* protectedStorageKey, uint8_t /*flag*/,
                                 int32_t /*reservedInt*/, char* reply, size_t capacity)
{
    WriteReply({}, reply, capacity);
    if (!TokenValid(callToken))
        return kBadCallToken;
    QzParams pairs;
    const int code = Store().upload(Text(accountId), Text(loginToken), Text(localFile),
                                    Text(serverPath), Text(protectedStorageKey), pairs);
    WriteReply(pairs, reply, capacity);
    return code;
}

// Has no reply buffer, so the result code is all the caller learns.
KV_EXPORT_C int32_t doDownloadFile(const char* callToken, const char* accountId,
                                   const char* loginToken, const char* fileId,
                                   const char* serverPath, const char* localFile,
                                   const char* protectedStorageKey, uint8_t /*flag*/,
                                   int32_t /*reservedInt*/)
{
    if (!TokenValid(callToken))
        return kBadCallToken;
    return Store().download(Text(accountId), Text(loginToken), Text(fileId), Text(serverPath),
                            Text(localFile), Text(protectedStorageKey));
}

KV_EXPORT_C int32_t testConn()
{
    // Turns the bool round: 0 is success here as in the other calls.
    return Store().reachable() ? 0 : 1;
}

// A code without a text gives an empty string and still returns 0; -1 means only that there is no
// buffer to write to.
KV_EXPORT_C int32_t getErrorMessage(int32_t code, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return -1;
    const QByteArray text = CloudStore::errorText(code).toUtf8();
    const size_t length = std::min(static_cast<size_t>(text.size()), capacity - 1);
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
    return 0;
}

// The store is a folder, so there is no network to set up and the argument is ignored.
KV_EXPORT_C int32_t initNetworkConfig(const char* /*configuration*/)
{
    return 0;
}
