/*
 * Loads the plug-in host library from the installation folder and calls its entries by name. Both
 * task calls fetch their entry through LoadProc and pass the reply through withReply, which lends
 * the host a buffer and converts its answer back. The loaded handle is shared by all callers under
 * one mutex and is replaced when the installation folder changes.
 */
#include "company/f_KVEnvPluginClient.h"

#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "startup/KvOutsideAbi.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

#include <vector>

namespace {

constexpr size_t kReplyCapacity = 64 * 1024;

QMutex g_mutex;
void* g_handle = nullptr;
QString g_loadedFile; // the file g_handle was loaded from

// Runs an entry with the reply in a buffer of its own; the reply is replaced by the answer.
template <typename Call> int withReply(QString& reply, Call call)
{
    const QByteArray bytes = reply.toUtf8();
    // The extra byte keeps a terminating zero even for a long text: 70,000 bytes get a buffer of
    // 70,001, anything shorter than 64 KiB gets the full 64 KiB.
    std::vector<char> buffer(std::max(kReplyCapacity, static_cast<size_t>(bytes.size()) + 1), '\0');
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    KvOutsideText text{buffer.data(), static_cast<uint32_t>(buffer.size())};
    const int result = call(&text);
    reply = ReadBufferText(buffer.data(), buffer.size());
    return result;
}

} // namespace

void* TKVEnvPluginClient::LoadProc(const char* name)
{
    const QString file =
        KVPaths::libraryFileName(KVRuntime::GetAppPath() + QStringLiteral("KVEnvPluginClient.dll"));
    // Guards the handle and its file name as a pair. Failures are not remembered, so a library
    // that appears later is found by the next call.
    QMutexLocker lock(&g_mutex);
    // The host of the installation in use; one loaded from another folder is let go.
    if (g_handle && g_loadedFile != file) {
        ::dlclose(g_handle);
        // Cleared at once, so that a failed load below cannot leave a closed handle behind.
        g_handle = nullptr;
    }
    if (!g_handle) {
        if (!QFileInfo(file).isFile())
            return nullptr;
        g_handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!g_handle)
            return nullptr;
        g_loadedFile = file;
    }
    return ::dlsym(g_handle, name);
}

int TKVEnvPluginClient::StartTask(const QString& pluginFile, const QString& descriptionFile,
                                  const QString& pluginId, QString& reply)
{
    const auto fn = reinterpret_cast<KvEnvStartTaskFn>(LoadProc("StartTask"));
    if (!fn)
        return -1;
    return withReply(reply, [&](KvOutsideText* text) {
        // The temporary UTF-8 texts live until the end of this full expression, so the pointers
        // hold for the whole call but not after it.
        return fn(pluginFile.toUtf8().constData(), descriptionFile.toUtf8().constData(),
                  pluginId.toUtf8().constData(), text);
    });
}

int TKVEnvPluginClient::PluginStopWork(const QString& pluginId, int waitMs, bool force,
                                       QString& reply)
{
    const auto fn = reinterpret_cast<KvEnvPluginStopWorkFn>(LoadProc("PluginStopWork"));
    if (!fn)
        return -1;
    return withReply(reply, [&](KvOutsideText* text) {
        return fn(pluginId.toUtf8().constData(), waitMs, force ? 1 : 0, text);
    });
}
