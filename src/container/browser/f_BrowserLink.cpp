#include "container/browser/f_BrowserLink.h"

#include <QJsonDocument>

namespace {
// A longer line than this is not a message of the protocol; the peer is dropped.
constexpr qsizetype MaxLineBytes = 16 * 1024 * 1024;
} // namespace

TBrowserLink::TBrowserLink(QLocalSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &TBrowserLink::readLines);
    connect(socket, &QLocalSocket::disconnected, this, &TBrowserLink::disconnected);
}

void TBrowserLink::Send(const QJsonObject& message)
{
    if (IsConnected())
        m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

bool TBrowserLink::IsConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void TBrowserLink::readLines()
{
    m_pending += m_socket->readAll();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            emit received(document.object());
    }
    if (m_pending.size() > MaxLineBytes) {
        m_pending.clear();
        m_socket->abort();
    }
}
