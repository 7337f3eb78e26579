// What the start-up benchmark's programs note at a moment they reach: the wall-clock time in
// milliseconds since the epoch and the peak resident memory of the process (VmHWM, KiB).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace StartupProbe {

// VmHWM of /proc/<pid>/status in KiB; -1 when it cannot be read.
inline qint64 peakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// "<ms since the epoch> <VmHWM KiB>" of the calling process.
inline QByteArray stamp()
{
    return QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
           QByteArray::number(peakResidentKiB(QCoreApplication::applicationPid()));
}

} // namespace StartupProbe
