/*
 * Carries out company, agency and person requests by sending parameter strings to the account
 * service and then bringing the portal's rows and the user value object in line with the answer.
 * The service writes its results into the same string it was given, so new ids and ResultMsgStr
 * are read from there after the call. Adding runs in stages, account service first, because the
 * later stages need the id it returns. Work keyed by a taxpayer id goes through onCompanyOf, which
 * finds the company id, runs the operation and logs a failure. An int result of 0 means success.
 */
#include "f_CompanyMgrService.h"

#include "f_AgencyMgr.h"
#include "f_CompanyExports.h"
#include "f_CompanyMgr.h"
#include "f_CompanyOperations.h"
#include "f_CompanyRecords.h"
#include "f_KvAccountInterface.h"
#include "f_TaxOfficeCodes.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

const QString kResultMsg = QStringLiteral("ResultMsgStr");
constexpr unsigned kDropCompanyContextMessage = 2306;

QString param(const QString& text, const char* name)
{
    return GetFuncParamsValue(text, QLatin1String(name));
}

// Starts from an empty string, so a failed call hands back the message alone and none of the
// parameters that were sent, such as the mobile number or the verification code.
QString onlyResultMsg(const QString& message)
{
    return SetFuncParamsValue(QString(), kResultMsg, message);
}

// The pointer is used without a test, so the account service must be available before any method
// here that calls it.
IKvAccountInterFace& accounts()
{
    return *GetKVAccountImp();
}

// The company's region: ZONECODE characters 2 to 5, else XZQHDM, else the installation's.
QString regionCode()
{
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    // mid(1, 4) skips the first character: "13301000000" gives "3301". A code of one character or
    // none gives an empty text and moves on to XZQHDM, while a short one such as "133" still
    // counts, as "33".
    const QString zone = company->getStringParameter(QStringLiteral("ZONECODE")).mid(1, 4);
    if (!zone.isEmpty())
        return zone;
    const QString xzqhdm = company->getStringParameter(QStringLiteral("XZQHDM"));
    return xzqhdm.isEmpty() ? GetStaticAreaCode() : xzqhdm;
}

// Takes the service call as a member pointer so that the agency and the accounting list share one
// test. A failed call, text that is not JSON and JSON that is not an array all count as no
// records.
bool listHasRecords(int (IKvAccountInterFace::*call)(QString&, QString&))
{
    QString list, params;
    if ((accounts().*call)(list, params) != 0)
        return false;
    return !QJsonDocument::fromJson(list.toUtf8()).array().isEmpty();
}

// Runs an operation on the company of a taxpayer id: -1 for an empty or unknown id or a failed
// operation (logged with the failure text), 0 on success.
int onCompanyOf(const QString& nsrsbh, const std::function<bool(const QString&, QString&)>& op,
                const std::function<QString(const QString&)>& failure)
{
    // An empty id is turned away silently; an unknown one leaves a log line.
    if (nsrsbh.isEmpty())
        return -1;
    const QString qyid = GetQyidByNsrsbh(nsrsbh, false);
    if (qyid.isEmpty()) {
        KVRuntime::WriteLog(
            QStringLiteral("企业识别号[%1]对应的企业ID，未找到，请检查").arg(nsrsbh));
        return -1;
    }
    // failure is called only after op has returned false, so it may use what op left behind,
    // either in error or in variables both lambdas capture.
    QString error;
    if (!op(qyid, error)) {
        KVRuntime::WriteLog(failure(error));
        return -1;
    }
    return 0;
}

// A record shorter than its layout would blank the fields it lacks: it is refused whole.
bool unpackWhole(TTextRecord& record, const QByteArray& bytes, int size, QString& error)
{
    // Only too few bytes are refused; a longer record goes on to unpack. With false the record has
    // not been touched.
    if (bytes.size() < size) {
        error = QStringLiteral("记录长度%1字节，应为%2字节").arg(bytes.size()).arg(size);
        return false;
    }
    record.unpack(bytes);
    return true;
}

} // namespace

