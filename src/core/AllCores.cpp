#include "core/AllCores.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace KVParallel {

void RunOnAllCores(int items, const std::function<void(bool caller)>& worker)
{
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, items));
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(worker, false);
    worker(true);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace KVParallel
