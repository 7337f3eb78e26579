/*
 * Drives a non-blocking conversation with two socket notifiers: one passes arriving bytes to the
 * receive handler, the other resumes sending when a full socket has room again. Sending tries the
 * socket at once and keeps the remainder queued in order. A failed send, a failed flush and the
 * end of input all lead to the same closing step, while the line reader works on a bare stream
 * without notifiers.
 */
#include "platform/UnixChannel.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>

namespace KVPlatform {
namespace {

// Stops a notifier without deleting it inside its own signal.
void discard(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    // The caller may be running inside this notifier's signal, so deletion waits for the event
    // loop; the pointer is null from here on.
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

} // namespace

UnixChannel::UnixChannel(UnixStream stream, QObject* parent)
    : QObject(parent), m_stream(std::move(stream))
{
    if (!m_stream.IsOpen())
        return;
    m_readable = std::make_unique<QSocketNotifier>(m_stream.Descriptor(), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &UnixChannel::readPending);
    m_writable = std::make_unique<QSocketNotifier>(m_stream.Descriptor(), QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &UnixChannel::writePending);
}

UnixChannel::~UnixChannel()
{
    discard(m_readable);
    discard(m_writable);
}

void UnixChannel::Send(const QByteArray& bytes)
{
    if (!m_stream.IsOpen())
        return;
    m_unsent += bytes;
    writePending();
}

bool UnixChannel::Flush(const QDeadlineTimer& deadline)
{
    if (m_unsent.isEmpty())
        return m_stream.IsOpen();
    const bool sent = m_stream.WriteAll(m_unsent, deadline);
    // The queue is dropped on failure too, since the channel is then closed.
    m_unsent.clear();
    if (m_writable)
        m_writable->setEnabled(false);
    if (!sent)
        Close();
    return sent;
}

void UnixChannel::Close()
{
    if (!m_stream.IsOpen())
        return;
    // The notifiers stop before their descriptor is closed, and the stream is closed before
    // onClosed runs, so a Close() from that handler returns at once.
    discard(m_readable);
    discard(m_writable);
    m_stream.Close();
    m_unsent.clear();
    if (onClosed)
        onClosed();
}

void UnixChannel::readPending()
{
    QByteArray bytes;
    const bool open = m_stream.ReadAvailable(bytes);
    // The handler may destroy the channel, so no member is touched afterwards unless this pointer
    // is still set. Bytes that came with the end of the stream are delivered before closing.
    const QPointer<UnixChannel> alive(this);
    if (!bytes.isEmpty() && onReceived)
        onReceived(bytes);
    if (alive && !open)
        Close();
}

void UnixChannel::writePending()
{
    while (!m_unsent.isEmpty() && m_stream.IsOpen()) {
        const ssize_t sent = ::send(m_stream.Descriptor(), m_unsent.constData(),
                                    size_t(m_unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_unsent.remove(0, qsizetype(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            break; // the rest goes when the socket has room again
        } else {
            Close();
            return;
        }
    }
    // Watched only while bytes are waiting: an idle socket is nearly always writable and would
    // keep waking the event loop.
    if (m_writable)
        m_writable->setEnabled(!m_unsent.isEmpty());
}

bool ReadLine(UnixStream& stream, QByteArray& pending, QByteArray& line,
              const QDeadlineTimer& deadline)
{
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end >= 0) {
            line = pending.left(end);
            pending.remove(0, end + 1);
            return true;
        }
        const bool open = stream.ReadAvailable(pending);
        // Checked before the end of the stream, so a last whole line is still returned when the
        // peer has already closed.
        if (pending.contains('\n'))
            continue;
        if (!open || !WaitReadable(stream, deadline))
            return false;
    }
}

} // namespace KVPlatform
