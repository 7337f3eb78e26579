// String-to-object maps for large key sets: buckets of sorted keys, found by a CRC of at most
// 32 bytes of the key. TBaseHashTable grows its buckets 256-fold when one passes 128 keys;
// THashTable keeps 256 buckets. Keys compare as plain bytes of their UTF-8 form (case counts);
// positions are global across the buckets.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Raised by a resize to no buckets.
class EAssertionFailed : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class TBucket
{
public:
    explicit TBucket(int capacity);

    int Count() const { return static_cast<int>(m_entries.size()); }
    const QByteArray& Key(int index) const { return m_entries[static_cast<size_t>(index)].key; }
    void* Object(int index) const { return m_entries[static_cast<size_t>(index)].object; }
    void SetObject(int index, void* object)
    {
        m_entries[static_cast<size_t>(index)].object = object;
    }

    // Position of the first entry with that key, or -1.
    int IndexOf(const QByteArray& key) const;
    // Inserts before an equal key (at the end when unsorted); the new entry's position.
    int Insert(const QByteArray& key, void* object);
    // Replaces the object of an existing key, else inserts.
    int AddObject(const QByteArray& key, void* object);
    void Delete(int index);
    void Clear() { m_entries.clear(); }
    void SetSorted(bool sorted) { m_sorted = sorted; }

    // Byte order of unsigned bytes; a prefix comes first.
    static int CompareStrings(const QByteArray& a, const QByteArray& b);

private:
    struct Entry
    {
        QByteArray key;
        void* object;
    };
    size_t lowerBound(const QByteArray& key) const;

    std::vector<Entry> m_entries;
    bool m_sorted = true;
};

class TBaseHashTable
{
public:
    static constexpr int MinBuckets = 256;
    static constexpr int MaxBuckets = 1048576;
    static constexpr int GrowthFactor = 256;
    static constexpr int RehashThreshold = 128;

    TBaseHashTable(int bucketCount, int bucketCapacity);
    virtual ~TBaseHashTable();
    TBaseHashTable(const TBaseHashTable&) = delete;
    TBaseHashTable& operator=(const TBaseHashTable&) = delete;

    int Count();
    // '' outside 0 .. Count() - 1.
    QString Keys(int index);
    int GrowSize(int n) const { return n * GrowthFactor; }
    // Bucket index of the key.
    int HashOf(const QString& key) const { return HashOfBytes(key.toUtf8()); }
    int ClampSize(int n) const;
    // Rebuilds the table with newCount buckets; raises EAssertionFailed below 1.
    virtual void Resize(int newCount, int bucketCapacity);
    void SetUnsorted(bool unsorted);

    bool Exists(const QString& key) const;
    // Global position, negative when absent.
    int IndexOf(const QString& key);
    void* GetObject(const QString& key) const;
    // Replaces the object of an existing key; its position in the bucket, negative when absent.
    int SetObject(const QString& key, void* object);
    QString Statistics() const;
    // Inserts, keeping duplicates.
    void Add(const QString& key, void* object);
    void Clear();
    // Removes the first entry of the key.
    void Delete(const QString& key);
    void AddOrSet(const QString& key, void* object);

    int BucketCount() const { return m_bucketCount; }
    int RehashCount() const { return m_rehashCount; }

protected:
    virtual int HashOfBytes(const QByteArray& key) const;
    // The bytes a hash reads: all of a key shorter than 32 bytes, else at most 32 bytes spread
    // over it (never its last byte).
    static QByteArray SampledBytes(const QByteArray& key);

private:
    TBucket& bucketOf(const QByteArray& key);
    const TBucket& bucketOf(const QByteArray& key) const;
    void insert(const QByteArray& key, void* object);
    void checkRehash(int bucketSize);
    void rebuildTotals();

    std::vector<TBucket> m_buckets;
    int m_bucketCount = 0;
    int m_total = -1; // -1 when stale
    std::vector<int> m_runningTotals;
    bool m_rehashing = false;
    int m_rehashCount = 0;
};

// A fixed table of 256 buckets hashed with an 8-bit CRC; it never resizes.
class THashTable : public TBaseHashTable
{
public:
    explicit THashTable(int bucketCapacity);

protected:
    int HashOfBytes(const QByteArray& key) const override;

public:
    void Resize(int, int) override {}
};
