/*
 * Loads the catalogue of programs and databases once at construction and answers from it which
 * files belong to a product and a company. Company data comes from the encrypted account database,
 * which is opened anew for each question. Messages to the user interface are JSON texts sent
 * through one callback, whose return value matters only for questions. Progress passes through
 * TProgressTrack, which joins the counts of successive stages into one percentage.
 */
#include "datamgr/DMEngine.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMEngineText.h"
#include "datamgr/DMFilesXml.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgr {

using namespace EngineText;

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The companies of the account database: {"qyinfo":[{"qyid","qysh","qymc","qyType"}...]}
// (agencies among them, of type "20"), and the number of operator-company relations; false
// when the file does not open with the key.
bool readAccountDb(const QString& file, QJsonObject& list, int& relations)
{
    // Opened read-only with the key forms for this file, so listing the companies cannot change
    // the account database.
    sqlite3* db = KVRuntime::OpenKeyedHandle(QFile::encodeName(file), SQLITE_OPEN_READONLY,
                                             KVRuntime::DatabaseKeyForms(file), 0);
    if (!db)
        return false;
    QJsonArray companies;
    sqlite3_stmt* stmt = nullptr;
    bool ok =
        sqlite3_prepare_v2(db, "SELECT qyid, nsrsbh, data, qyType FROM companies ORDER BY qyid", -1,
                           &stmt, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(stmt) == SQLITE_ROW) {
        // A NULL column comes back as a null pointer, which fromUtf8 turns into an empty string.
        const auto text = [stmt](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        };
        // The company name has no column of its own; it is taken from the JSON text in the data
        // column.
        companies.append(QJsonObject{{QStringLiteral("qyid"), text(0)},
                                     {QStringLiteral("qysh"), text(1)},
                                     {QStringLiteral("qymc"), member(parseObject(text(2)), "qymc")},
                                     {QStringLiteral("qyType"), text(3)}});
    }
    sqlite3_finalize(stmt);
    // An unreadable relation table leaves the count at 0 but does not make the function fail, so
    // the company list is still delivered.
    relations = 0;
    if (ok &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM usergx", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        relations = sqlite3_column_int(stmt, 0);
    // This cannot release the first statement twice: a second prepare sets the pointer anew, to
    // null on failure, and it is left out only when the first prepare had already failed.
    // Finalizing null does nothing.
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
    // Type 1 is the message that expects an answer; AskQuestion looks for SelectResult in the text
    // the callback returns. Type 0 reports progress and type 2 asks for a refresh.
    return compact(QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("HintMsg"), question}});
}

QString RefreshJson()
{
    return compact(QJsonObject{{QStringLiteral("type"), 2}});
}

// Kind 0 is a backup and 1 a restore; other kinds leave the verb empty. On the device the text
// also asks the user not to unplug it.
QString ProgressHint(const QString& path, int kind)
{
    const QString verb = kind == 0   ? QStringLiteral("备份")
                         : kind == 1 ? QStringLiteral("恢复")
                                     : QString();
    const QString name = QFileInfo(path).fileName();
    return IsRunAtDevice() ? QStringLiteral("正在%1%2...，请勿拔出岚芯匣").arg(verb, name)
                           : QStringLiteral("正在%1%2...").arg(verb, name);
}

// Maps a stage's own count to the overall percentage. From base 0 with weight 40, step 1 of 4
// gives 10 and step 4 of 4 gives 40, which becomes the new base; in a next stage of weight 60,
// step 1 of 2 then gives 70. A count past its total, or a total of 0 or less, gives -1 and changes
// nothing.
int TProgressTrack::Advance(int current, int total, int weight, int cap)
{
    if (current > total || total <= 0)
        return -1;
    if (cap == -1)
        cap = 100;
    const int position = std::min({current * weight / total + m_base, m_base + weight, cap});
    // The base moves only when a stage reaches its total. A stage that stops earlier leaves the
    // next one starting from the old base.
    if (current == total)
        m_base = std::min(m_base + weight, cap);
    return position;
}

