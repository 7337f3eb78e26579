#include "startup/f_ShareMemoryStream.h"

#include "platform/RuntimeFolder.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the name still refers to the object open as fd (a last holder may have removed the
// name between our open and our lock).
bool nameRefersTo(const QByteArray& name, int fd)
{
    const int other = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (other < 0)
        return false;
    struct stat mine = {};
    struct stat named = {};
    const bool same = fstat(fd, &mine) == 0 && fstat(other, &named) == 0 &&
                      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    close(other);
    return same;
}

} // namespace

TShareMemStream::TShareMemStream(const QString& name, unsigned access, qint64 size)
    : m_path(KVPlatform::sharedMemoryPath(name))
{
    if (m_path.isEmpty()) {
        m_problem = KVPlatform::runtimeFolderProblem();
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("无法创建共享内存[%1]。").arg(name);
        return;
    }
    m_systemName = QFile::encodeName(m_path);
    if (!open(m_systemName, size))
        return;
    int protection = PROT_READ | PROT_WRITE;
    int sharing = MAP_SHARED;
    if (access & MapWrite) {
    } else if (access & MapRead) {
        protection = PROT_READ;
    } else if (access & MapCopy) {
        sharing = MAP_PRIVATE;
    }
    void* view = mmap(nullptr, static_cast<size_t>(m_capacity), protection, sharing, m_fd, 0);
    if (view == MAP_FAILED) {
        m_capacity = 0;
        m_problem = QStringLiteral("无法创建共享内存[%1]。").arg(m_path);
        return;
    }
    m_memory = static_cast<unsigned char*>(view);
    m_writable = protection & PROT_WRITE;
    // A new region is all zero bytes already (it was just sized).
    m_dataSize = m_existed ? firstZeroByte() : 0;
}

TShareMemStream::~TShareMemStream()
{
    if (m_memory)
        munmap(m_memory, static_cast<size_t>(m_capacity));
    m_memory = nullptr;
    m_capacity = 0;
    m_position = 0;
    if (m_fd < 0)
        return;
    // Every holder keeps a shared lock; the last one gets the exclusive lock and removes the
    // name, as a named mapping ends with its last handle.
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0 && nameRefersTo(m_systemName, m_fd))
        ::unlink(m_systemName.constData());
    close(m_fd);
}

void TShareMemStream::Remove(const QString& name)
{
    const QString path = KVPlatform::sharedMemoryPath(name);
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

bool TShareMemStream::open(const QByteArray& name, qint64 size)
{
    m_problem = QStringLiteral("无法创建共享内存[%1]。").arg(m_path);
    if (size <= 0)
        return false;
    // Only a plain file of this user under the name is ours: anything else was put there.
    const QString foreign = QStringLiteral("共享内存[%1]不归当前用户所有，可能已被其他账户占用。"
                                           "请删除它后重试。")
                                .arg(m_path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            struct stat planted = {};
            if (::lstat(name.constData(), &planted) == 0)
                m_problem = foreign;
            return false;
        }
        struct stat info = {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
            m_problem = foreign;
            close(fd);
            return false;
        }
        // Nobody else holding the region means it is new or was left by a process that ended:
        // either way it starts as all zero bytes.
        const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
        bool ready = true;
        if (alone)
            ready = fchmod(fd, 0600) == 0 && ftruncate(fd, 0) == 0 && ftruncate(fd, size) == 0;
        // The creator holds its exclusive lock until the region is sized, so a shared lock
        // sees the final size.
        ready = ready && flock(fd, LOCK_SH) == 0 && fstat(fd, &info) == 0;
        if (!ready) {
            close(fd);
            return false;
        }
        if (!nameRefersTo(name, fd)) {
            close(fd);
            continue;
        }
        m_fd = fd;
        m_existed = !alone;
        m_capacity = std::min<qint64>(size, info.st_size);
        if (m_capacity <= 0)
            return false;
        m_problem.clear();
        return true;
    }
    return false;
}

qint64 TShareMemStream::firstZeroByte() const
{
    if (!m_memory)
        return -1;
    const void* zero = std::memchr(m_memory, 0, static_cast<size_t>(m_capacity));
    return zero ? static_cast<const unsigned char*>(zero) - m_memory : -1;
}

bool TShareMemStream::ReadAll(QString& text)
{
    text.clear();
    m_dataSize = firstZeroByte();
    m_position = 0;
    return ReadText(text, m_dataSize);
}

bool TShareMemStream::ReadText(QString& text, qint64 count)
{
    text.clear();
    const bool fits = m_position + count <= m_capacity;
    if (fits && m_memory && m_position >= 0 && count >= 0) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(m_memory + m_position), count);
        m_position += count;
    }
    return fits;
}

qint64 TShareMemStream::WriteText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return Write(bytes.constData(), bytes.size());
}

qint64 TShareMemStream::Read(void* buffer, qint64 count)
{
    if (!m_memory || m_position < 0 || count < 0)
        return 0;
    const qint64 available = std::min(m_dataSize, m_capacity) - m_position;
    if (available <= 0)
        return 0;
    const qint64 n = std::min(available, count);
    std::memcpy(buffer, m_memory + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

qint64 TShareMemStream::Write(const void* buffer, qint64 count)
{
    if (!m_memory)
        return 0;
    const qint64 end = m_position + count;
    if (end > m_capacity)
        throw EShareMemRangeError();
    if (end > m_dataSize)
        SetSize(end);
    if (m_position < 0 || count < 0 || !m_writable)
        return 0;
    if (m_position == 0) {
        // A text written from the start replaces the old one and stays zero-terminated.
        std::memset(m_memory, 0, static_cast<size_t>(m_capacity));
        m_dataSize = end;
    }
    if (end <= 0)
        return 0;
    std::memcpy(m_memory + m_position, buffer, static_cast<size_t>(count));
    m_position = end;
    return count;
}

qint64 TShareMemStream::Seek(qint64 offset, SeekOrigin origin)
{
    qint64 target = offset;
    if (origin == FromCurrent)
        target = m_position + offset;
    else if (origin == FromEnd)
        target = m_dataSize + offset;
    if (target < 0)
        return -1;
    m_position = target;
    if (m_dataSize < target)
        m_dataSize = target;
    return m_position;
}

void TShareMemStream::SetSize(qint64 newSize)
{
    if (newSize == m_dataSize)
        return;
    m_dataSize = newSize;
    if (m_position >= newSize)
        m_position = newSize - 1;
}