int TCompanyImp::SendMobileYZM(const QString& mobile, QString& code, int& validSeconds,
                               QString& answer)
{
    // Emptied before the first test, so a failed call cannot hand back an older code. validSeconds
    // and answer are written only on success.
    code.clear();
    if (mobile.isEmpty())
        return -1;
    QString params;
    SetFuncParam(params, "mobile", mobile);
    SetFuncParam(params, "YZMType", QStringLiteral("0"));
    if (accounts().GetMobileYZM(params) != 0)
        return -1;
    code = param(params, "YZMValue");
    bool isNumber = false;
    const int seconds = param(params, "YZMYHQ").toInt(&isNumber);
    // "120" gives 120 seconds, and "0" is a number and stays 0. A missing or unreadable value
    // gives 60.
    validSeconds = isNumber ? seconds : 60;
    answer = params;
    return 0;
}

// Registers the person, then sets the account name for the new id, then publishes both. Each
// failure ends the run at once, so the user value object changes only after both service calls
// have succeeded.
int TCompanyImp::addPerson(PersonKind kind, const QString& givenMainID, const QString& mobile,
                           const QString& smsCode, const QString& name, const QString& account,
                           QString& userID, QString& funcParam)
{
    // A copy, because the accounting route replaces it with the new person's id, while givenMainID
    // must still tell further down which route was taken.
    QString mainID = givenMainID;
    QString params;
    SetFuncParam(params, "mobile", mobile);
    SetFuncParam(params, "PostIDList", QString());
    SetFuncParam(params, "xm", name);
    SetFuncParam(params, "account", account);
    // Read now, because the failure paths replace funcParam with the message alone.
    const QString syncType = param(funcParam, "SyncType");
    SetFuncParam(params, "SyncType", syncType.isEmpty() ? QStringLiteral("0") : syncType);
    SetFuncParam(params, "Sjyzm", smsCode);
    SetFuncParam(params, "regionCode", regionCode());

    int result = 0;
    // A company user goes to AddUser with personType 1 whatever mainID holds. The other kind goes
    // there with 2 when a main id was given, and to AddAccounting with 0 when it was not.
    if (kind == PersonKind::CompanyUser || !mainID.isEmpty()) {
        SetFuncParam(params, "qyid", mainID);
        SetFuncParam(params, "personType",
                     kind == PersonKind::CompanyUser ? QStringLiteral("1") : QStringLiteral("2"));
        result = accounts().AddUser(params);
    } else {
        SetFuncParam(params, "personType", QStringLiteral("0"));
        result = accounts().AddAccounting(params);
        // With no owner given, the new person's own id serves as main id, both for the account
        // change and for the MainID published at the end.
        if (result == 0)
            mainID = param(params, "userID");
    }
    if (result != 0) {
        KVRuntime::WriteDebugLog(param(params, "ResultMsgStr"));
        funcParam = onlyResultMsg(param(params, "ResultMsgStr"));
        return result;
    }
    const QString newUserID = param(params, "userID");
    // This kind gets its id before the account change, so the caller knows it even when that
    // change fails. A company user's id is handed out only on full success.
    if (kind == PersonKind::AgencyOrAccounting)
        userID = newUserID;

    // A fresh string, so the verification code and mobile number are not sent a second time.
    QString change;
    SetFuncParam(change, "account", account);
    SetFuncParam(change, "userID", newUserID);
    SetFuncParam(change, "accountName", name);
    SetFuncParam(change, "mainID", mainID);
    result = accounts().ChangeAccountInfo(change);
    if (result != 0) {
        funcParam = onlyResultMsg(param(change, "ResultMsgStr"));
        return result;
    }

    PublishTaxPerson(newUserID, mobile, name);
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("MainID"), mainID);
    if (kind == PersonKind::AgencyOrAccounting) {
        // An empty givenMainID selects the accounting manager. GetAgencyMgr wants a list with
        // records and so is asked only after the add; when it gives null, nothing is loaded.
        if (TBaseAgencyMgrImpl* manager = GetAgencyMgr(givenMainID.isEmpty()))
            manager->LoadInfo(mainID);
    } else {
        userID = newUserID;
    }
    return 0;
}

