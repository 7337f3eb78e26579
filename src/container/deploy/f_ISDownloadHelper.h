// The downloader of installer packages: a process-wide object that fetches a queue of files
// one after the other (each from the first of its addresses that answers) on a worker thread,
// while the calling thread keeps its event loop turning, and keeps a headless progress model
// (texts and counters) for the caller. Certificates are always verified (KVHttpClient).
#pragma once

#include "platform/KVHttpClient.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QFileDevice;
class QIODevice;

struct TDLFile
{
    QStringList Urls;
    QString LocalPath;
    qint64 Size = 0; // bytes; 0 = not known yet
    bool SizeUnknown = false;
};

// The downloader's own texts, by number; an unknown number gives an empty text.
class TITDStrings
{
public:
    TITDStrings();
    QString GetString(int id) const { return m_texts.value(id); }

    // "1 时, 2 分" and the like; "未知" for a negative or impossible duration.
    QString FormatDuration(double days) const;
    // The amount and its unit: "1023" "B", "1" "KB", "1.00" "MB", ...
    void FormatByteSize(qint64 bytes, QString& amount, QString& unit) const;
    // "%1 %2 of %3 %4" for received of size; "%1 %2 of 未知" when the size is smaller.
    QString TransferredOf(qint64 done, qint64 total) const;

private:
    QHash<int, QString> m_texts;
};

// Replaces "%1" to "%n" by the arguments, every occurrence, the highest number first.
QString FormatPlaceholders(QString pattern, const QStringList& args);
// The reason of a request that ended with this HTTP status.
QString HttpStatusText(int status);
// The reason of a request that failed below HTTP: "<message>[<code>]" with the code of the
// failure in the numbering of the portal's earlier transport (12029 refused, 12002 timed out).
QString TransportErrorText(KVHttp::Error error, const QString& clientText);

// The proxy configured for the current user (the environment's https_proxy or http_proxy),
// with the hosts that bypass it (no_proxy). 0 when found or none is set.
int GetProxyInfo(const QString& url, QString& proxy, QString& bypass, bool& autoDetected);
// Splits "host:port/..." into host and port ("80" without a port); false for an empty text.
bool GetProxyHostPort(const QString& proxy, QString& host, QString& port);

struct TDownloadModelProgress
{
    qint64 Position = 0;
    qint64 Max = 0;
};

struct TDownloadModelLabel
{
    QString Caption;
    QString Text;
};

// What a progress window would show; no window is bound to it in the portal.
struct TDownloadUIModel
{
    QString Caption;
    QString TotalText;
    TDownloadModelProgress FileProgress;
    TDownloadModelProgress TotalProgress;
    TDownloadModelLabel CurrentFile, File, Speed, Status, Elapsed, Remaining;

    // The status value; its caption shows the same text.
    void SetStatus(const QString& text)
    {
        Status.Text = text;
        Status.Caption = text;
    }
};

// One HTTP request at a time, run on a worker thread; the caller's thread waits in its event
// loop and receives the progress reports there.
class TISDownloadWarper
{
public:
    enum Kind : int { Start = 0, Data = 1, Done = 2, Failed = 3 };
    // kind, bytes received, the file, the content length (0 unknown); false stops the transfer.
    using ProgressFn = std::function<bool(int, qint64, TDLFile*, qint64)>;

    TISDownloadWarper();

    // The content length answered to a HEAD request.
    [[nodiscard]] bool GetFileSize(const QString& url, qint64& size);
    // GETs url into the stream (from its start); ErrorText after false. Nothing is written past
    // the file's announced size (its Size), or past the download ceiling when none is known.
    [[nodiscard]] bool Download(const QString& url, QIODevice& stream, TDLFile& file);
    // GETs url from byte `from` on (0 < from < total). A 206 answer whose Content-Range starts
    // at `from` and ends at total - 1 of total is written at position `from`; a 200 answer,
    // from a server that ignores ranges, is the whole file and replaces the stream's content.
    // Any other answer writes nothing; RangeMismatch tells a 206 of another range. Nothing is
    // written past `total`.
    [[nodiscard]] bool DownloadFrom(const QString& url, QFileDevice& stream, TDLFile& file,
                                    qint64 from, qint64 total);

