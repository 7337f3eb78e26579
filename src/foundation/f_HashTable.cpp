/*
 * Spreads keys over buckets by a checksum of their sampled UTF-8 bytes and keeps each bucket in
 * byte order for binary search. Lookups hash the key to a bucket and then compare whole keys
 * inside it. Inserts may lead through checkRehash to Resize, which puts every entry into a new set
 * of buckets. Positions across the whole table come from running totals that are rebuilt on
 * demand, so code that changes the number of entries must set m_total to -1.
 */
#include "foundation/f_HashTable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Entry i is the remainder of byte i shifted through the polynomial, highest bit first;
// makeCrc8Table does the same for eight bits.
constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint8_t, 256> makeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80u) ? ((c << 1) ^ 0x07u) & 0xFFu : (c << 1) & 0xFFu;
        table[i] = static_cast<uint8_t>(c);
    }
    return table;
}

constexpr auto Crc32Table = makeCrc32Table();
constexpr auto Crc8Table = makeCrc8Table();

} // namespace

// ---- TBucket ----

TBucket::TBucket(int capacity)
{
    // A negative capacity would turn into a huge size_t, so it counts as zero.
    m_entries.reserve(static_cast<size_t>(std::max(capacity, 0)));
}

int TBucket::CompareStrings(const QByteArray& a, const QByteArray& b)
{
    const size_t common = static_cast<size_t>(std::min(a.size(), b.size()));
    // memcmp compares as unsigned bytes, and lengths decide only when the common part is equal:
    // "ab" comes before "abc", but "b" comes after it.
    const int c = common ? std::memcmp(a.constData(), b.constData(), common) : 0;
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first position whose key is not less than the given one, possibly the end. This relies on
// the entries being in CompareStrings order.
size_t TBucket::lowerBound(const QByteArray& key) const
{
    auto it = std::lower_bound(
        m_entries.begin(), m_entries.end(), key,
        [](const Entry& e, const QByteArray& k) { return CompareStrings(e.key, k) < 0; });
    return static_cast<size_t>(it - m_entries.begin());
}

int TBucket::IndexOf(const QByteArray& key) const
{
    // Without a guaranteed order a binary search could miss the key, so an unsorted bucket is read
    // from the start.
    if (!m_sorted) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key == key)
                return static_cast<int>(i);
        }
        return -1;
    }
    const size_t at = lowerBound(key);
    return at < m_entries.size() && m_entries[at].key == key ? static_cast<int>(at) : -1;
}

int TBucket::Insert(const QByteArray& key, void* object)
{
    const size_t at = m_sorted ? lowerBound(key) : m_entries.size();
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{key, object});
    return static_cast<int>(at);
}

int TBucket::AddObject(const QByteArray& key, void* object)
{
    const int existing = IndexOf(key);
    if (existing >= 0) {
        SetObject(existing, object);
        return existing;
    }
    return Insert(key, object);
}

// The index is not checked; it must come from a successful search in this bucket.
void TBucket::Delete(int index)
{
    m_entries.erase(m_entries.begin() + index);
}

// ---- TBaseHashTable ----

TBaseHashTable::TBaseHashTable(int bucketCount, int bucketCapacity)
    : m_bucketCount(ClampSize(bucketCount))
{
    m_buckets.assign(static_cast<size_t>(m_bucketCount), TBucket(bucketCapacity));
}

TBaseHashTable::~TBaseHashTable() = default;

int TBaseHashTable::ClampSize(int n) const
{
    return std::clamp(n, MinBuckets, MaxBuckets);
}

QByteArray TBaseHashTable::SampledBytes(const QByteArray& key)
{
    const qsizetype length = key.size();
    if (length < 32)
        return key;
    // A key of 100 bytes gives step 4 and 25 sampled bytes; one of 32 bytes gives step 2 and 16.
    // Keys that differ only in skipped bytes share a bucket, where the full comparison still tells
    // them apart.
    const qsizetype step = length / 32 + 1;
    QByteArray sample;
    for (qsizetype i = 0; i < length - 1; i += step)
        sample.append(key[i]);
    return sample;
}