int TCompanyImp::AddBsyUser(const QString& mobile, const QString& smsCode, const QString& name,
                            const QString& account, QString& userID, QString& funcParam)
{
    // addPerson leaves userID alone when it fails early, so it is emptied here. A MainID in
    // funcParam makes the person a member of that owner; without one an accounting person is
    // added.
    userID.clear();
    return addPerson(PersonKind::AgencyOrAccounting, param(funcParam, "MainID"), mobile, smsCode,
                     name, account, userID, funcParam);
}

int TCompanyImp::AddUser(const QString& mobile, const QString& smsCode, const QString& name,
                         const QString& account, const QString& qyid, QString& userID,
                         QString& funcParam)
{
    userID.clear();
    return addPerson(PersonKind::CompanyUser, qyid, mobile, smsCode, name, account, userID,
                     funcParam);
}

// Changes the person first, then the account name, and copies both to the user value object only
// when all went well. Returns -2 when the person could not be changed and -3 when only the account
// change failed.
int TCompanyImp::modifyPerson(bool alwaysUserChange, const QString& logName, const QString& userID,
                              const QString& mobile, const QString& smsCode, const QString& name,
                              const QString& account, const QString& address, QString& funcParam)
{
    // The verification code is a credential: it never reaches the log.
    KVRuntime::WriteDebugLog(QStringLiteral("---> %1 aMobile:%2,aValidateCode:%3,param:%4")
                                 .arg(logName, mobile,
                                      smsCode.isEmpty() ? QString() : QStringLiteral("******"),
                                      KVRuntime::RedactParams(funcParam)));
    TDataVO* user = KVRuntime::GetUserInfoVO();
    // The caller's own parameters go along; the added separator closes the last of them before
    // more are set.
    QString params = funcParam + u';';
    SetFuncParam(params, "userID", userID);
    SetFuncParam(params, "qyid", user->getStringParameter(QStringLiteral("MAINID")));
    SetFuncParam(params, "mobile", mobile);
    SetFuncParam(params, "xm", name);
    SetFuncParam(params, "address", address);
    SetFuncParam(params, "Sjyzm", smsCode);

    const QString edition = KVRuntime::gsAppVerTypeCode();
    // Stays -1 when neither branch below applies, for example another edition with IsAgencyType
    // false. The caller then gets -2 with an empty message, and no service call was made.
    int result = -1;
    QString message;
    if (alwaysUserChange || edition == u"100" || edition == u"10" || IsAgencyType()) {
        SetFuncParam(params, "SyncType", QStringLiteral("0"));
        result = accounts().ChangeUserInfo(params);
        message = param(params, "ResultMsgStr");
    } else if (edition == u"50") {
        SetFuncParam(params, "SyncType", QStringLiteral("0"));
        // The accounting route must not carry the MAINID set above, so it is blanked again.
        SetFuncParam(params, "qyid", QString());
        result = accounts().ChangeAccounting(params);
        message = param(params, "ResultMsgStr");
    }
    if (result != 0) {
        funcParam = onlyResultMsg(message);
        return -2;
    }
    // An empty account means the account name is not to be changed. At this point the service
    // already holds the new person data, so after -3 it is ahead of the user value object.
    if (!account.isEmpty()) {
        QString change;
        SetFuncParam(change, "account", account);
        SetFuncParam(change, "accountName", name);
        if (accounts().ChangeAccountInfo(change) != 0) {
            funcParam = onlyResultMsg(param(change, "ResultMsgStr"));
            return -3;
        }
    }
    // The name is kept under two keys, and both have to change together or readers would see
    // different names.
    user->setStringParameter(QStringLiteral("DHHM"), mobile);
    user->setStringParameter(QStringLiteral("XM"), name);
    user->setStringParameter(QStringLiteral("CZY_MC"), name);
    return 0;
}

