/*
 * Loads, saves and publishes two kinds of agency manager: TAgentImp under the entry "DLJGXX" and
 * TAccountIngImp under "GRDLXX". SetAgencyInfo loads both, each through PublishAgencyManager,
 * which reloads a published manager or creates one, keeps it in published() and puts a plain
 * pointer into the company value object. Later lookups such as GetAgencyID go through that
 * pointer. The agency name is one shared value, so the manager loaded last decides it.
 * ForgetPublishedAgency takes the publication back.
 */
#include "f_AgencyMgr.h"

#include "f_CompanyListMgr.h"
#include "f_CompanyOperations.h"
#include "f_KvAccountInterface.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVHost.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_CompanyIntfDef.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <map>

namespace {

// The published managers; the value object only refers to them.
std::map<QString, std::unique_ptr<TBaseAgencyMgrImpl>>& published()
{
    // Owns the managers made here: replacing or erasing an entry destroys its manager, and
    // pointers to it become invalid.
    static std::map<QString, std::unique_ptr<TBaseAgencyMgrImpl>> managers;
    return managers;
}

// Serves both kinds of manager; the member pointer picks the service function that fills the list.
// The lines are emptied first, so a failed call leaves no old companies behind. An answer that is
// no JSON array counts as success without lines.
bool companyLines(int (IKvAccountInterFace::*call)(const QString&, QString&, QString&),
                  QStringList& lines)
{
    lines.clear();
    QString list, params;
    if ((GetKVAccountImp().get()->*call)(KVRuntime::UserInfoValue("MAINID"), list, params) != 0)
        return false;
    for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        // All six texts go into one arg() call, so a "%1" inside a company name is not taken for a
        // placeholder. A line reads like "qyid=7;nsrsbh=91A;qymc=Abc", the form from which
        // CompanyTaxpayerIds picks a value by name.
        lines << QStringLiteral("%1=%2;%3=%4;%5=%6")
                     .arg(QStringLiteral("qyid"), o.value(QStringLiteral("qyid")).toString(),
                          QStringLiteral("nsrsbh"), o.value(QStringLiteral("nsrsbh")).toString(),
                          QStringLiteral("qymc"), o.value(QStringLiteral("qymc")).toString());
    }
    return true;
}

} // namespace

TBaseAgencyMgrImpl::TBaseAgencyMgrImpl(bool accounting) : m_accounting(accounting) {}

TBaseAgencyMgrImpl::~TBaseAgencyMgrImpl() = default;

QString TBaseAgencyMgrImpl::GetParam(const QString& name) const
{
    return GetFuncParamsValue(m_params, name);
}

void TBaseAgencyMgrImpl::SetParam(const QString& name, const QString& value)
{
    m_params = SetFuncParamsValue(m_params, name, value);
}

// Built at first use from the user values of that moment and kept until LoadInfo drops it, so the
// reference must not be held across a LoadInfo.
TCompanyListMgr& TBaseAgencyMgrImpl::companyList()
{
    if (!m_companies)
        m_companies = std::make_unique<TCompanyListMgr>(
            KVRuntime::UserInfoValue("CZY_DM"), KVRuntime::UserInfoValue("CZY_LB"),
            KVRuntime::UserInfoValue("MAINID"), true, true, false, m_accounting);
    return *m_companies;
}

int TBaseAgencyMgrImpl::CompanyCount()
{
    return companyList().Count();
}

bool TBaseAgencyMgrImpl::CompanyRecords(const QString& nsrsbhFilter, const QString& nameFilter,
                                        QList<TTextRecord>& records)
{
    return companyList().GetBaseInfoList(records, nsrsbhFilter, nameFilter, QString());
}

bool TBaseAgencyMgrImpl::DeleteCompany(const QString& qyid)
{
    const bool deleted = DeleteCompanyData(qyid, false, true);
    // The kept list would still show the company, so it is read again. The result tells whether
    // the deletion worked, not the reload.
    if (deleted)
        ReloadCompanies();
    return deleted;
}

