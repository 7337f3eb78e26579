/*
 * Lets page script call C++ methods by name through a plug-in object whose function table the
 * browser holds. A call enters through that table, clears the last errors and reaches DoInvokFunc,
 * which finds the object registered for the name, then the published method of that name in its
 * class info, converts the page arguments, invokes the method and stores its result. The name must
 * therefore be both registered and published. The page callback travels with the call and is
 * current only on the thread that runs the method. The registry, the set of live plug-ins and each
 * plug-in's errors have their own mutexes.
 */
#include "foundation/f_BrowsePluginBase.h"
#include "runtime/KVFunctions.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "foundation/f_PluginLog.h"
#include "foundation/f_WebValues.h"
#include "runtime/KVSession.h"

#include <QFileInfo>
#include <QList>
#include <QSet>

#include <exception>
#include <limits>

using namespace f_KVCore_Reflection;

namespace {

thread_local TPageCallback t_pageCallback;

// A log line that cannot be written is dropped: a failure report must not fail itself.
void logFailure(const QString& where, const QString& message)
{
    static_cast<void>(PluginLogWrite(where + message));
}

QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// ---- Live plug-ins ----

QMutex g_liveMutex;

// The caller holds g_liveMutex while using the returned reference. As a function-local static the
// set is built on first use, so a plug-in constructed during static initialization finds it ready.
QSet<const TDefaultBrowsePlugin*>& livePlugins()
{
    static QSet<const TDefaultBrowsePlugin*> plugins;
    return plugins;
}

// Compares the address only and never reads through the pointer.
bool isLive(const TDefaultBrowsePlugin* plugin)
{
    QMutexLocker lock(&g_liveMutex);
    return livePlugins().contains(plugin);
}

// ---- Registry: names in the order they were registered ----

struct TMethodObject
{
    QString name;
    TBrowsePluginObject* object = nullptr;
};

// Guards the registry list. The two helpers below do not lock by themselves; RegisterPluginMethod,
// UnregisterPluginMethod and FindPluginMethodObject take the mutex around them. It is not
// recursive, so none of these three may call another while holding it.
QMutex g_registryMutex;

QList<TMethodObject>& registry()
{
    static QList<TMethodObject> entries;
    return entries;
}

// Linear search, -1 when absent. At most one entry can match, because RegisterPluginMethod
// replaces a name that differs only in case instead of adding it again.
qsizetype indexOfMethod(const QString& name)
{
    const QList<TMethodObject>& entries = registry();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- Published methods of TBrowsePluginObject ----

TBrowsePluginObject& pluginObject(TPublishedObject& self)
{
    // An unchecked downcast: the entries below may be invoked only on objects derived from
    // TBrowsePluginObject.
    return static_cast<TBrowsePluginObject&>(self);
}

// Stores a method's result in the page's result value by the method's declared result type.
void storeResult(const QVariant& value, TDeclaredType type, KVWebValue* result)
{
    // Both result and its function table must be usable here; DoInvokFunc checks the interface
    // version and skips the call for a null result.
    const KVWebValueFuncs* f = result->funcs;
    switch (type) {
    case TDeclaredType::Boolean:
        f->SetBool(result, value.toBool() ? 1 : 0);
        break;
    case TDeclaredType::Cardinal:
        // Read through 64 bits, so that values from 2147483648 to 4294967295, which a signed
        // 32-bit read cannot hold, arrive whole.
        f->SetUInt(result, uint32_t(value.toLongLong()));
        break;
    case TDeclaredType::Byte:
    case TDeclaredType::Word:
    case TDeclaredType::ShortInt:
    case TDeclaredType::SmallInt:
    case TDeclaredType::Integer:
        f->SetInt(result, int32_t(value.toInt()));
        break;
    case TDeclaredType::String:
        f->SetString(result, value.toString().toUtf8().constData());
        break;
    case TDeclaredType::Int64: {
        // A page integer holds 32 bits; a larger number goes as a double rather than cut.
        const qlonglong number = value.toLongLong();
        // 2147483647 still goes as an integer, 2147483648 goes as a double. A double is exact for
        // whole numbers up to 2^53; beyond that the page may get a rounded value.
        if (number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max())
            f->SetInt(result, int32_t(number));
        else
            f->SetDouble(result, double(number));
        break;
    }
    case TDeclaredType::Single:
    case TDeclaredType::Double:
        f->SetDouble(result, value.toDouble());
        break;
    case TDeclaredType::DateTime: // a date is a floating number of days since 1899-12-30
        // A variant that is not a QDateTime is taken as a day count already: 1.5 means noon on
        // 1899-12-31.
        f->SetDouble(result, value.typeId() == QMetaType::QDateTime ? ToOleDate(value.toDateTime())
                                                                    : value.toDouble());
        break;
    default:
        break; // no page value holds it
    }
}

// The fallback has the type that work returns, so a void call needs a value of its own: Finalize
// yields 0 through the comma operator, and the error text call passes size_t(1) rather than a
// plain 1. Being noexcept, this is the last barrier before the browser's frames.
template <typename Work> auto guarded(Work work, decltype(work()) failed) noexcept
{
    try {
        return work();
    } catch (...) {
        return failed;
    }
}

TDefaultBrowsePlugin* plugin(KVBrowsePlugin* p)
{
    return static_cast<TDefaultBrowsePlugin*>(p);
}

// The functions the browser calls; nothing thrown inside gets out to it.
const KVBrowsePluginFuncs kPluginFuncs = {
    .abiVersion = KV_BROWSE_PLUGIN_ABI_VERSION,
    .size = sizeof(KVBrowsePluginFuncs),
    .AddRef = [](KVBrowsePlugin* p) { return plugin(p)->AddRef(); },
    .Release = [](KVBrowsePlugin* p) { return guarded([p] { return plugin(p)->Release(); }, 0); },
    .GetRefCount = [](KVBrowsePlugin* p) { return plugin(p)->RefCount(); },
    .GetInitialized = [](KVBrowsePlugin* p) { return int(plugin(p)->Initialized()); },
    .Initialize =
        [](KVBrowsePlugin* p, intptr_t appHandle, char* params, size_t capacity) {
            return guarded([&] { return plugin(p)->Initialize(HWND(appHandle), params, capacity); },
                           -1);
        },
    .Finalize = [](KVBrowsePlugin* p) { guarded([p] { return (plugin(p)->Finalize(), 0); }, 0); },
    .GetPluginName = [](KVBrowsePlugin* p) { return plugin(p)->PluginName(); },
    .InvokFunc =
        [](KVBrowsePlugin* p, const char* funcName, KVWebValues* args, KVWebValue* result,
           KVJavaScriptCallback callback, void* callbackData) {
            return guarded(
                [&] {
                    // A null name becomes an empty one, which then goes through the ordinary
                    // registry lookup. Callback and data are packed together, since the data
                    // pointer has meaning only for its own callback.
                    return plugin(p)->InvokFunc(QString::fromUtf8(funcName ? funcName : ""), args,
                                                result, TPageCallback{callback, callbackData});
                },
                -1);
        },
    .InvokFuncAsync =
        [](KVBrowsePlugin* p, const char* funcName, KVWebValues* args, KVWebValue* result,
           KVJavaScriptCallback callback, void* callbackData) {
            return guarded(
                [&] {
                    return plugin(p)->InvokFuncAsync(QString::fromUtf8(funcName ? funcName : ""),
                                                     args, result,
                                                     TPageCallback{callback, callbackData});
                },
                -1);
        },
    .GetErrorText =
        [](KVBrowsePlugin* p, char* buffer, size_t capacity) {
            return guarded(
                [&] { return WriteInterfaceText(plugin(p)->ErrorText(), buffer, capacity); },
                size_t(1));
        },
};

} // namespace

// ---- Page callbacks ----

TPageCallbackScope::TPageCallbackScope(TPageCallback callback) : m_previous(t_pageCallback)
{
    t_pageCallback = callback;
}

TPageCallbackScope::~TPageCallbackScope()
{
    // Puts back the previous callback instead of clearing it, so that when a method's script leads
    // to another call on the same thread, the outer call finds its own page again. Scopes on one
    // thread must end in reverse order, as local objects do.
    t_pageCallback = m_previous;
}

// ---- TBrowsePluginObject ----

const TClassInfo& TBrowsePluginObject::StaticClassInfo()
{
    // An entry's args leave out the Self parameter: args[0] is the first parameter after
    // SelfParam. The params list and the indexes used in the entry must be changed together. A
    // class with further published methods supplies its own info through ClassInfo.
    static const TClassInfo info{
        .name = QStringLiteral("TBrowsePluginObject"),
        .parent = nullptr,
        .methods =
            {
                TMethodInfo{.name = QStringLiteral("ShowMsg"),
                            .entry =
                                [](TPublishedObject& self, const QVariantList& args) {
                                    // Published without a result type, so the bool goes no further
                                    // and DoInvokFunc leaves the page's result value untouched.
                                    static_cast<void>(
                                        pluginObject(self).ShowMsg(args[0].toString()));
                                    return QVariant();
                                },
                            .resultType = std::nullopt,
                            .params = {SelfParam(), ValueParam(TDeclaredType::String, "aMsg")}},
                TMethodInfo{.name = QStringLiteral("ExecuteJavaScript"),
                            .entry =
                                [](TPublishedObject& self, const QVariantList& args) {
                                    pluginObject(self).ExecuteJavaScript(args[0].toString(),
                                                                         args[1].toString());
                                    return QVariant();
                                },
                            .resultType = std::nullopt,
                            .params = {SelfParam(), ValueParam(TDeclaredType::String, "aCode"),
                                       ValueParam(TDeclaredType::String, "aScriptUrl")}},
            },
    };
    return info;
}

bool TBrowsePluginObject::ShowMsg(const QString& aMsg)
{
    constexpr size_t kShowMsgBufferSize = 512;
    const QString params = SetFuncParamsValue(QString(), QStringLiteral("msginfo"), aMsg);
    bool ok = false;
    // An empty optional means the request was too long and nothing ran; only that case is logged
    // here. A function that ran and failed is told by ok alone.
    if (!ExecutePortalFunc(QStringLiteral("01011-01-02"), params, kShowMsgBufferSize, &ok)) {
        logFailure(
            QStringLiteral("[TBrowsePluginObject.ShowMsg]"),
            QStringLiteral("message longer than its %1-byte buffer").arg(kShowMsgBufferSize));
        return false;
    }
    return ok;
}

void TBrowsePluginObject::ExecuteJavaScript(const QString& aCode, const QString& aScriptUrl)
{
    // Taken from the calling thread, so a method that moves work to another thread finds no
    // callback there. The UTF-8 texts are temporaries that last until the callback returns; the
    // callee must copy what it wants to keep.
    const TPageCallback callback = CurrentPageCallback();
    if (callback.code)
        callback.code(callback.data, aCode.toUtf8().constData(), aScriptUrl.toUtf8().constData());
}

TPageCallback TBrowsePluginObject::CurrentPageCallback()
{
    return t_pageCallback;
}

std::optional<QString> ExecutePortalFunc(const QString& funcCode, const QString& params,
                                         size_t requestCapacity, bool* ok)
{
    // Counts UTF-8 bytes, not characters, and keeps one for the terminator: a capacity of 512
    // admits 511 bytes. A Chinese character usually takes three bytes, so 170 of them (510) fit
    // and 171 (513) do not. On this path ok is left unchanged.
    if (size_t(params.toUtf8().size()) >= requestCapacity)
        return std::nullopt;
    // The same string carries the request in and the reply out, hence the copy of the constant
    // params.
    QString reply = params;
    const int code = ExecuteFuncExWithBuffer(QString(), funcCode, reply);
    if (ok)
        *ok = code == 0;
    return reply;
}

// ---- Registry ----

void RegisterPluginMethod(const QString& name, TBrowsePluginObject* object)
{
    // One lock spans the search and the change, so two threads registering the same name cannot
    // both append it. A replaced entry keeps its position but takes the new spelling.
    QMutexLocker lock(&g_registryMutex);
    const qsizetype index = indexOfMethod(name);
    if (index >= 0)
        registry()[index] = TMethodObject{name, object};
    else
        registry().append(TMethodObject{name, object});
}

void UnregisterPluginMethod(const QString& name)
{
    // An unknown name is ignored. The registry keeps a bare pointer, so the owner unregisters an
    // object's names before destroying it.
    QMutexLocker lock(&g_registryMutex);
    const qsizetype index = indexOfMethod(name);
    if (index >= 0)
        registry().removeAt(index);
}

TBrowsePluginObject* FindPluginMethodObject(const QString& name)
{
    // The lock ends with the lookup, while the caller goes on using the pointer. The object must
    // therefore outlive the calls that may have found it.
    QMutexLocker lock(&g_registryMutex);
    const qsizetype index = indexOfMethod(name);
    return index >= 0 ? registry()[index].object : nullptr;
}

// ---- TDefaultBrowsePlugin ----

TDefaultBrowsePlugin::TDefaultBrowsePlugin()
    : KVBrowsePlugin{&kPluginFuncs},
      m_pluginName(QFileInfo(GetPluginModuleName()).fileName().toUtf8())
{
    // Entered by address so that DoInvokFunc can recognize this object; the destructor takes it
    // out again.
    QMutexLocker lock(&g_liveMutex);
    livePlugins().insert(this);
}

TDefaultBrowsePlugin::~TDefaultBrowsePlugin()
{
    QMutexLocker lock(&g_liveMutex);
    livePlugins().remove(this);
}

int TDefaultBrowsePlugin::AddRef()
{
    return ++m_refCount;
}

int TDefaultBrowsePlugin::Release()
{
    // The count is kept in a local because the member is gone after the delete. From the initial
    // 1, AddRef gives 2, one Release gives 1 and the next gives 0 and frees the object.
    const int count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

bool TDefaultBrowsePlugin::Finalized() const
{
    // Waits while Finalize runs on another thread, so the answer is never taken halfway through
    // it.
    QMutexLocker lock(&m_finalizeMutex);
    return m_finalized;
}

int TDefaultBrowsePlugin::Initialize(HWND appHandle, char* params, size_t capacity)
{
    // Cleared first, so a repeated call that fails does not leave the earlier success standing.
    m_initialized = false;
    int result = -1;
    try {
        // The library's windows belong to the browser's application window.
        if (appHandle != 0)
            KVRuntime::SetAppHandle(appHandle);
        // params is both input and output: DoInitialize may change the text, which is then written
        // back to the same buffer. A null buffer gives an empty text and nothing is written back.
        QString text = params ? ReadBufferText(params, capacity) : QString();
        result = DoInitialize(text);
        if (params && !WriteBufferText(params, capacity, text)) {
            logFailure(
                QStringLiteral("[TDefaultBrowsePlugin.Initialize]"),
                QStringLiteral("parameter text longer than its %1-byte buffer").arg(capacity));
            // The caller would miss the answer, so the call counts as failed even when
            // DoInitialize returned 0.
            result = -1;
        }
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("[TDefaultBrowsePlugin.Initialize]"), messageOf(error));
        result = -1;
    }
    m_initialized = result == 0;
    return result;
}

void TDefaultBrowsePlugin::Finalize()
{
    // Held throughout DoFinalize, so a second thread waits and then finds the work done. The mutex
    // is not recursive: an override of DoFinalize must not call Finalize or Finalized on this
    // object.
    QMutexLocker lock(&m_finalizeMutex);
    if (m_finalized)
        return;
    try {
        DoFinalize();
        // Set only after DoFinalize returns, so that one that throws can be tried again by a later
        // Finalize.
        m_finalized = true;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("[TDefaultBrowsePlugin.Finalize]"), messageOf(error));
    }
}

