// The company data manager: builds the picture of a company from the account service and the
// portal database (base data, extension row, state-tax and local-tax rows), publishes the
// current company in the company value object, and writes company data back.
#pragma once

#include "f_CompanyRecords.h"

#include <QString>

class TDataVO;

// A company row to register.
struct TUnitInfo
{
    QString QYID;
    QString QYSBH;
    QString QYMC;
    QString reserved1;
    QString XZQHDM;
    QString reserved2;
    QString SSSWJG;
    QString other1;
    QString other2;
};

class TCompanyMgr
{
public:
    // ---- Reading and publishing ----

    // Makes the company current. Everything is read first; nothing is published when the base
    // data or the extension row cannot be had.
    bool ChangeGlobalCompanyInfo(const QString& qyid);
    // Base data and extension part into a company record; true only when both were read.
    bool GetCompanyInfo(const QString& qyid, TTextRecord& record, TCompanyJCEx* jc);
    bool GetCompanyBaseInfo(const QString& qyid, TTextRecord& record, TCompanyJCEx* jc);
    // The tax-office code of the extension row into ZONECODE; false without a row.
    bool GetCompanyExtInfo(const QString& qyid, TTextRecord& record);
    bool GetCompanyFullInfo(const QString& qyid, TTextRecord& record);
    bool SetGlobalSession(const TTextRecord& record, const TCompanyJCEx* jc);

    // No row answers true with the record empty; a failed query false.
    bool GetCompanyDSInfo(const QString& qyid, TTextRecord& record, TCompanyDSEx* ds);
    bool SetGlobalCompanyDSInfo(const TTextRecord& record, const TCompanyDSEx* ds);
    bool ClearGlobalCompanyDSInfo();
    bool GetCompanyGSInfo(const QString& qyid, TTextRecord& record);
    bool SetGlobalCompanyGSInfo(const TTextRecord& record);
    bool ClearGlobalCompanyGSInfo();

    bool CompanyDSExists(const QString& qyid);
    bool CompanyGSExists(const QString& qyid);
    // Sends the base data to the account service's ChangeCompany.
    bool UpdateCompanyToAccount(const QString& qyid, const TTextRecord& record,
                                const TCompanyJCEx* jc);

    // ---- Column readers (empty when the row or column is missing) ----

    QString GetCompanyExtColumn(const QString& qyid, const QString& column);
    QString GetCompanyZSID(const QString& qyid) { return GetCompanyExtColumn(qyid, "ZSID"); }
    QString GetCompanyBZ(const QString& qyid) { return GetCompanyExtColumn(qyid, "BZ"); }
    QString GetCompanySHXYDM(const QString& qyid) { return GetCompanyExtColumn(qyid, "SHXYDM"); }
    QString GetCompanyFDDBRMCReg(const QString& qyid)
    {
        return GetCompanyExtColumn(qyid, "BSYBGDH");
    }
    QString GetCompanyGSColumn(const QString& nsrsbh, const QString& column);
    QString GetCompanySWDJRQ(const QString& nsrsbh) { return GetCompanyGSColumn(nsrsbh, "SWDJRQ"); }
    void GetCompanyIndustry(const QString& qyid, QString& code, QString& name);

    // ---- Writers ----

    bool WriteCompanyDSInfo(const QString& qyid, const TDataVO* vo, QString& message);
    bool WriteCompanyGSInfo(const QString& qyid, const TDataVO* vo, QString& message);
    // Base data; a taxpayer-id change ("QYSBH_CHANGE" = "1", "QYSBH_NEW") is recorded in BZ
    // and, once committed, told to the portable device the portal runs from.
    bool WriteCompanyJCInfo(const QString& qyid, const TDataVO* vo, QString& message);
    bool SaveCompanyDSRecord(const QString& qyid, const TTextRecord& record, QString& message);
    bool SaveCompanyGSRecord(const QString& qyid, const TTextRecord& record, QString& message);
    bool SaveCompanyExtInfo(const QString& qyid, const TTextRecord& record);
    bool SaveCompanyBaseRecord(const QString& qyid, const TTextRecord& record, QString& message);

    // ---- Registration ----

    // Inserts or updates the KV_QYKZXX row of the company.
    bool SaveUnitInfo(const TUnitInfo& info, bool alsoOnDevice);
};

// Tells the portable device software that a company's taxpayer id changed, when the portal runs
// from the device; the device's answer is only logged. Always true.
bool NotifyQdkNsrsbhChange(const QString& changeFlag, const QString& oldNsrsbh,
                           const QString& newNsrsbh);
