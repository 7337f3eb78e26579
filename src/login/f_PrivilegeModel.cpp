/*
 * Builds, searches and saves the tree of permits a role has on companies, applications and
 * functions. LoadPermits picks the source: for a built-in role the tree is computed from the
 * account service's companies and the function registry, for a custom role it is read level by
 * level from KV_PRMSMAP. Edits only mark nodes through ChangeState; SaveRolePermissions then walks
 * from the root down, since an added child needs the database key of its parent.
 * SaveRolePermissions and DeleteRole each open one transaction, while the methods that write or
 * delete single entries open none and leave a partial change to their caller.
 */
#include "f_PrivilegeModel.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AppFunctions.h"
#include "f_PortalSql.h"
#include "f_SubAppFunctionRegistry.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Loading more than 1,000 companies shows the splash text and lets the message loop run after
// each company, so that the windows stay responsive while the tree grows.
class LongLoadSplash
{
public:
    // The limit itself does not count: 1,000 companies load without the splash, 1,001 with it. The
    // answer is kept in m_active so that showing and closing stay paired.
    explicit LongLoadSplash(qsizetype companies) : m_active(companies > 1000)
    {
        if (m_active)
            ShowSplashStatus(QStringLiteral("正在加载数据，请稍候 ..."));
    }
    // Closing in the destructor covers each way out of a load, early returns included.
    ~LongLoadSplash()
    {
        if (m_active)
            CloseSplashStatus();
    }
    // A copy would close the splash a second time, while the load is still running.
    LongLoadSplash(const LongLoadSplash&) = delete;
    LongLoadSplash& operator=(const LongLoadSplash&) = delete;

    void companyLoaded()
    {
        // Other event handlers can run inside this call, when the tree holds only the companies
        // added so far. Code reached from such a handler must not rely on a complete tree.
        if (m_active)
            QCoreApplication::processEvents();
    }

private:
    bool m_active;
};

bool run(const QString& sql, const QVariantList& params, TSimAdoQuery& query, bool isSelect)
{
    return isSelect ? PortalSql::Select(sql, params, query) : PortalSql::Execute(sql, params);
}

bool executePrivilegeSql(const QString& sql, const QVariantList& params)
{
    return PortalSql::Execute(sql, params);
}

QString field(TSimAdoQuery& query, const QString& name)
{
    // A column the result does not have reads as an empty text, so callers need no check of their
    // own.
    const TSimField* value = query.FieldByName(name);
    return value ? value->AsString() : QString();
}

int intField(TSimAdoQuery& query, const QString& name)
{
    const TSimField* value = query.FieldByName(name);
    // A missing column gives 0, which is also the failure value of AddPermitEntry; entry keys are
    // therefore expected to be non-zero.
    return value ? int(value->AsInteger()) : 0;
}

QString jsonText(const QJsonValue& value)
{
    // The service may send an id as a JSON number as well as a string: 1001 and "1001" both become
    // the text 1001. A missing or null value becomes an empty text.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// The keys of the role's company entries.
bool roleCompanyEntries(const QString& role, QList<int>& keys)
{
    TSimAdoQuery query;
    if (!run(QStringLiteral("SELECT PRMS_DM FROM KV_ROLEPRMS WHERE JS_DM=?"), {role}, query, true))
        return false;
    for (; !query.Eof(); query.Next())
        keys.append(intField(query, QStringLiteral("PRMS_DM")));
    return true;
}

} // namespace

// ---- Tree ----

void TAppPermit::LoadAllFuncs(const TAppFunctions& app, const QString& role, bool allFunctions)
{
    // Nodes made here keep PRMS_DM and PARENT_DM at 0, because they come from the registry and not
    // from database rows.
    Clear();
    for (const TFuncState& function : app.functions) {
        if (!allFunctions && !function.ptype.contains(role))
            continue;
        TAppFuncPermit* permit = Add(psStored);
        permit->Code = function.code;
        permit->Text2 = function.display;
    }
}

