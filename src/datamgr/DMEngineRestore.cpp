// The one-click engine's restores: of its own archive, of a regional toolbox export and of a
// device 4.0 pack, each replacing the live files all together or not at all.
#include "datamgr/DMEngine.h"

#include "cloud/CloudArchive.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMDevicePack.h"
#include "datamgr/DMEngineText.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMProgressTicker.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVRestoreReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace DataMgr {

using namespace EngineText;

namespace {

// Looks at the file name alone, with or without the extension, so a portal counts as one in
// whatever folder it is installed.
bool isPortalProgram(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return same(name, QStringLiteral("KVPortalnew")) ||
           same(name, QStringLiteral("KVPortalnew.exe"));
}

// A backup carries a product's file that is no database of the suite's keys as it lay (see the
// backup's catalogue), so a restore lays it as it is; the portal's own databases always go
// through the keys.
KVRuntime::RestoreReplace::Unkeyed unkeyedCopyOf(const QString& target)
{
    // Both paths are made absolute before the comparison, since the target comes from a restore
    // list and may be written differently from the portal's own path.
    const bool suites = KVRuntime::IsAccountStore(target) ||
                        QFileInfo(target).absoluteFilePath() ==
                            QFileInfo(KVRuntime::PortalDatabaseFile()).absoluteFilePath();
    return suites ? KVRuntime::RestoreReplace::Unkeyed::Refuse
                  : KVRuntime::RestoreReplace::Unkeyed::LayAsItLies;
}

} // namespace

// Builds the text from the sentences that apply. Software type 0 leaves out both company
// sentences, whatever the lists hold, and type 2 speaks of clients instead of companies. The lists
// are taken as they come, so the caller has already removed agencies and shared entries.
QString RestoreQuestion(const TRestoreScope& scope)
{
    QString told;
    const QString kind = scope.softType == 2 ? QStringLiteral("客户") : QStringLiteral("企业");
    const auto named = [&kind](const QStringList& names) {
        // Three companies give "3户企业（甲、乙、丙）". The kind and the names are filled in by one call, so
        // a percent sign with a digit inside a company's name is not taken for a placeholder.
        return QStringLiteral("%1户%2（%3）").arg(names.size()).arg(kind, names.join(u'、'));
    };
    if (scope.softType != 0 && !scope.restored.isEmpty())
        told += QStringLiteral("%1全部%2的数据都将恢复到备份时的状态，"
                               "备份之后为每一户%3所做的工作都将丢失。")
                    .arg(scope.fromBackup ? QStringLiteral("备份中") : QStringLiteral("本机"),
                         named(scope.restored), kind);
    if (scope.softType != 0 && !scope.dropped.isEmpty())
        told += QStringLiteral("本机备份之后新增的%1不在备份中，恢复后将被删除。")
                    .arg(named(scope.dropped));
    if (!scope.closedPrograms.isEmpty())
        told += QStringLiteral("恢复前将关闭正在运行的%1，其中未保存的内容将丢失。")
                    .arg(scope.closedPrograms.join(u'、'));
    const QString overwritten = scope.lead + QStringLiteral("数据恢复后原办税软件中的数据将被覆盖");
    const QString asked = QStringLiteral("您确定要进行数据恢复操作吗？");
    // With nothing more to tell, the warning and the question form one sentence joined by a comma;
    // otherwise the warning ends with a full stop and the collected sentences stand between the
    // two.
    return told.isEmpty() ? overwritten + u'，' + asked : overwritten + u'。' + told + asked;
}

