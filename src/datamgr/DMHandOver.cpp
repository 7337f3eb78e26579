#include "datamgr/DMHandOver.h"

#include "datamgr/DMToolBase.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"
#include "platform/UnixSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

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
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && info.isFile() && !info.isSymLink();
}

THandOverServer::THandOverServer(Handler handle) : m_handle(std::move(handle))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &THandOverServer::accept);
}

bool THandOverServer::listen()
{
    // A socket file left by an ended first instance (whose lock this process now owns).
    QLocalServer::removeServer(HandOverSocketName());
    return m_server.listen(HandOverSocketName());
}

void THandOverServer::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only a process of this user may hand over a request.
        if (!KVPlatform::PeerIsSameUser(int(socket->socketDescriptor()))) {
            WriteDataMgrLog(QStringLiteral("拒绝其他用户的进程的请求"));
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void THandOverServer::serve(QLocalSocket* socket)
{
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    if (received.size() > 65536) {
        socket->abort();
        return;
    }
    if (received.count('\n') < 2) {
        socket->setProperty("received", received);
        return;
    }
    socket->setProperty("received", QByteArray());
    int code = 0;
    QString text;
    if (!DecodeHandOver(received, code, text)) {
        WriteDataMgrLog(QStringLiteral("无效的请求"));
    } else if (code == HandOverRestore && !IsAcceptableRestorePath(text)) {
        WriteDataMgrLog(QStringLiteral("拒绝还原文件：%1").arg(text));
    } else {
        // The request may run a whole restore with its own event loops; the peer may go away.
        const QPointer<QLocalSocket> alive(socket);
        m_handle(code, text);
        if (!alive)
            return;
    }
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write("done\n");
        socket->flush();
    }
}

bool CheckSingleInstance(std::unique_ptr<NamedMutex>& mutex, const QString& recoverFile,
                         bool isAutoBackup)
{
    mutex = std::make_unique<NamedMutex>(QString::fromUtf8(ToolTitle), true);
    if (mutex->isOwned())
        return true;
    const qint64 owner = mutex->ownerProcessId();
    mutex.reset();
    QLocalSocket socket;
    socket.connectToServer(HandOverSocketName());
    if (socket.waitForConnected(5000)) {
        QByteArray request;
        if (!recoverFile.isEmpty())
            request =
                EncodeHandOver(HandOverRestore, QFileInfo(recoverFile).isFile()
                                                    ? QFileInfo(recoverFile).absoluteFilePath()
                                                    : QString());
        else if (isAutoBackup)
            request = EncodeHandOver(HandOverAutoBackup, QString());
        else
            request = EncodeHandOver(HandOverFront, QString());
        socket.write(request);
        socket.flush();
        // The first instance answers once it has dealt with the request.
        while (socket.state() == QLocalSocket::ConnectedState && !socket.canReadLine())
            socket.waitForReadyRead(1000);
    }
    WriteDataMgrLog(QStringLiteral("CreateMutex:发现已有进程，自动退出：%1").arg(owner));
    return false;
}

} // namespace DataMgr