void TAppPermit::LoadFuncsFromList(const QStringList& rows)
{
    Clear();
    for (const QString& row : rows) {
        // Only the first equals sign separates keys from name, so the name may contain more of
        // them, or a vertical bar. Example: "57|12|0301=Query" gives PRMS_DM 57, PARENT_DM 12,
        // Code "0301" and Text2 "Query".
        const int equals = row.indexOf(u'=');
        const QStringList keys = row.left(equals).split(u'|');
        TAppFuncPermit* permit = Add(psStored);
        // value() answers an empty text for a missing part, so a short row yields 0 or an empty
        // code instead of an index error.
        permit->PRMS_DM = keys.value(0).toInt();
        permit->PARENT_DM = keys.value(1).toInt();
        permit->Code = keys.value(2);
        permit->Text2 = row.mid(equals + 1);
    }
}

TCompPermit* TRolePermissions::FindCompany(const QString& companyId) const
{
    // The empty text is refused before the search, so an absent QYID parameter cannot match a
    // company node whose code is empty.
    return companyId.isEmpty() ? nullptr : Find(companyId);
}

bool TRolePermissions::GrantsAnyCompany() const
{
    for (int i = 0; i < GetCount(); ++i) {
        // Stored and newly added companies both count. An empty tree, or one with every company
        // marked for removal, grants nothing.
        if (Item(i)->ChangeState != psRemove)
            return true;
    }
    return false;
}

bool TRolePermissions::IsCurrentRole() const
{
    return Code == KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_LB"));
}

int TRolePermissions::FindPermitState(const QString& code) const
{
    if (code.isEmpty())
        return 0;
    // The first match decides and the search stops there. If a function is stored under the first
    // company and marked for removal under the second, the answer is 1.
    for (int c = 0; c < GetCount(); ++c) {
        const TCompPermit* company = Item(c);
        for (int a = 0; a < company->GetCount(); ++a) {
            const TAppPermit* app = company->Item(a);
            // The application is compared before its functions, so a code used by both is answered
            // with the state of the application.
            if (app->Code == code)
                return app->ChangeState == psRemove ? 2 : 1;
            if (const TAppFuncPermit* function = app->Find(code))
                return function->ChangeState == psRemove ? 2 : 1;
        }
    }
    return 0;
}

// ---- Companies of the operator ----

bool GetCompanyBaseInfoList(QList<TCompanyBaseInfo>& list)
{
    // Cleared before the service is asked, so after a failure the caller holds an empty list and
    // not the previous one.
    list.clear();
    const auto accounts = GetKVAccountImp();
    const QString mainID = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("MAINID"));
    const QString edition = KVRuntime::gsAppVerTypeCode();
    QString answer;
    QString params;
    int result = 0;
    // The edition decides whose companies are listed: "50" and "100" ask by the main id, each with
    // its own call, and the others use the general list with qyType set to 10.
    if (edition == u"50") {
        result = accounts->GetAccountCompanyList(mainID, answer, params);
    } else if (edition == u"100") {
        result = accounts->GetAgentCompanyList(mainID, answer, params);
    } else {
        params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
        result = accounts->GetCompanyList(answer, params);
    }
    if (result != 0)
        return false;
    // A text that does not parse as a JSON array gives an empty array here, so the result is then
    // true with no companies.
    const QJsonArray companies = QJsonDocument::fromJson(answer.toUtf8()).array();
    for (const QJsonValue& value : companies) {
        const QJsonObject company = value.toObject();
        list.append({jsonText(company.value(QStringLiteral("qyid"))),
                     jsonText(company.value(QStringLiteral("nsrsbh"))),
                     jsonText(company.value(QStringLiteral("qymc")))});
    }
    return true;
}

// ---- Roles ----

TRolesMgr::TRolesMgr(IAppFunctionRegistry& registry) : m_registry(registry) {}