bool TBaseAgencyMgrImpl::ReloadCompanies()
{
    return companyList().LoadList();
}

// The derived classes call this last, once m_name is filled, because it publishes that name.
void TBaseAgencyMgrImpl::LoadInfo(const QString&)
{
    // The company list belongs to the operator and agency it was made for: a manager loaded
    // again (another agency, another login) builds it afresh on its next use.
    m_companies.reset();
    KVRuntime::SetgsAgencyInfo(m_name);
    KVRuntime::SetgbAgencyVerExist(true);
}

TAgentImp::TAgentImp(const QString& qyid) : TBaseAgencyMgrImpl(false)
{
    TAgentImp::LoadInfo(qyid);
}

// An empty id loads the current one again. When the service fails, the other fields keep their
// former values, and the name they hold is still published.
void TAgentImp::LoadInfo(const QString& qyid)
{
    if (!qyid.isEmpty())
        m_id = qyid;
    // The string is request and answer in one: it goes out with the id and comes back with the
    // fields.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"), m_id);
    if (GetKVAccountImp()->GetAgent(params) == 0) {
        const std::pair<const char*, QString*> fields[] = {
            {"nsrsbh", &m_code},          {"qymc", &m_name},
            {"ssgsswjgdm", &m_taxOffice}, {"fddbrmc", &m_representative},
            {"bsylxhm", &m_phone},        {"postCode", &m_postCode},
            {"yydz", &m_address},         {"ssdxzqhdm", &m_area}};
        for (const auto& [key, field] : fields)
            *field = GetFuncParamsValue(params, QLatin1String(key));
    }
    TBaseAgencyMgrImpl::LoadInfo(qyid);
}

bool TAgentImp::SaveInfo()
{
    const std::pair<const char*, QString> items[] = {{"qyid", m_id},
                                                     {"nsrsbh", m_code},
                                                     {"qymc", m_name},
                                                     {"ssgsswjgmc", m_taxOffice},
                                                     {"fddbrmc", m_representative},
                                                     {"bsylxhm", m_phone},
                                                     {"postCode", m_postCode},
                                                     {"yydz", m_address}};
    QString params;
    for (const auto& [key, value] : items)
        params = SetFuncParamsValue(params, QLatin1String(key), value);
    const bool saved = GetKVAccountImp()->ChangeAgent(params) == 0;
    // The service puts its error text into the same string. m_lastError is written here on failure
    // only, so it counts only after a false result.
    if (!saved)
        m_lastError = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
    KVRuntime::SetgsAgencyInfo(m_name);
    return saved;
}

bool TAgentImp::CompanyLines(QStringList& lines)
{
    return companyLines(&IKvAccountInterFace::GetAgentCompanyList, lines);
}

TAccountIngImp::TAccountIngImp(const QString& userID) : TBaseAgencyMgrImpl(true)
{
    TAccountIngImp::LoadInfo(userID);
}

