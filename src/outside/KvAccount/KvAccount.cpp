// The account library as the suite uses it: accounts, users (operators and accounting persons),
// companies and agencies, organisations, posts, user-company links, SMS codes, log-on tokens
// and application grants, kept in a keyed SQLite file of its own (owner-only, keyed from the
// installation secret) in the folder that InitDB names. No SMS gateway comes with it: code requests
// answer that none can be reached, unless a file "SmsGateway" in that folder stands for one (the
// code is then answered to the caller, as if delivered). Requests and answers are parameter
// strings, lists are JSON arrays of objects; every entry answers 0 or an error code with the
// reason under "ResultMsgStr".
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVServices.h"
#include "startup/KvOutsideAbi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

namespace {

// Built at run time: the runtime keeps the alias after this library may have been unloaded,
// and a literal's text would live in this library's image.
const QString kAlias = QString::fromLatin1("KvAccountStore");
// The file name is fixed, so the folder alone decides which store is meant.
const QString kStoreFile = QStringLiteral("KvAccount.db");
// Counted from the moment the code is made. GetMobileYZM both stores the resulting expiry and
// tells the caller this number under "YZMYHQ".
constexpr qint64 kSmsCodeLifetimeSecs = 300;
// The answer of a code request while no SMS gateway can be reached.
constexpr int32_t kSmsGatewayUnavailable = 80412123;
// A file of this name in the store's folder stands for a reachable SMS gateway.
const QString kSmsGatewayMarker = QStringLiteral("SmsGateway");
// Answers of the log-on check that the suite tells apart: no such account or one switched off,
// and a wrong password.
constexpr int32_t kNoUsableAccount = 15;
// CheckUser gives the same message for a wrong password and an unknown account, so callers have to
// go by the code to tell them apart.
constexpr int32_t kWrongPassword = 39;
// Every call carries a token, asked for just before it. A token is good for this long; one
// with at least half of it left is handed out again to the same operator and company, so that
// asking costs a read instead of a write to the store.
constexpr qint64 kTokenLifetimeSecs = 600;
// A token made at second 1000 is handed out again up to second 1300 and accepted up to second
// 1600. A caller therefore gets one that is good for at least 300 seconds more.
constexpr qint64 kTokenReuseSecs = kTokenLifetimeSecs / 2;

// The folder of the open store (with '/'); empty while none is open.
QString& storeFolder()
{
    // Being a local static, the text is made on first use and starts out empty when the library is
    // loaded again. That is why openStore sets it even when it finds the connection already open.
    static QString folder;
    return folder;
}

// Members kept for a person (an operator's user record or an accounting person).
const QStringList kPersonMembers = {
    QStringLiteral("account"), QStringLiteral("xm"),         QStringLiteral("mobile"),
    QStringLiteral("email"),   QStringLiteral("PostIDList"), QStringLiteral("OrgIDList"),
    QStringLiteral("IDCard"),  QStringLiteral("regionCode"), QStringLiteral("address"),
    QStringLiteral("title"),   QStringLiteral("sex"),        QStringLiteral("birthday"),
    QStringLiteral("qq"),      QStringLiteral("describe"),   QStringLiteral("personType"),
    QStringLiteral("status"),  QStringLiteral("sfyz")};

// Members kept for a company or an agency.
const QStringList kCompanyMembers = {
    QStringLiteral("nsrsbh"),     QStringLiteral("djxh"),      QStringLiteral("qymc"),
    QStringLiteral("fddbrmc"),    QStringLiteral("zcdz"),      QStringLiteral("yydz"),
    QStringLiteral("postCode"),   QStringLiteral("email"),     QStringLiteral("lxdh"),
    QStringLiteral("czhm"),       QStringLiteral("swdjzh"),    QStringLiteral("cwfzr"),
    QStringLiteral("cwfzrlxhm"),  QStringLiteral("cwfzrbgdh"), QStringLiteral("bsy"),
    QStringLiteral("bsylxhm"),    QStringLiteral("bsybgdh"),   QStringLiteral("ssdxzqhdm"),
    QStringLiteral("jydxzqhdm"),  QStringLiteral("hymc"),      QStringLiteral("hydldm"),
    QStringLiteral("ssgsswjgdm"), QStringLiteral("ssgsswjgmc")};

// openStore runs these one by one whenever it makes a new connection. IF NOT EXISTS leaves
// existing tables alone, so a column added to a statement here does not reach a store that already
// has the table. Account names are a NOCASE key: "Admin" and "admin" are the same account.
// AUTOINCREMENT keeps the ids of deleted persons, companies and organisations from being given out
// again, so leftover references cannot point at a newcomer.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts(account TEXT PRIMARY KEY COLLATE NOCASE, "
    "accountName TEXT, password TEXT, accountType TEXT, mainID TEXT, userID TEXT, status TEXT, "
    "describe TEXT)",
    "CREATE TABLE IF NOT EXISTS persons(userID INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT, "
    "data TEXT)",
    "CREATE TABLE IF NOT EXISTS companies(qyid INTEGER PRIMARY KEY AUTOINCREMENT, qyType TEXT, "
    "nsrsbh TEXT, agentid TEXT, data TEXT)",
    "CREATE TABLE IF NOT EXISTS usergx(userid TEXT, qyid TEXT, UNIQUE(userid, qyid))",
    "CREATE TABLE IF NOT EXISTS orgs(OrgID INTEGER PRIMARY KEY AUTOINCREMENT, QyID TEXT, "
    "OrgName TEXT)",
    "CREATE TABLE IF NOT EXISTS posts(PostID TEXT PRIMARY KEY, QyID TEXT, PostName TEXT, "
    "IsCustomed TEXT, IsAvaliable TEXT)",
    "CREATE TABLE IF NOT EXISTS smscodes(mobile TEXT, YZMType TEXT, code TEXT, expires INTEGER, "
    "PRIMARY KEY(mobile, YZMType))",
    "CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, nsrsbh TEXT, nickname TEXT, "
    "created INTEGER)",
    "CREATE TABLE IF NOT EXISTS accountapps(userID TEXT, qyid TEXT, appid TEXT, status TEXT, "
    "UNIQUE(userID, qyid, appid))",
    "CREATE TABLE IF NOT EXISTS ztpasswords(userID TEXT, qyid TEXT, digest TEXT, "
    "UNIQUE(userID, qyid))",
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT)",
};

using Row = QJsonObject;
using Rows = QList<Row>;

// The open store; the connection stays alive while the caller holds it.
std::shared_ptr<KVDB::IDBConnection> store()
{
    // The runtime is asked each time instead of keeping a pointer here, so a store closed in
    // between is noticed. The result is null when none is open, and callers have to test for it.
    QString error;
    return KVRuntime::GetDBConnection(kAlias, error);
}

// Runs one statement; false with the reason in *error.
bool exec(const QString& sql, const QVariantList& params = {}, QString* error = nullptr)
{
    // Without an open store the result is false and *error stays as it was; the text is filled in
    // when the statement itself fails.
    const auto con = store();
    if (!con)
        return false;
    auto command = con->database()->newCommand();
    // True means that the statement ran, not that it met a row: an UPDATE or DELETE that matches
    // nothing also succeeds. Entries that must report a missing record therefore look it up first.
    const bool ok = command->execute(sql, params);
    if (!ok && error)
        *error = command->lastError();
    return ok;
}

// Reads the whole result into memory, with every value as text under its column name, so numbers
// appear as strings in the JSON lists too. A closed store or a failing query gives an empty list,
// which looks the same as no match.
Rows select(const QString& sql, const QVariantList& params = {})
{
    Rows rows;
    const auto con = store();
    if (!con)
        return rows;
    auto query = con->database()->newQuery();
    if (!query->open(sql, params))
        return rows;
    for (; !query->eof(); query->next()) {
        const KVDB::IDBFields* fields = query->fields();
        Row row;
        for (int i = 0; i < fields->count(); ++i)
            row.insert(fields->name(i), fields->field(i)->asString());
        rows.append(row);
    }
    return rows;
}

