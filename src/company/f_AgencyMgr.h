// The agency managers: the data of the agency (tax-agent edition) or of the accounting person
// (accounting-firm edition) the operator works for, saved through the account service, with the
// companies it serves. The company manager publishes one of each in the company value object
// ("DLJGXX" agency, "GRDLXX" accounting person); PublishedAgencyManager finds them again.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TCompanyListMgr;
class TTextRecord;

class TBaseAgencyMgrImpl
{
public:
    virtual ~TBaseAgencyMgrImpl();

    QString GetID() const { return m_id; }
    QString GetCode() const { return m_code; }
    void SetCode(const QString& v) { m_code = v; }
    QString GetName() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    QString GetTaxOffice() const { return m_taxOffice; }
    void SetTaxOffice(const QString& v) { m_taxOffice = v; }
    QString GetArea() const { return m_area; }
    void SetArea(const QString& v) { m_area = v; }
    QString GetRepresentative() const { return m_representative; }
    void SetRepresentative(const QString& v) { m_representative = v; }
    QString GetPhone() const { return m_phone; }
    void SetPhone(const QString& v) { m_phone = v; }
    QString GetPostCode() const { return m_postCode; }
    void SetPostCode(const QString& v) { m_postCode = v; }
    QString GetAddress() const { return m_address; }
    void SetAddress(const QString& v) { m_address = v; }
    QString GetReserved() const { return m_reserved; }
    void SetReserved(const QString& v) { m_reserved = v; }
    QString LastError() const { return m_lastError; }
    bool IsAccounting() const { return m_accounting; }

    QString GetParam(const QString& name) const;
    void SetParam(const QString& name, const QString& value);

    // The companies it serves, loaded on first use.
    int CompanyCount();
    // Base records (1,534-byte form) of the companies matching the filters.
    bool CompanyRecords(const QString& nsrsbhFilter, const QString& nameFilter,
                        QList<TTextRecord>& records);
    // Deletes the company (account service and portal database) and reloads the list.
    bool DeleteCompany(const QString& qyid);
    bool ReloadCompanies();

    // Loads the data of the id (empty keeps the current id) and publishes the agency's name.
    virtual void LoadInfo(const QString& id);
    virtual bool SaveInfo() { return true; }
    // "qyid=..;nsrsbh=..;qymc=.." per company of the operator's main id.
    virtual bool CompanyLines(QStringList& lines) = 0;

protected:
    explicit TBaseAgencyMgrImpl(bool accounting);
    TCompanyListMgr& companyList();

    QString m_id;
    QString m_code;
    QString m_name;
    QString m_taxOffice;
    QString m_area;
    QString m_representative;
    QString m_phone;
    QString m_postCode;
    QString m_address;
    QString m_reserved;
    QString m_lastError;
    QString m_params;
    std::unique_ptr<TCompanyListMgr> m_companies;
    bool m_accounting;
};

class TAgentImp final : public TBaseAgencyMgrImpl
{
public:
    explicit TAgentImp(const QString& qyid);
    void LoadInfo(const QString& qyid) override;
    bool SaveInfo() override;
    bool CompanyLines(QStringList& lines) override;
};

class TAccountIngImp final : public TBaseAgencyMgrImpl
{
public:
    explicit TAccountIngImp(const QString& userID);
    void LoadInfo(const QString& userID) override;
    bool SaveInfo() override;
    bool CompanyLines(QStringList& lines) override;
};

// The manager published under "DLJGXX" or "GRDLXX"; nullptr when none is.
TBaseAgencyMgrImpl* PublishedAgencyManager(const QString& entry);
// Reloads the published manager with the id, or creates and publishes one ("DLJGXX" an agency,
// otherwise an accounting person).
TBaseAgencyMgrImpl* PublishAgencyManager(const QString& entry, const QString& id);
// Publishes the agency and the accounting person of the operator's "MAINID".
bool SetAgencyInfo();
// Publishes the agency of the id (the account service's first agency when empty) and puts its
// code into "DLQYSBH" of the company and main-frame bags.
bool SetGlobalAgentInfo(const QString& id);
// Publishes the accounting person of the id (the first accounting person when empty).
bool SetGlobalAccountingInfo(const QString& id);
// The id of the published agency manager (agency or accounting person); empty when none is.
QString GetAgencyID();
// Takes back all that publishing an agency put out: the managers and "DLQYSBH" leave the bags,
// and the host forgets the agency's name and that one exists. An operator who logs out leaves
// nothing of his agency to the next login.
void ForgetPublishedAgency();

// The taxpayer ids the portable device keeps former ids for: the current company's in the
// enterprise edition ("10"); the companies of the agency in the tax-agent edition ("100") or
// with an agency user configuration; else those of the accounting person ("50").
QStringList DeviceTaxpayerIds();
// The taxpayer ids of the companies the manager serves; none without a manager or its list.
QStringList CompanyTaxpayerIds(TBaseAgencyMgrImpl* manager);
