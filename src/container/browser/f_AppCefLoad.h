// The app functions that pages call through the object "external": each name belongs to the
// plug-in of the module that registered it first, bound on the first call through the module's
// factory export. The registry and the list of published names live for the whole process and
// only grow. Main thread only.
#pragma once

#include "foundation/f_BrowsePluginIntf.h"

#include <QString>
#include <QStringList>

#include <map>

class TWebValue;
class TWebValues;

// Splits a list text at "," and blanks; items trimmed, empty items dropped.
QStringList SplitFuncList(const QString& text);

// The window functions every page may call, in their order.
const QStringList& WindowFunctionNames();

class TAppCefLoadMgr
{
public:
    static TAppCefLoadMgr& Instance();

    // Registers the names of text for module; 0, or -1 when DLL mode is off or text empty.
    // A name registered before keeps its first module.
    int LoadAppFuncs(void* module, const QString& text, bool dllMode);
    // Names (no letter case) that the plug-in runs through its asynchronous entry.
    void SetSyncFuncs(const QString& list);
    int AppFuncCount() const { return int(m_funcs.size()); }
    QStringList AppFuncNames() const;
    [[nodiscard]] bool FindAppFunc(const QString& name) const;
    // The bound plug-in of the name; nullptr when unknown, when the module has no factory or
    // when its plug-in failed to initialise.
    KVBrowsePlugin* GetAppPlugin(const QString& name);
    // Calls the plug-in of name. False when no plug-in provides it or the call failed.
    [[nodiscard]] bool InvokeAppFunc(const QString& name, TWebValues& args, TWebValue& result,
                                     KVJavaScriptCallback callback, void* callbackData);
    // Finalises and releases every bound plug-in; the modules stay loaded.
    void FreeAppFuncs();

private:
    struct Entry
    {
        void* module = nullptr; // owned by the caller that registered the name
        KVBrowsePlugin* plugin = nullptr;
        bool async = false;
        bool bound = false;
        bool freeing = false;
    };
    bool isSyncFunc(const QString& name) const;
    KVBrowsePlugin* bind(Entry& entry);

    std::map<QString, Entry> m_funcs; // by lower-case name
    QStringList m_syncFuncs;          // upper case
};

// What every in-process page registers when it opens: the window functions, then the module's
// functions; the names of the whole registry join the published list.
void RegisterExternalNames(void* module, const QString& funcList, bool dllMode);
[[nodiscard]] bool IsExternalName(const QString& name);
// The published names in their order.
QStringList ExternalNames();
QString GetExternalNames();
