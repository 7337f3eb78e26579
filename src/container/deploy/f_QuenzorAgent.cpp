/*
 * Binds an assistant library, loaded with dlopen, to the portal: one class wraps its exported
 * functions, and a helper on top of it supplies callbacks, help groups and function execution.
 * Texts cross the boundary as UTF-8 in fixed-size buffers that the library may overwrite, and an
 * entry the library lacks turns its wrapper into a no-op or an error text. One shared state holds
 * the host's functions, the cached decision whether to use the assistant, the style code and the
 * helper, which is built on first request. The host has to be set before that request, because the
 * helper keeps its own copy. Calls from the library arrive in three free functions that forward to
 * the helper or the host.
 */
#include "container/deploy/f_QuenzorAgent.h"

#include "foundation/GbkXml.h"
#include "startup/f_PortableDevice.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVRegistry.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <dlfcn.h>
#include <optional>

namespace {

// Buffer sizes in bytes, terminator included. With 255, 254 bytes of UTF-8 remain, so a text of
// three-byte Chinese characters is cut after 84 of them (252 bytes), because the 85th would not
// fit whole.
constexpr uint32_t Text255 = 255;
constexpr uint32_t Text500 = 500;
constexpr uint32_t Text1K = 1024;
constexpr uint32_t Text10K = 10240;
constexpr uint32_t Text1M = 1024 * 1024;

// LoadDLL looks these names up by index and the wrappers quote them in error texts, so the order
// has to be that of the Entry enumerators; a swapped pair would call one function through the
// signature of another.
const char* const EntryNames[TQuenzorAgent::EntryCount] = {
    "StartAppMonitor",
    "StopAppMonitor",
    "HideQuenzorAgent",
    "GetAppRegListInfo",
    "ExecAppRegFunc",
    "ExecAppRegFuncByCode",
    "GetAppRegProductList",
    "CheckFuncDisplay",
    "ExecFuncode",
    "GetItemIDByCode",
    "InitMonitor",
    "SetApplicationHandle",
    "ClearFixedOptions",
    "AddFixedOptions",
    "ShowQuenzorAgentDialog",
    "ShowQuenzorAgentDialogEx",
    "ShowQuenzorAgent",
    "RefreshQuenzorAgent",
    "CloseQuenzorAgent",
    "MoveQuenzorAgent",
    "SetCustomQuenzorAgent",
    "ShowQuenzorAgentCG",
    "SetApplicationHandleEx",
    "NotifyAppRegItemClickInfo",
    "ChangeQuenzorAgentStyle",
};

// A text copied into a fresh zero-filled buffer of the given size (cut at a character
// boundary), handed to the library and read back.
class AgentText
{
public:
    // One byte of the capacity is held back, so the zero fill always leaves a terminator behind
    // the copied text. m_text then points into m_bytes, which is why the object has to outlive the
    // library call that uses it.
    AgentText(const QString& text, uint32_t capacity) : m_bytes(qsizetype(capacity), '\0')
    {
        const QByteArray utf8 = text.toUtf8();
        const int length = Utf8::boundaryAtOrBefore(utf8, int(capacity) - 1);
        std::memcpy(m_bytes.data(), utf8.constData(), size_t(length));
        m_text = {m_bytes.data(), capacity};
    }
    KvOutsideText* get() { return &m_text; }
    const char* data() const { return m_bytes.constData(); }
    // The length search stops at the capacity, so a reply that fills the whole buffer without a
    // terminator is still read within bounds.
    QString value() const
    {
        return QString::fromUtf8(m_bytes.constData(),
                                 qstrnlen(m_bytes.constData(), m_text.capacity));
    }

private:
    QByteArray m_bytes;
    KvOutsideText m_text{};
};

// Puts the error where callers already look for a reply, under ResultStrMsg in the parameter text,
// and keeps the parameter text as the base of the result.
void reportMissing(QString& params, const char* name)
{
    params = WriteParamValue(params, QStringLiteral("ResultStrMsg"),
                             QStringLiteral("未找到导出方法 ") + QString::fromLatin1(name));
}

// What the free functions of this unit share. useHelpFloat has three states: empty means not
// decided yet, which is different from a decided false.
struct AgentState
{
    std::unique_ptr<TQuenzorAgentHelper> helper;
    TAgentHost host;
    std::optional<bool> useHelpFloat;
    QString styleCode;
};

AgentState& state()
{
    static AgentState current;
    return current;
}

// The micro portal's own system configuration value when its file has the key, else the
// portal's.
QString mainViewSetting(const char* key, const char* fallback)
{
    // A marker no real setting is expected to hold, so that a key that is absent can be told from
    // one that is present but empty. Only an absent key moves on to the portal's configuration; an
    // empty one gives the fallback at once, e.g. an empty ShowHelpFloat in the micro portal gives
    // "0" whatever the portal says.
    static const QString absent = QStringLiteral("\x01");
    if (const TSubAppInfo* portal = SubApps::GetMicroPortalInfo()) {
        const QString value = SubApps::GetSubAppSysConfigParam(
            portal->shortCode, QStringLiteral("MainView"), QLatin1String(key), absent);
        if (value != absent)
            return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    }
    return KVRuntime::GetSysConfigParam(QStringLiteral("MainView"), QLatin1String(key),
                                        QString::fromLatin1(fallback));
}

// The library's callbacks; `object` is the helper.
void contextCallback(void* object, void** window, KvOutsideText* params)
{
    Q_UNUSED(object);
    const TAgentHost& host = state().host;
    if (window)
        *window = host.hostWindow ? host.hostWindow() : nullptr;
    if (params && params->data && host.contextParams)
        (void)WriteBufferText(params->data, params->capacity, host.contextParams());
}

// params is both input and output: its text is decoded, handed on by reference, and written back
// within the buffer's capacity. The cast is valid because InitMonitor registers the helper's own
// `this` as the object.
void notifyCallback(void* object, int32_t kind, const char* text, KvOutsideText* params)
{
    QString values = params && params->data ? QString::fromUtf8(params->data) : QString();
    static_cast<TQuenzorAgentHelper*>(object)->AgentNotifyCallback(
        kind, text ? QString::fromUtf8(text) : QString(), values);
    if (params && params->data)
        (void)WriteBufferText(params->data, params->capacity, values);
}

// Same round trip for params as in notifyCallback, with the helper's result returned to the
// library.
int32_t execCallback(void* object, int32_t kind, const char* id, KvOutsideText* params)
{
    QString values = params && params->data ? QString::fromUtf8(params->data) : QString();
    const int result = static_cast<TQuenzorAgentHelper*>(object)->AgentExecCallback(
        kind, id ? QString::fromUtf8(id) : QString(), values);
    if (params && params->data)
        (void)WriteBufferText(params->data, params->capacity, values);
    return result;
}

// A help item's title is sent as comma-separated fields, so a comma inside a field is replaced by
// its character code: "a,b" becomes "a#44b".
QString escapedCommas(QString text)
{
    return text.replace(u',', QLatin1String("#44"));
}

} // namespace

