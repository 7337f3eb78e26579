// The proxy of the suite's connections as the network settings windows load and save it:
// proxy.ini (section "PortalNetWork" for system management, "NetWork" for the business systems,
// "system" for the use type), the copy in the portal's UserConfig.ini and the environment
// updater's proxy. The stored forms are the ones of foundation/KVProxySettings.h.
#pragma once

#include "foundation/f_HttpTestThread.h"

#include <QString>
#include <QStringList>

namespace ProxyConfig {

inline constexpr char PortalSection[] = "PortalNetWork";
inline constexpr char BusinessSection[] = "NetWork";
inline constexpr char UseTypeSection[] = "system";

// 0: system management and business systems use the proxy; 1: only system management;
// 2: only the business systems.
enum UseType : int { BothUseProxy = 0, PortalOnly = 1, BusinessOnly = 2 };

QString GetProxyIniPath();
// The portal's own AppComs/Main/UserConfig.ini.
QString GetUserConfigIniPath();

void ResetProxyInfor(TProxyInfor& proxy);
// The reset value, then the section's keys when the file (proxy.ini when empty) exists; a file
// without the section gives port 80. A password that does not decrypt reads as empty.
void LoadProxyInfor(const QString& section, const QString& file, TProxyInfor& proxy);
[[nodiscard]] bool SaveProxyInfor(const TProxyInfor& proxy, const QString& section,
                                  const QString& file = QString());
// Section NetWork of the user configuration (the portal's when empty), the password in the
// "(*)" form; a read-only file is made writable first.
[[nodiscard]] bool SaveProxyToUserConfig(const TProxyInfor& proxy, const QString& file = QString());
int GetProxyUseType(const QString& section, const QString& file = QString());
[[nodiscard]] bool SetProxyUseType(int value, const QString& section,
                                   const QString& file = QString());

// What the settings windows show when they open.
struct TProxyDisplay
{
    QStringList useTypeItems;
    int useTypeIndex = 0;
    TProxyInfor proxy;
};
// Items from the configured "proxystr" ("|"-separated; the three standard texts when empty).
TProxyDisplay LoadProxyForDisplay(const QString& configuredItems);

// Saves the window's record by use type: the use type, both sections of proxy.ini (and of
// `extraFiles`), the user configuration and the environment updater's proxy. Another index
// writes only the use type. False when a file could not be written.
[[nodiscard]] bool SaveProxyByUseType(const TProxyInfor& proxy, int useTypeIndex,
                                      const QStringList& extraFiles = {});

} // namespace ProxyConfig
