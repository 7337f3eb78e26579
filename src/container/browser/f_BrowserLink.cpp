/*
 * Carries JSON objects over a stream channel, one per line. Incoming bytes gather in m_pending
 * until a newline completes a line, and a line that parses as an object leaves through the
 * received signal.
 */
#include "container/browser/f_BrowserLink.h"

#include "platform/UnixChannel.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace {
// A longer line than this is not a message of the protocol; the peer is dropped.
constexpr qsizetype MaxLineBytes = 16 * 1024 * 1024;
} // namespace

TBrowserLink::TBrowserLink(KVPlatform::UnixStream stream, QObject* parent)
    : QObject(parent), m_channel(new KVPlatform::UnixChannel(std::move(stream), this))
{
    m_channel->onReceived = [this](const QByteArray& bytes) { readLines(bytes); };
    m_channel->onClosed = [this] { emit disconnected(); };
}

void TBrowserLink::Send(const QJsonObject& message)
{
    // Compact JSON escapes line breaks inside strings, so the newline can only mean the end of a
    // message. Without a connection the message is dropped silently.
    if (IsConnected())
        m_channel->Send(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

bool TBrowserLink::IsConnected() const
{
    return m_channel && m_channel->IsOpen();
}

void TBrowserLink::Flush(int waitMs)
{
    if (IsConnected())
        (void)m_channel->Flush(QDeadlineTimer(waitMs));
}

void TBrowserLink::Abort()
{
    if (m_channel)
        m_channel->Close();
}

void TBrowserLink::readLines(const QByteArray& bytes)
{
    m_pending += bytes;
    qsizetype end;
    // Input may end anywhere: {"op":"show"} with its newline followed by {"op emits one message
    // and keeps the rest for the next call. Each line is removed before its signal goes out.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            emit received(document.object());
        if (!IsConnected())
            return; // a receiver dropped the link
    }
    // Checked after the complete lines are taken out, so only an unfinished line counts towards
    // the limit.
    if (m_pending.size() > MaxLineBytes) {
        m_pending.clear();
        Abort();
    }
}
