/*
 * Keeps the process-wide window services in one mutex-guarded slot, which falls back to a
 * windowless default until others are set.
 */
#include "platform/KVWindowServices.h"

#include "platform/KVServiceSlot.h"

namespace {

class WindowlessServices final : public KVRuntime::IKVWindowServices
{
public:
    bool CanShowBoxes() const override { return false; }
    KVMessageBox::Result ShowBox(const KVMessageBox::Request&) override
    {
        // Nobody can answer, so the caller gets Cancel at once instead of blocking.
        return KVMessageBox::Cancel;
    }
    bool OpenUrl(const QUrl&) override { return false; }
};

KVRuntime::KVServiceSlot<KVRuntime::IKVWindowServices>& windowServicesSlot()
{
    // Declared before the slot, which keeps a reference to it, and so destroyed after it.
    static WindowlessServices windowless;
    static KVRuntime::KVServiceSlot<KVRuntime::IKVWindowServices> slot(windowless);
    return slot;
}

} // namespace

namespace KVRuntime {

IKVWindowServices& WindowServices()
{
    return windowServicesSlot().get();
}

void SetWindowServices(std::shared_ptr<IKVWindowServices> services)
{
    windowServicesSlot().set(std::move(services));
}

} // namespace KVRuntime
