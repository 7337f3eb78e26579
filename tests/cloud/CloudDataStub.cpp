// A sub-application data library for the cloud tests: reports months with blanks and empty
// entries (or those of $KV_CLOUD_STUB_MONTHS), fails to prepare "202402", and records every
// call in the file named by $KV_CLOUD_STUB_LOG.
#include "cloud/CloudDataDllAbi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void record(const std::string& line)
{
    const char* path = std::getenv("KV_CLOUD_STUB_LOG");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
StubMonths(const char* djxh, const char* nsrsbh, int amount, char* buffer, size_t capacity)
{
    record(std::string("months ") + djxh + " " + nsrsbh + " " + std::to_string(amount));
    // $KV_CLOUD_STUB_MONTHS replaces the months reported.
    const char* months = std::getenv("KV_CLOUD_STUB_MONTHS");
    std::snprintf(buffer, capacity, "%s", months ? months : " 202401, ,202402 ,,full, ");
    return true;
}

extern "C" __attribute__((visibility("default"))) bool
StubMake(const char* djxh, const char* nsrsbh, const char* from, const char* to)
{
    record(std::string("make ") + from + " " + to);
    return std::strcmp(from, "202402") != 0;
}

extern "C" __attribute__((visibility("default"))) void
OnDealEvent(int code, const char* const* items, size_t count, const char* text)
{
    std::string line = "event " + std::to_string(code);
    for (size_t i = 0; i < count; ++i)
        line += std::string(" ") + items[i];
    record(line + " " + text);
}
