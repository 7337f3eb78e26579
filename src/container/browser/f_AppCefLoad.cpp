/*
 * Keeps a map from lower-case function names to the modules that provide them, and a separate
 * ordered list of the names published to pages. Registration only records the module; the first
 * lookup of a name runs the factory, checks the function table and initialises the plug-in, and
 * the outcome stays in the entry. Bound names of one module share a plug-in, with one reference
 * held per name. SetSyncFuncs has to come before the names are registered, since each entry copies
 * its call mode at that moment.
 */
#include "container/browser/f_AppCefLoad.h"

#include "foundation/f_WebValues.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QRegularExpression>

#include <dlfcn.h>

namespace {

// Compared with letter case, unlike the registry: window functions stand here as spelled, app
// functions in lower case.
QStringList g_externalNames;

void addName(const QString& name)
{
    if (!g_externalNames.contains(name))
        g_externalNames << name;
}

bool compatible(const KVBrowsePlugin* plugin)
{
    // The null checks come first because version and size are read through funcs.
    return plugin && plugin->funcs &&
           IsCompatibleTable(plugin->funcs->abiVersion, plugin->funcs->size,
                             sizeof(KVBrowsePluginFuncs));
}

} // namespace

QStringList SplitFuncList(const QString& text)
{
    // A run of separators counts as one, so "a, b" gives a and b.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

const QStringList& WindowFunctionNames()
{
    static const QStringList names{
        QStringLiteral("windowMove"),  QStringLiteral("windowMax"),
        QStringLiteral("windowMin"),   QStringLiteral("windowClose"),
        QStringLiteral("windowColor"), QStringLiteral("windowResize"),
    };
    return names;
}

TAppCefLoadMgr& TAppCefLoadMgr::Instance()
{
    static TAppCefLoadMgr manager;
    return manager;
}

int TAppCefLoadMgr::LoadAppFuncs(void* module, const QString& text, bool dllMode)
{
    // Text made of commas alone passes this test and returns 0 without adding a name.
    if (!dllMode || text.trimmed().isEmpty())
        return -1;
    for (const QString& item : SplitFuncList(text)) {
        const QString name = item.toLower();
        if (m_funcs.count(name))
            continue;
        Entry entry;
        entry.module = module;
        // Names on the list go to InvokFuncAsync; a later SetSyncFuncs does not alter this entry.
        entry.async = isSyncFunc(name);
        m_funcs.emplace(name, entry);
    }
    return 0;
}

void TAppCefLoadMgr::SetSyncFuncs(const QString& list)
{
    m_syncFuncs.clear();
    for (const QString& item : SplitFuncList(list))
        m_syncFuncs << item.toUpper();
}

bool TAppCefLoadMgr::isSyncFunc(const QString& name) const
{
    return m_syncFuncs.contains(name.toUpper());
}

QStringList TAppCefLoadMgr::AppFuncNames() const
{
    QStringList names;
    for (const auto& [name, entry] : m_funcs)
        names << name;
    return names;
}

bool TAppCefLoadMgr::FindAppFunc(const QString& name) const
{
    return m_funcs.count(name.toLower()) != 0;
}

KVBrowsePlugin* TAppCefLoadMgr::bind(Entry& entry)
{
    if (entry.freeing)
        return nullptr;
    if (entry.bound)
        return entry.plugin;
    // Set before the attempt, so a failed bind is remembered and the next call for this name
    // returns null without running the factory again. Another name of the same module still makes
    // its own attempt, because the loop below shares only a plug-in that exists.
    entry.bound = true;
    // Every name of a module shares the module's one plug-in.
    for (auto& [name, other] : m_funcs) {
        if (&other != &entry && other.module == entry.module && other.bound && other.plugin) {
            // Each entry owns a reference, which FreeAppFuncs gives back entry by entry.
            other.plugin->funcs->AddRef(other.plugin);
            entry.plugin = other.plugin;
            return entry.plugin;
        }
    }
    auto factory = reinterpret_cast<KVNewBrowsePluginFunc>(
        entry.module ? dlsym(entry.module, KV_NEW_BROWSE_PLUGIN_EXPORT) : nullptr);
    if (!factory)
        return nullptr;
    KVBrowsePlugin* plugin = nullptr;
    factory(&plugin);
    if (!compatible(plugin)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[BindAppPlugin] 插件接口版本不符"));
        return nullptr;
    }
    char params[256] = {};
    if (plugin->funcs->Initialize(plugin, intptr_t(KVRuntime::GetAppHandle()), params,
                                  sizeof params) != 0) {
        // A plug-in that could not start is not used.
        KVRuntime::WriteDebugLog(QStringLiteral("[BindAppPlugin] 插件初始化失败"));
        plugin->funcs->Release(plugin);
        return nullptr;
    }
    entry.plugin = plugin;
    return plugin;
}

KVBrowsePlugin* TAppCefLoadMgr::GetAppPlugin(const QString& name)
{
    const auto found = m_funcs.find(name.toLower());
    return found == m_funcs.end() ? nullptr : bind(found->second);
}

bool TAppCefLoadMgr::InvokeAppFunc(const QString& name, TWebValues& args, TWebValue& result,
                                   KVJavaScriptCallback callback, void* callbackData)
{
    KVBrowsePlugin* plugin = GetAppPlugin(name);
    if (!plugin)
        return false;
    // The plug-in receives the name in the caller's spelling; lower case serves only the map
    // lookup.
    const QByteArray funcName = name.toUtf8();
    // GetAppPlugin has already found the entry, so the subscript cannot insert one.
    const bool async = m_funcs[name.toLower()].async;
    const int answer = async ? plugin->funcs->InvokFuncAsync(plugin, funcName.constData(), &args,
                                                             &result, callback, callbackData)
                             : plugin->funcs->InvokFunc(plugin, funcName.constData(), &args,
                                                        &result, callback, callbackData);
    return answer != -1;
}

void TAppCefLoadMgr::FreeAppFuncs()
{
    for (auto& [name, entry] : m_funcs) {
        // Stays set, so bind refuses this name from here on; registering it again changes nothing,
        // because the entry remains in the map.
        entry.freeing = true;
        if (entry.plugin) {
            entry.plugin->funcs->Finalize(entry.plugin);
            entry.plugin->funcs->Release(entry.plugin);
            entry.plugin = nullptr;
        }
    }
}

void RegisterExternalNames(void* module, const QString& funcList, bool dllMode)
{
    for (const QString& name : WindowFunctionNames())
        addName(name);
    TAppCefLoadMgr& manager = TAppCefLoadMgr::Instance();
    // On -1 the window functions above are published all the same.
    if (manager.LoadAppFuncs(module, funcList, dllMode) != 0)
        return;
    for (const QString& name : manager.AppFuncNames())
        addName(name);
}

bool IsExternalName(const QString& name)
{
    return g_externalNames.contains(name);
}

QStringList ExternalNames()
{
    return g_externalNames;
}

QString GetExternalNames()
{
    return g_externalNames.join(QLatin1Char(','));
}