// Uses the shared registry. The manager keeps a reference to it and does not own it, so with
// either constructor the registry must outlive the manager.
TRolesMgr::TRolesMgr() : TRolesMgr(AppFunctionRegistry()) {}

bool TRolesMgr::GetRoleList(TRoleList& list)
{
    TSimAdoQuery query;
    // The built-in codes are left out of the query because they are added below from constants; a
    // table row for one of them would otherwise be listed twice.
    if (!run(QStringLiteral("SELECT JS_DM, JS_MC FROM KV_ROLES WHERE JS_DM NOT IN "
                            "('0', 'SYSTEM', 'BUSINESS', 'AUDITOR') ORDER BY rowid"),
             {}, query, true))
        return false;
    // The list is touched only after the query has succeeded, so a failure leaves the caller's
    // list as it was.
    list.clear();
    for (const QString& code : {SystemRoleCode, BusinessRoleCode, AuditorRoleCode})
        list.append({code, BuiltInRoleName(code), true});
    for (; !query.Eof(); query.Next()) {
        const QString code = field(query, QStringLiteral("JS_DM"));
        const QString name = field(query, QStringLiteral("JS_MC"));
        // A blank name gets a dash, so that the role stays visible in a list.
        list.append({code, name.trimmed().isEmpty() ? QStringLiteral("——") : name, false});
    }
    return true;
}

bool TRolesMgr::AddRole(const TRoleEntry& role)
{
    // Neither code nor name is checked for duplicates here; RoleExists and RoleNameExists answer
    // that beforehand.
    return executePrivilegeSql(QStringLiteral("INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, ?)"),
                               {role.code, role.name});
}

bool TRolesMgr::UpdateRoleName(const TRoleEntry& role)
{
    return executePrivilegeSql(QStringLiteral("UPDATE KV_ROLES SET JS_MC=? WHERE JS_DM=?"),
                               {role.name, role.code});
}

bool TRolesMgr::DeleteRole(const QString& code)
{
    // Whether operators still hold the role is not checked here; RoleInUse answers that.
    if (!RoleExists(code))
        return false;
    PortalSql::Transaction transaction;
    if (!transaction.isOpen())
        return false;
    // All keys are read before the first delete, so no row is removed while the query that finds
    // it is still being walked.
    QList<int> companies;
    if (!roleCompanyEntries(code, companies))
        return false;
    for (int prmsDm : companies) {
        if (!DeleteRolePermit(code, prmsDm))
            return false;
    }
    // The role row goes last, and commit runs only if that delete worked too. Each earlier return
    // leaves without a commit.
    return executePrivilegeSql(QStringLiteral("DELETE FROM KV_ROLES WHERE JS_DM=?"), {code}) &&
           transaction.commit();
}

bool TRolesMgr::RoleExists(const QString& code)
{
    return PortalSql::HasRow(QStringLiteral("SELECT JS_DM FROM KV_ROLES WHERE JS_DM=?"), {code});
}

bool TRolesMgr::RoleNameExists(const QString& name)
{
    return PortalSql::HasRow(QStringLiteral("SELECT JS_MC FROM KV_ROLES WHERE JS_MC=?"), {name});
}

bool TRolesMgr::RoleInUse(const QString& code)
{
    return PortalSql::HasRow(QStringLiteral("SELECT CZY_DM FROM KV_CZYROLE WHERE JS_DM=?"), {code});
}

// ---- Entries ----

