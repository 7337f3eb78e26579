// The sign-on module of the tests: records the request and answers with the text of the file
// named by $KV_SIGNON_ANSWER (nothing when unset); "result=0;" in it makes the call fail.
#include "SubAppTrace.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

extern "C" __attribute__((visibility("default"))) bool
Login3rdPartSysEx(std::uintptr_t /*appHandle*/, void* /*parent*/, char** buffer)
{
    constexpr size_t capacity = 5120;
    subapp_trace::record("Login3rdPartSysEx", *buffer);
    std::string reply;
    if (const char* path = std::getenv("KV_SIGNON_ANSWER")) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        reply = text.str();
    }
    subapp_trace::answer(*buffer, capacity, reply);
    return reply.find("result=0;") == std::string::npos;
}