// Runs `work` as one transaction: a change of several statements is kept whole or not at all,
// and costs the store one commit. False, with nothing kept, when `work` or the commit fails.
bool inTransaction(const std::function<bool()>& work)
{
    // The connection is held for the whole transaction. The exec calls inside `work` look up the
    // same alias, so they run on this connection and belong to the transaction.
    const auto con = store();
    if (!con)
        return false;
    QString error;
    if (!con->beginTrans(error))
        return false;
    // The order matters: the commit is tried only after `work` has returned true. A false from
    // either one goes on to the rollback.
    if (work() && con->commitTrans(error))
        return true;
    con->rollbackTrans(error);
    return false;
}

// Queries given to this function should select a single column. A row is a JSON object, whose
// members are ordered by name, so with several columns begin() would give the alphabetically first
// one and not the first selected. No row gives an empty string, while a count without a match
// gives "0".
QString scalar(const QString& sql, const QVariantList& params = {})
{
    const Rows rows = select(sql, params);
    return rows.isEmpty() ? QString() : rows.first().begin().value().toString();
}

// SQLite keeps this number per connection and changes it with the next insert, so it has to be
// read right after the insert it belongs to and before a call such as linkUser.
QString lastId()
{
    return scalar(QStringLiteral("SELECT last_insert_rowid()"));
}

