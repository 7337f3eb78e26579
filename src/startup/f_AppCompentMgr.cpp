/*
 * Runs the exports of separately loaded component libraries and turns their outcome into a bool
 * and an error text. Most methods describe one export in a Call and pass it to callExport, which
 * gets the library from loadModule, looks the export up, exchanges texts through a fixed-size
 * buffer and words a refusal by the Call's Rule. SetModules has to run first, because loadModule
 * finds the library's entry in that list. A smaller group of calls goes through directExport
 * instead and opens KVModules from the program folder without consulting the list. Library handles
 * stay with the manager until it is destroyed; the company service is cached outside it and has
 * its own release function.
 */
#include "startup/f_AppCompentMgr.h"

#include "core/CallBuffer.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_CompanyIntfDef.h"
#include "startup/f_VundVer.h"
#include "startup/f_pubfuncs.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <exception>
#include <memory>

namespace {

// Guards g_modules. The accessors copy records in or out while holding it, so a caller keeps no
// reference into a list that SetModules may replace.
QMutex g_modulesMutex;
QList<TAppModuleInfo> g_modules;

// The products the operator's privileges are applied to: the base application's and every
// sub-application's, one a line (the modules library adds the frame's own).
QString InstalledProductList()
{
    QStringList codes;
    // The base code goes first and repeats are dropped: base "A" with sub-applications "A" and "B"
    // gives "A" and "B" on two lines.
    if (const QString base = SubApps::BaseAppProductCode(); !base.isEmpty())
        codes << base;
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        if (!codes.contains(code))
            codes << code;
    }
    return codes.join(u'\n');
}

// The order is fixed: message code, step name, detail. Callers that swap two of them get a wrongly
// worded message, not a compile error, since all three are strings.
QString msgParams(const QString& code, const QString& step, const QString& detail)
{
    return QStringList{code, step, detail}.join(KVRuntime::MsgParamSeparator);
}

void logError(const QString& text)
{
    KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("0"), text);
}

// Sets error only on failure, so test the handle first. RTLD_LOCAL keeps the library's symbols out
// of the lookup of libraries loaded later; its exports are reached through dlsym on this handle.
void* openLibrary(const QString& path, QString& error)
{
    // Its functions are bound on their first call: the modules library has some two thousand,
    // and binding them all at once cost the start's load of it half its time.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    // dlerror describes the latest dl failure and forgets it once read, so it is fetched before
    // any other dl call.
    if (!handle)
        error = QString::fromLocal8Bit(::dlerror());
    return handle;
}

// Runs the module's own clean-up export, then unloads it.
void freeModuleDll(void* handle)
{
    // The destructor passes both of its handles without checking whether their library was ever
    // loaded.
    if (!handle)
        return;
    if (auto freeProc = reinterpret_cast<void (*)()>(::dlsym(handle, "FreeDLLProc"))) {
        try {
            // An exception from the clean-up must stop here: it would skip dlclose and, coming
            // from a destructor, end the program.
            freeProc();
        } catch (...) {
        }
    }
    ::dlclose(handle);
}

// The library loaded directly by the company-service calls; never freed by them.
void* g_directModule = nullptr;
// Owned here and deleted by ReleaseCompanyServiceIntf. It stays null after a failed attempt, so
// the next request tries again.
ICompanyInterface* g_companyService = nullptr;

QString directModulePath()
{
    // The folder name is appended without a separator, so installRoot() has to end with one.
    return KVPaths::installRoot() + QStringLiteral("Modules/") +
           KVPaths::libraryFileName(QStringLiteral("KVModules.dll"));
}

// Loads <program folder>Modules/KVModules anew and keeps the handle; logs the failures.
void* loadDirectModule(QString& path)
{
    // Filled before the checks, so that the caller has the path for its own messages even when
    // loading fails.
    path = directModulePath();
    if (!QFileInfo::exists(path)) {
        KVRuntime::WriteDebugLog(QStringLiteral("文件[%1]未找到，加载DLL 失败").arg(path));
        return nullptr;
    }
    QString error;
    void* handle = openLibrary(path, error);
    if (!handle) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("装载DLL[%1] 出现异常，请检查，LastErr:%2").arg(path, error));
        return nullptr;
    }
    // Opening a library that is already loaded yields the same handle and raises its count. As
    // these calls never lower it, the library stays mapped after the manager closes its own
    // handle, and the cached company service keeps the code it runs on.
    g_directModule = handle;
    return handle;
}