TDataMgrTool::TDataMgrTool(const TCallParams& params, TToolCallback callback)
    : m_params(params), m_callback(std::move(callback)),
      m_sharedProducts(splitCodes(params.OneDbCpbm))
{
    // Both loads throw when the catalogue fails, so no tool object exists without its lists. They
    // read m_params for the exclusions, which the initialiser list has set by then.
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
    // An answer that yields no members is treated as an error, and its raw text goes into the
    // exception so that the cause can be seen.
    if (infos.isEmpty())
        throw std::runtime_error(QStringLiteral("ZEDIZoz.dll错误，原因：GetAppInfos返回错误：%1")
                                     .arg(answer)
                                     .toStdString());
    for (const QJsonValue& app : infos.value(QStringLiteral("appsinfo")).toArray()) {
        const QJsonObject object = app.toObject();
        if (isExcluded(member(object, "cpbm")))
            continue;
        const QString program = LocalPath(KVPaths::toLocalForm(member(object, "exefile")));
        // Several entries may name the same program, so each path is kept once; entries without a
        // program are dropped.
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
    // The base for relative database paths; AbsolutePath puts it directly in front of them, hence
    // the trailing slash.
    m_basePath = WithSlash(LocalPath(KVPaths::toLocalForm(member(lists, "ppath"))));
    for (const QJsonValue& app : lists.value(QStringLiteral("dblist")).toArray()) {
        const QJsonObject owner = app.toObject();
        for (const QJsonValue& entry : owner.value(QStringLiteral("list")).toArray()) {
            QJsonObject database = entry.toObject();
            const QString code = member(database, "cpbm");
            // Excluded databases never enter m_databases, so the later lookups do not find them
            // either. If the main product is excluded, AccountDbPath is empty and no companies are
            // listed.
            if (isExcluded(code))
                continue;
            // The owner's folder and software name are copied into each database, so that the flat
            // list can be searched later without the nested answer.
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
    // An empty path stays empty; with the base in front it would name the whole installation
    // folder.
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

// False means that this product and company do not go together, while true with an empty list
// means that they do but no file was found. Paths keep the form the catalogue gives them, so
// relative ones stay relative.
bool TDataMgrTool::CollectFiles(const QString& code, const QString& qysh, QStringList& files) const
{
    files.clear();
    const bool shared = qysh == QLatin1String(SharedCompany);
    // With one database for all, only the shared company has files. Otherwise the shared company
    // has those of the shared products and a real company those of the others, so no file is
    // collected under both.
    if (m_params.IsOneDb ? !shared : shared != IsSharedProduct(code))
        return false;
    for (const QJsonValue& value : m_databases) {
        const QJsonObject database = value.toObject();
        if (!same(member(database, "cpbm"), code))
            continue;
        const QString type = member(database, "type");
        const QString path = LocalPath(member(database, "dbpath"));
        // Type 0 names a single file, listed without a test that it exists. Type 1 names a folder,
        // whose direct files are listed in name order. Other types are passed over.
        if (type == QLatin1String("0")) {
            if (!files.contains(path))
                files << path;
        } else if (type == QLatin1String("1")) {
            const QDir folder(AbsolutePath(path));
            for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
                // The folder is read by its absolute path, but the entry is built from the
                // catalogue's path, so both types yield the same form.
                const QString each = WithSlash(path) + file.fileName();
                if (!file.isHidden() && !files.contains(each))
                    files << each;
            }
        }
    }
    return true;
}

// Puts the tax number before the last extension: "Db/Data.db" with "123" becomes "Db/Data_123.db",
// and "Db/Data" becomes "Db/Data_123". The path stays as it is when one database serves all or the
// company is the shared one.
QString TDataMgrTool::CompanyFileName(const QString& path, const QString& qysh) const
{
    if (path.isEmpty() || m_params.IsOneDb || qysh == QLatin1String(SharedCompany))
        return path;
    const QFileInfo info(path);
    const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const int cut = path.size() - extension.size();
    return path.left(cut) + u'_' + qysh + extension;
}

// The first database of the product decides; a product without one gives an empty string.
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

// An empty text means that the account database is not listed, does not exist or cannot be read. A
// readable one without companies gives an object with an empty array.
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
    // What counts is the operator-company relations, not the companies: a database that holds
    // companies but no relation gives false.
    return !file.isEmpty() && QFileInfo::exists(file) && readAccountDb(file, list, relations) &&
           relations > 0;
}

QStringList TDataMgrTool::LoadCompanyList() const
{
    // The shared company stands first even when the account database cannot be read, so the list
    // is never empty.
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

// Leads back from the result of UserTypeOf to its agency type: 1 gives 0, 2 and 3 give 1, and
// anything else gives -1.
int TDataMgrTool::AgencyTypeOf(int userType)
{
    return userType == 1 ? 0 : userType == 2 || userType == 3 ? 1 : -1;
}

QString TDataMgrTool::ZipBaseName()
{
    QString name = m_params.CallAppName;
    // Away from the device the calling program's name is enough, and neither the account database
    // nor the settings are touched.
    if (!IsRunAtDevice())
        return name;
    const QJsonArray companies =
        parseObject(ReadCompanyListJson()).value(QStringLiteral("qyinfo")).toArray();
    QString qysh, qymc;
    if (!companies.isEmpty()) {
        // The first company by qyid stands for all. Its values are also stored in the settings, so
        // that the number is at hand when a later call finds no companies.
        qysh = member(companies.first().toObject(), "qysh");
        qymc = member(companies.first().toObject(), "qymc");
        GetConfigMgr().SetQysh(qysh);
        GetConfigMgr().SetQymc(qymc);
    } else {
        qysh = GetConfigMgr().GetQysh();
    }
    const int type = SoftType();
    // For most callers program name, edition and tax number are run together: "X", type 1 and
    // "123" give "X多企业版123", and the ending below makes it "X多企业版123等". For the one product code
    // tested here the name is company, underscore and tax number.
    name = m_params.CallAppCode != QLatin1String("07670200010000")
               ? m_params.CallAppName + SoftTypeName(type) + qysh
               : qymc + u'_' + qysh;
    if (type == 1 || type == 2)
        name += QStringLiteral("等");
    return name;
}

// The base folder itself does not count as inside. Both sides are cleaned before the comparison,
// because m_basePath ends with a slash and the given path may not.
bool TDataMgrTool::IsInsideBase(const QString& path) const
{
    return !m_basePath.isEmpty() && KVPaths::isInside(path, m_basePath) &&
           QDir::cleanPath(path) != QDir::cleanPath(m_basePath);
}

void TDataMgrTool::ReportProgress(const QString& hint, int current, int total, int weight, int cap)
{
    if (!m_callback)
        return;
    // Without a callback this is not reached, so the track does not move either. A count that
    // Advance rejects with -1 sends no message. The total sent is 100 because the position is
    // already a percentage.
    const int position = m_progress.Advance(current, total, weight, cap);
    if (position >= 0)
        m_callback(ProgressJson(hint, position, 100, true));
}

bool TDataMgrTool::AskQuestion(const QString& question)
{
    // With nobody to ask, the answer is yes. With a callback, a reply without a boolean
    // SelectResult counts as no.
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

// Stores the stage's values and leaves m_progress alone; where the stage begins depends on the
// last count that reached its total.
void TDataMgrTool::setStage(int weight, int cap, const QString& verb)
{
    m_stageWeight = weight;
    m_stageCap = cap;
    m_stageVerb = verb;
}

} // namespace DataMgr
