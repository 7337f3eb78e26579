#include "startup/Quenzor_Application_SharedData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

QString AppSharedMappingName(qint64 processId)
{
    return QStringLiteral("_QuenzorApplicationShared.") +
           QStringLiteral("%1").arg(quint32(processId), 8, 16, QChar(u'0')).toUpper();
}

QByteArray AppSharedSystemName(qint64 processId)
{
    return "/kv-" + QByteArray::number(::geteuid()) + '-' +
           AppSharedMappingName(processId).toLatin1();
}

TSlotAccessor* FindHostSlotAccessor()
{
    const int fd = ::shm_open(AppSharedSystemName(::getpid()).constData(), O_RDONLY, 0);
    if (fd < 0)
        return nullptr;
    void* view = ::mmap(nullptr, sizeof(void*), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return nullptr;
    TSlotAccessor* accessor = *static_cast<TSlotAccessor* const*>(view);
    ::munmap(view, sizeof(void*));
    return accessor;
}
