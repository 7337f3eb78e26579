// Keeps the portable device's own list of taxpayers in line with the portal's companies: a
// company is registered on the device after its row is written and removed when it is deleted.
#pragma once

#include <QString>

inline constexpr int DeviceTaxpayerBufferSize = 10240;
// The buffer in which the device answers the file of its whole taxpayer list.
inline constexpr int DeviceTaxpayerListBufferSize = 20480;

class TSyncNsrbhToQdk
{
public:
    void SetNsrmc(const QString& value) { m_nsrmc = value; }
    void SetNsrsbh(const QString& value) { m_nsrsbh = value; }
    void SetZonecode(const QString& value) { m_zonecode = value; }

    // True when the taxpayer is on the device afterwards.
    [[nodiscard]] bool SyncToQdk();
    // True when the taxpayer is not on the device afterwards.
    [[nodiscard]] bool RemoveFromQdk();
    // True when the device answers a file describing the taxpayer and that file exists.
    [[nodiscard]] bool isNsrsbhInQdk();
    [[nodiscard]] bool doAddNsrsbhToQdk();

private:
    bool doDelNsrsbhFromQdk();

    QString m_nsrmc;
    QString m_nsrsbh;
    QString m_zonecode;
};

// The process-wide instance; callers set its fields before each call.
TSyncNsrbhToQdk& GetSyncNsrbhToQdk();

// The taxpayer request the device's add entry takes.
QString DeviceTaxpayerRequest(const QString& nsrsbh, const QString& nsrmc, const QString& zonecode);
