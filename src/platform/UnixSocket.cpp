#include "platform/UnixSocket.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace KVPlatform {
namespace {

// How long a connection waits before it tries again a listener whose queue is full.
constexpr int FullQueueRetryMs = 5;
// Connections a listener keeps waiting before new ones are told to try again.
constexpr int ListenQueue = 50;

// The address of the socket at a path. A path longer than an address holds (a runtime folder
// deep in a home folder) is reached through a descriptor of its folder: "/proc/self/fd/N/name"
// names the same file, so the socket stays in its private folder whatever the folder's length.
class SocketAddress
{
public:
    explicit SocketAddress(const QByteArray& path)
    {
        if (path.isEmpty() || take(path))
            return;
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return;
        const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
        m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder >= 0)
            take("/proc/self/fd/" + QByteArray::number(m_folder) + path.mid(slash));
    }
    ~SocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // False when not even the folder's descriptor makes the path short enough.
    [[nodiscard]] bool IsValid() const { return m_valid; }
    [[nodiscard]] const sockaddr* Get() const
    {
        return reinterpret_cast<const sockaddr*>(&m_address);
    }
    [[nodiscard]] socklen_t Size() const { return sizeof m_address; }

private:
    bool take(const QByteArray& path)
    {
        if (size_t(path.size()) >= sizeof m_address.sun_path)
            return false;
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, path.constData(), size_t(path.size()));
        m_valid = true;
        return true;
    }

    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_valid = false;
};

int pollTimeout(const QDeadlineTimer& deadline)
{
    const qint64 left = deadline.remainingTime();
    return left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX));
}

// Waits for `events` on the descriptor until the deadline; true when any came.
bool waitFor(int descriptor, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, pollTimeout(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// The identity of the file at `path`; zero when there is none.
std::pair<dev_t, ino_t> identityOf(const QByteArray& path)
{
    struct stat status
    {
    };
    if (::lstat(path.constData(), &status) != 0)
        return {0, 0};
    return {status.st_dev, status.st_ino};
}

} // namespace

UnixStream::~UnixStream()
{
    Close();
}

UnixStream::UnixStream(UnixStream&& other) noexcept : m_descriptor(other.m_descriptor)
{
    other.m_descriptor = -1;
}

UnixStream& UnixStream::operator=(UnixStream&& other) noexcept
{
    if (this != &other) {
        Close();
        m_descriptor = other.m_descriptor;
        other.m_descriptor = -1;
    }
    return *this;
}

UnixStream::ConnectResult UnixStream::Connect(const QString& path, const QDeadlineTimer& deadline)
{
    Close();
    const SocketAddress address(QFile::encodeName(path));
    if (!address.IsValid())
        return ConnectResult::Failed;
    m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0)
        return ConnectResult::Failed;
    for (;;) {
        if (::connect(m_descriptor, address.Get(), address.Size()) == 0)
            return ConnectResult::Connected;
        const int error = errno;
        if (error == EINTR)
            continue;
        // A listener whose queue is full asks to be tried again.
        if (error == EAGAIN && !deadline.hasExpired()) {
            ::poll(nullptr, 0, int(std::min<qint64>(FullQueueRetryMs, deadline.remainingTime())));
            continue;
        }
        Close();
        return error == ECONNREFUSED ? ConnectResult::Refused : ConnectResult::Failed;
    }
}

bool PeerCredentials(int descriptor, pid_t& process, uid_t& user)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    process = peer.pid;
    user = peer.uid;
    return true;
}

bool PeerIsSameUser(int descriptor)
{
    pid_t process = 0;
    uid_t user = 0;
    return PeerCredentials(descriptor, process, user) && user == ::geteuid();
}

bool UnixStream::WriteAll(const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0 && m_descriptor >= 0) {
        const ssize_t sent = ::send(m_descriptor, data, left, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            left -= size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(m_descriptor, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return left == 0;
}

bool UnixStream::ReadAvailable(QByteArray& buffer)
{
    char chunk[16384];
    while (m_descriptor >= 0) {
        const ssize_t received = ::recv(m_descriptor, chunk, sizeof chunk, 0);
        if (received > 0)
            buffer.append(chunk, qsizetype(received));
        else if (received < 0 && errno == EINTR)
            continue;
        else
            return received < 0 && errno == EAGAIN;
    }
    return false;
}

void UnixStream::Close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool WaitReadable(const UnixStream& stream, const QDeadlineTimer& deadline)
{
    return stream.IsOpen() && waitFor(stream.Descriptor(), POLLIN, deadline);
}

UnixListener::~UnixListener()
{
    Close();
}

bool UnixListener::Listen(const QString& path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
    const SocketAddress address(name);
    if (!address.IsValid())
        return false;
    m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0)
        return false;
    ::unlink(name.constData());
    // The folder is this user's alone; the socket file is made so as well.
    if (::bind(m_descriptor, address.Get(), address.Size()) != 0 ||
        ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(m_descriptor, ListenQueue) != 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
        return false;
    }
    m_path = name;
    const auto [device, inode] = identityOf(name);
    m_device = device;
    m_inode = inode;
    return true;
}

UnixStream UnixListener::Accept()
{
    while (m_descriptor >= 0) {
        const int accepted =
            ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0 || errno != EINTR)
            return UnixStream(accepted);
    }
    return UnixStream();
}

void UnixListener::Close()
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
    // Removed only while it is this socket's: a listener of the same name may have replaced it.
    if (identityOf(m_path) == std::pair{m_device, m_inode})
        ::unlink(m_path.constData());
    m_path.clear();
}

} // namespace KVPlatform