// Null stands for a missing library as well as a missing export. Fn must match the export's real
// signature, as the cast from dlsym is not checked. loggedName changes the name in the log text,
// not the symbol looked up.
template <typename Fn>
Fn directExport(const char* name, QString& path, bool logMissing = true,
                const char* loggedName = nullptr)
{
    void* handle = loadDirectModule(path);
    if (!handle)
        return nullptr;
    auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    if (!fn && logMissing)
        KVRuntime::WriteDebugLog(
            QStringLiteral("DLL[%1] 未找到相关的导出方法[%2]")
                .arg(path, QString::fromLatin1(loggedName ? loggedName : name)));
    return fn;
}

std::unique_ptr<TAppCompentMgr> g_manager;

} // namespace

// ---- Module entries ----

namespace MainFrameModules {

void SetModules(const QList<TAppModuleInfo>& modules)
{
    QMutexLocker lock(&g_modulesMutex);
    g_modules = modules;
}

QList<TAppModuleInfo> Modules()
{
    QMutexLocker lock(&g_modulesMutex);
    return g_modules;
}

// found is written only on success. The record is copied under the lock and stays valid when the
// list is replaced afterwards.
bool FindEnabled(const QString& moduleCode, TAppModuleInfo& found)
{
    QMutexLocker lock(&g_modulesMutex);
    for (const TAppModuleInfo& module : g_modules) {
        if (module.enabled && module.moduleCode == moduleCode) {
            found = module;
            return true;
        }
    }
    return false;
}

QString ModuleFile(const TAppModuleInfo& module)
{
    // An empty result means that the entry names no file; loadModule and componentForLogOnly both
    // test for it before loading.
    if (module.dllName.trimmed().isEmpty())
        return QString();
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // The main frame's own folder takes precedence; the install root stands in while no frame is
    // known or its path is empty.
    const QString base = frame && !frame->path.isEmpty() ? frame->path : KVPaths::installRoot();
    return KVPaths::fromConfig(KVPaths::libraryFileName(module.dllName), base);
}

} // namespace MainFrameModules

// ---- The bridge ----

struct TAppCompentMgr::Call
{
    // Takes the settings that every call states; the members with defaults are changed afterwards
    // on a named Call. Mind the order of the three flags: LoadSelectCompanyForm passes true, true,
    // false, so its request is sent, its reply is taken and a missing export is skipped.
    Call(const char* name, const QString& code, const QString& stepName, Rule failureRule,
         bool withParams, bool replyToParams, bool required)
        : exportName(name), moduleCode(code), step(stepName), rule(failureRule),
          sendParams(withParams), takesReply(replyToParams), mandatory(required)
    {
    }

    const char* exportName;
    QString moduleCode;
    QString step;
    // How a refusal is worded: A reports ResultMsgStr as it is, even when empty, B leaves err
    // empty when there is no reason, C puts a standard text in its place, and D reports the whole
    // reply.
    Rule rule;
    bool sendParams; // the request is params (else empty)
    bool takesReply; // the whole reply replaces params
    bool mandatory;  // a missing component or export fails instead of being skipped
    // Consulted for exceptions and under rule C; the other rules log regardless of it.
    bool logFailures = true;
    // The module's reason is a sentence for the person: shown as it is, the coded text logged.
    bool plainReason = false;
    // Selects both the bulletin library's handle and the export signature with the window
    // argument, so it must be set for exports of that library.
    bool bulletin = false;
    QObject* bulletinWindow = nullptr;
    QString request; // used when sendParams is false
};

TAppCompentMgr::~TAppCompentMgr()
{
    // Handles obtained from ComponentModule or BulletinModule must not be used after this point.
    freeModuleDll(m_bulletin);
    freeModuleDll(m_component);
}

