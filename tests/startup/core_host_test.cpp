// The core-library host with the real core stand-in, and the event bus reached through the
// program's own export, as modules reach it.
#include "KVTestSupport.h"

#include "platform/KVExport.h"
#include "startup/Quenzor_Application_HostInitializer.h"
#include "startup/Quenzor_Application_SharedData.h"
#include "startup/f_EventBus.h"

#include <QDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

KV_EXPORT_C IEventBus* EventBus()
{
    return EventBusExport();
}

namespace {

// A bus registered by the test to stand for a replaced service.
class OtherBus final : public IEventBus
{
public:
    int Subscribe(const char*, Handler, void*) override { return 0; }
    void Unsubscribe(int) override {}
    int Publish(const char*, const char*) override { return -7; }
};

void countEvent(void* context, const char*, const char* payload)
{
    *static_cast<QString*>(context) += QString::fromUtf8(payload);
}

TEST(CoreHost, LoadsTheCoreSharesItsSlotsAndHandsOutTheEventBus)
{
    // Before the core is loaded there is no bus and no listener.
    EXPECT_EQ(EventBus(), nullptr);
    EXPECT_EQ(GetEventBus(), nullptr);

    EXPECT_THROW(QuenzorHost::LoadCoreLibrary(CORE_LIBRARY_DIR, "Missing.dll"), std::runtime_error);
    try {
        QuenzorHost::LoadCoreLibrary(CORE_LIBRARY_DIR, "Missing.dll");
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("file not found:"));
    }

    ASSERT_NO_THROW(QuenzorHost::LoadCoreLibrary(CORE_LIBRARY_DIR, "ROVuvazuv.dll"));
    ASSERT_TRUE(QuenzorHost::CoreLoaded());
    // Modules find the same table in the memory of their process; no named object that another
    // user could plant or read stands for it.
    TSlotAccessor* accessor = FindHostSlotAccessor();
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(QDir(QStringLiteral("/dev/shm"))
                    .entryList({QStringLiteral("*QuenzorApplicationShared*")},
                               QDir::AllEntries | QDir::System)
                    .isEmpty());
    EXPECT_NE(accessor->GetModuleShared(0), nullptr);
    EXPECT_EQ(accessor->GetModuleShared(5), nullptr);
    EXPECT_EQ(accessor->GetModuleShared(-1), nullptr);
    auto* core = static_cast<TModuleShared*>(accessor->GetModuleShared(CoreSharedSlot));
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->application, QuenzorHost::CoreApplication());
    EXPECT_NE(core->finalize, nullptr);

    int record = 0;
    accessor->SetModuleShared(1023, &record);
    EXPECT_EQ(QuenzorHost::SlotCount(), 1024);
    EXPECT_EQ(accessor->GetModuleShared(1023), &record);
    accessor->SetModuleShared(1024, &record);
    EXPECT_EQ(QuenzorHost::SlotCount(), 1024);
    EXPECT_EQ(accessor->GetModuleShared(1024), nullptr);

    IEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(EventBus(), bus);
    QString heard;
    EXPECT_GT(bus->Subscribe("OnHYChanged", &countEvent, &heard), 0);
    // A module's null handler is refused, so the next publication does not call it.
    EXPECT_EQ(bus->Subscribe("OnHYChanged", nullptr, &heard), 0);
    EXPECT_EQ(bus->Publish("OnHYChanged", "6511"), 1);
    EXPECT_EQ(heard, "6511");

    // The core replaces the service: the export looks it up again, the accessor keeps its own.
    OtherBus replacement;
    QuenzorHost::CoreServiceRegistry()->RegisterService(EventBusServiceId, EventBusServiceId,
                                                        static_cast<IEventBus*>(&replacement));
    EXPECT_EQ(EventBus(), &replacement);
    EXPECT_EQ(GetEventBus(), bus);

    // A module's listener taken off hears of no later change; the others still do.
    int changes[2] = {};
    IApplicationContext* context = QuenzorHost::CoreContext();
    for (int& counter : changes)
        context->RegisterListener([](void* listener) { ++*static_cast<int*>(listener); }, &counter)
            ->Activation()
            ->Activate();
    context->UnregisterListener(&changes[0]);
    QuenzorHost::CoreServiceRegistry()->RegisterService("kv.test", "kv.test", &changes);
    EXPECT_EQ(changes[0], 0);
    EXPECT_EQ(changes[1], 1);
    context->UnregisterListener(&changes[1]);

    QuenzorHost::FinalizeCoreLibrary();
    ReleaseEventBusAccess();
    EXPECT_FALSE(QuenzorHost::CoreLoaded());
    EXPECT_EQ(FindHostSlotAccessor(), nullptr);
    EXPECT_EQ(EventBus(), nullptr);
}

} // namespace
