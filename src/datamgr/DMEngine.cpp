#include "datamgr/DMEngine.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMBackupArchive.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMDevicePack.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMProgressTicker.h"
#include "foundation/KVZip.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVStagedReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgr {
namespace {

constexpr char SharedCompany[] = "btAll";
constexpr char OverwriteQuestion[] =
    "数据恢复后原办税软件中的数据将被覆盖，您确定要进行数据恢复操作吗？";

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QJsonObject parseObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString member(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString()   ? value.toString()
           : value.isDouble() ? QString::number(value.toDouble())
                              : QString();
}

QStringList splitCodes(const QString& text)
{
    QStringList codes;
    for (const QString& code : SplitDelimited(text, u','))
        if (!code.trimmed().isEmpty())
            codes << code.trimmed();
    return codes;
}

bool listHas(const QStringList& list, const QString& code)
{
    for (const QString& each : list)
        if (same(each, code))
            return true;
    return false;
}

// The companies of the account database: {"qyinfo":[{"qyid","qysh","qymc"}...]}, and the
// number of operator-company relations; false when the file does not open with the key.
bool readAccountDb(const QString& file, QJsonObject& list, int& relations)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray key = AccountStoreKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    QJsonArray companies;
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT qyid, nsrsbh, data FROM companies ORDER BY qyid", -1,
                                 &stmt, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto text = [stmt](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        };
        companies.append(
            QJsonObject{{QStringLiteral("qyid"), text(0)},
                        {QStringLiteral("qysh"), text(1)},
                        {QStringLiteral("qymc"), member(parseObject(text(2)), "qymc")}});
    }
    sqlite3_finalize(stmt);
    relations = 0;
    if (ok &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM usergx", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        relations = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    list = QJsonObject{{QStringLiteral("qyinfo"), companies}};
    return ok;
}

} // namespace

QString ProgressJson(const QString& hint, int position, int total, bool show)
{
    return compact(QJsonObject{{QStringLiteral("type"), 0},
                               {QStringLiteral("HintMsg"), hint},
                               {QStringLiteral("CurIndex"), position},
                               {QStringLiteral("Total"), total},
                               {QStringLiteral("ShowProgess"), show}});
}

QString QuestionJson(const QString& question)
{
    return compact(QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("HintMsg"), question}});
}

QString RefreshJson()
{
    return compact(QJsonObject{{QStringLiteral("type"), 2}});
}

QString ProgressHint(const QString& path, int kind)
{
    const QString verb = kind == 0   ? QStringLiteral("备份")
                         : kind == 1 ? QStringLiteral("恢复")
                                     : QString();
    const QString name = QFileInfo(path).fileName();
    return IsRunAtDevice() ? QStringLiteral("正在%1%2...，请勿拔出岚芯匣").arg(verb, name)
                           : QStringLiteral("正在%1%2...").arg(verb, name);
}

int TProgressTrack::Advance(int current, int total, int weight, int cap)
{
    if (current > total || total <= 0)
        return -1;
    if (cap == -1)
        cap = 100;
    const int position = std::min({current * weight / total + m_base, m_base + weight, cap});
    if (current == total)
        m_base = std::min(m_base + weight, cap);
    return position;
}

TDataMgrTool::TDataMgrTool(const TCallParams& params, TToolCallback callback)
    : m_params(params), m_callback(std::move(callback)),
      m_sharedProducts(splitCodes(params.OneDbCpbm))
{
    LoadProgramList();
    LoadDatabaseList();
}

void TDataMgrTool::LoadProgramList()
{
    m_programs.clear();
    QString answer;
    if (!CatalogueAppInfos(answer))
        throw std::runtime_error("ZEDIZoz.dll错误，原因：GetAppInfos调用失败。");
    const QJsonObject infos = parseObject(answer);
    if (infos.isEmpty())
        throw std::runtime_error(QStringLiteral("ZEDIZoz.dll错误，原因：GetAppInfos返回错误：%1")
                                     .arg(answer)
                                     .toStdString());
    for (const QJsonValue& app : infos.value(QStringLiteral("appsinfo")).toArray()) {
        const QJsonObject object = app.toObject();
        if (isExcluded(member(object, "cpbm")))
            continue;
        const QString program = LocalPath(KVPaths::toLocalForm(member(object, "exefile")));
        if (!program.isEmpty() && !m_programs.contains(program))
            m_programs << program;
    }
    WriteDataMgrLog(QStringLiteral("TDataMgrTool:正在初始化,程序个数：%1,%2")
                        .arg(m_programs.size())
                        .arg(answer));
}

