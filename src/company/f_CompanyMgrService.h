// The company service object handed out by the modules library: every call works on the
// account service, the company data manager and the company operations; it holds no state.
#pragma once

#include "startup/f_CompanyIntfDef.h"
#include "startup/f_DataToolHandOver.h"

#include <memory>

// Offers one object behind two interfaces, through which persons, agencies and companies are
// added, changed, looked up and deleted. Calls report through an int result, and those with more
// to say also fill the caller's variables through non-const references. Three private helpers take
// the shared work of adding a person, changing a person and adding a company; their enum or flag
// arguments tell the cases apart.
class TCompanyImp final : public ICompanyInterface, public ICompanyInterface2
{
public:
    // The same object seen through its other interface, not a new one: the pointer is valid only
    // as long as this object lives and must not be deleted on its own.
    ICompanyInterface2* AsInterface2() override { return this; }

    int SendMobileYZM(const QString& mobile, QString& code, int& validSeconds,
                      QString& answer) override;
    int AddBsyUser(const QString& mobile, const QString& smsCode, const QString& name,
                   const QString& account, QString& userID, QString& funcParam) override;
    // Takes the same arguments in the same order as ModifyUser, so a call to the wrong one of the
    // two still compiles.
    int ModifyBsyUser(const QString& userID, const QString& mobile, const QString& smsCode,
                      const QString& name, const QString& account, const QString& address,
                      QString& funcParam) override;
    int GetTaxPersonInfo(QString& userID, QString& mobile, QString& name,
                         QString& address) override;
    int AddAgency(const QString& nsrsbh, const QString& name, const QString& personName,
                  const QString& mobile, const QString& smsCode, QString& agencyID,
                  QString& funcParam) override;
    int ModifyAgentCompany(const QString& agencyID, const QString& nsrsbh, const QString& name,
                           const QString& representative, const QString& phone,
                           const QString& address, const QString& postCode,
                           QString& funcParam) override;
    int AddAgentCompany(const QString& agentID, const QString& bsyID, const QString& nsrsbh,
                        const QString& nsrsmc, QString& qyid, QString& funcParam) override;
    // Companies are named by qyid here but by nsrsbh in DelCompany; both are plain strings, so the
    // compiler does not notice a mix-up.
    int DelAgentCompany(const QString& qyid, const QString& secondID,
                        const QString& userID) override;
    TBaseAgencyMgrImpl* GetAgencyMgr(bool accounting) override;

    int GetCompanyGSInfo(const QString& nsrsbh, QByteArray& record) override;
    int GetCompanyDSInfo(const QString& nsrsbh, QByteArray& record) override;
    int UpdateCompanyGSInfo(const QString& nsrsbh, const QByteArray& record) override;
    int UpdateCompanyDSInfo(const QString& nsrsbh, const QByteArray& record) override;
    int GetCompanyInfo(const QString& nsrsbh, QByteArray& record) override;
    int UpdateCompanyBaseInfo(const QString& nsrsbh, const QByteArray& record) override;
    int DelCompany(const QString& nsrsbh) override;
    int GetQYIDByNsrsbh(const QString& nsrsbh, QString& qyid) override;
    int SetAgencyType(uint8_t type) override;

    int AddUser(const QString& mobile, const QString& smsCode, const QString& name,
                const QString& account, const QString& qyid, QString& userID,
                QString& funcParam) override;
    int ModifyUser(const QString& userID, const QString& mobile, const QString& smsCode,
                   const QString& name, const QString& account, const QString& address,
                   QString& funcParam) override;
    int AddCompany(const QString& nsrsbh, const QString& nsrsmc, QString& qyid,
                   QString& funcParam) override;

private:
    enum class PersonKind { AgencyOrAccounting, CompanyUser };
    enum class CompanyRoute { Own, Agency, TaxPerson };

    // mainID comes before the mobile number, while AddUser takes its qyid after the account. All
    // of these are strings, so a wrong order compiles without a warning.
    int addPerson(PersonKind kind, const QString& mainID, const QString& mobile,
                  const QString& smsCode, const QString& name, const QString& account,
                  QString& userID, QString& funcParam);
    // userID is read-only here, unlike in addPerson: a change works on an existing person and
    // cannot hand back another ID.
    int modifyPerson(bool anyEditionAsUser, const QString& logName, const QString& userID,
                     const QString& mobile, const QString& smsCode, const QString& name,
                     const QString& account, const QString& address, QString& funcParam);
    // nsrsmc is passed by value, so the helper can alter the name without touching the caller's
    // string. funcParam is const here, though AddCompany and AddAgentCompany take it as writable.
    int addCompany(CompanyRoute route, const QString& ownerID, const QString& nsrsbh,
                   QString nsrsmc, QString& qyid, const QString& funcParam);
};

// A new service object; the caller owns it.
std::unique_ptr<ICompanyInterface> NewCompanyService();

// What the data transfer tool is told of the agent record of the edition: the accounting
// person's ("50") or the agency's ("100") mobile number and number of companies; nothing
// present for other editions or when the account service holds no such record.
TAgencyFacts DataToolAgencyFacts(const QString& edition);
