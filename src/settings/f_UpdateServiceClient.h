// The client of the suite's update service: asks the update servers of MainCommunication.ncc
// whether newer versions exist, downloads the upgrade packages over HTTPS, checks each one
// against the SHA-256 digest the answer names and only then starts it. It also fetches the
// invoice-to-receive notices. Replaceable, so tests and other installations can bring their own.
#pragma once

#include "foundation/f_HttpTestThread.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One product of a notice request.
struct TNoticeRequestEntry
{
    QString companyId;
    QString taxpayer;
    QString productCode;
};

class IUpdateServiceClient
{
public:
    virtual ~IUpdateServiceClient() = default;
    // The answer is JSON; its array "urls" is not empty when a newer version exists. Params may
    // be changed (on failure "ResultMsgStr"). 0 on success.
    virtual int Check(const QString& taxpayer, const QString& products, QString& params,
                      QString& answer) = 0;
    // Downloads, verifies and starts the upgrade; killList names the programs to end first
    // (";"-separated). 0 on success.
    virtual int Upgrade(const QString& taxpayer, const QString& products, QString& params,
                        const QString& killList) = 0;
    // The notice text ('' when there are none); False when the request failed.
    virtual bool RequestInvoiceNotices(const QString& taxpayer,
                                       const QList<TNoticeRequestEntry>& entries,
                                       QString& notice) = 0;
};

namespace UpdateService {

// How long a test of one update server may take.
inline constexpr int ServerTestTimeoutMs = 5000;
// Never null: the HTTP client unless replaced. nullptr restores it.
IUpdateServiceClient& Client();
void SetClient(std::shared_ptr<IUpdateServiceClient> client);
} // namespace UpdateService

// The update servers: every server of every communication of the file that has a NAME, in
// file order, each with the given proxy. Empty when the file cannot be read.
QList<TServerInfo> ReadUpdateServers(const QString& mainCommunicationFile,
                                     const TProxyInfor& proxy);
// The first of the servers that answers within timeoutMs, tested one after another.
std::optional<TServerInfo> FirstAnsweringServer(const QList<TServerInfo>& servers, int timeoutMs);

// "https://host:port/" + path of a server; '' when it names no host.
QString ServerUrl(const TServerInfo& server, const QString& path);

class THttpUpdateServiceClient final : public IUpdateServiceClient
{
public:
    int Check(const QString& taxpayer, const QString& products, QString& params,
              QString& answer) override;
    int Upgrade(const QString& taxpayer, const QString& products, QString& params,
                const QString& killList) override;
    bool RequestInvoiceNotices(const QString& taxpayer, const QList<TNoticeRequestEntry>& entries,
                               QString& notice) override;

    enum Result : int {
        Success = 0,
        NoServer = 1,
        RequestFailed = 2,
        BadAnswer = 3,
        DownloadFailed = 4,
        NotVerified = 5,
        StartFailed = 6,
    };
};