int TCompanyImp::ModifyBsyUser(const QString& userID, const QString& mobile, const QString& smsCode,
                               const QString& name, const QString& account, const QString& address,
                               QString& funcParam)
{
    // Passes false, so the edition decides between ChangeUserInfo and ChangeAccounting.
    return modifyPerson(false, QStringLiteral("ModifyBsyUser"), userID, mobile, smsCode, name,
                        account, address, funcParam);
}

int TCompanyImp::ModifyUser(const QString& userID, const QString& mobile, const QString& smsCode,
                            const QString& name, const QString& account, const QString& address,
                            QString& funcParam)
{
    // Passes true, so the change goes to ChangeUserInfo in every edition.
    return modifyPerson(true, QStringLiteral("ModifyUser"), userID, mobile, smsCode, name, account,
                        address, funcParam);
}

int TCompanyImp::GetTaxPersonInfo(QString& userID, QString& mobile, QString& name, QString& address)
{
    TTaxPersonInfo info;
    // Searches with both criteria empty. When nobody is found, the four output values keep what
    // the caller had in them.
    if (!FindTaxPersonInfo(QString(), QString(), info))
        return -1;
    userID = info.userID;
    mobile = info.mobile;
    name = info.xm;
    address = info.address;
    return 0;
}

// Works in three stages: the agency at the account service, its portal row, then its first person
// with the account "admin". A failure once the id is known calls DeleteCompanyData, since a
// leftover agency could be found by the check at the top and make a second attempt end with
// CompanyServiceExists.
int TCompanyImp::AddAgency(const QString& nsrsbh, const QString& name, const QString& personName,
                           const QString& mobile, const QString& smsCode, QString& agencyID,
                           QString& funcParam)
{
    agencyID.clear();
    // An agency already registered keeps its data: the caller gets its id.
    const QString existing = GetQyidByNsrsbh(nsrsbh, true);
    if (!existing.isEmpty()) {
        agencyID = existing;
        return CompanyServiceExists;
    }
    QString params;
    SetFuncParam(params, "nsrsbh", nsrsbh);
    SetFuncParam(params, "qymc", name);
    SetFuncParam(params, "ssdxzqhdm", QString());
    SetFuncParam(params, "zcdz", QString());
    QString newID;
    bool saved = false;
    if (accounts().AddAgent(params) == 0) {
        newID = param(params, "QyID");
        TUnitInfo unit;
        unit.QYID = newID;
        unit.QYSBH = nsrsbh;
        unit.QYMC = name;
        saved = TCompanyMgr().SaveUnitInfo(unit, true);
        if (saved)
            KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("MainID"), newID);
    }
    // Covers both a refusal by the service and a row that could not be saved. newID tells them
    // apart: it is empty after a refusal, and then there is nothing to delete.
    if (!saved) {
        const QString message =
            QStringLiteral("代理机构信息写入数据库失败，请检查所填代理机构信息数据是否正确！");
        KVRuntime::WriteDebugLog(message);
        SetFuncParam(funcParam, "ResultMsgStr", message);
        if (!newID.isEmpty())
            DeleteCompanyData(newID, true, true);
        return -1;
    }
    QString personParams;
    // With a MainID, AddBsyUser adds the person under this agency, personType 2, instead of as an
    // accounting person of their own.
    SetFuncParam(personParams, "MainID", newID);
    QString userID;
    const int result =
        AddBsyUser(mobile, smsCode, personName, QStringLiteral("admin"), userID, personParams);
    if (result != 0) {
        const QString message = param(personParams, "ResultMsgStr");
        KVRuntime::WriteDebugLog(message);
        SetFuncParam(funcParam, "ResultMsgStr", message);
        DeleteCompanyData(newID, true, true);
    }
    agencyID = newID;
    return result;
}