TAppCompentMgr::Load TAppCompentMgr::loadModule(const QString& moduleCode, void*& handle,
                                                QString& path, const QString& step, QString& err)
{
    TAppModuleInfo module;
    // Looked up even when the library is already loaded, because callExport names the path in its
    // messages.
    const bool configured = MainFrameModules::FindEnabled(moduleCode, module);
    if (configured)
        path = MainFrameModules::ModuleFile(module);
    // Tested before the entry, so a library once loaded remains callable after its entry is
    // disabled or removed; path is then left empty.
    if (handle)
        return Load::Loaded;
    if (!configured)
        return Load::NoEntry;
    // An entry without a usable file is a failure, unlike a missing entry, which callExport may
    // skip.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        err = KVRuntime::GetMsg(QStringLiteral("101008"),
                                msgParams(QStringLiteral("70017001"), step, path));
        KVRuntime::WriteDebugLog(err);
        return Load::Failed;
    }
    QString error;
    handle = openLibrary(path, error);
    if (!handle) {
        err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                msgParams(QStringLiteral("70017004"), step, path));
        // The loader's own explanation goes to the debug log alone; err carries the code, step and
        // path.
        KVRuntime::WriteDebugLog(
            QStringLiteral("[70017004]系统启动装载业务组件时不成功：[%1]\r\n[%2]")
                .arg(path, error));
        return Load::Failed;
    }
    return Load::Loaded;
}

// True does not prove that the export ran: an optional call whose entry or export is missing also
// succeeds, with err empty and params as they were. params changes only on success, and only if
// the call takes a reply.
bool TAppCompentMgr::callExport(const Call& call, QString& params, QString& err)
{
    err.clear();
    // A reference to the member, so that the handle loadModule stores is found again by the next
    // call.
    void*& handle = call.bulletin ? m_bulletin : m_component;
    QString path;
    switch (loadModule(call.moduleCode, handle, path, call.step, err)) {
    // Fails optional calls too: the component is configured but could not be loaded.
    case Load::Failed:
        return false;
    case Load::NoEntry:
        if (!call.mandatory)
            return true;
        // Login, user and company set-up and the privilege filter never pass unchecked.
        err = KVRuntime::GetMsg(QStringLiteral("101008"),
                                msgParams(QStringLiteral("70017001"), call.step,
                                          QStringLiteral("模块代码[%1]").arg(call.moduleCode)));
        logError(err);
        return false;
    case Load::Loaded:
        break;
    }

    void* symbol = ::dlsym(handle, call.exportName);
    // A library lacking an optional export, such as UpdateKVData, counts as having nothing to do
    // for that step.
    if (!symbol) {
        if (!call.mandatory)
            return true;
        err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                msgParams(QStringLiteral("70017002"), call.step,
                                          QStringLiteral("业务组件[%1]中未找到方法[%2]")
                                              .arg(path, QString::fromLatin1(call.exportName))));
        logError(err);
        return false;
    }

    CallBuffer buffer(ParamBufferSize);
    QString reason;
    // If the request cannot be written, the export is not called and the buffer's reason becomes
    // the detail of the message.
    if (!buffer.write(call.sendParams ? params : call.request, reason)) {
        err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                msgParams(QStringLiteral("70017002"), call.step, reason));
        logError(err);
        return false;
    }
    bool ok = false;
    try {
        // These two signatures receive the address of the buffer pointer, whereas the exports
        // called elsewhere take the characters themselves. Calling through the wrong type would
        // corrupt the arguments.
        if (call.bulletin)
            ok = reinterpret_cast<TBulletinExport>(symbol)(KVRuntime::GetAppHandle(),
                                                           call.bulletinWindow, buffer.address());
        else
            ok = reinterpret_cast<TBusinessExport>(symbol)(KVRuntime::GetAppHandle(),
                                                           buffer.address());
    } catch (const std::exception& e) {
        // A bulletin call that throws ends quietly, with err still empty from the start of this
        // method.
        if (call.bulletin)
            return false;
        err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                msgParams(QStringLiteral("70017003"), call.step, path));
        if (call.logFailures)
            logError(QStringLiteral("[70017003]系统启动调用业务组件时不成功：[%1]\r\n[%2]")
                         .arg(path, QString::fromUtf8(e.what())));
        return false;
    } catch (...) {
        // Nothing is known about such an exception, so err stays empty. Callers must judge by the
        // return value and not by whether there is a text.
        return false;
    }

    const QString reply = buffer.read();
    // On failure params keeps the request, and the reply serves only to word the error.
    if (ok) {
        if (call.takesReply)
            params = reply;
        return true;
    }

    const QString resultMsg = GetFuncParamsValue(reply, QStringLiteral("ResultMsgStr"));
    switch (call.rule) {
    case Rule::A:
        err = KVRuntime::GetMsg(QStringLiteral("101009"),
                                msgParams(QStringLiteral("70017002"), call.step, resultMsg));
        // Refused bulletin calls go to the error log, refused business calls under this rule to
        // the debug log.
        if (call.bulletin)
            logError(err);
        else
            KVRuntime::WriteDebugLog(err);
        break;
    case Rule::B:
        err = resultMsg;
        // Without a reason from the module, err stays empty and nothing is logged, so the caller
        // gets a bare false.
        if (!err.isEmpty()) {
            err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                    msgParams(QStringLiteral("70017002"), call.step, resultMsg));
            logError(err);
        }
        break;
    case Rule::C:
        err = KVRuntime::GetMsg(
            QStringLiteral("101010"),
            msgParams(QStringLiteral("70017002"), call.step,
                      resultMsg.isEmpty() ? QStringLiteral("模块返回空错误信息") : resultMsg));
        // plainReason forces the log entry even with logFailures off, because the coded text is
        // about to be replaced in err and would otherwise be lost.
        if (call.logFailures || call.plainReason)
            logError(err);
        // With the reason "X" the person sees just "X". With no reason, the coded message and its
        // standard text remain.
        if (call.plainReason && !resultMsg.isEmpty())
            err = resultMsg;
        break;
    case Rule::D:
        // The reply is used whole here instead of its ResultMsgStr item; an empty one gets a
        // standard text.
        err = KVRuntime::GetMsg(QStringLiteral("101010"),
                                msgParams(QStringLiteral("70017002"), call.step,
                                          reply.isEmpty()
                                              ? QStringLiteral("用户权限模块未采集到自定义角色信息")
                                              : reply));
        logError(err);
        break;
    }
    return false;
}