void TDataMgrTool::LoadDatabaseList()
{
    m_databases = QJsonArray();
    m_productCodes.clear();
    QString answer;
    if (!CatalogueDbLists(answer))
        throw std::runtime_error("ZEDIZoz.dll错误，原因：GetAppDBLists调用失败。");
    const QJsonObject lists = parseObject(answer);
    if (lists.isEmpty())
        throw std::runtime_error(QStringLiteral("ZEDIZoz.dll错误，原因：GetAppDBLists返回错误：%1")
                                     .arg(answer)
                                     .toStdString());
    m_basePath = WithSlash(LocalPath(KVPaths::toLocalForm(member(lists, "ppath"))));
    for (const QJsonValue& app : lists.value(QStringLiteral("dblist")).toArray()) {
        const QJsonObject owner = app.toObject();
        for (const QJsonValue& entry : owner.value(QStringLiteral("list")).toArray()) {
            QJsonObject database = entry.toObject();
            const QString code = member(database, "cpbm");
            if (isExcluded(code))
                continue;
            database.insert(QStringLiteral("appdirname"), member(owner, "appdirname"));
            database.insert(QStringLiteral("softname"), member(owner, "softname"));
            m_databases.append(database);
            if (!listHas(m_productCodes, code))
                m_productCodes << code;
        }
    }
    WriteDataMgrLog(QStringLiteral("TDataMgrTool:正在初始化,子系统个数：%1,数据库个数：%2,%3")
                        .arg(m_productCodes.size())
                        .arg(m_databases.size())
                        .arg(answer));
}

QString TDataMgrTool::AbsolutePath(const QString& path) const
{
    const QString local = LocalPath(path);
    return local.isEmpty() || QDir::isAbsolutePath(local) ? local : m_basePath + local;
}

bool TDataMgrTool::isExcluded(const QString& code) const
{
    // The list is matched as text: a code that occurs anywhere in it is left out.
    return !code.isEmpty() && m_params.excludeAppList.contains(code);
}

bool TDataMgrTool::IsSharedProduct(const QString& code) const
{
    return listHas(m_sharedProducts, code);
}

bool TDataMgrTool::CollectFiles(const QString& code, const QString& qysh, QStringList& files) const
{
    files.clear();
    const bool shared = qysh == QLatin1String(SharedCompany);
    if (m_params.IsOneDb ? !shared : shared != IsSharedProduct(code))
        return false;
    for (const QJsonValue& value : m_databases) {
        const QJsonObject database = value.toObject();
        if (!same(member(database, "cpbm"), code))
            continue;
        const QString type = member(database, "type");
        const QString path = LocalPath(member(database, "dbpath"));
        if (type == QLatin1String("0")) {
            if (!files.contains(path))
                files << path;
        } else if (type == QLatin1String("1")) {
            const QDir folder(AbsolutePath(path));
            for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
                const QString each = WithSlash(path) + file.fileName();
                if (!file.isHidden() && !files.contains(each))
                    files << each;
            }
        }
    }
    return true;
}

QString TDataMgrTool::CompanyFileName(const QString& path, const QString& qysh) const
{
    if (path.isEmpty() || m_params.IsOneDb || qysh == QLatin1String(SharedCompany))
        return path;
    const QFileInfo info(path);
    const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const int cut = path.size() - extension.size();
    return path.left(cut) + u'_' + qysh + extension;
}

QString TDataMgrTool::AppDirOf(const QString& code) const
{
    for (const QJsonValue& value : m_databases) {
        const QJsonObject database = value.toObject();
        if (same(member(database, "cpbm"), code))
            return WithSlash(LocalPath(member(database, "appdirname")));
    }
    return QString();
}

QString TDataMgrTool::AccountDbPath() const
{
    for (const QJsonValue& value : m_databases) {
        const QJsonObject database = value.toObject();
        const QString path = LocalPath(member(database, "dbpath"));
        if (member(database, "cpbm") == QLatin1String(MainProductCode) &&
            same(QFileInfo(path).fileName(), QStringLiteral("KVAccount.db")))
            return AbsolutePath(path);
    }
    return QString();
}

QString TDataMgrTool::ReadCompanyListJson() const
{
    const QString file = AccountDbPath();
    QJsonObject list;
    int relations = 0;
    if (file.isEmpty() || !QFileInfo::exists(file) || !readAccountDb(file, list, relations))
        return QString();
    return compact(list);
}

bool TDataMgrTool::HasLocalCompanies() const
{
    const QString file = AccountDbPath();
    QJsonObject list;
    int relations = 0;
    return !file.isEmpty() && QFileInfo::exists(file) && readAccountDb(file, list, relations) &&
           relations > 0;
}

