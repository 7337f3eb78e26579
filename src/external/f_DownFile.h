// Downloads one address into a file with resume: the size is asked first, the bytes go into
// "<target>.downbak" while "<target>.downbak.cfg" records how far they got, so that a broken
// download continues where it stopped; the finished file is renamed to the target. Progress
// goes to a callback in kilobytes and percent; the window that started it may cancel it.
#pragma once

#include "container/deploy/f_ISDownloadHelper.h"

#include <QString>

#include <functional>

class QFile;

namespace AppCentre {

// The proxy the caller configured; kind "0" HTTP, "1" SOCKS 4, "2" SOCKS 5, else none.
struct TProxyInfo
{
    bool useProxy = false;
    QString proxyKind;
    QString host;
    int port = 0;
    bool needsAuthentication = false;
    QString user;
    QString password;
};

// The client's proxy for the caller's settings; ProxyType::None when none applies.
KVHttp::Proxy ToHttpProxy(const TProxyInfo& info);

// Window object, progress text ("1,234.5/2,048 KB") and percent.
using TProgressCallback = std::function<void(void* window, const QString& text, int percent)>;

// The progress file: range start, range end and bytes written, little-endian 64-bit integers.
struct TDownProgress
{
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    qint64 written = 0;
};
inline constexpr qint64 ProgressFileSize = 24;
[[nodiscard]] bool WriteProgressFile(const QString& file, const TDownProgress& progress);
// False for a missing file or one of another size.
[[nodiscard]] bool ReadProgressFile(const QString& file, TDownProgress& progress);

// "###,###.##" of bytes / 1024 for done and total, joined as done + "/" + total + " KB".
QString ProgressText(qint64 done, qint64 total);
// The integer part of done / total * 100; 0 for an unknown total.
int ProgressPercent(qint64 done, qint64 total);

class TDownFile
{
public:
    TDownFile(const QString& url, const QString& targetFile, const TProxyInfo& proxy, bool resume);
    TDownFile(const TDownFile&) = delete;
    TDownFile& operator=(const TDownFile&) = delete;

    [[nodiscard]] bool Run();
    // Thread-safe: stops the transfer in progress; the partial files stay for a resume. A
    // download that fails otherwise leaves nothing behind, unless resuming was asked and what is
    // kept lies within the announced size.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    QString ErrorText() const { return m_errorText; }
    QString TempFile() const { return m_tempFile; }
    QString ProgressFile() const { return m_progressFile; }
    qint64 TotalSize() const { return m_totalSize; }
    // The last request continued the bytes kept from an earlier one.
    bool Resumed() const { return m_resumed; }

    TProgressCallback OnProgress;
    void* Window = nullptr;

private:
    [[nodiscard]] bool openTempFile(QFile& file);
    [[nodiscard]] bool download();
    [[nodiscard]] bool transfer(QFile& file, qint64 position);
    // Removes the temporary file and its progress file.
    void dropPartialFiles();
    void progress(qint64 count);

    TISDownloadWarper m_warper;
    QString m_url;
    QString m_targetFile;
    QString m_tempFile;
    QString m_progressFile;
    QString m_errorText;
    bool m_resume;
    bool m_resumed = false;
    bool m_cancelled = false;
    qint64 m_totalSize = 0;
    qint64 m_alreadyWritten = 0; // bytes kept in the temporary file when the download started
    qint64 m_rangeStart = 0;
    qint64 m_rangeEnd = 0;
};

// Creates the target's folder, runs one download (one at a time per process) and copies its
// error text on failure.
[[nodiscard]] bool DownloadFile(const QString& url, const QString& targetFile,
                                const TProxyInfo& proxy, bool resume,
                                const TProgressCallback& progress, void* window,
                                QString& errorText);
// Cancels the download in progress, if any.
void CancelDownload();

} // namespace AppCentre
