// The one-click engine's backup: the manifest and every company's databases, the CA folder
// and the user configuration into one archive.
#include "datamgr/DMEngine.h"

#include "datamgr/DMBackupArchive.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMEngineText.h"
#include "datamgr/DMFilesXml.h"
#include "runtime/KVStagedReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace DataMgr {

using namespace EngineText;

namespace {

// Moves the whole archive `from` to `to` so that a power cut never leaves one cut short under
// that name: renamed, both flushed; onto another disk, copied beside `to` first.
bool moveArchive(const QString& from, const QString& to)
{
    // Both branches end in a placing call whose result is the caller's answer. The rename serves
    // the usual case of one disk, and only its failure leads to the slower copy below.
    if (KVRuntime::PlaceFileDurably(from, to))
        return true;
    // The copy gets a partial name in the folder of the target, so the last step is again a rename
    // on one disk. It is recorded before the first byte is written, so that a run broken off in
    // the middle leaves a known file to clear.
    const QString beside = TBackupArchive::PartialFile(to);
    KVRuntime::RecordWorkFolder(beside);
    // QFile::copy refuses to write over an existing file, so a partial copy left by an earlier run
    // would make this one fail.
    QFile::remove(beside);
    if (!QFile::copy(from, beside)) {
        KVRuntime::ReleaseWorkFolder(beside);
        return false;
    }
    return KVRuntime::PlaceWorkFile(beside, to);
}

} // namespace

// Measures again after each "yes", so the loop ends only when the space is there or the user
// declines. The free space must exceed the file's size: 500 MB free for a file of 500 MB still
// asks. False becomes the -2 of planBackup.
bool TDataMgrTool::askForSpace(const QString& file, const QString& folder)
{
    while (TDbfileTools::GetFreeSpace(folder) <= TDbfileTools::GetFileSize(file)) {
        SendRefresh();
        if (!AskQuestion(
                QStringLiteral(
                    "%1磁盘空间不足，您可以先清理磁盘空间后点击“是”继续，也可以选择“否”中止备份。")
                    .arg(QDir::toNativeSeparators(folder))))
            return false;
    }
    return true;
}

int TDataMgrTool::BackupDb(const QString& archive, int userType, QString& error)
{
    // Stays -1 until a step says otherwise, so each early return and each failing copy step
    // reports a failure without setting it again.
    int result = -1;
    WriteDataMgrLog(
        QStringLiteral("BackupDb开始:zipName:%1,UserType:%2").arg(archive).arg(userType));
    if (!QDir().mkpath(QFileInfo(archive).absolutePath())) {
        error = QStringLiteral("选择的备份路径无法创建，请检查。");
        return result;
    }
    const QString work = NewWorkFolder();
    if (!QDir().mkpath(work)) {
        error = QStringLiteral("创建临时目录失败。");
        return result;
    }
    const QString tempArchive = GetTempFolder() + NewGuidString() + QStringLiteral(".zip");
    KVRuntime::RecordWorkFolder(tempArchive); // as large as the data: gone after a crash too
    // Captures result by reference and returns the value it has at the call, so result must be set
    // before finish runs. It serves success, failure and refusal alike: the work folder and the
    // temporary archive go in each case, the latter being already gone when it was renamed into
    // place.
    const auto finish = [&] {
        DiscardWorkFolder(work);
        DiscardWorkFolder(tempArchive);
        SendRefresh();
        ReportProgress(QStringLiteral("备份完成."), 1, 1, 1);
        return result;
    };
    TFilesXml manifest(work + QStringLiteral("File.xml"), btAll, m_params.CallAppCode);
    const TOtherMgr other(GetExeFolder());
    ReportProgress(QStringLiteral("正在备份CA文件..."), 1, 1, 5);
    if (!other.CopyCaFolder(GetExeFolder(), work, error))
        return finish();
    ReportProgress(QStringLiteral("正在备份UserConfig文件..."), 1, 1, 5);
    if (!other.CopyUserConfigs(work, m_productCodes, error))
        return finish();
    TBackupArchive contents;
    result = planBackup(manifest, userType, contents);
    if (result != 0)
        return finish();
    // planBackup has just left 0 here. Without this reset a failing Save or a failing write would
    // return success.
    result = -1;
    // The manifest must be complete before it is saved, and saved before writeBackupArchive lists
    // the work folder, because File.xml enters the archive only as one of the files found there.
    if (!manifest.Save()) {
        error = QStringLiteral("数据库文件打包压缩失败。");
        return finish();
    }
    WriteDataMgrLog(QStringLiteral("BackupDb:开始生成压缩文件:%1").arg(archive));
    if (!writeBackupArchive(contents, work, tempArchive)) {
        error = QStringLiteral("数据库文件打包压缩失败。");
        WriteDataMgrLog(QStringLiteral("BackupDb:数据库文件打包压缩失败。"));
        return finish();
    }
    result = placeBackupArchive(tempArchive, archive, error);
    if (result == 0)
        WriteDataMgrLog(QStringLiteral("BackupDb:备份完成."));
    return finish();
}

