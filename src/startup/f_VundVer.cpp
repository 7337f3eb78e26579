/*
 * Settles the portal version type in steps: the static information file answers first, and the XML
 * version table is loaded only when that gives no answer. LoadPortalVerCfg fills one shared table,
 * which FindPortalVer and PortalVerTable read, so a lookup before a successful load finds no rows.
 * ReadPortalVerType does that load itself before it looks up the installed sub-applications.
 */
#include "startup/f_VundVer.h"

#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"

#include <QDomDocument>
#include <QFileInfo>

namespace {

std::vector<TInfo> g_versionTable; // filled on the main thread only

int staticInfoInteger(const QString& key)
{
    int value = 0;
    if (!KVRuntime::ReadIniValueInt(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"), key,
                                    value))
        return 0;
    return value;
}

} // namespace

int ReadInnerVerType()
{
    return staticInfoInteger(QStringLiteral("InnerVerType"));
}

int ReadUserType()
{
    return staticInfoInteger(QStringLiteral("UserType"));
}

bool LoadPortalVerCfg(const QString& file)
{
    g_versionTable.clear();
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(file, doc, error))
        return false;
    std::vector<TInfo> rows;
    for (QDomElement row = doc.documentElement().firstChildElement(); !row.isNull();
         row = row.nextSiblingElement()) {
        TInfo info{row.attribute(QStringLiteral("name")), row.attribute(QStringLiteral("ver"))};
        bool isNumber = false;
        const int generation = info.ver.trimmed().toInt(&isNumber);
        // A number other than 1 or 2 is taken as generation 1, so "7" becomes "1"; text that is no
        // number stays as it is and matches neither generation later.
        if (isNumber && (generation < 1 || generation > 2))
            info.ver = QStringLiteral("1");
        rows.push_back(std::move(info));
    }
    g_versionTable = std::move(rows);
    return true;
}

const std::vector<TInfo>& PortalVerTable()
{
    return g_versionTable;
}

QString FindPortalVer(const QString& code)
{
    for (const TInfo& row : g_versionTable) {
        if (SameTextAscii(row.name, code))
            return row.ver;
    }
    return QStringLiteral("unKnow");
}

int ReadPortalVerType(const QString& programFolder)
{
    if (ReadUserType() == 1)
        return 3;
    const int inner = ReadInnerVerType();
    if (inner == 1 || inner == 2)
        return inner;
    if (!LoadPortalVerCfg(KVPaths::withTrailingSlash(programFolder) +
                          QStringLiteral("AppComs/Main/PortalVer.cfg")))
        return 1;
    bool hasFirst = false;
    bool hasSecond = false;
    // Only the last path part of a code is looked up. A code without a row counts for neither
    // generation: "2", "2" and "unKnow" give 2, while "1" with "2", or no known generation at all,
    // gives 1.
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        const QString ver = FindPortalVer(QFileInfo(code).fileName());
        hasFirst = hasFirst || ver == u"1";
        hasSecond = hasSecond || ver == u"2";
    }
    return hasSecond && !hasFirst ? 2 : 1;
}
