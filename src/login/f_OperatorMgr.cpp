/*
 * Reads and writes operators whose data lies in two stores: the account service keeps the account
 * and the person behind it, the portal database keeps the role and extension rows. A request to
 * the service is a parameter text, and the same variable comes back with the answer or the failure
 * reason. Loading runs account, role, person, extension, because each part needs keys found by the
 * one before. The whole operations open a database transaction first, run the single steps and
 * commit last; what was already done at the service is undone by opposite calls, since the
 * transaction covers just the database rows.
 */
#include "f_OperatorMgr.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_PortalSql.h"
#include "foundation/f_KVCore_Reflection.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Key of the failure reason, both in the service's answers and in the message text handed back to
// callers.
const QString kResult = QStringLiteral("ResultMsgStr");

QString item(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QLatin1String(name));
}

// Carries the account service's reason into the caller's message.
bool fail(QString& message, const QString& answer)
{
    // The reason is set as one entry of the message text, so entries already there, such as
    // "PhoneYZM", are passed through.
    message = SetFuncParamsValue(message, kResult, GetFuncParamsValue(answer, kResult));
    return false;
}

// Returns false so that a step can be written as "step || failWith(...)" and its result returned
// directly.
bool failWith(QString& message, const QString& reason)
{
    message = SetFuncParamsValue(message, kResult, reason);
    return false;
}

// An empty main id stands for the logged-in operator's own, taken from the session's user data.
QString mainIdOr(const QString& mainID)
{
    return mainID.isEmpty()
               ? KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("MAINID"))
               : mainID;
}

// Turns a database text into an OLE date number. Text that no format can read, the empty text
// included, gives 0.0.
double oleDate(const QString& text)
{
    // The longest format comes first and each must match the whole text: "2024-03-05 10:20" fails
    // the first for want of seconds and is read by the second.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        const QDateTime time = QDateTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return f_KVCore_Reflection::ToOleDate(time);
    }
    // Catches the ISO form with a "T" between date and time, which none of the formats above
    // accepts.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? f_KVCore_Reflection::ToOleDate(time) : 0.0;
}

bool execute(const QString& sql, const QVariantList& params, QString& error)
{
    return PortalSql::Execute(sql, params, &error);
}

// Fills the person's fields from the account service. An account without a person is a success
// with cleared fields; false means that the service call failed.
bool loadUserRecord(TOperatorMgr& mgr, TOperatorInfo& rec)
{
    // UserID is read right after this call and is the key of the request, so ClearUserRecord must
    // leave it untouched.
    rec.ClearUserRecord();
    if (rec.UserID.isEmpty())
        return true;
    // Holds the request going in and the person's data coming out.
    QString answer;
    SetFuncParam(answer, "userID", rec.UserID);
    // The accounting-firm edition keeps its operators' persons as accounting persons.
    const auto accounts = GetKVAccountImp();
    const int result = KVRuntime::gsAppVerTypeCode() == u"50" ? accounts->GetAccounting(answer)
                                                              : accounts->GetUser(answer);
    if (result != 0)
        return false;
    // UserID is the account's link to a person, USERID the id of the person record itself.
    // UpdateOperator takes an empty USERID to mean that a person must still be added.
    rec.USERID = rec.UserID;
    rec.XM = item(answer, "xm").trimmed();
    rec.SFZHM = item(answer, "IDCard");
    rec.CW = item(answer, "title");
    // The service answers with a list joined by "|" and just the first entry is kept: "P1|P2"
    // becomes "P1", an empty list stays empty.
    rec.POSTID = item(answer, "PostIDList").section(u'|', 0, 0);
    // This is a further service call for each person who has a post, which counts when a whole
    // list is loaded.
    rec.PostName = mgr.GetPostName(rec.POSTID);
    rec.ORGID = item(answer, "OrgIDList").section(u'|', 0, 0);
    rec.DHHM = item(answer, "mobile");
    rec.EMAIL = item(answer, "email");
    rec.ZZ = item(answer, "address");
    rec.XZQHDM = NormalizeRegionCode(item(answer, "regionCode"));
    rec.SEX = item(answer, "sex");
    rec.BIRTHDAY = item(answer, "birthday");
    rec.QQ = item(answer, "qq");
    rec.UserStatus = item(answer, "status");
    rec.UserDescribe = item(answer, "describe");
    return true;
}

