// Brings the list of companies (taxpayers) into line between the local side (the companies the
// account store lists that have a company row in the portal database) and another side, the
// portable device's taxpayer list. Only companies missing on a side are added; nothing is
// changed or deleted. When either side cannot be read, the pair is left alone.
#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct TUnitInfo;

struct TCompanyEntity
{
    QString nsrsbh; // the key
    QString name;
    QString zonecode; // the tax-office code
};

// Companies keyed by taxpayer id, compared without regard to letter case, in insertion order.
class TCompanyList
{
public:
    int Count() const { return int(m_items.size()); }
    // nullptr outside 0 .. Count() - 1.
    const TCompanyEntity* Items(int i) const;
    bool Contains(const QString& nsrsbh) const;
    // A new entity with the key, appended.
    TCompanyEntity& Add(const QString& nsrsbh);
    void Clear() { m_items.clear(); }

private:
    std::vector<TCompanyEntity> m_items;
};

class TCompanySyncBase
{
public:
    virtual ~TCompanySyncBase() = default;
    // Fills List with the side's companies; false when the side cannot be read.
    [[nodiscard]] virtual bool ReadData() { return true; }
    // Adds one company to the side.
    [[nodiscard]] virtual bool writeData(const TCompanyEntity&) { return true; }
    // Writes every company of the source missing from List, in order; the first failed write
    // ends it with false. List itself is not updated.
    [[nodiscard]] bool Sync(const TCompanyList& source);

    TCompanyList List;
    QString LastError;
};

// Runs the new-company guide of the accounting-firm edition for a tax person (guide kind 2);
// true when a tax person was registered.
using TNewCompanyGuideRunner = std::function<bool()>;
// The guide the local side runs when the tax person is missing; an empty one restores the
// new-company guide itself.
void SetNewCompanyGuideRunner(TNewCompanyGuideRunner runner);

class TLocalCompanySync final : public TCompanySyncBase
{
public:
    bool ReadData() override;
    // Edition "50": a company of the tax person; "10": an own company that becomes the
    // operator's main company; other editions write nothing.
    bool writeData(const TCompanyEntity& entity) override;

private:
    bool WriteAgentCompany(const TCompanyEntity& entity);
    bool WriteLocalCompany(const TCompanyEntity& entity);
};

class TQdkCompanySync final : public TCompanySyncBase
{
public:
    bool ReadData() override;
    bool writeData(const TCompanyEntity& entity) override;
};

class TSyncCompanyDataHelper
{
public:
    TSyncCompanyDataHelper(std::unique_ptr<TCompanySyncBase> local,
                           std::unique_ptr<TCompanySyncBase> other);
    // 0 success; -1 when a side could not be read or the local direction failed (a failed
    // device direction is logged and still counts as success).
    int DoSyncCompanyData();

    TCompanySyncBase& Local() { return *m_local; }
    TCompanySyncBase& Other() { return *m_other; }
    QString LastError;

private:
    std::unique_ptr<TCompanySyncBase> m_local;
    std::unique_ptr<TCompanySyncBase> m_other;
};

class TSyncCompanyBusiness
{
public:
    explicit TSyncCompanyBusiness(std::unique_ptr<TSyncCompanyDataHelper> helper);
    virtual ~TSyncCompanyBusiness() = default;
    virtual bool IsNeedSync() { return false; }
    virtual QString ClassName() const { return QStringLiteral("TSyncCompanyBusiness"); }
    // 0 without doing anything when the pair does not apply; else the helper's result.
    int Run();

    QString LastError;

protected:
    std::unique_ptr<TSyncCompanyDataHelper> m_helper;
};

// The local side against the portable device, when the suite runs with the device.
class TQdkSyncCompanyBusiness final : public TSyncCompanyBusiness
{
public:
    TQdkSyncCompanyBusiness();
    bool IsNeedSync() override;
    QString ClassName() const override { return QStringLiteral("TQdkSyncCompanyBusiness"); }
};

class TSyncCompanyBusinessMgr
{
public:
    TSyncCompanyBusinessMgr();
    explicit TSyncCompanyBusinessMgr(std::vector<std::unique_ptr<TSyncCompanyBusiness>> businesses);
    // Runs every business in order and logs those that fail; true.
    bool DoSyncCompanyData();

private:
    std::vector<std::unique_ptr<TSyncCompanyBusiness>> m_businesses;
};

bool DoSyncCompanyBusiness();

// The device's taxpayer list (objects with "nsrsbh", "nsrmc" and "zonecode"); false with the
// reason when the device answers no readable list.
[[nodiscard]] bool ReadDeviceTaxpayers(QJsonArray& taxpayers, QString& error);
// Registers a company that came from the device: the account entry (its QYID goes into unit),
// the portal row, the registered legal representative when given and the operator's main id.
// What was added is removed again when a step fails; the device keeps the taxpayer.
[[nodiscard]] bool RegisterDeviceCompany(TUnitInfo& unit, const QString& regFddbrmc);