// Text that is empty or not a JSON object gives an empty object, so a damaged record reads as one
// without members.
QJsonObject parseData(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The compact form is what the data columns of persons and companies hold; parseData is its
// counterpart.
QString dataText(const QJsonObject& data)
{
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// One call: the request text, answered in place, and the list answer of list entries.
struct Call
{
    // Request and answer share this text. An answer replaces a request value of the same name, so
    // a value that is still needed must be read before it is set.
    QString params;
    // Filled by the list entries. For the others it stays empty and is not written anywhere.
    QJsonArray list;

    QString get(const QString& name) const { return GetFuncParamsValue(params, name); }
    void set(const QString& name, const QString& value)
    {
        params = SetFuncParamsValue(params, name, value);
    }
    // Adds the reason and hands the code back, so that work can end with a single return. Values
    // set earlier stay in the answer; addCompany relies on this to give the existing id along with
    // its refusal.
    int32_t fail(const QString& message, int32_t result = KvResultFailed)
    {
        set(QStringLiteral("ResultMsgStr"), message);
        return result;
    }
    // The request's values of the members that are present in it.
    QJsonObject members(const QStringList& names, QJsonObject into = {}) const
    {
        // What counts is whether a name occurs in the request, not whether it has a value. With
        // "userID=7;email=" laid over a record holding email and qq, email becomes empty and qq is
        // kept. That lets a caller clear a member on purpose, while members it does not mention
        // survive. Names match in any case but are stored in the spelling of the list.
        const QStringList items = params.split(u';', Qt::SkipEmptyParts);
        for (const QString& name : names) {
            for (const QString& item : items) {
                if (item.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
                    into.insert(name, get(name));
                    break;
                }
            }
        }
        return into;
    }
};

// Writes an answer in place; a text that does not fit fails without touching the bytes past
// the buffer, leaving only the reason when that fits.
int32_t answerParams(KvOutsideText* out, const QString& text, int32_t result)
{
    if (WriteBufferText(out->data, out->capacity, text))
        return result;
    // The reason is a courtesy: the result code already says the answer did not fit.
    (void)WriteBufferText(out->data, out->capacity,
                          QStringLiteral("ResultMsgStr=[KvAccount]应答长度超出参数缓冲区"));
    return KvResultTooLarge;
}

// A list that does not fit is handed over in a block of this library; false when no block
// could be had.
bool answerList(KvOutsideText* out, const QJsonArray& list)
{
    // An empty list is written as "[]", so the caller receives valid JSON on that path too.
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // The closing zero is counted in: 100 bytes of JSON need 101, so a buffer of 100 is already
    // too small.
    const uint32_t needed = static_cast<uint32_t>(json.size()) + 1;
    if (needed > out->capacity) {
        char* block = static_cast<char*>(std::malloc(needed));
        if (!block)
            return false;
        // The caller's pointer and capacity are replaced by those of the new block. The caller has
        // to remember its own buffer, notice that the pointer has changed and hand the block back
        // through KvAccountFreeText.
        out->data = block;
        out->capacity = needed;
    }
    std::memcpy(out->data, json.constData(), static_cast<size_t>(json.size()));
    out->data[json.size()] = '\0';
    return true;
}

// A null structure, a null buffer and a capacity of zero are all refused, so the code after this
// test can write at least a closing zero.
bool usable(const KvOutsideText* text)
{
    return text && text->data && text->capacity > 0;
}

// Nothing thrown may cross the C interface: a failure inside the work becomes an answer.
int32_t guarded(Call& call, const std::function<int32_t(Call&)>& work)
{
    try {
        return work(call);
    } catch (const std::exception& e) {
        // The reason goes into the call like any other failure, so run() still writes a complete
        // answer after an exception.
        return call.fail(QStringLiteral("[KvAccount]内部错误：") +
                         QString::fromLocal8Bit(e.what()));
    }
}

// Times in the store are whole seconds in UTC from the runtime's clock service. Codes and tokens
// are stamped and tested with this one function, so a change of time zone does not affect them.
qint64 nowSecs()
{
    return KVRuntime::Services::Clock().nowUtc().toSecsSinceEpoch();
}

// Whether `code` is the unexpired code sent to `mobile` (for `type`, or for any purpose when
// `type` is empty). A code that matches is used up.
bool takeSmsCode(const QString& mobile, const QString& type, const QString& code)
{
    // An empty code never matches, so a missing parameter cannot be taken for a code.
    if (code.isEmpty())
        return false;
    // The type is bound twice: once to ask whether it is empty, once to compare it. The last
    // second still counts: a code made at second 1000 expires at 1300, is accepted at 1300 and
    // refused at 1301.
    const Rows rows = select(QStringLiteral("SELECT YZMType FROM smscodes WHERE mobile=? AND "
                                            "code=? AND expires>=? AND (?='' OR YZMType=?)"),
                             {mobile, code, nowSecs(), type, type});
    if (rows.isEmpty())
        return false;
    // The type comes from the row that was found, not from the argument, which may be empty.
    // Mobile and type are the table's key, so exactly this code is removed and codes for other
    // purposes stay usable.
    exec(QStringLiteral("DELETE FROM smscodes WHERE mobile=? AND YZMType=?"),
         {mobile, rows.first().value(QStringLiteral("YZMType"))});
    return true;
}

// A person's number given with a verification code is taken only with the code that was sent
// to that number; a change without a code is the caller's to decide (no gateway).
int32_t refuseWrongPhoneCode(Call& call)
{
    // Entries call this before they write anything, so a wrong code leaves the store's records
    // unchanged. The type is passed as empty: a code sent for any purpose will do as long as the
    // number matches. A match uses the code up, even when the write after it fails.
    const QString code = call.get(QStringLiteral("Sjyzm"));
    if (code.isEmpty() || takeSmsCode(call.get(QStringLiteral("mobile")), QString(), code))
        return KvResultOk;
    return call.fail(QStringLiteral("[KvAccount]验证码错误或已过期"));
}

// The frame of every entry: reads the request, checks the store and the token, runs the work
// and answers in place.
int32_t run(KvOutsideText* params, KvOutsideText* list, bool needsStore,
            const std::function<int32_t(Call&)>& work)
{
    // Without a usable parameter buffer there is no place for a reason, so this is the one failure
    // answered by the code alone. A null list means that the entry has none; a list that is given
    // must be usable.
    if (!usable(params) || (list && !usable(list)))
        return KvResultFailed;
    Call call;
    call.params = ReadBufferText(params->data, params->capacity);
    int32_t result = KvResultOk;
    // The store is tested ahead of the token because tokens are kept in it. InitDB, OpenDBAhead
    // and CloseDB pass false for needsStore, as they have to work while no store is open.
    if (needsStore && !store()) {
        result = call.fail(QStringLiteral("[KvAccount]账户库尚未初始化"));
    } else {
        const QString token = call.get(QStringLiteral("token"));
        // At second 2000 a token must have been made at second 1400 or later. GenerateToken
        // deletes by the same limit, so a token it clears away is one that would be refused here
        // anyway.
        if (needsStore && !token.isEmpty() &&
            scalar(QStringLiteral("SELECT count(*) FROM tokens WHERE token=? AND created>=?"),
                   {token, nowSecs() - kTokenLifetimeSecs}) == u"0")
            result = call.fail(QStringLiteral("[KvAccount]令牌无效"));
        else
            result = guarded(call, work);
    }
    // The list goes out before the parameters, so that a lack of memory for it can still be
    // reported in them. It is written after a failed call as well, normally as "[]".
    if (list && !answerList(list, call.list))
        result = call.fail(QStringLiteral("[KvAccount]列表应答内存不足"));
    return answerParams(params, call.params, result);
}

// The frame for entries that answer in their parameters alone and need the open store.
int32_t runA(KvOutsideText* params, const std::function<int32_t(Call&)>& work)
{
    return run(params, nullptr, true, work);
}

// The list comes first here, in the order of the exported entries, while run() takes the
// parameters first.
int32_t runList(KvOutsideText* list, KvOutsideText* params,
                const std::function<int32_t(Call&)>& work)
{
    return run(params, list, true, work);
}

// ---- Accounts ----

QJsonObject accountObject(const Row& row)
{
    // Picks the members by name instead of passing the row on, so a column added to the table does
    // not show up in answers by itself.
    QJsonObject o;
    for (const char* name : {"account", "accountName", "password", "accountType", "mainID",
                             "userID", "status", "describe"})
        o.insert(QLatin1String(name), row.value(QLatin1String(name)));
    return o;
}

// The column ignores ASCII case, so "ADMIN" finds "admin". As it is also the primary key, the
// result has at most one row, and callers can use the first.
Rows accountRows(const QString& account)
{
    return select(QStringLiteral("SELECT * FROM accounts WHERE account=?"), {account});
}

// ---- Persons ----

QString addPerson(const QString& kind, const Call& call)
{
    // Members outside kPersonMembers are dropped here. The status becomes "1" when the request
    // does not mention it; a request with "status=" keeps the empty value.
    QJsonObject data = call.members(kPersonMembers);
    if (!data.contains(QStringLiteral("status")))
        data.insert(QStringLiteral("status"), QStringLiteral("1"));
    if (!exec(QStringLiteral("INSERT INTO persons(kind, data) VALUES(?, ?)"),
              {kind, dataText(data)}))
        return QString();
    // An empty id is the sign of failure for the callers, which is why the failed insert above
    // gives an empty string.
    return lastId();
}

// The person's members with "userID"; empty when there is no such person of that kind.
QJsonObject person(const QString& kind, const QString& userID)
{
    // The kind is part of the condition: the id of an accounting person is not found when an
    // operator is asked for, and the other way round.
    const Rows rows =
        select(QStringLiteral("SELECT userID, data FROM persons WHERE userID=? AND kind=?"),
               {userID, kind});
    if (rows.isEmpty())
        return {};
    QJsonObject o = parseData(rows.first().value(QStringLiteral("data")).toString());
    // The id is put in even when the stored data has no members, so a person that exists never
    // gives an empty object. The callers' isEmpty() tests depend on this.
    o.insert(QStringLiteral("userID"), rows.first().value(QStringLiteral("userID")));
    return o;
}

bool changePerson(const QString& kind, const Call& call)
{
    const QString userID = call.get(QStringLiteral("userID"));
    // Looking the person up first catches an unknown id or one of the other kind, for which the
    // UPDATE below would report success without changing a row.
    QJsonObject o = person(kind, userID);
    if (o.isEmpty())
        return false;
    // The id is the row's key and was added by person(); it is taken out so that it is not stored
    // a second time inside the data.
    o.remove(QStringLiteral("userID"));
    // The request is laid over the old record, so members that the request does not mention keep
    // their values.
    o = call.members(kPersonMembers, o);
    return exec(QStringLiteral("UPDATE persons SET data=? WHERE userID=?"), {dataText(o), userID});
}

QJsonArray personList(const QString& kind, const QString& mainID)
{
    // The condition grows with the argument: an empty mainID lists all persons of the kind.
    QString sql = QStringLiteral("SELECT userID, data FROM persons WHERE kind=?");
    QVariantList params{kind};
    if (!mainID.isEmpty()) {
        // A person belongs to mainID either through a link to the company with that id or through
        // an account that carries it as its mainID. The parentheses are needed because AND binds
        // tighter than OR; without them the second half would ignore the kind.
        sql += QStringLiteral(" AND (userID IN (SELECT userid FROM usergx WHERE qyid=?) OR "
                              "userID IN (SELECT userID FROM accounts WHERE mainID=?))");
        params << mainID << mainID;
    }
    QJsonArray list;
    for (const Row& row : select(sql + QStringLiteral(" ORDER BY userID"), params)) {
        QJsonObject o = parseData(row.value(QStringLiteral("data")).toString());
        o.insert(QStringLiteral("userID"), row.value(QStringLiteral("userID")));
        list.append(o);
    }
    return list;
}

// An empty id on either side means that there is nothing to link, so callers can pass on a
// parameter that may be missing. Linking the same pair again changes nothing, because the pair is
// unique in the table.
void linkUser(const QString& userID, const QString& qyid)
{
    if (!userID.isEmpty() && !qyid.isEmpty())
        exec(QStringLiteral("INSERT OR IGNORE INTO usergx(userid, qyid) VALUES(?, ?)"),
             {userID, qyid});
}

// The person and the links to companies go together, so that no link is left pointing at a deleted
// person. Accounts that carry this userID are not touched.
bool deletePerson(const QString& userID)
{
    return inTransaction([&] {
        return exec(QStringLiteral("DELETE FROM persons WHERE userID=?"), {userID}) &&
               exec(QStringLiteral("DELETE FROM usergx WHERE userid=?"), {userID});
    });
}

// ---- Companies ----

QJsonObject companyObject(const Row& row)
{
    // The members kept in columns of their own are added last, so the columns win over anything of
    // the same name in the stored JSON.
    QJsonObject o = parseData(row.value(QStringLiteral("data")).toString());
    o.insert(QStringLiteral("qyid"), row.value(QStringLiteral("qyid")));
    o.insert(QStringLiteral("nsrsbh"), row.value(QStringLiteral("nsrsbh")));
    o.insert(QStringLiteral("qyType"), row.value(QStringLiteral("qyType")));
    return o;
}

// An empty type accepts a company of either kind. With a type given, a company of another type is
// answered as if it did not exist; this keeps the agency entries, which ask for "20", away from
// ordinary companies.
QJsonObject company(const QString& qyid, const QString& type = QString())
{
    const Rows rows = select(QStringLiteral("SELECT * FROM companies WHERE qyid=?"), {qyid});
    if (rows.isEmpty())
        return {};
    if (!type.isEmpty() && rows.first().value(QStringLiteral("qyType")).toString() != type)
        return {};
    return companyObject(rows.first());
}

// Adds a company of the type (the request's "qyType" for "10" and "20" when it names one);
// answers "QyID". A taxpayer already registered with that type is refused and its id given.
int32_t addCompany(Call& call, QString type, const QString& agentId)
{
    const QString nsrsbh = call.get(QStringLiteral("nsrsbh")).trimmed();
    if (nsrsbh.isEmpty())
        return call.fail(QStringLiteral("[KvAccount]纳税人识别号不能为空"));
    // The table has no unique key for this, so the check here is what prevents duplicates. It goes
    // by number and type together: one taxpayer can be registered once as "10" and once as "20",
    // but "ab1" and "AB1" of one type clash.
    const QString existing = scalar(
        QStringLiteral("SELECT qyid FROM companies WHERE nsrsbh=? COLLATE NOCASE AND qyType=?"),
        {nsrsbh, type});
    if (!existing.isEmpty()) {
        // Set before the failure is returned, so the caller can go on with the company that
        // exists. A filled "QyID" is therefore no proof that a company was added; the result code
        // is.
        call.set(QStringLiteral("QyID"), existing);
        return call.fail(QStringLiteral("[KvAccount]纳税人识别号[%1]已存在").arg(nsrsbh));
    }
    QJsonObject data = call.members(kCompanyMembers);
    // The number lives in its own column, where it can be searched. Taking it out of the data
    // leaves one place that holds it.
    data.remove(QStringLiteral("nsrsbh"));
    if (!exec(QStringLiteral(
                  "INSERT INTO companies(qyType, nsrsbh, agentid, data) VALUES(?, ?, ?, ?)"),
              {type, nsrsbh, agentId, dataText(data)}))
        return call.fail(QStringLiteral("[KvAccount]企业写入失败"));
    call.set(QStringLiteral("QyID"), lastId());
    return KvResultOk;
}

// Lets a request choose the type and falls back to the entry's own default when "qyType" is
// missing or empty.
QString requestedType(const Call& call, const QString& fallback)
{
    const QString type = call.get(QStringLiteral("qyType"));
    return type.isEmpty() ? fallback : type;
}

bool changeCompany(const Call& call, const QString& type)
{
    const QString qyid = call.get(QStringLiteral("qyid"));
    // This lookup serves two ends: it refuses an unknown id or a company of the wrong type, and it
    // supplies the old taxpayer number for the UPDATE.
    QJsonObject o = company(qyid, type);
    if (o.isEmpty())
        return false;
    // The stored JSON is read again by itself because companyObject has mixed the id, number and
    // type into `o`, and those must not be written into the data.
    QJsonObject data =
        parseData(scalar(QStringLiteral("SELECT data FROM companies WHERE qyid=?"), {qyid}));
    data = call.members(kCompanyMembers, data);
    // take() moves the number out of the data and into its column. When the request leaves it out
    // or sends it empty, the old number stays, so a company cannot lose its number this way. The
    // type is not changed here at all.
    const QString nsrsbh = data.take(QStringLiteral("nsrsbh")).toString();
    return exec(QStringLiteral("UPDATE companies SET data=?, nsrsbh=? WHERE qyid=?"),
                {dataText(data),
                 nsrsbh.isEmpty() ? o.value(QStringLiteral("nsrsbh")).toString() : nsrsbh, qyid});
}

// Links and application grants go with the company, all or none. An id without a company also
// succeeds, as the statements then match nothing; entries that want to report this must look
// first.
bool deleteCompany(const QString& qyid)
{
    return inTransaction([&] {
        return exec(QStringLiteral("DELETE FROM companies WHERE qyid=?"), {qyid}) &&
               exec(QStringLiteral("DELETE FROM usergx WHERE qyid=?"), {qyid}) &&
               exec(QStringLiteral("DELETE FROM accountapps WHERE qyid=?"), {qyid});
    });
}

// `where` becomes part of the SQL as it stands, so it has to be text written in this file, with
// values from requests bound through `params`. Each object gets exactly the members asked for, and
// one the company lacks is answered as an empty string.
QJsonArray companyList(const QString& where, const QVariantList& params, const QStringList& members)
{
    QJsonArray list;
    for (const Row& row : select(QStringLiteral("SELECT * FROM companies WHERE ") + where +
                                     QStringLiteral(" ORDER BY qyid"),
                                 params)) {
        const QJsonObject full = companyObject(row);
        QJsonObject o;
        for (const QString& m : members)
            o.insert(m, full.value(m).toString());
        list.append(o);
    }
    return list;
}

// The short form of a company for lists. The number and id come from columns, the other members
// from the stored data.
const QStringList kListMembers = {QStringLiteral("qyid"), QStringLiteral("nsrsbh"),
                                  QStringLiteral("qymc"), QStringLiteral("ssdxzqhdm"),
                                  QStringLiteral("djxh"), QStringLiteral("swdjzh")};

// Sets a value for each name, empty when the object lacks it. The caller then finds every member
// in the answer, and a value of that name in the request does not remain there by mistake.
void answerMembers(Call& call, const QJsonObject& o, const QStringList& names)
{
    for (const QString& name : names)
        call.set(name, o.value(name).toString());
}

// openStore and OpenDBAhead both build their path with this, so "/data" and "/data/" lead to the
// same text. The comparison with the path of the open store and the handover of an opening started
// ahead depend on equal text.
QString storeFolderOf(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// An empty key means failure, with the reason in `error`. Both ways of opening use this function,
// so they arrive at the same key.
QByteArray storeKey(QString& error)
{
    return KVRuntime::RawDatabaseKey(
        KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"), &error));
}

bool openStore(const QString& folder, QString& error)
{
    const QString dir = storeFolderOf(folder);
    const QString file = dir + kStoreFile;
    // Every user of the library in the process shares one connection: opening the store
    // again would only derive its key again. The runtime keeps the connection when this
    // library is unloaded and loaded again.
    if (const auto open = store(); open && open->filePath() == file) {
        // After the library has been loaded again the connection may still be there while this
        // text is empty, so it is set on this path as well. The schema is not run again, as the
        // first opening has done that.
        storeFolder() = dir;
        return true;
    }
    // mkpath also succeeds when the folder is there already, and it creates missing parent
    // folders.
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("[KvAccount]账户库目录无法创建");
        return false;
    }
    const QByteArray key = storeKey(error);
    if (key.isEmpty())
        return false;
    if (!KVRuntime::OpenDBConnection(kAlias, file, key, error))
        return false;
    storeFolder() = dir;
    // The file exists only once the connection has been opened, so its rights are set after that
    // and before the tables are made.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const char* statement : kSchema) {
        if (!exec(QString::fromLatin1(statement), {}, &error)) {
            // A store without all its tables must not stay open: the next InitDB would find the
            // connection, take the short path above and never run the schema.
            KVRuntime::CloseDBConnection(kAlias);
            storeFolder().clear();
            return false;
        }
    }
    return true;
}

} // namespace

// ---- Store ----

KV_EXPORT_C int32_t InitDB(const char* /*verType*/, const char* /*appPath*/,
                           const char* /*dataPath*/, KvOutsideText* params)
{
    // needsStore is false because this entry is what opens the store. The version and the two
    // paths are not read; the folder comes from "DBFileDir" alone.
    return run(params, nullptr, false, [](Call& call) {
        const QString folder = call.get(QStringLiteral("DBFileDir"));
        if (folder.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]未指定账户库目录"));
        QString error;
        if (!openStore(folder, error))
            return call.fail(QStringLiteral("[KvAccount]账户库打开失败：") + error);
        return KvResultOk;
    });
}

// Starts opening an existing store on a thread of its own (the key's derivation is the slow
// part); InitDB of the same folder waits for that opening and takes it.
KV_EXPORT_C int32_t OpenDBAhead(const char*, KvOutsideText* params)
{
    return run(params, nullptr, false, [](Call& call) {
        const QString folder = call.get(QStringLiteral("DBFileDir"));
        if (folder.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]未指定账户库目录"));
        // A new store is made by InitDB alone.
        const QString file = storeFolderOf(folder) + kStoreFile;
        // A key that cannot be had is not reported: the entry still answers success and starts
        // nothing. InitDB asks for the key again and gives the reason then.
        QString error;
        if (QFileInfo(file).isFile())
            if (const QByteArray key = storeKey(error); !key.isEmpty())
                KVRuntime::OpenDBConnectionAhead(file, key);
        return KvResultOk;
    });
}

// The connection is shared by the whole process, so this closes the store for its other users too.
// Entries that need the store then answer that it is not initialised, until InitDB is called
// again.
KV_EXPORT_C int32_t CloseDB(const char*, KvOutsideText* params)
{
    return run(params, nullptr, false, [](Call&) {
        KVRuntime::CloseDBConnection(kAlias);
        storeFolder().clear();
        return KvResultOk;
    });
}

// Blocks made by answerList must come back here, as memory has to be released by the same C
// runtime that allocated it. Passing null does nothing.
KV_EXPORT_C void KvAccountFreeText(char* block)
{
    std::free(block);
}

// Nothing is kept elsewhere to synchronise with.
KV_EXPORT_C void SYNCData() {}

// Keeps each name and value of the request as a setting, replacing an earlier value of the same
// name. Everything is one transaction, so a failure half way leaves the old settings in place.
KV_EXPORT_C int32_t SetServerInfo(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const bool kept = inTransaction([&] {
            for (const QString& item : call.params.split(u';', Qt::SkipEmptyParts)) {
                const QString name = item.section(u'=', 0, 0);
                // The token belongs to the call and not to the server's data, so it is left out,
                // and so is "SyncDirection". Both names are compared with exact case.
                if (name != u"token" && name != u"SyncDirection" &&
                    !exec(QStringLiteral("INSERT OR REPLACE INTO settings(name, value) "
                                         "VALUES(?, ?)"),
                          {name, call.get(name)}))
                    return false;
            }
            return true;
        });
        return kept ? KvResultOk : call.fail(QStringLiteral("[KvAccount]服务器信息写入失败"));
    });
}