// Loads the role row. False covers both a failed query and an operator without a role row.
bool loadRole(const QString& code, TOperatorInfo& rec)
{
    rec.ClearRole();
    TSimAdoQuery query;
    // The account service matches names without letter case, so the code may be typed in other
    // letters than the operator was made with: the operator is its stored spelling.
    if (!PortalSql::Select(QStringLiteral("SELECT t1.CZY_DM, t1.JS_DM, (SELECT t4.JS_MC FROM "
                                          "KV_ROLES t4 WHERE t4.JS_DM=t1.JS_DM) AS JS_MC FROM "
                                          "KV_CZYROLE t1 WHERE t1.CZY_DM=? COLLATE NOCASE"),
                           {code}, query) ||
        query.Eof())
        return false;
    // From here on the record carries the stored spelling, which the exact comparisons on
    // KV_CZYROLE and KV_CZYKZXX elsewhere depend on.
    rec.CZY_DM = query.FieldByName(QStringLiteral("CZY_DM"))->AsString();
    rec.JS_DM = query.FieldByName(QStringLiteral("JS_DM"))->AsString();
    rec.JS_MC = query.FieldByName(QStringLiteral("JS_MC"))->AsString();
    // The subselect gives NULL when KV_ROLES has no row for the role, so the name then comes from
    // the built-in roles.
    if (rec.JS_MC.isEmpty())
        rec.JS_MC = BuiltInRoleName(rec.JS_DM);
    return true;
}

// The extension row is optional: without one, or when the query fails, the cleared values stay and
// the caller is not told.
void loadExtension(const QString& code, TOperatorInfo& rec)
{
    rec.ClearExtension();
    TSimAdoQuery query;
    if (!PortalSql::Select(
            QStringLiteral("SELECT SFXZSJ, XZSJ, ZHDLSJ FROM KV_CZYKZXX WHERE CZY_DM=?"), {code},
            query) ||
        query.Eof())
        return;
    // Just the first character of the column is kept.
    rec.SFXZSJ = query.FieldByName(QStringLiteral("SFXZSJ"))->AsString().left(1);
    rec.XZSJ = oleDate(query.FieldByName(QStringLiteral("XZSJ"))->AsString());
    rec.ZHDLSJ = oleDate(query.FieldByName(QStringLiteral("ZHDLSJ"))->AsString());
}

// Maps one object of the service's JSON list. A key that is absent or not a JSON string reads as
// empty text, so Status is true for the string "1" but not for the number 1.
TOperatorBaseInfo accountEntry(const QJsonObject& o)
{
    TOperatorBaseInfo entry;
    entry.CZY_DM = o.value(u"account").toString();
    entry.CZY_MC = o.value(u"accountName").toString();
    entry.PWD = o.value(u"password").toString();
    entry.MainID = o.value(u"mainID").toString();
    entry.UserID = o.value(u"userID").toString();
    entry.Status = o.value(u"status").toString() == u"1";
    entry.Describe = o.value(u"describe").toString();
    entry.ISSysUser = o.value(u"accountType").toString() == u"0";
    return entry;
}

// The account service's account list for the request.
bool fetchAccounts(QString params, QList<TOperatorBaseInfo>& accounts)
{
    QString answer;
    if (GetKVAccountImp()->GetAccountList(answer, params) != 0)
        return false;
    // An answer that does not parse as a JSON array yields an empty list, which counts as success.
    const QJsonArray list = QJsonDocument::fromJson(answer.toUtf8()).array();
    for (const QJsonValue& value : list)
        accounts.append(accountEntry(value.toObject()));
    return true;
}

} // namespace

QString NormalizeRegionCode(const QString& code)
{
    // Length 0 is even too, so an empty code returns here and does not become the area code.
    if (code.size() % 2 == 0)
        return code;
    // For example "1440300" has seven characters and starts with "1", so it becomes "4403".
    if (code.startsWith(u'1') || code.startsWith(u'2'))
        return code.mid(1, 4);
    return KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"));
}

