// A browser plug-in library for the tests, written against the plain C interface alone. Built
// in several flavours (KV_PLUGIN_TAG): each answers "whoami" with its tag; the flavour "BAD"
// fails to initialise.
#include "foundation/f_BrowsePluginIntf.h"
#include "platform/KVExport.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The count spans all plug-in objects of this library. It rises before the name is examined, so
// unknown names and failing calls are counted too.
std::atomic<int> g_calls{0};

// `base` has to remain the first member, because self() turns a pointer to it back into the whole
// object by a plain cast. The count starts at 1 for the reference handed to whoever created the
// object.
struct Plugin
{
    KVBrowsePlugin base;
    std::atomic<int> refs{1};
    bool initialized = false;
};

Plugin* self(KVBrowsePlugin* plugin)
{
    return reinterpret_cast<Plugin*>(plugin);
}

// Arguments become tagged pieces joined by bars, so a test sees both type and value: the string
// "a", the number 3 and true give "s:a|i:3|b:true". Kinds without a case of their own show as "?".
std::string describe(KVWebValues* args)
{
    std::string text;
    for (int i = 0; i < args->funcs->GetCount(args); ++i) {
        KVWebValue* value = args->funcs->GetItem(args, i);
        char buffer[256] = {};
        if (!text.empty())
            text += "|";
        switch (value->funcs->GetKind(value)) {
        case KVWebString:
            value->funcs->GetStringValue(value, buffer, sizeof buffer);
            text += std::string("s:") + buffer;
            break;
        case KVWebBool:
            text += value->funcs->GetBoolValue(value) ? "b:true" : "b:false";
            break;
        case KVWebInt:
            text += "i:" + std::to_string(value->funcs->GetIntValue(value));
            break;
        case KVWebDouble:
            // The %g format drops trailing zeros, so 0.25 reads "d:0.25" and 2.0 reads "d:2".
            std::snprintf(buffer, sizeof buffer, "d:%g", value->funcs->GetDoubleValue(value));
            text += buffer;
            break;
        default:
            text += "?";
        }
    }
    return text;
}

// Serves two slots of the function table, so both kinds of call behave the same. It returns 0 on
// success and -1 for "fail".
int invoke(KVBrowsePlugin*, const char* name, KVWebValues* args, KVWebValue* result,
           KVJavaScriptCallback callback, void* data)
{
    ++g_calls;
    std::string func = name; // any letter case
    for (char& c : func)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (func == "describe")
        result->funcs->SetString(result, describe(args).c_str());
    else if (func == "whoami")
        result->funcs->SetString(result, KV_PLUGIN_TAG);
    else if (func == "givefalse")
        result->funcs->SetBool(result, 0);
    else if (func == "givenull")
        result->funcs->SetNull(result);
    else if (func == "giveuint")
        result->funcs->SetUInt(result, 5);
    else if (func == "givedouble")
        result->funcs->SetDouble(result, 0.25);
    else if (func == "callback" && callback) {
        // The script runs through the callback before the result is set, within the same call.
        // Without a callback this branch is skipped, and the call succeeds with an undefined
        // result.
        callback(data, "document.title = 'called back';", "");
        result->funcs->SetInt(result, 7);
    } else if (func == "fail")
        return -1;
    return 0; // "giveundefined" and any other name leave the result undefined
}

// The entries are matched by position, so their order must follow the declaration of the
// structure. Lambdas without captures convert to the plain function pointers it needs.
const KVBrowsePluginFuncs kFuncs = {
    KV_BROWSE_PLUGIN_ABI_VERSION,
    sizeof(KVBrowsePluginFuncs),
    [](KVBrowsePlugin* p) { return ++self(p)->refs; },
    [](KVBrowsePlugin* p) {
        // The new count is kept in a local variable because the object may no longer be read once
        // it has been deleted.
        const int left = --self(p)->refs;
        if (left == 0)
            delete self(p);
        return left;
    },
    [](KVBrowsePlugin* p) { return self(p)->refs.load(); },
    [](KVBrowsePlugin* p) { return int(self(p)->initialized); },
    [](KVBrowsePlugin* p, intptr_t, char*, size_t) {
        self(p)->initialized = std::strcmp(KV_PLUGIN_TAG, "BAD") != 0;
        return self(p)->initialized ? 0 : -1;
    },
    [](KVBrowsePlugin*) {},
    [](KVBrowsePlugin*) { return "TestBrowsePlugin" KV_PLUGIN_TAG; },
    invoke,
    invoke,
    [](KVBrowsePlugin*, char* buffer, size_t capacity) {
        // Nothing is written to a null or zero-sized buffer. The returned 1 is the size of the
        // empty text with its terminator.
        if (buffer && capacity)
            buffer[0] = '\0';
        return size_t(1);
    },
};

} // namespace

KV_EXPORT_C void NewBrowsePlugin_94063DD1392A(KVBrowsePlugin** plugin)
{
    // The caller takes over the single initial reference and gives it back through the table, so
    // the delete happens in the library that made the allocation.
    auto* created = new Plugin;
    created->base.funcs = &kFuncs;
    *plugin = &created->base;
}

// How many calls the plug-in has served, for the tests.
KV_EXPORT_C int TestPluginCallCount()
{
    return g_calls.load();
}