int TRolesMgr::AddPermitEntry(const QString& role, const QString& dydm, const QString& prmsType,
                              int parent, const QString& kzdm, const QString& dymc)
{
    // Only a company entry has a KZDM: its QYID, over which LoadRolePermits joins the company
    // table. Application and function entries get 0.
    const QVariant kz = kzdm.isEmpty() ? QVariant(0) : QVariant(kzdm);
    if (!executePrivilegeSql(
            QStringLiteral("INSERT INTO KV_PRMSMAP(DYDM, DYMC, PARENT_DM, PRMS_TYPE, KZDM) "
                           "VALUES(?, ?, ?, ?, ?)"),
            {dydm, dymc, parent, prmsType, kz}))
        return 0;
    // Keys only grow, so the newest entry of that code is the one just written.
    TSimAdoQuery query;
    // The same DYDM can occur under several roles, so the code alone does not identify the row;
    // the descending order puts the highest key first.
    if (!run(QStringLiteral("SELECT PRMS_DM FROM KV_PRMSMAP WHERE DYDM=? ORDER BY PRMS_DM DESC"),
             {dydm}, query, true) ||
        query.Eof())
        return 0;
    const int key = intField(query, QStringLiteral("PRMS_DM"));
    // Applications and functions belong to the role only through their parents, so just a company
    // entry, type 10, gets a row in KV_ROLEPRMS.
    if (prmsType != u"10")
        return key;
    return executePrivilegeSql(
               QStringLiteral("INSERT INTO KV_ROLEPRMS(JS_DM, PRMS_DM) VALUES(?, ?)"), {role, key})
               ? key
               : 0;
}

bool TRolesMgr::DeleteRolePermit(const QString& role, int prmsDm)
{
    // The steps stop at the first failure, and what was deleted before it stays deleted unless the
    // caller's transaction is abandoned. For an application or function entry the first delete has
    // no link to remove, as AddPermitEntry links companies only.
    return executePrivilegeSql(
               QStringLiteral("DELETE FROM KV_ROLEPRMS WHERE JS_DM=? AND PRMS_DM=?"),
               {role, prmsDm}) &&
           DeletePermitChildren(prmsDm) &&
           executePrivilegeSql(QStringLiteral("DELETE FROM KV_PRMSMAP WHERE PRMS_DM=?"), {prmsDm});
}

bool TRolesMgr::GetChildPermitCodes(int prmsDm, QList<int>& list)
{
    TSimAdoQuery query;
    if (!run(QStringLiteral("SELECT PRMS_DM FROM KV_PRMSMAP WHERE PARENT_DM=?"), {prmsDm}, query,
             true))
        return false;
    list.clear();
    for (; !query.Eof(); query.Next())
        list.append(intField(query, QStringLiteral("PRMS_DM")));
    // False also means that the entry has no children, which DeletePermitChildren uses to end its
    // recursion.
    return !list.isEmpty();
}

bool TRolesMgr::DeletePermitChildren(int prmsDm)
{
    QList<int> children;
    if (!GetChildPermitCodes(prmsDm, children))
        return true;
    // Works depth first: the levels below each child go before the children themselves, since
    // lower rows can be found only through the PARENT_DM of rows still known.
    for (int child : children) {
        if (!DeletePermitChildren(child))
            return false;
    }
    return executePrivilegeSql(QStringLiteral("DELETE FROM KV_PRMSMAP WHERE PARENT_DM=?"),
                               {prmsDm});
}

// ---- Loading ----

QStringList TRolesMgr::GetAppCodeList() const
{
    return m_registry.AppCodes();
}

bool TRolesMgr::LoadPermits(const QString& role, TRolePermissions& tree, const QString& params)
{
    // Set before any check, so IsCurrentRole and a later save refer to this role even when loading
    // fails.
    tree.Code = role;
    const bool filtering = GetFuncParamsValue(params, QStringLiteral("FilterUserAuth")) == u"1";
    // The existing tree survives only when both FilterUserAuth is "1" and a QYID is given, since
    // LoadAllPermits then looks for that company in it.
    if (!filtering || GetFuncParamsValue(params, QStringLiteral("QYID")).isEmpty())
        tree.Clear();
    if (!IsBuiltInRole(role, true) && !RoleExists(role))
        return false;
    // The zero role code gets every function of each application; the other built-in roles get
    // those whose ptype names them.
    if (IsBuiltInRole(role, true))
        return LoadAllPermits(role, tree, params, IsZeroRoleCode(role));
    return LoadRolePermits(role, tree);
}

