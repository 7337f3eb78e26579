// The reference-counted interface base shared by the portal and the modules library: objects
// cross the library boundary as pointers to abstract classes of one declared method order,
// identified by GUIDs. Getters hand out borrowed pointers; an export hands out one reference
// for its caller, which KVIntfPtr releases.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>

struct KVGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend constexpr bool operator==(const KVGuid& a, const KVGuid& b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i) {
            if (a.data4[i] != b.data4[i])
                return false;
        }
        return true;
    }
};

inline constexpr int32_t KV_S_OK = 0;
inline constexpr int32_t KV_E_NOINTERFACE = int32_t(0x80004002u);

// Colours are Windows colour values (0x00BBGGRR); alignment codes and layouts are the numbers
// written in the view files.
using TKVColor = int32_t;
using TKVByte = uint8_t;
inline constexpr TKVColor KVColorWhite = 16777215;

class IKVUnknown
{
public:
    static constexpr KVGuid IID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual int32_t QueryInterface(const KVGuid& iid, void** object) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IKVUnknown() = default;
};

// The reference count of a view object. Counting only tracks use: the creator owns the object
// and frees it.
class TCustomInfObject
{
public:
    TCustomInfObject() = default;
    TCustomInfObject(const TCustomInfObject&) = delete;
    TCustomInfObject& operator=(const TCustomInfObject&) = delete;
    virtual ~TCustomInfObject() = default;

    int32_t RefCount() const { return m_refCount.load(); }

protected:
    int32_t addRef() { return ++m_refCount; }
    int32_t release() { return --m_refCount; }
    // Objects that end with their last reference free themselves here.
    virtual void lastReleased() {}

    std::atomic<int32_t> m_refCount{0};
};

// A counted object that is freed when its last reference is released.
class TCustomInfExObject : public TCustomInfObject
{
protected:
    void lastReleased() override { delete this; }
};

namespace KVIntfDetail {

// Answers iid with the interface Intf or one of its parents.
template <typename Intf> int32_t query(Intf* self, const KVGuid& iid, void** object)
{
    if (iid == Intf::IID) {
        self->AddRef();
        *object = self;
        return KV_S_OK;
    }
    if constexpr (requires { typename Intf::Parent; })
        return query<typename Intf::Parent>(self, iid, object);
    else
        return KV_E_NOINTERFACE;
}

} // namespace KVIntfDetail

// Implements the three basic methods of one interface chain on a counting base.
template <typename Base, typename Intf> class TKVInfImpl : public Base, public Intf
{
public:
    int32_t QueryInterface(const KVGuid& iid, void** object) override
    {
        if (!object)
            return KV_E_NOINTERFACE;
        *object = nullptr;
        return KVIntfDetail::query<Intf>(this, iid, object);
    }
    int32_t AddRef() override { return this->addRef(); }
    int32_t Release() override
    {
        const int32_t count = this->release();
        if (count == 0)
            this->lastReleased();
        return count;
    }
};

// Points slot at value, holding a reference to it in place of the one the slot held.
template <typename Intf> void KVAssignRef(Intf*& slot, Intf* value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// Holds one reference to an interface and releases it when it goes.
template <typename Intf> class KVIntfPtr
{
public:
    KVIntfPtr() = default;
    // Takes over a reference the caller already holds (an export's result).
    static KVIntfPtr attach(Intf* p)
    {
        KVIntfPtr result;
        result.m_p = p;
        return result;
    }
    KVIntfPtr(const KVIntfPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    KVIntfPtr(KVIntfPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    KVIntfPtr& operator=(KVIntfPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~KVIntfPtr() { reset(); }

    void reset()
    {
        if (Intf* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // For an export's out argument: releases what is held first.
    Intf** out()
    {
        reset();
        return &m_p;
    }
    Intf* get() const { return m_p; }
    Intf* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    Intf* m_p = nullptr;
};