// Returns false as soon as the account, the role or the person cannot be loaded, which can leave
// rec partly filled; use it only after true. A missing extension row does not make the load fail.
bool LoadOperatorInfo(TOperatorMgr& mgr, const QString& code, TOperatorInfo& rec,
                      const QString& mainID)
{
    // Callers often pass the record's own code, which the next line clears.
    const QString operatorCode = code;
    rec.ClearBase();
    if (operatorCode.isEmpty())
        return false;
    const auto accounts = GetKVAccountImp();
    QString answer;
    SetFuncParam(answer, "account", operatorCode);
    if (accounts->GetAccount(answer) != 0)
        return false;
    // This is the code as the caller typed it; loadRole below replaces it with the stored
    // spelling.
    rec.CZY_DM = operatorCode;
    rec.CZY_MC = item(answer, "accountName").trimmed();
    rec.PWD = item(answer, "password");
    rec.MainID = item(answer, "mainID");
    rec.UserID = item(answer, "userID");
    rec.Describe = item(answer, "describe");
    rec.Status = item(answer, "status") == u"1";
    rec.ISSysUser = item(answer, "accountType") == u"0";

    if (!loadRole(operatorCode, rec))
        return false;

    // Swaps the person when another company than the account's own is asked for. This has to
    // happen before loadUserRecord, which loads whichever person UserID names at that moment.
    if (KVRuntime::gsAppVerTypeCode() == u"10" && !mainID.isEmpty() && mainID != rec.MainID) {
        QString list;
        QString params;
        if (accounts->GetUserList(mainID, list, params) == 0) {
            const QJsonArray users = QJsonDocument::fromJson(list.toUtf8()).array();
            // The first user of the answer is taken; an empty answer leaves the account's own
            // person in place.
            const QString userID =
                users.isEmpty() ? QString() : users.first().toObject().value(u"userID").toString();
            if (!userID.isEmpty() && userID.compare(rec.UserID, Qt::CaseInsensitive) != 0) {
                // Both ids change together, so that the person and the company in the record
                // belong to each other.
                rec.UserID = userID;
                rec.MainID = mainID;
            }
        }
    }
    if (!loadUserRecord(mgr, rec))
        return false;
    // Uses rec.CZY_DM and not the typed code, because this query compares letter case.
    loadExtension(rec.CZY_DM, rec);
    // An account without a name of its own shows the person's name, cut to 100 characters.
    if (rec.CZY_MC.isEmpty() && !rec.XM.isEmpty())
        rec.CZY_MC = rec.XM.left(100);
    return true;
}

// ---- Account list ----

bool TOperatorMgr::LoadAccountList(QList<TOperatorBaseInfo>& list, bool onlySystem)
{
    // Cleared before the call, so a failure leaves an empty list and no old entries.
    list.clear();
    QList<TOperatorBaseInfo> accounts;
    if (!fetchAccounts(QString(), accounts))
        return false;
    // The request carries no filter, so the restriction to system accounts is applied here.
    for (const TOperatorBaseInfo& entry : accounts) {
        if (!onlySystem || entry.ISSysUser)
            list.append(entry);
    }
    return true;
}

// Runs the role, person and extension lookups for every account, so its cost grows with the number
// of accounts. Their failures are ignored: an account without a role or a reachable person is
// still listed with its account data.
bool TOperatorMgr::GetOperatorList(QList<TOperatorInfo>& list)
{
    list.clear();
    QList<TOperatorBaseInfo> accounts;
    if (!LoadAccountList(accounts, false))
        return false;
    for (const TOperatorBaseInfo& account : accounts) {
        TOperatorInfo rec;
        // Copies just the account part of the record. It must come first, as the loaders below
        // take CZY_DM and UserID from it.
        static_cast<TOperatorBaseInfo&>(rec) = account;
        (void)loadRole(rec.CZY_DM, rec);
        (void)loadUserRecord(*this, rec);
        loadExtension(rec.CZY_DM, rec);
        list.append(rec);
    }
    return true;
}

// ---- Operator list ----

TOperatorListMgr::TOperatorListMgr(const QString& mainID, bool includeSystem, bool loadNow)
    : m_mainID(mainID)
{
    // A failed load in the constructor goes unreported and leaves the list empty; a caller who
    // needs the result passes loadNow as false and calls Reload.
    if (loadNow)
        (void)Reload(includeSystem);
}

