// Exports of the external systems: signing on to them, running an outside program, the
// catalogue window and the operator-to-account window. Parameter strings travel in the caller's
// ParamBufferSize-byte buffer; an answer that does not fit is refused rather than cut.
#include "ExportGuard.h"
#include "ExportPages.h"
#include "core/f_GlobalDefine.h"
#include "external/f_3rdPartApp.h"
#include "external/f_3rdPartLogin.h"
#include "external/f_3rdPartMgr.h"
#include "external/f_3rdPartUnit.h"
#include "external/f_3rdSearch.h"
#include "external/f_UserMgr.h"
#include "platform/KVExport.h"
#include "platform/KVProcess.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {

const QString NoAppCode = QStringLiteral("获取第三方集成系统编码出错。");
const QString ResultMsgStr = QStringLiteral("ResultMsgStr");

// The caller passes the address of its buffer pointer. If either level is null the request reads
// as empty, which the sign-on exports then refuse for want of an AppCode. The buffer must really
// have ParamBufferSize bytes, as no size comes with it.
QString externalRequest(char** buffer)
{
    return buffer && *buffer ? ReadBufferText(*buffer, ParamBufferSize) : QString();
}

// Writes the answer; one too long for the buffer is replaced by a short failure text.
bool externalReply(char** buffer, const QString& text)
{
    if (!buffer || !*buffer)
        return false;
    if (WriteBufferText(*buffer, ParamBufferSize, text))
        return true;
    (void)WriteBufferText(
        *buffer, ParamBufferSize,
        SetFuncParamsValue(QString(), ResultMsgStr, QStringLiteral("返回信息超过缓冲区长度。")));
    // Still false although the short text was written: a sign-on that succeeded is reported as
    // failed when its answer could not be delivered.
    return false;
}

// Closes the splash however the sign-on ends.
struct SplashScope
{
    // With false nothing is opened here, and the scope serves only to close a splash on the way
    // out.
    explicit SplashScope(bool show)
    {
        if (show)
            ShowSplashStatus(QStringLiteral("正在打开，请稍候 ..."));
    }
    // Runs on return and on an exception alike, whether or not the constructor opened the splash.
    ~SplashScope() { CloseSplashStatus(); }
};

// Updates params in place: the request's other values stay, and the login's message is set on
// success as well as on failure.
bool desktopLogin(const QString& appCode, QString& params)
{
    TThirdAppLogin login(appCode);
    QString message;
    const bool ok = login.Login(message);
    params = SetFuncParamsValue(params, ResultMsgStr, message);
    return ok;
}

} // namespace

KV_EXPORT_C bool Login3rdPartSysEx(quintptr, QWidget*, char** buffer)
{
    return ModuleExports::guardedWindow("[Login3rdPartSysEx]", false, [&] {
        QString params = externalRequest(buffer);
        const QString appCode = GetFuncParamsValue(params, QStringLiteral("AppCode"));
        if (appCode.isEmpty()) {
            (void)externalReply(buffer, SetFuncParamsValue(params, ResultMsgStr, NoAppCode));
            return false;
        }
        // The stored configuration is loaded first because its visittype and webmode choose the
        // sign-on path below.
        T3rdPartConfig config;
        QString message;
        if (!config.LoadByAppCode(appCode, message)) {
            (void)externalReply(buffer, SetFuncParamsValue(params, ResultMsgStr, message));
            return false;
        }
        // Set before the paths part, so the replies built from params carry it. The webmode path
        // answers with a text of its own and does not.
        params = SetFuncParamsValue(params, QStringLiteral("visittype"),
                                    QString::number(config.visittype));
        // Three ways from here: any visittype but 20 goes to the desktop login; 20 with a non-zero
        // webmode goes to TKVWebThirdAppLogin; 20 with webmode 0 falls through to
        // TWebThirdAppLogin.
        if (config.visittype != 20) {
            SplashScope splash(true);
            const bool ok = desktopLogin(appCode, params);
            // The reply stands left of && so that it is written even when the login failed; the
            // other way round, the failure message would never reach the caller.
            return externalReply(buffer, params) && ok;
        }
        if (config.webmode != 0) {
            TKVWebThirdAppLogin login(appCode, config);
            QString answer;
            if (!login.Login(answer)) {
                // A cancelled account dialog opens nothing and says why.
                (void)externalReply(
                    buffer, SetFuncParamsValue(QString(), ResultMsgStr,
                                               answer.isEmpty()
                                                   ? QStringLiteral("没有第三方系统的登录用户。")
                                                   : answer));
                return false;
            }
            // The answer replaces the request as a whole; none of the incoming parameters are
            // merged into it.
            return externalReply(buffer, answer);
        }
        SplashScope splash(false);
        TWebThirdAppLogin login(appCode);
        const bool ok = login.Login(message);
        // Set only when the login succeeded and also raised its flag; otherwise the key is left
        // alone.
        if (ok && login.continueFlag())
            params = SetFuncParamsValue(params, QStringLiteral("continue"), QStringLiteral("1"));
        params = SetFuncParamsValue(params, ResultMsgStr, message);
        return externalReply(buffer, params) && ok;
    });
}

