/*
 * Fetches a queue of files over HTTP, one after the other, and keeps the texts and figures of a
 * progress display current. AddFile fills the queue and DownloadFiles works it off: with a display
 * model it first asks for missing sizes, then tries the addresses of each file in turn until one
 * delivers. Every request goes through TISDownloadWarper::run, which sends on a worker thread
 * while the calling thread runs an event loop, so reports and a quit request are handled during
 * the transfer. Reports come back to onWarperProgress, whose false answer stops the transfer.
 * Failures travel as EErrorcode up to DownloadFiles, which turns them into its return code, with
 * the reason left in the warper's ErrorText. EnsureUIModel has to come before DownloadFiles if a
 * display is wanted.
 */
#include "container/deploy/f_ISDownloadHelper.h"

#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <optional>
#include <thread>

namespace {

// A run that must end: 1 the application is quitting, 3 it failed.
struct EErrorcode
{
    int Code;
};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The one slot of the process, built at first use; it is returned by reference so that
// GetDownloadHelper can fill it and FreeDownloadHelper can empty it.
std::unique_ptr<TISDownloadHelper>& processDownloader()
{
    static std::unique_ptr<TISDownloadHelper> helper;
    return helper;
}

} // namespace

// ---- Texts ----

TITDStrings::TITDStrings()
{
    // The ids are fixed by their users: 105 carries a "%s" that onWarperProgress replaces, 458 to
    // 460 carry numbered places for FormatPlaceholders, and 450 to 457 must stay in pairs because
    // FormatDuration picks the odd id for plurals, even though both texts of a pair are equal
    // here.
    m_texts = {
        {100, QStringLiteral("获取文件信息...")},
        {101, QStringLiteral("开始下载...")},
        {103, QStringLiteral("下载完成！")},
        {104, QStringLiteral("下载失败")},
        {105, QStringLiteral("正在下载 (%s)...")},
        {300, QStringLiteral("文件:")},
        {301, QStringLiteral("速度:")},
        {302, QStringLiteral("状态:")},
        {303, QStringLiteral("已用时间:")},
        {304, QStringLiteral("剩余时间:")},
        {305, QStringLiteral("当前文件:")},
        {400, QStringLiteral("未知")},
        {450, QStringLiteral("秒")},
        {451, QStringLiteral("秒")},
        {452, QStringLiteral("分")},
        {453, QStringLiteral("分")},
        {454, QStringLiteral("时")},
        {455, QStringLiteral("时")},
        {456, QStringLiteral("天")},
        {457, QStringLiteral("天")},
        {458, QStringLiteral("%1 %2/s")},
        {459, QStringLiteral("%1 %2 of %3 %4")},
        {460, QStringLiteral("%1 %2 of 未知")},
        {470, QStringLiteral("B")},
        {471, QStringLiteral("KB")},
        {472, QStringLiteral("MB")},
        {473, QStringLiteral("GB")},
    };
}

// Shows the largest unit that is not zero and the one below it, dropping the rest: 3725 seconds
// (given as 3725 / 86400 days) split into 1 hour, 2 minutes and 5 seconds and read "1 时, 2 分".
QString TITDStrings::FormatDuration(double days) const
{
    // Rejects what llround could not turn into a qint64, such as infinity from a division, and
    // negative spans; they read as unknown.
    if (!std::isfinite(days) || days < 0 || days * 86400 > 9e15)
        return GetString(400);
    const auto seconds = static_cast<qint64>(std::llround(days * 86400));
    const qint64 d = seconds / 86400;
    const qint64 h = seconds / 3600 % 24;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    // Unit ids: singular at even ids from 450 (seconds) to 456 (days), plural one above.
    auto part = [this](qint64 value, int unitId) {
        return QString::number(value) + u' ' + GetString(value == 1 ? unitId : unitId + 1);
    };
    // A lower unit of zero is left out, so exactly two hours read "2 时".
    auto pair = [&](qint64 major, int majorUnit, qint64 minor, int minorUnit) {
        return minor > 0 ? part(major, majorUnit) + QStringLiteral(", ") + part(minor, minorUnit)
                         : part(major, majorUnit);
    };
    if (d > 0)
        return pair(d, 456, h, 454);
    if (h > 0)
        return pair(h, 454, m, 452);
    if (m > 0)
        return pair(m, 452, s, 450);
    return part(s, 450);
}