int TCompanyImp::ModifyAgentCompany(const QString& agencyID, const QString& nsrsbh,
                                    const QString& name, const QString& representative,
                                    const QString& phone, const QString& address,
                                    const QString& postCode, QString& funcParam)
{
    QString params;
    SetFuncParam(params, "nsrsbh", nsrsbh);
    SetFuncParam(params, "qymc", name);
    SetFuncParam(params, "fddbrmc", representative);
    SetFuncParam(params, "bsylxhm", phone);
    SetFuncParam(params, "postCode", postCode);
    SetFuncParam(params, "yydz", address);
    SetFuncParam(params, "qyId", agencyID);
    if (accounts().ChangeAgent(params) == 0) {
        // The shown agency name follows only after the service has accepted the change. On failure
        // it stays, and funcParam is reduced to the message.
        KVRuntime::SetgsAgencyInfo(name);
        return 0;
    }
    const QString message = param(params, "ResultMsgStr");
    funcParam = onlyResultMsg(message);
    KVRuntime::WriteDebugLog(QStringLiteral("修改代理企业信息出错：") + message);
    return -2;
}

// Shared by the three routes. Returns CompanyServiceExists with the id of a known company, -4 when
// the service or the name and area update fails, and -6 when the portal row cannot be saved; after
// -4 and -6 qyid is empty. nsrsmc is taken by value because it may be filled in below.
int TCompanyImp::addCompany(CompanyRoute route, const QString& ownerID, const QString& nsrsbh,
                            QString nsrsmc, QString& qyid, const QString& funcParam)
{
    qyid.clear();
    KVRuntime::WriteDebugLog(QStringLiteral("AddCompany owner:%1, nsrsbh:%2, nsrsmc:%3, param:%4")
                                 .arg(ownerID, nsrsbh, nsrsmc, funcParam));
    // A company already registered keeps its data: the caller gets its id.
    const QString existing = GetQyidByNsrsbh(nsrsbh, false);
    if (!existing.isEmpty()) {
        qyid = existing;
        return CompanyServiceExists;
    }
    // Only an explicit "0" leaves the device out; a missing Sync or any other value includes it.
    const bool alsoOnDevice = param(funcParam, "Sync") != u"0";
    // A name given as an argument wins; QYMC is only the fallback.
    if (nsrsmc.isEmpty())
        nsrsmc = param(funcParam, "QYMC");
    const QString swjgdm = param(funcParam, "SWJGDM");
    const QString area = param(funcParam, "XZQHDM");

    QString params;
    SetFuncParam(params, "nsrsbh", nsrsbh);
    SetFuncParam(params, "qymc", nsrsmc);
    SetFuncParam(params, "ssdxzqhdm", area);
    SetFuncParam(params, "zcdz", QString());
    QString callName;
    int result = 0;
    // The company fields are the same for all routes. They differ in the service call and in the
    // owner: none for Own, agentid for Agency, userID for TaxPerson.
    switch (route) {
    case CompanyRoute::Own:
        callName = QStringLiteral("AddCompany");
        SetFuncParam(params, "qyType", QStringLiteral("10"));
        KVRuntime::WriteDebugLog(QStringLiteral("begin ") + callName);
        result = accounts().AddCompany(params);
        break;
    case CompanyRoute::Agency:
        callName = QStringLiteral("AddAgentCompany");
        SetFuncParam(params, "agentid", ownerID);
        KVRuntime::WriteDebugLog(QStringLiteral("begin ") + callName);
        result = accounts().AddAgentCompany(params);
        // The link needs the new QyID, so it can only follow the add. Without a tax person it is
        // left out, and a failed link is just logged: the company exists by then, and result stays
        // 0.
        if (result == 0) {
            TTaxPersonInfo person;
            if (FindTaxPersonInfo(QString(), QString(), person)) {
                QString link;
                SetFuncParam(link, "userID", person.userID);
                SetFuncParam(link, "qyid", param(params, "QyID"));
                if (accounts().AddUserGX(link) != 0)
                    KVRuntime::WriteDebugLog(QStringLiteral("AddUserGX Err :") +
                                             param(link, "ResultMsgStr"));
            }
        }
        break;
    case CompanyRoute::TaxPerson:
        callName = QStringLiteral("AddAccountCompany");
        SetFuncParam(params, "userID", ownerID);
        KVRuntime::WriteDebugLog(QStringLiteral("begin ") + callName);
        result = accounts().AddAccountCompany(params);
        break;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end ") + callName);
    if (result != 0) {
        KVRuntime::WriteDebugLog(QStringLiteral("更新被代理企业信息失败，请检查。:") +
                                 param(params, "ResultMsgStr"));
        return -4;
    }
    const QString newID = param(params, "QyID");

    TUnitInfo unit;
    unit.QYID = newID;
    unit.QYSBH = nsrsbh;
    unit.QYMC = nsrsmc;
    unit.XZQHDM = area;
    unit.SSSWJG = swjgdm;
    // The outcome is kept and tested later, so the update below is tried even when the row was not
    // saved. If both fail, the caller gets -4, because that test comes first.
    const bool saved = TCompanyMgr().SaveUnitInfo(unit, alsoOnDevice);
    if (!UpdateCompanyNameAreaIndustry(newID, swjgdm, nsrsmc, QString(), QString(), area)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("更新企业行政区划代码,税务机关代码，企业名称失败，请检查。"));
        return -4;
    }
    if (!saved) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("单位基本信息写入数据库失败，请检查所填单位信息数据是否正确！"));
        return -6;
    }
    // Needed only when a tax person owns the company. The answer is ignored, so a failed grant
    // still leaves the company added and the result 0.
    if (route == CompanyRoute::TaxPerson) {
        QString grant;
        SetFuncParam(grant, "userID", ownerID);
        SetFuncParam(grant, "qyid", newID);
        SetFuncParam(grant, "appIdList", QStringLiteral("00001"));
        (void)accounts().BatchAccountAppUpdate(grant);
    }
    // Set last, so a caller sees a new id only when the stages that can fail the add are done.
    qyid = newID;
    return 0;
}