// With "SERVPERSONID" set, the data comes from the user values, and neither the given id nor the
// service is used. Otherwise the service is asked for the id; if it fails, the fields other than
// m_id stay as they were.
void TAccountIngImp::LoadInfo(const QString& userID)
{
    if (!KVRuntime::UserInfoValue("SERVPERSONID").isEmpty()) {
        // The user value object carries no region code here: the area stays empty rather than
        // holding the person's name.
        m_id = KVRuntime::UserInfoValue("PERSONID");
        m_phone = KVRuntime::UserInfoValue("DHHM");
        m_name = KVRuntime::UserInfoValue("CZY_MC");
        m_code = KVRuntime::UserInfoValue("SFZHM");
        m_area.clear();
        m_address = KVRuntime::UserInfoValue("ZZ");
        m_reserved.clear();
    } else {
        if (!userID.isEmpty())
            m_id = userID;
        QString params = SetFuncParamsValue(QString(), QStringLiteral("userID"), m_id);
        if (GetKVAccountImp()->GetAccounting(params) == 0) {
            m_phone = GetFuncParamsValue(params, QStringLiteral("mobile"));
            m_name = GetFuncParamsValue(params, QStringLiteral("xm"));
            // The base class publishes m_name at the end, so a record without "xm" falls back to
            // "CZY_MC" to have a name to show.
            if (m_name.isEmpty())
                m_name = KVRuntime::UserInfoValue("CZY_MC");
            m_code = GetFuncParamsValue(params, QStringLiteral("IDCard"));
            m_area = GetFuncParamsValue(params, QStringLiteral("regionCode"));
            m_address = GetFuncParamsValue(params, QStringLiteral("address"));
            m_reserved.clear();
        }
    }
    TBaseAgencyMgrImpl::LoadInfo(userID);
}

bool TAccountIngImp::SaveInfo()
{
    const QString account = KVRuntime::UserInfoValue("CZY_DM");
    const std::pair<const char*, QString> items[] = {
        {"userID", m_id},   {"mobile", m_phone},    {"account", account},  {"xm", m_name},
        {"IDCard", m_code}, {"regionCode", m_area}, {"address", m_address}};
    QString params;
    for (const auto& [key, value] : items)
        params = SetFuncParamsValue(params, QLatin1String(key), value);
    const QString code = GetParam(QStringLiteral("PhoneYZM"));
    // The code is present only after a SetParam with "PhoneYZM"; without it neither "SyncType" nor
    // "Sjyzm" is sent.
    if (!code.isEmpty()) {
        params = SetFuncParamsValue(params, QStringLiteral("SyncType"), QStringLiteral("0"));
        params = SetFuncParamsValue(params, QStringLiteral("Sjyzm"), code);
    }
    const bool saved = GetKVAccountImp()->ChangeAccounting(params) == 0;
    if (!saved) {
        m_lastError = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
    } else {
        // A second call carries the name over to the account. Its result is dropped, so the save
        // counts as done even if this step fails.
        QString info = SetFuncParamsValue(QString(), QStringLiteral("account"), account);
        info = SetFuncParamsValue(info, QStringLiteral("accountName"), m_name);
        (void)GetKVAccountImp()->ChangeAccountInfo(info);
    }
    KVRuntime::SetgsAgencyInfo(m_name);
    return saved;
}

bool TAccountIngImp::CompanyLines(QStringList& lines)
{
    return companyLines(&IKvAccountInterFace::GetAccountCompanyList, lines);
}

// The cast is unchecked: what is stored under an entry must be a TBaseAgencyMgrImpl pointer, as
// PublishAgencyManager stores it. Callers test the result for null.
TBaseAgencyMgrImpl* PublishedAgencyManager(const QString& entry)
{
    return static_cast<TBaseAgencyMgrImpl*>(
        KVRuntime::GetCompanyInfoVO()->getObjectParameter(entry));
}

TBaseAgencyMgrImpl* PublishAgencyManager(const QString& entry, const QString& id)
{
    // A manager already published is loaded again in place, so pointers handed out earlier stay
    // valid.
    if (TBaseAgencyMgrImpl* manager = PublishedAgencyManager(entry)) {
        manager->LoadInfo(id);
        return manager;
    }
    std::unique_ptr<TBaseAgencyMgrImpl> manager;
    // Any entry other than "DLJGXX" gets a TAccountIngImp. Both constructors load their data, so
    // nothing is published if one of them throws.
    if (entry == u"DLJGXX")
        manager = std::make_unique<TAgentImp>(id);
    else
        manager = std::make_unique<TAccountIngImp>(id);
    TBaseAgencyMgrImpl* raw = manager.get();
    published()[entry] = std::move(manager);
    KVRuntime::GetCompanyInfoVO()->setObjectParameter(entry, raw);
    return raw;
}