// ---- The agent ----

TQuenzorAgent::TQuenzorAgent() : m_path(LibraryPath())
{
    if (!QFileInfo::exists(m_path))
        KVRuntime::WriteDebugLog(QStringLiteral("TQuenzorAgent.Create Err Can not Find Path: ") +
                                 m_path);
}

TQuenzorAgent::~TQuenzorAgent()
{
    UnloadDLL();
}

// The folder is appended without a separator, so the application path has to end with a slash.
QString TQuenzorAgent::LibraryPath()
{
    return KVRuntime::GetAppPath() + QStringLiteral("QuenzorAgent/QuenzorAgent.so");
}

// Loads the library once; further calls return true until UnloadDLL. A failure is logged with
// dlerror's text and leaves the handle null, so a later call tries again.
bool TQuenzorAgent::LoadDLL()
{
    if (m_handle)
        return true;
    // RTLD_NOW makes an unresolved function symbol fail here instead of at some later call, and
    // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries loaded
    // afterwards.
    m_handle = ::dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = ::dlerror();
        KVRuntime::WriteDebugLog(
            QStringLiteral("warning  TQuenzorAgent.LoadDLL Err handle: 0,LastErr:") +
            QString::fromLocal8Bit(error ? error : ""));
        return false;
    }
    // A name the library does not export leaves a null pointer in the table. That is not a load
    // failure; each wrapper tests its own entry before calling it.
    for (int i = 0; i < EntryCount; ++i)
        m_entries[size_t(i)] = ::dlsym(m_handle, EntryNames[i]);
    // The library receives the application and main frame handles as part of loading, before a
    // caller can reach another entry through this object. Whatever it writes into the buffer is
    // dropped.
    if (HasEntry(eSetApplicationHandleEx)) {
        QString params = QStringLiteral("ImpMode=local");
        AgentText buffer(params, Text500);
        entry<QzSetApplicationHandleExFn>(eSetApplicationHandleEx)(
            reinterpret_cast<void*>(quintptr(KVRuntime::GetAppHandle())),
            reinterpret_cast<void*>(quintptr(KVRuntime::GetMainFrameHandle())), buffer.get());
    }
    return true;
}