bool TRolesMgr::LoadAllPermits(const QString& role, TRolePermissions& tree, const QString& params,
                               bool allFunctions)
{
    // Without a QYID this is nullptr, and the companies are then fetched from the account service.
    TCompPermit* target = tree.FindCompany(GetFuncParamsValue(params, QStringLiteral("QYID")));
    if (GetFuncParamsValue(params, QStringLiteral("FilterUserAuth")) != u"1" || !target) {
        QList<TCompanyBaseInfo> companies;
        if (!GetCompanyBaseInfoList(companies))
            return false;
        LongLoadSplash splash(companies.size());
        for (const TCompanyBaseInfo& company : companies) {
            TCompPermit* permit = tree.Add(psStored);
            permit->Code = company.qyid;
            permit->Text2 = company.nsrsbh;
            permit->Name = company.qymc;
            splash.companyLoaded();
        }
    }
    const QStringList appCodes = GetAppCodeList();
    for (int c = 0; c < tree.GetCount(); ++c) {
        TCompPermit* company = tree.Item(c);
        // With a target, only that company receives application nodes; without one, all do.
        if (target && company != target)
            continue;
        for (const QString& appCode : appCodes) {
            TAppFunctions app;
            // A code the registry cannot resolve is left out of the tree and does not fail the
            // load.
            if (!m_registry.App(appCode, app))
                continue;
            TAppPermit* permit = company->Add(psStored);
            permit->Code = appCode;
            permit->Name = app.name;
            permit->Text2 = app.productCode;
            permit->LoadAllFuncs(app, role, allFunctions);
        }
    }
    return true;
}

bool TRolesMgr::readFuncRows(int appPrmsDm, QStringList& rows)
{
    TSimAdoQuery query;
    if (!run(QStringLiteral("SELECT PRMS_DM, PARENT_DM, DYDM, DYMC FROM KV_PRMSMAP "
                            "WHERE PRMS_TYPE='30' AND PARENT_DM=? ORDER BY PRMS_DM"),
             {appPrmsDm}, query, true))
        return false;
    rows.clear();
    for (; !query.Eof(); query.Next()) {
        // This layout is the one LoadFuncsFromList takes apart: three keys divided by bars, then
        // the name after the equals sign.
        rows.append(field(query, QStringLiteral("PRMS_DM")) + u'|' +
                    field(query, QStringLiteral("PARENT_DM")) + u'|' +
                    field(query, QStringLiteral("DYDM")) + u'=' +
                    field(query, QStringLiteral("DYMC")));
    }
    return true;
}

bool TRolesMgr::LoadRolePermits(const QString& role, TRolePermissions& tree)
{
    TSimAdoQuery query;
    // The inner join drops entries whose company has no row in KV_QYKZXX, so the tree may hold
    // fewer companies than the role has links.
    if (!run(QStringLiteral("SELECT t1.PRMS_DM, t2.QYID, t2.QYSBH, t2.QYMC "
                            "FROM KV_ROLEPRMS t1, KV_QYKZXX t2, KV_PRMSMAP t3 "
                            "WHERE t3.PRMS_DM=t1.PRMS_DM AND t2.QYID=t3.KZDM AND t1.JS_DM=? "
                            "AND t3.PRMS_TYPE='10' ORDER BY t1.PRMS_DM"),
             {role}, query, true))
        return false;
    LongLoadSplash splash(query.RecordCount());
    for (; !query.Eof(); query.Next()) {
        TCompPermit* company = tree.Add(psStored);
        company->PRMS_DM = intField(query, QStringLiteral("PRMS_DM"));
        company->Code = field(query, QStringLiteral("QYID"));
        company->Text2 = field(query, QStringLiteral("QYSBH"));
        company->Name = field(query, QStringLiteral("QYMC"));
        splash.companyLoaded();
    }
    // Runs after the company query has been walked to its end; each company then needs its own
    // PRMS_DM to find its applications.
    for (int c = 0; c < tree.GetCount(); ++c) {
        TCompPermit* company = tree.Item(c);
        TSimAdoQuery apps;
        if (!run(QStringLiteral("SELECT PRMS_DM, PARENT_DM, DYDM FROM KV_PRMSMAP "
                                "WHERE PRMS_TYPE='20' AND PARENT_DM=? ORDER BY PRMS_DM"),
                 {company->PRMS_DM}, apps, true))
            continue;
        // No application rows means the company is granted with all applications. This is decided
        // before the registry check below, so a company whose stored applications are all unknown
        // stays restricted and does not turn into one with full access.
        company->AllChildren = apps.Eof();
        for (; !apps.Eof(); apps.Next()) {
            const QString code = field(apps, QStringLiteral("DYDM"));
            TAppFunctions record;
            if (!m_registry.App(code, record))
                continue;
            TAppPermit* app = company->Add(psStored);
            app->PRMS_DM = intField(apps, QStringLiteral("PRMS_DM"));
            app->PARENT_DM = intField(apps, QStringLiteral("PARENT_DM"));
            app->Code = code;
            app->Name = record.name;
            app->Text2 = record.productCode;
            QStringList rows;
            if (readFuncRows(app->PRMS_DM, rows))
                app->LoadFuncsFromList(rows);
        }
    }
    return true;
}

