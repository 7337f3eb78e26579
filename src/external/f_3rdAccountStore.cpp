/*
 * Keeps the accounts that operators use in other systems in the table KV_CZY3RD and exchanges them
 * as GBK XML files. The writers run through inTransaction, so a failed step undoes the whole
 * change. Rows are read through rowOf, which opens the password and takes dlfs out of BZ, and
 * written through upsert, which seals the password and clears the default mark of competing
 * accounts. EnsureTable has to succeed once before the others can find the table.
 */
#include "external/f_3rdAccountStore.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AccountStore {
namespace {

using KVDB::IDBDatabase;

const QString DataFileError = QStringLiteral("数据文件错误。");

std::shared_ptr<KVDB::IDBConnection> connection(QString& error)
{
    return KVRuntime::GetDBConnection(QLatin1String(KVRuntime::MainAppCon), error);
}

bool execute(IDBDatabase& db, const QString& sql, const QVariantList& params, QString& error)
{
    const auto command = db.newCommand();
    if (command->execute(sql, params))
        return true;
    error = command->lastError();
    return false;
}

// Runs work inside one transaction, rolled back when it fails.
template <typename Work> bool inTransaction(Work work, QString& error)
{
    const auto con = connection(error);
    if (!con || !con->beginTrans(error))
        return false;
    // The rollback writes its message into a separate string, so the reason that work left in
    // error reaches the caller.
    if (!work(*con->database(), error)) {
        QString ignored;
        (void)con->rollbackTrans(ignored);
        return false;
    }
    return con->commitTrans(error);
}

// The sealed form of a password; an empty password stays empty.
bool sealPassword(const QString& plain, QString& sealed, QString& error)
{
    // An empty result with a return of true means there is no password, which upsert takes as a
    // sign to leave a stored one alone.
    sealed.clear();
    if (plain.isEmpty())
        return true;
    sealed = KVRuntime::Secrets::Seal(plain, QLatin1String(PasswordPurpose));
    // An empty seal is a failure; passed on, it would look like an empty password and the new one
    // would be dropped silently.
    if (sealed.isEmpty())
        error = QStringLiteral("无法加密子系统用户密码。");
    return !sealed.isEmpty();
}

// A stored password opened; a value stored before sealing was introduced is taken as it is.
QString openPassword(const QString& stored)
{
    if (!KVRuntime::Secrets::IsSealed(stored))
        return stored;
    // A sealed value that cannot be opened loads as an empty password without an error. Saving
    // that account through UpsertAccount keeps the stored value, since upsert does not overwrite
    // it with an empty one.
    QString plain;
    return KVRuntime::Secrets::Open(stored, QLatin1String(PasswordPurpose), plain) ? plain
                                                                                   : QString();
}

QString field(const KVDB::IDBQuery& query, const char* name)
{
    // A column absent from the result reads as empty text instead of a null access.
    const KVDB::IDBValue* value = query.fields()->fieldByName(QLatin1String(name));
    return value ? value->asString() : QString();
}

TThirdAccount rowOf(const KVDB::IDBQuery& query)
{
    TThirdAccount a;
    a.CZY_DM = field(query, "CZY_DM");
    a.XT_DM = field(query, "XT_DM");
    a.A3RD_DM = field(query, "A3RD_DM");
    a.A3RD_MC = field(query, "A3RD_MC");
    a.A3RD_PWD = openPassword(field(query, "A3RD_PWD"));
    a.dlfs = GetFuncParamsValue(field(query, "BZ"), QStringLiteral("dlfs"));
    a.isDefault = field(query, "MRBZ") == QLatin1String("Y");
    return a;
}

bool upsert(IDBDatabase& db, const TThirdAccount& a, const QString& taxpayer, QString& error)
{
    QString sealed;
    if (!sealPassword(a.A3RD_PWD, sealed, error))
        return false;
    // BZ is written as a whole, so whatever else the column held is replaced by this one
    // parameter.
    const QString bz = QStringLiteral("dlfs=") + EncodeFuncParamValue(a.dlfs) + QLatin1Char(';');
    const QString flag = a.isDefault ? QStringLiteral("Y") : QStringLiteral("N");
    // Leaves one default per operator, system and taxpayer. If A is the default and B is saved as
    // default, A is set to N here and B gets its Y below; B itself is excluded because the next
    // statement writes its flag.
    if (a.isDefault &&
        !execute(db,
                 QStringLiteral("UPDATE KV_CZY3RD SET MRBZ='N' WHERE CZY_DM=? AND XT_DM=? AND "
                                "NSRSBH=? AND A3RD_DM<>?"),
                 {a.CZY_DM, a.XT_DM, taxpayer, a.A3RD_DM}, error))
        return false;
    // The row of the key is changed when it exists, else added.
    QVariantList params{a.A3RD_MC};
    // The values must follow the order of the placeholders: name, password if there is one, flag,
    // BZ, then the four key columns. An empty password leaves out both its placeholder and its
    // value, so 7 values are bound instead of 8.
    if (!sealed.isEmpty())
        params << sealed;
    params << flag << bz << a.CZY_DM << a.XT_DM << a.A3RD_DM << taxpayer;
    const auto update = db.newCommand();
    if (!update->execute(QStringLiteral("UPDATE KV_CZY3RD SET A3RD_MC=?") +
                             (sealed.isEmpty() ? QString() : QStringLiteral(", A3RD_PWD=?")) +
                             QStringLiteral(", MRBZ=?, BZ=? WHERE CZY_DM=? AND XT_DM=? AND "
                                            "A3RD_DM=? AND NSRSBH=?"),
                         params)) {
        error = update->lastError();
        return false;
    }
    // Relies on rowsAffected counting matched rows even when no value changed; a zero for an
    // existing row would lead to the INSERT, which the primary key rejects.
    if (update->rowsAffected() > 0)
        return true;
    // A3RD_DM comes before XT_DM in this column list, unlike in the UPDATE, and the values follow
    // that order. An empty password is stored as empty here, as there is no earlier one to keep.
    return execute(db,
                   QStringLiteral("INSERT INTO KV_CZY3RD(CZY_DM, A3RD_DM, XT_DM, A3RD_MC, NSRSBH, "
                                  "A3RD_PWD, MRBZ, BZ) VALUES(?,?,?,?,?,?,?,?)"),
                   {a.CZY_DM, a.A3RD_DM, a.XT_DM, a.A3RD_MC, taxpayer, sealed, flag, bz}, error);
}

// Looks among the sub-systems first and the third-party programs second. A system found in neither
// keeps its own code, so the export still names it.
QString productCodeOf(const QString& system)
{
    if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(system))
        return info->code;
    if (const TSubAppInfo* info = SubApps::Getp3rdAppInfo(system))
        return info->code;
    return system;
}

