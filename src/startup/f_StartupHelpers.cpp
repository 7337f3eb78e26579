/*
 * Supplies start-up steps and small checks for the program: choosing the window icon, copying
 * proxy settings, comparing the server's date with the local one, launching optional function
 * points and delaying work until a window has painted. Most steps are steered by configuration
 * text, with "1" or "0" as switches. The micro portal's own configuration file, when it has one,
 * takes precedence for its settings and icon. Server time arrives through a callback that
 * InitNetTime registers, which stores it in the main frame's data bag before any date check.
 */
#include "startup/f_StartupHelpers.h"
#include "runtime/KVFunctions.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/KVProxySettings.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_TimerService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QWidget>

namespace {

// Both logoico reads use this exact spelling as the section name, so changing it would look in a
// different section.
const QString SysSection = QStringLiteral("SysCofig");

// An empty result means there is no micro portal or it names no configuration file; callers take
// that as the signal to fall back to the main program's settings.
QString microPortalConfigFile()
{
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    if (!micro || micro->sysConfigFile.isEmpty())
        return QString();
    return KVPaths::fromConfig(micro->sysConfigFile, micro->path);
}

// Gives the resolved path only when a regular file is there, so a missing file, a folder and an
// empty name all come back as an empty string that callers can test.
QString existingFile(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return QString();
    const QString path = KVPaths::fromConfig(name, folder);
    return QFileInfo(path).isFile() ? path : QString();
}

// Days since 1899-12-30 of a China Standard Time wall clock, as the bag stores date-times.
double toBagDateTime(const QDateTime& time)
{
    const QDateTime china = KVRuntime::ChinaTime(time.toUTC());
    // Relabels the China wall clock as UTC so that the millisecond count below reflects the clock
    // reading, not the instant. 04:00 UTC on 2 January 1970 reads 12:00 in China, which gives 1.5
    // days + 25569 = 25570.5.
    const QDateTime wall(china.date(), china.time(), Qt::UTC);
    return double(wall.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

void runFunctionPoint(const QString& funcCode)
{
    // The same string carries the call's parameters in and its error text out, so it has to be
    // read after the call. A failure is only logged and the start goes on.
    QString params;
    if (!ExecuteFuncWithBuffer(nullptr, funcCode, params))
        KVRuntime::WriteLog(
            QStringLiteral("执行功能点[%1],出错[err:%2]")
                .arg(funcCode, ReadParamValue(params, QStringLiteral("ExecuteMsg"))));
}

} // namespace

// Once the micro portal has a configuration file, only that file is asked: a key absent there does
// not fall through to the main program's setting.
QString GetMicroPortalIndividuation(const QString& key, const QString& defaultValue)
{
    const QString file = microPortalConfigFile();
    if (file.isEmpty())
        return KVRuntime::GetIndividuationValue(key, defaultValue);
    return IniFile::read(file, QStringLiteral("individuation"), key, defaultValue);
}

bool Check3rdExeCall()
{
    if (KVRuntime::GetIndividuationValue(QStringLiteral("Check3rdExeCall"), QStringLiteral("0")) !=
        u"1")
        return false;
    const QString name =
        KVPaths::programFileName(KVRuntime::GetIndividuationValue(QStringLiteral("3rdExeName")));
    const QString root = KVRuntime::GetAppPath();
    // Looks beside the program first, then one folder up. Plain concatenation needs the
    // application path to end in a slash: /opt/app/ becomes /opt/app/../, whereas /opt/app would
    // become /opt/app../.
    return !existingFile(name, root).isEmpty() ||
           !existingFile(name, root + QStringLiteral("../")).isEmpty();
}

bool IsChineseLocaleName(const QString& locale)
{
    return locale.startsWith(QStringLiteral("zh"), Qt::CaseInsensitive);
}

bool IsChineseEnvironment()
{
    // The first variable that is not empty decides alone, in the order POSIX gives them. With
    // LC_ALL=en_US.UTF-8 and LANG=zh_CN.UTF-8 the answer is false.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return IsChineseLocaleName(value);
    }
    return false;
}

// Tries the micro portal's logoico, then the appIco setting, then the main logoico. A configured
// icon whose file does not exist counts as unset, so the search moves on; the result is empty when
// none is found.
QString FindAppIconFile()
{
    if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo()) {
        const QString file = microPortalConfigFile();
        if (!file.isEmpty()) {
            const QString icon = existingFile(
                IniFile::read(file, SysSection, QStringLiteral("logoico")), micro->path);
            if (!icon.isEmpty())
                return icon;
        }
    }
    const QString root = KVRuntime::GetAppPath();
    QString icon = existingFile(KVRuntime::GetIndividuationValue(QStringLiteral("appIco")), root);
    if (icon.isEmpty())
        icon =
            existingFile(KVRuntime::GetSysConfigParam(SysSection, QStringLiteral("logoico")), root);
    return icon;
}

