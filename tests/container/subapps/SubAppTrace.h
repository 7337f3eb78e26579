// What the test libraries share: each export appends one line "name|detail" to the file named
// by $KV_SUBAPP_TRACE, so a test reads back which exports ran, in order, with what input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace subapp_trace {

inline void record(const char* name, const std::string& detail = std::string())
{
    const char* path = std::getenv("KV_SUBAPP_TRACE");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s|%s\n", name, detail.c_str());
        std::fclose(file);
    }
}

// Copies text with its terminating zero when it fits; false otherwise.
inline bool answer(char* buffer, size_t capacity, const std::string& text)
{
    if (!buffer || text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Whether $name is set to "1".
inline bool flag(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

} // namespace subapp_trace
