// A watched Unix stream between two ends on the event loop: what is sent arrives whole and in
// order however little the socket takes at a time, and the end is told once, after the last
// bytes.
#include "platform/RuntimeFolder.h"
#include "platform/UnixChannel.h"

#include <QTest>

#include <gtest/gtest.h>

namespace unix_channel_test {
namespace {

using KVPlatform::UnixChannel;
using KVPlatform::UnixListener;
using KVPlatform::UnixStream;

// A connected pair: one end made by connecting, the other by accepting.
struct Pair
{
    UnixStream connecting;
    UnixStream accepted;
};

Pair connectedPair(UnixListener& listener)
{
    const QString path = KVPlatform::runtimeFolder() + QStringLiteral("unix-channel-test");
    Pair pair;
    if (!listener.Listen(path) ||
        pair.connecting.Connect(path, QDeadlineTimer(5000)) != UnixStream::ConnectResult::Connected)
        return pair;
    pair.accepted = listener.Accept();
    return pair;
}

TEST(UnixChannel, DeliversAllThatWasSentThenTellsTheEndOnce)
{
    UnixListener listener;
    Pair pair = connectedPair(listener);
    ASSERT_TRUE(pair.connecting.IsOpen());
    ASSERT_TRUE(pair.accepted.IsOpen());
    auto* sender = new UnixChannel(std::move(pair.connecting));
    UnixChannel receiver(std::move(pair.accepted));
    QByteArray received;
    int ends = 0;
    qsizetype receivedAtEnd = -1;
    receiver.onReceived = [&](const QByteArray& bytes) { received += bytes; };
    receiver.onClosed = [&] {
        ++ends;
        receivedAtEnd = received.size();
    };

    // Far more than a socket buffer holds, in pieces whose order shows.
    QByteArray sent;
    for (int i = 0; i < 200000; ++i)
        sent += QByteArray::number(i) + '\n';
    for (qsizetype at = 0; at < sent.size(); at += 70000)
        sender->Send(sent.mid(at, 70000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= sent.size(); }, 20000));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(ends, 0);

    sender->Send("last\n");
    EXPECT_TRUE(sender->Flush(QDeadlineTimer(5000)));
    delete sender; // closes the sending end
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 5000));
    EXPECT_EQ(receivedAtEnd, sent.size() + 5);
    EXPECT_TRUE(received.endsWith("last\n"));
    EXPECT_FALSE(receiver.IsOpen());
    QTest::qWait(50);
    EXPECT_EQ(ends, 1);
    // A closed channel takes nothing more.
    receiver.Send("late\n");
    EXPECT_EQ(ends, 1);
}

TEST(UnixChannel, AWaitingReaderTakesLinesUntilThePeerCloses)
{
    UnixListener listener;
    Pair pair = connectedPair(listener);
    ASSERT_TRUE(pair.accepted.IsOpen());
    ASSERT_TRUE(pair.connecting.WriteAll("accepted\ndo", QDeadlineTimer(1000)));
    QByteArray pending, line;
    ASSERT_TRUE(KVPlatform::ReadLine(pair.accepted, pending, line, QDeadlineTimer(5000)));
    EXPECT_EQ(line, "accepted");
    // Half a line is no line: the wait ends with the deadline.
    EXPECT_FALSE(KVPlatform::ReadLine(pair.accepted, pending, line, QDeadlineTimer(50)));
    // The rest of the line and the end arrive together.
    ASSERT_TRUE(pair.connecting.WriteAll("ne\n", QDeadlineTimer(1000)));
    pair.connecting.Close();
    ASSERT_TRUE(KVPlatform::ReadLine(pair.accepted, pending, line, QDeadlineTimer(5000)));
    EXPECT_EQ(line, "done");
    EXPECT_FALSE(KVPlatform::ReadLine(pair.accepted, pending, line, QDeadlineTimer(5000)));
}

} // namespace
} // namespace unix_channel_test