// Goes over the companies twice: first each gets its user information, then the database files are
// listed under company and product. Nothing is copied here; contents only collects what
// writeBackupArchive writes later.
int TDataMgrTool::planBackup(TFilesXml& manifest, int userType, TBackupArchive& contents)
{
    const QStringList companies = LoadCompanyList();
    for (int i = 0; i < companies.size(); ++i) {
        const QJsonObject company = parseObject(companies.at(i));
        manifest.AddUserInfo(member(company, "qyid"), member(company, "qysh"),
                             member(company, "qymc"), member(company, "qyType"));
        ReportProgress(QStringLiteral("正在记录企业信息..."), i + 1, int(companies.size()), 10);
    }
    WriteDataMgrLog(QStringLiteral("BackupDb:当前用户数:%1").arg(companies.size() - 1));
    manifest.SetIsQdk(IsRunAtDevice());
    // CheckBackupFile compares the software type and user type recorded here with those of the
    // installation that restores, so they must describe this installation and not the target.
    manifest.SetMultiDb(!m_params.IsOneDb);
    manifest.SetOneDbCpbmList(m_params.OneDbCpbm);
    manifest.SetUserType(userType);
    manifest.SetSoftType(SoftType());
    const TDbfileTools tools(QString(), m_params.IsOneDb, m_basePath);
    // With IsOneDb only the first entry of the list gets database files; the others appear in the
    // manifest through their user information alone.
    for (const QString& line : m_params.IsOneDb ? companies.mid(0, 1) : companies) {
        const QJsonObject company = parseObject(line);
        const QString qysh = member(company, "qysh");
        WriteDataMgrLog(QStringLiteral("BackupDb:正在备份:%1").arg(qysh));
        QDomElement user = manifest.AddUser(member(company, "qyid"), qysh, member(company, "qymc"));
        for (const QString& code : std::as_const(m_productCodes)) {
            QStringList files;
            if (!CollectFiles(code, qysh, files))
                continue;
            WriteDataMgrLog(QStringLiteral("BackupDb:    正在备份子系统:%1").arg(code));
            QDomElement subapp = manifest.AddSubApp(user, code, code);
            for (const QString& path : std::as_const(files)) {
                const QString file = CompanyFileName(AbsolutePath(path), qysh);
                if (!QFileInfo(file).isFile()) {
                    WriteDataMgrLog(QStringLiteral("BackupDb:        数据文件不存在:%1").arg(file));
                    continue;
                }
                WriteDataMgrLog(QStringLiteral("BackupDb:        正在备份文件:%1").arg(file));
                // Without a callback there is nobody to answer, so the check is skipped instead of
                // ending the backup.
                if (m_callback && !askForSpace(file, GetTempFolder()))
                    return -2;
                // The same name serves as the archive entry below the company's folder and as the
                // manifest's file entry. liveTarget computes it again at restore time to find the
                // live file, so both sides must keep building it through DbFileName.
                const QString dbfile = tools.DbFileName(code, qysh, AppDirOf(code), file);
                // A keyed database goes in as one consistent state, any other file as it lies
                // with its -wal and -shm files.
                contents.AddDatabase(qysh + u'/' + dbfile, file, false,
                                     TBackupArchive::Unkeyed::AsFile);
                manifest.AddFile(subapp, dbfile);
            }
        }
    }
    return 0;
}

bool TDataMgrTool::writeBackupArchive(TBackupArchive& contents, const QString& work,
                                      const QString& archive)
{
    const QDir root(work);
    QDirIterator it(work, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Links are left out, so only files that really lie in the work folder are packed, under
        // their path relative to it. The listing ends before Write is given the scratch folder
        // below the same root.
        if (!it.fileInfo().isSymLink())
            contents.AddFile(root.relativeFilePath(file), file);
    }
    QString error;
    const bool ok = contents.Write(
        archive, work + QStringLiteral("~scratch/"), error, [this](int done, int total) {
            // The earlier stages bring the base to 5 + 5 + 10 = 20 when there are companies to
            // record, and 79 more make 99. The last point is left for the closing message of
            // BackupDb.
            ReportProgress(ProgressHint(QString(), 0), done, total, 79, 99);
        });
    if (!ok)
        WriteDataMgrLog(error);
    return ok;
}

int TDataMgrTool::placeBackupArchive(const QString& tempArchive, const QString& archive,
                                     QString& error)
{
    while (m_callback &&
           !TDbfileTools::HasSpaceFor(tempArchive, QFileInfo(archive).absolutePath())) {
        SendRefresh();
        if (!AskQuestion(
                QStringLiteral(
                    "%1磁盘空间不足，您可以先清理磁盘空间后点击“是”继续，也可以选择“否”中止备份。")
                    .arg(QFileInfo(archive).absolutePath())))
            return -2;
    }
    // A rename never replaces: an archive of the same name stays untouched.
    if (QFileInfo::exists(archive) || !moveArchive(tempArchive, archive)) {
        error = QStringLiteral("数据库文件备份移动失败，请检查备份目录。");
        WriteDataMgrLog(QStringLiteral("BackupDb:数据库文件备份移动失败，请检查备份目录。"));
        return -1;
    }
    return 0;
}

} // namespace DataMgr