// Sends an empty request and ignores the reply; none merely fills the reference parameter and
// stays empty.
bool TAppCompentMgr::InitSubModelParameter(QString& err)
{
    QString none;
    return callExport(Call{"InitSubModelParameter", BusinessComponentCode,
                           QStringLiteral("初始化参数"), Rule::A, false, false, false},
                      none, err);
}

bool TAppCompentMgr::ReInitAppNetConfig(QString& err)
{
    err.clear();
    // Without a main frame the result is false with an empty err, and the component is not
    // touched.
    if (!SubApps::GetMainFrameInfo())
        return false;
    QString none;
    return callExport(Call{"ReInitAppNetConfig", BusinessComponentCode,
                           QStringLiteral("初始化网络参数"), Rule::A, false, false, false},
                      none, err);
}

bool TAppCompentMgr::UpdateKVData(QString& err)
{
    QString none;
    return callExport(Call{"UpdateKVData", BusinessComponentCode, QStringLiteral("数据库升级"),
                           Rule::A, false, false, false},
                      none, err);
}

bool TAppCompentMgr::LoadLoginForm(QString& params, QString& err)
{
    // The export replaces the buffer with its two reply items; the request's own items (the
    // ignore-login flag among them) are still needed by the steps after the login.
    QString reply = params;
    if (!callExport(Call{"LoadLoginForm", BusinessComponentCode, QStringLiteral("用户登录向导"),
                         Rule::B, true, true, true},
                    reply, err))
        return false;
    // Just these two items are carried over from the reply. A failed login returned earlier,
    // leaving params as the caller passed it.
    for (const char* name : {"CZY_DM", "CZY_LB"})
        params = SetFuncParamsValue(params, QLatin1String(name),
                                    ReadParamValue(reply, QLatin1String(name)));
    return true;
}

