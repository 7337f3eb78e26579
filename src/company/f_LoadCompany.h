// Loading companies at login: the company-source mode, the check every company passes before it
// becomes current, the companies of an online login (kept in the main-frame bag for the session;
// the file the login writes is only a cache and never decides access), the portable device's
// company and the micro portal's adding of companies.
#pragma once

#include <QString>

#include <functional>
#include <optional>

// 1 when the online login's server list supplies the companies ("LoginMode" 1 and
// [individuation] "NsrsbhSrcMode" 1), else 0 or the configured value.
int CompanySourceMode();

// The flags and parameters of a node of the start-up process list; none when it has no such
// node.
struct TProcessNodeState
{
    bool visible = true;
    bool enable = true;
    QString params;
};
std::optional<TProcessNodeState> FindProcessNode(const QString& id);
// How nodes are found: the program installs a reader of its process list; without one there are
// no nodes.
using TProcessNodeReader = std::function<std::optional<TProcessNodeState>(const QString& id)>;
void SetProcessNodeReader(TProcessNodeReader reader);

// "%QYSBH%" and "%QYMC%" replaced (any letter case) in a configured message.
QString FillCompanyMessage(QString text, const QString& nsrsbh, const QString& name);
// The message read from [individuation] `key` with the default, filled in.
QString CompanyLoginMessage(const QString& key, const QString& defaultText, const QString& nsrsbh,
                            const QString& name);

// The check a company passes before it becomes current: the CA check (not in frame "A03"), the
// online-list check of a CA login, then the environment check. On success sets
// "LoadCheckCompanyOnLoginTime" in params.
[[nodiscard]] bool LoadCheckCompanyOnLogin(const QString& qyid, const QString& nsrsbh,
                                           const QString& name, QString& params);
// Whether the company is in the online-login list, by taxpayer id or by registration number.
[[nodiscard]] bool CheckCANsrInOnlineList(const QString& nsrsbh);
// The company of a company-CA login that this installation holds; false when none.
[[nodiscard]] bool CheckCANsrInLocalList(QString& nsrsbh, QString& name);
// The first taxpayer of the portable device's list as "nsrsbh", "nsrmc", "ssswjgdm" (its
// tax-office code) and "zonecode" (the installation's area code); false when there is none.
[[nodiscard]] bool GetQdkTaxpayer(QString& params);
// The enterprise edition registers the company the portable device holds, where the device is
// kept in line with the portal; either a complete company is left or nothing.
[[nodiscard]] bool AddDeviceCompany(QString& qyid);

// The micro portal's function that adds companies in the accounting-firm edition; empty when
// none is configured.
QString GetMulGuidAddCompanyFunccode();
void RunMulGuideAddCompany(bool guide);