// Unlike productCodeOf, gives empty text for an unknown code, which makes ImportMapping reject the
// file.
QString systemOfProduct(const QString& productCode)
{
    if (const TSubAppInfo* info = SubApps::GetpSubAppInfoByPdt(productCode))
        return info->code;
    if (const TSubAppInfo* info = SubApps::Getp3rdAppInfo(productCode))
        return info->code;
    return QString();
}

// No connection, a failed query and a missing company all give empty text; the export then writes
// an empty NSRBM rather than stopping.
QString companyCode(const QString& taxpayer)
{
    QString error;
    const auto con = connection(error);
    if (!con)
        return QString();
    const auto query = con->database()->newQuery();
    if (!query->open(QStringLiteral("SELECT KJYWRBM FROM KV_QYDSXX WHERE NSRSBH=?"), {taxpayer}) ||
        query->eof())
        return QString();
    return field(*query, "KJYWRBM");
}

} // namespace

// Can be called again at no cost to the data, since an existing table is left as it is. The four
// key columns are the ones upsert uses to find a row, so the same account may exist once for each
// taxpayer.
bool EnsureTable(QString& error)
{
    const auto con = connection(error);
    return con &&
           execute(*con->database(),
                   QStringLiteral("CREATE TABLE IF NOT EXISTS KV_CZY3RD(CZY_DM TEXT NOT NULL, "
                                  "A3RD_DM TEXT NOT NULL, XT_DM TEXT NOT NULL, A3RD_MC TEXT, "
                                  "NSRSBH TEXT NOT NULL, A3RD_PWD TEXT, MRBZ TEXT, BZ TEXT, "
                                  "PRIMARY KEY(CZY_DM, XT_DM, A3RD_DM, NSRSBH))"),
                   {}, error);
}