// Rebuilds the list from the service. The old records are freed first, even if the request then
// fails, so pointers obtained from Filter must not be used after this call.
bool TOperatorListMgr::Reload(bool includeSystem)
{
    m_list.clear();
    const bool enterprise = KVRuntime::gsAppVerTypeCode() == u"10";
    QString params;
    // Other editions let the service select by main id; edition "10" fetches the accounts without
    // that parameter and compares the main id in the loop below.
    if (!enterprise)
        SetFuncParam(params, "mainID", m_mainID);
    QList<TOperatorBaseInfo> accounts;
    if (!fetchAccounts(params, accounts))
        return false;
    for (const TOperatorBaseInfo& entry : accounts) {
        if (!entry.Status || (entry.ISSysUser && !includeSystem))
            continue;
        // System accounts skip this comparison, so when they are included they appear under
        // whichever main id is shown.
        if (enterprise && !entry.ISSysUser &&
            entry.MainID.compare(m_mainID, Qt::CaseInsensitive) != 0)
            continue;
        auto rec = std::make_unique<TOperatorInfo>();
        static_cast<TOperatorBaseInfo&>(*rec) = entry;
        (void)loadUserRecord(m_operators, *rec);
        (void)loadRole(rec->CZY_DM, *rec);
        // Each record has its own allocation, so a growing vector moves the pointers but not the
        // records, and a record keeps its address while it is in the list.
        m_list.push_back(std::move(rec));
    }
    return true;
}

// Frees the record, so pointers to it from an earlier Filter become invalid.
void TOperatorListMgr::Remove(const QString& code)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if ((*it)->CZY_DM.compare(code, Qt::CaseInsensitive) == 0) {
            // The erase invalidates the iterator, so the loop has to end here.
            m_list.erase(it);
            return;
        }
    }
}

// Fills target with pointers that m_list continues to own, in list order.
void TOperatorListMgr::Filter(QList<const TOperatorInfo*>& target, const QString& codeFilter,
                              const QString& nameFilter) const
{
    const QString code = codeFilter.trimmed();
    const QString name = nameFilter.trimmed();
    target.clear();
    for (const auto& rec : m_list) {
        const QString shown = rec->XM.isEmpty() ? rec->CZY_MC : rec->XM;
        // Both conditions must hold. Every text contains the empty text, which is why an empty
        // filter lets everything through; "ad" finds the code "Admin01".
        if (rec->CZY_DM.contains(code, Qt::CaseInsensitive) &&
            shown.contains(name, Qt::CaseInsensitive))
            target.append(rec.get());
    }
}

// An unknown account and a failed service call both count as not active.
bool TOperatorMgr::IsAccountActive(const QString& code)
{
    QString answer;
    SetFuncParam(answer, "account", code);
    return GetKVAccountImp()->GetAccount(answer) == 0 && item(answer, "status") == u"1";
}

// post is written only on success, so a failed call leaves the caller's values as they were.
bool TPostsMgr::GetPost(const QString& postID, TPost& post)
{
    QString answer;
    SetFuncParam(answer, "PostID", postID);
    if (GetKVAccountImp()->GetPost(answer) != 0)
        return false;
    post.PostID = postID;
    post.PostName = item(answer, "PostName");
    post.BuiltIn = item(answer, "IsCustomed") == u"0";
    return true;
}

// An empty id is answered without a service call.
QString TOperatorMgr::GetPostName(const QString& postID)
{
    TPost post;
    return !postID.isEmpty() && TPostsMgr().GetPost(postID, post) ? post.PostName : QString();
}

// ---- Steps ----

bool TOperatorMgr::AddAccountEntry(const TOperatorInfo& rec, QString& message)
{
    // This refusal sets no reason, so the caller's message stays unchanged.
    if (rec.CZY_DM.isEmpty())
        return false;
    QString p;
    SetFuncParam(p, "account", rec.CZY_DM);
    SetFuncParam(p, "password", rec.PWD);
    SetFuncParam(p, "accountName", rec.CZY_MC);
    SetFuncParam(p, "mainID", mainIdOr(rec.MainID));
    SetFuncParam(p, "describe", rec.Describe);
    // AddOperator calls this before the person exists; the link is then made afterwards by
    // UpdateAccountEntry.
    if (!rec.UserID.isEmpty())
        SetFuncParam(p, "userID", rec.UserID);
    // Only the installation's own first administrator is added as a system account; the
    // operator windows never mark a new operator so.
    if (rec.ISSysUser)
        SetFuncParam(p, "accountType", QStringLiteral("0"));
    // After the call p holds the service's answer, from which fail takes the reason.
    return GetKVAccountImp()->AddAccount(p) == 0 || fail(message, p);
}