QStringList TDataMgrTool::LoadCompanyList() const
{
    QStringList lines{compact(QJsonObject{{QStringLiteral("qyid"), QLatin1String(SharedCompany)},
                                          {QStringLiteral("qysh"), QLatin1String(SharedCompany)},
                                          {QStringLiteral("qymc"), QLatin1String(SharedCompany)}})};
    const QString json = ReadCompanyListJson();
    if (!json.isEmpty())
        for (const QJsonValue& company :
             parseObject(json).value(QStringLiteral("qyinfo")).toArray())
            lines << compact(company.toObject());
    return lines;
}

int TDataMgrTool::SoftType() const
{
    return GetKVPortalSoftType();
}

QString TDataMgrTool::SoftTypeName(int value)
{
    switch (value) {
    case 1:
        return QStringLiteral("多企业版");
    case 2:
        return QStringLiteral("代理版");
    default:
        return QStringLiteral("单企业版");
    }
}

QString TDataMgrTool::UserTypeName(int value)
{
    switch (value) {
    case 1:
        return QStringLiteral("个人代理");
    case 2:
        return QStringLiteral("财务公司");
    case 3:
        return QStringLiteral("事务所");
    default:
        return QStringLiteral("未识别");
    }
}

int TDataMgrTool::AgencyTypeOf(int userType)
{
    return userType == 1 ? 0 : userType == 2 || userType == 3 ? 1 : -1;
}

QString TDataMgrTool::ZipBaseName()
{
    QString name = m_params.CallAppName;
    if (!IsRunAtDevice())
        return name;
    const QJsonArray companies =
        parseObject(ReadCompanyListJson()).value(QStringLiteral("qyinfo")).toArray();
    QString qysh, qymc;
    if (!companies.isEmpty()) {
        qysh = member(companies.first().toObject(), "qysh");
        qymc = member(companies.first().toObject(), "qymc");
        GetConfigMgr().SetQysh(qysh);
        GetConfigMgr().SetQymc(qymc);
    } else {
        qysh = GetConfigMgr().GetQysh();
    }
    const int type = SoftType();
    name = m_params.CallAppCode != QLatin1String("07670200010000")
               ? m_params.CallAppName + SoftTypeName(type) + qysh
               : qymc + u'_' + qysh;
    if (type == 1 || type == 2)
        name += QStringLiteral("等");
    return name;
}

bool TDataMgrTool::IsInsideBase(const QString& path) const
{
    return !m_basePath.isEmpty() && KVPaths::isInside(path, m_basePath) &&
           QDir::cleanPath(path) != QDir::cleanPath(m_basePath);
}

bool TDataMgrTool::replaceLiveFiles(const QList<TFilePair>& pairs, const QString& logPrefix,
                                    int weight, QString& error)
{
    QSet<QString> targets;
    for (const TFilePair& pair : pairs) {
        const QString key = QDir::cleanPath(pair.second).toLower();
        if (targets.contains(key)) {
            error = QStringLiteral("备份文件中有多个文件还原到同一位置：%1").arg(pair.second);
            WriteDataMgrLog(logPrefix + error);
            return false;
        }
        targets.insert(key);
    }
    KVRuntime::StagedReplace staged;
    for (const TFilePair& pair : pairs) {
        WriteDataMgrLog(logPrefix + QStringLiteral("正在还原文件:%1").arg(pair.second));
        // A copy of the work folder that goes to one place only may be moved there.
        const bool once = std::count_if(pairs.cbegin(), pairs.cend(), [&](const TFilePair& each) {
                              return each.first == pair.first;
                          }) == 1;
        staged.Add(pair.first, pair.second, once);
    }
    const auto progress = [&](int done, int total) {
        ReportProgress(ProgressHint(pairs.at(done - 1).second, 1), done, total, weight);
    };
    const bool ok = staged.Apply(error, weight > 0 ? std::function<void(int, int)>(progress)
                                                   : std::function<void(int, int)>()) &&
                    staged.Commit(error);
    if (pairs.isEmpty() && weight > 0)
        ReportProgress(ProgressHint(QString(), 1), 1, 1, weight);
    if (!ok)
        WriteDataMgrLog(logPrefix + error);
    return ok;
}

void TDataMgrTool::ReportProgress(const QString& hint, int current, int total, int weight, int cap)
{
    if (!m_callback)
        return;
    const int position = m_progress.Advance(current, total, weight, cap);
    if (position >= 0)
        m_callback(ProgressJson(hint, position, 100, true));
}

bool TDataMgrTool::AskQuestion(const QString& question)
{
    if (!m_callback)
        return true;
    return parseObject(m_callback(QuestionJson(question)))
        .value(QStringLiteral("SelectResult"))
        .toBool();
}

