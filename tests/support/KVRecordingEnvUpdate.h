// An environment-update sender for tests: keeps every record sent and the last proxy handed over.
#pragma once

#include "runtime/KVServices.h"

#include <QString>

#include <vector>

namespace KVTest {

// Keeps what the code under test sends as environment updates, for the test to read afterwards.
// SendRecord appends to sent in the order of the calls, while SetProxy overwrites the one before;
// the start, end and init calls leave no trace.
struct SentRecord
{
    QString taxpayer;
    QString product;
    QString event;
    QString request;
};

class RecordingEnvUpdate final : public KVRuntime::IKVEnvUpdate
{
public:
    void Init(const QString&) override {}
    void Finish() override {}
    void AppStart(const QString&, const QString&, const QString&) override {}
    void AppEnd(const QString&, const QString&, const QString&) override {}
    void FuncStart(const QString&, const QString&, const QString&, const QString&) override {}
    void FuncEnd(const QString&, const QString&, const QString&, const QString&) override {}
    void SendRecord(const QString& taxpayer, const QString& product, const QString& event,
                    const QString& request) override
    {
        // The values follow the field order of SentRecord; as all four are strings, a swapped pair
        // would still compile.
        sent.push_back({taxpayer, product, event, request});
    }
    void SetProxy(const KVRuntime::TEnvUpdateProxy& value) override { proxy = value; }

    std::vector<SentRecord> sent;
    KVRuntime::TEnvUpdateProxy proxy;
};

} // namespace KVTest