QStringList TDataMgrTool::RunningPrograms() const
{
    QStringList names;
    for (const QString& path : m_programs) {
        if (path.isEmpty() || FindProcessIdByPath(path) == 0)
            continue;
        const QString name =
            isPortalProgram(path) ? QStringLiteral("门户") : QFileInfo(path).fileName();
        // Several installed paths can lead to one shown name, as all portals do, and the question
        // should name it once.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QString TDataMgrTool::RestoreQuestionFor(const QString& lead, bool allCompanies,
                                         const QString& archive) const
{
    // The fields are filled by position: lead, software type, restored, fromBackup, dropped,
    // closed programs. A new or moved field in TRestoreScope has to be followed here.
    TRestoreScope scope{lead, SoftType(), {}, false, {}, RunningPrograms()};
    if (!allCompanies)
        return RestoreQuestion(scope);
    // The installation's companies now; its agencies are no clients.
    QList<QJsonObject> local;
    // Kept by number, because an older manifest without a company type can be read only by asking
    // whether the installation knows that number as an agency.
    QStringList agencies;
    for (const QJsonValue& value :
         parseObject(ReadCompanyListJson()).value(QStringLiteral("qyinfo")).toArray()) {
        const QJsonObject company = value.toObject();
        if (member(company, "qyType") == QLatin1String(AgencyType))
            agencies << member(company, "qysh");
        else
            local << company;
    }
    const auto nameOf = [](const QString& qymc, const QString& qysh) {
        return qymc.isEmpty() ? qysh : qymc;
    };
    // Only the manifest is read to tell what the backup holds: the question comes before the
    // archive is unpacked.
    std::optional<TFilesXml> manifest;
    QByteArray manifestBytes;
    QString error;
    if (!archive.isEmpty() &&
        Cloud::ReadArchiveEntry(archive, QStringLiteral("File.xml"), manifestBytes, error)) {
        // TFilesXml reads from a file, so the entry's bytes are laid in a scratch folder of their
        // own, which is discarded as soon as the manifest has been parsed. A failure here is not
        // reported: manifest stays empty and the question falls back to the local companies.
        const QString scratch = NewWorkFolder();
        QFile copy(scratch + QStringLiteral("File.xml"));
        // The flush matters: the manifest is read through the file's name while this handle is
        // still open, and bytes still in the buffer would be missing from it.
        if (QDir().mkpath(scratch) && copy.open(QIODevice::WriteOnly) &&
            copy.write(manifestBytes) == manifestBytes.size() && copy.flush())
            manifest = TFilesXml::CreateFromFile(copy.fileName());
        copy.close();
        DiscardWorkFolder(scratch);
    }
    // Without a readable manifest, as for a device pack or when no archive is given, the
    // installation's own companies are named. fromBackup stays false and nothing is listed as
    // dropped, since what the source lacks is unknown.
    if (!manifest || !manifest->ok()) {
        for (const QJsonObject& company : std::as_const(local))
            scope.restored << nameOf(member(company, "qymc"), member(company, "qysh"));
        return RestoreQuestion(scope);
    }
    scope.fromBackup = true;
    QStringList backedUp;
    for (const TFilesXml::TUserInfo& info : manifest->GetUserInfos()) {
        // An older manifest does not say which record is the agency: the installation's does.
        const bool agency = info.qyType.isEmpty() ? agencies.contains(info.qysh)
                                                  : info.qyType == QLatin1String(AgencyType);
        // Neither an agency nor the entry for shared databases is a company the user would
        // recognise, so they are not counted among the restored ones.
        if (agency || info.qysh == QLatin1String(SharedCompany))
            continue;
        backedUp << info.qysh;
        scope.restored << nameOf(info.qymc, info.qysh);
    }
    // With 甲, 乙 and 丙 installed and 甲, 乙 and 丁 in the backup, the restored list is 甲, 乙, 丁 and the
    // dropped list is 丙. The comparison goes by number, so a renamed company is not told as
    // dropped.
    for (const QJsonObject& company : std::as_const(local))
        if (!backedUp.contains(member(company, "qysh")))
            scope.dropped << nameOf(member(company, "qymc"), member(company, "qysh"));
    return RestoreQuestion(scope);
}

// The three restores all end here. The order is fixed: refuse double targets, stage each pair,
// check them, run beforeReplacing, apply, commit. A failing step keeps the later ones from
// running, and its message is both logged and handed back in error.
bool TDataMgrTool::replaceLiveFiles(const QList<TFilePair>& files,
                                    const QList<TFilePair>& databases, const QString& logPrefix,
                                    int weight, QString& error,
                                    const std::function<void()>& beforeReplacing)
{
    const QList<TFilePair> pairs = files + databases;
    QSet<QString> targets;
    for (const TFilePair& pair : pairs) {
        // The key ignores case and resolves dots, so D:/Data/A.db and d:/data/x/../a.db count as
        // one place. Two sources for one target would leave the outcome to their order, so the
        // whole restore is refused instead.
        const QString key = QDir::cleanPath(pair.second).toLower();
        if (targets.contains(key)) {
            error = QStringLiteral("备份文件中有多个文件还原到同一位置：%1").arg(pair.second);
            WriteDataMgrLog(logPrefix + error);
            return false;
        }
        targets.insert(key);
    }
    KVRuntime::RestoreReplace staged;
    for (const TFilePair& pair : pairs) {
        WriteDataMgrLog(logPrefix + QStringLiteral("正在还原文件:%1").arg(pair.second));
        // A copy of the work folder that goes to one place only may be moved there.
        const bool once = std::count_if(pairs.cbegin(), pairs.cend(), [&](const TFilePair& each) {
                              // The count is 2 when databasePairs lays one copy under both its
                              // older and its newer name. Moving the copy to the first target
                              // would then leave the second without a source.
                              return each.first == pair.first;
                          }) == 1;
        // The joined list no longer tells the two kinds apart, so membership decides: databases
        // have every page checked, other files are only laid down.
        if (databases.contains(pair))
            staged.AddDatabase(pair.first, pair.second, once, KVRuntime::DatabaseCheck::EveryPage,
                               unkeyedCopyOf(pair.second));
        else
            staged.AddFile(pair.first, pair.second, once);
    }
    const auto progress = [&](int done, int total) {
        // done counts from 1, so the file just finished is at done - 1. This relies on the pairs
        // being reported in the order in which they were staged.
        ReportProgress(ProgressHint(pairs.at(done - 1).second, 1), done, total, weight);
    };
    // The check comes before beforeReplacing so that a damaged or foreign database is refused
    // while the user's programs are still running.
    const bool checked = staged.Check(error);
    if (checked && beforeReplacing)
        beforeReplacing();
    // An empty function is passed for weight 0, where the caller shows progress by other means, as
    // the device pack's ticker does. Commit is reached only when Apply has succeeded.
    const bool ok = checked &&
                    staged.Apply(error, weight > 0 ? std::function<void(int, int)>(progress)
                                                   : std::function<void(int, int)>()) &&
                    staged.Commit(error);
    if (!ok)
        WriteDataMgrLog(logPrefix + error);
    return ok;
}

bool TDataMgrTool::UnzipToFolder(const QString& archive, const QString& folder)
{
    QString error;
    const bool ok = KVZip::UnZipTree(archive, folder, error, [this](int percent) {
        // The hint and the weight come from the last setStage, so a caller has to set its stage
        // before it unpacks.
        ReportProgress(QStringLiteral("正在进行%1...").arg(m_stageVerb), percent, 100,
                       m_stageWeight, m_stageCap);
    });
    if (!ok)
        WriteDataMgrLog(error);
    return ok;
}

void TDataMgrTool::CloseRunningPrograms(const QString& logPrefix, QString& restartList)
{
    QStringList restart;
    for (int i = 0; i < m_programs.size(); ++i) {
        const QString& path = m_programs.at(i);
        ReportProgress(QStringLiteral("正在扫描进程%1...").arg(QFileInfo(path).fileName()), i + 1,
                       int(m_programs.size()), 5);
        if (path.isEmpty())
            continue;
        // The command line must be read before the process is ended, as it cannot be asked for
        // afterwards.
        const QString commandLine = GetProcessCommandLineByPath(path);
        if (KillProcessesByPath(path) && !commandLine.isEmpty()) {
            // The log gets the masked command line, while the restart list keeps the full one,
            // which is needed to start the portal again in the same way.
            WriteDataMgrLog(logPrefix +
                            QStringLiteral("退出进程:%1").arg(MaskCommandLine(commandLine)));
            if (isPortalProgram(path))
                restart << commandLine;
        }
    }
    // An empty list never enters the loop, so the stage is completed here and the position moves
    // on by the same weight as otherwise.
    if (m_programs.isEmpty())
        ReportProgress(QString(), 1, 1, 5);
    // Replaces whatever the caller's string held, and leaves it empty when no portal was ended.
    restartList = restart.join(u'\n');
}

// Only kind 0 uses the user type. An unknown kind returns -1 and leaves error as it was.
int TDataMgrTool::Recover(const QString& archive, int userType, QString& restartList,
                          QString& error, int kind)
{
    switch (kind) {
    case 0:
        return RecoverDb(archive, userType, restartList, error);
    case 2:
        return RecoverQcbbgDB(archive, restartList, error);
    case 1:
        return RecoverDBFromWNB4(archive, restartList, error);
    default:
        return -1;
    }
}

bool TDataMgrTool::isCataloguedDatabase(const QString& code, const QString& qysh,
                                        const QString& target) const
{
    const QString clean = QDir::cleanPath(target);
    for (const QJsonValue& value : m_databases) {
        const QJsonObject database = value.toObject();
        if (!same(member(database, "cpbm"), code))
            continue;
        const QString path = AbsolutePath(LocalPath(member(database, "dbpath")));
        const QString type = member(database, "type");
        if (type == QLatin1String("0") && same(QDir::cleanPath(CompanyFileName(path, qysh)), clean))
            return true;
        if (type == QLatin1String("1") &&
            same(QDir::cleanPath(path), QFileInfo(clean).absolutePath()))
            return true;
    }
    return false;
}

// Works forwards: for each live file of the catalogue it computes the name a backup would give it
// and compares that with the archived name. The path is therefore not derived from the archive's
// text while a listed file matches.
QString TDataMgrTool::liveTarget(const QString& code, const QString& qysh,
                                 const QString& dbfile) const
{
    // The catalogue's own file that the backup archived under this name: a file kept outside
    // its sub-application's data folder comes back where it was.
    const TDbfileTools names(QString(), m_params.IsOneDb, m_basePath);
    const auto archivedAs = [&](const QString& live) {
        return same(names.DbFileName(code, qysh, AppDirOf(code), live), LocalPath(dbfile));
    };
    QStringList files;
    if (CollectFiles(code, qysh, files))
        for (const QString& path : std::as_const(files)) {
            const QString live = CompanyFileName(AbsolutePath(path), qysh);
            if (archivedAs(live))
                return live;
        }
    // A file the catalogue does not list here (in a folder of files): below the data folder,
    // and only when a backup of it would carry this very name.
    const QString target = CompanyFileName(
        m_basePath + AppDirOf(code) + TDbfileTools::RemoveAppPrefix(code, dbfile), qysh);
    // Both conditions are needed: the name must lead back to itself through DbFileName, and the
    // catalogue must know the place. An empty result makes databasePairs refuse the archive.
    return archivedAs(target) && isCataloguedDatabase(code, qysh, target) ? target : QString();
}

// Returns 0 when the restore may go on, -1 with the reason in error, or -2 when the user declines.
// The checks run from the file itself through backup kind and software type to the companies, and
// some cases return 0 early, so their order decides which of the later ones apply.
int TDataMgrTool::CheckBackupFile(const QString& manifestPath, int userType, QString& error)
{
    if (!QFileInfo::exists(manifestPath)) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。");
        return -1;
    }
    const TFilesXml manifest = TFilesXml::CreateFromFile(manifestPath);
    const auto refused = [&error](const QString& reason) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。原因：[%1]").arg(reason);
        return -1;
    };
    if (!manifest.ok())
        return refused(manifest.error());
    // A missing list and an empty one are told apart further down: missing means the account
    // database could not be read and the user is asked, empty means there is no local company to
    // contradict the backup.
    const QJsonValue companies = parseObject(ReadCompanyListJson()).value(QStringLiteral("qyinfo"));
    // Passes only when exactly one company is installed and the manifest names it. No company and
    // two companies are both refused, with different messages.
    const auto checkLocal = [&]() {
        const QJsonArray local = companies.toArray();
        if (local.isEmpty()) {
            error = QStringLiteral("本地企业未注册或丢失，无法还原。");
            return -1;
        }
        if (local.size() == 1 &&
            !manifest.FindUserInfoByTaxNo(member(local.first().toObject(), "qysh")).isNull())
            return 0;
        return refused(QStringLiteral("企业信息不一致"));
    };
    // A backup that is not a full one is accepted in a single case: it was made by the agency
    // product, another product is restoring it, and the software type here is 0. The local company
    // then decides alone.
    if (manifest.GetBackupType() != btAll) {
        if (manifest.GetCpbm() == QLatin1String(AgencyProductCode) &&
            m_params.CallAppCode != QLatin1String(AgencyProductCode) && SoftType() == 0)
            return checkLocal();
        error = QStringLiteral("不是一键备份文件格式，无法恢复。");
        return -1;
    }
    // A backup made by another product is only noted in the log and does not stop the restore.
    if (!same(manifest.GetCpbm(), m_params.CallAppCode))
        WriteDataMgrLog(
            QStringLiteral("选择的备份文件不是%1的备份数据，继续恢复").arg(m_params.CallAppName));
    // Differing software types are refused, except for the agency product with no local company
    // yet. That exception returns at once, so the user type is not compared either.
    if (manifest.GetSoftType() != SoftType()) {
        if (m_params.CallAppCode == QLatin1String(AgencyProductCode) && !HasLocalCompanies())
            return 0;
        return refused(QStringLiteral("软件类型不一致，%1数据不能恢复到%2")
                           .arg(SoftTypeName(manifest.GetSoftType()), SoftTypeName(SoftType())));
    }
    if (companies.isUndefined()) {
        if (!AskQuestion(QStringLiteral("您本地的KVAccount.db文件已经丢失，是否继续还原？")))
            return -2;
    } else if (companies.toArray().isEmpty()) {
        return 0;
    }
    // A user type of 0 means the caller gave none to compare, so only another value can lead to a
    // refusal here.
    if (m_params.CallAppCode == QLatin1String(AgencyProductCode) && userType != 0 &&
        manifest.GetUserType() != userType)
        return refused(QStringLiteral("用户类型不一致，%1数据不能恢复到%2")
                           .arg(UserTypeName(manifest.GetUserType()), UserTypeName(userType)));
    if (IsRunAtDevice() && manifest.GetSoftType() == 0)
        return checkLocal();
    return 0;
}

