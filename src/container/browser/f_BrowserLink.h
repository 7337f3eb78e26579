// The line protocol between the portal and its browser program over a local socket of the
// user: one compact JSON object per line, its operation in "op".
//
// Portal to browser: "navigate" {url}, "script" {code, webId}, "show", "close", "external"
// {script} (the script that defines the page object "external" in the pages that load after it),
// "focus" (the keyboard goes to the shown page) and "answer" {id, params} to an event.
// Browser to portal: "hello" {token, window}, "event" {id, code, name, params} which waits for
// its answer, "windowState" {state} (1 minimise, 2 maximise, 3 close, 4 activate), "title"
// {title, url}, "shown" once its window is on screen, "key" {key} for a key its page left
// unhandled that belongs to the portal's window ("Escape").
#pragma once

#include "platform/UnixSocket.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

namespace KVPlatform {
class UnixChannel;
}

// Environment variable through which the portal hands its browser program the connection
// token; the environment of a process is readable only by its user.
inline constexpr char BrowserTokenVariable[] = "KV_BROWSER_TOKEN";
// Event code of calls of the page object "external" (name: the function; "URL": the call's
// address as the script made it, "PageURL": the origin of the frame that made it); the answer
// holds the reply the script reads in "Answer", none when the call is refused.
inline constexpr int ExternalCallEventCode = 3000;

class TBrowserLink : public QObject
{
    Q_OBJECT
public:
    // Takes over the connected stream.
    explicit TBrowserLink(KVPlatform::UnixStream stream, QObject* parent = nullptr);

    void Send(const QJsonObject& message);
    bool IsConnected() const;
    // Waits at most waitMs until what was sent has gone.
    void Flush(int waitMs);
    // Drops the connection at once (disconnected follows).
    void Abort();

signals:
    void received(const QJsonObject& message);
    void disconnected();

private:
    void readLines(const QByteArray& bytes);

    QPointer<KVPlatform::UnixChannel> m_channel;
    QByteArray m_pending;
};
