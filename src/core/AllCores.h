// Work shared by all cores, the calling thread among them.
#pragma once

#include <functional>

namespace KVParallel {

// Runs `worker(caller)` on as many threads as there are cores, but no more than `items`: the
// calling thread is one of them (`caller` true there, e.g. to report progress). Returns when
// every worker has returned.
void RunOnAllCores(int items, const std::function<void(bool caller)>& worker);

} // namespace KVParallel