bool TAppCompentMgr::InitGlobalUserInfo(QString& params, QString& err)
{
    return callExport(Call{"InitGlobalUserInfo", BusinessComponentCode,
                           QStringLiteral("用户信息设置"), Rule::C, true, true, true},
                      params, err);
}

// The export is optional, so true with unchanged params can also mean that the component offers no
// such form.
bool TAppCompentMgr::LoadSelectCompanyForm(QString& params, QString& err, bool advanced)
{
    const char* name = advanced ? "LoadAdvSwitchCompanyForm" : "LoadSelectCompanyForm";
    const bool ok = callExport(
        {name, BusinessComponentCode, QStringLiteral("用户选择企业"), Rule::B, true, true, false},
        params, err);
    // Runs after a failed call as well, which is why the result is held in ok first.
    ResetTimeConsume(QStringLiteral("DLL %1 ").arg(QString::fromLatin1(name)));
    return ok;
}

bool TAppCompentMgr::InitGlobalCompanyInfo(QString& params, QString& err)
{
    return callExport(Call{"InitGlobalCompanyInfo", BusinessComponentCode,
                           QStringLiteral("设置企业信息"), Rule::C, true, true, true},
                      params, err);
}

// reply serves two ends: the module's reply on success, the error text on failure. If the call is
// skipped, the result is true and reply keeps what the caller had in it.
bool TAppCompentMgr::LoadInitProc(QString& reply, const QString& request)
{
    Call call{
        "LoadInitProc", BusinessComponentCode, QStringLiteral("初始化向导"), Rule::B, false, true,
        false};
    call.request = request;
    QString err;
    const bool ok = callExport(call, reply, err);
    if (!ok)
        reply = err;
    return ok;
}

// params goes in as the request and comes back as the module's whole reply, so a caller that still
// needs the request must keep a copy.
bool TAppCompentMgr::FilterUserAuthrz(QString& params, QString& err)
{
    Call call{"FilterUserAuthrz",
              BusinessComponentCode,
              QStringLiteral("用户权限设置"),
              Rule::C,
              true,
              true,
              true};
    // Silences the log for exceptions; a refusal is still logged, because plainReason is set as
    // well.
    call.logFailures = false;
    call.plainReason = true;
    // Stored before the product list is added; otherwise RefilterUserAuthrz would find the old
    // list filled in and pass over newly added sub-applications.
    m_lastAuthrzRequest = params;
    // Read afresh on every call: a sub-application taken in since the last one is filtered too.
    if (GetFuncParamsValue(params, QStringLiteral("authedProdcList")).isEmpty())
        params =
            SetFuncParamsValue(params, QStringLiteral("authedProdcList"), InstalledProductList());
    return callExport(call, params, err);
}

bool TAppCompentMgr::RefilterUserAuthrz(QString& err)
{
    if (m_lastAuthrzRequest.isEmpty())
        return true;
    // The copy is essential: FilterUserAuthrz overwrites its params with the reply, and given the
    // member itself it would destroy the request kept for the next time. The reply is dropped
    // here.
    QString params = m_lastAuthrzRequest;
    return FilterUserAuthrz(params, err);
}

bool TAppCompentMgr::GatherCustomJSNoUsedFuncodes(QString& err)
{
    QString none;
    return callExport(Call{"GatherCustomJSNoUsedFuncodes", BusinessComponentCode,
                           QStringLiteral("用户信息设置"), Rule::D, false, false, false},
                      none, err);
}

bool TAppCompentMgr::DoCheckPwdEx()
{
    // Does not load the component itself: if no earlier call has done so, the check counts as
    // passed.
    if (!m_component)
        return true;
    const auto check = reinterpret_cast<bool (*)()>(::dlsym(m_component, "DoCheckPwdEx"));
    if (!check || check())
        return true;
    KVRuntime::WriteDebugLog(QStringLiteral("DoCheckPwdEx: the password was not changed"));
    return false;
}