// The table is emptied before the library is closed, because its addresses are meaningless
// afterwards. From then on the wrappers behave as if the entries were absent, and a second call
// does nothing more.
void TQuenzorAgent::UnloadDLL()
{
    m_entries.fill(nullptr);
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

void TQuenzorAgent::StartAppMonitor(int a, int b)
{
    if (auto fn = entry<QzIntIntFn>(eStartAppMonitor))
        fn(a, b);
}

void TQuenzorAgent::StopAppMonitor()
{
    if (auto fn = entry<QzVoidFn>(eStopAppMonitor))
        fn();
}

void TQuenzorAgent::HideQuenzorAgent()
{
    if (auto fn = entry<QzVoidFn>(eHideQuenzorAgent))
        fn();
}

// Both texts go in and come back. The list gets 1 MB and the parameters 10 KB; longer input is cut
// before the call. Without the entry the list stays as it was and only params changes.
void TQuenzorAgent::GetAppRegListInfo(int kind, QString& list, QString& params)
{
    auto fn = entry<QzGetAppRegListInfoFn>(eGetAppRegListInfo);
    if (!fn) {
        reportMissing(params, EntryNames[eGetAppRegListInfo]);
        return;
    }
    AgentText listText(list, Text1M);
    AgentText paramsText(params, Text10K);
    fn(kind, listText.get(), paramsText.get());
    list = listText.value();
    params = paramsText.value();
}

int TQuenzorAgent::ExecAppRegFunc(int a, int b, const QString& id, QString& params)
{
    return execRegistered(eExecAppRegFunc, a, b, id, params);
}

int TQuenzorAgent::ExecAppRegFuncByCode(int a, int b, const QString& id, QString& params)
{
    return execRegistered(eExecAppRegFuncByCode, a, b, id, params);
}

// Shared body of the two registered-function calls, whose exports have the same signature and
// differ only in the entry used. -1 with a ResultStrMsg in params means the entry is absent;
// otherwise the result is the library's own, so the number alone does not tell the two apart.
int TQuenzorAgent::execRegistered(Entry which, int a, int b, const QString& id, QString& params)
{
    auto fn = entry<QzExecAppRegFuncFn>(which);
    if (!fn) {
        reportMissing(params, EntryNames[which]);
        return -1;
    }
    const AgentText idText(id, Text255);
    AgentText paramsText(params, Text10K);
    const int result = fn(a, b, idText.data(), paramsText.get());
    params = paramsText.value();
    return result;
}

void TQuenzorAgent::GetAppRegProductList(QString& params)
{
    auto fn = entry<QzInOutFn>(eGetAppRegProductList);
    if (!fn) {
        reportMissing(params, EntryNames[eGetAppRegProductList]);
        return;
    }
    AgentText paramsText(params, Text10K);
    fn(paramsText.get());
    params = paramsText.value();
}

// text carries the library's reply, or the ResultStrMsg error together with false when the entry
// is absent, so false alone does not mean that the library chose to hide the function.
bool TQuenzorAgent::CheckFuncDisplay(const QString& code, QString& text)
{
    auto fn = entry<QzCheckFuncDisplayFn>(eCheckFuncDisplay);
    if (!fn) {
        reportMissing(text, EntryNames[eCheckFuncDisplay]);
        return false;
    }
    const AgentText codeText(code, Text255);
    AgentText answer(text, Text10K);
    const bool shown = fn(codeText.data(), answer.get()) != 0;
    text = answer.value();
    return shown;
}

void TQuenzorAgent::ExecFuncode(int kind, const QString& code, QString& text)
{
    auto fn = entry<QzExecFuncodeFn>(eExecFuncode);
    if (!fn) {
        reportMissing(text, EntryNames[eExecFuncode]);
        return;
    }
    const AgentText codeText(code, Text1K);
    AgentText answer(text, Text10K);
    fn(kind, codeText.data(), answer.get());
    text = answer.value();
}

// Unlike its neighbours it reports nothing when the entry is absent: id keeps the value the caller
// passed in, so callers should clear it first if they test it.
void TQuenzorAgent::GetItemIDByCode(const QString& code, QString& id)
{
    auto fn = entry<QzGetItemIDByCodeFn>(eGetItemIDByCode);
    if (!fn)
        return;
    const AgentText codeText(code, Text1K);
    AgentText answer(id, Text1K);
    fn(codeText.data(), answer.get());
    id = answer.value();
}

// The callbacks structure is passed by address and belongs to the caller; the objects named in it
// have to exist for as long as the library may call back.
void TQuenzorAgent::InitMonitor(void* window, const QzCallbacks& callbacks, QString& params)
{
    auto fn = entry<QzInitMonitorFn>(eInitMonitor);
    if (!fn) {
        reportMissing(params, EntryNames[eInitMonitor]);
        return;
    }
    AgentText paramsText(params, Text10K);
    fn(window, &callbacks, paramsText.get());
    params = paramsText.value();
}

int TQuenzorAgent::SetApplicationHandle(int a, int b)
{
    auto fn = entry<QzSetApplicationHandleFn>(eSetApplicationHandle);
    return fn ? fn(a, b) : 0;
}

// The temporary buffer lives until the end of the full expression, so its pointer is valid during
// the call and not after it. The other wrappers that pass temporaries rely on the same rule.
void TQuenzorAgent::ClearFixedOptions(const QString& group)
{
    if (auto fn = entry<QzTextFn>(eClearFixedOptions))
        fn(AgentText(group, Text255).data());
}

void TQuenzorAgent::AddFixedOptions(const QString& group, const QString& options)
{
    if (auto fn = entry<QzTextTextFn>(eAddFixedOptions))
        fn(AgentText(group, Text255).data(), AgentText(options, Text1M).data());
}

void TQuenzorAgent::ShowQuenzorAgentDialog(const QString& a, const QString& b, const QString& c)
{
    if (auto fn = entry<QzShowDialogFn>(eShowQuenzorAgentDialog))
        fn(AgentText(a, Text10K).data(), AgentText(b, Text10K).data(),
           AgentText(c, Text10K).data());
}

void TQuenzorAgent::ShowQuenzorAgentDialogEx(bool flag, const QString& text,
                                             const QStringList& texts)
{
    auto fn = entry<QzShowDialogExFn>(eShowQuenzorAgentDialogEx);
    if (!fn)
        return;
    // bytes owns the UTF-8 texts and pointers only refers to them, so both have to stay alive and
    // unchanged until the call returns.
    std::vector<QByteArray> bytes;
    std::vector<const char*> pointers;
    for (const QString& item : texts)
        bytes.push_back(item.toUtf8());
    for (const QByteArray& item : bytes)
        pointers.push_back(item.constData());
    // The last argument is the highest index, not the count: three texts pass 2, and an empty list
    // passes -1.
    fn(flag ? 1 : 0, text.toUtf8().constData(), pointers.data(), int32_t(pointers.size()) - 1);
}

void TQuenzorAgent::ShowQuenzorAgent(int mode)
{
    if (auto fn = entry<QzIntFn>(eShowQuenzorAgent))
        fn(mode);
}

void TQuenzorAgent::RefreshQuenzorAgent()
{
    if (auto fn = entry<QzVoidFn>(eRefreshQuenzorAgent))
        fn();
}

void TQuenzorAgent::CloseQuenzorAgent()
{
    if (auto fn = entry<QzVoidFn>(eCloseQuenzorAgent))
        fn();
}

void TQuenzorAgent::MoveQuenzorAgent(int x, int y, bool flag)
{
    if (auto fn = entry<QzMoveFn>(eMoveQuenzorAgent))
        fn(x, y, flag ? 1 : 0);
}

void TQuenzorAgent::SetCustomQuenzorAgent(int kind, const QString& name, const QString& params)
{
    if (auto fn = entry<QzSetCustomFn>(eSetCustomQuenzorAgent))
        fn(kind, AgentText(name, Text255).data(), AgentText(params, Text10K).data());
}

void TQuenzorAgent::ShowQuenzorAgentCG(int mode)
{
    if (auto fn = entry<QzIntFn>(eShowQuenzorAgentCG))
        fn(mode);
}

int TQuenzorAgent::SetApplicationHandleEx(void* application, void* mainForm, QString& params)
{
    auto fn = entry<QzSetApplicationHandleExFn>(eSetApplicationHandleEx);
    if (!fn)
        return 0;
    AgentText paramsText(params, Text500);
    const int result = fn(application, mainForm, paramsText.get());
    params = paramsText.value();
    return result;
}

void TQuenzorAgent::NotifyAppRegItemClickInfo(int a, int b)
{
    if (auto fn = entry<QzIntIntFn>(eNotifyAppRegItemClickInfo))
        fn(a, b);
}

void TQuenzorAgent::ChangeQuenzorAgentStyle(const QString& topic, const QString& params)
{
    if (auto fn = entry<QzTextTextFn>(eChangeQuenzorAgentStyle))
        fn(AgentText(topic, Text255).data(), AgentText(params, Text1M).data());
}

// ---- Decisions ----

bool FindInstalledAssistant(QString& path)
{
    const QString key = QStringLiteral("Software\\QuenZor\\lorv2.0");
    QString folder, file;
    if (KVRegistry::readString(KVRegistry::Root::CurrentUser, key, QStringLiteral("InstalledPath"),
                               folder) != KVRegistry::ReadStatus::Ok ||
        KVRegistry::readString(KVRegistry::Root::CurrentUser, key, QStringLiteral("FileName"),
                               file) != KVRegistry::ReadStatus::Ok ||
        folder.isEmpty() || file.isEmpty())
        return false;
    folder.replace(u'\\', u'/');
    const QString candidate = (folder.endsWith(u'/') ? folder : folder + u'/') + file;
    if (!QFileInfo::exists(candidate))
        return false;
    path = candidate;
    return true;
}

// Decides once and caches the answer, so a changed setting has no effect until FreeAgentHelper
// clears the cache. It also sets the style code, so GetAgentStyleCode answers an empty text until
// this has run.
bool UseAgentHelpFloat()
{
    AgentState& current = state();
    if (current.useHelpFloat)
        return *current.useHelpFloat;
    bool use = mainViewSetting("ShowHelpFloat", "0") == u"1";
    current.styleCode.clear();
    QString installed;
    // For this frame application an installed assistant overrides the setting: even with
    // ShowHelpFloat at "0" the answer becomes true, and the style code is published to the main
    // frame as well.
    if (KVRuntime::gsFrameAppCode() == u"A01" && SubApps::FrameInnerVersion() == 1 &&
        FindInstalledAssistant(installed)) {
        current.styleCode = QStringLiteral("zs");
        use = true;
        if (TDataVO* frame = KVRuntime::GetMainFrameDataVO())
            frame->setStringParameter(QStringLiteral("AgentStylecode"), current.styleCode);
    }
    current.useHelpFloat = use;
    return use;
}

// Read afresh on each call, unlike UseAgentHelpFloat, and on by default: any value other than "1"
// turns it off.
bool UseAgentAutoShow()
{
    return mainViewSetting("AutoShowAgent", "1") == u"1";
}

QString GetAgentStyleCode()
{
    return state().styleCode;
}

// ---- The helper ----

TQuenzorAgentHelper::TQuenzorAgentHelper(TAgentHost host)
    : m_host(std::move(host)), m_agent(std::make_unique<TQuenzorAgent>())
{
    // This decision comes first because it also fixes the style code, which InitMonitor below adds
    // to the parameters. The library has to be loaded before InitMonitor, since that call goes
    // through the entry table. The agent object is published to the main frame in either case,
    // loaded or not.
    if (UseAgentHelpFloat()) {
        KVRuntime::WriteDebugLog(QStringLiteral("正在加载睿衡精灵DLL相关导出方法"));
        m_agent->LoadDLL();
        KVRuntime::WriteDebugLog(QStringLiteral("加载睿衡精灵DLL相关导出方法完毕"));
        QString params = m_host.contextParams ? m_host.contextParams() : QString();
        InitMonitor(m_host.hostWindow ? m_host.hostWindow() : nullptr, params);
    } else {
        KVRuntime::WriteDebugLog(QStringLiteral("经判断无须加载睿衡精灵DLL相关导出方法"));
    }
    // Modules reach the assistant through the main frame's value object.
    if (TDataVO* frame = KVRuntime::GetMainFrameDataVO())
        frame->setObjectParameter(QStringLiteral("QUENZORAGENTOBJ"),
                                  static_cast<TAbstractQuenzorAgent*>(m_agent.get()));
}

// The body runs before the members are destroyed, so the main frame stops naming the agent while
// the agent still exists; the library is unloaded after that, by the agent's destructor.
TQuenzorAgentHelper::~TQuenzorAgentHelper()
{
    m_helpGroups.clear();
    if (TDataVO* frame = KVRuntime::GetMainFrameDataVO())
        frame->setObjectParameter(QStringLiteral("QUENZORAGENTOBJ"), nullptr);
}

// Completes the parameters, then registers the three callbacks with this helper as their object.
// The style code is appended directly with its own semicolon, so "a=1" becomes "a=1;stylecode=zs",
// or "a=1;stylecode=" without a style. AlwaysDisplay=0 is written only when automatic display is
// off. params returns with the library's reply.
void TQuenzorAgentHelper::InitMonitor(void* window, QString& params)
{
    if (IsRunningFromDevice())
        params = WriteParamValue(params, QStringLiteral("runmode"), QStringLiteral("qdk"));
    params += QStringLiteral(";stylecode=") + GetAgentStyleCode();
    if (!UseAgentAutoShow())
        params = WriteParamValue(params, QStringLiteral("AlwaysDisplay"), QStringLiteral("0"));
    KVRuntime::WriteDebugLog(QStringLiteral("TQuenzorAgentHelper.InitMonitor Params :") + params);
    const QzCallbacks callbacks{contextCallback, this, notifyCallback, this, execCallback, this};
    m_agent->InitMonitor(window, callbacks, params);
}

void TQuenzorAgentHelper::AutoShow(int mode)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TQuenzorAgentHelper.AutoShow"));
    m_agent->ShowQuenzorAgent(mode);
    KVRuntime::WriteDebugLog(QStringLiteral("end TQuenzorAgentHelper.AutoShow"));
}

