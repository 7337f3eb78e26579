// Unix stream sockets of this user's processes, on plain descriptors: the window sockets of the
// message router need no more, and a program that links no network library starts sooner.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <sys/types.h>

namespace KVPlatform {

// The process and user at the other end of the connected Unix socket `descriptor`; false when
// the system cannot tell.
KVRT_API bool PeerCredentials(int descriptor, pid_t& process, uid_t& user);
// Whether the peer of the connected Unix socket `descriptor` runs as this process's user.
KVRT_API bool PeerIsSameUser(int descriptor);

// A connected stream socket, closed when it goes. Its descriptor does not block.
class KVRT_API UnixStream
{
public:
    UnixStream() = default;
    explicit UnixStream(int descriptor) : m_descriptor(descriptor) {}
    ~UnixStream();
    UnixStream(UnixStream&& other) noexcept;
    UnixStream& operator=(UnixStream&& other) noexcept;
    UnixStream(const UnixStream&) = delete;
    UnixStream& operator=(const UnixStream&) = delete;

    enum class ConnectResult { Connected, Refused, Failed };
    // Connects to the socket at `path` (of any length), waiting at most until `deadline` while its
    // listener's queue is full. Refused: nobody listens there any more.
    ConnectResult Connect(const QString& path, const QDeadlineTimer& deadline);

    [[nodiscard]] bool IsOpen() const { return m_descriptor >= 0; }
    [[nodiscard]] int Descriptor() const { return m_descriptor; }

    // Writes all of `bytes`, waiting for room at most until `deadline`.
    bool WriteAll(const QByteArray& bytes, const QDeadlineTimer& deadline);
    // Appends what has arrived to `buffer` without waiting. False once the peer has closed its
    // end or the socket failed; what arrived before that is appended still.
    bool ReadAvailable(QByteArray& buffer);

    void Close();

private:
    int m_descriptor = -1;
};

// Waits until something (or the end) has arrived on `stream`, at most until `deadline`; true
// when it has.
KVRT_API bool WaitReadable(const UnixStream& stream, const QDeadlineTimer& deadline);

// A listening stream socket at a path in a folder of this user's, which only this user may
// connect to; the path is removed when it closes.
class KVRT_API UnixListener
{
public:
    UnixListener() = default;
    ~UnixListener();
    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;

    // Listens at `path`, replacing a socket left there; a path of any length in a folder the
    // process may enter. False when the socket cannot be made.
    bool Listen(const QString& path);
    [[nodiscard]] bool IsListening() const { return m_descriptor >= 0; }
    [[nodiscard]] int Descriptor() const { return m_descriptor; }
    // The next waiting connection, without waiting; not open when none is waiting.
    UnixStream Accept();
    void Close();

private:
    int m_descriptor = -1;
    QByteArray m_path;
    // The socket file this listener made, told apart from one made later at the same path.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace KVPlatform