// ---- Accounts ----

KV_EXPORT_C int32_t CheckUser(const char*, const char* user, const char* password,
                              KvOutsideText* params)
{
    const QString account = QString::fromUtf8(user ? user : "");
    const QString digest = QString::fromUtf8(password ? password : "");
    // The lambda may refer to the local texts because run() finishes the work before it returns.
    return runA(params, [&](Call& call) {
        const Rows rows = accountRows(account);
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]用户名或密码错误"), kNoUsableAccount);
        const Row& row = rows.first();
        // The password is tested before the status, so that an account is reported as switched off
        // only when the password was right.
        if (row.value(QStringLiteral("password")).toString() != digest)
            return call.fail(QStringLiteral("[KvAccount]用户名或密码错误"), kWrongPassword);
        if (row.value(QStringLiteral("status")).toString() != u"1")
            return call.fail(QStringLiteral("[KvAccount]账号已停用"), kNoUsableAccount);
        call.set(QStringLiteral("userid"), row.value(QStringLiteral("userID")).toString());
        call.set(QStringLiteral("mainID"), row.value(QStringLiteral("mainID")).toString());
        // Type "0" marks the system user. AddAccount falls back to "1", so an account becomes a
        // system user only when its type is given.
        call.set(QStringLiteral("ISSysUser"),
                 row.value(QStringLiteral("accountType")).toString() == u"0" ? QStringLiteral("1")
                                                                             : QStringLiteral("0"));
        return KvResultOk;
    });
}

