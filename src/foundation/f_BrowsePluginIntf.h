/* The contract between the browser and its plug-ins: libraries whose functions web pages call
 * by name through the page object "external".
 *
 * It is a plain C interface, so a plug-in built apart from the browser (another compiler, other
 * options, another copy of Qt) still works with it: every object that crosses the library
 * boundary is a struct whose first member points to a table of functions, and each table starts
 * with the interface version and its own size. A caller checks both before it uses a table:
 *
 *     KVBrowsePlugin* plugin = NULL;
 *     NewBrowsePlugin_94063DD1392A(&plugin);
 *     if (!plugin || plugin->funcs->abiVersion != KV_BROWSE_PLUGIN_ABI_VERSION ||
 *         plugin->funcs->size < sizeof(KVBrowsePluginFuncs))
 *         ... not a plug-in of this interface ...
 *
 * Texts are UTF-8 and zero-terminated. A function that hands a text out writes it into the
 * caller's buffer within the given capacity (cut at a character boundary when it does not fit)
 * and answers the number of bytes the whole text needs, terminator included; a caller may ask
 * with a null buffer first.
 *
 * Page values (KVWebValue, KVWebValues) belong to the side that created them (the browser); a
 * plug-in uses them only during the call they were passed to.
 *
 * Threads: a plug-in may be called from any thread, also from several at once. A call's page
 * callback belongs to that call alone.
 */
#ifndef KV_BROWSE_PLUGIN_INTF_H
#define KV_BROWSE_PLUGIN_INTF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_BROWSE_PLUGIN_ABI_VERSION 1u

/* ---- One named page value ---- */

/* The kind of a value; a new value is undefined. Dates have no setter. */
enum KVWebValueKind {
    KVWebUndefined = 0,
    KVWebNull = 1,
    KVWebBool = 2,
    KVWebInt = 3,
    KVWebUInt = 4,
    KVWebDouble = 5,
    KVWebDate = 6, /* the value is an OLE date: days since 1899-12-30, read with GetDoubleValue */
    KVWebString = 7
};

typedef struct KVWebValue KVWebValue;

typedef struct KVWebValueFuncs
{
    uint32_t abiVersion;
    uint32_t size;
    int (*GetKind)(const KVWebValue* value);
    /* The value converted to the asked type; a value that does not convert gives 0. */
    int (*GetBoolValue)(const KVWebValue* value);
    int32_t (*GetIntValue)(const KVWebValue* value);
    uint32_t (*GetUIntValue)(const KVWebValue* value); /* low 32 bits of the 64-bit value */
    double (*GetDoubleValue)(const KVWebValue* value);
    size_t (*GetStringValue)(const KVWebValue* value, char* buffer, size_t capacity);
    void (*SetNull)(KVWebValue* value);
    void (*SetBool)(KVWebValue* value, int flag);
    void (*SetInt)(KVWebValue* value, int32_t number);
    void (*SetUInt)(KVWebValue* value, uint32_t number);
    void (*SetDouble)(KVWebValue* value, double number);
    void (*SetString)(KVWebValue* value, const char* text);
    size_t (*GetName)(const KVWebValue* value, char* buffer, size_t capacity);
    void (*SetName)(KVWebValue* value, const char* name);
} KVWebValueFuncs;

struct KVWebValue
{
    const KVWebValueFuncs* funcs;
};

/* ---- An ordered list of page values (the arguments of a call) ---- */

typedef struct KVWebValues KVWebValues;

typedef struct KVWebValuesFuncs
{
    uint32_t abiVersion;
    uint32_t size;
    int (*GetCount)(const KVWebValues* values);
    /* NULL for an index outside the list. */
    KVWebValue* (*GetItem)(KVWebValues* values, int index);
    /* The first value whose name equals name without regard to letter case, or NULL. */
    KVWebValue* (*GetItemByName)(KVWebValues* values, const char* name);
    /* Appends a new undefined value with the name and returns it; the list owns it. */
    KVWebValue* (*Add)(KVWebValues* values, const char* name);
    void (*Clear)(KVWebValues* values);
    void (*Delete)(KVWebValues* values, int index);
    /* Inserts a new undefined value at index (clamped to the list) and returns it. */
    KVWebValue* (*Insert)(KVWebValues* values, int index, const char* name);
    /* -1 when absent. */
    int (*IndexOfName)(const KVWebValues* values, const char* name);
    int (*IndexOf)(const KVWebValues* values, const KVWebValue* value);
} KVWebValuesFuncs;

struct KVWebValues
{
    const KVWebValuesFuncs* funcs;
};

/* ---- The plug-in ---- */

/* Runs script code in the page that made the call; data is the value the browser passed with
 * the callback. */
typedef void (*KVJavaScriptCallback)(void* data, const char* code, const char* scriptUrl);

typedef struct KVBrowsePlugin KVBrowsePlugin;

typedef struct KVBrowsePluginFuncs
{
    uint32_t abiVersion;
    uint32_t size;
    /* Reference counting: the factory hands out one reference; the last Release frees the
     * plug-in. Both answer the new count. */
    int (*AddRef)(KVBrowsePlugin* plugin);
    int (*Release)(KVBrowsePlugin* plugin);
    int (*GetRefCount)(KVBrowsePlugin* plugin);
    int (*GetInitialized)(KVBrowsePlugin* plugin);
    /* Called once by the browser before any other call, with its application window and an
     * in/out parameter text in a buffer of capacity bytes. 0 on success, -1 on failure (also
     * when the text written back does not fit the buffer). */
    int (*Initialize)(KVBrowsePlugin* plugin, intptr_t appHandle, char* params, size_t capacity);
    /* Ends the plug-in's work; a second call does nothing. */
    void (*Finalize)(KVBrowsePlugin* plugin);
    /* The plug-in's library file name without its folder; valid as long as the plug-in. */
    const char* (*GetPluginName)(KVBrowsePlugin* plugin);
    /* Calls the page function funcName (any letter case) with the arguments; its result goes
     * into result (may be NULL). 0 on success; -1 on failure, and GetErrorText tells why.
     * callback (may be NULL) runs script in the calling page, with callbackData. */
    int (*InvokFunc)(KVBrowsePlugin* plugin, const char* funcName, KVWebValues* args,
                     KVWebValue* result, KVJavaScriptCallback callback, void* callbackData);
    /* The same, run on a worker thread of the plug-in; returns when the call has ended, with
     * its result. A main-thread caller keeps serving work that the call hands to the main
     * thread while it waits. */
    int (*InvokFuncAsync)(KVBrowsePlugin* plugin, const char* funcName, KVWebValues* args,
                          KVWebValue* result, KVJavaScriptCallback callback, void* callbackData);
    /* Why the latest call failed, one line per message, each ended by CR LF; empty after a
     * call that succeeded. */
    size_t (*GetErrorText)(KVBrowsePlugin* plugin, char* buffer, size_t capacity);
} KVBrowsePluginFuncs;

struct KVBrowsePlugin
{
    const KVBrowsePluginFuncs* funcs;
};

/* The export of every plug-in library: a new plug-in with one reference in *plugin, or NULL. */
typedef void (*KVNewBrowsePluginFunc)(KVBrowsePlugin** plugin);
#define KV_NEW_BROWSE_PLUGIN_EXPORT "NewBrowsePlugin_94063DD1392A"

#ifdef __cplusplus
}
#endif

#endif
