// The companies the operator may work for, as company records with extra columns: read from the
// account service, limited by the operator's role through the privilege tables, shaped by the
// edition (the enterprise edition has one company). TCompanySvrListMgr offers the list that an
// online login brought from the server.
#pragma once

#include "f_CompanyListColumns.h"
#include "f_CompanyMgr.h"
#include "f_CompanyRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TCompanyListMgr
{
public:
    // agencyAware: the list comes from the account service's company list unless the user
    // configuration marks an agency ([SysCofig] "AgencyType" = "1").
    TCompanyListMgr(const QString& operatorCode, const QString& roleCode, const QString& mainID,
                    bool loadNow, bool fullDetail, bool reserved, bool agencyAware);
    virtual ~TCompanyListMgr() = default;

    virtual int GetCompanyCount(bool byId, const QString& id);
    virtual bool LoadList();
    // Fills the five extra columns of every record (EXTRA1..EXTRA5, each cut to its width) with
    // what the contributing sub-applications answer for its taxpayer id.
    virtual bool LoadOtherInfo(const TCompanyOthinfoMgr& manager);

    int Count() const { return int(m_records.size()); }
    void ClearList() { m_records.clear(); }
    const QList<TTextRecord>& Records() const { return m_records; }
    QString MainID() const { return m_mainID; }
    TCompanyMgr& CompanyMgr() { return m_companyMgr; }

    // Copies of the matching records (filters trimmed, compared case-insensitively, an empty
    // filter matches all); the company `leaveOut` is skipped. Callers that need the byte form
    // pack each record to CompanyBaseInfoSize or CompanyMainInfoSize.
    bool GetBaseInfoList(QList<TTextRecord>& list, const QString& nsrsbhFilter,
                         const QString& nameFilter, const QString& leaveOut) const;
    bool GetMainInfoList(QList<TTextRecord>& list, const QString& nsrsbhFilter,
                         const QString& nameFilter, const QString& leaveOut) const
    {
        return GetBaseInfoList(list, nsrsbhFilter, nameFilter, leaveOut);
    }
    // Pointers to the matching records, valid until the list changes.
    bool GetFilteredList(QList<const TTextRecord*>* list, const QString& nsrsbhFilter,
                         const QString& nameFilter, const QString& leaveOut) const;
    void RemoveCompany(const QString& qyid);
    // Tax-agent edition: links the operator's user to the companies (all, or the one given).
    void BindAgentUserCompanies(const QString& qyid);

    static bool MatchFilter(const TTextRecord& record, const QString& nsrsbhFilter,
                            const QString& nameFilter);
    // The statement of the companies the role's company permits name; the role code is bound.
    static QString GetRoleCompanySQL(bool countOnly);

protected:
    TCompanyListMgr() = default;
    QList<TTextRecord> m_records;

private:
    bool LoadFromAccount(const QString& leaveOut, const std::optional<QStringList>& qyids);
    QStringList GetRoleCompanyIds() const;

    QString m_operatorCode;
    QString m_roleCode;
    QString m_mainID;
    bool m_fullDetail = false;
    bool m_useCompanyList = false;
    TCompanyMgr m_companyMgr;
};

class TCompanySvrListMgr final : public TCompanyListMgr
{
public:
    TCompanySvrListMgr();
    int GetCompanyCount(bool byId, const QString& id) override;
    bool LoadList() override;
    // The server's list carries no extra columns.
    bool LoadOtherInfo(const TCompanyOthinfoMgr&) override { return true; }

private:
    bool ParseServerList();
    std::optional<QList<TTextRecord>> m_parsed;
};