// ---- Saving ----

bool TRolesMgr::SaveRolePermissions(TRolePermissions& tree, QString& message)
{
    // Only a role with a row in KV_ROLES can be saved. Here, and when the transaction does not
    // open or commit, message keeps its old text; it is filled only by savePermitLevel.
    if (tree.Code.isEmpty() || !RoleExists(tree.Code))
        return false;
    PortalSql::Transaction transaction;
    if (!transaction.isOpen())
        return false;
    return savePermitLevel(tree.Code, tree, message) && transaction.commit();
}

bool TRolesMgr::savePermitLevel(const QString& role, TPermitBase& node, QString& message)
{
    const auto failed = [&message](const QString& what) {
        message = QStringLiteral("权限分配失败：保存[") + what + QStringLiteral("]信息出错。");
        return false;
    };
    for (int i = 0; i < node.GetCount(); ++i) {
        auto* child = static_cast<TPermitBase*>(node.GetItem(i));
        // An added node may have no name yet, as markChild sets only its code; the code then
        // stands in for it in the message.
        const QString name = child->GetName().isEmpty() ? child->Code : child->GetName();
        // Deleting the entry takes its whole subtree along, so the children are not visited and
        // additions below a removed node are never written.
        if (child->ChangeState == psRemove) {
            if (!DeleteRolePermit(role, child->PRMS_DM))
                return failed(name);
            continue;
        }
        if (child->ChangeState == psAdded) {
            QString kzdm;
            if (child->PRMS_TYPE == u"10") {
                kzdm = child->Code;
                // A new company node starts with AllChildren true, which would lead to the delete
                // branch below and leave its ticked applications unsaved. If it has none, nothing
                // is stored under it and the next load reads it as all applications again.
                child->AllChildren = false;
            }
            // The parent key comes from the node being walked. The root's PRMS_DM is 0 unless set
            // elsewhere, so company entries normally get parent 0.
            const int key = AddPermitEntry(role, child->Code, child->PRMS_TYPE, node.PRMS_DM, kzdm,
                                           child->GetName());
            if (key == 0)
                return failed(name);
            // Must be set before the recursion, which passes it on as the parent key. If a new
            // company gets key 40, its new application is written with parent 40, gets perhaps 41,
            // and that application's functions are written with parent 41.
            child->PRMS_DM = key;
        }
        // All applications is stored as the absence of entries, so whatever lies below is deleted
        // instead of saved.
        if (child->AllChildren) {
            if (!DeletePermitChildren(child->PRMS_DM))
                return failed(name);
        } else if (!savePermitLevel(role, *child, message)) {
            return failed(message);
        }
    }
    return true;
}
