// The daemon beside the portals as the suite uses it. A portal announces itself and tells of
// its company changes and of its close; the daemon notes them. Asked for the portal of a frame
// code, it starts the installation's portal program with that frame code: a portal of that
// frame code already running takes the start over (it comes to the front and, with
// "SyncSvr=1", locates what the parameters name), otherwise the new portal opens the function
// after its login. Every call is recorded in Log/KVDaemon.log beside the library, with the
// names of the parameters but never their values.
#include "core/f_GlobalDefine.h"
#include "outside/OwnFolder.h"
#include "platform/KVExport.h"
#include "startup/KvOutsideAbi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

namespace {

QMutex g_mutex;

void record(const QString& line)
{
    QMutexLocker lock(&g_mutex);
    const QString folder = OwnLibraryFolder() + QStringLiteral("Log/");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("KVDaemon.log"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line + u'\n').toUtf8());
}

QString text(const char* value)
{
    return QString::fromUtf8(value ? value : "");
}

bool isFrameCode(const QString& code)
{
    return code == u"A01" || code == u"A02" || code == u"A03";
}

// "name1,name2": what a request carried, without the values.
QString parameterNames(const QString& params)
{
    QStringList names;
    QStringList items;
    SplitStrToList(params, items, QStringLiteral(";"));
    for (const QString& item : std::as_const(items))
        if (!item.trimmed().isEmpty())
            names << item.section(u'=', 0, 0).trimmed();
    return names.join(u',');
}

} // namespace

KV_EXPORT_C int32_t DaemonInitialize(const char* frameCode, int64_t processId)
{
    record(QStringLiteral("Initialize %1 pid %2").arg(text(frameCode)).arg(processId));
    return KvResultOk;
}

KV_EXPORT_C int32_t DaemonNotify(const char* event, const char* frameCode, const char* message)
{
    const QString name = text(event);
    if (name != u"CompanyChange" && name != u"Shutdown") {
        record(QStringLiteral("refused notice %1").arg(name));
        return KvResultFailed;
    }
    record(QStringLiteral("%1 %2 [%3]").arg(name, text(frameCode), parameterNames(text(message))));
    return KvResultOk;
}

KV_EXPORT_C int32_t DaemonGotoPortal(const char* frameCode, const char* params)
{
    const QString code = text(frameCode);
    if (!isFrameCode(code)) {
        record(QStringLiteral("GotoPortal refused: no frame code [%1]").arg(code));
        return KvResultFailed;
    }
    const QString program = OwnLibraryFolder() + QStringLiteral("KVPortalnew");
    if (!QFileInfo(program).isExecutable()) {
        record(QStringLiteral("GotoPortal %1 refused: no portal program").arg(code));
        return KvResultFailed;
    }
    // The request's own frame code never wins; a portal already running locates the request.
    QString request = text(params);
    const bool namesSomething = !parameterNames(request).isEmpty();
    request = SetFuncParamsValue(request, QStringLiteral("FrameCode"), code);
    if (namesSomething)
        request = SetFuncParamsValue(request, QStringLiteral("SyncSvr"), QStringLiteral("1"));
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {request}, OwnLibraryFolder(), &pid)) {
        record(QStringLiteral("GotoPortal %1: the portal did not start").arg(code));
        return KvResultFailed;
    }
    record(QStringLiteral("GotoPortal %1 [%2] started pid %3")
               .arg(code, parameterNames(request))
               .arg(pid));
    return KvResultOk;
}
