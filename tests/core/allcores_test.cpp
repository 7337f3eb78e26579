/*
 * Runs ForEachOnAllCores over a table of item counts and thread limits. The callback counts runs
 * per index, how many calls overlap, and whether the caller flag is true exactly on the thread
 * that made the call.
 */
#include "core/AllCores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

TEST(AllCores, EveryIndexRunsOnceOnNoMoreThreadsAtOnceThanAllowed)
{
    const std::thread::id me = std::this_thread::get_id();
    // hardware_concurrency may return 0 when the number is unknown.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    struct Case
    {
        int count;
        int threads;
        int mostThreads;
    };
    // A limit of 0 leaves the number of threads to the cores and the items. With 2 cores, 40 items
    // on 3 threads may overlap at most twice.
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {40, 3, std::min(3, cores)}, {40, 0, std::min(40, cores)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items on " << c.threads << " threads");
        std::vector<int> runs(c.count, 0);
        std::mutex lock;
        int running = 0;
        int mostAtOnce = 0;
        int misnamedCallers = 0;
        KVParallel::ForEachOnAllCores(
            c.count,
            [&](int index, bool caller) {
                {
                    // Released before the sleep; held through it, the calls could never overlap
                    // and mostAtOnce would stay 1.
                    const std::lock_guard locked(lock);
                    ++runs[index];
                    mostAtOnce = std::max(mostAtOnce, ++running);
                    misnamedCallers += caller != (std::this_thread::get_id() == me);
                }
                // Long enough for every thread started to take an index meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::lock_guard locked(lock);
                --running;
            },
            c.threads);
        // Counts the entries equal to 1, so a skipped index and a repeated one both fail.
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), c.count);
        EXPECT_LE(mostAtOnce, c.mostThreads);
        EXPECT_EQ(misnamedCallers, 0);
    }
}