// The shorter form: it goes straight to the desktop login without loading the configuration, so it
// neither chooses a path by visittype nor shows a splash.
KV_EXPORT_C bool Login3rdPartSys(quintptr, char** buffer)
{
    return ModuleExports::guardedWindow("[Login3rdPartSys]", false, [&] {
        QString params = externalRequest(buffer);
        const QString appCode = GetFuncParamsValue(params, QStringLiteral("AppCode"));
        if (appCode.isEmpty()) {
            (void)externalReply(buffer, SetFuncParamsValue(params, ResultMsgStr, NoAppCode));
            return false;
        }
        const bool ok = desktopLogin(appCode, params);
        return externalReply(buffer, params) && ok;
    });
}

KV_EXPORT_C void RunExternalExe(quintptr, QWidget*, char** buffer)
{
    ModuleExports::guarded("[RunExternalExe]", [&] {
        const QString params = externalRequest(buffer);
        // The placeholder lets a stored path follow the installation folder. It is replaced before
        // the slashes are unified, so the inserted folder is normalised as well.
        QString program = ReplaceText(GetFuncParamsValue(params, QStringLiteral("ExePath")),
                                      QStringLiteral("%KVPath%"), KVRuntime::GetAppPath(), false);
        program.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Joining a folder that ends in a slash to a path that begins with one doubles it:
        // "C:/KV//bin/a.exe" becomes "C:/KV/bin/a.exe".
        program.replace(QStringLiteral("//"), QStringLiteral("/"));
        // The command line is split into arguments; no shell ever sees it.
        const QStringList arguments =
            QProcess::splitCommand(GetFuncParamsValue(params, QStringLiteral("CmdLine")));
        // Letter case does not matter, so "True" waits; any other value, "1" or a missing key
        // included, starts the program detached.
        if (GetFuncParamsValue(params, QStringLiteral("WaitForSingle"))
                .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            const KVProcess::Outcome outcome = KVProcess::RunAndWait(program, arguments);
            // Only a failed start is logged. The caller's buffer is not written in either branch.
            if (!outcome.started)
                KVRuntime::WriteDebugLog(QStringLiteral("[%1]%2").arg(-1).arg(outcome.error));
            // Without this return the program would be started a second time, detached.
            return;
        }
        // Arguments pass through RedactArguments before they reach the log; keep it that way, as a
        // command line can carry sign-on data.
        KVRuntime::WriteDebugLog(QStringLiteral("ShellExecute:file:%1,cmd:%2")
                                     .arg(program, KVRuntime::RedactArguments(arguments)));
        // The program's own folder becomes its working directory, so relative file names resolve
        // there and not in the host's directory. For "C:/KV/bin/a.exe" that is "C:/KV/bin".
        QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
    });
}
KV_FUNCTION_EXPORT(RunExternalExe);

KV_EXPORT_C void Show3rdPartAppProc(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("[Show3rdPartAppProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        ModuleExports::showPage(new Tfrm_3rdPartApp(nullptr), parent);
    });
}
KV_FUNCTION_EXPORT(Show3rdPartAppProc);

// Opens the Tfrm_UserMgr window in every mode; only Show3rdPartMgrProc2 asks for the mode and may
// open Tfrm_3rdPartMgr.
KV_EXPORT_C void Show3rdPartMgrProc(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("[Show3rdPartMgrProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        ModuleExports::showPage(new Tfrm_UserMgr(nullptr), parent);
    });
}
KV_FUNCTION_EXPORT(Show3rdPartMgrProc);

// Embedded in the parent, filling it (on its own until it closes when there is none): the account
// window in server mode, else the manager.
KV_EXPORT_C void Show3rdPartMgrProc2(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("[Show3rdPartMgrProc2]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        // The cast gives both branches the common type Tfrm_Custom*; two pointers to different
        // derived classes would not compile in one conditional expression.
        Tfrm_Custom* page = Get3rdAppMgrMode()
                                ? static_cast<Tfrm_Custom*>(new Tfrm_UserMgr(nullptr))
                                : new Tfrm_3rdPartMgr(nullptr);
        ModuleExports::showPage(page, parent);
    });
}
KV_FUNCTION_EXPORT(Show3rdPartMgrProc2);

// Runs the manager's automatic search without showing the manager; the hidden manager stays for
// later calls and reads the registered systems again on each.
KV_EXPORT_C void Show3rdAutoSearchProc(HWND, QWidget*, char**)
{
    ModuleExports::guardedWindow("[Show3rdAutoSearchProc]", [&] {
        // Without the setup file the call ends silently, before a manager is built.
        if (!QFileInfo::exists(TAutoSearch3rdPro::SetupFile()))
            return;
        // One manager per process, kept between calls. The pointer is assigned only after
        // construction has finished, so if the constructor throws it stays null and the next call
        // tries again.
        static Tfrm_3rdPartMgr* manager = nullptr;
        if (manager)
            manager->LoadSystems();
        else
            manager = new Tfrm_3rdPartMgr(nullptr);
        // click() runs the button's connected handlers just as a user's click would, without the
        // window being visible. Qt ignores it while the button is disabled.
        manager->btnAutoSearch->click();
    });
}
KV_FUNCTION_EXPORT(Show3rdAutoSearchProc);