int TDataMgrTool::RecoverDb(const QString& archive, int userType, QString& restartList,
                            QString& error)
{
    WriteDataMgrLog(
        QStringLiteral("RecoverDb开始:FromDbFile:%1,UserType:%2").arg(archive).arg(userType));
    if (!QFileInfo(archive).isFile()) {
        error = QStringLiteral("数据库文件不存在:%1").arg(archive);
        return -1;
    }
    // Asked before the work folder exists, so a refusal returns without anything to clean up.
    // Nothing else is confirmed later unless CheckBackupFile finds the account database missing.
    if (!AskQuestion(RestoreQuestionFor(QString(), true, archive)))
        return -2;
    const QString work = NewWorkFolder();
    if (!QDir().mkpath(work)) {
        error = QStringLiteral("创建临时目录失败。");
        return -1;
    }
    int result = -1;
    const auto finish = [&] {
        DiscardWorkFolder(work);
        ReportProgress(QStringLiteral("恢复数据完成"), 1, 1, 5);
        return result;
    };
    setStage(9, 9, QStringLiteral("解压"));
    if (!UnzipToFolder(archive, work)) {
        error = QStringLiteral("数据库文件解压失败。");
        return finish();
    }
    const QString manifestPath = work + QStringLiteral("File.xml");
    if (!QFileInfo::exists(manifestPath)) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。");
        return finish();
    }
    ReportProgress(QStringLiteral("正在数据校验..."), 1, 1, 10);
    const int check = CheckBackupFile(manifestPath, userType, error);
    if (check != 0) {
        // Passes on -2 as well as -1, so a refusal inside the check is not reported as a failure.
        result = check;
        return finish();
    }
    const TFilesXml manifest = TFilesXml::CreateFromFile(manifestPath);
    if (m_params.CallAppCode == QLatin1String(AgencyProductCode))
        writeAgencyType(manifest.GetUserType());
    // Everything the archive puts back, checked before any live file is touched.
    QList<TFilePair> pairs;
    ReportProgress(QStringLiteral("正在还原CA..."), 1, 1, 3);
    if (!configPairs(manifest, work, pairs, error))
        return finish();
    ReportProgress(QStringLiteral("正在还原UserConfig文件..."), 1, 1, 2);
    QList<TFilePair> databases;
    if (!databasePairs(manifest, work, databases, error))
        return finish();
    // Handed on instead of called: replaceLiveFiles runs it once the databases have passed.
    // restartList is therefore filled only when programs were really to be closed.
    const auto closePrograms = [&] {
        CloseRunningPrograms(QStringLiteral("RecoverDb:"), restartList);
    };
    // Configuration files and databases go in one call, so a database that fails its check also
    // keeps the CA and user configuration as they were.
    if (!replaceLiveFiles(pairs, databases, QStringLiteral("RecoverDb:"), 75, error, closePrograms))
        return finish();
    for (const QString& qysh : manifest.GetTaxNos())
        TTrmvUtil::ResetCookieChanged(m_params.CallAppCode, qysh);
    WriteDataMgrLog(QStringLiteral("RecoverDb:恢复数据完成"));
    result = 0;
    return finish();
}

