// The app centre's details of a package (download address, version, MD5), asked for by product
// code before a deployment. The reader derives from the app URL list reader and completes the
// entries it finds with the app centre's answer; successful answers are kept for the run.
#pragma once

#include "container/deploy/f_AppUrls.h"

#include <QString>

#include <vector>

// One GET of the app centre with the portal's proxy settings (proxy.ini, [NetWork]).
class THttpReqAppCentre
{
public:
    explicit THttpReqAppCentre(QString url);
    // 0 with the body, -1 with ErrorText (also logged).
    [[nodiscard]] int Get(QByteArray& text);

    QString Url;
    QString ErrorText;
};

// One details request for the current company.
class TGetAppDetails
{
public:
    // The request address for a product; false with errorText when it cannot be built.
    [[nodiscard]] bool BuildUrl(const QString& appCenterId, QString& url, QString& errorText) const;
    [[nodiscard]] bool Request(const QString& appCenterId, QString& url, QString& version,
                               QString& md5, QString& errorText) const;

    QString Nsrsbh;
    QString LocationCode;
};

struct TAppCenterProduct
{
    QString Url, Version, AppCenterID, Md5;
};

// The successful answers of this run, by product code (any case).
class TAppCenterdApps
{
public:
    TAppCenterProduct* Find(const QString& appCenterId);
    TAppCenterProduct& Add();

private:
    std::vector<TAppCenterProduct> m_products;
};

// The zone code cut or padded with "0" to six characters; an empty code stays empty.
QString NormalizeLocationCode(const QString& zoneCode);

class TAppUrlCenterHelper : public TAppUrlsHelper
{
public:
    IJsonAppUrlsType FindById(const QString& id) override;
    // After a failed completion the entry is nullptr while the id stays; LastError says why.
    void FindByAppCode(const QString& appCode, IJsonAppUrlsType& entry, QString& id) override;
    // Overwrites "url", "ver" and "md5" with the app centre's; no answer makes it nullptr.
    void CompleteEntry(IJsonAppUrlsType& entry);
    [[nodiscard]] bool FetchProduct(const IJsonAppUrlsType& entry, TAppCenterProduct& product);

    QString LastError;
    TAppCenterdApps Apps;
};

// The process-wide app-centre reader, created (the list read) on first use.
TAppUrlCenterHelper* GetAppUrlCenterHelper();
void FreeAppUrlCenterHelper();
