#include "datamgr/DMHandOver.h"

#include "datamgr/DMToolBase.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"
#include "platform/UnixChannel.h"
#include "platform/UnixSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

namespace DataMgr {

QString HandOverSocketName()
{
    return KVPlatform::runtimeFolder() + QStringLiteral("KVDataMgrTools.handover");
}

QByteArray EncodeHandOver(int code, const QString& text)
{
    return QByteArray::number(code) + '\n' + text.toUtf8() + '\n';
}

bool DecodeHandOver(const QByteArray& message, int& code, QString& text)
{
    const int end = message.indexOf('\n');
    if (end <= 0 || !message.endsWith('\n'))
        return false;
    bool ok = false;
    code = message.left(end).toInt(&ok);
    text = QString::fromUtf8(message.mid(end + 1, message.size() - end - 2));
    return ok && (code == HandOverFront || code == HandOverAutoBackup || code == HandOverRestore) &&
           !text.contains(u'\n');
}

bool IsAcceptableRestorePath(const QString& path)
{
    if (path.isEmpty())
        return true;
    // A path of nothing is taken too: the restore says that the file it names does not exist.
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && !info.isSymLink() && (info.isFile() || !info.exists());
}

THandOverServer::THandOverServer(Handler handle, BusyProbe busy)
    : m_handle(std::move(handle)), m_busy(std::move(busy))
{
}

THandOverServer::~THandOverServer() = default;

bool THandOverServer::listen()
{
    // A socket file left by an ended first instance (whose lock this process now owns) is
    // replaced.
    if (!m_listener.Listen(HandOverSocketName()))
        return false;
    m_accepting = std::make_unique<QSocketNotifier>(m_listener.Descriptor(), QSocketNotifier::Read);
    connect(m_accepting.get(), &QSocketNotifier::activated, this, &THandOverServer::accept);
    return true;
}

void THandOverServer::accept()
{
    for (KVPlatform::UnixStream stream = m_listener.Accept(); stream.IsOpen();
         stream = m_listener.Accept()) {
        // Only a process of this user may hand over a request.
        if (!KVPlatform::PeerIsSameUser(stream.Descriptor())) {
            WriteDataMgrLog(QStringLiteral("拒绝其他用户的进程的请求"));
            continue;
        }
        auto* channel = new KVPlatform::UnixChannel(std::move(stream), this);
        channel->onClosed = [channel] { channel->deleteLater(); };
        channel->onReceived = [this, channel](const QByteArray& bytes) { serve(channel, bytes); };
    }
}

void THandOverServer::serve(KVPlatform::UnixChannel* channel, const QByteArray& bytes)
{
    QByteArray received = channel->property("received").toByteArray() + bytes;
    if (received.size() > 65536) {
        channel->Close();
        return;
    }
    if (received.count('\n') < 2) {
        channel->setProperty("received", received);
        return;
    }
    channel->setProperty("received", QByteArray());
    const auto answer = [channel](const char* line) { channel->Send(QByteArray(line)); };
    int code = 0;
    QString text;
    if (!DecodeHandOver(received, code, text)) {
        WriteDataMgrLog(QStringLiteral("无效的请求"));
    } else if (code == HandOverRestore && !IsAcceptableRestorePath(text)) {
        WriteDataMgrLog(QStringLiteral("拒绝还原文件：%1").arg(text));
    } else if (code != HandOverFront && m_busy()) {
        // A second backup or restore would run inside the one under way.
        WriteDataMgrLog(QStringLiteral("正在进行数据备份或恢复，拒绝其他实例的请求：%1").arg(code));
        answer("busy\n");
        return;
    } else {
        answer("accepted\n");
        // The request may run a whole restore with its own event loops; the peer may go away.
        const QPointer<KVPlatform::UnixChannel> alive(channel);
        m_handle(code, text);
        if (!alive)
            return;
    }
    answer("done\n");
}

namespace {

QString requestName(const QString& recoverFile, bool isAutoBackup)
{
    if (!recoverFile.isEmpty())
        return QStringLiteral("数据恢复");
    return isAutoBackup ? QStringLiteral("自动备份") : QStringLiteral("启动");
}

} // namespace

THandOverOutcome CheckSingleInstance(std::unique_ptr<NamedMutex>& mutex, const QString& recoverFile,
                                     bool isAutoBackup, QString& why, int answerMs)
{
    mutex = std::make_unique<NamedMutex>(QString::fromUtf8(ToolTitle), true);
    if (mutex->isOwned())
        return THandOverOutcome::Run;
    const qint64 owner = mutex->ownerProcessId();
    mutex.reset();
    WriteDataMgrLog(QStringLiteral("CreateMutex:发现已有进程，自动退出：%1").arg(owner));
    const QDeadlineTimer deadline(answerMs);
    KVPlatform::UnixStream socket;
    // Just after its start the first instance may own the lock but not listen yet.
    while (socket.Connect(HandOverSocketName(), deadline) !=
               KVPlatform::UnixStream::ConnectResult::Connected &&
           !deadline.hasExpired())
        QThread::msleep(100); // nothing to wait on until its socket exists
    QByteArray pending;
    QByteArray first;
    if (socket.IsOpen()) {
        QByteArray request;
        if (!recoverFile.isEmpty())
            // The file as named, also when it does not exist: the first instance says so
            // naming it (an empty name would read the device's private area instead).
            request = EncodeHandOver(HandOverRestore, QFileInfo(recoverFile).absoluteFilePath());
        else if (isAutoBackup)
            request = EncodeHandOver(HandOverAutoBackup, QString());
        else
            request = EncodeHandOver(HandOverFront, QString());
        if (socket.WriteAll(request, deadline) &&
            KVPlatform::ReadLine(socket, pending, first, deadline))
            first = first.trimmed();
    }
    const QString request = requestName(recoverFile, isAutoBackup);
    if (first == "accepted") {
        // The first instance deals with the request and answers once it is done.
        QByteArray done;
        if (KVPlatform::ReadLine(socket, pending, done, QDeadlineTimer(QDeadlineTimer::Forever)))
            return THandOverOutcome::HandedOver;
        why = QStringLiteral("%1（进程 %2）在处理本次的%3时结束，%3可能没有完成。")
                  .arg(QString::fromUtf8(ToolTitle))
                  .arg(owner)
                  .arg(request);
        WriteDataMgrLog(why);
        return THandOverOutcome::NotAnswering;
    }
    if (first == "done")
        return THandOverOutcome::HandedOver;
    if (first == "busy") {
        why = QStringLiteral("%1正在进行数据备份或恢复（进程 %2），本次的%3没有进行，"
                             "请等它结束后再试。")
                  .arg(QString::fromUtf8(ToolTitle))
                  .arg(owner)
                  .arg(request);
        WriteDataMgrLog(why);
        return THandOverOutcome::Busy;
    }
    why = QStringLiteral("%1已在运行（进程 %2），但%3秒内没有应答，可能已停止响应；本次的%4没有"
                         "进行。请结束该进程后再试。")
              .arg(QString::fromUtf8(ToolTitle))
              .arg(owner)
              .arg(answerMs / 1000)
              .arg(request);
    WriteDataMgrLog(why);
    return THandOverOutcome::NotAnswering;
}

} // namespace DataMgr