void TDataMgrTool::writeAgencyType(int userType) const
{
    const QString folder = GetSubAppUserPath(QLatin1String(MainProductCode));
    if (!folder.isEmpty() &&
        !TIniUtil::WriteString(folder + QStringLiteral("AppComs/Main/UserConfig_A02.ini"),
                               QStringLiteral("SysCofig"), QString::number(AgencyTypeOf(userType)),
                               QStringLiteral("AgencyType")))
        WriteDataMgrLog(QStringLiteral("RecoverDb:AgencyType写入失败"));
}

// Only collects pairs and touches no live file. Version 1.0 archives need their files prepared
// first; the results go below the work folder, so they disappear with it after the restore. The
// newer versions have no failing path here.
bool TDataMgrTool::configPairs(const TFilesXml& manifest, const QString& work,
                               QList<TFilePair>& pairs, QString& error) const
{
    const TOtherMgr other(GetExeFolder());
    if (manifest.GetVersion() == QLatin1String("1.0"))
        return other.CryptV10Pairs(work, m_productCodes, work + QStringLiteral("~merged/"), pairs,
                                   error);
    pairs << other.CaPairs(work) << other.UserConfigPairs(work, m_productCodes);
    return true;
}

bool TDataMgrTool::databasePairs(const TFilesXml& manifest, const QString& work,
                                 QList<TFilePair>& databases, QString& error) const
{
    for (const QString& qysh : manifest.GetTaxNos()) {
        // The number becomes a folder name below the work folder. A separator or a leading dot, as
        // in "..", would point outside it, and an empty number would point at the work folder
        // itself.
        if (qysh.isEmpty() || qysh.contains(u'/') || qysh.contains(u'\\') ||
            qysh.startsWith(u'.')) {
            error = QStringLiteral("不是正确的备份文件，无法恢复。");
            return false;
        }
        const QStringList codes = manifest.GetSubAppIds(qysh);
        WriteDataMgrLog(
            QStringLiteral("RecoverDb:正在还原:%1,子系统个数：%2").arg(qysh).arg(codes.size()));
        for (const QString& code : codes) {
            // A product that is not installed here is passed over and the rest is still restored,
            // unlike an invalid file entry, which ends the whole restore.
            if (!listHas(m_productCodes, code)) {
                WriteDataMgrLog(
                    QStringLiteral("RecoverDb:产品编码%1本地不存在，无须还原。").arg(code));
                continue;
            }
            const QStringList files = manifest.GetDbFiles(qysh, code);
            for (const QString& dbfile : files) {
                const QString copy = work + qysh + u'/' + LocalPath(dbfile);
                const QString target = liveTarget(code, qysh, dbfile);
                // The name must stay below its folder, lead to a known live file inside the base
                // path, and have been unpacked. One entry that fails refuses everything, since a
                // partial restore would mix two states.
                if (!KVZip::IsSafeEntryName(dbfile) || target.isEmpty() || !IsInsideBase(target) ||
                    !QFileInfo(copy).isFile()) {
                    error = QStringLiteral("不是正确的备份文件，无法恢复。");
                    WriteDataMgrLog(QStringLiteral("RecoverDb:清单文件无效:%1").arg(dbfile));
                    return false;
                }
                databases.append({copy, target});
                // A database of this product archived under its older name (SSXXCJ) is laid
                // under its newer one (QSHSQJ) as well, unless that exists.
                if (same(code, QStringLiteral("07570100010000"))) {
                    // On the device the product must have exactly one file; elsewhere the name of
                    // its first file must contain SSXXCJ. For a target ending in SSXXCJ.db this
                    // adds a second pair ending in QSHSQJ.db, made from the same copy.
                    const bool renamed =
                        IsRunAtDevice()
                            ? files.size() == 1
                            : !files.isEmpty() &&
                                  QFileInfo(files.first())
                                      .fileName()
                                      .contains(QStringLiteral("SSXXCJ"), Qt::CaseInsensitive);
                    QString alternative = target;
                    alternative.replace(QStringLiteral("SSXXCJ"), QStringLiteral("QSHSQJ"),
                                        Qt::CaseInsensitive);
                    // A path without SSXXCJ is unchanged by the replacement, and adding it again
                    // would be refused by replaceLiveFiles as a double target.
                    if (renamed && alternative != target && !QFileInfo::exists(alternative))
                        databases.append({copy, alternative});
                }
            }
        }
    }
    return true;
}