int TBaseHashTable::HashOfBytes(const QByteArray& key) const
{
    uint32_t h = 0xFFFFFFFFu;
    auto step = [&h](uint8_t b) { h = Crc32Table[h >> 24] ^ (h << 8) ^ b; };
    for (char b : SampledBytes(key))
        step(static_cast<uint8_t>(b));
    // Each byte enters at the low end of the register, so four zero bytes are needed to push the
    // last real ones through the table.
    for (int i = 0; i < 4; ++i)
        step(0);
    // The mask keeps the index below the bucket count. It can reach every bucket when that count
    // is a power of two, as 256, 65536 and 1048576 are.
    return static_cast<int>(h & static_cast<uint32_t>(m_bucketCount - 1));
}

// The result is 0 to 255 and needs no mask, because this class starts with 256 buckets and its
// Resize leaves them alone.
int THashTable::HashOfBytes(const QByteArray& key) const
{
    uint8_t c = 0;
    for (char b : SampledBytes(key))
        c = Crc8Table[c ^ static_cast<uint8_t>(b)];
    return c;
}

TBucket& TBaseHashTable::bucketOf(const QByteArray& key)
{
    return m_buckets[static_cast<size_t>(HashOfBytes(key))];
}

const TBucket& TBaseHashTable::bucketOf(const QByteArray& key) const
{
    return m_buckets[static_cast<size_t>(HashOfBytes(key))];
}

void TBaseHashTable::Resize(int newCount, int bucketCapacity)
{
    if (newCount < 1)
        throw EAssertionFailed("Assertion failure (f_HashTable.cpp, line 1051)");
    if (newCount == m_bucketCount)
        return;
    std::vector<TBucket> old;
    // Takes the filled buckets aside, so that the entries can be read from old while insert fills
    // the new ones.
    old.swap(m_buckets);
    m_buckets.assign(static_cast<size_t>(newCount), TBucket(bucketCapacity));
    // Must be set before the entries go back in, since HashOfBytes masks with it.
    m_bucketCount = newCount;
    m_total = -1;
    for (TBucket& bucket : old) {
        for (int i = 0; i < bucket.Count(); ++i)
            insert(bucket.Key(i), bucket.Object(i));
        bucket.Clear();
    }
    ++m_rehashCount;
}

void TBaseHashTable::SetUnsorted(bool unsorted)
{
    for (TBucket& bucket : m_buckets)
        bucket.SetSorted(!unsorted);
}

void TBaseHashTable::insert(const QByteArray& key, void* object)
{
    TBucket& bucket = bucketOf(key);
    bucket.Insert(key, object);
    m_total = -1;
    // The count is read before the call, because a rehash replaces the buckets and leaves the
    // reference dangling.
    checkRehash(bucket.Count());
}

void TBaseHashTable::checkRehash(int bucketSize)
{
    // The flag stops the inserts made by Resize from starting another rehash inside the running
    // one. At MaxBuckets the buckets simply grow longer.
    if (m_rehashing || bucketSize <= RehashThreshold || m_bucketCount >= MaxBuckets)
        return;
    m_rehashing = true;
    try {
        // From 256 buckets this goes to 65536; the next step would be 16777216 and is clamped to
        // 1048576.
        Resize(ClampSize(GrowSize(m_bucketCount)), 2);
    } catch (...) {
        m_rehashing = false;
        throw;
    }
    m_rehashing = false;
}

void TBaseHashTable::Add(const QString& key, void* object)
{
    insert(key.toUtf8(), object);
}

void TBaseHashTable::AddOrSet(const QString& key, void* object)
{
    const QByteArray bytes = key.toUtf8();
    TBucket& bucket = bucketOf(bytes);
    const int before = bucket.Count();
    bucket.AddObject(bytes, object);
    // Only a new key shifts positions. Replacing an object leaves the count, and so the running
    // totals, valid.
    if (bucket.Count() != before) {
        m_total = -1;
        checkRehash(before);
    }
}

