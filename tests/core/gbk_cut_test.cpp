#include "core/Gbk.h"

#include <gtest/gtest.h>

// A cut keeps whole characters, those of the first lead byte of the range among them.
TEST(GbkCut, KeepsWholeCharactersWhateverTheirLeadByte)
{
    const struct
    {
        QString text;
        QByteArray gbk; // as encoded, to show the lead byte the case is about
        int maxBytes;
        QByteArray kept;
    } cases[] = {
        {QStringLiteral("a丂b"), QByteArray("a\x81@b"), 2, QByteArray("a")},
        {QStringLiteral("a丂b"), QByteArray("a\x81@b"), 3, QByteArray("a\x81@")},
        {QStringLiteral("a纳"), QByteArray("a\xC4\xC9"), 2, QByteArray("a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        ASSERT_EQ(Gbk::encode(c.text), c.gbk);
        EXPECT_EQ(Gbk::encodeCut(c.text, c.maxBytes), c.kept);
    }
}
