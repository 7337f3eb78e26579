// A sub-application module for the tests: view exports under their default and configured
// names, a company pair and one form function.
#include "SubAppTrace.h"

#include <cstddef>
#include <cstdint>
#include <string>

using subapp_trace::answer;
using subapp_trace::record;

extern "C" {

__attribute__((visibility("default"))) bool InitSubApp(char* message, size_t capacity)
{
    record("InitSubApp");
    if (subapp_trace::flag("KV_SUBAPP_FAIL_INIT")) {
        answer(message, capacity, "init refused");
        return false;
    }
    return true;
}

__attribute__((visibility("default"))) bool ShowView(const char* appCode, void* /*hostForm*/,
                                                     char* params, size_t capacity,
                                                     const char* childViewId)
{
    record("ShowView", std::string(appCode) + "|" + childViewId + "|" + params);
    // The show export may hand values back in the parameter string.
    return answer(params, capacity, std::string(params) + "ShownBy=ShowView;");
}

__attribute__((visibility("default"))) bool BrowseView(const char* /*appCode*/, char* url,
                                                       size_t urlCapacity, char* plugIns,
                                                       size_t plugInsCapacity, char* params,
                                                       size_t /*capacity*/, const char* childViewId)
{
    record("BrowseView", std::string(childViewId) + "|" + params);
    return answer(url, urlCapacity, "http://127.0.0.1:9/view") &&
           answer(plugIns, plugInsCapacity, "GetTaxInfo,SaveDraft");
}

__attribute__((visibility("default"))) bool FreeView(char* /*message*/, size_t /*capacity*/)
{
    record("FreeView");
    return true;
}

__attribute__((visibility("default"))) bool InitCompany(char* params, size_t capacity)
{
    record("InitCompany", params);
    if (subapp_trace::flag("KV_SUBAPP_FAIL_INIT_COMPANY")) {
        answer(params, capacity, "company refused");
        return false;
    }
    return true;
}

__attribute__((visibility("default"))) bool FreeCompany(char* message, size_t capacity)
{
    record("FreeCompany");
    if (subapp_trace::flag("KV_SUBAPP_FAIL_FREE_COMPANY")) {
        answer(message, capacity, "company still in use");
        return false;
    }
    return true;
}

// A form function: records what it was given and answers with the keys named by
// "Answer" (for instance "CanSelect=1;").
__attribute__((visibility("default"))) bool RunForm(std::uintptr_t /*appHandle*/, void* /*parent*/,
                                                    char* buffer, size_t capacity)
{
    const std::string request = buffer;
    record("RunForm", request);
    std::string reply = "FormResult=ok;";
    const std::string key = "Answer=";
    if (const size_t at = request.find(key); at != std::string::npos) {
        const size_t end = request.find(';', at);
        reply += request.substr(at + key.size(), end - at - key.size());
    }
    return answer(buffer, capacity, reply);
}
}