// Sends parsed groups to the library as JSON. Both mode and id have to match, and the loop goes on
// after a match, so two groups with the same pair are each sent. A title "a,b" with the plain
// caption "c" is sent as "a#44b,c,".
void TQuenzorAgentHelper::RegisterHelpGroup(int mode, const QString& groupId)
{
    for (const auto& group : m_helpGroups) {
        if (group->Mode != mode || group->id != groupId)
            continue;
        QJsonArray items;
        for (const THelpItem& item : group->Items) {
            const QString plain = item.Caption ? item.Caption->PlainText() : QString();
            items.append(QJsonObject{{QStringLiteral("Code"), item.funccode},
                                     {QStringLiteral("Title"), escapedCommas(item.Title) + u',' +
                                                                   escapedCommas(plain) + u','},
                                     {QStringLiteral("ActType"), QStringLiteral("4")},
                                     {QStringLiteral("Params"), item.funParams}});
        }
        const QJsonObject registration{{QStringLiteral("RegInfo"), items}};
        m_agent->AddFixedOptions(
            groupId, QString::fromUtf8(QJsonDocument(registration).toJson(QJsonDocument::Compact)));
    }
}

void TQuenzorAgentHelper::RemoveHelpGroups(int mode)
{
    // Walks from the back, so that erasing leaves the positions still to visit untouched. With
    // modes 1, 2, 1 and mode 1: the third goes, the second stays, the first goes, and the loop
    // ends at begin(). Mode 0 removes every group. The library is told before the erase because
    // the id lives in the group.
    for (auto it = m_helpGroups.end(); it != m_helpGroups.begin();) {
        --it;
        if (mode == 0 || (*it)->Mode == mode) {
            m_agent->ClearFixedOptions((*it)->id);
            it = m_helpGroups.erase(it);
        }
    }
}

