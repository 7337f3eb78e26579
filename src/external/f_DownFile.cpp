/*
 * Fetches one URL into a temporary file beside the target and moves it into place once its size
 * matches the announced one. DownloadFile creates the folder, registers a TDownFile as the current
 * download and calls Run, which asks for the size and then goes through download, openTempFile and
 * transfer. While data arrives, m_warper calls back into progress, which records the position on
 * disk and informs the caller. CancelDownload reaches the running object through g_current,
 * guarded by g_currentMutex. A later run with resume set continues from the temporary file and its
 * record.
 */
#include "external/f_DownFile.h"

#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtEndian>

#include <cmath>

namespace AppCentre {
namespace {

QMutex g_currentMutex;
// Set while a CurrentDownload exists and accessed under g_currentMutex. There is one slot, so the
// code relies on downloads not overlapping.
TDownFile* g_current = nullptr;

// Makes the running download reachable for CancelDownload while it lives.
struct CurrentDownload
{
    explicit CurrentDownload(TDownFile* download)
    {
        // The lock covers the pointer change, not the whole download; otherwise CancelDownload
        // would block until the transfer had ended.
        QMutexLocker lock(&g_currentMutex);
        g_current = download;
    }
    ~CurrentDownload()
    {
        QMutexLocker lock(&g_currentMutex);
        g_current = nullptr;
    }
};

// Digits of a whole number with "," between groups of three; empty for 0, as "###" gives.
QString groupedDigits(qint64 value)
{
    if (value == 0)
        return QString();
    QString digits = QString::number(value);
    // Inserting from the right leaves the positions still to come valid: 1234567 becomes 1234,567
    // at 4 and then 1,234,567 at 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

// "###,###.##": thousands separators, at most two decimals, no needless zeros.
QString formatKilobytes(qint64 bytes)
{
    // Rounding to whole hundredths first lets integer arithmetic split the number: 1264128 bytes
    // are 1234.5 KB, so 123450, which gives "1,234" and a fraction of 50, shown as ".5". For 512
    // bytes the whole part is 0 and stays empty, so the text is ".5".
    const auto hundredths = static_cast<qint64>(std::llround(double(bytes) / 1024.0 * 100.0));
    QString text = groupedDigits(hundredths / 100);
    const qint64 fraction = hundredths % 100;
    if (fraction != 0) {
        // Padding to two digits keeps 5 hundredths as ".05". As 0 is excluded above, at most one
        // trailing zero has to go.
        QString decimals = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (decimals.endsWith(u'0'))
            decimals.chop(1);
        text += u'.' + decimals;
    }
    return text;
}

} // namespace

KVHttp::Proxy ToHttpProxy(const TProxyInfo& info)
{
    KVHttp::Proxy proxy;
    // Each early return hands back an untouched default proxy, because host, port and credentials
    // are filled in after the kind has been recognised.
    if (!info.useProxy || info.host.trimmed().isEmpty())
        return proxy;
    if (info.proxyKind == u"0")
        proxy.type = KVHttp::ProxyType::Http;
    else if (info.proxyKind == u"1")
        proxy.type = KVHttp::ProxyType::Socks4;
    else if (info.proxyKind == u"2")
        proxy.type = KVHttp::ProxyType::Socks5;
    else
        return proxy;
    proxy.host = info.host.trimmed();
    proxy.port = info.port;
    if (info.needsAuthentication) {
        proxy.user = info.user;
        proxy.password = info.password;
    }
    return proxy;
}

bool WriteProgressFile(const QString& file, const TDownProgress& progress)
{
    // The fields lie at offsets 0, 8 and 16, as ReadProgressFile expects. A changed layout needs a
    // new ProgressFileSize, or records already on disk would be read with the wrong meaning.
    QByteArray bytes(ProgressFileSize, '\0');
    qToLittleEndian<qint64>(progress.rangeStart, bytes.data());
    qToLittleEndian<qint64>(progress.rangeEnd, bytes.data() + 8);
    qToLittleEndian<qint64>(progress.written, bytes.data() + 16);
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(bytes) == ProgressFileSize;
}

bool ReadProgressFile(const QString& file, TDownProgress& progress)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() != ProgressFileSize)
        return false;
    const QByteArray bytes = in.readAll();
    // A read that fails midway returns fewer bytes than size() promised, and the conversions below
    // would then run past the array. The caller's progress stays unchanged on every false return.
    if (bytes.size() != ProgressFileSize)
        return false;
    progress.rangeStart = qFromLittleEndian<qint64>(bytes.constData());
    progress.rangeEnd = qFromLittleEndian<qint64>(bytes.constData() + 8);
    progress.written = qFromLittleEndian<qint64>(bytes.constData() + 16);
    return true;
}

