/*
 * Prepares what separate data tools read when they start: the backup and restore settings, the
 * transfer tool's configuration and the repair tool's parameters. PrepareDBBackupEntry turns a
 * restore request from the main-frame bag, or else the automatic-backup switches, into the entry's
 * occasion and mode plus a settings section. WriteTransferCfg and WriteRepairDbParams each fill an
 * ini file named after the tool and lying beside it. The writers gather their values in an IniFile
 * and save once, and only if each value was accepted; a failed save ends in the debug log. Agency
 * figures come from a provider that has to be set before WriteTransferCfg needs them.
 */
#include "startup/f_DataToolHandOver.h"

#include "core/KVLockedHook.h"
#include "core/f_DataVO.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRestoreRequest.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_pubfuncs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

KVLockedHook<AgencyFactsProvider> g_agencyFacts;

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The base sub-application's user folder, where the tool finds the portal's data.
QString basePortalUserPath()
{
    return SubApps::GetSubAppUserPath(QStringLiteral("01"));
}

// The cast checks nothing, so whatever is stored under RestoreParamKey must be a TResotrParams.
// Null stays null and tells PrepareDBBackupEntry that no restore was requested.
const TResotrParams* restoreRequest()
{
    return static_cast<const TResotrParams*>(
        KVRuntime::GetMainFrameDataVO()->getObjectParameter(QLatin1String(RestoreParamKey)));
}

// Writes the section's values into ZUZAZazeve.ini in one save.
bool writeSettings(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    IniFile ini(GetDataToolSettingsFile());
    // In the loop the write stands before "&& written", so the remaining values are still
    // attempted after one has failed; the other way round, the first failure would skip them.
    bool written = true;
    for (const auto& [key, value] : values)
        written = ini.writeString(section, key, value) && written;
    if (written && ini.save())
        return true;
    KVRuntime::WriteDebugLog(
        QStringLiteral("PrepareDBBackupEntry: [%1] of %2 not saved").arg(section, ini.path()));
    return false;
}

// Only the last extension is dropped and the ending brings its own dot: "/p/Tool.v2.exe" with
// "Cfg.ini" becomes "/p/Tool.v2Cfg.ini".
QString replaceExtension(const QString& tool, const QString& ending)
{
    const QFileInfo info(tool);
    return KVPaths::withTrailingSlash(info.path()) + info.completeBaseName() + ending;
}

TAgencyFacts agencyFacts(const QString& edition)
{
    // Working on a local copy means the provider tested is also the one called, even if another is
    // set in between. Without a provider the answer is a default TAgencyFacts.
    const AgencyFactsProvider provider = g_agencyFacts.Get();
    return provider ? provider(edition) : TAgencyFacts{};
}

// The command line is joined with blanks, so an argument containing one needs quotes to stay a
// single argument.
QString quotedArgument(const QString& argument)
{
    return argument.contains(u' ') ? u'"' + argument + u'"' : argument;
}

// The portal's own start, without any credential: the restarted portal asks for the operator.
QString restartCommandLine()
{
    // BuildRestartArguments is used for its filtering of secrets and earlier hand-overs. The
    // removeLast below depends on it appending the hand-over item at the end; if that changed, a
    // real argument would be lost.
    QStringList arguments = BuildRestartArguments(CmdLineArguments(), QString());
    // The last item names a hand-over, which a tool's restart does not get.
    arguments.removeLast();
    QStringList line{quotedArgument(QCoreApplication::applicationFilePath())};
    for (const QString& argument : arguments)
        line << quotedArgument(argument);
    return line.join(u' ');
}

} // namespace

void SetAgencyFactsProvider(AgencyFactsProvider provider)
{
    g_agencyFacts.Set(std::move(provider));
}

QString GetDataToolSettingsFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("ZUZAZazeve.ini");
}

QString GetAutoBackupConfigPath()
{
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/Main/AutoBackupConfig.ini");
}

// Both switches must be "1", but their fallbacks differ: a missing ini entry counts as off, a
// missing individuation as on. The individuation can therefore veto the backup but not enable it
// alone.
bool IsAutoBackupEnabled()
{
    return IniFile::read(GetAutoBackupConfigPath(), QStringLiteral("autoBakup"),
                         QStringLiteral("Enable"), QStringLiteral("0")) == u"1" &&
           GetMicroPortalIndividuation(QStringLiteral("KVAutoBakUp"), QStringLiteral("1")) == u"1";
}