bool TAppCompentMgr::ImportBulletinMeaage(QObject* bulletinWindow, QString& err)
{
    Call call{"ImportBulletinMeaage",
              BulletinComponentCode,
              QStringLiteral("公告"),
              Rule::A,
              false,
              false,
              false};
    call.bulletin = true;
    call.bulletinWindow = bulletinWindow;
    QString none;
    return callExport(call, none, err);
}

bool TAppCompentMgr::PopupBulletin(QObject* bulletinWindow, QString& err, bool onlyNew)
{
    Call call{"PopupBulletin",
              BulletinComponentCode,
              QStringLiteral("公告"),
              Rule::A,
              false,
              false,
              false};
    call.bulletin = true;
    call.bulletinWindow = bulletinWindow;
    // Without onlyNew the request stays empty; the choice reaches the module through this item
    // alone.
    if (onlyNew)
        call.request = SetFuncParamsValue(QString(), QStringLiteral("RecNew"), QStringLiteral("1"));
    QString none;
    return callExport(call, none, err);
}

// Unlike loadModule, it wants an enabled entry even when the component is already loaded. quiet
// suppresses the messages about a missing entry or file; a failed load gives nullptr without a
// message in either mode.
void* TAppCompentMgr::componentForLogOnly(bool quiet, QString& path)
{
    TAppModuleInfo module;
    if (!MainFrameModules::FindEnabled(BusinessComponentCode, module)) {
        if (!quiet)
            KVRuntime::WriteDebugLog(
                QStringLiteral(
                    "加载数据库备份还原组件失败，未找到与模块代码[%1]定义的相关DLL请检查。")
                    .arg(QString::fromLatin1(BusinessComponentCode)));
        return nullptr;
    }
    path = MainFrameModules::ModuleFile(module);
    if (m_component)
        return m_component;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (!quiet)
            KVRuntime::WriteDebugLog(
                QStringLiteral("未找到数据库备份还原组件[%1]，请检查。").arg(path));
        return nullptr;
    }
    QString error;
    // Shares the member with callExport, so whichever call comes first loads the component and the
    // destructor frees it once.
    m_component = openLibrary(path, error);
    return m_component;
}

void TAppCompentMgr::DBSavRestoreDefaultSetting()
{
    QString path;
    void* handle = componentForLogOnly(false, path);
    if (!handle)
        return;
    auto fn = reinterpret_cast<TMessageExport>(::dlsym(handle, "DBSavRestoreDefaultSetting"));
    if (!fn) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("未找到数据库备份还原组件[%1] 中定义的方法[%2] 请检查。")
                .arg(path, QStringLiteral("DBSavRestoreDefaultSetting")));
        return;
    }
    CallBuffer message(ParamBufferSize);
    try {
        // The outcome is not reported: the message buffer is not read back and an exception ends
        // the step silently.
        fn(message.data(), message.size());
    } catch (...) {
    }
}

void TAppCompentMgr::SyncHZPersonAccount()
{
    QString path;
    void* handle = componentForLogOnly(true, path);
    if (!handle)
        return;
    auto fn = reinterpret_cast<TReplyIntExport>(::dlsym(handle, "SyncHZPersonAccount"));
    if (!fn)
        return;
    CallBuffer reply(ParamBufferSize);
    try {
        // The number and the message are written to the debug log only; the caller learns nothing
        // of either.
        const int result = fn(reply.data(), reply.size());
        KVRuntime::WriteDebugLog(
            QStringLiteral("call SyncHZPersonAccount iRet:%1,aRetVO:%2")
                .arg(result)
                .arg(GetFuncParamsValue(reply.read(), QStringLiteral("ResultMsgStr"))));
    } catch (...) {
    }
}

