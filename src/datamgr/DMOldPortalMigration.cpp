/*
 * Copies the old Access tables into the account store and the portal database, writing to each
 * inside a transaction. Run checks the folders, opens the old file and then both new databases,
 * refuses a store that already holds companies, and begins the two transactions. The copy steps
 * follow in a fixed order: companies come first and leave behind the person, agent and company ids
 * that the owner links and the operators depend on. A step that fails sets the error through
 * fail() and returns false, which travels up to Run and leads to the rollback.
 */
#include "datamgr/DMOldPortalMigration.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMLog.h"
#include "foundation/TCrypt.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace DataMgr {
namespace {

const QString migrationAccountAlias = QStringLiteral("KvAccountMainCon");
const QString migrationMainAlias = QStringLiteral("MainAppCon");
// The placeholder mobile number of the accounting firm's person.
const QString migrationPlaceholderMobile = QStringLiteral("13800000000");
// Stored for an operator whose old password cannot be decrypted: no password digest equals
// it, so the operator cannot sign in until an administrator sets a new password.
const QString migrationUnusablePassword = QStringLiteral("!");

// Each name is both the column read from the old table and the column written in the new one, so
// it must exist under the same name in the target. The order is free, because statement and values
// are built from the same list. QYID is left out since migrateTaxRows puts it in front itself.
const QStringList migrationStateTaxColumns = {
    "NSRSBH", "NSRBM", "NSRMC",     "FDDBRMC",   "DHHM",   "YZBM",  "ZCDZ",
    "YYDZ",   "SSHY",  "SSHYMC",    "DJZCLX_DM", "NSRZT",  "KKYH",  "YHZH",
    "NSRLX",  "XYDJ",  "SSSWJG_DM", "SSSWJG_MC", "SSDLJG", "JKBZ",  "ZDH",
    "SQR",    "SMR",   "KSSCJYRQ",  "KSHLND",    "KJZG",   "ZJFMC", "ZJGSWDJH",
    "FZR",    "JBZH",  "FLZSH",     "ICCARD",    "QYLXDM", "QYLXMC"};
const QStringList migrationLocalTaxColumns = {
    "KJYWRMC", "KJYWRBM", "NSRSBH", "ZGSWJG", "ZGSWJGMC", "YZBM",     "DZ",
    "DH",      "DZXX",    "CWFZR",  "FRDB",   "DJZCLX",   "DJZCLXMC", "HY",
    "HYMC",    "SBYF",    "GSGBZE", "SFSS",   "GXSJ",     "GXBZ"};

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString migrationPasswordDigest(const QString& cipher, bool& decrypted)
{
    const QString plain = DecryptStr(cipher);
    // An empty cipher counts as decrypted and gives the digest of whatever DecryptStr returned for
    // it. Only a non-empty cipher that yields an empty text is reported as unreadable, so the
    // caller can tell the two apart.
    decrypted = !cipher.isEmpty() ? !plain.isEmpty() : true;
    return QString::fromLatin1(
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The account store below the new installation's data folder.
QString findAccountStore(const QString& dataFolder)
{
    // The name is compared ignoring case, which a plain path lookup would not do on a
    // case-sensitive file system. The first match ends the search, and QDirIterator promises no
    // order, so the result is only definite with one such file below the folder. An empty string
    // means none was found.
    QDirIterator it(dataFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (sameText(QFileInfo(file).fileName(), QStringLiteral("KvAccount.db")))
            return file;
    }
    return QString();
}

// One run of the migration: both connections, their commands and the owners met so far.
class TDataTransmit
{
public:
    // Request and error are kept as references, so both must outlive this object.
    TDataTransmit(const TTransmitRequest& request, QString& error)
        : m_request(request), m_error(error)
    {
    }
    // Runs on every way out, so both aliases are closed even when Run stops before the
    // transactions.
    ~TDataTransmit()
    {
        KVRuntime::CloseDBConnection(migrationAccountAlias);
        KVRuntime::CloseDBConnection(migrationMainAlias);
    }
    TDataTransmit(const TDataTransmit&) = delete;
    TDataTransmit& operator=(const TDataTransmit&) = delete;

    TTransmitResult Run();

private:
    bool openNewDatabases();
    bool alreadyMigrated();
    bool migrate();
    bool migrateCompanies(IOldPortalDb& old);
    bool migrateOwnerLinks();
    bool migrateTaxRows(IOldPortalDb& old);
    bool migrateOperators(IOldPortalDb& old);
    bool migratePrivileges(IOldPortalDb& old);
    bool upsertAdmin(const QString& name, const QString& userID, const QString& mainID,
                     const QString& password);
    // Runs one statement; a failure is logged with the statement (values are bound, never
    // written into the text) and ends the run.
    bool exec(KVDB::IDBCommand& command, const QString& sql, const QVariantList& values);
    // Gives the caller one text and the log another, usually longer one. It returns false so that
    // a step can report and leave in a single return statement; a later call replaces the earlier
    // error.
    bool fail(const QString& error, const QString& logged);

    const TTransmitRequest& m_request;
    QString& m_error;
    std::unique_ptr<IOldPortalDb> m_old;
    std::shared_ptr<KVDB::IDBConnection> m_account;
    std::shared_ptr<KVDB::IDBConnection> m_main;
    // One command per connection is reused for all statements, so what it tells about a statement
    // holds only until the next exec.
    std::shared_ptr<KVDB::IDBCommand> m_accountCommand;
    std::shared_ptr<KVDB::IDBCommand> m_mainCommand;
    // Row id of the persons entry as text. It is filled only for soft type 50, by the first
    // company row of category 20, and stays empty otherwise.
    QString m_personId;
    // The qyid of the first category 19 row; further rows of that category are dropped.
    QString m_agentCompany;
    // The qyid of each stored company other than the agent, in the sorted order of
    // migrateCompanies. The first entry becomes the owner of the operators when the soft type is
    // neither 50 nor 100.
    QStringList m_companies;
};

bool TDataTransmit::fail(const QString& error, const QString& logged)
{
    m_error = error;
    WriteDBBackupLog(logged);
    return false;
}

bool TDataTransmit::exec(KVDB::IDBCommand& command, const QString& sql, const QVariantList& values)
{
    if (command.execute(sql, values))
        return true;
    // The two-argument arg() fills both places in one pass, so a percent sign inside the
    // database's message is not taken for a placeholder.
    return fail(command.lastError(), QStringLiteral("%1[%2]").arg(command.lastError(), sql));
}

bool TDataTransmit::openNewDatabases()
{
    const QString data = QDir(m_request.newFolder).filePath(QStringLiteral("Data"));
    const QString mainDb = QDir(data).filePath(QStringLiteral("KVPortal.db"));
    const QString accountDb = findAccountStore(data);
    const QString loadError = QStringLiteral("装载门户3.0数据库发生错误。");
    QString why;
    // Both database files must already be present in the new installation; this is settled before
    // any connection is opened.
    if (accountDb.isEmpty() || !QFileInfo(mainDb).isFile())
        return fail(loadError, loadError + QStringLiteral("GetDBService.LoadDBConfigMem ") +
                                   QStringLiteral("[%1]缺少账户库或门户库").arg(data));
    const QByteArray accountKey = AccountStoreKey(&why);
    // The order matters: the schema step works on the alias that the step before it opened, and
    // the later inserts need its tables. The chain stops at the first failure, so the text logged
    // is the one that step left in `why`.
    if (accountKey.isEmpty() ||
        !KVRuntime::OpenDBConnection(migrationAccountAlias, accountDb, accountKey, why) ||
        !KVRuntime::OpenSuiteDatabase(migrationMainAlias, mainDb, why) ||
        !KVRuntime::PortalSchema::EnsurePortalSchema(migrationMainAlias, why))
        return fail(loadError, loadError + QStringLiteral("GetDBService.LoadDBConfigMem ") + why);
    m_account = KVRuntime::GetDBConnection(migrationAccountAlias, why);
    m_main = KVRuntime::GetDBConnection(migrationMainAlias, why);
    if (!m_account || !m_main)
        return fail(loadError, loadError + why);
    m_accountCommand = m_account->database()->newCommand();
    m_mainCommand = m_main->database()->newCommand();
    return true;
}

bool TDataTransmit::alreadyMigrated()
{
    auto query = m_account->database()->newQuery();
    // A single company row is enough to refuse the run, whatever put it there. LIMIT 1 keeps the
    // check cheap on a large store.
    return query->open(QStringLiteral("SELECT qyid FROM companies LIMIT 1")) &&
           query->recordCount() > 0;
}

TTransmitResult TDataTransmit::Run()
{
    WriteDBBackupLog(QStringLiteral("DoDataTransmit[old:%1, new:%2]")
                         .arg(m_request.oldFolder, m_request.newFolder));
    if (m_request.oldFolder.isEmpty() || m_request.newFolder.isEmpty()) {
        fail(QStringLiteral("迁移数据目录不能为空。"), QStringLiteral("迁移数据目录不能为空。"));
        return TTransmitResult::Failed;
    }
    const QString oldFile = QDir(m_request.oldFolder).filePath(QStringLiteral("Data/AppData.mdb"));
    // A missing file is only logged here. The opener decides whether the run can go on, so one
    // that needs no file on disk, such as a fixture, still works.
    if (!QFileInfo::exists(oldFile))
        WriteDBBackupLog(QStringLiteral("门户数据库[%1]不存在").arg(oldFile));
    QString why;
    m_old = m_request.openOldDb(oldFile, why);
    if (!m_old) {
        fail(QStringLiteral("原门户1.2 或 2.0 数据库链接创建失败。"),
             QStringLiteral("原门户1.2 或 2.0 数据库链接创建失败。") + why);
        return TTransmitResult::Failed;
    }
    // The reason has already been set through fail(), so nothing is added here.
    if (!openNewDatabases())
        return TTransmitResult::Failed;
    if (alreadyMigrated()) {
        fail(QStringLiteral("系统数据已迁移过，不需再迁移。"),
             QStringLiteral("系统数据已迁移过，不需再迁移。"));
        return TTransmitResult::AlreadyMigrated;
    }
    // When the account transaction has begun but the portal one has not, the first must not stay
    // open, hence the rollback of the account store alone.
    if (!m_account->beginTrans(why) || !m_main->beginTrans(why)) {
        m_account->rollbackTrans(why);
        fail(QStringLiteral("门户数据迁移发生异常。"),
             QStringLiteral("门户数据迁移发生异常 ") + why);
        return TTransmitResult::Failed;
    }
    // The portal database is committed only after the account store's commit succeeded. If the
    // account commit fails, neither has been committed and the rollbacks below cover both.
    if (migrate() && m_account->commitTrans(why) && m_main->commitTrans(why))
        return TTransmitResult::Migrated;
    // migrate() is not given `why`; a copy step that failed there has already set its own error. A
    // text in `why`, as a failed commit leaves it, replaces that error with the general one.
    if (!why.isEmpty())
        fail(QStringLiteral("门户数据迁移发生异常。"),
             QStringLiteral("门户数据迁移发生异常 ") + why);
    // A failed commit of the portal database after the account store committed cannot be
    // undone by a rollback: the caller puts the saved data folder back.
    QString ignored;
    m_account->rollbackTrans(ignored);
    m_main->rollbackTrans(ignored);
    return TTransmitResult::Failed;
}

bool TDataTransmit::migrate()
{
    IOldPortalDb& old = *m_old;
    if (!old.ReadTable(QStringLiteral("xt_qyxx")))
        return true; // nothing to migrate: both empty transactions commit
    // migrateCompanies must run first because it fills m_personId, m_agentCompany and m_companies,
    // which migrateOwnerLinks and migrateOperators read. The && chain ends the copy at the first
    // step that fails.
    return migrateCompanies(old) && migrateOwnerLinks() && migrateTaxRows(old) &&
           migrateOperators(old) && migratePrivileges(old);
}

bool TDataTransmit::migrateCompanies(IOldPortalDb& old)
{
    // The dereference relies on migrate() having found this table just before.
    TOldTable companies = *old.ReadTable(QStringLiteral("xt_qyxx"));
    // "select distinct ... order by lbdm desc": identical rows once, higher categories first.
    TOldTable distinct;
    // Two rows are the same only if every column agrees. Rows that share a qyid but differ
    // elsewhere both stay.
    for (TOldRow& row : companies)
        if (std::find(distinct.begin(), distinct.end(), row) == distinct.end())
            distinct.push_back(std::move(row));
    // The categories are compared as text, so stored rows of 10, 20 and 19 come out as 20, 19, 10.
    // The sort has to be stable: rows of one category keep their stored order, and that decides
    // which company ends up first in m_companies and which category 19 row becomes the agent.
    std::stable_sort(distinct.begin(), distinct.end(), [](const TOldRow& a, const TOldRow& b) {
        return OldValue(a, QStringLiteral("lbdm")) > OldValue(b, QStringLiteral("lbdm"));
    });
    const TOldTable zones = old.ReadTable(QStringLiteral("QX_QYCPSQ")).value_or(TOldTable{});
    // The first zone row of a company wins. Without a matching row, or without the whole table,
    // the result is empty and the company is still stored.
    const auto zoneOf = [&zones](const QString& qyid) {
        for (const TOldRow& zone : zones)
            if (OldValue(zone, QStringLiteral("qyid")) == qyid)
                return OldValue(zone, QStringLiteral("ZONECODE"));
        return QString();
    };
    for (const TOldRow& row : distinct) {
        const auto value = [&row](const char* column) {
            return OldValue(row, QLatin1String(column));
        };
        const QString category = value("lbdm");
        const QString qyid = value("qyid");
        // Category 20 rows are never stored as companies. For soft type 50 the first of them
        // creates the one persons entry; for other soft types they are just skipped.
        if (category == u"20") {
            if (m_request.softType == 50 && m_personId.isEmpty()) {
                const QJsonObject person{{"account", "admin"},
                                         {"xm", "admin"},
                                         {"mobile", migrationPlaceholderMobile},
                                         {"personType", "0"},
                                         {"status", "1"}};
                if (!exec(*m_accountCommand,
                          QStringLiteral("INSERT INTO persons(kind, data) VALUES(?, ?)"),
                          {QStringLiteral("user"), QString::fromUtf8(QJsonDocument(person).toJson(
                                                       QJsonDocument::Compact))}))
                    return false;
                // SQLite keeps the last row id per connection, so this must be asked on the
                // account connection before anything else is inserted there.
                auto query = m_account->database()->newQuery();
                if (!query->open(QStringLiteral("SELECT last_insert_rowid()")) || query->eof())
                    return fail(query->lastError(), query->lastError());
                m_personId = query->fields()->field(0)->asString();
            }
            continue;
        }
        if (category == u"19") {
            // Leaving here keeps a second category 19 row out of both databases, not only out of
            // m_agentCompany.
            if (!m_agentCompany.isEmpty())
                continue;
            m_agentCompany = qyid;
        } else {
            m_companies << qyid;
        }
        const QJsonObject data{
            {"qymc", value("qymc")}, {"ssdxzqhdm", value("XZQHDM")}, {"djxh", value("zsid")}};
        // The company goes into both databases under the same qyid. Old category 19 is stored as
        // qyType 20 and everything else as 10, so the old and new codes must not be mixed up. The
        // agentid starts empty; migrateOwnerLinks fills it for soft type 100.
        if (!exec(*m_accountCommand,
                  QStringLiteral("INSERT INTO companies(qyid, qyType, nsrsbh, agentid, data) "
                                 "VALUES(?, ?, ?, '', ?)"),
                  {qyid, category == u"19" ? QStringLiteral("20") : QStringLiteral("10"),
                   value("qysbh"),
                   QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}) ||
            !exec(*m_mainCommand,
                  QStringLiteral("INSERT INTO KV_QYKZXX(QYID, QYSBH, QYMC, XZQHDM, SSSWJG, QYCZHM) "
                                 "VALUES(?, ?, ?, ?, ?, ?)"),
                  {qyid, value("qysbh"), value("qymc"), value("xzqhdm"), zoneOf(qyid),
                   value("qyczhm")}))
            return false;
    }
    return true;
}

bool TDataTransmit::migrateOwnerLinks()
{
    if (m_request.softType == 50) {
        // Links the one person to every company. Without a category 20 row there is no person, and
        // the loop then writes nothing and still succeeds. OR IGNORE skips a pair that would break
        // a unique key instead of ending the run.
        for (const QString& qyid : std::as_const(m_companies))
            if (!m_personId.isEmpty() &&
                !exec(*m_accountCommand,
                      QStringLiteral("INSERT OR IGNORE INTO usergx(userid, qyid) VALUES(?, ?)"),
                      {m_personId, qyid}))
                return false;
    } else if (m_request.softType == 100 && !m_companies.isEmpty()) {
        // Companies without an agent cannot be linked, so the whole run fails and is rolled back.
        // With no companies at all the branch is not entered and a missing agent does no harm.
        if (m_agentCompany.isEmpty())
            return fail(QStringLiteral("未找到代理机构企业，无法迁移代理关系。"),
                        QStringLiteral("未找到代理机构企业，无法迁移代理关系。"));
        // The agent is not in m_companies, so its own agentid stays empty.
        for (const QString& qyid : std::as_const(m_companies))
            if (!exec(*m_accountCommand,
                      QStringLiteral("UPDATE companies SET agentid=? WHERE qyid=?"),
                      {m_agentCompany, qyid}))
                return false;
    }
    return true;
}

bool TDataTransmit::migrateTaxRows(IOldPortalDb& old)
{
    // Copies one table row by row and returns false only when an insert fails; an absent old table
    // counts as done, so an installation without it still migrates.
    const auto copy = [&](const QString& table, const QString& target, const QStringList& columns) {
        const std::optional<TOldTable> rows = old.ReadTable(table);
        if (!rows)
            return true;
        // Columns A and B with target T give "INSERT INTO T(QYID,A,B) VALUES(?,?,?)": one
        // placeholder for QYID and one more per column. Names come from the fixed lists above,
        // never from the old file.
        const QString sql = QStringLiteral("INSERT INTO %1(QYID,%2) VALUES(?%3)")
                                .arg(target, columns.join(u','),
                                     QStringLiteral(",?").repeated(int(columns.size())));
        for (const TOldRow& row : *rows) {
            // Values must follow the order of the statement, QYID first and then the list. A
            // column the old table lacks is bound as an empty text.
            QVariantList values{OldValue(row, QStringLiteral("QYID"))};
            for (const QString& column : columns)
                values << OldValue(row, column);
            if (!exec(*m_mainCommand, sql, values))
                return false;
        }
        return true;
    };
    return copy(QStringLiteral("xt_qygsxx"), QStringLiteral("KV_QYGSXX"),
                migrationStateTaxColumns) &&
           copy(QStringLiteral("xt_qydsxx"), QStringLiteral("KV_QYDSXX"), migrationLocalTaxColumns);
}

bool TDataTransmit::upsertAdmin(const QString& name, const QString& userID, const QString& mainID,
                                const QString& password)
{
    // An existing admin is overwritten in place, with its accountType and status left as they are.
    // The insert below binds the same four values in another order, so a change to one list must
    // not be copied blindly to the other.
    if (!exec(*m_accountCommand,
              QStringLiteral("UPDATE accounts SET accountName=?, userID=?, mainID=?, password=? "
                             "WHERE account='admin'"),
              {name, userID, mainID, password}))
        return false;
    // Has to be read before the command runs again; zero means there was no admin row yet.
    if (m_accountCommand->rowsAffected() > 0)
        return true;
    return exec(*m_accountCommand,
                QStringLiteral("INSERT INTO accounts(account, accountName, password, accountType, "
                               "mainID, userID, status, describe) "
                               "VALUES('admin', ?, ?, '0', ?, ?, '1', '')"),
                {name, password, mainID, userID});
}

bool TDataTransmit::migrateOperators(IOldPortalDb& old)
{
    const std::optional<TOldTable> operators = old.ReadTable(QStringLiteral("qx_czy"));
    if (!operators)
        return true;
    for (const TOldRow& row : *operators) {
        const QString code = OldValue(row, QStringLiteral("czy_dm"));
        const QString name = OldValue(row, QStringLiteral("czy_mc"));
        const bool isAdmin = sameText(code, QStringLiteral("admin"));
        // For soft type 50 only the admin is carried over; other operators are dropped without a
        // log entry.
        if (m_request.softType == 50 && !isAdmin)
            continue;
        bool decrypted = false;
        QString password = migrationPasswordDigest(OldValue(row, QStringLiteral("pwd")), decrypted);
        // An unreadable password does not stop the run. The operator is still migrated, and the
        // log names the operator's code but not the password.
        if (!decrypted) {
            password = migrationUnusablePassword;
            WriteDBBackupLog(
                QStringLiteral("操作员[%1]的密码无法解密，迁移后须重新设置密码。").arg(code));
        }
        if (m_request.softType == 50) {
            if (!upsertAdmin(name, m_personId, m_personId, password))
                return false;
            continue;
        }
        // For soft type 100 all operators belong to the agent. Otherwise they go to the first
        // company in sorted order: with A and B both of category 10 and A stored first, A owns
        // them. Without any company the run fails, as there is no owner to give.
        QString owner = m_agentCompany;
        if (m_request.softType != 100) {
            if (m_companies.isEmpty())
                return fail(QStringLiteral("门户数据迁移发生异常。"),
                            QStringLiteral("门户数据迁移发生异常 没有可归属操作员的企业"));
            owner = m_companies.first();
        }
        // The new store may already have an admin, so that account is updated or inserted. Other
        // operators are plainly inserted, and a rejected insert ends the run.
        if (isAdmin) {
            if (!upsertAdmin(name, QString(), owner, password))
                return false;
        } else if (!exec(*m_accountCommand,
                         QStringLiteral("INSERT INTO accounts(account, accountName, password, "
                                        "accountType, mainID, userID, status, describe) "
                                        "VALUES(?, ?, ?, '1', ?, '', '1', '')"),
                         {code, name, password, owner})) {
            return false;
        }
    }
    return true;
}

bool TDataTransmit::migratePrivileges(IOldPortalDb& old)
{
    struct Copy
    {
        const char* table;
        const char* sql;
        // Old column names in the order of the placeholders in `sql`; the number of both must
        // match.
        QStringList columns;
        // Tells which rows are copied; left null, every row is.
        std::function<bool(const TOldRow&)> keep;
    };
    // Roles with these codes are not copied from qx_Roles. The comparison ignores case, so a
    // stored "auditor" is skipped as well.
    const QStringList builtInRoles = {"0", "AUDITOR", "BUSINESS", "SYSTEM"};
    const Copy copies[] = {
        {"qx_czyRRole",
         "INSERT INTO KV_CZYROLE(CZY_DM, JS_DM) VALUES(?, ?)",
         {"czy_dm", "js_dm"},
         [](const TOldRow& row) {
             return !sameText(OldValue(row, QStringLiteral("czy_dm")), QStringLiteral("admin"));
         }},
        {"qx_Roles",
         "INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, ?)",
         {"js_dm", "js_mc"},
         [&builtInRoles](const TOldRow& row) {
             return !builtInRoles.contains(OldValue(row, QStringLiteral("js_dm")),
                                           Qt::CaseInsensitive);
         }},
        {"qx_ROLEPRMS",
         "INSERT INTO KV_ROLEPRMS(JS_DM, PRMS_DM) VALUES(?, ?)",
         {"js_dm", "prms_dm"},
         nullptr},
        {"QX_PRMSMAP",
         "INSERT INTO KV_PRMSMAP(PRMS_DM, DYDM, DYMC, PARENT_DM, PRMS_TYPE, KZDM) "
         "VALUES(?, ?, ?, ?, ?, ?)",
         {"prms_dm", "dydm", "dymc", "parent_dm", "prms_type", "kzdm"},
         nullptr},
    };
    for (const Copy& copy : copies) {
        const std::optional<TOldTable> rows = old.ReadTable(QLatin1String(copy.table));
        // A missing table is passed over and the remaining ones are still copied.
        if (!rows)
            continue;
        for (const TOldRow& row : *rows) {
            if (copy.keep && !copy.keep(row))
                continue;
            QVariantList values;
            for (const QString& column : copy.columns)
                values << OldValue(row, column);
            if (!exec(*m_mainCommand, QLatin1String(copy.sql), values))
                return false;
        }
    }
    return true;
}

} // namespace

TTransmitResult DoDataTransmit(const TTransmitRequest& request, QString& error)
{
    // The result is computed before `run` is destroyed, so the connections close only after commit
    // or rollback.
    TDataTransmit run(request, error);
    return run.Run();
}

int InstalledSoftType()
{
    static const int types[] = {10, 50, 100};
    const int index = GetKVPortalSoftType();
    // The library's index 0, 1 or 2 becomes 10, 50 or 100. Anything outside that range, such as
    // -1, is read as 10.
    return index >= 0 && index < 3 ? types[index] : 10;
}

} // namespace DataMgr
