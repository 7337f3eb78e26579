/*
 * Hands an operator code to a newly started process by splitting the proof in two: a file carries
 * the code, a digest and a time, and a pipe carries the secret behind the digest. The starting
 * side calls Create and passes the secret it gets to StartDetachedWithSecret. The started side
 * calls ReceiveInheritedSecret, then TakeInheritedSecret, and gives the result with the file name
 * to Accept, which runs Consume. ClaimIgnoreLogin then spends the acceptance. The inherited secret
 * and the accepted operator are process-wide and share one mutex.
 */
#include "runtime/KVHandOver.h"

#include "core/f_GlobalDefine.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVServices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace KVRuntime::HandOver {
namespace {

// The pattern in isHandOverName spells this prefix out again, so the two have to change together.
const QString NamePrefix = QStringLiteral("handover-");
// Consume checks this limit before it sizes its read buffer from the file's length.
constexpr qint64 MaxFileBytes = 4096;
constexpr int SecretBytes = 32;
// What a pipe may hand over at most: a secret is twice SecretBytes hex digits.
constexpr qsizetype MaxSecretText = 2 * SecretBytes;
// Clocks of two processes on one machine agree; a little slack covers rounding only.
constexpr qint64 FutureSlackMs = 2000;

// Guards both g_acceptedOperator and g_inheritedSecret.
QMutex g_acceptedMutex;
// Empty means that no acceptance is pending.
QString g_acceptedOperator;
QByteArray g_inheritedSecret;

// Each byte gives two hex digits: 16 bytes make the 32 digits of a file name, 32 bytes the 64 of a
// secret.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Returns false so that a bool function can report and leave in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The pattern admits no '/', so a name taken from a command line cannot lead out of the folder it
// is joined to.
bool isHandOverName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^handover-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

// Hashes the secret's hex text, not the raw bytes behind it; Create and Consume agree only because
// both come through here.
QString digestOf(const QByteArray& secret)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}

bool isPipe(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The secret the pipe holds; empty when it holds something else.
QByteArray readSecret(int fd)
{
    // The writer wrote the secret and closed its end before the start: nothing is waited for.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        return {};
    // One byte of room beyond the limit exposes a longer content: 64 bytes read are accepted, 65
    // are refused.
    QByteArray secret(MaxSecretText + 1, '\0');
    qsizetype length = 0;
    while (length < secret.size()) {
        const ssize_t n = ::read(fd, secret.data() + length, size_t(secret.size() - length));
        // 0 means that the write end is closed and all was read; a negative result also ends the
        // loop, as on an empty pipe that is still open for writing.
        if (n <= 0)
            break;
        length += n;
    }
    return length == MaxSecretText ? secret.left(length) : QByteArray();
}

} // namespace

QString Folder()
{
    return KVPlatform::runtimeSubFolder(QStringLiteral("handover"));
}

QString Create(const QString& operatorCode, QByteArray& secret, QString* error)
{
    // Cleared first and set only once the file is complete, so a failed call leaves no secret
    // behind.
    secret.clear();
    const QString folder = Folder();
    if (folder.isEmpty() || operatorCode.isEmpty()) {
        fail(error, QStringLiteral("The operator hand-over cannot be made."));
        return {};
    }
    const QByteArray newSecret = randomHex(SecretBytes).toLatin1();
    QString text = WriteParamValue(QString(), QStringLiteral("CZY_DM"), operatorCode);
    text = WriteParamValue(text, QStringLiteral("Digest"), digestOf(newSecret));
    text = WriteParamValue(text, QStringLiteral("Time"),
                           QString::number(Services::Clock().nowUtc().toMSecsSinceEpoch()));
    const QByteArray bytes = text.toUtf8();
    // 16 bytes give exactly the 32 digits that isHandOverName asks for.
    const QString name = NamePrefix + randomHex(16);
    const QByteArray path = QFile::encodeName(folder + name);
    // O_EXCL makes the call fail when the name exists, so an existing file is never reused or
    // overwritten.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(error, QStringLiteral("The operator hand-over cannot be made."));
        return {};
    }
    // The umask can take bits away from the mode given to open, while Consume demands exactly
    // 0600, so the mode is set again. A short write counts as a failure.
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        fail(error, QStringLiteral("The operator hand-over cannot be written."));
        return {};
    }
    secret = newSecret;
    return name;
}