// Sends name, person, main id and description. The password is not part of it and goes through
// ChangePassword.
bool TOperatorMgr::UpdateAccountEntry(const TOperatorInfo& rec, QString& message)
{
    QString p;
    SetFuncParam(p, "account", rec.CZY_DM);
    SetFuncParam(p, "accountName", rec.CZY_MC);
    if (!rec.UserID.isEmpty())
        SetFuncParam(p, "userID", rec.UserID);
    SetFuncParam(p, "mainID", mainIdOr(rec.MainID));
    SetFuncParam(p, "describe", rec.Describe);
    return GetKVAccountImp()->ChangeAccountInfo(p) == 0 || fail(message, p);
}

// Adds the person's items shared by adding and updating. With alwaysMobile an empty phone number
// is sent as well, which lets an update clear a stored number; adding leaves an empty number out.
void TOperatorMgr::addUserItems(QString& p, const TOperatorInfo& rec, const QString& message,
                                bool alwaysMobile) const
{
    if (alwaysMobile || !rec.DHHM.isEmpty())
        SetFuncParam(p, "mobile", rec.DHHM);
    SetFuncParam(p, "PostIDList", rec.POSTID);
    SetFuncParam(p, "xm", rec.XM);
    SetFuncParam(p, "regionCode", rec.XZQHDM);
    SetFuncParam(p, "address", rec.ZZ);
    SetFuncParam(p, "OrgIDList", rec.ORGID);
    SetFuncParam(p, "IDCard", rec.SFZHM);
    SetFuncParam(p, "title", rec.CW);
    SetFuncParam(p, "sex", rec.SEX);
    SetFuncParam(p, "birthday", rec.BIRTHDAY);
    SetFuncParam(p, "qq", rec.QQ);
    SetFuncParam(p, "describe", rec.UserDescribe);
    // The SMS code travels in the caller's message text. With a code, SyncType is "0" and the code
    // is sent along; without one, SyncType is "2".
    const QString phoneCode = item(message, "PhoneYZM");
    if (!phoneCode.isEmpty()) {
        SetFuncParam(p, "SyncType", QStringLiteral("0"));
        SetFuncParam(p, "Sjyzm", phoneCode);
    } else {
        SetFuncParam(p, "SyncType", QStringLiteral("2"));
    }
}

// Creates the person and puts the new id into rec.USERID, which the callers need for linking the
// account and for undoing the step.
bool TOperatorMgr::AddUserRecord(TOperatorInfo& rec, QString& message)
{
    QString p = SetFuncParamsValue(QString(), QStringLiteral("account"), rec.CZY_DM);
    addUserItems(p, rec, message, false);
    const QString edition = KVRuntime::gsAppVerTypeCode();
    const auto accounts = GetKVAccountImp();
    int result = 0;
    if (edition == u"10" || edition == u"100") {
        SetFuncParam(p, "qyid", mainIdOr(QString()));
        SetFuncParam(p, "personType", edition == u"10" ? QStringLiteral("1") : QStringLiteral("2"));
        result = accounts->AddUser(p);
    } else if (edition == u"50") {
        SetFuncParam(p, "qyid", QString());
        SetFuncParam(p, "personType", QStringLiteral("0"));
        result = accounts->AddAccounting(p);
    } else {
        // An edition other than these three has no person store here; the call fails without a
        // reason in message.
        return false;
    }
    if (result != 0)
        return fail(message, p);
    rec.USERID = item(p, "userID");
    return true;
}