QString ProgressText(qint64 done, qint64 total)
{
    return formatKilobytes(done) + u'/' + formatKilobytes(total) + QStringLiteral(" KB");
}

int ProgressPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    // The cast cuts off the fraction: 1023 of 2048 bytes show as 49, not 50.
    return static_cast<int>(double(done) / double(total) * 100.0);
}

TDownFile::TDownFile(const QString& url, const QString& targetFile, const TProxyInfo& proxy,
                     bool resume)
    : m_url(url.trimmed()), m_targetFile(targetFile.trimmed()), m_resume(resume)
{
    if (!m_targetFile.isEmpty())
        m_tempFile = m_targetFile + QStringLiteral(".downbak");
    m_progressFile = m_tempFile + QStringLiteral(".cfg");
    m_warper.Timeout = 60000;
    m_warper.ProxyInfo = ToHttpProxy(proxy);
    // The callback captures this, so the object must not be copied or moved; the deleted copy
    // operations see to that. Its answer turns false once Cancel has run.
    m_warper.OnProgress = [this](int kind, qint64 received, TDLFile*, qint64) {
        if (kind == TISDownloadWarper::Data)
            progress(received);
        return !m_cancelled;
    };
}

void TDownFile::Cancel()
{
    m_cancelled = true;
    m_warper.RequestQuit();
}

bool TDownFile::Run()
{
    m_cancelled = false;
    qint64 size = 0;
    if (!m_warper.GetFileSize(m_url, size)) {
        m_errorText = QStringLiteral("获取文件大小时出现异常。");
        // The person reads the short text; why it failed (a refused certificate, a closed
        // port) is for whoever reads the log.
        KVRuntime::WriteLog(m_errorText + QStringLiteral("[%1] %2").arg(m_url, m_warper.ErrorText));
        KVRuntime::InfoMsgBox(QStringLiteral("无法下载此文件！"));
        return false;
    }
    m_totalSize = size;
    m_rangeStart = 0;
    m_rangeEnd = m_totalSize;
    if (!download())
        return false;
    // QFile::rename does not replace an existing file, so the old target goes first. This happens
    // after download() has confirmed the size, so a failed transfer leaves the previous target
    // alone.
    QFile::remove(m_targetFile);
    if (!QFile::rename(m_tempFile, m_targetFile)) {
        m_errorText = QStringLiteral("无法保存下载的文件[%1]。").arg(m_targetFile);
        return false;
    }
    // Removed last: if the rename fails, the temporary file and its record are both still there
    // for a resume.
    QFile::remove(m_progressFile);
    return true;
}

