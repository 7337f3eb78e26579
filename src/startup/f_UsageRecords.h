// Usage records of the portal (start-up times, installed products, company switches, clicks on
// the desktop assistant), built as the environment-update object expects them and sent through
// it. The builders are pure: the context holds every outside value.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the records say about this installation and session, taken on the main thread.
struct TUsageContext
{
    QString frameCode;   // real frame code
    QString areaCode;    // static "Areacode"
    QString taxpayerId;  // company "QYSBH", else the padded area code
    QString productCode; // base application's product code
    QString productList; // GetProductVerList
    QString mac;
    QString localTaxOffice; // company "LOCALSWJGDM"
    QString channelId;      // main-frame "VOVI_ChannelId"
    QString baseVersion;    // base application's version
    bool onPortableDevice = false;
    QJsonObject descriptions; // user, software and network description members
    QDateTime now;            // China Standard Time
};

// The record as handed to the environment-update object.
struct TUsageRecord
{
    QString taxpayerId;
    QString productCode;
    QString event;   // the first item's key
    QString request; // "AppVer", "content", "gatherData"
};

// The request of a usage record: "AppVer", "content" = title and "gatherData" = the JSON text
// with the facts (objects of "value" and "key") at "body.params.param" and an empty
// "body.files.customField".
QString BuildUsageRequest(const QString& title, const QJsonArray& facts);
// "areaCode" of [StaticInfo] in KVStatic.cfg, right-padded with "0" to 16 characters.
QString GetPaddedAreaCode();
// "<code>=<version>;" for the base application, then every sub-application.
QString GetProductVerList();
// The physical network interfaces' addresses, comma-separated.
QString GetPhysicalMacAddressListStr();
TUsageContext TakeUsageContext();

TUsageRecord BuildPerformanceRecord(const TUsageContext& context, const QString& loginTime,
                                    const QString& mainFrameTime);
TUsageRecord BuildInstallRecord(const TUsageContext& context, const QString& productList);
TUsageRecord BuildSwitchRecord(const TUsageContext& context, qint64 switchMs);
TUsageRecord BuildAssistantRecord(const TUsageContext& context, const QString& funcCode,
                                  const QString& caption, const QString& userType,
                                  const QString& extension);
void SendUsageRecord(const TUsageRecord& record);

// The start-up's process-wide timing values (ticks in milliseconds).
struct TStartTimes
{
    quint32 startTick = 0;
    quint32 wizardMs = 0;
    quint32 companySelectMs = 0;
};

// Sends the start-up performance from the main-frame handle values "LoginTime",
// "BeginMainFrameTime" and "AfterMainFrameTime" (nothing without "BeginMainFrameTime"), then
// deletes them.
void GatherKVPortalRuningTime(const TStartTimes& times);
void TrackKVPortalRuningTime(const QString& loginTime, const QString& mainFrameTime);
// The main-frame "VOVI_UpdateProduct" (comma-separated) joined with "|".
void GatherInstallInfoOfUpdates();
void GatherKVPortalInstallInfo(const QString& productList);
void GatherKVPortalSwtichCompany(qint64 switchMs);
void GatherKVPortalEmu(const QString& funcCode, const QString& caption, const QString& userType,
                       const QString& extension);
