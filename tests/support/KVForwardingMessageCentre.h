// A message centre that hands every call to an in-memory centre of its own; tests derive from it
// and override the calls they watch or make fail.
#pragma once

#include "runtime/KVMessageCenter.h"

namespace KVTest {

// Passes each call straight to m_memory and returns its answer, so a derived class that overrides
// one call keeps working in-memory behaviour for the others. An override can still reach m_memory,
// for example to count a call and then forward it, or to return a failure without storing
// anything. Callbacks are registered with m_memory itself, so the numbers returned are its own and
// UnregisterCallback must be given those. An override that skips AddMessages on m_memory also
// keeps the messages from later queries through this object.
class ForwardingMessageCentre : public KVRuntime::IKVMessageCenter
{
public:
    QString LastError() const override { return m_memory.LastError(); }
    [[nodiscard]] bool AddMessages(const QList<KVRuntime::TKVMessage>& messages) override
    {
        return m_memory.AddMessages(messages);
    }
    void SetLoginParams(const QString& params) override { m_memory.SetLoginParams(params); }
    void SetMainWnd(const QString& params) override { m_memory.SetMainWnd(params); }
    int QueryMessages(const QString& query, KVRuntime::TKVMessageList& messages) override
    {
        return m_memory.QueryMessages(query, messages);
    }
    int QueryCount(const QString& query) override { return m_memory.QueryCount(query); }
    void UpdateMessageState(const QString& stateList) override
    {
        m_memory.UpdateMessageState(stateList);
    }
    void PostStates(const QString& stateList) override { m_memory.PostStates(stateList); }
    int OpenMessage(const QString& params) override { return m_memory.OpenMessage(params); }
    int DeleteMessages(const QString& params) override { return m_memory.DeleteMessages(params); }
    int RegisterNewMessageCallback(KVRuntime::TNewMessageCallback callback) override
    {
        return m_memory.RegisterNewMessageCallback(std::move(callback));
    }
    int RegisterStateCallback(KVRuntime::TMessageStateCallback callback) override
    {
        return m_memory.RegisterStateCallback(std::move(callback));
    }
    void UnregisterCallback(int registration) override
    {
        m_memory.UnregisterCallback(registration);
    }

protected:
    KVRuntime::TKVMemoryMessageCenter m_memory;
};

} // namespace KVTest
