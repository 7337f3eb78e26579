// Addresses of the service site and the online help, each in a plain and a "_DX" form; the
// network type of the installation (IPD.DAT) chooses between them.
#pragma once

#include <QString>

// "QuenzorNet_DX" or "QuenzorNet" of [SysCofig] in KVCommon.ini.
QString GetServiceNetUrl(bool dxForm);
// "HelpOnline_DX" or "HelpOnline" of the same section; '' when unset.
QString GetHelpOnlineUrl(bool dxForm);
// Callers pass the "_DX" form first: a form that is empty gives the other; with both set,
// NETTYPE of [MAIN] in IPD.DAT decides: "-1" (also when unset) or "0" the first, else the second.
QString SelectUrlByNetType(const QString& first, const QString& second);