// Clears the library's side only, with an empty group name; the parsed groups stay here and
// RegisterHelpGroup can send them again.
void TQuenzorAgentHelper::ClearHelpOptions()
{
    m_agent->ClearFixedOptions(QString());
    m_agent->RefreshQuenzorAgent();
}

// The text arguments come in the opposite order to the agent's method of the same name: here
// params precedes id. The closing log line shows params as the library left it.
int TQuenzorAgentHelper::ExecAppRegFuncByCode(int a, int b, QString& params, const QString& id)
{
    KVRuntime::WriteDebugLog(
        QStringLiteral("begin TQuenzorAgentHelper.ExecAppRegFuncByCode id:%1;params%2")
            .arg(id, params));
    const int result = m_agent->ExecAppRegFuncByCode(a, b, id, params);
    KVRuntime::WriteDebugLog(
        QStringLiteral("end TQuenzorAgentHelper.ExecAppRegFuncByCode id:%1;params%2")
            .arg(id, params));
    return result;
}

void TQuenzorAgentHelper::ChangeQuenzorAgentStyle(const QString& topic, const QString& params)
{
    KVRuntime::WriteDebugLog(
        QStringLiteral("begin TQuenzorAgentHelper.ChangeQuenzorAgentStyle topic:%1;params%2")
            .arg(topic, params));
    m_agent->ChangeQuenzorAgentStyle(topic, params);
    KVRuntime::WriteDebugLog(
        QStringLiteral("End TQuenzorAgentHelper.ChangeQuenzorAgentStyle topic:%1;params%2")
            .arg(topic, params));
}