bool LoadAccounts(const QString& system, const QString& taxpayer, const QString& operatorCode,
                  QList<TThirdAccount>& accounts, QString& error)
{
    // Cleared before the connection is requested, so a failure does not leave the caller with rows
    // of an earlier call.
    accounts.clear();
    const auto con = connection(error);
    if (!con)
        return false;
    const auto query = con->database()->newQuery();
    QString sql = QStringLiteral("SELECT * FROM KV_CZY3RD WHERE XT_DM=? AND NSRSBH=?");
    QVariantList params{system, taxpayer};
    // An empty operator code loads the accounts of all operators.
    if (!operatorCode.isEmpty()) {
        sql += QStringLiteral(" AND CZY_DM=?");
        params << operatorCode;
    }
    // The fixed order matters to LoadUserMapping, which falls back to the last row.
    if (!query->open(sql + QStringLiteral(" ORDER BY rowid"), params)) {
        error = query->lastError();
        return false;
    }
    for (; !query->eof(); query->next())
        accounts << rowOf(*query);
    return true;
}

// Returns -1 on failure, 0 when there is no account, 1 when the default was found and 2 when
// accounts exist without a default. Rows A (N), B (Y), C (N) stop at B with 1; A and C alone leave
// C in account with 2. CZY_DM and XT_DM of account are not filled, and with 0 or -1 it stays
// unchanged.
int LoadUserMapping(const QString& operatorCode, const QString& system, const QString& taxpayer,
                    TThirdAccount& account, QString& error)
{
    QList<TThirdAccount> rows;
    if (!LoadAccounts(system, taxpayer, operatorCode, rows, error))
        return -1;
    for (const TThirdAccount& row : rows) {
        account.A3RD_DM = row.A3RD_DM;
        account.A3RD_MC = row.A3RD_MC;
        account.A3RD_PWD = row.A3RD_PWD;
        account.dlfs = row.dlfs;
        account.isDefault = row.isDefault;
        if (row.isDefault)
            return 1;
    }
    return rows.isEmpty() ? 0 : 2;
}

bool UpsertAccount(const TThirdAccount& account, const QString& taxpayer, QString& error)
{
    return inTransaction(
        [&](IDBDatabase& db, QString& e) { return upsert(db, account, taxpayer, e); }, error);
}

bool ReplaceAccounts(const QString& operatorCode, const QString& system, const QString& taxpayer,
                     const QList<TThirdAccount>& accounts, QString& error)
{
    return inTransaction(
        [&](IDBDatabase& db, QString& e) {
            // Deleting and adding share one transaction, so a failing row brings the old accounts
            // back. As the old rows are gone by then, an empty password in the list is stored as
            // empty.
            if (!execute(
                    db,
                    QStringLiteral("DELETE FROM KV_CZY3RD WHERE CZY_DM=? AND XT_DM=? AND NSRSBH=?"),
                    {operatorCode, system, taxpayer}, e))
                return false;
            // Works on a copy, because the operator and system of the call override those in the
            // list. If several entries are marked as default, the last one keeps the mark.
            for (TThirdAccount a : accounts) {
                a.CZY_DM = operatorCode;
                a.XT_DM = system;
                if (!upsert(db, a, taxpayer, e))
                    return false;
            }
            return true;
        },
        error);
}

// Only the key fields of account are used. Finding no such row still counts as success.
bool DeleteAccount(const TThirdAccount& account, const QString& taxpayer, QString& error)
{
    return inTransaction(
        [&](IDBDatabase& db, QString& e) {
            return execute(db,
                           QStringLiteral("DELETE FROM KV_CZY3RD WHERE CZY_DM=? AND XT_DM=? AND "
                                          "A3RD_DM=? AND NSRSBH=?"),
                           {account.CZY_DM, account.XT_DM, account.A3RD_DM, taxpayer}, e);
        },
        error);
}

// Removes the accounts of all operators for this system and taxpayer, where ReplaceAccounts and
// DeleteAccount stay with one operator.
bool DeleteSystemAccounts(const QString& system, const QString& taxpayer, QString& error)
{
    return inTransaction(
        [&](IDBDatabase& db, QString& e) {
            return execute(db, QStringLiteral("DELETE FROM KV_CZY3RD WHERE XT_DM=? AND NSRSBH=?"),
                           {system, taxpayer}, e);
        },
        error);
}