bool TAppCompentMgr::LoadCheckCompanyOnLoginEx(const QString& qyid, const QString& qysbh,
                                               const QString& qymc, QString& params)
{
    QString path;
    auto fn = directExport<TCheckCompanyExport>("LoadCheckCompanyOnLoginEx", path);
    if (!fn)
        return false;
    // The export receives no capacities, so these sizes are an agreement with it: 255 bytes for
    // each company field and 5,120 for the parameters. Shrinking one would let it write past the
    // end.
    CallBuffer id(CompanyFieldBufferSize), number(CompanyFieldBufferSize),
        name(CompanyFieldBufferSize), buffer(ParamBufferSize);
    QString reason;
    // Evaluation stops at the first text that fails to be written, so reason belongs to that one.
    if (!id.write(qyid, reason) || !number.write(qysbh, reason) || !name.write(qymc, reason) ||
        !buffer.write(params, reason)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("LoadCheckCompanyOnLoginEx 未执行：%1").arg(reason));
        return false;
    }
    try {
        const bool ok = fn(id.data(), number.data(), name.data(), buffer.data());
        // The reply is taken over even when the export returns false, in contrast to callExport.
        params = buffer.read();
        return ok;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(
            QStringLiteral(
                "执行 LoadCheckCompanyOnLoginEx 方法出现错误,请检查[qyid:%1,qysbh:%2,qymc:%3,"
                "params:%4,err:%5]")
                .arg(qyid, qysbh, qymc, params, QString::fromUtf8(e.what())));
    } catch (...) {
    }
    return false;
}

void TAppCompentMgr::RecheckCompanyOnLogin(const QString& qyid, const QString& qysbh,
                                           QString& params, const QString& qymc)
{
    // Any other response code, or none, needs no second check.
    if (GetFuncParamsValue(params, QStringLiteral("AsyncResponseCode")) != u"7")
        return;
    // The repeat works on a copy with the asynchronous flag off. Neither its reply nor its result
    // reaches the caller, whose params stay as they were.
    QString again = SetFuncParamsValue(params, QStringLiteral("IsAsyncCall"), QStringLiteral("0"));
    if (!qyid.isEmpty() && !qysbh.isEmpty())
        LoadCheckCompanyOnLoginEx(qyid, qysbh, qymc, again);
}

bool TAppCompentMgr::GetHZOldNsrsbh(const QString& request, QString& reply)
{
    QString path;
    auto fn = directExport<TOldNsrsbhExport>("GetHZOldNsrsbh", path, true, "GetOldNsrsbh");
    if (!fn)
        return false;
    CallBuffer buffer(ParamBufferSize);
    // Named so that the bytes outlive the call. The request travels apart from the buffer, which
    // is for the reply alone.
    const QByteArray text = request.toUtf8();
    try {
        const bool ok = fn(text.constData(), buffer.data(), buffer.size());
        reply = buffer.read();
        return ok;
    } catch (...) {
        return false;
    }
}

int TAppCompentMgr::GetPortalVerType(const QString& programFolder)
{
    return ReadPortalVerType(programFolder);
}

TAppCompentMgr* GetAppCompentMgr()
{
    // After FreeAppCompentMgr the next call builds a new manager, with no library loaded and no
    // privilege request remembered.
    if (!g_manager)
        g_manager = std::make_unique<TAppCompentMgr>();
    return g_manager.get();
}

void FreeAppCompentMgr()
{
    // Unloads through the destructor; pointers obtained from GetAppCompentMgr earlier are dangling
    // from here on.
    g_manager.reset();
}

ICompanyInterface* GetCompanyServiceIntf()
{
    if (g_companyService)
        return g_companyService;
    QString path;
    auto fn = directExport<TNewCompanyMgrService>("NewCompanyMgrService", path);
    if (!fn)
        return nullptr;
    ICompanyInterface* service = nullptr;
    try {
        fn(&service);
    } catch (...) {
        // The export may have stored a pointer before it threw; such a half-made service must not
        // be cached.
        service = nullptr;
    }
    if (!service)
        KVRuntime::WriteDebugLog(QStringLiteral("调用 DLL[%1] 导出方法[%2]，返回值为 Nil,请检查。")
                                     .arg(path, QStringLiteral("NewCompanyMgrService")));
    g_companyService = service;
    return service;
}

void ReleaseCompanyServiceIntf()
{
    // The service's code lies in the directly loaded library, which is still mapped here. The
    // pointer is cleared afterwards so that the next request creates a new service instead of
    // returning the deleted one.
    delete g_companyService;
    g_companyService = nullptr;
}
