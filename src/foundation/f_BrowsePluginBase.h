// The default browser plug-in of a library: the plug-in object the browser gets from the
// library's factory (see f_BrowsePluginIntf.h for the contract), the registry that says which
// function names pages may call and which object answers each, and the base of those objects.
#pragma once

#include "foundation/f_BrowsePluginIntf.h"
#include "foundation/f_KVCore_Reflection.h"
#include "platform/WinTypes.h"

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <optional>

// The page callback of one call: runs script in the page that made it.
struct TPageCallback
{
    KVJavaScriptCallback code = nullptr;
    void* data = nullptr;
};

// Makes a call's page callback the current one of this thread while the call runs, so that
// overlapping calls on other threads each reach their own page.
class TPageCallbackScope
{
public:
    explicit TPageCallbackScope(TPageCallback callback);
    ~TPageCallbackScope();
    TPageCallbackScope(const TPageCallbackScope&) = delete;
    TPageCallbackScope& operator=(const TPageCallbackScope&) = delete;

private:
    TPageCallback m_previous;
};

// Base of objects whose published methods pages call. Every such object has "ShowMsg" and
// "ExecuteJavaScript".
class TBrowsePluginObject : public f_KVCore_Reflection::TPublishedObject
{
public:
    static const f_KVCore_Reflection::TClassInfo& StaticClassInfo();
    const f_KVCore_Reflection::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Shows the message through portal function "01011-01-02"; false when the message does not
    // fit its 512-byte call buffer (nothing is shown) or the function failed.
    bool ShowMsg(const QString& aMsg);
    // Runs the script in the page of the call in progress on this thread; without such a call,
    // or when the page gave no callback, nothing happens.
    void ExecuteJavaScript(const QString& aCode, const QString& aScriptUrl);
    static TPageCallback CurrentPageCallback();
};

// Runs a portal function with params as its request, which must fit requestCapacity bytes with
// the terminator; the reply, or nullopt when the request is too long (nothing runs). ok tells
// whether the function succeeded.
[[nodiscard]] std::optional<QString> ExecutePortalFunc(const QString& funcCode,
                                                       const QString& params,
                                                       size_t requestCapacity, bool* ok = nullptr);

// ---- Registry of page-callable function names (no regard to letter case) ----

// Adds the name, or points it at another object. The object is not owned.
void RegisterPluginMethod(const QString& name, TBrowsePluginObject* object);
void UnregisterPluginMethod(const QString& name);
TBrowsePluginObject* FindPluginMethodObject(const QString& name);

// ---- The plug-in object ----

class TDefaultBrowsePlugin : public KVBrowsePlugin
{
public:
    // With one reference.
    TDefaultBrowsePlugin();
    virtual ~TDefaultBrowsePlugin();
    TDefaultBrowsePlugin(const TDefaultBrowsePlugin&) = delete;
    TDefaultBrowsePlugin& operator=(const TDefaultBrowsePlugin&) = delete;

    int AddRef();
    // Frees the object with its last reference.
    int Release();
    int RefCount() const { return m_refCount; }
    bool Initialized() const { return m_initialized; }
    bool Finalized() const;
    int Initialize(HWND appHandle, char* params, size_t capacity);
    void Finalize();
    const char* PluginName() const { return m_pluginName.constData(); }
    int InvokFunc(const QString& funcName, KVWebValues* args, KVWebValue* result,
                  TPageCallback callback);
    int InvokFuncAsync(const QString& funcName, KVWebValues* args, KVWebValue* result,
                       TPageCallback callback);
    // The messages of the latest call's failure, each ended by CR LF.
    QString ErrorText() const;

protected:
    virtual int DoInitialize(QString& params);
    virtual void DoFinalize();
    virtual int DoInvokFunc(const QString& funcName, KVWebValues* args, TPageCallback callback,
                            KVWebValue* result);

private:
    void setError(const QString& message);
    void clearErrors();

    std::atomic<int> m_refCount{1};
    std::atomic<bool> m_initialized{false};
    mutable QMutex m_finalizeMutex;
    bool m_finalized = false;
    QByteArray m_pluginName;
    mutable QMutex m_errorMutex;
    QStringList m_errors;
};

// A new default plug-in with one reference, as the library's factory export hands it out.
KVBrowsePlugin* NewBrowsePlugin();
