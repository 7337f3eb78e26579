/*
 * Hands a downloaded package to the separate setup program and reports how it ended. Start writes
 * the paths into setup.ini, launches the program detached and returns an object that polls that
 * file and the process by timer. The two sides communicate through setup.ini alone, so old outcome
 * keys must be gone before the launch. The first outcome found goes through finish, which emits
 * Finished and lets the object delete itself.
 */
#include "external/f_KvSetupRun.h"

#include "platform/IniFile.h"
#include "platform/KVOwnProcesses.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString System = QStringLiteral("system");
const QString Result = QStringLiteral("result");
const QString Message = QStringLiteral("message");
constexpr int PollMs = 250;

} // namespace

QString TKvSetupRun::ProgramFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("Modules/") +
           KVPaths::programFileName(QStringLiteral("KvSetup.exe"));
}

QString TKvSetupRun::SettingsFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("Modules/setup.ini");
}

TKvSetupRun* TKvSetupRun::Start(const QString& package, QString& error)
{
    IniFile setup(SettingsFile());
    // An outcome left by an earlier run is not this run's.
    setup.deleteKey(System, Result);
    setup.deleteKey(System, Message);
    // The launch waits for a successful save(); otherwise the program could find old paths, and
    // poll() an old result.
    if (!setup.writeString(System, QStringLiteral("setuppath"),
                           QDir::toNativeSeparators(package)) ||
        !setup.writeString(System, QStringLiteral("portalpath"),
                           QDir::toNativeSeparators(QCoreApplication::applicationFilePath())) ||
        !setup.save()) {
        error = QStringLiteral("无法写入安装配置[%1]。").arg(setup.path());
        return nullptr;
    }
    const QString program = ProgramFile();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QStringLiteral("vundsetup")},
                                 QFileInfo(program).absolutePath(), &pid)) {
        error = QStringLiteral("无法启动安装程序[%1]。").arg(program);
        return nullptr;
    }
    // The first poll comes from the event loop after PollMs, so a caller on the same thread can
    // still connect to Finished once Start has returned.
    return new TKvSetupRun(pid);
}

TKvSetupRun::TKvSetupRun(qint64 pid) : QObject(QCoreApplication::instance()), m_pid(pid)
{
    connect(&m_timer, &QTimer::timeout, this, &TKvSetupRun::poll);
    m_timer.start(PollMs);
}

void TKvSetupRun::poll()
{
    // Ended: its command line is gone with it (also while it waits to be reaped).
    const bool ended = KVOwnProcesses::Arguments(m_pid).isEmpty();
    // Opened anew on each poll to pick up what the program has written since.
    const IniFile setup(SettingsFile());
    const QString result = setup.readString(System, Result);
    if (result == u"0")
        finish(true, QString());
    else if (!result.isEmpty())
        finish(false, setup.readString(System, Message));
    else if (ended)
        finish(false, QStringLiteral("安装程序异常结束。"));
}

void TKvSetupRun::finish(bool ok, const QString& message)
{
    // Stopped before the signal, because a slot that opens a message box runs an event loop in
    // which another poll could emit Finished again.
    m_timer.stop();
    emit Finished(ok, message);
    // The call comes from the object's own timer, so deletion has to wait until control is back in
    // the event loop.
    deleteLater();
}