// A restore request takes precedence: the automatic backup is considered only when there is none.
// With automatic backup off, or a kind other than "1" to "4", the entry stays as it came.
void PrepareDBBackupEntry(TAppExtInfo& entry, bool onPortableDevice)
{
    const QString portalPath = basePortalUserPath();
    const QString onDevice = boolText(onPortableDevice);
    const TResotrParams* request = restoreRequest();
    if (!request) {
        if (!IsAutoBackupEnabled())
            return;
        entry.runOccasion = OccasionClosing;
        entry.runParams = QLatin1String(ModeBackup);
        writeSettings(QStringLiteral("AutoBakUP"),
                      {{QStringLiteral("AutoBakUPFile"), GetAutoBackupConfigPath()}});
        return;
    }
    const QString& kind = request->Kind;
    if (kind == u"1") {
        // The restore runs when the portal closes, as every other request does.
        entry.runOccasion = OccasionClosing;
        // This kind only sets the mode; unlike the other three it writes no settings section here.
        entry.runParams = QLatin1String(ModeRestore);
    } else if (kind == u"2") {
        entry.runParams = QLatin1String(ModeRestoreKV20);
        entry.runOccasion = OccasionClosing;
        // Only kind "2" sets these two flags. The other branches do not reset them, so an entry
        // keeps whatever it arrived with.
        entry.alwaysExc = true;
        entry.runOnQdk = true;
        writeSettings(QStringLiteral("Restore"),
                      {{QStringLiteral("KVPortal20DBPath"), request->BackupFile},
                       {QStringLiteral("KVPoratalPath30"), portalPath},
                       {QStringLiteral("ExternalParams"), request->Params},
                       {QStringLiteral("IsOnQdk"), onDevice}});
    } else if (kind == u"3") {
        entry.runOccasion = OccasionClosing;
        entry.runParams = QLatin1String(ModeRestoreSpecial);
        // Here the backup file goes under RestoreFileName, and the request's Params are not passed
        // on, unlike for kinds "2" and "4".
        writeSettings(QStringLiteral("autoBakup"),
                      {{QStringLiteral("RestoreFileName"), request->BackupFile},
                       {QStringLiteral("KVPoratalPath30"), portalPath},
                       {QStringLiteral("IsOnQdk"), onDevice}});
    } else if (kind == u"4") {
        entry.runOccasion = OccasionClosing;
        // The folder comes from ManualBackupPath, not from BackupFile. The write's result can be
        // dropped because writeSettings has already logged a failure.
        entry.runParams = QLatin1String(ModeBackupManual);
        (void)WriteManualBackupSettings(request->ManualBackupPath, request->Params,
                                        onPortableDevice);
    }
}

bool WriteManualBackupSettings(const QString& folder, const QString& params, bool onPortableDevice)
{
    return writeSettings(QStringLiteral("ManualBakup"),
                         {{QStringLiteral("ManualBakUpFilePath"), folder},
                          {QStringLiteral("ManualBakUpParams"), params},
                          {QStringLiteral("KVPoratalPath30"), basePortalUserPath()},
                          {QStringLiteral("IsOnQdk"), boolText(onPortableDevice)}});
}

QString TransferCfgFile(const QString& tool)
{
    return replaceExtension(tool, QStringLiteral("Cfg.ini"));
}

