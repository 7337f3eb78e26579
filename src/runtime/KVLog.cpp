#include "runtime/KVLog.h"

#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "runtime/KVClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString monthlyFile(const QString& prefix)
{
    return KVRuntime::GetLogFolder() + prefix + u'_' +
           QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log");
}

// The log files stay open between lines: creating the folder, opening and closing the file for
// each line was a good part of a start's cost. Each line still goes down in one append write, so
// the lines of other processes writing the same file never mix with it, and a file that was
// removed or replaced since is opened anew.
class TLogFiles
{
public:
    void append(const QString& path, const QByteArray& line)
    {
        QMutexLocker lock(&m_mutex);
        const int fd = openFile(path);
        if (fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) < 0)
            forget(path); // written again through a fresh open next time
    }

private:
    struct OpenFile
    {
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };

    int openFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (const auto found = m_files.find(path); found != m_files.end()) {
            struct stat now
            {
            };
            if (::stat(name.constData(), &now) == 0 && now.st_dev == found->second.device &&
                now.st_ino == found->second.inode)
                return found->second.fd;
            forget(path);
        }
        // The three logs of one installation; files of other months or installations go.
        if (m_files.size() >= MaxOpenFiles)
            closeAll();
        QDir().mkpath(QFileInfo(path).path());
        OpenFile file;
        file.fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        struct stat opened
        {
        };
        if (file.fd < 0 || ::fstat(file.fd, &opened) != 0) {
            if (file.fd >= 0)
                ::close(file.fd);
            return -1;
        }
        file.device = opened.st_dev;
        file.inode = opened.st_ino;
        m_files.emplace(path, file);
        return file.fd;
    }

    void forget(const QString& path)
    {
        if (const auto found = m_files.find(path); found != m_files.end()) {
            ::close(found->second.fd);
            m_files.erase(found);
        }
    }

    void closeAll()
    {
        for (const auto& [path, file] : m_files)
            ::close(file.fd);
        m_files.clear();
    }

    static constexpr size_t MaxOpenFiles = 4;
    QMutex m_mutex;
    std::map<QString, OpenFile> m_files;
};

// Never destroyed: objects destroyed at the end of the process still log; the files close
// with it.
TLogFiles& logFiles()
{
    static auto* files = new TLogFiles;
    return *files;
}

// A line longer than this keeps its beginning: values that come from outside (requests of other
// programs, server answers) cannot grow a log by more than this a line.
constexpr qsizetype MaxLineChars = 16 * 1024;

QString boundedLine(const QString& text)
{
    if (text.size() <= MaxLineChars)
        return text;
    qsizetype keep = MaxLineChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("…[%1 characters more, cut]").arg(text.size() - keep);
}

// Lines written while a request of another process is answered: any program of the user can
// ask for them, so they share a budget, refilled at a steady rate up to a burst and spent
// for good once the total is reached. Lines beyond it are left out; one line says so, at most
// once in NoticeIntervalSeconds. Time is the runtime's one clock, as for every other countdown.
class TOutsideLogBudget
{
public:
    static constexpr qint64 BytesPerSecond = 16 * 1024;
    static constexpr qint64 BurstBytes = 64 * 1024;
    static constexpr qint64 TotalBytes = 4 * 1024 * 1024;
    static constexpr int NoticeIntervalSeconds = 10;

    enum class Verdict { Write, DropWithNotice, Drop };

    Verdict admit(qint64 bytes)
    {
        QMutexLocker lock(&m_mutex);
        const qint64 now = KVRuntime::Services::Clock().monotonicMs();
        const qint64 elapsedMs = now - m_refilled;
        if (elapsedMs > 0) {
            m_tokens = std::min(BurstBytes, m_tokens + elapsedMs * BytesPerSecond / 1000);
            m_refilled = now;
        }
        if (m_total + bytes <= TotalBytes && m_tokens >= bytes) {
            m_tokens -= bytes;
            m_total += bytes;
            return Verdict::Write;
        }
        if (m_noticed && now - m_lastNotice < NoticeIntervalSeconds * 1000)
            return Verdict::Drop;
        m_noticed = true;
        m_lastNotice = now;
        return Verdict::DropWithNotice;
    }

private:
    QMutex m_mutex;
    qint64 m_refilled = KVRuntime::Services::Clock().monotonicMs();
    qint64 m_lastNotice = 0;
    bool m_noticed = false;
    qint64 m_tokens = BurstBytes;
    qint64 m_total = 0;
};

TOutsideLogBudget& outsideLogBudget()
{
    static auto* budget = new TOutsideLogBudget;
    return *budget;
}

// Appends one line; a log that cannot be written is silently skipped, logging never fails.
void appendLine(const QString& file, const QString& text)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
    QByteArray line = (stamp + boundedLine(text) + QStringLiteral("\r\n")).toUtf8();
    if (KVWin::handlingOtherProcessMessage()) {
        switch (outsideLogBudget().admit(line.size())) {
        case TOutsideLogBudget::Verdict::Write:
            break;
        case TOutsideLogBudget::Verdict::DropWithNotice:
            line =
                (stamp + QStringLiteral("其他程序的请求写入日志过多，其后的行已略去（每秒至多 %1 "
                                        "字节，共至多 %2 字节；此提示每 %3 秒至多一次）。\r\n")
                             .arg(TOutsideLogBudget::BytesPerSecond)
                             .arg(TOutsideLogBudget::TotalBytes)
                             .arg(TOutsideLogBudget::NoticeIntervalSeconds))
                    .toUtf8();
            break;
        case TOutsideLogBudget::Verdict::Drop:
            return;
        }
    }
    logFiles().append(file, line);
}

// The window sockets report the connections they refuse in the framework log.
const bool g_routerLogSet = [] {
    KVWin::setRouterLog([](const QString& line) { KVRuntime::WriteLog(line); });
    return true;
}();

const char* levelName(KVRuntime::LogLevel level)
{
    switch (level) {
    case KVRuntime::LogLevel::Debug:
        return "DEBUG";
    case KVRuntime::LogLevel::Info:
        return "INFO";
    case KVRuntime::LogLevel::Warn:
        return "WARN";
    case KVRuntime::LogLevel::Error:
        return "ERROR";
    case KVRuntime::LogLevel::Fatal:
        return "FATAL";
    }
    return "INFO";
}

} // namespace

namespace KVRuntime {

QString GetLogFolder()
{
    return KVPaths::installRoot() + QStringLiteral("Log/");
}

QString DebugLogFile()
{
    return monthlyFile(QStringLiteral("Debug"));
}
QString FrameworkLogFile()
{
    return monthlyFile(QStringLiteral("KVLog"));
}
QString DBLogFile()
{
    return monthlyFile(QStringLiteral("DB"));
}

void WriteDebugLog(const QString& text)
{
    appendLine(DebugLogFile(), text);
}

void WriteLog(const QString& text)
{
    appendLine(FrameworkLogFile(), text);
}

void Log(LogLevel level, const QString& kind, const QString& text)
{
    appendLine(FrameworkLogFile(),
               QStringLiteral("[%1] [%2] %3").arg(QLatin1String(levelName(level)), kind, text));
}

void WriteDBDebugLog(const QString& connectionName, const QString& text)
{
    appendLine(DBLogFile(), QStringLiteral("[%1] %2").arg(connectionName, text));
}

} // namespace KVRuntime
