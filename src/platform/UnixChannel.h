// A connected Unix stream watched on the event loop of the thread that made it: what arrives is
// handed on as it comes, what is sent waits for room in a queue, and the end of the connection
// is told once. The local links between the suite's programs talk through it.
#pragma once

#include "platform/KVExport.h"
#include "platform/UnixSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace KVPlatform {

class KVRT_API UnixChannel : public QObject
{
public:
    // Takes over the connected `stream`.
    explicit UnixChannel(UnixStream stream, QObject* parent = nullptr);
    ~UnixChannel() override;
    UnixChannel(const UnixChannel&) = delete;
    UnixChannel& operator=(const UnixChannel&) = delete;

    // The bytes that arrived since the last call. The handler may close the channel, and may
    // delete it later (deleteLater), never at once.
    std::function<void(const QByteArray& bytes)> onReceived;
    // The connection ended: the peer closed its end, the socket failed, or Close() was called.
    // Called once, after the last onReceived.
    std::function<void()> onClosed;

    [[nodiscard]] bool IsOpen() const { return m_stream.IsOpen(); }
    [[nodiscard]] int Descriptor() const { return m_stream.Descriptor(); }

    // Sends `bytes` after those sent before, as soon as the socket takes them; nothing when the
    // channel is closed.
    void Send(const QByteArray& bytes);
    // Waits until all that was sent has gone, at most until `deadline`; a channel whose peer
    // does not take it in time is closed. True when all has gone.
    bool Flush(const QDeadlineTimer& deadline);
    // Ends the connection at once; what was not sent yet is dropped.
    void Close();

private:
    void readPending();
    void writePending();

    UnixStream m_stream;
    QByteArray m_unsent;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
};

// For a conversation that waits for its answers: takes the next line (without its '\n') out of
// `pending`, reading more from `stream` as it arrives, at most until `deadline`. False when the
// peer closed its end or the socket failed before a whole line came, or the deadline passed.
KVRT_API bool ReadLine(UnixStream& stream, QByteArray& pending, QByteArray& line,
                       const QDeadlineTimer& deadline);

} // namespace KVPlatform
