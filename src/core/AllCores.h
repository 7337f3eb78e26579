// Work shared by all cores, the calling thread among them.
#pragma once

#include <functional>

namespace KVParallel {

// Runs `worker(caller)` on as many threads as there are cores, but no more than `items`: the
// calling thread is one of them (`caller` true there, e.g. to report progress). Returns when
// every worker has returned.
void RunOnAllCores(int items, const std::function<void(bool caller)>& worker);

// Runs `work(index, caller)` once for every index below `count`, the indexes handed out in
// order to the threads of RunOnAllCores; `threads` caps them where more would only contend.
void ForEachOnAllCores(int count, const std::function<void(int index, bool caller)>& work,
                       int threads = 0);

} // namespace KVParallel