// Spaces around the name are removed before it is checked and stored. The lookup gives a clear
// message for a taken name in any case; the primary key would refuse it as well.
KV_EXPORT_C int32_t AddAccount(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString account = call.get(QStringLiteral("account")).trimmed();
        if (account.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不能为空"));
        if (!accountRows(account).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号[%1]已存在").arg(account));
        const QString type = call.get(QStringLiteral("accountType"));
        // The status is written as '1' whatever the request says, so CheckUser accepts the new
        // account at once.
        if (!exec(QStringLiteral("INSERT INTO accounts(account, accountName, password, "
                                 "accountType, mainID, userID, status, describe) "
                                 "VALUES(?, ?, ?, ?, ?, ?, '1', ?)"),
                  {account, call.get(QStringLiteral("accountName")),
                   call.get(QStringLiteral("password")),
                   type.isEmpty() ? QStringLiteral("1") : type, call.get(QStringLiteral("mainID")),
                   call.get(QStringLiteral("userID")), call.get(QStringLiteral("describe"))}))
            return call.fail(QStringLiteral("[KvAccount]账号写入失败"));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAccount(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const Rows rows = accountRows(call.get(QStringLiteral("account")));
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不存在"));
        const QJsonObject o = accountObject(rows.first());
        // The account name itself is not among the answered members; it stays in the answer as the
        // request spelled it, which may differ in case from the stored one.
        answerMembers(call, o,
                      {QStringLiteral("accountName"), QStringLiteral("password"),
                       QStringLiteral("mainID"), QStringLiteral("userID"),
                       QStringLiteral("describe"), QStringLiteral("status"),
                       QStringLiteral("accountType")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAccountList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        const QString mainID = call.get(QStringLiteral("mainID"));
        // An empty mainID lists all accounts. Ordering by rowid gives them in the order in which
        // they were added.
        const Rows rows =
            mainID.isEmpty()
                ? select(QStringLiteral("SELECT * FROM accounts ORDER BY rowid"))
                : select(QStringLiteral("SELECT * FROM accounts WHERE mainID=? ORDER BY rowid"),
                         {mainID});
        for (const Row& row : rows)
            call.list.append(accountObject(row));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t LogOutAccount(const char*, KvOutsideText* params)
{
    // The account's row is deleted; this is not the end of a session. The person behind the
    // account and the links to companies stay.
    return runA(params, [](Call& call) {
        const QString account = call.get(QStringLiteral("account"));
        // The lookup is what makes an unknown account an error, because a DELETE that matches no
        // row also succeeds.
        if (accountRows(account).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不存在"));
        if (!exec(QStringLiteral("DELETE FROM accounts WHERE account=?"), {account}))
            return call.fail(QStringLiteral("[KvAccount]账号写入失败"));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangeAccountPassword(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString account = call.get(QStringLiteral("account"));
        const Rows rows = accountRows(account);
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不存在"));
        // The old password has to match before anything else about the request is looked at,
        // including whether the new name is free.
        if (rows.first().value(QStringLiteral("password")).toString() !=
            call.get(QStringLiteral("OldPassword")))
            return call.fail(QStringLiteral("[KvAccount]原密码错误"));
        const QString renamed = call.get(QStringLiteral("NewAccount")).trimmed();
        // A new name that differs from the old one only in case is the same account to the store,
        // so it must not count as taken: "admin" can become "Admin". An empty new name means that
        // the name stays.
        if (!renamed.isEmpty() && renamed.compare(account, Qt::CaseInsensitive) != 0 &&
            !accountRows(renamed).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号[%1]已存在").arg(renamed));
        // Name and password change in one statement, so the account cannot end up with the new
        // name and the old password.
        if (!exec(QStringLiteral("UPDATE accounts SET password=?, account=? WHERE account=?"),
                  {call.get(QStringLiteral("NewPassword")), renamed.isEmpty() ? account : renamed,
                   account}))
            return call.fail(QStringLiteral("[KvAccount]账号写入失败"));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangSysUserPassword(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString account = call.get(QStringLiteral("account"));
        // The account is looked up because the UPDATE alone would succeed without a match. Unlike
        // ChangeAccountPassword, this entry neither compares an old password nor changes the name.
        if (accountRows(account).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不存在"));
        if (!exec(QStringLiteral("UPDATE accounts SET password=? WHERE account=?"),
                  {call.get(QStringLiteral("NewPassword")), account}))
            return call.fail(QStringLiteral("[KvAccount]账号写入失败"));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangeAccountInfo(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString account = call.get(QStringLiteral("account"));
        const Rows rows = accountRows(account);
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]账号不存在"));
        QJsonObject o = accountObject(rows.first());
        // The four members are laid over the stored ones, so a request that names just "describe"
        // leaves the others as they were. Password, type and status are not in the list and cannot
        // be changed here.
        o = call.members({QStringLiteral("accountName"), QStringLiteral("userID"),
                          QStringLiteral("mainID"), QStringLiteral("describe")},
                         o);
        if (!exec(QStringLiteral("UPDATE accounts SET accountName=?, userID=?, mainID=?, "
                                 "describe=? WHERE account=?"),
                  {o.value(QStringLiteral("accountName")).toString(),
                   o.value(QStringLiteral("userID")).toString(),
                   o.value(QStringLiteral("mainID")).toString(),
                   o.value(QStringLiteral("describe")).toString(), account}))
            return call.fail(QStringLiteral("[KvAccount]账号写入失败"));
        // The value now in force is answered, which tells the caller the mainID even when its
        // request did not carry one.
        call.set(QStringLiteral("mainID"), o.value(QStringLiteral("mainID")).toString());
        return KvResultOk;
    });
}

// ---- Users ----

KV_EXPORT_C int32_t AddUser(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // The code is tested before the person is added, so a refusal leaves no record behind.
        if (const int32_t refused = refuseWrongPhoneCode(call))
            return refused;
        const QString userID = addPerson(QStringLiteral("user"), call);
        if (userID.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]用户写入失败"));
        // The link needs the id that the insert has just given. Without a "qyid" in the request
        // the user is simply added unlinked.
        linkUser(userID, call.get(QStringLiteral("qyid")));
        call.set(QStringLiteral("userID"), userID);
        return KvResultOk;
    });
}

// Answers the full set of person members, with empty text for those never given. The id of an
// accounting person is answered as not existing.
KV_EXPORT_C int32_t GetUser(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QJsonObject o = person(QStringLiteral("user"), call.get(QStringLiteral("userID")));
        if (o.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]用户不存在"));
        answerMembers(call, o, kPersonMembers);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetUserList(const char*, const char* key, KvOutsideText* list,
                                KvOutsideText* params)
{
    const QString mainID = QString::fromUtf8(key ? key : "");
    // An empty key lists all operators; otherwise the key is matched as a company id and as the
    // mainID of accounts, as personList does it.
    return runList(list, params, [&](Call& call) {
        call.list = personList(QStringLiteral("user"), mainID);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetUserInfoEx(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // What is counted is links, not persons. A taxpayer can be registered as a company and as
        // an agency, and a user linked to both counts twice. Answering "0" is a success, so an
        // unknown number is no error here.
        QString sql = QStringLiteral(
            "SELECT count(*) FROM usergx g JOIN companies c ON c.qyid=g.qyid WHERE c.nsrsbh=? "
            "COLLATE NOCASE");
        QVariantList values{call.get(QStringLiteral("nsrsbh"))};
        const QString account = call.get(QStringLiteral("account"));
        if (!account.isEmpty()) {
            // With an account given, the count covers the links of that account's user alone, so
            // it tells whether this operator belongs to the taxpayer.
            sql += QStringLiteral(" AND g.userid IN (SELECT userID FROM accounts WHERE account=?)");
            values << account;
        }
        call.set(QStringLiteral("count"), scalar(sql, values));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangeUserInfo(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        if (const int32_t refused = refuseWrongPhoneCode(call))
            return refused;
        if (!changePerson(QStringLiteral("user"), call))
            return call.fail(QStringLiteral("[KvAccount]用户不存在"));
        // A "qyid" in the request adds a link beside the existing ones and does not move the user.
        // DelUserGX is the way to drop a link.
        linkUser(call.get(QStringLiteral("userID")), call.get(QStringLiteral("qyid")));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t DelUser(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // Operators and accounting persons alike: both are persons the service removes.
        const QString userID = call.get(QStringLiteral("userID"));
        // Both kinds draw their ids from one table, so an id stands for one person at most, and
        // deletePerson can do without the kind.
        if (person(QStringLiteral("user"), userID).isEmpty() &&
            person(QStringLiteral("accounting"), userID).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]用户不存在"));
        return deletePerson(userID) ? KvResultOk
                                    : call.fail(QStringLiteral("[KvAccount]用户删除失败"));
    });
}

// Removes the user record without anything else to tell: the same as DelUser here.
KV_EXPORT_C int32_t ClearUser(const char* verType, KvOutsideText* params)
{
    return DelUser(verType, params);
}

KV_EXPORT_C int32_t SetZTPassword(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // One digest is kept per user and company: the pair is unique, so OR REPLACE overwrites
        // the earlier one. The text is stored as the caller gives it.
        if (!exec(QStringLiteral("INSERT OR REPLACE INTO ztpasswords(userID, qyid, digest) "
                                 "VALUES(?, ?, ?)"),
                  {call.get(QStringLiteral("userID")), call.get(QStringLiteral("qyid")),
                   call.get(QStringLiteral("ZTPassword"))}))
            return call.fail(QStringLiteral("[KvAccount]密码写入失败"));
        return KvResultOk;
    });
}

// ---- Accounting persons ----

KV_EXPORT_C int32_t AddAccounting(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        if (const int32_t refused = refuseWrongPhoneCode(call))
            return refused;
        // The same steps as in AddUser, with another kind. The kind alone keeps these persons out
        // of the operators' entries.
        const QString userID = addPerson(QStringLiteral("accounting"), call);
        if (userID.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]会计人员写入失败"));
        linkUser(userID, call.get(QStringLiteral("qyid")));
        call.set(QStringLiteral("userID"), userID);
        return KvResultOk;
    });
}

// Finds accounting persons alone; for the id of an operator the answer is that there is no such
// person.
KV_EXPORT_C int32_t GetAccounting(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QJsonObject o =
            person(QStringLiteral("accounting"), call.get(QStringLiteral("userID")));
        if (o.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]会计人员不存在"));
        answerMembers(call, o, kPersonMembers);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAccountingList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        // The empty second argument switches the filter of personList off, so all accounting
        // persons are listed whatever company they are linked to.
        call.list = personList(QStringLiteral("accounting"), QString());
        return KvResultOk;
    });
}

// Changes the stored members and nothing else: unlike ChangeUserInfo, a "qyid" in the request does
// not link the person to a company.
KV_EXPORT_C int32_t ChangeAccounting(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        if (const int32_t refused = refuseWrongPhoneCode(call))
            return refused;
        return changePerson(QStringLiteral("accounting"), call)
                   ? KvResultOk
                   : call.fail(QStringLiteral("[KvAccount]会计人员不存在"));
    });
}

// ---- Companies ----

KV_EXPORT_C int32_t AddCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // The type is settled before addCompany runs because the check for duplicates depends on
        // it: the same number is refused as "10" and accepted as "20" when just a "10" exists.
        return addCompany(call, requestedType(call, QStringLiteral("10")),
                          call.get(QStringLiteral("agentid")));
    });
}

KV_EXPORT_C int32_t AddAccountCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const int32_t result = addCompany(call, requestedType(call, QStringLiteral("10")),
                                          call.get(QStringLiteral("agentid")));
        // The result has to be tested, not "QyID": a refused duplicate also answers an id, and
        // without this test the user would be linked to a company that was there before.
        if (result == KvResultOk)
            linkUser(call.get(QStringLiteral("userID")), call.get(QStringLiteral("QyID")));
        return result;
    });
}