void DoChangeAppIcon()
{
    const QString file = FindAppIconFile();
    // The cast also fails when no application object exists yet or it is a console one, and a
    // window icon needs a QGuiApplication.
    if (file.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QIcon icon(file);
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

void TransProxyConfig()
{
    QStringList targets{KVRuntime::GetCommonUserConfigFile()};
    const QString userFile = KVRuntime::GetUserConfigFile();
    // The common and the user configuration can be the same file; it is then written only once.
    if (!targets.contains(userFile))
        targets << userFile;
    if (!KVRuntime::ProxySettings::CopyCommonToUserConfigs(
            KVRuntime::ProxySettings::CommonProxyConfigFile(), targets))
        KVRuntime::WriteDebugLog(QStringLiteral("TransProxyConfig: a user configuration could "
                                                "not be written"));
}

void DoMigrateNetConfig()
{
    TransProxyConfig();
}

bool ShowProcessWhenRunOtherExe()
{
    return GetMicroPortalIndividuation(QStringLiteral("ShowProcessWhenRunOtherExe"),
                                       QStringLiteral("1")) == u"0";
}

// Compares calendar days in China time, not elapsed time. 15:30 and 16:30 UTC on one day are 23:30
// and 00:30 there, so they differ, while two times hours apart within one China day do not.
bool ServerDateDiffers(const QDateTime& serverTime, const QDateTime& localUtc)
{
    return KVRuntime::ChinaTime(serverTime.toUTC()).date() !=
           KVRuntime::ChinaTime(localUtc.toUTC()).date();
}

void OnSaveServerTime(const QString& serverUrl, const QDateTime& serverTime)
{
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    bag->setDateTimeParameter(QStringLiteral("Now"), toBagDateTime(serverTime));
    // The tick count is stored together with Now, tying the server time to a point on the local
    // tick clock.
    bag->setHandleParameter(QStringLiteral("BeginTick"), GetTickCount());
    const QDateTime serverChina = KVRuntime::ChinaTime(serverTime.toUTC());
    KVRuntime::WriteDebugLog(
        QStringLiteral("Recive SaveServerTime Event: Now:%1;Server URL:%2")
            .arg(serverChina.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz")), serverUrl));
    const QDateTime nowUtc = KVRuntime::Services::Clock().nowUtc();
    // The bag is already filled at this point, so switching the check off suppresses only the
    // warning.
    if (KVRuntime::GetIndividuationValue(QStringLiteral("checkServerTime"), QStringLiteral("1")) !=
            u"1" ||
        !ServerDateDiffers(serverTime, nowUtc))
        return;
    // An answer from the network only warns: it never ends the program.
    const QString format = QStringLiteral("yyyy年MM月dd日");
    const QString text = QStringLiteral("当前服务器时间为%1，").arg(serverChina.toString(format)) +
                         QStringLiteral("\r\n") +
                         QStringLiteral("本机时间为%1，请修改本机时间。")
                             .arg(KVRuntime::ChinaTime(nowUtc).toString(format));
    KVRuntime::WriteLog(text);
    KVRuntime::WarningMsgBox(text);
}

void InitNetTime()
{
    TTimerSverice* service = GetTimerService(false);
    service->SetNoWait(true);
    // The callback is in place before Refresh starts the request, so an answer cannot arrive
    // without a receiver.
    service->SetCallback(&OnSaveServerTime);
    service->Refresh(true);
}

void AppAutoSetCA()
{
    const TSubAppInfo* base = SubApps::GetMainFrameInfo();
    // Prefers the main frame's own configuration file and uses the general system one when there
    // is no main frame entry or it names no file.
    const QString file = base && !base->sysConfigFile.isEmpty()
                             ? KVPaths::fromConfig(base->sysConfigFile, base->path)
                             : KVRuntime::GetSysConfigFile();
    if (IniFile::read(file, QStringLiteral("individuation"), QStringLiteral("EnableAutoSetCA"),
                      QStringLiteral("0")) == u"1")
        runFunctionPoint(QStringLiteral("01017-01-02"));
}

void PhoneVerify()
{
    if (KVRuntime::GetIndividuationValue(QStringLiteral("EnableVerifyPhone"),
                                         QStringLiteral("0")) == u"1")
        runFunctionPoint(QStringLiteral("01004-01-16-00-02"));
}

namespace {

// Watches a window for its first paint, then queues the work and goes.
class TFirstPaintWatch : public QObject
{
public:
    // The window is the parent and so owns the watch: if it is destroyed before painting, the
    // watch goes too and the work never runs.
    TFirstPaintWatch(QWidget* window, std::function<void()> work)
        : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            // Removing the filter first keeps a second paint from queuing the work again after it
            // has been moved out. Deletion is deferred because this object's own method is still
            // running.
            watched->removeEventFilter(this);
            // Queued, so the paint this event starts is finished first.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(m_work),
                                      Qt::QueuedConnection);
            deleteLater();
        }
        // Returning false lets the window handle the event, including the paint being watched for.
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void RunAfterFirstPaint(QWidget* window, std::function<void()> work)
{
    // A window that is absent, hidden or minimized may get no paint event, so waiting could
    // postpone the work forever; it is queued for the event loop instead. In both cases the work
    // runs after this call returns, never inside it.
    if (!window || !window->isVisible() || window->isMinimized()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                  Qt::QueuedConnection);
        return;
    }
    new TFirstPaintWatch(window, std::move(work));
}
