#include "runtime/KVPortalSchema.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>

#include <array>
#include <iterator>

namespace KVRuntime::PortalSchema {
namespace {

// Version 1: the privilege tables (roles, operators' roles and extension rows, departments,
// permission entries and their links to roles) and the company tables (extension row,
// state-tax row, local-tax row). Company ids are integers, so a join of KV_QYKZXX.QYID with
// KV_PRMSMAP.KZDM compares numbers; permission keys are never reused after a deletion.
const char* const kVersion1[] = {
    "CREATE TABLE IF NOT EXISTS KV_ROLES(JS_DM TEXT PRIMARY KEY NOT NULL, JS_MC TEXT)",
    "CREATE TABLE IF NOT EXISTS KV_CZYROLE(CZY_DM TEXT PRIMARY KEY NOT NULL, JS_DM TEXT)",
    "CREATE TABLE IF NOT EXISTS KV_CZYKZXX(CZY_DM TEXT PRIMARY KEY NOT NULL, SFXZSJ TEXT, XZSJ "
    "TEXT, "
    "ZHDLSJ TEXT, BM_DM TEXT)",
    "CREATE TABLE IF NOT EXISTS KV_BMXX(QYID INTEGER NOT NULL DEFAULT 0, BM_DM TEXT PRIMARY KEY "
    "NOT NULL, "
    "BM_MC TEXT)",
    "CREATE TABLE IF NOT EXISTS KV_PRMSMAP(PRMS_DM INTEGER PRIMARY KEY AUTOINCREMENT, DYDM TEXT, "
    "DYMC TEXT, "
    "PARENT_DM INTEGER NOT NULL DEFAULT 0, PRMS_TYPE TEXT, KZDM INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS KV_PRMSMAP_PARENT ON KV_PRMSMAP(PARENT_DM)",
    "CREATE TABLE IF NOT EXISTS KV_ROLEPRMS(JS_DM TEXT NOT NULL, PRMS_DM INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS KV_ROLEPRMS_ROLE ON KV_ROLEPRMS(JS_DM)",
    "CREATE TABLE IF NOT EXISTS KV_QYKZXX(QYID INTEGER PRIMARY KEY NOT NULL, QYSBH TEXT, QYMC "
    "TEXT, "
    "XZQHDM TEXT, SSSWJG TEXT, FDDBRMC TEXT, CWFZR TEXT, ZCDZ TEXT, YYDZ TEXT, YZBM TEXT, "
    "EMAIL TEXT, QYDHHM TEXT, QYCZHM TEXT, HYDM TEXT, HYMC TEXT, ZSID TEXT, SHXYDM TEXT, "
    "CZY_DM TEXT, BZ TEXT, BSYBGDH TEXT)",
    "CREATE INDEX IF NOT EXISTS KV_QYKZXX_QYSBH ON KV_QYKZXX(QYSBH)",
    "CREATE TABLE IF NOT EXISTS KV_QYGSXX(QYID INTEGER PRIMARY KEY NOT NULL, NSRSBH TEXT, NSRBM "
    "TEXT, "
    "NSRMC TEXT, FDDBRMC TEXT, DHHM TEXT, YZBM TEXT, ZCDZ TEXT, YYDZ TEXT, SSHY TEXT, "
    "SSHYMC TEXT, DJZCLX_DM TEXT, NSRZT TEXT, KKYH TEXT, YHZH TEXT, NSRLX TEXT, XYDJ TEXT, "
    "SSSWJG_DM TEXT, SSSWJG_MC TEXT, SSDLJG TEXT, JKBZ TEXT, ZDH TEXT, SQR TEXT, SMR TEXT, "
    "KSSCJYRQ TEXT, KSHLND TEXT, KJZG TEXT, ZJFMC TEXT, ZJGSWDJH TEXT, FZR TEXT, JBZH TEXT, "
    "FLZSH TEXT, ICCARD TEXT, QYLXDM TEXT, QYLXMC TEXT, SWDJRQ TEXT, GXSJ TEXT, GXBZ INTEGER)",
    "CREATE TABLE IF NOT EXISTS KV_QYDSXX(QYID INTEGER PRIMARY KEY NOT NULL, KJYWRMC TEXT, KJYWRBM "
    "TEXT, "
    "NSRSBH TEXT, ZGSWJG TEXT, ZGSWJGMC TEXT, YZBM TEXT, DZ TEXT, DH TEXT, DZXX TEXT, "
    "CWFZR TEXT, FRDB TEXT, DJZCLX TEXT, DJZCLXMC TEXT, HY TEXT, HYMC TEXT, SBYF TEXT, "
    "GSGBZE REAL, SFSS TEXT, GXSJ TEXT, GXBZ INTEGER)",
};

// Version 2: the operation log that the log viewer lists. LOGTIME is local time as text
// "yyyy-MM-dd hh:mm:ss", so text order is time order and range bounds compare as text.
// LOGTYPE "0" system log, other values operation log; LOGLEVEL "0", "3", "4", "6" or "7".
const char* const kVersion2[] = {
    "CREATE TABLE IF NOT EXISTS KV_LOG(ID INTEGER PRIMARY KEY AUTOINCREMENT, LOGTIME TEXT NOT "
    "NULL, CZY TEXT, "
    "LOGTYPE TEXT, LOGLEVEL TEXT, ZXTMC TEXT, MESSAGE TEXT)",
    "CREATE INDEX IF NOT EXISTS KV_LOG_LOGTIME ON KV_LOG(LOGTIME)",
};

struct Step
{
    const char* const* statements;
    size_t count;
};

// Step i brings a database from version i to version i + 1. Each statement leaves what exists
// as it is, so a database whose tables outran its version mark (an interrupted older program)
// is brought up to date as well.
const std::array<Step, 2> kSteps = {
    {{kVersion1, std::size(kVersion1)}, {kVersion2, std::size(kVersion2)}}};

bool runSteps(KVDB::IDBConnection& con, int from, QString& error)
{
    auto command = con.database()->newCommand();
    for (size_t step = static_cast<size_t>(from); step < kSteps.size(); ++step) {
        for (size_t i = 0; i < kSteps[step].count; ++i) {
            if (!command->execute(QString::fromLatin1(kSteps[step].statements[i]))) {
                error = command->lastError();
                return false;
            }
        }
    }
    if (!command->execute(QStringLiteral("PRAGMA user_version = %1").arg(kSteps.size()))) {
        error = command->lastError();
        return false;
    }
    return true;
}

} // namespace

int CurrentVersion()
{
    return static_cast<int>(kSteps.size());
}

QStringList TableNames()
{
    return {QStringLiteral("KV_ROLES"),   QStringLiteral("KV_CZYROLE"),
            QStringLiteral("KV_CZYKZXX"), QStringLiteral("KV_BMXX"),
            QStringLiteral("KV_PRMSMAP"), QStringLiteral("KV_ROLEPRMS"),
            QStringLiteral("KV_QYKZXX"),  QStringLiteral("KV_QYGSXX"),
            QStringLiteral("KV_QYDSXX"),  QStringLiteral("KV_LOG")};
}

int SchemaVersion(const QString& alias)
{
    QString error;
    const auto con = GetDBConnection(alias, error);
    if (!con)
        return -1;
    auto query = con->database()->newQuery();
    if (!query->open(QStringLiteral("PRAGMA user_version")) || query->eof())
        return -1;
    const KVDB::IDBValue* value = query->fields()->field(0);
    return value ? static_cast<int>(value->asInteger()) : -1;
}

bool EnsurePortalSchema(const QString& alias, QString& error)
{
    const auto con = GetDBConnection(alias, error);
    if (!con)
        return false;
    const int version = SchemaVersion(alias);
    if (version < 0) {
        error = QStringLiteral("[%1]数据库版本无法读取").arg(alias);
        return false;
    }
    if (version == CurrentVersion())
        return true;
    if (version > CurrentVersion()) {
        error = QStringLiteral("[%1]数据库版本%2高于程序支持的版本%3")
                    .arg(alias)
                    .arg(version)
                    .arg(CurrentVersion());
        return false;
    }
    if (!con->beginTrans(error))
        return false;
    if (!runSteps(*con, version, error)) {
        QString ignored;
        con->rollbackTrans(ignored);
        WriteDBDebugLog(
            alias,
            QStringLiteral("portal schema from version %1 failed: %2").arg(version).arg(error));
        return false;
    }
    return con->commitTrans(error);
}

bool CheckPortalDatabase(const QString& filePath, QString& error)
{
    const QFileInfo file(filePath);
    if (!file.isFile()) {
        error = QStringLiteral("数据库文件[%1]不存在。").arg(filePath);
        return false;
    }
    // An alias of its own: the running portal's connection stays as it is.
    const QString alias = QStringLiteral("PortalDatabaseCheck");
    QString why;
    if (!OpenSuiteDatabase(alias, filePath, why)) {
        error = QStringLiteral("数据库文件[%1]无法用本系统的密钥打开，不是本系统的数据库。")
                    .arg(filePath);
        return false;
    }
    const int version = SchemaVersion(alias);
    CloseDBConnection(alias);
    if (version < 1) {
        error = QStringLiteral("数据库文件[%1]中没有门户的操作员、单位和权限数据，不是门户数据库。")
                    .arg(filePath);
        return false;
    }
    if (version > CurrentVersion()) {
        error =
            QStringLiteral("数据库文件[%1]由更新版本的程序写入，本程序不能使用。").arg(filePath);
        return false;
    }
    return true;
}

bool OpenPortalDatabase(QString& error)
{
    return InitADOCon(QString(), error);
}

} // namespace KVRuntime::PortalSchema

namespace KVRuntime {

bool InitADOCon(const QString& /*appCode*/, QString& error, QString* notice)
{
    const QString alias = QLatin1String(MainAppCon);
    const QString file = PortalDatabaseToOpen(notice);
    if (!OpenSuiteDatabase(alias, file, error))
        return false;
    // Nobody works on a database whose tables are not those of this program.
    if (!PortalSchema::EnsurePortalSchema(alias, error)) {
        CloseDBConnection(alias);
        return false;
    }
    // The portal's connection is the base application's: the backup page and the data
    // manager hand-over find it there.
    SubApps::SetDBConnections(SubApps::BaseAppCode(), {{alias, QStringLiteral("门户数据库"),
                                                        QString::fromLatin1(DBTypeSQLite), file}});
    return true;
}

} // namespace KVRuntime