bool SetAgencyInfo()
{
    const QString mainID = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("MAINID"));
    // Each manager publishes its name as it loads: the one the operator works for loads last, so
    // that the other's name (empty where that kind of record does not exist) does not replace it.
    if (KVRuntime::gsAppVerTypeCode() == u"100" || IsAgencyType()) {
        SetGlobalAccountingInfo(mainID);
        SetGlobalAgentInfo(mainID);
    } else {
        SetGlobalAgentInfo(mainID);
        SetGlobalAccountingInfo(mainID);
    }
    return true;
}

bool SetGlobalAgentInfo(const QString& id)
{
    try {
        const QString agentID = id.isEmpty() ? FirstListMember(&IKvAccountInterFace::GetAgentList,
                                                               QStringLiteral("qyid"))
                                             : id;
        TBaseAgencyMgrImpl* agent = PublishAgencyManager(QStringLiteral("DLJGXX"), agentID);
        const QString code = agent->GetCode();
        // The code goes into two value objects, and ForgetPublishedAgency has to remove it from
        // both.
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("DLQYSBH"), code);
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("DLQYSBH"), code);
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

bool SetGlobalAccountingInfo(const QString& id)
{
    // A standard exception ends here as false, so SetAgencyInfo can go on with the other kind of
    // manager.
    try {
        const QString userID =
            id.isEmpty()
                ? FirstListMember(&IKvAccountInterFace::GetAccountingList, QStringLiteral("userID"))
                : id;
        PublishAgencyManager(QStringLiteral("GRDLXX"), userID);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Pointers obtained earlier to managers made here must not be used after this call. The next
// PublishAgencyManager creates new ones.
void ForgetPublishedAgency()
{
    for (const QString entry : {QStringLiteral("DLJGXX"), QStringLiteral("GRDLXX")}) {
        // The reference goes before the object, so the entry never points to a destroyed manager.
        KVRuntime::GetCompanyInfoVO()->delParameter(entry);
        // This library's manager, when it published one; another library's goes when its next
        // publication replaces it.
        published().erase(entry);
    }
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("DLQYSBH"));
    KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("DLQYSBH"));
    KVRuntime::SetgsAgencyInfo(QString());
    KVRuntime::SetgbAgencyVerExist(false);
}

QString GetAgencyID()
{
    const QString entry = KVRuntime::CheckAgencyExist() || IsAgencyType()
                              ? QStringLiteral("DLJGXX")
                              : QStringLiteral("GRDLXX");
    const TBaseAgencyMgrImpl* manager = PublishedAgencyManager(entry);
    return manager ? manager->GetID() : QString();
}

// Edition "10" yields the single "QYSBH" of the company value object. Edition "100" and agency
// users ask GetAgencyMgr with false, edition "50" otherwise with true, and the remaining editions
// get an empty list. Without a company service the manager is null, which also gives an empty
// list.
QStringList DeviceTaxpayerIds()
{
    const QString edition = KVRuntime::gsAppVerTypeCode();
    if (edition == u"10")
        return {KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"))};
    const bool agency = edition == u"100" || SubApps::IsAgencyUserType();
    if (!agency && edition != u"50")
        return {};
    ICompanyInterface* service = GetCompanyServiceIntf();
    return CompanyTaxpayerIds(service ? service->GetAgencyMgr(!agency) : nullptr);
}

// A null manager and a failed reading both give an empty list, so the caller cannot tell them from
// an agency without companies. Otherwise there is one id for each line, in the same order.
QStringList CompanyTaxpayerIds(TBaseAgencyMgrImpl* manager)
{
    QStringList lines;
    if (!manager || !manager->CompanyLines(lines))
        return {};
    QStringList ids;
    for (const QString& line : std::as_const(lines))
        ids << GetFuncParamsValue(line, QStringLiteral("nsrsbh"));
    return ids;
}
