// Preloaded into a run of a program (LD_PRELOAD): every thread that ends with OpenSSL state of its
// own frees that state slowly, and when OpenSSL's exit handler frees the state of all threads
// while such a thread is still freeing its own, the process ends with exit code
// SlowThreadEndExitCode instead of its own.
//
// That overlap frees the same memory twice: a rare heap corruption at exit that this probe turns
// into a certain, named failure. A program whose threads have wholly ended (joined) before it
// exits, or whose OpenSSL state is left to the end of the process, is not affected.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using Destructor = void (*)(void*);

constexpr int SlowThreadEndExitCode = 86;
constexpr useconds_t SlowFreeingMicroseconds = 300000;
// How long the exit handler looks for a thread that begins ending just after it.
constexpr int LateThreadWatchMilliseconds = 100;

constexpr int Slots = 64;
std::atomic<Destructor> g_destructors[Slots];
std::atomic<pthread_key_t> g_keys[Slots];
std::atomic<int> g_slotsUsed{0};
std::atomic<int> g_threadsEnding{0};

bool isOpenSslCode(Destructor destructor)
{
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(destructor), &info) && info.dli_fname &&
           std::strstr(info.dli_fname, "libcrypto");
}

bool isSlowedKey(pthread_key_t key)
{
    const int used = std::min(g_slotsUsed.load(), Slots);
    for (int slot = 0; slot < used; ++slot)
        if (g_destructors[slot].load() && g_keys[slot].load() == key)
            return true;
    return false;
}

template <int Slot> void slowDestructor(void* value)
{
    ++g_threadsEnding;
    ::usleep(SlowFreeingMicroseconds);
    g_destructors[Slot].load()(value);
    --g_threadsEnding;
}

template <int... Slot> constexpr auto slowDestructors(std::integer_sequence<int, Slot...>)
{
    return std::array<Destructor, sizeof...(Slot)>{&slowDestructor<Slot>...};
}

constexpr auto g_slowDestructors = slowDestructors(std::make_integer_sequence<int, Slots>{});

} // namespace

extern "C" __attribute__((visibility("default"))) int pthread_key_create(pthread_key_t* key,
                                                                         Destructor destructor)
{
    static const auto create = reinterpret_cast<int (*)(pthread_key_t*, Destructor)>(
        ::dlsym(RTLD_NEXT, "pthread_key_create"));
    if (!destructor || !isOpenSslCode(destructor))
        return create(key, destructor);
    const int slot = g_slotsUsed++;
    if (slot >= Slots)
        return create(key, destructor);
    const int result = create(key, g_slowDestructors[size_t(slot)]);
    g_keys[slot] = *key;
    g_destructors[slot] = destructor;
    return result;
}

// OpenSSL's exit handler deletes its keys after it has freed the state of every thread.
extern "C" __attribute__((visibility("default"))) int pthread_key_delete(pthread_key_t key)
{
    static const auto remove =
        reinterpret_cast<int (*)(pthread_key_t)>(::dlsym(RTLD_NEXT, "pthread_key_delete"));
    if (isSlowedKey(key)) {
        for (int waited = 0; waited <= LateThreadWatchMilliseconds; waited += 10) {
            if (g_threadsEnding.load() > 0) {
                std::fputs("slow_crypto_thread_end: OpenSSL's exit handler freed the state of a "
                           "thread that was still freeing it\n",
                           stderr);
                ::_exit(SlowThreadEndExitCode);
            }
            ::usleep(10000);
        }
    }
    return remove(key);
}
