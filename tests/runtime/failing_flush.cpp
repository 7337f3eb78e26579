// Preloaded into a run of a test program (LD_PRELOAD): every flush of a file or folder below
// the folder named by KV_FLUSH_FAILS_BELOW fails as that of a disk that cannot write (EIO).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool failsHere(int fd)
{
    const char* below = std::getenv("KV_FLUSH_FAILS_BELOW");
    if (!below || !*below)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0)
        return false;
    path[length] = '\0';
    return std::strncmp(path, below, std::strlen(below)) == 0;
}

int flushOrFail(const char* name, int fd)
{
    if (failsHere(fd)) {
        errno = EIO;
        return -1;
    }
    const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, name));
    return real(fd);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
    return flushOrFail("fsync", fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd)
{
    return flushOrFail("fdatasync", fd);
}