bool StartDetachedWithSecret(QProcess& process, const QByteArray& secret)
{
    int ends[2] = {-1, -1};
    // The pipe is made last, so this early return has no descriptor to close.
    if (secret.isEmpty() || secret.size() > MaxSecretText || ::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // The secret is written before the start and the write end closed, so the reader meets the end
    // of the data right after it.
    const bool written =
        ::write(ends[1], secret.constData(), size_t(secret.size())) == secret.size();
    ::close(ends[1]);
    QProcessEnvironment environment = process.processEnvironment();
    // An empty environment means that the child inherits this process's own. Inserting one
    // variable would replace that whole set, so it is copied in first.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(SecretDescriptorVariable), QString::number(ends[0]));
    process.setProcessEnvironment(environment);
    // Open to children only during this start (a detached start runs no hook in the child).
    const bool started = written && ::fcntl(ends[0], F_SETFD, 0) == 0 && process.startDetached();
    ::close(ends[0]);
    return started;
}

void ReceiveInheritedSecret()
{
    const QByteArray named = qgetenv(SecretDescriptorVariable);
    if (named.isEmpty())
        return;
    // Removed before the value is checked, so that a malformed one does not stay behind either.
    qunsetenv(SecretDescriptorVariable);
    bool numeric = false;
    const int fd = named.toInt(&numeric);
    // "7" goes on to the pipe test; "x", or a standard stream such as "2", is left alone.
    if (!numeric || fd <= STDERR_FILENO)
        return;
    // Only a pipe is read and closed: a number that names another descriptor leaves it alone.
    if (!isPipe(fd))
        return;
    const QByteArray secret = readSecret(fd);
    ::close(fd);
    QMutexLocker lock(&g_acceptedMutex);
    g_inheritedSecret = secret;
}

QByteArray TakeInheritedSecret()
{
    QMutexLocker lock(&g_acceptedMutex);
    // Taking and emptying happen under one lock, so two callers cannot both receive the secret.
    return std::exchange(g_inheritedSecret, QByteArray());
}

// The checks run from name to file, age, content and secret. handOver is emptied at the start and
// filled after the last check, so a refusal leaves it empty.
bool Consume(const QString& name, const QByteArray& secret, THandOver& handOver, QString* error)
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
    // Examines the open descriptor instead of the path, so the file that was checked is the one
    // that is read. The mask 07777 includes the set-id and sticky bits: mode 01600 is refused.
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
    // An age of 60000 ms passes and 60001 does not; a file dated 2000 ms ahead passes and 2001
    // does not. A Time that is no number converts to 0, hence the separate test.
    if (!numeric || age > qint64(MaxAgeSeconds) * 1000 || age < -FutureSlackMs)
        return fail(error, QStringLiteral("The operator hand-over has expired."));
    const QString code = ReadParamValue(text, QStringLiteral("CZY_DM"));
    const QString digest = ReadParamValue(text, QStringLiteral("Digest"));
    if (code.isEmpty() || digest.isEmpty())
        return fail(error, QStringLiteral("The operator hand-over is damaged."));
    // An empty text has a valid digest too, so a missing secret is refused before the comparison.
    if (secret.isEmpty() || digestOf(secret) != digest)
        return fail(error, QStringLiteral("The operator hand-over did not come from the process "
                                          "that started this one."));
    handOver.operatorCode = code;
    return true;
}

bool Accept(const QString& name, const QByteArray& secret, QString& operatorCode, QString* error)
{
    THandOver handOver;
    operatorCode.clear();
    if (!Consume(name, secret, handOver, error))
        return false;
    // Locked only after the file work is done; a later acceptance replaces an earlier one.
    QMutexLocker lock(&g_acceptedMutex);
    g_acceptedOperator = handOver.operatorCode;
    operatorCode = handOver.operatorCode;
    return true;
}

bool ClaimIgnoreLogin(const QString& operatorCode)
{
    QMutexLocker lock(&g_acceptedMutex);
    // The empty code is refused first because it would equal an empty g_acceptedOperator. Another
    // operator's code leaves the acceptance pending.
    if (operatorCode.isEmpty() || g_acceptedOperator != operatorCode)
        return false;
    g_acceptedOperator.clear();
    return true;
}

} // namespace KVRuntime::HandOver
