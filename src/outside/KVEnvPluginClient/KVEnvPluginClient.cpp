// The environment plug-in host as the suite uses it: starts a background plug-in that lies in
// the host's own folder and is described by its description file, keeps it running until it is
// asked to stop, and records every start and stop in Log/KVEnvPluginClient.log beside it.
#include "core/f_GlobalDefine.h"
#include "outside/OwnFolder.h"
#include "platform/IniFile.h"
#include "platform/KVExport.h"
#include "platform/KVPaths.h"
#include "startup/KvOutsideAbi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace {

void record(const QString& line)
{
    const QString folder = OwnLibraryFolder() + QStringLiteral("Log/");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("KVEnvPluginClient.log"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line + u'\n').toUtf8());
}

// Every exit of both exported functions passes through here, so the caller's buffer gets the same
// treatment each time. Without a usable buffer the result goes back alone. Otherwise the text is
// written even when the message is empty, and a text that cannot be written replaces the result
// with KvResultTooLarge.
int32_t answer(KvOutsideText* reply, int32_t result, const QString& message = QString())
{
    if (!reply || !reply->data || reply->capacity == 0)
        return result;
    const QString text =
        message.isEmpty() ? QString()
                          : SetFuncParamsValue(QString(), QStringLiteral("ResultMsgStr"), message);
    return WriteBufferText(reply->data, reply->capacity, text) ? result : KvResultTooLarge;
}

struct Running
{
    void* handle = nullptr;
    KvPluginStopWorkFn stop = nullptr;
};

// Guards g_running and is held while a plug-in's own start or stop function runs. QMutex is not
// recursive, so a plug-in that called StartTask or PluginStopWork from inside those functions on
// the same thread would deadlock.
QMutex g_mutex;
QHash<QString, Running> g_running; // by plug-in id

} // namespace

KV_EXPORT_C int32_t StartTask(const char* pluginFile, const char* descriptionFile,
                              const char* pluginId, KvOutsideText* reply)
{
    const QString file = QString::fromUtf8(pluginFile ? pluginFile : "");
    const QString description = QString::fromUtf8(descriptionFile ? descriptionFile : "");
    const QString id = QString::fromUtf8(pluginId ? pluginId : "");
    // Only plug-ins installed beside the host run, and only under the id they are described by.
    if (!KVPaths::isInside(file, OwnLibraryFolder()) || !QFileInfo(file).isFile()) {
        record(QStringLiteral("refused %1: not installed beside the host").arg(file));
        return answer(reply, KvResultFailed, QStringLiteral("插件文件不在安装目录中"));
    }
    if (!KVPaths::isInside(description, OwnLibraryFolder()) ||
        IniFile::read(description, QStringLiteral("Plugin"), QStringLiteral("Id")) != id) {
        record(QStringLiteral("refused %1: description does not name %2").arg(file, id));
        return answer(reply, KvResultFailed, QStringLiteral("插件描述与插件标识不符"));
    }
    QMutexLocker lock(&g_mutex);
    // Only the id is compared, so a second start under a running id answers KvResultOk without
    // loading anything, even if it names another file.
    if (g_running.contains(id)) {
        record(QStringLiteral("StartTask %1 already running").arg(id));
        return answer(reply, KvResultOk);
    }
    // RTLD_NOW resolves the plug-in's functions at load, so an unresolved one fails here and not
    // in the middle of its work. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    auto start = handle ? reinterpret_cast<KvPluginStartWorkFn>(::dlsym(handle, "PluginStartWork"))
                        : nullptr;
    if (!start) {
        if (handle)
            ::dlclose(handle);
        record(QStringLiteral("refused %1: not a plug-in").arg(file));
        return answer(reply, KvResultFailed, QStringLiteral("插件无法加载"));
    }
    // Both byte arrays are temporaries that end with this statement, so a plug-in that needs the
    // id or the folder later has to copy them during the call.
    const int32_t result = start(id.toUtf8().constData(), OwnLibraryFolder().toUtf8().constData());
    record(QStringLiteral("StartTask %1 %2 result %3")
               .arg(id, QFileInfo(file).fileName())
               .arg(result));
    if (result != KvResultOk) {
        ::dlclose(handle);
        return answer(reply, result, QStringLiteral("插件启动失败"));
    }
    // The entry is made only after a successful start, so an id whose start failed can be tried
    // again. The lookup goes through the plug-in's handle because this host exports a
    // PluginStopWork of its own.
    g_running.insert(
        id, {handle, reinterpret_cast<KvPluginStopWorkFn>(::dlsym(handle, "PluginStopWork"))});
    return answer(reply, KvResultOk);
}

KV_EXPORT_C int32_t PluginStopWork(const char* pluginId, int32_t waitMs, uint8_t force,
                                   KvOutsideText* reply)
{
    const QString id = QString::fromUtf8(pluginId ? pluginId : "");
    QMutexLocker lock(&g_mutex);
    const auto it = g_running.constFind(id);
    if (it == g_running.constEnd()) {
        record(QStringLiteral("PluginStopWork %1: not running").arg(id));
        return answer(reply, KvResultFailed, QStringLiteral("插件[%1]未运行").arg(id));
    }
    const int32_t result = it->stop ? it->stop(pluginId) : KvResultOk;
    record(QStringLiteral("PluginStopWork %1 wait %2 force %3 result %4")
               .arg(id)
               .arg(waitMs)
               .arg(force)
               .arg(result));
    // The library is unloaded only once the plug-in has reported that it stopped. With any other
    // result it stays loaded and listed, so its code remains mapped and the stop can be asked for
    // again. The handle is closed before the erase because the erase invalidates the iterator.
    if (result == KvResultOk) {
        ::dlclose(it->handle);
        g_running.erase(it);
    }
    return answer(reply, result);
}