    // The application is closing: the transfer in progress stops and none starts.
    void RequestQuit();
    bool Quitting() const { return m_quitting.load(); }

    qint64 Received = 0;
    QString UserAgent;
    int Timeout = 10000;
    QString ErrorText;
    bool RangeMismatch = false;
    // The last request was stopped because its body went past the end the file may reach.
    bool SizeExceeded = false;
    // Where the current answer's body starts in the stream, once its headers are in.
    std::atomic<qint64> BodyOffset{0};
    QString Proxy; // "host:port", or empty for none; ignored when ProxyInfo names one
    KVHttp::Proxy ProxyInfo;
    ProgressFn OnProgress;

private:
    // What a ranged request adds: its header and the check of the answer before its body.
    struct RangeRequest
    {
        QByteArray header;
        KVHttp::BodyStart bodyStart;
        int refusedStatus = 0; // set by bodyStart when it refused the answer
    };
    // Runs the request on a worker; the final counts and the outcome come back here. A body
    // that would take the sink past position `sinkEnd` stops the transfer (SizeExceeded).
    bool run(KVHttp::Method method, const QString& url, QIODevice* sink, TDLFile* file,
             qint64& contentLength, qint64 sinkEnd = 0, RangeRequest* range = nullptr);
    void report(int kind, TDLFile* file, qint64 total);

    std::atomic<bool> m_quitting{false};
    std::atomic<KVHttpClient*> m_client{nullptr};
};

class TISDownloadHelper
{
public:
    enum Result : int { Finished = 0, Quit = 1, Failed = 3 };

    TISDownloadHelper();
    TISDownloadHelper(const TISDownloadHelper&) = delete;
    TISDownloadHelper& operator=(const TISDownloadHelper&) = delete;

    TDownloadUIModel* EnsureUIModel();
    TDownloadUIModel* Model() const { return m_model.get(); }
    void AddFile(const QString& url, const QString& localPath, qint64 size);
    // Forgets the files still queued (a new deployment starts from an empty queue).
    void ClearFiles() { m_files.clear(); }
    const std::vector<std::unique_ptr<TDLFile>>& Files() const { return m_files; }
    // Fetches every queued file; finished files leave the queue, on failure the rest stay and
    // the file that failed is removed.
    [[nodiscard]] int DownloadFiles();

    TISDownloadWarper& Warper() { return m_warper; }
    const TITDStrings& Strings() const { return m_strings; }
    // The caller's progress event (kind as TISDownloadWarper::Kind); raised only with a model.
    std::function<void(int)> OnProgress;

private:
    // The failure texts of the model and the failure report; answers code.
    int failRun(int code);
    void queryFileSizes();
    void downloadFile(TDLFile& file);
    bool onWarperProgress(int kind, qint64 received, TDLFile* file, qint64 total);
    void updateTotals(qint64 received);
    qint64 remainingBytes() const;

    TISDownloadWarper m_warper;
    TITDStrings m_strings;
    std::vector<std::unique_ptr<TDLFile>> m_files;
    std::unique_ptr<TDownloadUIModel> m_model;
    qint64 m_startMs = 0;
    qint64 m_fileStartMs = 0;
    qint64 m_lastUpdateMs = 0;
    qint64 m_doneBytes = 0;
    bool m_totalUnknown = false;
};

// The process-wide downloader, created on first use.
// Trusts, besides the system's, the certificate authorities of the file the system setting
// "SysCofig"/"TrustedCAFile" names (relative to the installation), for every https request of
// the process: a company's own app centre, or a test server, signed by a private authority.
// The machine's trust store stays as it is.
void ApplyTrustedCASetting();

TISDownloadHelper* GetDownloadHelper();
void FreeDownloadHelper();