bool TBaseHashTable::Exists(const QString& key) const
{
    const QByteArray bytes = key.toUtf8();
    return bucketOf(bytes).IndexOf(bytes) >= 0;
}

// Null means either an absent key or a stored null pointer; Exists tells the two apart.
void* TBaseHashTable::GetObject(const QString& key) const
{
    const QByteArray bytes = key.toUtf8();
    const TBucket& bucket = bucketOf(bytes);
    const int at = bucket.IndexOf(bytes);
    return at >= 0 ? bucket.Object(at) : nullptr;
}

int TBaseHashTable::SetObject(const QString& key, void* object)
{
    const QByteArray bytes = key.toUtf8();
    TBucket& bucket = bucketOf(bytes);
    const int at = bucket.IndexOf(bytes);
    if (at >= 0)
        bucket.SetObject(at, object);
    return at;
}

void TBaseHashTable::Delete(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    TBucket& bucket = bucketOf(bytes);
    const int at = bucket.IndexOf(bytes);
    if (at >= 0) {
        bucket.Delete(at);
        m_total = -1;
    }
}

// Drops the entries but keeps the number of buckets reached so far. The objects are plain pointers
// and are not deleted here or in Delete.
void TBaseHashTable::Clear()
{
    for (TBucket& bucket : m_buckets)
        bucket.Clear();
    m_total = -1;
}

// Buckets of 2, 0 and 3 entries give the running totals 2, 2 and 5. Entry i is thus the global
// position just after the last key of bucket i.
void TBaseHashTable::rebuildTotals()
{
    if (m_total >= 0)
        return;
    m_runningTotals.resize(m_buckets.size());
    int sum = 0;
    for (size_t i = 0; i < m_buckets.size(); ++i) {
        sum += m_buckets[i].Count();
        m_runningTotals[i] = sum;
    }
    m_total = sum;
}

int TBaseHashTable::Count()
{
    rebuildTotals();
    return m_total;
}

int TBaseHashTable::IndexOf(const QString& key)
{
    rebuildTotals();
    const QByteArray bytes = key.toUtf8();
    const int bucket = HashOfBytes(bytes);
    const int at = m_buckets[static_cast<size_t>(bucket)].IndexOf(bytes);
    // The first bucket has nothing before it, and an absent key must stay negative instead of
    // having a total added.
    if (at < 0 || bucket == 0)
        return at;
    return at + m_runningTotals[static_cast<size_t>(bucket - 1)];
}

QString TBaseHashTable::Keys(int index)
{
    rebuildTotals();
    if (index < 0 || index >= m_total)
        return QString();
    // The first bucket whose running total exceeds the index.
    const auto it = std::upper_bound(m_runningTotals.begin(), m_runningTotals.end(), index);
    const size_t bucket = static_cast<size_t>(it - m_runningTotals.begin());
    const int before = bucket == 0 ? 0 : m_runningTotals[bucket - 1];
    return QString::fromUtf8(m_buckets[bucket].Key(index - before));
}

QString TBaseHashTable::Statistics() const
{
    int total = 0;
    int largest = 0;
    // -1 marks that no bucket has been seen yet, so the first count is taken as it is. The sums
    // are made afresh here, which lets the method stay const and ignore the cached totals.
    int smallest = -1;
    int empty = 0;
    for (const TBucket& bucket : m_buckets) {
        const int n = bucket.Count();
        total += n;
        largest = std::max(largest, n);
        smallest = smallest < 0 ? n : std::min(smallest, n);
        if (n == 0)
            ++empty;
    }
    return QStringLiteral("Count:%1; Buckets:%2; Max:%3; Min:%4; Spare:%5; Rehash:%6")
        .arg(total)
        .arg(m_bucketCount)
        .arg(largest)
        .arg(std::max(smallest, 0))
        .arg(empty)
        .arg(m_rehashCount);
}

THashTable::THashTable(int bucketCapacity) : TBaseHashTable(MinBuckets, bucketCapacity) {}