int TCompanyImp::AddCompany(const QString& nsrsbh, const QString& nsrsmc, QString& qyid,
                            QString& funcParam)
{
    return addCompany(CompanyRoute::Own, QString(), nsrsbh, nsrsmc, qyid, funcParam);
}

int TCompanyImp::AddAgentCompany(const QString& agentID, const QString& bsyID,
                                 const QString& nsrsbh, const QString& nsrsmc, QString& qyid,
                                 QString& funcParam)
{
    // Emptied here too, because the refusal below returns before addCompany would do it.
    qyid.clear();
    if (agentID.isEmpty() && bsyID.isEmpty())
        return -3;
    // A tax person given takes the company, also when an agency is named too.
    if (!bsyID.isEmpty())
        return addCompany(CompanyRoute::TaxPerson, bsyID, nsrsbh, nsrsmc, qyid, funcParam);
    return addCompany(CompanyRoute::Agency, agentID, nsrsbh, nsrsmc, qyid, funcParam);
}

int TCompanyImp::DelAgentCompany(const QString& qyid, const QString& secondID,
                                 const QString& userID)
{
    if (secondID.isEmpty() && userID.isEmpty()) {
        KVRuntime::WriteDebugLog(QStringLiteral("删除代理企业 参数不合法！，请检查。"));
        return -1;
    }
    // Looked up before the delete, because afterwards the company id might no longer lead to a
    // taxpayer id. The main frame is told before the delete as well, whatever its outcome will be.
    const QString nsrsbh = GetNsrsbhByQyid(qyid);
    QString notice;
    SetFuncParam(notice, "nsrsbh", nsrsbh);
    SendParamsToMainFrame(kDropCompanyContextMessage, notice);
    // A given userID is sent as the owner; otherwise the taxpayer id takes that place. The company
    // id goes along in both cases.
    QString params;
    if (!userID.isEmpty())
        SetFuncParam(params, "userid", userID);
    else
        SetFuncParam(params, "nsrsbh", nsrsbh);
    SetFuncParam(params, "qyid", qyid);
    return accounts().DelCompany(params);
}

