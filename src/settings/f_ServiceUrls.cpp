/*
 * Reads the service and help addresses from one configuration section and chooses between two
 * candidates by the network type. Nothing is cached here, so each call asks the configuration
 * again.
 */
#include "settings/f_ServiceUrls.h"

#include "runtime/KVConfig.h"

namespace {

// The lookup uses this exact spelling; other letters would name another section.
const QString Section = QStringLiteral("SysCofig");

} // namespace

QString GetServiceNetUrl(bool dxForm)
{
    // Installations name their own service site; these only stand in for a missing entry.
    return dxForm
               ? KVRuntime::GetSysConfigParam(Section, QStringLiteral("QuenzorNet_DX"),
                                              QStringLiteral("https://dx.service.quenzor.invalid/"))
               : KVRuntime::GetSysConfigParam(Section, QStringLiteral("QuenzorNet"),
                                              QStringLiteral("https://service.quenzor.invalid/"));
}

QString GetHelpOnlineUrl(bool dxForm)
{
    // No default is passed, unlike for the service site, so an unset entry can give way to the
    // other form in SelectUrlByNetType.
    return KVRuntime::GetSysConfigParam(Section, dxForm ? QStringLiteral("HelpOnline_DX")
                                                        : QStringLiteral("HelpOnline"));
}

QString SelectUrlByNetType(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    const QString netType = KVRuntime::ReadIniValueStr(
        KVRuntime::GetAppPath() + QStringLiteral("IPD.DAT"), QStringLiteral("MAIN"),
        QStringLiteral("NETTYPE"), QStringLiteral("-1"));
    // The comparison is by text: "0" gives the first address, while "1" and even "00" give the
    // second.
    return netType == u"-1" || netType == u"0" ? first : second;
}
