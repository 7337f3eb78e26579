// The company service: how the portal and other modules add companies, agencies and tax
// persons, and read and write a company's base, state-tax and local-tax data, without touching
// the company tables or the account service themselves. The modules library hands out one
// object per call of its export NewCompanyMgrService; the caller owns it and deletes it.
//
// Results of the add and change methods: 0 success; CompanyServiceExists when the taxpayer is
// already registered (its id is handed out and nothing is changed); -6 the company row could not
// be written; -4 the account service refused the company, or the name, area and tax-office
// update failed; -3 neither a tax person nor an agency was given, or the account change failed;
// -2 the user change failed or the edition has no user change; -1 generic failure; any other
// value is the account service's own result. Failure texts come back in the caller's parameter
// string as "ResultMsgStr". Records travel in their byte form (company, state-tax and local-tax
// records of the company code).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TBaseAgencyMgrImpl;
class ICompanyInterface2;

inline constexpr int CompanyServiceExists = 1;

class ICompanyInterface
{
public:
    virtual ~ICompanyInterface() = default;

    // The second face of the same object.
    virtual ICompanyInterface2* AsInterface2() = 0;

    // An SMS code for the mobile: 0 with the code, its validity in seconds and the whole answer.
    [[nodiscard]] virtual int SendMobileYZM(const QString& mobile, QString& code, int& validSeconds,
                                            QString& answer) = 0;
    // The tax person of an agency (funcParam "MainID" given) or the accounting person.
    [[nodiscard]] virtual int AddBsyUser(const QString& mobile, const QString& smsCode,
                                         const QString& name, const QString& account,
                                         QString& userID, QString& funcParam) = 0;
    [[nodiscard]] virtual int ModifyBsyUser(const QString& userID, const QString& mobile,
                                            const QString& smsCode, const QString& name,
                                            const QString& account, const QString& address,
                                            QString& funcParam) = 0;
    [[nodiscard]] virtual int GetTaxPersonInfo(QString& userID, QString& mobile, QString& name,
                                               QString& address) = 0;
    [[nodiscard]] virtual int AddAgency(const QString& nsrsbh, const QString& name,
                                        const QString& personName, const QString& mobile,
                                        const QString& smsCode, QString& agencyID,
                                        QString& funcParam) = 0;
    [[nodiscard]] virtual int ModifyAgentCompany(const QString& agencyID, const QString& nsrsbh,
                                                 const QString& name, const QString& representative,
                                                 const QString& phone, const QString& address,
                                                 const QString& postCode, QString& funcParam) = 0;
    // A company served by the agency (agentID) or by the tax person (bsyID).
    [[nodiscard]] virtual int AddAgentCompany(const QString& agentID, const QString& bsyID,
                                              const QString& nsrsbh, const QString& nsrsmc,
                                              QString& qyid, QString& funcParam) = 0;
    [[nodiscard]] virtual int DelAgentCompany(const QString& qyid, const QString& secondID,
                                              const QString& userID) = 0;
    // The published agency manager (the accounting person's when accounting); nullptr when none.
    virtual TBaseAgencyMgrImpl* GetAgencyMgr(bool accounting) = 0;

    // By taxpayer id: 0, or -1 (also for an unknown taxpayer).
    [[nodiscard]] virtual int GetCompanyGSInfo(const QString& nsrsbh, QByteArray& record) = 0;
    [[nodiscard]] virtual int GetCompanyDSInfo(const QString& nsrsbh, QByteArray& record) = 0;
    [[nodiscard]] virtual int UpdateCompanyGSInfo(const QString& nsrsbh,
                                                  const QByteArray& record) = 0;
    [[nodiscard]] virtual int UpdateCompanyDSInfo(const QString& nsrsbh,
                                                  const QByteArray& record) = 0;
    [[nodiscard]] virtual int GetCompanyInfo(const QString& nsrsbh, QByteArray& record) = 0;
    [[nodiscard]] virtual int UpdateCompanyBaseInfo(const QString& nsrsbh,
                                                    const QByteArray& record) = 0;
    [[nodiscard]] virtual int DelCompany(const QString& nsrsbh) = 0;
    // 0 with the id (empty when unknown); -1 for an empty taxpayer id.
    [[nodiscard]] virtual int GetQYIDByNsrsbh(const QString& nsrsbh, QString& qyid) = 0;
    virtual int SetAgencyType(uint8_t type) = 0;
};

class ICompanyInterface2
{
public:
    virtual ~ICompanyInterface2() = default;

    // A user of the company qyid.
    [[nodiscard]] virtual int AddUser(const QString& mobile, const QString& smsCode,
                                      const QString& name, const QString& account,
                                      const QString& qyid, QString& userID, QString& funcParam) = 0;
    [[nodiscard]] virtual int ModifyUser(const QString& userID, const QString& mobile,
                                         const QString& smsCode, const QString& name,
                                         const QString& account, const QString& address,
                                         QString& funcParam) = 0;
    [[nodiscard]] virtual int GetTaxPersonInfo(QString& userID, QString& mobile, QString& name,
                                               QString& address) = 0;
    [[nodiscard]] virtual int AddCompany(const QString& nsrsbh, const QString& nsrsmc,
                                         QString& qyid, QString& funcParam) = 0;
};
