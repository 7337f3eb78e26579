/*
 * Spreads indexed work over short-lived threads: ForEachOnAllCores starts its workers through
 * RunOnAllCores, and they draw indexes from one atomic counter until it reaches the count.
 */
#include "core/AllCores.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace KVParallel {

void RunOnAllCores(int items, const std::function<void(bool caller)>& worker)
{
    // hardware_concurrency may answer 0; the clamp then leaves the caller as sole worker, as it
    // does for zero items.
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, items));
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(worker, false);
    worker(true);
    for (std::thread& thread : threads)
        thread.join();
}

void ForEachOnAllCores(int count, const std::function<void(int index, bool caller)>& work,
                       int threads)
{
    std::atomic<int> next{0};
    RunOnAllCores(threads > 0 ? std::min(count, threads) : count, [&](bool caller) {
        for (int i = next++; i < count; i = next++)
            work(i, caller);
    });
}

} // namespace KVParallel
