#include "runtime/KVHandOver.h"

#include "core/f_GlobalDefine.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVServices.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVRuntime::HandOver {
namespace {

const QString NamePrefix = QStringLiteral("handover-");
constexpr qint64 MaxFileBytes = 4096;
// Clocks of two processes on one machine agree; a little slack covers rounding only.
constexpr qint64 FutureSlackMs = 2000;

QMutex g_acceptedMutex;
QString g_acceptedOperator;

QString randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool isHandOverName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^handover-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QString Folder()
{
    return KVPlatform::runtimeSubFolder(QStringLiteral("handover"));
}

QString Create(const QString& operatorCode, QString* error)
{
    const QString folder = Folder();
    if (folder.isEmpty() || operatorCode.isEmpty()) {
        fail(error, QStringLiteral("The operator hand-over cannot be made."));
        return {};
    }
    QString text = WriteParamValue(QString(), QStringLiteral("CZY_DM"), operatorCode);
    text = WriteParamValue(text, QStringLiteral("Nonce"), randomHex(16));
    text = WriteParamValue(text, QStringLiteral("Time"),
                           QString::number(Services::Clock().nowUtc().toMSecsSinceEpoch()));
    const QByteArray bytes = text.toUtf8();
    const QString name = NamePrefix + randomHex(16);
    const QByteArray path = QFile::encodeName(folder + name);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(error, QStringLiteral("The operator hand-over cannot be made."));
        return {};
    }
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        fail(error, QStringLiteral("The operator hand-over cannot be written."));
        return {};
    }
    return name;
}

bool Consume(const QString& name, THandOver& handOver, QString* error)
{
    handOver = {};
    const QString folder = Folder();
    if (!isHandOverName(name) || folder.isEmpty())
        return fail(error, QStringLiteral("The operator hand-over is not valid."));
    const QByteArray path = QFile::encodeName(folder + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("The operator hand-over does not exist."));
    // Gone as soon as it was opened: a refused hand-over cannot be tried again either.
    ::unlink(path.constData());
    struct stat st
    {
    };
    const bool ownFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         (st.st_mode & 07777) == 0600 && st.st_size <= MaxFileBytes;
    QByteArray bytes;
    if (ownFile) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        if (::read(fd, bytes.data(), static_cast<size_t>(bytes.size())) != bytes.size())
            bytes.clear();
    }
    ::close(fd);
    if (!ownFile)
        return fail(error, QStringLiteral("The operator hand-over is not the user's own "
                                          "owner-only file."));
    const QString text = QString::fromUtf8(bytes);
    bool numeric = false;
    const qint64 created = ReadParamValue(text, QStringLiteral("Time")).toLongLong(&numeric);
    const qint64 age = Services::Clock().nowUtc().toMSecsSinceEpoch() - created;
    if (!numeric || age > qint64(MaxAgeSeconds) * 1000 || age < -FutureSlackMs)
        return fail(error, QStringLiteral("The operator hand-over has expired."));
    handOver.operatorCode = ReadParamValue(text, QStringLiteral("CZY_DM"));
    handOver.nonce = ReadParamValue(text, QStringLiteral("Nonce"));
    if (handOver.operatorCode.isEmpty() || handOver.nonce.isEmpty()) {
        handOver = {};
        return fail(error, QStringLiteral("The operator hand-over is damaged."));
    }
    return true;
}

bool Accept(const QString& name, QString& operatorCode, QString* error)
{
    THandOver handOver;
    operatorCode.clear();
    if (!Consume(name, handOver, error))
        return false;
    QMutexLocker lock(&g_acceptedMutex);
    g_acceptedOperator = handOver.operatorCode;
    operatorCode = handOver.operatorCode;
    return true;
}

bool ClaimIgnoreLogin(const QString& operatorCode)
{
    QMutexLocker lock(&g_acceptedMutex);
    if (operatorCode.isEmpty() || g_acceptedOperator != operatorCode)
        return false;
    g_acceptedOperator.clear();
    return true;
}

} // namespace KVRuntime::HandOver