// Expects rec.USERID to name an existing person and chooses the service call by edition as
// AddUserRecord does, but sends the phone number even when it is empty.
bool TOperatorMgr::UpdateUserRecord(const TOperatorInfo& rec, QString& message)
{
    QString p = SetFuncParamsValue(QString(), QStringLiteral("account"), rec.CZY_DM);
    SetFuncParam(p, "userID", rec.USERID);
    addUserItems(p, rec, message, true);
    const QString edition = KVRuntime::gsAppVerTypeCode();
    const auto accounts = GetKVAccountImp();
    int result = 0;
    if (edition == u"10" || edition == u"100") {
        SetFuncParam(p, "qyid", mainIdOr(QString()));
        result = accounts->ChangeUserInfo(p);
    } else if (edition == u"50") {
        SetFuncParam(p, "qyid", QString());
        result = accounts->ChangeAccounting(p);
    } else {
        return false;
    }
    return result == 0 || fail(message, p);
}

// clearOnly picks ClearUser in place of DelUser. The service's reason is dropped and just success
// or failure is returned.
bool TOperatorMgr::DeleteUserRecord(const QString& userID, bool clearOnly)
{
    QString p;
    SetFuncParam(p, "userID", userID);
    const auto accounts = GetKVAccountImp();
    return (clearOnly ? accounts->ClearUser(p) : accounts->DelUser(p)) == 0;
}

// Serves as the account step of DeleteOperator and as the undo of AddAccountEntry in AddOperator.
bool TOperatorMgr::LogOutOperatorAccount(const QString& code, QString& message)
{
    QString p;
    SetFuncParam(p, "account", code);
    return GetKVAccountImp()->LogOutAccount(p) == 0 || fail(message, p);
}

// Compares the code exactly, unlike loadRole, so it expects the stored spelling. A failed query
// also gives false, and WriteRole then tries the insert.
bool TOperatorMgr::HasRoleRow(const QString& code)
{
    TSimAdoQuery query;
    return PortalSql::Select(QStringLiteral("SELECT CZY_DM FROM KV_CZYROLE WHERE CZY_DM=?"), {code},
                             query) &&
           !query.Eof();
}

// Updates the operator's role row or inserts the first one. It opens no transaction of its own, so
// the callers' transaction decides whether the change lasts.
bool TOperatorMgr::WriteRole(const QString& code, const QString& role, QString& message)
{
    QString error;
    if (HasRoleRow(code)) {
        return execute(QStringLiteral("UPDATE KV_CZYROLE SET JS_DM=? WHERE CZY_DM=?"), {role, code},
                       error) ||
               failWith(message, error);
    }
    return execute(QStringLiteral("INSERT INTO KV_CZYROLE(CZY_DM, JS_DM) VALUES(?, ?)"),
                   {code, role}, error) ||
           failWith(message, QStringLiteral("用户角色信息写入数据时出错！"));
}

// ---- Whole operations ----

bool TOperatorMgr::AddOperator(TOperatorInfo& rec, QString& message)
{
    // The role row is written in a transaction that commits only when the account and the
    // user record exist; account-service steps already done are taken back on failure.
    PortalSql::Transaction rows;
    // Opened before the first service call, so that a database that cannot be used leaves nothing
    // to undo.
    if (!rows.isOpen())
        return failWith(message, rows.error());
    if (!AddAccountEntry(rec, message))
        return false;
    QString ignored;
    // The undo call writes its own outcome to ignored, so message keeps the reason of the first
    // failure.
    if (!AddUserRecord(rec, message)) {
        (void)LogOutOperatorAccount(rec.CZY_DM, ignored);
        return false;
    }
    // The id of the new person becomes the account's link, which the next UpdateAccountEntry sends
    // to the service.
    rec.UserID = rec.USERID;
    // The commit stands last in the chain; whichever part fails, control falls through to the
    // removal of person and account.
    if (UpdateAccountEntry(rec, message) && WriteRole(rec.CZY_DM, rec.JS_DM, message) &&
        (rows.commit() || failWith(message, rows.error())))
        return true;
    (void)DeleteUserRecord(rec.USERID, false);
    (void)LogOutOperatorAccount(rec.CZY_DM, ignored);
    return false;
}