KV_EXPORT_C int32_t AddAgentCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString agent = call.get(QStringLiteral("agentid"));
        // The agency has to exist with type "20", so an ordinary company cannot be named as the
        // agent. The new company is always a "10", whatever "qyType" the request holds.
        if (agent.isEmpty() || company(agent, QStringLiteral("20")).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]代理机构不存在"));
        return addCompany(call, QStringLiteral("10"), agent);
    });
}

KV_EXPORT_C int32_t GetCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QJsonObject o = company(call.get(QStringLiteral("qyid")));
        if (o.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]企业不存在"));
        // The id is not one of the kept members, so it is added to the names. Companies and
        // agencies are both found, as no type is asked for.
        answerMembers(call, o, QStringList{QStringLiteral("qyid")} + kCompanyMembers);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangeCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // The empty type lets this entry change agencies as well; ChangeAgent is the narrower one.
        return changeCompany(call, QString()) ? KvResultOk
                                              : call.fail(QStringLiteral("[KvAccount]企业不存在"));
    });
}

KV_EXPORT_C int32_t DelCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        QString qyid = call.get(QStringLiteral("qyid"));
        // The id decides when both are given. The taxpayer number is a second way in, and an
        // unknown number leaves the id empty for the test below.
        if (qyid.isEmpty())
            qyid =
                scalar(QStringLiteral("SELECT qyid FROM companies WHERE nsrsbh=? COLLATE NOCASE"),
                       {call.get(QStringLiteral("nsrsbh"))});
        if (qyid.isEmpty() || company(qyid).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]企业不存在"));
        return deleteCompany(qyid) ? KvResultOk
                                   : call.fail(QStringLiteral("[KvAccount]企业删除失败"));
    });
}

// Reads the id under "QyID", where DelCompany reads "qyid". There is no lookup first, so clearing
// a company that is already gone is a success.
KV_EXPORT_C int32_t ClearCompany(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        return deleteCompany(call.get(QStringLiteral("QyID")))
                   ? KvResultOk
                   : call.fail(QStringLiteral("[KvAccount]企业删除失败"));
    });
}

// Companies are kept here only; there is nothing to bring in.
KV_EXPORT_C int32_t SyncCompany(const char*, KvOutsideText* params)
{
    // The call still goes through the frame, so a closed store or an expired token is answered as
    // an error here too.
    return runA(params, [](Call&) { return KvResultOk; });
}