void WriteTransferCfg(const QString& tool, bool onPortableDevice)
{
    // This configuration is only updated, never created: if no file of that name exists in any
    // letter case, the function logs it and stops. RepairParamFile's file, in contrast, may be
    // new.
    const QString file = KVPaths::resolveCaseInsensitive(TransferCfgFile(tool));
    if (!QFileInfo::exists(file)) {
        KVRuntime::WriteDebugLog(QStringLiteral("文件未找到[%1],请检查.").arg(file));
        return;
    }
    IniFile ini(file);
    bool written = true;
    auto write = [&](const QString& section, const QString& key, const QString& value) {
        written = ini.writeString(section, key, value) && written;
    };
    const QStringList products = KVRuntime::GetMainFrameDataVO()
                                     ->getStringParameter(QStringLiteral("VOVI_UpdateProduct"))
                                     .split(u',', Qt::SkipEmptyParts);
    for (const QString& product : products) {
        const qsizetype equals = product.indexOf(u'=');
        // The split is at the first "=", and items without one or starting with one are skipped.
        // "A=3.1, B = 2,=9" writes A as 3.1 and B as 2 and drops the last item.
        if (equals > 0)
            write(QStringLiteral("Version"), product.left(equals).trimmed(),
                  product.mid(equals + 1).trimmed());
    }
    const QString environment = QStringLiteral("Environment");
    const QString edition = KVRuntime::gsAppVerTypeCode();
    write(environment, QStringLiteral("Isqdk"), boolText(onPortableDevice));
    // The provider is asked once, and only for editions 50 and 100, so that the mobile and the
    // company count below come from the same answer.
    const TAgencyFacts agency =
        edition == u"50" || edition == u"100" ? agencyFacts(edition) : TAgencyFacts{};
    if (edition == u"10") {
        write(environment, QStringLiteral("AgencyType"), QStringLiteral("0"));
    } else if (edition == u"50") {
        write(environment, QStringLiteral("AgencyType"), QStringLiteral("1"));
        // The mobile is written for edition 50 only, and only with an agency present; otherwise
        // the key is not touched here.
        if (agency.present)
            write(environment, QStringLiteral("Mobile"), agency.mobile);
    } else if (edition == u"100") {
        write(environment, QStringLiteral("AgencyType"), QStringLiteral("2"));
    }
    write(environment, QStringLiteral("RootPath"), KVRuntime::GetAppPath());
    // Edition 10 counts as one company without asking anyone. Edition 50 or 100 with an agency of
    // 7 companies writes 7, and 0 when no agency is present.
    const int companyCount = edition == u"10" ? 1 : (agency.present ? agency.companyCount : 0);
    write(environment, QStringLiteral("CompanyCount"), QString::number(companyCount));
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    write(environment, QStringLiteral("nsrsbh"),
          company->getStringParameter(QStringLiteral("QYSBH")));
    write(environment, QStringLiteral("qymc"), company->getStringParameter(QStringLiteral("QYMC")));
    if (!written || !ini.save())
        KVRuntime::WriteDebugLog(QStringLiteral("WriteTransferCfg: %1 not saved").arg(file));
}

QString RepairParamFile(const QString& tool)
{
    return replaceExtension(tool, QStringLiteral("_Param.ini"));
}

void WriteRepairDbParams(const QString& tool)
{
    const QString file = RepairParamFile(tool);
    // The parameter file may not exist yet, and its folder must be there before the save.
    QDir().mkpath(QFileInfo(file).path());
    IniFile ini(file);
    const QString dbcList = QStringLiteral("dbcList");
    const QString subApp = QStringLiteral("SubApp");
    // Both lists are rebuilt from nothing, since a sub-application that is no longer listed would
    // otherwise keep its old entry. The KVPortal section is not erased; its keys are simply
    // overwritten.
    ini.eraseSection(dbcList);
    ini.eraseSection(subApp);
    bool written = true;
    auto write = [&](const QString& section, const QString& key, const QString& value) {
        written = ini.writeString(section, key, value) && written;
    };
    for (const TSubAppInfo* app : SubApps::SubAppList()) {
        // The configuration file's full path is the key in both sections, which lets a reader
        // match a user folder with its sub-application code. Two entries with the same path and
        // dbConfig would share one key, and the later would win.
        const QString config = KVPaths::withTrailingSlash(app->path) + app->dbConfig;
        write(dbcList, config, SubApps::GetSubAppUserPath(app->code));
        // The short code is preferred; a sub-application with code "01" and no short code is
        // written as "01".
        write(subApp, config, app->shortCode.isEmpty() ? app->code : app->shortCode);
    }
    const QString portal = QStringLiteral("KVPortal");
    write(portal, QStringLiteral("Path"), KVRuntime::GetAppPath());
    // Whoever reads this value needs the same token key setting, key length and cipher mode, so
    // none of them can be changed on one side alone.
    write(portal, QStringLiteral("CmdParam"),
          EncryptString(restartCommandLine().toUtf8(), CipherSettings::LoginTokenKey().toUtf8(),
                        false, kb128, cmECB));
    write(portal, QStringLiteral("Areacode"),
          KVRuntime::GetKVStaticParam(QStringLiteral("areaCode")));
    // Taken from cookie.ini and not from the current company's record, which WriteTransferCfg
    // uses, so this does not depend on a company being open.
    write(portal, QStringLiteral("Nsrsbh"), ReadCookieQysbh());
    if (!written || !ini.save())
        KVRuntime::WriteDebugLog(QStringLiteral("WriteRepairDbParams: %1 not saved").arg(file));
}

QString ReadCookieQysbh()
{
    return IniFile::read(KVRuntime::GetAppPath() + QStringLiteral("cookie.ini"),
                         QStringLiteral("QYXX"), QStringLiteral("QYSBH"));
}