// Bytes and KB are whole numbers, KB cut off rather than rounded; MB and GB have two decimals.
// 1536 gives "1" KB and 1572864 gives "1.50" MB.
void TITDStrings::FormatByteSize(qint64 bytes, QString& amount, QString& unit) const
{
    if (bytes < 1024) {
        amount = QString::number(bytes);
        unit = GetString(470);
    } else if (bytes > 1073741823) {
        amount = QString::number(double(bytes) / double(1LL << 30), 'f', 2);
        unit = GetString(473);
    } else if (bytes > 1048575) {
        amount = QString::number(double(bytes) / double(1LL << 20), 'f', 2);
        unit = GetString(472);
    } else {
        amount = QString::number(bytes / 1024);
        unit = GetString(471);
    }
}

QString TITDStrings::TransferredOf(qint64 done, qint64 total) const
{
    QString doneAmount, doneUnit;
    FormatByteSize(done, doneAmount, doneUnit);
    // A total below the amount done counts as unknown; updateTotals passes -1 to get this form on
    // purpose.
    if (total < done)
        return FormatPlaceholders(GetString(460), {doneAmount, doneUnit});
    QString totalAmount, totalUnit;
    FormatByteSize(total, totalAmount, totalUnit);
    return FormatPlaceholders(GetString(459), {doneAmount, doneUnit, totalAmount, totalUnit});
}

QString FormatPlaceholders(QString pattern, const QStringList& args)
{
    // From the highest number down, so that "%1" does not eat the front of "%10". Text already put
    // in is searched again for the lower numbers, so arguments must not contain such places
    // themselves.
    for (qsizetype i = args.size(); i >= 1; --i)
        pattern.replace(u'%' + QString::number(i), args[i - 1]);
    return pattern;
}

QString HttpStatusText(int status)
{
    static const QHash<int, QString> texts = {
        {0, QStringLiteral("请求异常")},         {100, QStringLiteral("继续")},
        {200, QStringLiteral("成功")},           {201, QStringLiteral("已创建")},
        {202, QStringLiteral("已接受")},         {203, QStringLiteral("非授权信息")},
        {204, QStringLiteral("无内容")},         {207, QStringLiteral("多状态")},
        {300, QStringLiteral("多种选择")},       {301, QStringLiteral("永久移动")},
        {302, QStringLiteral("临时移动")},       {303, QStringLiteral("查看其他位置")},
        {304, QStringLiteral("未修改")},         {307, QStringLiteral("临时重定向")},
        {400, QStringLiteral("错误请求")},       {401, QStringLiteral("访问被拒绝")},
        {403, QStringLiteral("访问被拒绝")},     {404, QStringLiteral("未找到文件")},
        {405, QStringLiteral("请求方法被禁用")}, {406, QStringLiteral("不接受本次请求")},
        {407, QStringLiteral("需要验证代理")},   {500, QStringLiteral("服务器内部错误")},
        {503, QStringLiteral("服务不可用")},
    };
    // A status without a text keeps its number: 418 gives "HTTP错误[418]".
    const auto found = texts.constFind(status);
    return found != texts.cend() ? *found
                                 : QStringLiteral("HTTP错误[%1]").arg(QString::number(status));
}