int TDefaultBrowsePlugin::InvokFunc(const QString& funcName, KVWebValues* args, KVWebValue* result,
                                    TPageCallback callback)
{
    // Clearing first makes ErrorText speak of this call and not of an earlier one.
    clearErrors();
    try {
        return DoInvokFunc(funcName, args, callback, result);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("[TDefaultBrowsePlugin.InvokFunc]"), messageOf(error));
        return -1;
    }
}

int TDefaultBrowsePlugin::InvokFuncAsync(const QString& funcName, KVWebValues* args,
                                         KVWebValue* result, TPageCallback callback)
{
    clearErrors();
    try {
        // Stays -1 unless the task gets as far as storing its own code.
        std::atomic<int> code{-1};
        const IAsyncCall call =
            AsyncCall([&] { code = DoInvokFunc(funcName, args, callback, result); });
        // The task captures the locals and parameters by reference, so this function must not
        // return before the task has ended. For the caller the call is thus still synchronous;
        // only the thread that runs the method differs.
        call->Wait();
        return code;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("[TDefaultBrowsePlugin.InvokFunc]"), messageOf(error));
        return -1;
    }
}

QString TDefaultBrowsePlugin::ErrorText() const
{
    QMutexLocker lock(&m_errorMutex);
    QString text;
    for (const QString& line : m_errors)
        text += line + QStringLiteral("\r\n");
    return text;
}

