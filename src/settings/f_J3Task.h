// The task binding for sub-applications that speak the national tax system's protocol: it logs
// in with a taxML login request before its first request (and whenever the component
// configuration file changes), keeps the session, and stamps every request with the
// twenty-key header from the fields callers fill.
#pragma once

#include "foundation/f_BaseTaskDll.h"

class TJ3Task : public TBaseTaskDll
{
public:
    explicit TJ3Task(const QString& dllPath = QString());

    // A new transaction number: 32 characters, "0" where a GUID has its dashes.
    static QString NewTranSeq();
    // params with the twenty header keys; sets the request date and time.
    QString AddJ3Header(const QString& params);
    // Logs in; params receives the answer's "ResultMsgStr". The request's folder is removed.
    bool Login(const QString& cfgFile, const QString& identity, QString& params);

    int DataTransmit(const QString& cfgFile, const QString& taskName, const QString& identity,
                     const QString& packageXml, int n1, int n2, QString& data,
                     QString& params) override;
    int DataImport(const QString& cfgFile, const QString& taskName, const QString& identity,
                   const QString& packageXml, int n1, int n2, QString& data,
                   QString& params) override;
    int DataExport(const QString& cfgFile, const QString& taskName, const QString& identity,
                   const QString& packageXml, int n1, int n2, QString& data,
                   QString& params) override;

    const QString& SessionId() const { return FSessionId; }
    const QString& LoginCfgFile() const { return FLoginCfgFile; }

    // Header fields; callers set them before a call.
    QString FRepeatFlag = QStringLiteral("0");
    QString FTranReqDate;
    QString FTranReqTime;
    QString FVersion;
    QString FApplicationAuthenticateType = QStringLiteral("2");
    QString FCustomerPassword;
    QString FSupplier;
    QString FDjxh;
    QString FApplicationCert;
    QString FCustomerId;
    QString FCustomerAuthenticateType = QStringLiteral("2");
    QString FApplicationPassword;
    QString FClientNo = QStringLiteral("99999999999");
    QString FNsrsbh;
    QString FApplicationId = QStringLiteral("QuenzorClient");
    QString FCustomerCert;
    QString FLoginTaskName = QStringLiteral("login");
    QString FClientVersion;
    QString FUnique;

private:
    QString FLoginCfgFile;
    QString FSessionId;
};

// The text of the first child `name` of the XML file's root element; '' when the file is
// missing or not XML.
QString ReadXmlFileValue(const QString& file, const QString& name);

TJ3Task& GetJ3Task();