// Builds "text[code]". A row of the table sets the code and may replace the client's text; an
// error without a row keeps the client's text and the default code.
QString TransportErrorText(KVHttp::Error error, const QString& clientText)
{
    struct Row
    {
        KVHttp::Error error;
        int code;
        const char* text; // nullptr: the client's own explanation
    };
    static const Row rows[] = {
        {KVHttp::Error::ConnectFailed, 12029, "无法连接"},
        {KVHttp::Error::Timeout, 12002, "连接超时"},
        {KVHttp::Error::Tls, 12175, nullptr},
        {KVHttp::Error::Cancelled, 12017, nullptr},
        {KVHttp::Error::ProxyRefused, 12180, nullptr},
        {KVHttp::Error::BodyTooLarge, 12152, nullptr},
    };
    int code = 12030; // the connection ended abnormally
    QString text = clientText;
    for (const Row& row : rows) {
        if (row.error == error) {
            code = row.code;
            if (row.text)
                text = QString::fromUtf8(row.text);
        }
    }
    // With no text at all the code stands in for it as eight hex digits: 12030 gives
    // "00002EFE[12030]".
    if (text.isEmpty())
        text = QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%1[%2]").arg(text, QString::number(code));
}

// Reads the proxy from the environment, the variable for the address's scheme first and all_proxy
// when that is empty. The bypass list is handed back unapplied; run checks it with bypassesProxy.
// The result is 0 in every case, and autoDetected is false.
int GetProxyInfo(const QString& url, QString& proxy, QString& bypass, bool& autoDetected)
{
    autoDetected = false;
    const bool secure = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    auto env = [](const char* name) {
        QByteArray value = qgetenv(name);
        // The lower-case name wins; an empty variable counts as unset and lets the upper-case one
        // through.
        if (value.isEmpty())
            value = qgetenv(QByteArray(name).toUpper().constData());
        return QString::fromLocal8Bit(value).trimmed();
    };
    proxy = secure ? env("https_proxy") : env("http_proxy");
    if (proxy.isEmpty())
        proxy = env("all_proxy");
    // Only the authority is kept: "http://host:port/" names host:port.
    if (const qsizetype scheme = proxy.indexOf(QLatin1String("://")); scheme >= 0)
        proxy = proxy.mid(scheme + 3);
    bypass = env("no_proxy");
    return 0;
}

// Splits at the first colon and drops a path after the port: "host:3128/" gives "host" and "3128",
// and a name without a colon gets port 80. False, meaning no proxy, when the host part is empty.
bool GetProxyHostPort(const QString& proxy, QString& host, QString& port)
{
    host.clear();
    port.clear();
    if (proxy.isEmpty())
        return false;
    const qsizetype colon = proxy.indexOf(u':');
    if (colon < 0) {
        host = proxy;
        port = QStringLiteral("80");
    } else {
        host = proxy.left(colon);
        port = proxy.mid(colon + 1);
        port = port.left(port.indexOf(u'/') < 0 ? port.size() : port.indexOf(u'/'));
    }
    return !host.isEmpty();
}

// ---- One request ----

namespace {

// Whether a proxy from the environment applies to the address: loopback addresses and the
// hosts of no_proxy ("*" for all, a leading "." or a plain suffix for domains) bypass it.
bool bypassesProxy(const QString& url, const QString& bypass)
{
    const QString host = QUrl(url).host().toLower();
    if (host == u"localhost" || host.startsWith(QLatin1String("127.")) || host == u"::1")
        return true;
    for (QString item : bypass.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed().toLower();
        if (item == u"*")
            return true;
        if (item.startsWith(u'.'))
            item.remove(0, 1);
        // "example.com" and ".example.com" mean the same by now: the host itself and its
        // subdomains. The dot put before the item keeps "notexample.com" from matching, and the
        // test for empty drops an item that was just ".".
        if (!item.isEmpty() && (host == item || host.endsWith(u'.' + item)))
            return true;
    }
    return false;
}

// Passes a body on to its target until the target would grow past `end`; that write fails,
// which stops the transfer before a byte lands beyond it.
class BoundedSink : public QIODevice
{
public:
    BoundedSink(QIODevice& target, qint64 end) : m_target(target), m_end(end)
    {
        // Opened here because QIODevice refuses writes to a device that is not open.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool overflowed() const { return m_overflowed; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Measured from the target's position, not from a count of its own, so bytes kept from an
        // earlier attempt count too: with an end of 1000 and a start at 600, 400 more bytes pass.
        // A block that would cross the end is refused whole; one that just reaches it is written.
        if (m_target.pos() + size > m_end) {
            m_overflowed = true;
            return -1;
        }
        return m_target.write(data, size);
    }

private:
    QIODevice& m_target;
    qint64 m_end;
    bool m_overflowed = false;
};

} // namespace