int TDefaultBrowsePlugin::DoInitialize(QString& /*params*/)
{
    return 0;
}

void TDefaultBrowsePlugin::DoFinalize() {}

int TDefaultBrowsePlugin::DoInvokFunc(const QString& funcName, KVWebValues* args,
                                      TPageCallback callback, KVWebValue* result)
{
    // Checked before any member is touched, since a virtual call or an error message needs a
    // living object.
    if (!isLive(this))
        return -1;
    try {
        TBrowsePluginObject* object = FindPluginMethodObject(funcName);
        if (!object) {
            setError(QStringLiteral("方法[%1]未注册，请检查！").arg(funcName));
            return -1;
        }
        // The registry only names the object; the method itself is looked up by the same name in
        // the object's class info.
        const TMethodInfo* method = FindPublishedMethod(object->ClassInfo(), funcName);
        if (!method) {
            setError(QStringLiteral("类[%1]中未找到方法[%2]，请检查！")
                         .arg(object->ClassInfo().name, funcName));
            return -1;
        }
        // The version check comes before the first use of the function tables, whose layout
        // depends on it. Null args count as no arguments and a null result as a result not wanted.
        if ((args && !IsCompatibleWebValues(args)) || (result && !IsCompatibleWebValue(result)))
            throw EReflectionError(QStringLiteral("page values of another interface version"));
        QVariantList arguments;
        for (int i = 0, count = args ? args->funcs->GetCount(args) : 0; i < count; ++i) {
            const KVWebValue* item = args->funcs->GetItem(args, i);
            if (!IsCompatibleWebValue(item))
                throw EReflectionError(QStringLiteral("page values of another interface version"));
            arguments.append(WebValueToVariant(item));
        }
        // Set here and not in InvokFunc because the callback is kept per thread and InvokFuncAsync
        // runs this function on another one. The scope also restores the previous callback when
        // the method throws.
        const TPageCallbackScope scope(callback);
        QVariant returned;
        InvokePublishedMethod(*object, *method, arguments, returned);
        if (result && method->resultType)
            storeResult(returned, *method->resultType, result);
        return 0;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("[TDefaultBrowsePlugin.DoInvokFunc]"), messageOf(error));
        // The log line serves the maintainer; this copy is what the browser can fetch through
        // GetErrorText.
        setError(messageOf(error));
        return -1;
    }
}

void TDefaultBrowsePlugin::setError(const QString& message)
{
    QMutexLocker lock(&m_errorMutex);
    // Replaces the list, so only the latest message remains.
    m_errors = QStringList{message};
}

void TDefaultBrowsePlugin::clearErrors()
{
    QMutexLocker lock(&m_errorMutex);
    m_errors.clear();
}

KVBrowsePlugin* NewBrowsePlugin()
{
    // The caller owns the initial reference and gives it up with Release, not with delete.
    return new TDefaultBrowsePlugin();
}