KV_EXPORT_C int32_t GetCompanyList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        // A condition that is always true lets each filter start with AND, whether or not there is
        // one before it. A request with just qyType=10 gives "1=1 AND qyType=? COLLATE NOCASE",
        // and one without filters lists everything.
        QString where = QStringLiteral("1=1");
        QVariantList values;
        // The names put into the SQL come from this fixed pair, while the request's values are
        // bound.
        for (const char* name : {"qyType", "nsrsbh"}) {
            const QString value = call.get(QLatin1String(name));
            if (!value.isEmpty()) {
                where += QStringLiteral(" AND %1=? COLLATE NOCASE").arg(QLatin1String(name));
                values << value;
            }
        }
        call.list = companyList(where, values, kListMembers);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetCompanyQYID(const char*, const char* key, KvOutsideText* list,
                                   KvOutsideText* params)
{
    const QString nsrsbh = QString::fromUtf8(key ? key : "");
    return runList(list, params, [&](Call& call) {
        // The list can hold more than one id, since a number may be registered once for each type.
        // An unknown number gives an empty list and no error.
        call.list = companyList(QStringLiteral("nsrsbh=? COLLATE NOCASE"), {nsrsbh},
                                {QStringLiteral("qyid")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAccountCompanyList(const char*, const char* key, KvOutsideText* list,
                                          KvOutsideText* params)
{
    const QString mainID = QString::fromUtf8(key ? key : "");
    return runList(list, params, [&](Call& call) {
        // The key may be one of four things: the company's own id, the id of its agency, a user
        // linked to it, or the mainID of an account whose user is linked to it. Hence four
        // placeholders with the same value. The conditions are joined by OR on one table, so a
        // company that meets several is listed once.
        call.list = companyList(
            QStringLiteral("qyType='10' AND (qyid=? OR agentid=? OR qyid IN (SELECT qyid FROM "
                           "usergx WHERE userid=? OR userid IN (SELECT userID FROM accounts "
                           "WHERE mainID=?)))"),
            {mainID, mainID, mainID, mainID},
            {QStringLiteral("qyid"), QStringLiteral("nsrsbh"), QStringLiteral("qymc")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAgentCompanyList(const char*, const char* key, KvOutsideText* list,
                                        KvOutsideText* params)
{
    const QString agent = QString::fromUtf8(key ? key : "");
    return runList(list, params, [&](Call& call) {
        // The agency itself is not checked: an unknown one gives an empty list. The legal members
        // of the short form are extended by "fddbrmc" for this list.
        call.list = companyList(QStringLiteral("qyType='10' AND agentid=?"), {agent},
                                kListMembers + QStringList{QStringLiteral("fddbrmc")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetCompanyNum(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        QString count;
        // With OpType "1" the count covers companies that have "ID" as their agency or are linked
        // to it as a user, each counted once even when both hold. With other values "ID" is not
        // read, and all companies of the requested type are counted.
        if (call.get(QStringLiteral("OpType")) == u"1") {
            const QString id = call.get(QStringLiteral("ID"));
            count = scalar(QStringLiteral("SELECT count(*) FROM companies WHERE qyType='10' AND "
                                          "(agentid=? OR qyid IN (SELECT qyid FROM usergx "
                                          "WHERE userid=?))"),
                           {id, id});
        } else {
            count = scalar(QStringLiteral("SELECT count(*) FROM companies WHERE qyType=?"),
                           {requestedType(call, QStringLiteral("10"))});
        }
        call.set(QStringLiteral("qyNum"), count);
        return KvResultOk;
    });
}

// ---- Agencies ----

KV_EXPORT_C int32_t AddAgent(const char*, KvOutsideText* params)
{
    // The type is fixed, so a "qyType" in the request has no effect. An agency has no agency above
    // it, hence the empty agent id.
    return runA(params, [](Call& call) { return addCompany(call, QStringLiteral("20"), {}); });
}

KV_EXPORT_C int32_t GetAgent(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // Asking with type "20" makes the id of an ordinary company count as not existing. The
        // answer leaves "qyid" as the request gave it.
        const QJsonObject o = company(call.get(QStringLiteral("qyid")), QStringLiteral("20"));
        if (o.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]代理机构不存在"));
        answerMembers(call, o, kCompanyMembers);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetAgentList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        // The type is written into the condition, so there is nothing to bind and the parameter
        // list is empty.
        call.list = companyList(QStringLiteral("qyType='20'"), {},
                                {QStringLiteral("qyid"), QStringLiteral("nsrsbh"),
                                 QStringLiteral("qymc"), QStringLiteral("ssdxzqhdm")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangeAgent(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // As ChangeCompany, but refuses the id of a company that is not an agency.
        return changeCompany(call, QStringLiteral("20"))
                   ? KvResultOk
                   : call.fail(QStringLiteral("[KvAccount]代理机构不存在"));
    });
}

// ---- Organisations ----

KV_EXPORT_C int32_t AddOrganization(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        if (!exec(QStringLiteral("INSERT INTO orgs(QyID, OrgName) VALUES(?, ?)"),
                  {call.get(QStringLiteral("QyID")), call.get(QStringLiteral("OrgName"))}))
            return call.fail(QStringLiteral("[KvAccount]组织写入失败"));
        // Read directly after the insert, while it is still the last one on the connection. Two
        // organisations of one company may share a name; the id tells them apart.
        call.set(QStringLiteral("OrgID"), lastId());
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetOrganizationlist(const char*, const char* key, KvOutsideText* list,
                                        KvOutsideText* params)
{
    const QString mainID = QString::fromUtf8(key ? key : "");
    return runList(list, params, [&](Call& call) {
        // The key is compared with the company id of the organisations. Rows are passed on whole,
        // so a column added to this table would appear in the answer.
        for (const Row& row :
             select(QStringLiteral("SELECT * FROM orgs WHERE QyID=? ORDER BY OrgID"), {mainID}))
            call.list.append(row);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetOrganization(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const Rows rows = select(QStringLiteral("SELECT * FROM orgs WHERE OrgID=?"),
                                 {call.get(QStringLiteral("OrgID"))});
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]组织不存在"));
        // "OrgID" needs no answer of its own, as it is already in the text from the request.
        answerMembers(call, rows.first(), {QStringLiteral("QyID"), QStringLiteral("OrgName")});
        return KvResultOk;
    });
}

// Changes the name alone; the organisation stays with its company. An id that matches no row is
// not an error.
KV_EXPORT_C int32_t ChangeOrganization(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        exec(QStringLiteral("UPDATE orgs SET OrgName=? WHERE OrgID=?"),
             {call.get(QStringLiteral("OrgName")), call.get(QStringLiteral("OrgID"))});
        return KvResultOk;
    });
}

// Deleting an organisation that is already gone succeeds, so the call can be repeated. Persons who
// have the id in their OrgIDList keep it there.
KV_EXPORT_C int32_t DelOrganization(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        exec(QStringLiteral("DELETE FROM orgs WHERE OrgID=?"), {call.get(QStringLiteral("OrgID"))});
        return KvResultOk;
    });
}

// ---- Posts ----

KV_EXPORT_C int32_t AddPost(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        // The caller chooses the post's code, unlike the ids of organisations, which the store
        // gives out. Trimming keeps "01" and "01 " from becoming two posts.
        const QString id = call.get(QStringLiteral("PostID")).trimmed();
        if (id.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]岗位代码不能为空"));
        // There is no lookup before: the primary key refuses a code that is in use, whichever
        // company it belongs to. A post added here is always marked as customised and available.
        if (!exec(QStringLiteral("INSERT INTO posts(PostID, QyID, PostName, IsCustomed, "
                                 "IsAvaliable) VALUES(?, ?, ?, '1', '1')"),
                  {id, call.get(QStringLiteral("QyID")), call.get(QStringLiteral("PostName"))}))
            return call.fail(QStringLiteral("[KvAccount]岗位[%1]已存在").arg(id));
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetPost(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const Rows rows = select(QStringLiteral("SELECT * FROM posts WHERE PostID=?"),
                                 {call.get(QStringLiteral("PostID"))});
        if (rows.isEmpty())
            return call.fail(QStringLiteral("[KvAccount]岗位不存在"));
        // Two members are answered; the owner and the availability are left out, though
        // GetPostList does give the latter.
        answerMembers(call, rows.first(),
                      {QStringLiteral("PostName"), QStringLiteral("IsCustomed")});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetPostList(const char*, const char* key, KvOutsideText* list,
                                KvOutsideText* params)
{
    const QString owner = QString::fromUtf8(key ? key : "");
    return runList(list, params, [&](Call& call) {
        // Posts without an owner, stored as empty or NULL, belong to everyone and are listed
        // beside the owner's own. An empty key therefore lists just these common posts.
        for (Row row : select(QStringLiteral("SELECT PostID, PostName, IsCustomed, IsAvaliable "
                                             "FROM posts WHERE QyID=? OR QyID='' OR QyID IS NULL "
                                             "ORDER BY rowid"),
                              {owner}))
            call.list.append(row);
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t ChangePost(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString id = call.get(QStringLiteral("PostID"));
        // The count is taken first because an UPDATE for an unknown code would pass without a
        // sign. The company and the two marks are not changed.
        if (scalar(QStringLiteral("SELECT count(*) FROM posts WHERE PostID=?"), {id}) == u"0")
            return call.fail(QStringLiteral("[KvAccount]岗位不存在"));
        exec(QStringLiteral("UPDATE posts SET PostName=? WHERE PostID=?"),
             {call.get(QStringLiteral("PostName")), id});
        return KvResultOk;
    });
}

// As with organisations, a code that is not there counts as deleted. Persons keep the code in
// their PostIDList.
KV_EXPORT_C int32_t DelPost(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        exec(QStringLiteral("DELETE FROM posts WHERE PostID=?"),
             {call.get(QStringLiteral("PostID"))});
        return KvResultOk;
    });
}

// ---- User-company links ----

KV_EXPORT_C int32_t AddUserGX(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString userID = call.get(QStringLiteral("userid"));
        const QString qyid = call.get(QStringLiteral("qyid"));
        // The company is looked up, while for the user an empty id is what is refused. Adding a
        // link that exists already is a success.
        if (userID.isEmpty() || company(qyid).isEmpty())
            return call.fail(QStringLiteral("[KvAccount]用户或企业不存在"));
        linkUser(userID, qyid);
        return KvResultOk;
    });
}

// Removes this one pair; the user, the company and their other links stay. A pair that is not
// linked is no error.
KV_EXPORT_C int32_t DelUserGX(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        exec(QStringLiteral("DELETE FROM usergx WHERE userid=? AND qyid=?"),
             {call.get(QStringLiteral("userid")), call.get(QStringLiteral("qyid"))});
        return KvResultOk;
    });
}

KV_EXPORT_C int32_t GetUserGXList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        // Without a "userid" all links are listed, in the order in which they were made.
        QString sql = QStringLiteral("SELECT userid, qyid FROM usergx");
        QVariantList values;
        const QString userID = call.get(QStringLiteral("userid"));
        if (!userID.isEmpty()) {
            sql += QStringLiteral(" WHERE userid=?");
            values << userID;
        }
        for (const Row& row : select(sql + QStringLiteral(" ORDER BY rowid"), values))
            call.list.append(row);
        return KvResultOk;
    });
}

// ---- SMS codes ----

KV_EXPORT_C int32_t GetMobileYZM(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString mobile = call.get(QStringLiteral("mobile"));
        // The length is the one thing checked about the number: eleven characters.
        if (mobile.size() != 11)
            return call.fail(QStringLiteral("[KvAccount]手机号码不正确"));
        // The marker is looked for at each request, so the gateway can be switched on and off
        // while the store stays open. The folder is the one openStore has noted.
        if (!QFile::exists(storeFolder() + kSmsGatewayMarker)) {
            call.set(QStringLiteral("ResultMsgStr"), QStringLiteral("[KvAccount]短信网关不可用"));
            return kSmsGatewayUnavailable;
        }
        // The stand-in gateway: the code is answered to the caller.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000),
                                                      6, 10, QLatin1Char('0'));
        // The code above is drawn from 0 to 999999 and padded with zeros to six places, so 42 is
        // sent as "000042". It has to be kept and compared as text, or the zeros would be lost.
        const qint64 now = nowSecs();
        // Number and purpose form the key, so a new code replaces the earlier one for the same
        // purpose, and the earlier one stops working at once. Codes for other purposes are not
        // affected.
        exec(QStringLiteral("INSERT OR REPLACE INTO smscodes(mobile, YZMType, code, expires) "
                            "VALUES(?, ?, ?, ?)"),
             {mobile, call.get(QStringLiteral("YZMType")), code, now + kSmsCodeLifetimeSecs});
        call.set(QStringLiteral("YZMValue"), code);
        call.set(QStringLiteral("YZMYHQ"), QString::number(kSmsCodeLifetimeSecs));
        return KvResultOk;
    });
}

// A successful check uses the code up. The same code fails when it is checked again, and it can no
// longer serve as "Sjyzm" in AddUser or ChangeUserInfo. An empty "YZMType" accepts a code sent for
// any purpose.
KV_EXPORT_C int32_t CheckMobileYZM(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        if (!takeSmsCode(call.get(QStringLiteral("mobile")), call.get(QStringLiteral("YZMType")),
                         call.get(QStringLiteral("mobileYzm"))))
            return call.fail(QStringLiteral("[KvAccount]验证码错误或已过期"));
        return KvResultOk;
    });
}