// Null when the matching list fails or is empty, and for editions other than "50" and "100".
// Callers must test for it, and they use the pointer without deleting it.
TBaseAgencyMgrImpl* TCompanyImp::GetAgencyMgr(bool accounting)
{
    if (!listHasRecords(accounting ? &IKvAccountInterFace::GetAccountingList
                                   : &IKvAccountInterFace::GetAgentList))
        return nullptr;
    const QString edition = KVRuntime::gsAppVerTypeCode();
    if (edition != u"50" && edition != u"100")
        return nullptr;
    SetAgencyInfo();
    return PublishedAgencyManager(accounting ? QStringLiteral("GRDLXX") : QStringLiteral("DLJGXX"));
}

int TCompanyImp::GetCompanyGSInfo(const QString& nsrsbh, QByteArray& record)
{
    // record is overwritten only when the read succeeded; after -1 it still holds what the caller
    // passed in.
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString&) {
            TTextRecord gs = NewCompanyGSRecord();
            if (!TCompanyMgr().GetCompanyGSInfo(qyid, gs))
                return false;
            record = gs.pack();
            return true;
        },
        [&](const QString&) {
            return QStringLiteral("获取企业[%1]国税信息失败，请检查。").arg(nsrsbh);
        });
}

int TCompanyImp::GetCompanyDSInfo(const QString& nsrsbh, QByteArray& record)
{
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString&) {
            // A company without a local-tax row also answers 0, with an empty record packed. Only
            // a failed query gives -1. The null says that the additional part is not wanted.
            TTextRecord ds = NewCompanyDSRecord();
            if (!TCompanyMgr().GetCompanyDSInfo(qyid, ds, nullptr))
                return false;
            record = ds.pack();
            return true;
        },
        [&](const QString&) {
            return QStringLiteral("获取企业[%1]地税信息失败，请检查。").arg(nsrsbh);
        });
}

int TCompanyImp::UpdateCompanyGSInfo(const QString& nsrsbh, const QByteArray& record)
{
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString& error) {
            TTextRecord gs = NewCompanyGSRecord();
            // The order of the && matters: a record that is too short stops before the save, and
            // its length message becomes the logged error.
            return unpackWhole(gs, record, CompanyGSRecordSize, error) &&
                   TCompanyMgr().SaveCompanyGSRecord(qyid, gs, error);
        },
        [&](const QString& error) {
            return QStringLiteral("更新企业[%1]国税信息失败，请检查 [err:%2]。").arg(nsrsbh, error);
        });
}

int TCompanyImp::UpdateCompanyDSInfo(const QString& nsrsbh, const QByteArray& record)
{
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString& error) {
            // Checked against the local-tax size, which belongs to this layout; the state-tax size
            // would not fit it.
            TTextRecord ds = NewCompanyDSRecord();
            return unpackWhole(ds, record, CompanyDSRecordSize, error) &&
                   TCompanyMgr().SaveCompanyDSRecord(qyid, ds, error);
        },
        [&](const QString& error) {
            return QStringLiteral("更新企业[%1]地税信息失败，请检查 [err:%2]。").arg(nsrsbh, error);
        });
}

