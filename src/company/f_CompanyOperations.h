// Plain company operations: company rows and look-ups, registration and deletion, renaming, and
// the tax person (the person account that acts for a company) in the account service.
#pragma once

#include <QString>

class IKvAccountInterFace;

// The person account of a company, as the account service lists it.
struct TTaxPersonInfo
{
    QString userID;
    QString IDCard;
    QString mobile;
    QString xm;
    QString regionCode;
    QString address;
    QString PostIDList;
    QString OrgIDList;
    QString sfyz;
};

// The member of the first entry of a list call (list, parameters); empty when the call fails or
// the list is empty.
QString FirstListMember(int (IKvAccountInterFace::*call)(QString&, QString&),
                        const QString& member);

// ---- Company rows and look-ups ----

bool CompanyExtExists(const QString& qyid);
QString GetQysbhByQyid(const QString& qyid);
QString GetQymcByNsrsbh(const QString& nsrsbh);
QString GetNsrsbhByQyid(const QString& qyid);
// agencyKind: look among agencies ("20") rather than companies ("10").
QString GetQyidByNsrsbh(const QString& nsrsbh, bool agencyKind);
// Deletes the company from the account service (ClearCompany when clear, else DelCompany) and
// its three rows from the portal database, whatever the account service answered; true when
// the account service deleted it.
bool DeleteCompanyData(const QString& qyid, bool clear, bool alsoOnDevice);
bool UpdateCompanyNameAreaIndustry(const QString& qyid, const QString& swjg, const QString& name,
                                   const QString& hydm, const QString& hymc, const QString& region);
bool UpdateCompanyNameArea(const QString& qyid, const QString& swjg, const QString& name,
                           const QString& region);
bool SaveFDDBRMCReg(const QString& qyid, const QString& text);
// The non-empty taxpayer ids of all companies, joined with ",".
QString GetAllCompanyNsrsbhList();
bool GetFirstAccountCompany(QString& nsrsbh, QString& qyid);
QString GetAgentNsrsbh();
QString GetFirstUserMobile();
// [SysCofig] "AgencyType" of the user configuration is "1".
bool IsAgencyType();

// ---- Tax persons and accounts ----

bool FindTaxPersonInfo(const QString& qyid, const QString& account, TTaxPersonInfo& info);
bool doAddTaxPerson(const QString& mobile, const QString& qyid, QString& userID, QString name,
                    bool reuse);
// The tax person becomes the user of the user value object (no post).
void PublishTaxPerson(const QString& userID, const QString& mobile, const QString& name);
bool DeleteAccountUser(const QString& userID, bool clear);
bool SetAccountMainID(const QString& id);

// ---- Portable device ----

// The version of the device software ("Version" of its answer); empty when it gives none.
QString GetQdkVer();
// Companies are kept in line with the device: the portal runs from a fifth-generation device,
// the main frame asks for it ("VOVI_SyncQdk") and the device software is V5.2.000 or newer.
bool IsQdkSyncSupported();