// Only writes a log line; the loading itself is done in the constructor.
void TQuenzorAgentHelper::LoadAgent()
{
    KVRuntime::WriteDebugLog(QStringLiteral("TQuenzorAgentHelper.LoadAgent"));
}

// Reads ShowByID / group / List / item and appends the groups to those already held, so a caller
// that wants to replace them calls RemoveHelpGroups first. Element names below ShowByID matter
// only for List. A text that does not parse is logged and changes nothing.
void TQuenzorAgentHelper::ParseOnlineHelpXml(const QString& xml, const THelpItemCallback& callback)
{
    QDomDocument document;
    QString error;
    if (!ParseXmlText(xml, document, error, QStringLiteral("在线帮助"))) {
        KVRuntime::WriteLog(error);
        return;
    }
    const QDomElement showById =
        document.documentElement().firstChildElement(QStringLiteral("ShowByID"));
    // Covers an absent attribute and one that is not a plain decimal number alike: FontSize "12px"
    // gives the fallback 14, just as no FontSize does.
    auto number = [](const QDomElement& element, const char* name, int fallback) {
        bool ok = false;
        const int value = element.attribute(QLatin1String(name)).toInt(&ok);
        return ok ? value : fallback;
    };
    for (QDomElement node = showById.firstChildElement(); !node.isNull();
         node = node.nextSiblingElement()) {
        const QDomElement list = node.firstChildElement(QStringLiteral("List"));
        if (!node.hasAttribute(QStringLiteral("id")) || list.isNull())
            continue;
        auto group = std::make_unique<THelpGroup>();
        group->id = node.attribute(QStringLiteral("id"), QStringLiteral("None"));
        group->Mode = number(node, "Mode", 1);
        group->WaitTime = number(node, "WaitTime", 4000);
        group->BoxWidth = number(node, "BoxWidth", 118);
        group->comment = node.attribute(QStringLiteral("comment"));
        group->FontSize = number(node, "FontSize", 14);
        group->FontName = node.attribute(QStringLiteral("FontName"), QStringLiteral("微软雅黑"));
        group->FontColor = number(node, "FontColor", 255);
        group->Callback = callback;
        for (QDomElement element = list.firstChildElement(); !element.isNull();
             element = element.nextSiblingElement()) {
            if (!element.hasAttribute(QStringLiteral("id")))
                continue;
            THelpItem item;
            item.id = element.attribute(QStringLiteral("id"), QStringLiteral("None"));
            item.Title = element.attribute(QStringLiteral("Title"));
            item.Caption =
                std::make_unique<TStrParse>(element.attribute(QStringLiteral("caption")));
            // The attribute separates parameters with '|', and they are stored with '&': "a=1|b=2"
            // becomes "a=1&b=2".
            item.funParams = element.attribute(QStringLiteral("funParams")).replace(u'|', u'&');
            item.funccode = element.attribute(QStringLiteral("funccode"));
            // Runs for the first item of each group, so after a document with several groups the
            // value comes from the last one that has items. AgentShowExtTools hands it out through
            // FirstItemParams.
            if (group->Items.empty())
                m_firstItemParams = item.funParams;
            group->Items.push_back(std::move(item));
        }
        // A group without a usable item is dropped, so the groups this method adds have at least
        // one.
        if (!group->Items.empty())
            m_helpGroups.push_back(std::move(group));
    }
}

