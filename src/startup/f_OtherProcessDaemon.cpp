/*
 * Binds the daemon library to the runtime and turns its integer result codes into bools.
 * Construction loads the file, and requests then go through the function pointers listed in
 * Exports(); a null pointer or a result other than KvResultOk leads to refused(), which logs and
 * answers false. InitializeOtherProcessDaemon holds the bound object in static storage, shares it
 * with the runtime's services and then starts it.
 */
#include "startup/f_OtherProcessDaemon.h"

#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QCoreApplication>

namespace {

QString defaultFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("KVDaemon.dll");
}

bool refused(const QString& request, int32_t result)
{
    KVRuntime::WriteDebugLog(QStringLiteral("KVDaemon: %1 refused (%2)").arg(request).arg(result));
    return false;
}

} // namespace

TOtherProcessDaemon::TOtherProcessDaemon(const QString& fileName)
    : TBaseDll(fileName.isEmpty() ? defaultFile() : fileName)
{
    // By the time this body runs, the pointers have their null initial values and virtual calls
    // reach this class's Exports().
    LoadDll();
}

TOtherProcessDaemon::~TOtherProcessDaemon()
{
    UnloadDll();
}

std::vector<TBaseDll::Export> TOtherProcessDaemon::Exports()
{
    return {{"DaemonInitialize", m_initialize},
            {"DaemonNotify", m_notify},
            {"DaemonGotoPortal", m_gotoPortal}};
}

bool TOtherProcessDaemon::Initialize(const QString& frameCode)
{
    if (!m_initialize)
        return refused(QStringLiteral("Initialize"), KvResultNoLibrary);
    // The UTF-8 temporary lives until the end of this statement, so the text pointer is valid only
    // during the call.
    const int32_t result =
        m_initialize(frameCode.toUtf8().constData(), QCoreApplication::applicationPid());
    return result == KvResultOk || refused(QStringLiteral("Initialize"), result);
}

void TOtherProcessDaemon::NotifyCompanyChange(const QString& text)
{
    (void)notify("CompanyChange", text);
}

void TOtherProcessDaemon::NotifyShutdown(const QString& text)
{
    (void)notify("Shutdown", text);
}

bool TOtherProcessDaemon::notify(const char* event, const QString& text)
{
    if (!m_notify)
        return refused(QLatin1String(event), KvResultNoLibrary);
    const int32_t result = m_notify(event, KVRuntime::gsFrameAppCode().toUtf8().constData(),
                                    text.toUtf8().constData());
    return result == KvResultOk || refused(QLatin1String(event), result);
}

bool TOtherProcessDaemon::GotoPortal(const QString& frameCode, const QString& params)
{
    if (!m_gotoPortal)
        return refused(QStringLiteral("GotoPortal ") + frameCode, KvResultNoLibrary);
    const int32_t result =
        m_gotoPortal(frameCode.toUtf8().constData(), params.toUtf8().constData());
    return result == KvResultOk || refused(QStringLiteral("GotoPortal ") + frameCode, result);
}

bool InitializeOtherProcessDaemon(const QString& frameCode)
{
    // The daemon of the installation in use; one bound in another folder is let go.
    static std::shared_ptr<TOtherProcessDaemon> daemon;
    static QString boundFile;
    // The path is worked out anew on each call, so a changed program folder leads to a new
    // binding, while an unchanged one reuses the object and only repeats Initialize.
    if (!daemon || boundFile != defaultFile()) {
        boundFile = defaultFile();
        daemon = std::make_shared<TOtherProcessDaemon>(boundFile);
        KVRuntime::Services::SetOtherProcess(daemon);
    }
    return daemon->Initialize(frameCode);
}