int TCompanyImp::GetCompanyInfo(const QString& nsrsbh, QByteArray& record)
{
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString&) {
            TTextRecord company = NewCompanyRecord();
            if (!TCompanyMgr().GetCompanyFullInfo(qyid, company))
                return false;
            // Packs to the same size that UpdateCompanyBaseInfo requires, so a record read here
            // has the length needed to send it back.
            record = company.pack(CompanyMainInfoSize);
            return true;
        },
        [&](const QString&) {
            return QStringLiteral("获取企业[%1]信息失败，请检查。").arg(nsrsbh);
        });
}

int TCompanyImp::UpdateCompanyBaseInfo(const QString& nsrsbh, const QByteArray& record)
{
    // Declared outside the lambdas because the failing step picks the text and the failure
    // callback fills it in. Each return of false must set it first, or the log line would come out
    // empty.
    QString failure;
    return onCompanyOf(
        nsrsbh,
        [&](const QString& qyid, QString& error) {
            TTextRecord company = NewCompanyRecord();
            if (!unpackWhole(company, record, CompanyMainInfoSize, error)) {
                failure = QStringLiteral("更新企业基础[%1]门户信息失败[err:%2]，请检查。");
                return false;
            }
            TCompanyMgr mgr;
            // The account service comes first, so its refusal leaves the portal data unchanged.
            // The steps are not rolled back: when the extension row fails, the account service and
            // the base data already hold the new values. This step and the extension row pass no
            // error text, so their [err:] stays empty.
            if (!mgr.UpdateCompanyToAccount(qyid, company, nullptr)) {
                failure = QStringLiteral("更新企业基础[%1]本地账户中心信息失败[err:%2]，请检查。");
                return false;
            }
            if (!mgr.SaveCompanyBaseRecord(qyid, company, error)) {
                failure = QStringLiteral("更新企业基础[%1]门户信息失败[err:%2]，请检查。");
                return false;
            }
            if (!mgr.SaveCompanyExtInfo(qyid, company)) {
                failure = QStringLiteral("更新企业[%1]扩展信息失败[err:%2]，请检查。");
                return false;
            }
            return true;
        },
        [&](const QString& error) { return failure.arg(nsrsbh, error); });
}

int TCompanyImp::DelCompany(const QString& nsrsbh)
{
    // An unknown taxpayer id ends with -1 before anything is deleted.
    return onCompanyOf(
        nsrsbh, [](const QString& qyid, QString&) { return DeleteCompanyData(qyid, true, true); },
        [&](const QString&) { return QStringLiteral("删除企业信息失败[%1]，请检查").arg(nsrsbh); });
}

int TCompanyImp::GetQYIDByNsrsbh(const QString& nsrsbh, QString& qyid)
{
    qyid.clear();
    if (nsrsbh.isEmpty())
        return -1;
    // An unknown taxpayer id also answers 0, with qyid empty, so callers have to test qyid and not
    // just the result.
    qyid = GetQyidByNsrsbh(nsrsbh, false);
    return 0;
}

int TCompanyImp::SetAgencyType(uint8_t type)
{
    // number() turns the value into digits, so 2 is stored as "2". A setting that could not be
    // written is only logged, and the result is still 0.
    if (!KVRuntime::SetUserConfigParam(QStringLiteral("SysCofig"), QStringLiteral("AgencyType"),
                                       QString::number(type)))
        KVRuntime::WriteDebugLog(QStringLiteral("SetAgencyType: the setting was not written"));
    return 0;
}

std::unique_ptr<ICompanyInterface> NewCompanyService()
{
    return std::make_unique<TCompanyImp>();
}

TAgencyFacts DataToolAgencyFacts(const QString& edition)
{
    if (edition != u"50" && edition != u"100")
        return {};
    // "50" asks for the accounting manager, "100" for the agency one. The service object is gone
    // after this statement, but agent is a published manager that the service does not own, so it
    // can still be used below.
    TBaseAgencyMgrImpl* agent = NewCompanyService()->GetAgencyMgr(edition == u"50");
    if (!agent)
        return {};
    // The leading true tells a manager that was found from the default answer returned above.
    return {true, agent->GetPhone(), agent->CompanyCount()};
}
