#include "foundation/f_HashTable.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {
void* object(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// The first `count` keys "key<n>" that fall into the same bucket as "key0".
QStringList keysInOneBucket(const TBaseHashTable& table, int count)
{
    const int target = table.HashOf(QStringLiteral("key0"));
    QStringList keys;
    for (int n = 0; keys.size() < count; ++n) {
        const QString key = QStringLiteral("key%1").arg(n);
        if (table.HashOf(key) == target)
            keys << key;
    }
    return keys;
}
} // namespace

TEST(HashTable, AddKeepsDuplicatesAddOrSetReplacesAndCaseCounts)
{
    TBaseHashTable table(256, 4);
    table.Add(QStringLiteral("QYID"), object(1));
    table.Add(QStringLiteral("QYID"), object(2));
    table.Add(QStringLiteral("qyid"), object(3));
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.GetObject(QStringLiteral("qyid")), object(3));

    TBaseHashTable unique(256, 4);
    unique.AddOrSet(QStringLiteral("QYID"), object(1));
    unique.AddOrSet(QStringLiteral("QYID"), object(2));
    EXPECT_EQ(unique.Count(), 1);
    EXPECT_EQ(unique.GetObject(QStringLiteral("QYID")), object(2));
    EXPECT_EQ(unique.SetObject(QStringLiteral("absent"), object(9)), -1);
    EXPECT_EQ(unique.GetObject(QStringLiteral("absent")), nullptr);
    EXPECT_LT(unique.IndexOf(QStringLiteral("absent")), 0);

    unique.Delete(QStringLiteral("QYID"));
    EXPECT_EQ(unique.Count(), 0);
    EXPECT_FALSE(unique.Exists(QStringLiteral("QYID")));
}

TEST(HashTable, GrowsWhenABucketPasses128KeysAndKeepsEveryKey)
{
    TBaseHashTable table(256, 4);
    const QStringList keys = keysInOneBucket(table, 129);
    for (int i = 0; i < 128; ++i)
        table.Add(keys[i], object(i + 1));
    EXPECT_EQ(table.BucketCount(), 256); // 128 keys in one bucket are not yet too many
    EXPECT_EQ(table.RehashCount(), 0);
    table.Add(keys[128], object(129));

    EXPECT_EQ(table.BucketCount(), 65536);
    EXPECT_EQ(table.Count(), 129);
    EXPECT_TRUE(table.Statistics().startsWith(QStringLiteral("Count:129; Buckets:65536; Max:")));
    EXPECT_TRUE(table.Statistics().endsWith(QStringLiteral("Rehash:1")));
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(table.GetObject(keys[i]), object(i + 1)) << keys[i].toStdString();

    // Global positions walk every key once and agree with IndexOf.
    QSet<QString> walked;
    for (int i = 0; i < table.Count(); ++i) {
        const QString key = table.Keys(i);
        EXPECT_EQ(table.IndexOf(key), i);
        walked.insert(key);
    }
    EXPECT_EQ(walked.size(), 129);
    EXPECT_EQ(table.Keys(table.Count()), QString());
    EXPECT_EQ(table.Keys(-1), QString());
}

TEST(HashTable, AddOrSetGrowsOnlyPast128KeysToo)
{
    TBaseHashTable table(256, 4);
    const QStringList keys = keysInOneBucket(table, 130);
    for (int i = 0; i < 129; ++i)
        table.AddOrSet(keys[i], object(i + 1));
    // The check uses the size before the insert: 128 when the 129th key went in.
    EXPECT_EQ(table.BucketCount(), 256);
    table.AddOrSet(keys[129], object(130));
    EXPECT_EQ(table.BucketCount(), 65536);
}

TEST(HashTable, BucketsKeepKeysInUnsignedByteOrderUnlessUnsorted)
{
    const QByteArray inserted[] = {"b", "ab", "\xC3", "a", "ba", ""};
    const QList<QByteArray> byteOrder = {"", "a", "ab", "b", "ba", "\xC3"};
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TBucket bucket(0);
        bucket.SetSorted(sorted);
        for (const QByteArray& key : inserted)
            bucket.Insert(key, nullptr);
        const QList<QByteArray> expected =
            sorted ? byteOrder : QList<QByteArray>(std::begin(inserted), std::end(inserted));
        for (int i = 0; i < bucket.Count(); ++i) {
            EXPECT_EQ(bucket.Key(i), expected[i]);
            EXPECT_EQ(bucket.IndexOf(expected[i]), i);
        }
    }
}

// Expected values computed apart from the code, by long division of the bit string
// FFFFFFFF, key, 00000000 by the polynomial 104C11DB7 (for the 32-bit CRC; the same division
// without the prefix gives the standard CRC-32/MPEG-2 check value 0376E6E7 of "123456789") and
// from the standard CRC-8 check value F4 of "123456789" (polynomial 07, start 0).
TEST(HashTable, CrcsGiveKnownAnswers)
{
    const QString sampled = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"); // 62 bytes: every 2nd
                                                                           // but the last
    struct Case
    {
        QString key;
        int crc32Low20; // the 32-bit CRC seen through 1,048,576 buckets
        int crc8;
    };
    const Case cases[] = {{QStringLiteral("123456789"), 0xC5870, 0xF4},
                          {QString(), 0x4DD7B, 0x00},
                          {QStringLiteral("QYID"), 0x7557E, -1},
                          {sampled, 0xC0BF, 0xC0}};
    TBaseHashTable wide(TBaseHashTable::MaxBuckets, 0);
    THashTable fixed(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(wide.HashOf(c.key), c.crc32Low20);
        if (c.crc8 >= 0) {
            EXPECT_EQ(fixed.HashOf(c.key), c.crc8);
        }
    }
}

TEST(HashTable, FixedTableNeverGrows)
{
    THashTable table(255);
    for (const QString& key : keysInOneBucket(table, 300))
        table.Add(key, nullptr);
    EXPECT_EQ(table.BucketCount(), 256);
    EXPECT_EQ(table.Count(), 300);
    EXPECT_EQ(table.Statistics(),
              QStringLiteral("Count:300; Buckets:256; Max:300; Min:0; Spare:255; Rehash:0"));
}

TEST(HashTable, HashesSampleAtMost32BytesWithoutTheLast)
{
    THashTable table(4);
    // CRC-8 with polynomial 07 of the standard check text.
    EXPECT_EQ(table.HashOf(QStringLiteral("123456789")), 0xF4);

    // A 64-byte key samples every third byte from 0 to 60.
    const QString base(64, u'a');
    QString unsampled = base;
    unsampled[1] = u'b';
    unsampled[63] = u'c';
    QString sampled = base;
    sampled[3] = u'b';
    TBaseHashTable big(65536, 2);
    for (const TBaseHashTable* t : std::initializer_list<const TBaseHashTable*>{&table, &big}) {
        EXPECT_EQ(t->HashOf(unsampled), t->HashOf(base));
        EXPECT_NE(t->HashOf(sampled), t->HashOf(base));
    }
}

TEST(HashTable, ResizeToNoBucketsFailsAndKeepsTheTable)
{
    TBaseHashTable table(256, 4);
    table.Add(QStringLiteral("a"), object(1));
    EXPECT_THROW(table.Resize(0, 2), EAssertionFailed);
    EXPECT_EQ(table.BucketCount(), 256);
    EXPECT_EQ(table.GetObject(QStringLiteral("a")), object(1));
}