bool ExportMapping(const QString& taxpayer, const QString& file, QString& error)
{
    error.clear();
    const auto con = connection(error);
    if (!con)
        return false;
    const auto query = con->database()->newQuery();
    if (!query->open(QStringLiteral("SELECT * FROM KV_CZY3RD WHERE NSRSBH=? ORDER BY rowid"),
                     {taxpayer})) {
        error = query->lastError();
        return false;
    }
    // No accounts gives false with error still empty, as it was cleared at the start; this lets a
    // caller tell "nothing to export" from a failure.
    if (query->eof())
        return false;
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"), QStringLiteral("<REQUEST>"),
        QStringLiteral("<NSRSBH>") + EncodeXmlText(taxpayer) + QStringLiteral("</NSRSBH>"),
        QStringLiteral("<NSRBM>") + EncodeXmlText(companyCode(taxpayer)) +
            QStringLiteral("</NSRBM>"),
        QStringLiteral("<CPXXS>")};
    const auto element = [](const char* name, const QString& text) {
        // The two-argument arg() fills the places in one pass, so a "%1" inside an account name
        // stays as text.
        return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), EncodeXmlText(text));
    };
    for (; !query->eof(); query->next()) {
        // The password stays in this installation: the element is sent empty.
        lines << QStringLiteral("<CPXX>") << element("CPDM", productCodeOf(field(*query, "XT_DM")))
              << element("MHYH", field(*query, "CZY_DM"))
              << element("ZXTYH", field(*query, "A3RD_DM"))
              << element("ZXTYHMC", field(*query, "A3RD_MC")) << element("ZXTYHMM", QString())
              << QStringLiteral("</CPXX>");
    }
    lines << QStringLiteral("</CPXXS>") << QStringLiteral("</REQUEST>");
    // The result is not checked, because a folder that could not be made shows up when the file is
    // opened below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // The encoding has to match the GBK named in the XML declaration above.
    const QByteArray bytes =
        Gbk::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The flush is part of the check, since write() may only fill a buffer and a full disk would
    // show later.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        error = QStringLiteral("无法写入文件[%1]。").arg(file);
        return false;
    }
    return true;
}

bool ImportMapping(const QString& file, const QString& taxpayer, QString& message)
{
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(file, doc, error)) {
        message = DataFileError;
        return false;
    }
    // A missing CPXXS is an error, but an empty one is not: it yields no rows and the import
    // succeeds without a change.
    const QDomElement list = doc.documentElement().firstChildElement(QStringLiteral("CPXXS"));
    if (list.isNull()) {
        message = DataFileError;
        return false;
    }
    // The whole file is checked before anything is written.
    QList<TThirdAccount> rows;
    // Takes each child element as an account, whatever its tag name.
    for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const auto text = [&](const char* name) {
            return e.firstChildElement(QLatin1String(name)).text().trimmed();
        };
        TThirdAccount a;
        a.CZY_DM = text("MHYH");
        a.XT_DM = systemOfProduct(text("CPDM"));
        a.A3RD_DM = text("ZXTYH");
        a.A3RD_MC = text("ZXTYHMC");
        // Files from ExportMapping carry an empty password, so importing one keeps the passwords
        // of existing rows.
        a.A3RD_PWD = text("ZXTYHMM");
        // With two accounts for the same operator and system in a file, the upserts run in file
        // order and the later one ends as the default.
        a.isDefault = true;
        if (a.CZY_DM.isEmpty() || a.XT_DM.isEmpty() || a.A3RD_DM.isEmpty()) {
            message = DataFileError;
            return false;
        }
        rows << a;
    }
    const bool ok = inTransaction(
        [&](IDBDatabase& db, QString& e) {
            for (const TThirdAccount& a : rows) {
                // The login mode the operator chose stays when the row exists.
                QList<TThirdAccount> existing;
                // The file has no login mode, and upsert would overwrite the stored one with empty
                // text. A new account starts with an empty mode.
                if (!LoadAccounts(a.XT_DM, taxpayer, a.CZY_DM, existing, e))
                    return false;
                TThirdAccount merged = a;
                for (const TThirdAccount& s : existing)
                    if (s.A3RD_DM == a.A3RD_DM)
                        merged.dlfs = s.dlfs;
                if (!upsert(db, merged, taxpayer, e))
                    return false;
            }
            return true;
        },
        error);
    // On success message is left as the caller passed it.
    if (!ok)
        message = error;
    return ok;
}

} // namespace AccountStore