// Writes person, account, role row and, if asked, the password, in that order. rec.PWD must hold
// the new password digest when changePassword is set.
bool TOperatorMgr::UpdateOperator(TOperatorInfo& rec, const QString& oldPasswordDigest,
                                  QString& message, bool changePassword)
{
    // The state before the change, read from the stores and not from rec, is what undo writes
    // back.
    TOperatorInfo before;
    if (!LoadOperatorInfo(*this, rec.CZY_DM, before))
        return failWith(message, QStringLiteral("更新操作员信息出现异常"));
    PortalSql::Transaction rows;
    if (!rows.isOpen())
        return failWith(message, rows.error());
    QString ignored;
    // Has to be noted now, because AddUserRecord fills rec.USERID and the two cases could then no
    // longer be told apart.
    const bool hadUser = !rec.USERID.isEmpty();
    // Restores the old person or deletes the one just added, then restores the account. It returns
    // false so that callers can return its result, and its own failures do not replace the first
    // reason.
    const auto undo = [&] {
        if (hadUser)
            (void)UpdateUserRecord(before, ignored);
        else if (!rec.USERID.isEmpty())
            (void)DeleteUserRecord(rec.USERID, false);
        (void)UpdateAccountEntry(before, ignored);
        return false;
    };
    // Whichever branch runs is the first change, so its failure returns directly without undo.
    if (hadUser) {
        if (!UpdateUserRecord(rec, message))
            return false;
    } else {
        if (!AddUserRecord(rec, message))
            return false;
        rec.UserID = rec.USERID;
    }
    if (!UpdateAccountEntry(rec, message) || !WriteRole(rec.CZY_DM, rec.JS_DM, message))
        return undo();
    // The password goes last: nothing after it can fail but the commit, which puts it back.
    if (changePassword) {
        // ChangePassword overwrites its message with a plain reason, so it gets its own variable
        // and failWith then puts the reason into the parameter text.
        QString reason;
        if (!ChangePassword(rec.CZY_DM, QString(), reason, rec.PWD, oldPasswordDigest)) {
            failWith(message, reason);
            return undo();
        }
    }
    if (rows.commit())
        return true;
    // The reason is saved before the undo calls run.
    failWith(message, rows.error());
    // The digests trade places: rec.PWD is now the valid password and the old one is set again.
    if (changePassword)
        (void)ChangePassword(rec.CZY_DM, QString(), ignored, oldPasswordDigest, rec.PWD);
    return undo();
}

bool TOperatorMgr::DeleteOperator(const QString& code, const QString& userID, QString& message)
{
    // An account that is unknown or not active is refused without a reason in message.
    if (!IsAccountActive(code))
        return false;
    PortalSql::Transaction rows;
    if (!rows.isOpen())
        return failWith(message, rows.error());
    QString error;
    // Both deletions stay pending until the commit at the end, so a failure at the account service
    // does not lose the rows.
    if (!execute(QStringLiteral("DELETE FROM KV_CZYROLE WHERE CZY_DM=?"), {code}, error) ||
        !execute(QStringLiteral("DELETE FROM KV_CZYKZXX WHERE CZY_DM=?"), {code}, error))
        return failWith(message, error);
    // The account goes before the person behind it, so that a failure leaves a whole operator.
    if (!LogOutOperatorAccount(code, message))
        return false;
    // The account is already gone, so a failure to delete the person does not stop the operation.
    if (!userID.isEmpty())
        (void)DeleteUserRecord(userID, false);
    return rows.commit() || failWith(message, rows.error());
}

// Both passwords are passed as digests. A non-empty newAccount is sent along as well;
// UpdateOperator passes an empty one.
bool TOperatorMgr::ChangePassword(const QString& account, const QString& newAccount,
                                  QString& message, const QString& newPasswordDigest,
                                  const QString& oldPasswordDigest)
{
    QString p;
    SetFuncParam(p, "account", account);
    if (!newAccount.isEmpty())
        SetFuncParam(p, "NewAccount", newAccount);
    SetFuncParam(p, "OldPassword", oldPasswordDigest);
    SetFuncParam(p, "NewPassword", newPasswordDigest);
    if (GetKVAccountImp()->ChangeAccountPassword(p) == 0)
        return true;
    // Replaces the whole message with the bare reason, whereas the other steps set it as an entry
    // of a parameter text.
    message = item(p, "ResultMsgStr");
    return false;
}