bool TDownFile::openTempFile(QFile& file)
{
    file.setFileName(m_tempFile);
    TDownProgress recorded;
    // The record is trusted only when its rangeEnd equals the size the server announces now; a
    // changed size means the kept bytes may belong to another file.
    const bool haveEarlier = m_resume && QFileInfo::exists(m_tempFile) &&
                             ReadProgressFile(m_progressFile, recorded) &&
                             recorded.rangeEnd == m_totalSize;
    if (!haveEarlier) {
        // Files of another size, of another layout or without their partner start again.
        QFile::remove(m_tempFile);
        QFile::remove(m_progressFile);
        m_alreadyWritten = 0;
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    // Only bytes that reached the file count, whatever the record says.
    m_alreadyWritten = std::clamp<qint64>(recorded.written, 0, QFileInfo(m_tempFile).size());
    // ReadWrite without Truncate keeps the earlier bytes. Unbuffered means QFile holds nothing
    // back in a buffer of its own.
    return file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool TDownFile::download()
{
    QFile file;
    if (!openTempFile(file)) {
        m_errorText = QStringLiteral("创建本地文件句柄出现异常。");
        KVRuntime::InfoMsgBox(QStringLiteral("无法下载此文件!!"));
        return false;
    }
    // The last byte kept is fetched again, as before: a resume never starts past the data.
    const qint64 position = m_alreadyWritten >= 2 ? m_alreadyWritten - 1 : 0;
    // With 3000 bytes kept the position is 2999; with 0 or 1 it is 0, a fresh start.
    bool ok = transfer(file, position);
    // A partial answer for other bytes than asked: the earlier part is dropped.
    if (ok && m_warper.RangeMismatch)
        ok = transfer(file, 0);
    // Closed before the size is read and before the files may be removed or renamed, which Windows
    // can refuse for an open file.
    file.close();
    if (ok && QFileInfo(m_tempFile).size() != m_totalSize) {
        m_errorText = QStringLiteral("下载的文件不完整[%1/%2]。")
                          .arg(QFileInfo(m_tempFile).size())
                          .arg(m_totalSize);
        ok = false;
    }
    if (!ok && (m_warper.SizeExceeded || !m_resume))
        dropPartialFiles();
    return ok;
}

void TDownFile::dropPartialFiles()
{
    // Kept only for a resume, and only while they hold no more than the announced size.
    QFile::remove(m_tempFile);
    QFile::remove(m_progressFile);
}

bool TDownFile::transfer(QFile& file, qint64 position)
{
    m_resumed = false;
    m_rangeStart = m_resume ? position : 0;
    m_rangeEnd = m_totalSize;
    // More was kept than the file should hold, such as 1500 bytes for a size of 1000 (position
    // 1499), so everything is fetched again.
    if (m_rangeEnd < m_rangeStart)
        m_rangeStart = 0;
    // Holds for a size of 0, and for 1001 bytes kept of 1000, where position 1000 equals the end
    // and resize cuts the extra byte.
    if (m_rangeStart == m_rangeEnd) {
        // Nothing to ask for: an empty file, or every byte is there.
        return file.resize(m_totalSize);
    }
    TDLFile entry;
    entry.Urls = {m_url};
    entry.LocalPath = m_tempFile;
    entry.Size = m_totalSize;
    bool ok = false;
    if (m_rangeStart > 0) {
        ok = m_warper.DownloadFrom(m_url, file, entry, m_rangeStart, m_totalSize);
        // A server may answer a range request with the whole file; the body then starts at 0 and
        // nothing was resumed.
        m_resumed = ok && m_warper.BodyOffset.load() > 0;
    } else {
        ok = file.resize(0) && m_warper.Download(m_url, file, entry);
    }
    if (ok)
        return true;
    // Reported as success so that download() sees the flag and calls again with position 0, which
    // takes the branch that empties the file first.
    if (m_warper.RangeMismatch)
        return true; // the caller starts again from 0
    // After a cancel no text is set here, so a stop the user asked for is not described as an
    // unknown error.
    if (m_warper.SizeExceeded)
        m_errorText =
            QStringLiteral("下载的文件不完整[服务器发送的数据超过%1字节]。").arg(m_totalSize);
    else if (!m_cancelled)
        m_errorText = QStringLiteral("未知异常[%1]").arg(m_warper.ErrorText);
    return false;
}

void TDownFile::progress(qint64 count)
{
    // The bytes before the current answer's body stay; a whole file starts from 0.
    const qint64 done = m_warper.BodyOffset.load() + count;
    (void)WriteProgressFile(m_progressFile, {m_rangeStart, m_rangeEnd, done});
    if (OnProgress)
        OnProgress(Window, ProgressText(done, m_totalSize), ProgressPercent(done, m_totalSize));
}

bool DownloadFile(const QString& url, const QString& targetFile, const TProxyInfo& proxy,
                  bool resume, const TProgressCallback& progress, void* window, QString& errorText)
{
    const QString folder = QFileInfo(targetFile.trimmed()).absolutePath();
    if (!QDir().mkpath(folder)) {
        errorText = QStringLiteral("创建本地保存文件目录失败。");
        return false;
    }
    TDownFile download(url, targetFile, proxy, resume);
    download.OnProgress = progress;
    download.Window = window;
    // Declared after download and therefore destroyed before it, so g_current is cleared while the
    // object still exists.
    CurrentDownload current(&download);
    const bool ok = download.Run();
    if (!ok)
        errorText = download.ErrorText();
    return ok;
}

void CancelDownload()
{
    // Held during Cancel(): the destructor of CurrentDownload needs the same lock, so the download
    // cannot be destroyed in the middle of the call.
    QMutexLocker lock(&g_currentMutex);
    if (g_current)
        g_current->Cancel();
}

} // namespace AppCentre