void TDataMgrTool::SendRefresh()
{
    if (m_callback)
        m_callback(RefreshJson());
}

void TDataMgrTool::setStage(int weight, int cap, const QString& verb)
{
    m_stageWeight = weight;
    m_stageCap = cap;
    m_stageVerb = verb;
}

bool TDataMgrTool::UnzipToFolder(const QString& archive, const QString& folder)
{
    QString error;
    const bool ok = KVZip::UnZipTree(archive, folder, error, [this](int percent) {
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
        const QString commandLine = GetProcessCommandLineByPath(path);
        if (KillProcessesByPath(path) && !commandLine.isEmpty()) {
            WriteDataMgrLog(logPrefix +
                            QStringLiteral("退出进程:%1").arg(MaskCommandLine(commandLine)));
            const QString name = QFileInfo(path).fileName();
            if (same(name, QStringLiteral("KVPortalnew")) ||
                same(name, QStringLiteral("KVPortalnew.exe")))
                restart << commandLine;
        }
    }
    if (m_programs.isEmpty())
        ReportProgress(QString(), 1, 1, 5);
    restartList = restart.join(u'\n');
}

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
    result = -1;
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

int TDataMgrTool::planBackup(TFilesXml& manifest, int userType, TBackupArchive& contents)
{
    const QStringList companies = LoadCompanyList();
    for (int i = 0; i < companies.size(); ++i) {
        const QJsonObject company = parseObject(companies.at(i));
        manifest.AddUserInfo(member(company, "qyid"), member(company, "qysh"),
                             member(company, "qymc"));
        ReportProgress(QStringLiteral("正在记录企业信息..."), i + 1, int(companies.size()), 10);
    }
    WriteDataMgrLog(QStringLiteral("BackupDb:当前用户数:%1").arg(companies.size() - 1));
    manifest.SetIsQdk(IsRunAtDevice());
    manifest.SetMultiDb(!m_params.IsOneDb);
    manifest.SetOneDbCpbmList(m_params.OneDbCpbm);
    manifest.SetUserType(userType);
    manifest.SetSoftType(SoftType());
    const TDbfileTools tools(QString(), m_params.IsOneDb, m_basePath);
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
                if (m_callback && !askForSpace(file, GetTempFolder()))
                    return -2;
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
        if (!it.fileInfo().isSymLink())
            contents.AddFile(root.relativeFilePath(file), file);
    }
    QString error;
    const bool ok = contents.Write(
        archive, work + QStringLiteral("~scratch/"), error, [this](int done, int total) {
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
    if (QFileInfo::exists(archive) ||
        (!QFile::rename(tempArchive, archive) &&
         !(QFile::copy(tempArchive, archive) && QFile::remove(tempArchive)))) {
        error = QStringLiteral("数据库文件备份移动失败，请检查备份目录。");
        WriteDataMgrLog(QStringLiteral("BackupDb:数据库文件备份移动失败，请检查备份目录。"));
        return -1;
    }
    return 0;
}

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
    return archivedAs(target) ? target : QString();
}

int TDataMgrTool::CheckBackupFile(const QString& manifestPath, int userType, QString& error)
{
    if (!QFileInfo::exists(manifestPath)) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。");
        return -1;
    }
    const TFilesXml manifest = TFilesXml::CreateFromFile(manifestPath);
    if (!manifest.ok()) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。");
        return -1;
    }
    const auto refused = [&error](const QString& reason) {
        error = QStringLiteral("不是正确的备份文件，无法恢复。原因：[%1]").arg(reason);
        return -1;
    };
    const QJsonValue companies = parseObject(ReadCompanyListJson()).value(QStringLiteral("qyinfo"));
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
    if (manifest.GetBackupType() != btAll) {
        if (manifest.GetCpbm() == QLatin1String(AgencyProductCode) &&
            m_params.CallAppCode != QLatin1String(AgencyProductCode) && SoftType() == 0)
            return checkLocal();
        error = QStringLiteral("不是一键备份文件格式，无法恢复。");
        return -1;
    }
    if (!same(manifest.GetCpbm(), m_params.CallAppCode))
        WriteDataMgrLog(
            QStringLiteral("选择的备份文件不是%1的备份数据，继续恢复").arg(m_params.CallAppName));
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
    if (!AskQuestion(QString::fromUtf8(OverwriteQuestion)))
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
    CloseRunningPrograms(QStringLiteral("RecoverDb:"), restartList);
    if (!replaceLiveFiles(pairs + databases, QStringLiteral("RecoverDb:"), 75, error))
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
        if (qysh.isEmpty() || qysh.contains(u'/') || qysh.contains(u'\\') ||
            qysh.startsWith(u'.')) {
            error = QStringLiteral("不是正确的备份文件，无法恢复。");
            return false;
        }
        const QStringList codes = manifest.GetSubAppIds(qysh);
        WriteDataMgrLog(
            QStringLiteral("RecoverDb:正在还原:%1,子系统个数：%2").arg(qysh).arg(codes.size()));
        for (const QString& code : codes) {
            if (!listHas(m_productCodes, code)) {
                WriteDataMgrLog(
                    QStringLiteral("RecoverDb:产品编码%1本地不存在，无须还原。").arg(code));
                continue;
            }
            const QStringList files = manifest.GetDbFiles(qysh, code);
            for (const QString& dbfile : files) {
                const QString copy = work + qysh + u'/' + LocalPath(dbfile);
                const QString target = liveTarget(code, qysh, dbfile);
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
    if (!AskQuestion(QString::fromUtf8(OverwriteQuestion))) {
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
        error = QStringLiteral("无法识别的备份文件。");
        return finish();
    }
    // The first local company the export names.
    QString qysh, qyid;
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
        const bool perCompany = manifest.GetMultiDb() && !listHas(exportShared, code);
        const QString key = perCompany ? qysh : QLatin1String(SharedCompany);
        const QDomElement user =
            manifest.FindUser(perCompany ? qyid : QLatin1String(SharedCompany));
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
            QString target =
                m_basePath + AppDirOf(code) + TDbfileTools::RemoveAppPrefix(code, dbfile);
            if (!m_params.IsOneDb && !IsSharedProduct(code))
                target = CompanyFileName(target, qysh);
            if (!KVZip::IsSafeEntryName(dbfile) || !QFileInfo(copy).isFile() ||
                !IsInsideBase(target)) {
                error = QStringLiteral("无法识别的备份文件。");
                return finish();
            }
            files.append({copy, target});
        }
        products.append({code, files});
    }
    CloseRunningPrograms(QStringLiteral("RecoverDb:"), restartList);
    QList<TFilePair> files;
    for (const auto& product : std::as_const(products))
        files << product.second;
    if (!replaceLiveFiles(files, QStringLiteral("RecoverQcbbgDB:"), 85, error))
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
    if (!AskQuestion(QStringLiteral("将恢复岚芯匣V4.0备份数据，数据恢复后原办税软件中的数据将被覆"
                                    "盖，您确定要进行数据恢复操作吗？")))
        return -2;
    ReportProgress(QStringLiteral("正在数据校验..."), 1, 1, 10);
    if (!IsPackFile(pack)) {
        error = QStringLiteral("您所选择的文件不是岚芯匣4.0备份文件，无法恢复");
        return -1;
    }
    int result = -1;
    const QString work = NewWorkFolder();
    std::optional<TAutoIncPosThread> ticker;
    const auto finish = [&] {
        ticker.reset();
        DiscardWorkFolder(work);
        ReportProgress(QStringLiteral("恢复数据完成"), 100, 100, 100);
        return result;
    };
    const QString appDir = AppDirOf(QLatin1String(MainProductCode));
    const QString target = m_basePath + appDir;
    const auto failed = [&](const QString& reason) {
        error = QStringLiteral("恢复备份文件失败。");
        WriteDataMgrLog(QStringLiteral("恢复岚芯匣4.0备份文件%1至%2失败").arg(pack, target) +
                        reason);
        return finish();
    };
    // Without the portal's data folder the pack would land in the installation's root.
    if (appDir.isEmpty())
        return failed(QStringLiteral("门户数据目录未配置"));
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
    if (!QDir().mkpath(work) || !UnpackPackFile(work, pack, message, &written))
        return failed(message);
    QList<TFilePair> files;
    for (const QString& file : std::as_const(written)) {
        const QString relative = QDir(work).relativeFilePath(file);
        // A database's -wal and -shm travel with it.
        const bool companion = (relative.endsWith(QLatin1String("-wal")) ||
                                relative.endsWith(QLatin1String("-shm"))) &&
                               written.contains(file.chopped(4));
        if (!companion)
            files.append({file, target + relative});
    }
    QString reason;
    // The ticker shows the progress meanwhile.
    if (!replaceLiveFiles(files, QStringLiteral("RecoverDBFromWNB4:"), 0, reason))
        return failed(reason);
    WriteDataMgrLog(QStringLiteral("RecoverDBFromWNB4:恢复岚芯匣V4.0数据完成"));
    result = 0;
    return finish();
}

} // namespace DataMgr
