/*
 * Holds the run's windows in one slot shared by the program, with a stand-by that shows nothing
 * and answers every box with 3. Callers fetch the current windows through RunWindows on each use,
 * so a later SetRunWindows takes effect without them knowing.
 */
#include "datamgr/DMRunWindows.h"

#include "platform/KVServiceSlot.h"

namespace DataMgr {
namespace {

class TWindowlessRunWindows final : public IDMRunWindows
{
public:
    bool Visible() const override { return false; }
    void ShowStatus(const QString&) override {}
    void CloseSplash() override {}
    void FreeSplash() override {}
    int ShowBox(quint8, const QString&, const QString&, const QString&, bool) override { return 3; }
};

KVRuntime::KVServiceSlot<IDMRunWindows>& runWindowsSlot()
{
    // Declared before the slot, so it is built first and destroyed last.
    static TWindowlessRunWindows windowless;
    static KVRuntime::KVServiceSlot<IDMRunWindows> slot(windowless);
    return slot;
}

} // namespace

IDMRunWindows& RunWindows()
{
    return runWindowsSlot().get();
}

void SetRunWindows(std::shared_ptr<IDMRunWindows> windows)
{
    runWindowsSlot().set(std::move(windows));
}

} // namespace DataMgr