int TDataMgrTool::RecoverQcbbgDB(const QString& archive, QString& restartList, QString& error)
{
    ReportProgress(QStringLiteral("开始还原数据准备..."), 1, 1, 5);
    if (!QFileInfo(archive).isFile()) {
        error = QStringLiteral("数据库文件不存在：%1").arg(archive);
        return -1;
    }
    const QString work = NewWorkFolder();
    if (!QDir().mkpath(work)) {
        error = QStringLiteral("创建临时目录失败。");
        return -1;
    }
    int result = -1;
    const auto finish = [&] {
        DiscardWorkFolder(work);
        ReportProgress(QStringLiteral("恢复数据完成"), 1, 1, 15);
        return result;
    };
    // The export puts back one company only.
    if (!AskQuestion(RestoreQuestionFor(QString(), false))) {
        // The work folder exists already at this point, so the refusal goes through finish, which
        // removes it.
        result = -2;
        return finish();
    }
    setStage(9, 9, QStringLiteral("解压"));
    if (!UnzipToFolder(archive, work)) {
        error = QStringLiteral("数据库文件解压失败。");
        return finish();
    }
    const QString manifestPath = work + QStringLiteral("File.xml");
    const TFilesXml manifest = TFilesXml::CreateFromFile(manifestPath);
    if (!QFileInfo::exists(manifestPath) || !manifest.ok()) {
        error = QStringLiteral("无法识别的备份文件。") + manifest.error();
        return finish();
    }
    // The first local company the export names.
    QString qysh, qyid;
    // The order of the local list decides when the export names several of the installed
    // companies: the first match is restored and the others are left alone.
    for (const QString& line : LoadCompanyList()) {
        const QString number = member(parseObject(line), "qysh");
        if (!manifest.FindUserInfoByTaxNo(number).isNull()) {
            qysh = number;
            qyid = manifest.GetUserIdByTaxNo(number);
            break;
        }
    }
    if (qysh.isEmpty()) {
        error = QStringLiteral("选择的备份文件不在税号列表中。");
        return finish();
    }
    const QStringList exportShared = splitCodes(manifest.GetOneDbCpbmList());
    QList<QPair<QString, QList<TFilePair>>> products;
    for (const QString& code : std::as_const(m_productCodes)) {
        // Where a copy lies follows the layout of the export, not of this installation: below the
        // company's number when the export keeps separate databases and does not list the product
        // as shared, otherwise below the shared entry.
        const bool perCompany = manifest.GetMultiDb() && !listHas(exportShared, code);
        const QString key = perCompany ? qysh : QLatin1String(SharedCompany);
        const QDomElement user =
            manifest.FindUser(perCompany ? qyid : QLatin1String(SharedCompany));
        // A missing user element refuses the export, while a user without this product merely has
        // nothing to restore for it.
        if (user.isNull()) {
            error = perCompany ? QStringLiteral("选择的备份文件不在税号列表中。")
                               : QStringLiteral("无法识别的备份文件。");
            return finish();
        }
        const QDomElement subapp = manifest.FindSubApp(user, code);
        if (subapp.isNull())
            continue;
        QList<TFilePair> files;
        for (QDomElement file = subapp.firstChildElement(); !file.isNull();
             file = file.nextSiblingElement()) {
            const QString dbfile = TFilesXml::GetDbFile(file);
            const QString copy = work + key + u'/' + LocalPath(dbfile);
            // The target follows this installation's layout, which may differ from the export's. A
            // product kept per company there and shared here is read from the company's folder and
            // laid onto the shared database.
            const QString company = IsSharedProduct(code) ? QLatin1String(SharedCompany) : qysh;
            const QString target = CompanyFileName(
                m_basePath + AppDirOf(code) + TDbfileTools::RemoveAppPrefix(code, dbfile), company);
            // Only a database file the catalogue names is replaced, never whatever else the
            // export's own list points at.
            if (!KVZip::IsSafeEntryName(dbfile) || !QFileInfo(copy).isFile() ||
                !IsInsideBase(target) || !isCataloguedDatabase(code, company, target)) {
                error = QStringLiteral("无法识别的备份文件。");
                WriteDataMgrLog(QStringLiteral("RecoverQcbbgDB:清单文件无效:%1").arg(dbfile));
                return finish();
            }
            files.append({copy, target});
        }
        products.append({code, files});
    }
    QList<TFilePair> files;
    for (const auto& product : std::as_const(products))
        files << product.second;
    // The products are joined into one list, so they are replaced together: a database of one
    // product that fails its check keeps those of the others unchanged too.
    if (!replaceLiveFiles({}, files, QStringLiteral("RecoverQcbbgDB:"), 85, error,
                          [&] { CloseRunningPrograms(QStringLiteral("RecoverDb:"), restartList); }))
        return finish();
    result = 0;
    return finish();
}