// Turns the library's JSON array of tools into the XML that ParseOnlineHelpXml reads. Text that is
// too short or not an array gives an empty result and leaves m_guideInfo as it was; an empty array
// replaces it and still gives an empty result.
QString TQuenzorAgentHelper::ExtToolsToHelpXml(const QString& text, const QString& groupId)
{
    KVRuntime::WriteDebugLog(QStringLiteral("返回数据大小:%1 数据：%2").arg(text.size()).arg(text));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (text.size() < 11 || !document.isArray())
        return QString();
    m_guideInfo = document.array();
    // Attribute values are escaped, so that a caption cannot change the XML.
    auto attr = [](const QString& value) { return value.toHtmlEscaped(); };
    QString items;
    for (qsizetype i = 0; i < m_guideInfo.size(); ++i) {
        const QJsonObject tool = m_guideInfo[i].toObject();
        QString params = tool.value(QStringLiteral("Params")).toString();
        params = WriteParamValue(params, QStringLiteral("EmuCode"),
                                 tool.value(QStringLiteral("Code")).toString());
        params = WriteParamValue(params, QStringLiteral("EmuTitle"),
                                 tool.value(QStringLiteral("Caption")).toString());
        items +=
            QStringLiteral("<Item id=\"%1\" Title=\"%2\" caption=\"%3\" funccode=\"%4\" "
                           "funParams=\"%5\"/>")
                .arg(QString::number(i), attr(tool.value(QStringLiteral("Caption")).toString()),
                     attr(tool.value(QStringLiteral("Hint")).toString()),
                     attr(tool.value(QStringLiteral("ID")).toString()), attr(params));
    }
    if (items.isEmpty())
        return QString();
    // arg is applied to the header alone, before the items are joined on; applied to the whole
    // text it would also replace a "%1" that came from a tool's caption.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><OnlineHelps><ShowByID>"
                          "<Group id=\"%1\" Mode=\"2\" BoxWidth=\"158\" FontSize=\"10\" "
                          "FontName=\"微软雅黑\" FontColor=\"$000000\" WaitTime=\"3000\"><List>")
               .arg(attr(groupId)) +
           items + QStringLiteral("</List></Group></ShowByID></OnlineHelps>");
}

// Kind 0 brings the tool list: the host gets it as XML, which is empty when the list was unusable,
// and a copy of params marked IsAgent=1 is kept while params itself stays unchanged. Kind 1 is a
// click and goes to the host; other kinds are ignored.
void TQuenzorAgentHelper::AgentNotifyCallback(int kind, const QString& text, QString& params)
{
    if (kind == 0) {
        const QString xml = ExtToolsToHelpXml(text, QStringLiteral("qzExtTools"));
        m_lastParams = WriteParamValue(params, QStringLiteral("IsAgent"), QStringLiteral("1"));
        if (m_host.showNotify)
            m_host.showNotify(xml);
    } else if (kind == 1 && m_host.itemClick) {
        m_host.itemClick(text, params);
    }
}