// No failed attempts are recorded, so there is nothing to clear; the frame's checks still apply.
KV_EXPORT_C int32_t ClearErrMobileInfo(const char*, KvOutsideText* params)
{
    return runA(params, [](Call&) { return KvResultOk; });
}

// ---- Tokens ----

KV_EXPORT_C int32_t GenerateToken(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString nsrsbh = call.get(QStringLiteral("nsrsbh"));
        const QString nickname = call.get(QStringLiteral("nickname"));
        // The time is taken once, so that the reuse window, the clean-up and the stamp of the new
        // token all rest on the same second.
        const qint64 now = nowSecs();
        // The upper bound shuts out tokens stamped in the future, which can exist after the clock
        // has been set back. Of several matches the newest is taken, as it has the most time left.
        // The token is given back without renewing its stamp.
        QString token =
            scalar(QStringLiteral("SELECT token FROM tokens WHERE nsrsbh=? COLLATE NOCASE AND "
                                  "nickname=? AND created BETWEEN ? AND ? "
                                  "ORDER BY created DESC LIMIT 1"),
                   {nsrsbh, nickname, now - kTokenReuseSecs, now});
        if (token.isEmpty()) {
            // Sixteen bytes are filled as four numbers of 32 bits from the system's random source
            // and written as 32 hexadecimal digits.
            QByteArray bytes(16, '\0');
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
            token = QString::fromLatin1(bytes.toHex());
            // Expired tokens are cleared away when a new one is made, which keeps the table small
            // without a job of its own. Both statements share one transaction and thus one commit.
            if (!inTransaction([&] {
                    return exec(QStringLiteral("DELETE FROM tokens WHERE created<?"),
                                {now - kTokenLifetimeSecs}) &&
                           exec(QStringLiteral("INSERT INTO tokens(token, nsrsbh, nickname, "
                                               "created) VALUES(?, ?, ?, ?)"),
                                {token, nsrsbh, nickname, now});
                }))
                return call.fail(QStringLiteral("[KvAccount]令牌写入失败"));
        }
        call.set(QStringLiteral("token"), token);
        return KvResultOk;
    });
}

// ---- Application grants ----

KV_EXPORT_C int32_t BatchAccountAppUpdate(const char*, KvOutsideText* params)
{
    return runA(params, [](Call& call) {
        const QString userID = call.get(QStringLiteral("userID"));
        const QString qyid = call.get(QStringLiteral("qyid"));
        // Empty parts are skipped: "a||b|" gives "a" and "b".
        const QStringList apps =
            call.get(QStringLiteral("appIdList")).split(u'|', Qt::SkipEmptyParts);
        // The list is the complete new state, not an addition: earlier grants of this user for
        // this company are deleted first. An empty list therefore takes all of them away. The
        // transaction keeps the old grants if an insert fails, and OR IGNORE lets an id that
        // occurs twice in the list pass.
        const bool kept = inTransaction([&] {
            if (!exec(QStringLiteral("DELETE FROM accountapps WHERE userID=? AND qyid=?"),
                      {userID, qyid}))
                return false;
            for (const QString& app : apps)
                if (!exec(QStringLiteral("INSERT OR IGNORE INTO accountapps(userID, qyid, appid, "
                                         "status) VALUES(?, ?, ?, '1')"),
                          {userID, qyid, app}))
                    return false;
            return true;
        });
        return kept ? KvResultOk : call.fail(QStringLiteral("[KvAccount]应用授权写入失败"));
    });
}

KV_EXPORT_C int32_t GetAccountAppList(const char*, KvOutsideText* list, KvOutsideText* params)
{
    return runList(list, params, [](Call& call) {
        // The grants come in the order of the last "appIdList", since BatchAccountAppUpdate writes
        // them anew each time. A pair without grants gives an empty list.
        for (const Row& row :
             select(QStringLiteral("SELECT appid, status FROM accountapps "
                                   "WHERE userID=? AND qyid=? ORDER BY rowid"),
                    {call.get(QStringLiteral("userID")), call.get(QStringLiteral("qyid"))}))
            call.list.append(row);
        return KvResultOk;
    });
}
