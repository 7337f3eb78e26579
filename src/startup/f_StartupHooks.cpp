/*
 * Gives outside components two ways into the start: a control file whose value can end it, and
 * hook libraries named in an XML list. DoExecOtherProc turns each list entry into a path, filters
 * it and hands it to runHook, which keeps the library loaded for the length of one call. The two
 * entry points share nothing but the program folder.
 */
#include "startup/f_StartupHooks.h"

#include "core/CallBuffer.h"
#include "foundation/GbkXml.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <exception>

namespace {

QString programFolder()
{
    return KVPaths::installRoot();
}

// Loads one hook library, calls its export and unloads it again; exceptions pass on.
void runHook(const QString& dll, const QString& proc, const QByteArray& qyid,
             const QByteArray& qysbh)
{
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved function fails
    // here and not halfway through its hook. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void* handle = ::dlopen(QFile::encodeName(dll).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    // Unloads on each way out, a thrown exception included. It is declared before the buffer, so
    // the buffer is released while the library is still loaded.
    struct Unload
    {
        void* handle;
        ~Unload() { ::dlclose(handle); }
    } unload{handle};
    if (proc.isEmpty())
        return;
    auto hook = reinterpret_cast<TOtherProcHook>(::dlsym(handle, proc.toUtf8().constData()));
    if (!hook)
        return;
    CallBuffer buffer(ParamBufferSize);
    if (buffer)
        hook(KVRuntime::GetAppHandle(), qyid.constData(), qysbh.constData(), buffer.address());
}

} // namespace

bool ReadRestartControl()
{
    // The name is appended without a separator, so the folder must end with a slash.
    const QString file = programFolder() + QStringLiteral("UpdateCtrl.ini");
    if (!QFileInfo::exists(file))
        return true;
    // Read before the removal below, which makes the answer count for one start.
    const int restart =
        IniFile(file).readInteger(QStringLiteral("Control"), QStringLiteral("ReStartExe"), 0);
    QFile::remove(file);
    return restart != 0;
}

void DoExecOtherProc(const QString& qyid, const QString& qysbh)
{
    const QString folder = programFolder();
    const QString list = folder + QStringLiteral("AppComs/Main/otherProc.xml");
    if (!QFileInfo::exists(list) || qysbh.trimmed().isEmpty())
        return;
    try {
        QDomDocument doc;
        QString error;
        if (!LoadXmlFile(list, doc, error)) {
            KVRuntime::WriteDebugLog(QStringLiteral("DoExecOtherProc: %1").arg(error));
            return;
        }
        // These copies live through the whole walk, because the hooks receive bare pointers into
        // them.
        const QByteArray id = qyid.toUtf8();
        const QByteArray number = qysbh.toUtf8();
        for (QDomElement hook = doc.documentElement().firstChildElement(); !hook.isNull();
             hook = hook.nextSiblingElement()) {
            const QString dll = KVPaths::fromConfig(
                KVPaths::libraryFileName(hook.attribute(QStringLiteral("name"))), folder);
            // A hook library is trusted only inside the program folder.
            if (!QFileInfo(dll).isFile())
                continue;
            if (!KVPaths::isInside(dll, folder)) {
                KVRuntime::WriteDebugLog(
                    QStringLiteral("DoExecOtherProc: 不在程序目录中的组件被忽略[%1]").arg(dll));
                continue;
            }
            runHook(dll, hook.attribute(QStringLiteral("proc")), id, number);
        }
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("DoExecOtherProc err :%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        KVRuntime::WriteDebugLog(QStringLiteral("DoExecOtherProc err :unknown"));
    }
}
