// The time of the windowless runs: the network time service's when the installation names a
// time server, the local China time otherwise.
#pragma once

#include "startup/f_TimerService.h"

#include <QDateTime>
#include <QString>

namespace DataMgr {

// The proxy of section NetWork of a user configuration (`file`); no proxy when the file is
// not named or missing. The "(*)" password form is decrypted.
TproxyInfo LoadProxySettings(const QString& file);

// The configured time servers ([SysCofig] TimeSvcURL and TimeSvcURL2 of KVCommon.ini); empty
// when the installation names none, so no address outside it is ever asked.
QStringList ConfiguredTimeServers();

// On the first call with configured servers the proxy of `proxyFile` is loaded and the servers
// are asked once; every call answers the service's current time. Without configured servers,
// the local China time.
QDateTime GetNetworkTime(const QString& proxyFile);

} // namespace DataMgr
