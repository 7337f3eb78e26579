/*
 * Checks the buffer through which text is passed to a callee and its reply read back: the length
 * limit of write, the refusal when no memory was obtained, and a reply in a block that the callee
 * swapped in.
 */
#include "core/CallBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CallBuffer, RequestThatFitsIsWrittenOneThatDoesNotLeavesItEmpty)
{
    struct Case
    {
        const char* name;
        QString text;
        bool fits;
    };
    // The terminating zero needs a byte of its own, so 16 bytes hold at most 15 bytes of UTF-8
    // text.
    const Case cases[] = {
        {"empty", QString(), true},
        {"one byte short of the capacity", QString(15, u'a'), true},
        {"exactly the capacity", QString(16, u'a'), false},
        {"a character cut in two", QString(6, u'税'), false}, // 18 bytes; 5 characters would fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallBuffer buffer(16);
        ASSERT_TRUE(buffer);
        // Filled with other bytes first, so that a missing terminator or an untouched buffer shows
        // up in read.
        std::memset(buffer.data(), 'X', buffer.size());
        QString error;
        EXPECT_EQ(buffer.write(c.text, error), c.fits);
        if (c.fits) {
            EXPECT_EQ(buffer.read(), c.text);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(buffer.read(), QString()); // nothing of a cut request is left
            EXPECT_EQ(error, CallBuffer::tooLongText(c.text.toUtf8().size(), 16));
            // The message names the usable 15 bytes, not the capacity of 16.
            EXPECT_TRUE(error.contains(QLatin1String("15"))) << error.toStdString();
        }
    }
}

TEST(CallBuffer, BufferThatCouldNotBeHadRefusesEveryRequestWithItsReason)
{
    CallBuffer buffer(SIZE_MAX / 4); // more than any machine lends
    ASSERT_FALSE(buffer);
    QString error;
    EXPECT_FALSE(buffer.write(QStringLiteral("a"), error));
    EXPECT_EQ(error, QStringLiteral("调用缓冲区分配失败，内存不足"));
}

TEST(CallBuffer, ReplyInABlockTheCalleePutInPlaceIsRead)
{
    CallBuffer buffer(ParamBufferSize);
    ASSERT_TRUE(buffer.write(QStringLiteral("ask=1")));
    // address() gives the place where the pointer itself is kept, so a callee can exchange the
    // block and read() then follows the new pointer.
    char** address = buffer.address();
    void* bigger = nullptr;
    // Taken from VundGetMem because the buffer will release this block together with its own.
    ASSERT_TRUE(VundGetMem(bigger, ParamBufferSize));
    std::strcpy(static_cast<char*>(bigger), "reply=2");
    *address = static_cast<char*>(bigger); // freed with the buffer, as is the original block
    EXPECT_EQ(buffer.read(), QStringLiteral("reply=2"));
}
