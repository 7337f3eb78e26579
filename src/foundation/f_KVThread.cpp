/*
 * Threads take a process-wide number at construction, start in a separate step once complete, and
 * are asked to stop and joined on destruction.
 */
#include "foundation/f_KVThread.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<quint64> g_nextTraceId{1};
} // namespace

TKVThread::TKVThread(QObject* parent)
    : QThread(parent), m_className(QStringLiteral("TKVThread")), m_traceId(g_nextTraceId++)
{
}

TKVThread::~TKVThread()
{
    if (isRunning()) {
        // The request only sets a flag: a run() that neither ends by itself nor polls Terminated()
        // keeps wait() blocking.
        requestInterruption();
        wait();
    }
    qDebug().noquote() << QStringLiteral("- [%1:%2]线程被 销毁").arg(m_className).arg(m_traceId);
}

void TKVThread::AfterConstruction(bool suspended)
{
    m_className = QString::fromLatin1(metaObject()->className());
    qDebug().noquote() << QStringLiteral("+ [%1:%2]线程[Suspended:%3]被 创建")
                              .arg(m_className)
                              .arg(m_traceId)
                              .arg(suspended ? QStringLiteral("True") : QStringLiteral("False"));
    if (!suspended)
        start();
}
