/*
 * Answers configuration questions about a sub-application by finding its registry record, turning
 * the configured file name into a local path and reading one key from that file. No result is kept
 * here, so each call looks the record up again and follows later changes to the registry. The
 * agency check builds on the user configuration reader, which in turn depends on the user folder
 * worked out below.
 */
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

namespace SubApps {
namespace {

QString sysConfigFileOf(const TSubAppInfo& info)
{
    if (info.sysConfigFile.isEmpty()) {
        // The portal's record is recognised by address, so `info` has to be the registry's own
        // object; a copy would get an empty path.
        const TSubAppInfo* frame = GetMainFrameInfo();
        return frame == &info ? KVRuntime::GetSysConfigFile() : QString();
    }
    return KVPaths::fromConfig(info.sysConfigFile, info.path);
}

} // namespace

QString GetSubAppSysConfigParam(const QString& appCode, const QString& section, const QString& key,
                                const QString& defaultValue)
{
    const TSubAppInfo* info = GetpSubAppInfo(appCode);
    const QString file = info ? sysConfigFileOf(*info) : QString();
    // An empty path stands for both an unknown code and a record that names no file, and neither
    // reaches the reader.
    return file.isEmpty() ? defaultValue : IniFile::read(file, section, key, defaultValue);
}

QString GetSubAppIndividuationParam(const QString& appCode, const QString& key,
                                    const QString& defaultValue)
{
    const QString code = appCode.isEmpty() ? KVRuntime::GetCurSubAppCode() : appCode;
    return GetSubAppSysConfigParam(code, QStringLiteral("individuation"), key, defaultValue);
}

QString GetSubAppUserConfigParam(const QString& appCode, const QString& section, const QString& key,
                                 const QString& defaultValue)
{
    const TSubAppInfo* info = GetpSubAppInfo(appCode);
    if (!info || info->userConfigFile.isEmpty())
        return defaultValue;
    return IniFile::read(KVPaths::fromConfig(info->userConfigFile, GetSubAppUserPath(appCode)),
                         section, key, defaultValue);
}

QString GetSubAppUserPath(const QString& code)
{
    const TSubAppInfo* info = GetpSubAppInfo(code);
    if (!info)
        return KVRuntime::GetAppPath();
    if (info->userPath.isEmpty())
        return KVPaths::withTrailingSlash(GetSubAppPath(code));
    // A sub-application's data lie in its own folder below the user data folder.
    return KVPaths::withTrailingSlash(info->rootPath.isEmpty()
                                          ? info->userPath
                                          : KVPaths::fromConfig(info->rootPath, info->userPath));
}

QStringList GetEnabledSubAppCodeList()
{
    const TSubAppInfo* frame = GetMainFrameInfo();
    QStringList codes;
    for (const TSubAppInfo* info : SubAppList()) {
        // Without a portal record `frame` is null and excludes nothing.
        if (info != frame && info->enabled)
            codes << info->code;
    }
    return codes;
}

bool IsAgencyUserType()
{
    const auto agencyType = [](const QString& code) {
        return GetSubAppUserConfigParam(code, QStringLiteral("UserConfig"),
                                        QStringLiteral("AgencyType"));
    };
    // This list leaves out the portal's own code, so it is appended and asked last.
    QStringList codes = GetALLSubAppCodeList();
    if (const TSubAppInfo* frame = GetMainFrameInfo())
        codes << frame->code;
    // The first type that is not empty decides, even against a later "1": the types "", "2", "1"
    // give false.
    for (const QString& code : std::as_const(codes))
        if (const QString type = agencyType(code); !type.isEmpty())
            return type == u"1";
    const TSubAppInfo* micro = GetMicroPortalInfo();
    return micro && agencyType(micro->code) == u"1";
}

} // namespace SubApps