int TQuenzorAgentHelper::AgentExecCallback(int kind, const QString& id, QString& params)
{
    Q_UNUSED(kind);
    QString rdcj = ReadParamValue(params, QStringLiteral("RDCJ_KZXX"));
    // The host may replace the tab description, and it is written back before the function runs so
    // that the function receives the fresh value. The click report below uses this same text,
    // whatever the function does to params.
    if (m_host.describeActiveTab) {
        m_host.describeActiveTab(rdcj);
        params = WriteParamValue(params, QStringLiteral("RDCJ_KZXX"), rdcj);
    }
    KVRuntime::WriteDebugLog(QStringLiteral("begin TQuenzorSpriteHelper.ExecAppRegFunc "));
    KVRuntime::WriteDebugLog(QStringLiteral("执行功能ID=%1 sParam =%2").arg(id, params));
    ExecuteAgentFunc(id, params);
    KVRuntime::WriteDebugLog(QStringLiteral("执行功能 End ID=%1 sParam =%2").arg(id, params));
    KVRuntime::WriteDebugLog(QStringLiteral("end TQuenzorSpriteHelper.ExecAppRegFunc"));
    if (m_host.reportClick)
        m_host.reportClick(id, ReadParamValue(params, QStringLiteral("Title")), GetAgentStyleCode(),
                           rdcj);
    // Returned whatever happened, so the library does not learn from it whether the function ran.
    return 0;
}

// Routes a function to the application that owns it. The converted code serves only for the
// lookup, while the original code is what gets executed. Functions of the base application go to
// the host, others to their sub-application. The result is 0 on each path, including an unknown
// function, which is only logged.
int TQuenzorAgentHelper::ExecuteAgentFunc(const QString& code, QString& params)
{
    const QString funcCode = ConvertToFuncCode(code);
    const TFuncNode* node = funcCode.isEmpty() ? nullptr : SubApps::GetFuncConfigHash(funcCode);
    if (!node) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("warning.. 未找到功能点[%1],对应的文件 ,请检查.").arg(funcCode));
        return 0;
    }
    if (node->appCode.compare(SubApps::BaseAppCode(), Qt::CaseInsensitive) == 0) {
        if (m_host.runBaseFunction)
            (void)m_host.runBaseFunction(code, params);
        return 0;
    }
    // The sub-application works on a copy, so params takes the reply only when the call returns 0
    // and keeps its former text otherwise.
    QString reply = params;
    if (ExecuteFuncExWithBuffer(node->appCode, code, reply) == 0)
        params = reply;
    return 0;
}

// ---- Process-wide access ----

void SetAgentHost(TAgentHost host)
{
    state().host = std::move(host);
}

// The first call may load the library and start its monitor, since the constructor does both when
// the assistant is wanted. The helper receives a copy of the host as it is at that moment.
TQuenzorAgentHelper* GetAgentHelper()
{
    AgentState& current = state();
    if (!current.helper)
        current.helper = std::make_unique<TQuenzorAgentHelper>(current.host);
    return current.helper.get();
}

// Drops the cached decision and style code with the helper, so the next use evaluates the settings
// again. The host stays, so a new helper can be created without another SetAgentHost.
void FreeAgentHelper()
{
    AgentState& current = state();
    current.helper.reset();
    current.useHelpFloat.reset();
    current.styleCode.clear();
}

// When the assistant is not wanted, params is left as it came in and no helper is created.
void AgentShowExtTools(QString& params)
{
    if (!UseAgentHelpFloat())
        return;
    TQuenzorAgentHelper* helper = GetAgentHelper();
    helper->AutoShow(0);
    params = helper->FirstItemParams();
}

// Replaces the mode 1 help by the groups of xml and shows the assistant. Only groups of mode 1
// with this groupId are registered; a group without a Mode attribute counts as mode 1. The mode
// argument only goes to AutoShow and does not select groups. With an empty xml the old help is
// removed and the assistant is shown all the same.
void ShowAgentOnlineHelps(const QString& xml, const QString& groupId, int mode,
                          const THelpItemCallback& callback)
{
    if (!UseAgentHelpFloat())
        return;
    TQuenzorAgentHelper* helper = GetAgentHelper();
    helper->RemoveHelpGroups(1);
    if (!xml.isEmpty()) {
        helper->ParseOnlineHelpXml(xml, callback);
        helper->RegisterHelpGroup(1, groupId);
    }
    helper->AutoShow(mode);
}
