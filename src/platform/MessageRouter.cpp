#include "platform/MessageRouter.h"

#include "platform/MessageCodes.h"
#include "platform/RuntimeFolder.h"
#include "platform/UnixSocket.h"
#include "platform/WindowWire.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace KVWin::Wire;
using KVPlatform::UnixListener;
using KVPlatform::UnixStream;

constexpr int kDefaultTimeoutMs = 30000;

// ---- Socket names ----

QString windowsFolder()
{
    return KVPlatform::runtimeSubFolder(QStringLiteral("windows"));
}

QString nameHash(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

QString handlePrefix(HWND window)
{
    return QStringLiteral("w%1-").arg(quint64(window), 16, 16, QChar(u'0'));
}

QString socketName(HWND window, const QString& className, const QString& title)
{
    return handlePrefix(window) + nameHash(className) + u'-' + nameHash(title);
}

bool parseSocketName(const QString& name, HWND& window, QString& classHash, QString& titleHash)
{
    const QStringList parts = name.split(u'-');
    if (parts.size() != 3 || parts[0].size() != 17 || !parts[0].startsWith(u'w'))
        return false;
    bool ok = false;
    window = HWND(parts[0].mid(1).toULongLong(&ok, 16));
    classHash = parts[1];
    titleHash = parts[2];
    return ok;
}

// ---- The handle table ----

class WindowServer;

struct Endpoint
{
    QPointer<QObject> owner;
    QString className;
    QString title;
    KVWin::Handler handler;
    KVWin::CrossProcessPolicy policy;
    QPointer<WindowServer> server;
};

QMutex g_routerMutex;
QHash<HWND, Endpoint> g_windows;
quint32 g_nextIndex = 0x10000;

HWND processBits()
{
    return HWND(quint64(::getpid()) << 32);
}

bool lookup(HWND window, Endpoint& out)
{
    QMutexLocker lock(&g_routerMutex);
    auto it = g_windows.constFind(window);
    if (it == g_windows.constEnd() || !it->owner)
        return false;
    out = *it;
    return true;
}

LRESULT callHandler(const Endpoint& e, UINT message, WPARAM wParam, LPARAM lParam)
{
    QObject* owner = e.owner.data();
    if (!owner || owner->thread() == QThread::currentThread())
        return e.handler(message, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        owner, [&] { result = e.handler(message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

// How deep the calling thread is in handlers of other processes' messages.
thread_local int t_otherProcessDepth = 0;

// Whether a message of another process may reach the window: it exists and its policy takes
// the message. Sent and posted messages pass this one check.
Status admitIncoming(HWND window, const Request& r, Endpoint& e)
{
    if (!lookup(window, e))
        return Status::NoWindow;
    return e.policy.accepts(r.message, quintptr(r.copyCommand)) ? Status::Done : Status::Refused;
}

// Runs a message that came from another process on the window's own thread (the caller's).
Status deliverIncoming(HWND window, const Request& r, LRESULT& result)
{
    result = 0;
    Endpoint e;
    if (const Status admitted = admitIncoming(window, r, e); admitted != Status::Done)
        return admitted;
    struct OtherProcessScope
    {
        OtherProcessScope() { ++t_otherProcessDepth; }
        ~OtherProcessScope() { --t_otherProcessDepth; }
    } scope;
    if (r.message == KVMsg::WM_COPYDATA) {
        QByteArray copy = r.payload;
        COPYDATASTRUCT data{quintptr(r.copyCommand), quint32(copy.size()), copy.data()};
        result = e.handler(r.message, WPARAM(r.wParam), reinterpret_cast<LPARAM>(&data));
    } else {
        result = e.handler(r.message, WPARAM(r.wParam), LPARAM(r.lParam));
    }
    return Status::Done;
}

// ---- Connections of other processes ----

// Connections one process may hold open to the windows of this process, and all processes
// together: each is a descriptor of this process, and a program that only opens connections
// must not use them all up.
constexpr int MaxConnectionsPerPeer = 8;
constexpr int MaxConnectionsInAll = 64;
// A connection that sends nothing for this long while none of its requests runs is closed, and
// so is one whose request is not whole this long after its first byte: a request of the
// largest size arrives in milliseconds, and a byte now and then must not hold a connection
// (one of the few each process may have) for ever.
constexpr qint64 IdleConnectionMs = 5000;
// A refusal of the same kind is logged at most once in this time; the line after it counts the
// refusals left out.
constexpr qint64 RefusalLogIntervalMs = 10000;

class ConnectionSlot;

QMutex g_connectionsMutex;
QHash<pid_t, int> g_connectionsByPeer;
int g_connectionsInAll = 0;
// The counted connections, oldest first.
std::vector<ConnectionSlot*> g_connectionSlots;

// Made on first use: the library that sets it may start before this file's globals.
QMutex& routerLogMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<void(const QString&)>& routerLog()
{
    static std::function<void(const QString&)> log;
    return log;
}

// What became of a connection beyond a bound: refused, or let in in the place of another.
enum class Refusal { OtherUser, PeerBound, OverallBound, GaveWay };

// Logs a refusal of a connection, at most once a while per kind, so that a flood of
// connections cannot fill the log. `other` is the process whose connection gave way.
void logRefusal(Refusal kind, pid_t process, uid_t user, pid_t other = 0)
{
    struct Pace
    {
        QDeadlineTimer next;
        int leftOut = 0;
    };
    static Pace paces[4];
    QString line;
    std::function<void(const QString&)> log;
    {
        QMutexLocker lock(&routerLogMutex());
        Pace& pace = paces[int(kind)];
        log = routerLog();
        if (!log)
            return;
        if (!pace.next.hasExpired()) {
            ++pace.leftOut;
            return;
        }
        switch (kind) {
        case Refusal::OtherUser:
            line = QStringLiteral("窗口消息：拒绝了其他用户的连接（用户 %1，进程 %2）。")
                       .arg(user)
                       .arg(process);
            break;
        case Refusal::PeerBound:
            line = QStringLiteral("窗口消息：进程 %1 同时打开的连接超过 %2 个，新连接被拒绝。")
                       .arg(process)
                       .arg(MaxConnectionsPerPeer);
            break;
        case Refusal::OverallBound:
            line = QStringLiteral("窗口消息：其他进程同时打开的连接超过 %1 个，进程 %2 "
                                  "的新连接被拒绝。")
                       .arg(MaxConnectionsInAll)
                       .arg(process);
            break;
        case Refusal::GaveWay:
            line = QStringLiteral("窗口消息：其他进程同时打开的连接已达 %1 个，进程 %2 "
                                  "最早的一个连接让给了进程 %3。")
                       .arg(MaxConnectionsInAll)
                       .arg(other)
                       .arg(process);
            break;
        }
        if (pace.leftOut > 0)
            line += QStringLiteral("此前另有 %1 次同类拒绝未记录。").arg(pace.leftOut);
        pace.leftOut = 0;
        pace.next = QDeadlineTimer(RefusalLogIntervalMs);
    }
    log(line);
}

// One connection of another process counted against the bounds while it lives. Once all
// places are taken, a process that holds fewer than the largest holder still gets one: the
// oldest connection of the largest holder gives way, and its server closes it as soon as none of
// its requests runs. So processes that take every place, however often they connect again, never
// keep another program out. A connection that gave way counts for nobody until it is closed; as
// only counted ones give way, at most as many wait to be closed as are counted.
class ConnectionSlot
{
public:
    // Nothing when the peer holds as many as it may, or all places are taken and no process
    // holds more than the peer. `displaced` names the process whose connection gave way, if any.
    static std::unique_ptr<ConnectionSlot> take(pid_t peer, Refusal& refusal, pid_t& displaced)
    {
        QMutexLocker lock(&g_connectionsMutex);
        const int held = g_connectionsByPeer.value(peer);
        if (held >= MaxConnectionsPerPeer) {
            refusal = Refusal::PeerBound;
            return nullptr;
        }
        if (g_connectionsInAll >= MaxConnectionsInAll) {
            ConnectionSlot* oldest = oldestOfTheLargestHolder();
            if (!oldest || g_connectionsByPeer.value(oldest->m_peer) <= held) {
                refusal = Refusal::OverallBound;
                return nullptr;
            }
            displaced = oldest->m_peer;
            oldest->m_gaveWay = true;
            oldest->uncount();
        }
        auto slot = std::unique_ptr<ConnectionSlot>(new ConnectionSlot(peer));
        ++g_connectionsByPeer[peer];
        ++g_connectionsInAll;
        g_connectionSlots.push_back(slot.get());
        return slot;
    }
    ~ConnectionSlot()
    {
        QMutexLocker lock(&g_connectionsMutex);
        if (!m_gaveWay)
            uncount();
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // Whether the connection gave its place to another process's and is to be closed.
    bool gaveWay() const { return m_gaveWay; }

private:
    explicit ConnectionSlot(pid_t peer) : m_peer(peer) {}

    // With g_connectionsMutex held.
    static ConnectionSlot* oldestOfTheLargestHolder()
    {
        int largest = 0;
        for (const int held : std::as_const(g_connectionsByPeer))
            largest = std::max(largest, held);
        const auto oldest = std::find_if(
            g_connectionSlots.cbegin(), g_connectionSlots.cend(), [largest](ConnectionSlot* slot) {
                return g_connectionsByPeer.value(slot->m_peer) == largest;
            });
        return oldest == g_connectionSlots.cend() ? nullptr : *oldest;
    }
    // With g_connectionsMutex held.
    void uncount()
    {
        --g_connectionsInAll;
        if (--g_connectionsByPeer[m_peer] <= 0)
            g_connectionsByPeer.remove(m_peer);
        g_connectionSlots.erase(
            std::remove(g_connectionSlots.begin(), g_connectionSlots.end(), this),
            g_connectionSlots.end());
    }

    pid_t m_peer;
    std::atomic<bool> m_gaveWay{false};
};

// Drops a socket notifier without deleting it inside its own signal. The notifiers have no
// parent: a client that a running handler still holds may outlive its server.
void discard(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

// The socket of one window: accepts connections of the same user and runs each request on the
// window's thread. It has no parent and is deleted later, so a handler may close its window
// while a request is being answered.
class WindowServer : public QObject
{
public:
    explicit WindowServer(HWND window) : m_window(window)
    {
        m_idleCheck.setInterval(int(IdleConnectionMs / 5));
        connect(&m_idleCheck, &QTimer::timeout, this, &WindowServer::dropIdle);
    }

    bool start(const QString& className, const QString& title)
    {
        const QString folder = windowsFolder();
        if (folder.isEmpty() || !m_listener.Listen(folder + socketName(m_window, className, title)))
            return false;
        m_accepting =
            std::make_unique<QSocketNotifier>(m_listener.Descriptor(), QSocketNotifier::Read);
        connect(m_accepting.get(), &QSocketNotifier::activated, this, &WindowServer::acceptPending);
        return true;
    }

    // Stops listening; the connections taken go on until this is deleted.
    void close()
    {
        discard(m_accepting);
        m_listener.Close();
    }

    // Without the event loop: takes waiting connections and answers the requests that
    // arrived. Runs while this thread waits for another process's answer.
    void serveWaiting()
    {
        acceptPending();
        const auto clients = m_clients;
        for (const std::shared_ptr<Client>& client : clients)
            serve(client);
    }

    // Descriptors to watch for that: the listening socket and the connected clients.
    QList<qintptr> descriptors() const
    {
        QList<qintptr> result;
        if (m_listener.IsListening())
            result << m_listener.Descriptor();
        for (const std::shared_ptr<Client>& client : m_clients)
            result << client->stream.Descriptor();
        return result;
    }

private:
    struct Client
    {
        UnixStream stream;
        QByteArray buffer;
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<ConnectionSlot> slot;
        // When the connection is closed unless a whole request has come: counted from the
        // last answer (or the connection) while nothing waits in the buffer, else from the
        // first byte of the request in it.
        QDeadlineTimer idleUntil;
        int running = 0; // requests of this client whose handlers have not returned
    };

    void acceptPending()
    {
        for (UnixStream stream = m_listener.Accept(); stream.IsOpen();
             stream = m_listener.Accept()) {
            // Refused connections are closed as they go.
            pid_t process = 0;
            uid_t user = 0;
            if (!KVPlatform::PeerCredentials(stream.Descriptor(), process, user) ||
                user != ::geteuid()) {
                logRefusal(Refusal::OtherUser, process, user);
                continue;
            }
            Refusal refusal = Refusal::PeerBound;
            pid_t displaced = 0;
            std::unique_ptr<ConnectionSlot> slot =
                ConnectionSlot::take(process, refusal, displaced);
            if (!slot) {
                logRefusal(refusal, process, user);
                continue;
            }
            if (displaced != 0)
                logRefusal(Refusal::GaveWay, process, user, displaced);
            auto client = std::make_shared<Client>();
            client->slot = std::move(slot);
            client->idleUntil = QDeadlineTimer(IdleConnectionMs);
            client->stream = std::move(stream);
            client->readable = std::make_unique<QSocketNotifier>(client->stream.Descriptor(),
                                                                 QSocketNotifier::Read);
            const std::weak_ptr<Client> weak = client;
            connect(client->readable.get(), &QSocketNotifier::activated, this, [this, weak] {
                if (const std::shared_ptr<Client> alive = weak.lock())
                    serve(alive);
            });
            m_clients.push_back(std::move(client));
        }
        dropDisplaced();
        if (!m_clients.empty() && !m_idleCheck.isActive())
            m_idleCheck.start();
    }

    // Closes the connections that gave their places to other processes' (of this window's
    // socket or another's), once none of their requests runs.
    void dropDisplaced()
    {
        const auto clients = m_clients;
        for (const std::shared_ptr<Client>& client : clients)
            if (client->running == 0 && client->slot && client->slot->gaveWay())
                drop(client);
    }

    // Closes the connections that stayed silent, or left a request unfinished, too long; one
    // that waits for the answer of a running request is not idle. Bytes that wait to be read
    // because this thread was busy elsewhere are read first: they may start a request, whose
    // time then runs anew, but more bytes of an unfinished request never lengthen its time.
    void dropIdle()
    {
        dropDisplaced();
        const auto clients = m_clients;
        for (const std::shared_ptr<Client>& client : clients) {
            if (!isOverdue(client))
                continue;
            pollfd waiting{client->stream.Descriptor(), POLLIN, 0};
            if (::poll(&waiting, 1, 0) > 0) {
                serve(client);
                if (!isOverdue(client))
                    continue;
            }
            drop(client);
        }
    }

    // Whether `client` is still served and its time ran out while none of its requests runs.
    bool isOverdue(const std::shared_ptr<Client>& client) const
    {
        return client->running == 0 && client->idleUntil.hasExpired() &&
               std::find(m_clients.cbegin(), m_clients.cend(), client) != m_clients.cend();
    }

    // Reads what the client sent and answers each whole request; a client that closed its end,
    // sent a frame too large or does not take its answers is dropped. A handler may wait for
    // another process and serve this client again meanwhile: the client stays alive until both
    // are done.
    void serve(const std::shared_ptr<Client>& client)
    {
        const bool requestStarts = client->buffer.isEmpty();
        const bool peerOpen = client->stream.ReadAvailable(client->buffer);
        if (requestStarts && !client->buffer.isEmpty())
            client->idleUntil = QDeadlineTimer(IdleConnectionMs);
        bool answered = true;
        QByteArray body;
        bool broken = false;
        while (answered && takeFrame(client->buffer, body, broken)) {
            LRESULT result = 0;
            ++client->running;
            const Status status = answer(body, result);
            --client->running;
            client->idleUntil = QDeadlineTimer(IdleConnectionMs);
            // Written at once, without waiting: while this thread waits for another process
            // there is no event loop to send it later, and an answer is a few bytes.
            answered = client->stream.WriteAll(encodeReply(status, result), QDeadlineTimer(0));
        }
        if (!peerOpen || !answered || broken)
            drop(client);
    }

    // Runs one request on this thread; a posted one is queued once it is admitted.
    Status answer(const QByteArray& body, LRESULT& result)
    {
        Request request;
        bool tooLarge = false;
        if (!decodeRequest(body, request, &tooLarge))
            return tooLarge ? Status::TooLarge : Status::NoWindow;
        if (request.target != quint64(m_window))
            return Status::NoWindow;
        if (request.kind != Kind::Post)
            return deliverIncoming(m_window, request, result);
        Endpoint e;
        const Status admitted = admitIncoming(m_window, request, e);
        if (admitted == Status::Done) {
            const HWND window = m_window;
            QMetaObject::invokeMethod(
                this,
                [window, request] {
                    LRESULT ignored = 0;
                    deliverIncoming(window, request, ignored);
                },
                Qt::QueuedConnection);
        }
        return admitted;
    }

    void drop(const std::shared_ptr<Client>& client)
    {
        discard(client->readable);
        client->stream.Close();
        client->slot.reset();
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
        if (m_clients.empty())
            m_idleCheck.stop();
    }

    HWND m_window;
    UnixListener m_listener;
    std::unique_ptr<QSocketNotifier> m_accepting;
    std::vector<std::shared_ptr<Client>> m_clients;
    QTimer m_idleCheck;
};

// Stops listening at once (other processes must not find a closed window) and frees the
// server once its thread is back in its event loop.
void retire(const QPointer<WindowServer>& server)
{
    if (!server)
        return;
    if (server->thread() == QThread::currentThread()) {
        server->close();
        server->deleteLater();
        return;
    }
    QMetaObject::invokeMethod(
        server.data(),
        [server] {
            if (server) {
                server->close();
                server->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

// Gives the window a socket under its current class and title, on the owner's thread; an
// earlier socket of the window is closed once the new one listens.
void publishWindow(HWND window)
{
    Endpoint e;
    if (!QCoreApplication::instance() || !lookup(window, e) || !e.owner)
        return;
    QObject* owner = e.owner.data();
    auto publish = [window] {
        Endpoint current;
        if (!lookup(window, current))
            return;
        auto* server = new WindowServer(window);
        if (!server->start(current.className, current.title)) {
            delete server;
            return;
        }
        QPointer<WindowServer> previous;
        {
            QMutexLocker lock(&g_routerMutex);
            auto it = g_windows.find(window);
            if (it == g_windows.end()) {
                previous = server;
            } else {
                previous = it->server;
                it->server = server;
            }
        }
        retire(previous);
    };
    if (owner->thread() == QThread::currentThread())
        publish();
    else
        QMetaObject::invokeMethod(owner, publish, Qt::QueuedConnection);
}

// ---- Reaching windows of other processes ----

struct RemoteWindow
{
    HWND window = 0;
    QString path;
};

QList<RemoteWindow> remoteWindows(const QString& prefix = QString())
{
    QList<RemoteWindow> found;
    const QString folder = windowsFolder();
    if (folder.isEmpty())
        return found;
    const QStringList names =
        QDir(folder).entryList({prefix.isEmpty() ? QStringLiteral("w*") : prefix + u'*'},
                               QDir::System | QDir::Files | QDir::Hidden, QDir::Name);
    const HWND own = processBits();
    for (const QString& name : names) {
        HWND window = 0;
        QString classHash, titleHash;
        if (!parseSocketName(name, window, classHash, titleHash))
            continue;
        if ((window & ~HWND(0xFFFFFFFFu)) == own)
            continue;
        found.append({window, folder + name});
    }
    return found;
}

// Connects to the window's socket; a socket nobody listens on any more is removed.
bool connectTo(UnixStream& socket, const QString& path, const QDeadlineTimer& deadline)
{
    const UnixStream::ConnectResult connected = socket.Connect(path, deadline);
    if (connected == UnixStream::ConnectResult::Refused)
        QFile::remove(path);
    return connected == UnixStream::ConnectResult::Connected;
}

bool isLive(const QString& path)
{
    UnixStream socket;
    return connectTo(socket, path, QDeadlineTimer(2000));
}

QString remotePath(HWND window)
{
    const QList<RemoteWindow> windows = remoteWindows(handlePrefix(window));
    return windows.isEmpty() ? QString() : windows.first().path;
}

// The window servers of the calling thread.
QList<QPointer<WindowServer>> serversOfThisThread()
{
    QList<QPointer<WindowServer>> result;
    QMutexLocker lock(&g_routerMutex);
    for (const Endpoint& e : std::as_const(g_windows)) {
        if (e.server && e.server->thread() == QThread::currentThread())
            result << e.server;
    }
    return result;
}

// Waits until the reply socket has data, answering meanwhile the requests other processes
// send to this thread's windows. False when the deadline passed.
bool waitForReply(const UnixStream& socket, const QDeadlineTimer& deadline)
{
    while (!deadline.hasExpired()) {
        const QList<QPointer<WindowServer>> servers = serversOfThisThread();
        std::vector<pollfd> watched{{socket.Descriptor(), POLLIN, 0}};
        for (const QPointer<WindowServer>& server : servers) {
            if (!server)
                continue;
            for (const qintptr fd : server->descriptors())
                if (fd >= 0)
                    watched.push_back({int(fd), POLLIN, 0});
        }
        const int waitMs = int(std::min<qint64>(deadline.remainingTime(), 1000));
        if (::poll(watched.data(), nfds_t(watched.size()), waitMs) < 0 && errno != EINTR)
            return false;
        for (const QPointer<WindowServer>& server : servers)
            if (server)
                server->serveWaiting();
        if (watched[0].revents != 0)
            return true;
    }
    return false;
}

bool remoteCall(HWND window, const Request& request, int timeoutMs, LRESULT& result)
{
    result = 0;
    // Refused at once with -1: waiting out the timeout would answer 0, success to some commands.
    if (request.payload.size() >= MaxRemotePayload) {
        result = -1;
        return false;
    }
    const QString path = remotePath(window);
    if (path.isEmpty())
        return false;
    QDeadlineTimer deadline(timeoutMs < 0 ? kDefaultTimeoutMs : timeoutMs);
    UnixStream socket;
    if (!connectTo(socket, path, deadline) || !socket.WriteAll(encodeRequest(request), deadline))
        return false;
    QByteArray buffer, body;
    bool broken = false;
    bool open = true;
    while (!takeFrame(buffer, body, broken)) {
        if (broken || !open || !waitForReply(socket, deadline))
            return false;
        open = socket.ReadAvailable(buffer);
    }
    Status status = Status::Refused;
    qint64 answer = 0;
    if (!decodeReply(body, status, answer) || status != Status::Done) {
        if (status == Status::TooLarge)
            result = -1; // as for copy data this side refuses itself
        return false;
    }
    result = LRESULT(answer);
    return true;
}

Request requestFor(Kind kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Request r;
    r.kind = kind;
    r.target = quint64(window);
    r.message = message;
    r.wParam = quint64(wParam);
    if (message == KVMsg::WM_COPYDATA) {
        // The record and its bytes live in this process: they travel by value.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data) {
            r.copyCommand = quint64(data->dwData);
            if (data->lpData && data->cbData > 0)
                r.payload = QByteArray(static_cast<const char*>(data->lpData), int(data->cbData));
        }
    } else {
        r.lParam = qint64(lParam);
    }
    return r;
}

} // namespace

namespace KVWin {

void setRouterLog(std::function<void(const QString&)> log)
{
    QMutexLocker lock(&routerLogMutex());
    routerLog() = std::move(log);
}

bool CrossProcessPolicy::accepts(UINT message, quintptr copyDataCommand) const
{
    if (message == KVMsg::WM_COPYDATA)
        return std::find(copyDataCommands.begin(), copyDataCommands.end(), copyDataCommand) !=
               copyDataCommands.end();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

HWND registerWindow(QObject* owner, const QString& className, const QString& title, Handler handler,
                    CrossProcessPolicy fromOtherProcesses)
{
    HWND handle;
    {
        QMutexLocker lock(&g_routerMutex);
        handle = processBits() | HWND(g_nextIndex);
        g_nextIndex += 4;
        g_windows.insert(
            handle,
            Endpoint{
                owner, className, title, std::move(handler), std::move(fromOtherProcesses), {}});
    }
    QObject::connect(owner, &QObject::destroyed, [handle] { unregisterWindow(handle); });
    publishWindow(handle);
    return handle;
}

void unregisterWindow(HWND window)
{
    QPointer<WindowServer> server;
    {
        QMutexLocker lock(&g_routerMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return;
        server = it->server;
        g_windows.erase(it);
    }
    retire(server);
}

bool isLocalWindow(HWND window)
{
    Endpoint e;
    return lookup(window, e);
}

QObject* windowOwner(HWND window)
{
    Endpoint e;
    return lookup(window, e) ? e.owner.data() : nullptr;
}

bool handlingOtherProcessMessage()
{
    return t_otherProcessDepth > 0;
}

qint64 windowProcessId(HWND window)
{
    return qint64(quint64(window) >> 32);
}

bool isWindow(HWND window)
{
    if (window == 0)
        return false;
    if (isLocalWindow(window))
        return true;
    if ((window & ~HWND(0xFFFFFFFFu)) == processBits())
        return false;
    const QString path = remotePath(window);
    return !path.isEmpty() && isLive(path);
}

void setWindowTitle(HWND window, const QString& title)
{
    {
        QMutexLocker lock(&g_routerMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end() || it->title == title)
            return;
        it->title = title;
    }
    publishWindow(window);
}

QString windowTitle(HWND window)
{
    Endpoint e;
    return lookup(window, e) ? e.title : QString();
}

QString windowClass(HWND window)
{
    Endpoint e;
    return lookup(window, e) ? e.className : QString();
}

HWND findLocalWindow(const QString& className, const QString& title)
{
    QMutexLocker lock(&g_routerMutex);
    HWND found = 0;
    for (auto it = g_windows.constBegin(); it != g_windows.constEnd(); ++it) {
        if (!it->owner)
            continue;
        if (!className.isEmpty() && it->className != className)
            continue;
        if (!title.isEmpty() && it->title != title)
            continue;
        // Lowest handle first: the earliest registered window wins, as with z-order ties.
        if (found == 0 || it.key() < found)
            found = it.key();
    }
    return found;
}

HWND findWindow(const QString& className, const QString& title)
{
    if (const HWND local = findLocalWindow(className, title))
        return local;
    const QString classHash = className.isEmpty() ? QString() : nameHash(className);
    const QString titleHash = title.isEmpty() ? QString() : nameHash(title);
    for (const RemoteWindow& remote : remoteWindows()) {
        HWND window = 0;
        QString c, t;
        parseSocketName(remote.path.section(u'/', -1), window, c, t);
        if ((!classHash.isEmpty() && c != classHash) || (!titleHash.isEmpty() && t != titleHash))
            continue;
        if (isLive(remote.path))
            return remote.window;
    }
    return 0;
}

HWND findWindowOfProcess(qint64 processId, const QString& className)
{
    const QString classHash = nameHash(className);
    for (const RemoteWindow& remote : remoteWindows()) {
        HWND window = 0;
        QString c, t;
        parseSocketName(remote.path.section(u'/', -1), window, c, t);
        if (windowProcessId(window) == processId && c == classHash && isLive(remote.path))
            return window;
    }
    return 0;
}

int removeStaleWindowSockets()
{
    int removed = 0;
    for (const RemoteWindow& remote : remoteWindows()) {
        const pid_t owner = pid_t(windowProcessId(remote.window));
        const bool ended = ::kill(owner, 0) != 0 && errno == ESRCH;
        // A process id in use again may belong to anybody: a socket nobody listens on goes too
        // (isLive removes it).
        if (ended ? QFile::remove(remote.path) : !isLive(remote.path))
            ++removed;
    }
    return removed;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    sendMessageTimeout(window, message, wParam, lParam, kDefaultTimeoutMs, &result);
    return result;
}

bool sendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result)
{
    LRESULT answer = 0;
    bool delivered = false;
    Endpoint e;
    if (lookup(window, e)) {
        answer = callHandler(e, message, wParam, lParam);
        delivered = true;
    } else if (window != 0 && (window & ~HWND(0xFFFFFFFFu)) != processBits()) {
        delivered = remoteCall(window, requestFor(Kind::Send, window, message, wParam, lParam),
                               timeoutMs, answer);
    }
    if (result)
        *result = answer;
    return delivered;
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Endpoint e;
    if (!lookup(window, e)) {
        if (window == 0 || (window & ~HWND(0xFFFFFFFFu)) == processBits())
            return false;
        LRESULT ignored = 0;
        return remoteCall(window, requestFor(Kind::Post, window, message, wParam, lParam),
                          kDefaultTimeoutMs, ignored);
    }
    QMetaObject::invokeMethod(
        e.owner.data(),
        [window, message, wParam, lParam] {
            Endpoint current;
            if (lookup(window, current))
                current.handler(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return true;
}

LRESULT sendCopyData(HWND window, quintptr command, const QByteArray& payload, WPARAM sender)
{
    QByteArray copy = payload;
    COPYDATASTRUCT data{command, static_cast<quint32>(copy.size()), copy.data()};
    return sendMessage(window, KVMsg::WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&data));
}

} // namespace KVWin