int TDataMgrTool::RecoverDBFromWNB4(const QString& pack, QString& restartList, QString& error)
{
    WriteDataMgrLog(QStringLiteral("开始恢复岚芯匣4.0数据，数据库文件：%1").arg(pack));
    if (!QFileInfo::exists(pack)) {
        error = QStringLiteral("数据库文件不存在:") + pack;
        return -1;
    }
    // The pack replaces the whole data folder of the portal.
    if (!AskQuestion(RestoreQuestionFor(QStringLiteral("将恢复岚芯匣V4.0备份数据，"), true)))
        return -2;
    ReportProgress(QStringLiteral("正在数据校验..."), 1, 1, 10);
    if (!IsPackFile(pack)) {
        error = QStringLiteral("您所选择的文件不是岚芯匣4.0备份文件，无法恢复");
        return -1;
    }
    int result = -1;
    const QString work = NewWorkFolder();
    // Optional because the ticker starts only after the programs are closed, while finish may run
    // before that.
    std::optional<TAutoIncPosThread> ticker;
    const auto finish = [&] {
        // The ticker is ended first, so that it no longer reports positions of its own when the
        // closing message sets the position to the end.
        ticker.reset();
        DiscardWorkFolder(work);
        ReportProgress(QStringLiteral("恢复数据完成"), 100, 100, 100);
        return result;
    };
    const QString appDir = AppDirOf(QLatin1String(MainProductCode));
    const QString target = m_basePath + appDir;
    // The user gets one general message, and the details with both paths go to the log. It returns
    // the result of finish, so a failing step needs only one statement.
    const auto failed = [&](const QString& reason) {
        error = QStringLiteral("恢复备份文件失败。");
        WriteDataMgrLog(QStringLiteral("恢复岚芯匣4.0备份文件%1至%2失败").arg(pack, target) +
                        reason);
        return finish();
    };
    // Without the portal's data folder the pack would land in the installation's root.
    if (appDir.isEmpty())
        return failed(QStringLiteral("门户数据目录未配置"));
    // The programs are ended before unpacking here, so replaceLiveFiles is given no
    // beforeReplacing step further down.
    CloseRunningPrograms(QStringLiteral("RecoverDBFromWNB4:"), restartList);
    // Unpacking reports no progress of its own: the ticker moves the position meanwhile.
    ticker.emplace(
        ProgressHint(pack, 1),
        [this](const QString& hint, int position, int end) {
            ReportProgress(hint, position, end, 100);
        },
        500, 10, 95);
    // Unpacked aside first: the live folder changes only once every entry came out whole.
    QString message;
    QStringList written;
    // written receives the files that came out of the pack. The lists below are built from it, so
    // only what was unpacked can reach the live folder.
    if (!QDir().mkpath(work) || !UnpackPackFile(work, pack, message, &written))
        return failed(message);
    QList<TFilePair> files;
    QList<TFilePair> databases;
    for (const QString& file : std::as_const(written)) {
        // The path below the work folder is kept below the target. The two are joined without
        // adding a separator, so the portal's data folder has to end in one.
        const QString relative = QDir(work).relativeFilePath(file);
        // A database's -wal and -shm travel with it.
        const bool companion = (relative.endsWith(QLatin1String("-wal")) ||
                                relative.endsWith(QLatin1String("-shm"))) &&
                               written.contains(file.chopped(4));
        if (companion)
            continue;
        (relative.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? databases : files)
            .append({file, target + relative});
    }
    QString reason;
    // The ticker shows the progress meanwhile.
    if (!replaceLiveFiles(files, databases, QStringLiteral("RecoverDBFromWNB4:"), 0, reason))
        return failed(reason);
    WriteDataMgrLog(QStringLiteral("RecoverDBFromWNB4:恢复岚芯匣V4.0数据完成"));
    result = 0;
    return finish();
}

} // namespace DataMgr