TISDownloadWarper::TISDownloadWarper() = default;

// The flag goes up before the client is cancelled: a request that has not yet put its client into
// m_client still meets the flag, in run's opening check or in its progress callback.
void TISDownloadWarper::RequestQuit()
{
    m_quitting = true;
    if (KVHttpClient* client = m_client.load())
        client->cancel();
}

// The answer is dropped because start, end and failure cannot be stopped; the callback's answer
// counts for Data reports in run.
void TISDownloadWarper::report(int kind, TDLFile* file, qint64 total)
{
    if (OnProgress)
        (void)OnProgress(kind, Received, file, total);
}

// Sends one request and returns when it has ended. True means an accepted status without a
// transport error; otherwise ErrorText holds the reason and contentLength stays 0. The calling
// thread handles its events meanwhile, so its other code can run during this call, RequestQuit
// included.
bool TISDownloadWarper::run(KVHttp::Method method, const QString& url, QIODevice* sink,
                            TDLFile* file, qint64& contentLength, qint64 sinkEnd,
                            RangeRequest* range)
{
    contentLength = 0;
    SizeExceeded = false;
    if (Quitting()) {
        ErrorText = TransportErrorText(KVHttp::Error::Cancelled, QStringLiteral("操作已取消"));
        return false;
    }
    // Packages are code the suite installs: they come only over TLS.
    if (!KVHttp::isEncryptedOrLocal(url)) {
        ErrorText = QStringLiteral("下载地址未加密（须为 https）：%1").arg(url);
        return false;
    }
    KVHttpClient client;
    client.setConnectTimeout(Timeout);
    client.setReadTimeout(Timeout);
    client.setFollowRedirects(true);
    // The file's end bounds the body, whatever the answer announces or leaves out.
    client.setMaxBodyBytes(0);
    std::optional<BoundedSink> bounded;
    if (sink)
        bounded.emplace(*sink, sinkEnd);
    client.setBodySink(bounded ? &*bounded : nullptr);
    QString proxyText, bypass;
    bool detected = false;
    // The environment is asked when no Proxy text is set, and its bypass list affects the
    // environment's proxy alone. The order of preference is ProxyInfo, then Proxy, then the
    // environment.
    if (Proxy.isEmpty() && GetProxyInfo(url, proxyText, bypass, detected) == 0 &&
        bypassesProxy(url, bypass))
        proxyText.clear();
    QString host, port;
    if (ProxyInfo.type != KVHttp::ProxyType::None)
        client.setProxy(ProxyInfo);
    else if (GetProxyHostPort(Proxy.isEmpty() ? proxyText : Proxy, host, port))
        client.setProxy({KVHttp::ProxyType::Http, host, port.toInt(), {}, {}});

    // The worker's reports reach this thread through `context`, which is gone (and its
    // pending reports with it) when this call returns.
    QObject context;
    QEventLoop loop;
    std::atomic<bool> stop{false};
    // Starts at -1 so that a first report of 0 bytes still goes through; later calls with an
    // unchanged count are not queued again.
    qint64 lastReported = -1;
    client.setProgress([&](qint64 received, qint64 receiveTotal, qint64, qint64) {
        if (received != lastReported && file) {
            lastReported = received;
            QMetaObject::invokeMethod(
                &context,
                [this, &stop, file, received, receiveTotal] {
                    Received = received;
                    if (OnProgress && !OnProgress(Data, received, file, receiveTotal))
                        stop = true;
                },
                Qt::QueuedConnection);
        }
        // The receiver's answer is not waited for: it sets `stop` on the calling thread, and the
        // worker sees it at a later progress call, so some more data may arrive after a refusal.
        return !stop.load() && !Quitting();
    });
    KVHttp::Headers headers;
    if (!UserAgent.isEmpty())
        headers.append({"User-Agent", UserAgent.toUtf8()});
    if (range) {
        headers.append({"Range", range->header});
        client.setBodyStart(range->bodyStart);
    }

    KVHttp::Response response;
    // Published before the worker starts, so that RequestQuit can cancel from the first moment;
    // taken back after the join, because the client lives on this call's stack.
    m_client = &client;
    std::thread worker([&] {
        response = client.send(method, url, headers, {});
        // Posted to the event queue rather than called directly: a worker that ends before
        // loop.exec() begins would otherwise quit a loop that is not yet running, and the wait
        // would never end. It also lines up behind the progress reports already queued, so those
        // are delivered first.
        QMetaObject::invokeMethod(
            &context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The response is written by the worker; it may be read only after this join.
    worker.join();
    m_client = nullptr;

    // Asked before the client's own error, which would only tell that the sink failed, not that
    // the limit was passed.
    if (bounded && bounded->overflowed()) {
        SizeExceeded = true;
        ErrorText = TransportErrorText(
            KVHttp::Error::BodyTooLarge,
            QStringLiteral("服务器发送的数据超过了%1字节的上限，下载已停止").arg(sinkEnd));
        return false;
    }
    const int status = response.status;
    // 206 is a success only for a request that asked for a range; elsewhere it would pass off a
    // part as the whole file.
    const bool ok = response.error == KVHttp::Error::None &&
                    (status == 200 || status == 202 || status == 204 || (range && status == 206));
    // When bodyStart turned the answer down, the server's status explains more than the client's
    // error for the stopped transfer. If the file could not be positioned, no status was recorded
    // and the client's error is used below.
    if (range && range->refusedStatus != 0) {
        ErrorText = HttpStatusText(range->refusedStatus);
        return false;
    }
    if (!ok) {
        ErrorText = response.error != KVHttp::Error::None
                        ? TransportErrorText(response.error, response.errorText)
                        : HttpStatusText(status);
        return false;
    }
    // A missing header gives 0, which queryFileSizes treats as no answer.
    contentLength = response.header("Content-Length").toLongLong();
    return true;
}

bool TISDownloadWarper::GetFileSize(const QString& url, qint64& size)
{
    return run(KVHttp::Method::Head, url, nullptr, nullptr, size);
}

// Writes the whole body from the start of the stream. It moves to 0 but does not shorten the
// stream, so the caller must empty it first. file.Size goes into the limit on how much may be
// written.
bool TISDownloadWarper::Download(const QString& url, QIODevice& stream, TDLFile& file)
{
    Received = 0;
    BodyOffset = 0;
    RangeMismatch = false;
    report(Start, &file, 0);
    stream.seek(0);
    qint64 contentLength = 0;
    if (!run(KVHttp::Method::Get, url, &stream, &file, contentLength,
             KVRuntime::DownloadLimitBytes(file.Size))) {
        report(Failed, &file, 0);
        return false;
    }
    // The position tells what was really written; the announced length may be missing.
    Received = stream.pos();
    report(Done, &file, contentLength);
    return true;
}

namespace {

// "bytes <first>-<last>/<complete>" names exactly first..total - 1 of total.
bool contentRangeMatches(const QByteArray& value, qint64 first, qint64 total)
{
    // The match is exact: for first 600 and total 1000 just "bytes 600-999/1000" passes. A shorter
    // part, another total or "*" as the total is refused, since the joined file would be
    // incomplete or mixed from two versions.
    const QByteArray expected = "bytes " + QByteArray::number(first) + '-' +
                                QByteArray::number(total - 1) + '/' + QByteArray::number(total);
    return value.trimmed() == expected;
}

} // namespace

// Resumes a download whose first `from` bytes the stream already holds; total is the full size and
// also the bound for writing. The server may send the tail (206) or the whole file (200); other
// answers fail and leave the kept bytes as they are.
bool TISDownloadWarper::DownloadFrom(const QString& url, QFileDevice& stream, TDLFile& file,
                                     qint64 from, qint64 total)
{
    RangeMismatch = false;
    BodyOffset = from;
    Received = 0;
    report(Start, &file, 0);
    // Decided on the worker before the first body byte, so that nothing lands in the wrong
    // place: the tail goes after the bytes kept, a whole file replaces them.
    RangeRequest range;
    range.header = "bytes=" + QByteArray::number(from) + '-';
    // Runs on the worker and uses this call's locals by reference, which holds because run joins
    // the worker before it returns.
    range.bodyStart = [&](int status, const KVHttp::Headers& headers) {
        if (status == 206) {
            QByteArray contentRange;
            for (const auto& [name, value] : headers) {
                if (name.compare("Content-Range", Qt::CaseInsensitive) == 0)
                    contentRange = value;
            }
            if (!contentRangeMatches(contentRange, from, total)) {
                // Lets the caller tell a server that holds a different file from an ordinary
                // failure.
                RangeMismatch = true;
                range.refusedStatus = status;
                return false;
            }
            return stream.seek(from);
        }
        if (status == 200) {
            // The body now begins at the file's start, not at `from`. The old bytes must go and
            // the position must return to 0, because the sink both writes and measures its limit
            // from there.
            BodyOffset = 0;
            return stream.resize(0) && stream.seek(0);
        }
        range.refusedStatus = status;
        return false;
    };
    qint64 contentLength = 0;
    if (!run(KVHttp::Method::Get, url, &stream, &file, contentLength, total, &range)) {
        report(Failed, &file, 0);
        return false;
    }
    // Counts the kept bytes as well: 600 kept and 400 received give 1000.
    Received = stream.pos();
    report(Done, &file, contentLength);
    return true;
}

// ---- The downloader ----

TISDownloadHelper::TISDownloadHelper()
{
    m_warper.Timeout = 10000;
    m_warper.UserAgent.clear();
    // The callback holds this object's address, so the helper must stay where it was built;
    // GetDownloadHelper keeps it on the heap.
    m_warper.OnProgress = [this](int kind, qint64 received, TDLFile* file, qint64 total) {
        return onWarperProgress(kind, received, file, total);
    };
}

// Without a model a run makes no size requests and does not call the helper's OnProgress. The
// model is made once; later calls return the same one with its current texts.
TDownloadUIModel* TISDownloadHelper::EnsureUIModel()
{
    if (!m_model) {
        m_model = std::make_unique<TDownloadUIModel>();
        m_model->CurrentFile.Caption = m_strings.GetString(305);
        m_model->File.Caption = m_strings.GetString(300);
        m_model->Speed.Caption = m_strings.GetString(301);
        m_model->Status.Caption = m_strings.GetString(302);
        m_model->Elapsed.Caption = m_strings.GetString(303);
        m_model->Remaining.Caption = m_strings.GetString(304);
    }
    return m_model.get();
}

// A size of 0 means not known; DownloadFiles then asks the server for it when there is a model.
void TISDownloadHelper::AddFile(const QString& url, const QString& localPath, qint64 size)
{
    auto file = std::make_unique<TDLFile>();
    file->Urls = {url};
    file->LocalPath = localPath;
    file->Size = size;
    m_files.push_back(std::move(file));
}

// Returns Finished, Quit or Failed and lets no standard exception out. A file leaves the list only
// after it succeeded, so after a failure that file and those behind it are still queued and
// another call begins with it.
int TISDownloadHelper::DownloadFiles()
{
    QCoreApplication::processEvents();
    try {
        if (m_model) {
            m_model->SetStatus(m_strings.GetString(100));
            m_model->Elapsed.Text.clear();
            m_model->TotalText.clear();
            m_model->CurrentFile.Text.clear();
            m_model->FileProgress.Position = 0;
            queryFileSizes();
        }
        // Taken after the size requests, so the elapsed time and the estimate cover the transfers
        // alone.
        m_startMs = nowMs();
        m_doneBytes = 0;
        while (!m_files.empty()) {
            downloadFile(*m_files.front());
            m_files.erase(m_files.begin());
        }
        if (m_model) {
            m_model->SetStatus(m_strings.GetString(103));
            m_model->File.Text.clear();
            m_model->Speed.Text.clear();
            m_model->Remaining.Text.clear();
        }
        return Finished;
    } catch (const EErrorcode& e) {
        return failRun(e.Code);
    } catch (const std::exception& e) {
        m_warper.ErrorText = QString::fromLocal8Bit(e.what());
        return failRun(Failed);
    }
}

int TISDownloadHelper::failRun(int code)
{
    if (m_model) {
        m_model->SetStatus(m_strings.GetString(104) + u'[' + m_warper.ErrorText + u']');
        m_model->CurrentFile.Text.clear();
        m_model->Speed.Text.clear();
        m_model->Remaining.Text.clear();
        m_model->FileProgress.Position = 0;
        // Comes after the texts are set, so the listener finds the final state. A listener may
        // already have had Failed for single addresses; when quitting, onWarperProgress holds
        // those back.
        if (OnProgress)
            OnProgress(TISDownloadWarper::Failed);
    }
    return code;
}

// Asks for sizes that are still 0. A server that gives none does not fail the run; it makes the
// total unknown for the whole queue. Quitting is checked after each file.
void TISDownloadHelper::queryFileSizes()
{
    m_totalUnknown = false;
    for (const auto& file : m_files) {
        if (file->Size == 0) {
            file->SizeUnknown = true;
            for (qsizetype i = 0; i < file->Urls.size(); ++i) {
                qint64 size = 0;
                if (m_warper.GetFileSize(file->Urls[i], size) && size > 0) {
                    file->Size = size;
                    file->SizeUnknown = false;
                    // The address that answered goes to the front, so downloadFile tries it first.
                    file->Urls.move(i, 0);
                    break;
                }
            }
        }
        m_totalUnknown = m_totalUnknown || file->SizeUnknown;
        QCoreApplication::processEvents();
        if (m_warper.Quitting())
            throw EErrorcode{Quit};
    }
}

// Success on one address ends the search; the run fails when none is left. Opening the target
// empties a file already at that path, before any request is made.
void TISDownloadHelper::downloadFile(TDLFile& file)
{
    m_fileStartMs = nowMs();
    QFile target(file.LocalPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_warper.ErrorText = target.errorString();
        throw EErrorcode{Failed};
    }
    for (const QString& url : file.Urls) {
        // Clears what a failed attempt on the previous address left; its surplus bytes would
        // otherwise remain behind a shorter file.
        target.resize(0);
        if (m_warper.Download(url, target, file)) {
            m_doneBytes += target.size();
            return;
        }
    }
    // What came of a failed file is no package: nothing of it stays behind.
    target.close();
    target.remove();
    // RequestQuit makes the transfers fail like any error, so the flag decides which of the two
    // codes is right.
    throw EErrorcode{m_warper.Quitting() ? int(Quit) : int(Failed)};
}

// Includes the file in progress at its full size, because it leaves the list only when done; files
// of unknown size add 0.
qint64 TISDownloadHelper::remainingBytes() const
{
    qint64 sum = 0;
    for (const auto& file : m_files)
        sum += file->Size;
    return sum;
}

// With 300 bytes in finished files, 200 received of a 700-byte file and 1000 still waiting, done
// is 500 and total is 300 + 1700 = 2000. Needs a model; onWarperProgress has checked for it.
void TISDownloadHelper::updateTotals(qint64 received)
{
    const qint64 done = m_doneBytes + received;
    const qint64 total = m_doneBytes + remainingBytes();
    m_model->TotalProgress.Max = total;
    m_model->TotalProgress.Position = done;
    m_model->TotalText =
        m_totalUnknown ? m_strings.TransferredOf(done, -1) : m_strings.TransferredOf(done, total);
}

bool TISDownloadHelper::onWarperProgress(int kind, qint64 received, TDLFile* file, qint64 total)
{
    if (m_warper.Quitting())
        return false;
    if (!m_model || !file)
        return true;
    TDownloadUIModel& model = *m_model;
    // The length the server announces replaces the size known so far, so the totals follow it
    // during the run.
    if (total > 0) {
        file->Size = total;
        model.FileProgress.Max = total;
    }
    const QString name = QFileInfo(file->LocalPath).fileName();
    const QString caption = m_strings.GetString(105).replace(QLatin1String("%s"), name);
    auto updateCurrentFile = [&] {
        model.CurrentFile.Text = m_strings.TransferredOf(received, file->Size);
        model.FileProgress.Position = received;
    };
    switch (kind) {
    case TISDownloadWarper::Start:
        model.SetStatus(m_strings.GetString(101));
        model.File.Text = name;
        model.FileProgress.Max = file->Size;
        updateCurrentFile();
        model.Caption = caption;
        break;
    case TISDownloadWarper::Data:
        // Refreshes the texts at most about twice a second; OnProgress below is still called for
        // each report.
        if (nowMs() - m_lastUpdateMs >= 500) {
            m_lastUpdateMs = nowMs();
            model.Caption = caption;
            // At least one millisecond, so that the speed is never divided by zero.
            const double fileSeconds = std::max<qint64>(1, nowMs() - m_fileStartMs) / 1000.0;
            QString amount, unit;
            m_strings.FormatByteSize(qint64(double(received) / fileSeconds), amount, unit);
            model.Speed.Text = FormatPlaceholders(m_strings.GetString(458), {amount, unit});
            const double elapsedDays = double(nowMs() - m_startMs) / 86400000.0;
            model.Elapsed.Text = m_strings.FormatDuration(elapsedDays);
            const qint64 done = m_doneBytes + received;
            const qint64 all = m_doneBytes + remainingBytes();
            // Projects the average rate so far: 200 of 1000 bytes in 10 seconds give 10 * 1000 /
            // 200 - 10 = 40 seconds left. The floor of 0 covers sizes that turn out too small,
            // where more than everything seems done.
            model.Remaining.Text =
                m_totalUnknown || file->SizeUnknown || done <= 0
                    ? m_strings.GetString(400)
                    : m_strings.FormatDuration(
                          std::max(0.0, elapsedDays * double(all) / double(done) - elapsedDays));
            updateCurrentFile();
            updateTotals(received);
        }
        break;
    case TISDownloadWarper::Done:
        // The real size replaces the announced one, so the totals stay level when downloadFile
        // moves the file into m_doneBytes.
        file->Size = received;
        updateCurrentFile();
        updateTotals(received);
        break;
    // A failed address leaves the texts alone, since another one may follow; failRun writes the
    // failure once the run has ended.
    default:
        break;
    }
    if (OnProgress)
        OnProgress(kind);
    return true;
}

TISDownloadHelper* GetDownloadHelper()
{
    if (!processDownloader())
        processDownloader() = std::make_unique<TISDownloadHelper>();
    return processDownloader().get();
}

// Pointers from GetDownloadHelper are invalid afterwards, so this must not be called from an event
// handled during a running DownloadFiles. A later GetDownloadHelper builds a new helper without
// the old model, queue or callbacks.
void FreeDownloadHelper()
{
    processDownloader().reset();
}

// Hands the configured certificate file to the HTTP client as its default extra one. An empty
// setting still makes the call, with an empty path, so that no earlier value lingers.
void ApplyTrustedCASetting()
{
    const QString file =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("TrustedCAFile"))
            .trimmed();
    KVHttp::setDefaultExtraCaFile(
        file.isEmpty() ? QString() : KVPaths::fromConfig(file, KVRuntime::GetAppPath()));
}
