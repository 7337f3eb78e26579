/*
 * Carries out company and tax person operations on two stores: the account service behind
 * GetKVAccountImp and the KV_QY... tables of the portal database behind CompanyDb. Requests to the
 * service are parameter texts built item by item with SetFuncParamsValue; a call can write its
 * answer into the same text, and lists come back as JSON arrays. The service answers 0 for
 * success, which the functions turn into true or a filled string, so a failure and a missing entry
 * often look alike to the caller. The user and company value objects are shared with the rest of
 * the program and are updated along the way. No transaction spans the two stores, so the order of
 * steps decides what remains after a failure.
 */
#include "f_CompanyOperations.h"

#include "f_CommonUnit.h"
#include "f_CompanyDb.h"
#include "f_DeviceTaxpayerReg.h"
#include "f_KvAccountInterface.h"
#include "f_TaxOfficeCodes.h"
#include "startup/f_PortableDevice.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Text that is not a JSON array gives an empty array, not an error. Callers rely on this: at(0) of
// an empty array is an undefined value, its object is empty, and each member read from it is an
// empty string.
QJsonArray jsonList(const QString& list)
{
    return QJsonDocument::fromJson(list.toUtf8()).array();
}

// Goes through QVariant so that numbers are read as well as strings: a status of 1 and a status of
// "1" both give "1". QJsonValue::toString alone would give an empty string for the number.
QString member(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toVariant().toString();
}

// GetCompanyList with "qyType" (and more items); empty on failure.
QJsonArray companyList(const QString& type, const QString& nsrsbh = QString())
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyType"), type);
    // Without a number the filter is left out altogether, and the service is asked for the whole
    // kind.
    if (!nsrsbh.isEmpty())
        params = SetFuncParamsValue(params, QStringLiteral("nsrsbh"), nsrsbh);
    QString list;
    if (GetKVAccountImp()->GetCompanyList(list, params) != 0)
        return {};
    return jsonList(list);
}

// Rows and error text stay in local variables; the caller learns only whether the statement ran.
bool exec(const QString& sql, const QVariantList& params)
{
    TSimAdoQuery query;
    QString error;
    return CompanyDb::Run(sql, params, query, error, false);
}

// The name change in the portal database and then in the account service.
bool updateNameArea(const QString& qyid, const QString& swjg, const QString& name,
                    const QString& hydm, const QString& hymc, const QString& regionValue)
{
    const QString region = GetAreaCodeFromXZQHDM(regionValue);
    // The statement and the value list must grow in step, because the placeholders are filled by
    // position. With no region and no hydm it reads "UPDATE KV_QYKZXX SET QYMC=?, SSSWJG=? where
    // QYID=?" with name, swjg and qyid.
    QString sql = QStringLiteral("UPDATE KV_QYKZXX SET QYMC=?");
    QVariantList values{name};
    if (!region.isEmpty()) {
        sql += QStringLiteral(", XZQHDM=?");
        values << region;
    }
    // hydm decides for both columns: when it is empty, hymc is ignored and the stored pair stays
    // as it is.
    if (!hydm.isEmpty()) {
        sql += QStringLiteral(", HYDM=?, HYMC=?");
        values << hydm << hymc;
    }
    sql += QStringLiteral(", SSSWJG=? where QYID=?");
    values << swjg << qyid;
    // The portal row comes first; if it cannot be written, the account service is not asked to
    // change anything.
    if (!exec(sql, values))
        return false;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"), qyid);
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), name);
    if (!region.isEmpty()) {
        params = SetFuncParamsValue(params, QStringLiteral("ssdxzqhdm"), region);
        // Only the company now in use has its region in the shared value object; for another
        // company, writing it would give the current one a foreign region.
        if (CompanyDb::IsCurrentCompany(qyid))
            KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("XZQHDM"), region);
    }
    // False here means that the service refused, while the portal row already holds the new
    // values.
    return GetKVAccountImp()->ChangeCompany(params) == 0;
}

} // namespace

// Serves the list calls that share this signature, so each needs only its member pointer and a
// name. The get() is needed because the standard smart pointers have no ->* operator.
QString FirstListMember(int (IKvAccountInterFace::*call)(QString&, QString&), const QString& name)
{
    QString list, params;
    if ((GetKVAccountImp().get()->*call)(list, params) != 0)
        return QString();
    return jsonList(list).at(0).toObject().value(name).toVariant().toString();
}

// ---- Company rows and look-ups ----

bool CompanyExtExists(const QString& qyid)
{
    return CompanyDb::HasRow(QStringLiteral("Select 1 from KV_QYKZXX where QYID =?"), {qyid});
}

// Reads the portal database, whereas GetNsrsbhByQyid asks the account service for the number.
QString GetQysbhByQyid(const QString& qyid)
{
    return CompanyDb::Text(QStringLiteral("select * from KV_QYKZXX where QYID=?"), {qyid},
                           QStringLiteral("QYSBH"));
}

QString GetQymcByNsrsbh(const QString& nsrsbh)
{
    return CompanyDb::Text(QStringLiteral("select QYMC from KV_QYKZXX where QYSBH=?"), {nsrsbh},
                           QStringLiteral("QYMC"));
}

QString GetNsrsbhByQyid(const QString& qyid)
{
    if (qyid.isEmpty())
        return QString();
    // The one text is both request and answer: it goes out with the qyid and is read for nsrsbh
    // after the call.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"), qyid);
    if (GetKVAccountImp()->GetCompany(params) != 0)
        return QString();
    return GetFuncParamsValue(params, QStringLiteral("nsrsbh"));
}

QString GetQyidByNsrsbh(const QString& nsrsbh, bool agencyKind)
{
    // The first entry wins if several match. An empty nsrsbh does not narrow the list, so the
    // result is then the first company or agency of that kind.
    return member(companyList(agencyKind ? QStringLiteral("20") : QStringLiteral("10"), nsrsbh)
                      .at(0)
                      .toObject(),
                  "qyid");
}

bool DeleteCompanyData(const QString& qyid, bool clear, bool alsoOnDevice)
{
    if (qyid.isEmpty())
        return false;
    if (alsoOnDevice) {
        // The number must be read before the deletions below, since it comes from the KV_QYKZXX
        // row that is removed last.
        const QString nsrsbh = GetQysbhByQyid(qyid);
        // The number is tested first, so that no device is looked for when there is nothing to
        // remove from it.
        if (!nsrsbh.isEmpty() && IsQdkSyncSupported()) {
            TSyncNsrbhToQdk& device = GetSyncNsrbhToQdk();
            device.SetNsrsbh(nsrsbh);
            // A failure on the device is only logged; the deletion goes on and the return value
            // does not show it.
            if (!device.RemoveFromQdk())
                KVRuntime::WriteLog(QStringLiteral("同步删除岚芯匣企业数据未成功,请检查..."));
        }
    }
    QString params = SetFuncParamsValue(QString(), QStringLiteral("QyID"), qyid);
    const bool deleted = (clear ? GetKVAccountImp()->ClearCompany(params)
                                : GetKVAccountImp()->DelCompany(params)) == 0;
    // The results of these three statements are dropped; the return value speaks for the account
    // service alone.
    exec(QStringLiteral("DELETE FROM KV_QYDSXX WHERE QYID=?"), {qyid});
    exec(QStringLiteral("DELETE FROM KV_QYGSXX WHERE QYID=?"), {qyid});
    exec(QStringLiteral("delete from KV_QYKZXX WHERE QYID=?"), {qyid});
    return deleted;
}

bool UpdateCompanyNameAreaIndustry(const QString& qyid, const QString& swjg, const QString& name,
                                   const QString& hydm, const QString& hymc, const QString& region)
{
    return updateNameArea(qyid, swjg, name, hydm, hymc, region);
}

bool UpdateCompanyNameArea(const QString& qyid, const QString& swjg, const QString& name,
                           const QString& region)
{
    // The empty industry code and name leave HYDM and HYMC untouched.
    return updateNameArea(qyid, swjg, name, QString(), QString(), region);
}

bool SaveFDDBRMCReg(const QString& qyid, const QString& text)
{
    return exec(QStringLiteral("UPDATE KV_QYKZXX SET BSYBGDH=? where QYID=?"), {text, qyid});
}

QString GetAllCompanyNsrsbhList()
{
    QStringList numbers;
    for (const QJsonValue& v : companyList(QStringLiteral("10"))) {
        const QString nsrsbh = member(v.toObject(), "nsrsbh");
        if (!nsrsbh.isEmpty())
            numbers << nsrsbh;
    }
    return numbers.join(u',');
}

bool GetFirstAccountCompany(QString& nsrsbh, QString& qyid)
{
    const QJsonArray list = companyList(QStringLiteral("10"));
    // A failed call also arrives here as an empty list; in both cases nsrsbh and qyid keep what
    // the caller had in them.
    if (list.isEmpty())
        return false;
    nsrsbh = member(list.at(0).toObject(), "nsrsbh");
    qyid = member(list.at(0).toObject(), "qyid");
    return true;
}

QString GetAgentNsrsbh()
{
    return FirstListMember(&IKvAccountInterFace::GetAgentList, QStringLiteral("nsrsbh"));
}

QString GetFirstUserMobile()
{
    QString list, params;
    // GetUserList takes a company ID before the list, so its signature does not fit
    // FirstListMember and the steps are written out here.
    if (GetKVAccountImp()->GetUserList(QString(), list, params) != 0)
        return QString();
    return member(jsonList(list).at(0).toObject(), "mobile");
}

bool IsAgencyType()
{
    return KVRuntime::GetUserConfigParam(QStringLiteral("SysCofig"),
                                         QStringLiteral("AgencyType")) == u"1";
}

// ---- Tax persons and accounts ----

bool FindTaxPersonInfo(const QString& qyid, const QString& account, TTaxPersonInfo& info)
{
    // IDs of the persons whose account has status "1". If the account list cannot be had or names
    // none, this stays empty and the check below is skipped, so that persons are still found.
    QStringList active;
    {
        QString list, params;
        if (GetKVAccountImp()->GetAccountList(list, params) == 0)
            for (const QJsonValue& v : jsonList(list))
                if (member(v.toObject(), "status") == u"1")
                    active << member(v.toObject(), "userID");
    }
    QString list, params;
    // In edition "50" without the agency setting the persons are the accounting ones, and qyid
    // plays no part in the search.
    const int result = KVRuntime::gsAppVerTypeCode() == u"50" && !IsAgencyType()
                           ? GetKVAccountImp()->GetAccountingList(list, params)
                           : GetKVAccountImp()->GetUserList(qyid, list, params);
    if (result != 0)
        return false;
    for (const QJsonValue& v : jsonList(list)) {
        const QJsonObject o = v.toObject();
        // An empty account accepts every person; otherwise case does not matter, so "Admin" finds
        // "admin".
        if (!account.isEmpty() && member(o, "account").compare(account, Qt::CaseInsensitive) != 0)
            continue;
        if (!active.isEmpty() && !active.contains(member(o, "userID")))
            continue;
        // The values are assigned by position and must follow the field order of TTaxPersonInfo.
        // All fields are strings, so a swapped pair would compile. info is written only on a match
        // and stays as it was when the result is false.
        info = {member(o, "userID"),     member(o, "IDCard"),     member(o, "mobile"),
                member(o, "xm"),         member(o, "regionCode"), member(o, "address"),
                member(o, "PostIDList"), member(o, "OrgIDList"),  member(o, "sfyz")};
        return true;
    }
    return false;
}

bool doAddTaxPerson(const QString& mobile, const QString& qyid, QString& userID, QString name,
                    bool reuse)
{
    if (name.isEmpty())
        name = QStringLiteral("管理员");
    KVRuntime::WriteDebugLog(
        QStringLiteral("doAddTaxPerson Mobile:%1, qyid:%2 ").arg(mobile, qyid));
    TTaxPersonInfo found;
    // Searches without company or account, so the first acceptable person counts. The answer is
    // used twice: for the reuse just below and, after adding, to decide whether the admin account
    // has to be set.
    const bool exists = FindTaxPersonInfo(QString(), QString(), found);
    // Returns the person found without calling PublishTaxPerson, so the user value object is left
    // alone and the given mobile and name are not used.
    if (reuse && exists) {
        userID = found.userID;
        return true;
    }
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), mobile);
    params = SetFuncParamsValue(params, QStringLiteral("PostIDList"), QString());
    params = SetFuncParamsValue(params, QStringLiteral("xm"), name);
    params = SetFuncParamsValue(params, QStringLiteral("account"), QStringLiteral("admin"));
    params = SetFuncParamsValue(params, QStringLiteral("SyncType"), QStringLiteral("2"));
    int result = 0;
    const QString edition = KVRuntime::gsAppVerTypeCode();
    if (edition == u"10") {
        params = SetFuncParamsValue(params, QStringLiteral("qyid"), qyid);
        params = SetFuncParamsValue(params, QStringLiteral("personType"), QStringLiteral("1"));
        // Kept apart because AddUser writes its answer into params; the log line is to show what
        // was sent.
        const QString request = params;
        result = GetKVAccountImp()->AddUser(params);
        if (result != 0)
            KVRuntime::WriteDebugLog(
                QStringLiteral("GetKVAccountImp.AddUser Err :%1 ").arg(request));
    } else if (edition == u"50") {
        // Accounting persons are added without a company ID; in this edition qyid serves only the
        // log line above.
        params = SetFuncParamsValue(params, QStringLiteral("personType"), QStringLiteral("0"));
        result = GetKVAccountImp()->AddAccounting(params);
    }
    if (result != 0) {
        KVRuntime::WriteDebugLog(QStringLiteral("doAddTaxPerson Err: ") +
                                 GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")));
        return false;
    }
    // The service puts the new ID into the same text that carried the request.
    userID = GetFuncParamsValue(params, QStringLiteral("userID"));
    // Only when no person was found before is the admin account tied to the new one. If this step
    // fails the result is false, yet the person has been added and userID is already set.
    if (!exists) {
        QString account =
            SetFuncParamsValue(QString(), QStringLiteral("account"), QStringLiteral("admin"));
        account = SetFuncParamsValue(account, QStringLiteral("userID"), userID);
        account = SetFuncParamsValue(account, QStringLiteral("accountName"), name);
        if (GetKVAccountImp()->ChangeAccountInfo(account) != 0) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("增加用户信息出现异常:[%1]")
                    .arg(GetFuncParamsValue(account, QStringLiteral("ResultMsgStr"))));
            return false;
        }
    }
    // Comes last, so that the shared user object changes only after the service calls have
    // succeeded.
    PublishTaxPerson(userID, mobile, name);
    return true;
}

void PublishTaxPerson(const QString& userID, const QString& mobile, const QString& name)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("USERID"), userID);
    user->setStringParameter(QStringLiteral("POSTID"), QString());
    user->setStringParameter(QStringLiteral("DHHM"), mobile);
    user->setStringParameter(QStringLiteral("XM"), name);
    // The same name goes under XM and CZY_MC; change both together, or readers of the two keys
    // will see different names.
    user->setStringParameter(QStringLiteral("CZY_MC"), name);
}

bool DeleteAccountUser(const QString& userID, bool clear)
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    return (clear ? GetKVAccountImp()->ClearUser(params) : GetKVAccountImp()->DelUser(params)) == 0;
}

bool SetAccountMainID(const QString& id)
{
    if (id.isEmpty())
        return false;
    TDataVO* user = KVRuntime::GetUserInfoVO();
    // The base request names the account of the current user. It is kept unchanged, because it
    // starts both the query and the change below.
    const QString account = SetFuncParamsValue(QString(), QStringLiteral("account"),
                                               user->getStringParameter(QStringLiteral("CZY_DM")));
    QString mainID = id;
    // In edition "10" a main ID already stored in the account wins over the one given. If the
    // account holds "A1" and id is "B2", the service is sent "A1" again; with nothing stored, or
    // if the query fails, it is sent "B2".
    if (KVRuntime::gsAppVerTypeCode() == u"10") {
        QString current = account;
        if (GetKVAccountImp()->GetAccount(current) == 0 &&
            !GetFuncParamsValue(current, QStringLiteral("mainID")).isEmpty())
            mainID = GetFuncParamsValue(current, QStringLiteral("mainID"));
    }
    QString params = SetFuncParamsValue(account, QStringLiteral("mainID"), mainID);
    if (GetKVAccountImp()->ChangeAccountInfo(params) != 0)
        return false;
    // Takes the given id, not mainID: in the example above the user object gets "B2" while the
    // account keeps "A1". It is set only after the service has accepted the change.
    user->setStringParameter(QStringLiteral("MainID"), id);
    return true;
}

// ---- Portable device ----

QString GetQdkVer()
{
    QByteArray buffer(255, '\0');
    // The result code does not decide anything; it is only logged when the answer holds no
    // version.
    const int result = GetWNBVersion(buffer);
    const QString answer = BufferText(buffer);
    const QString version = GetFuncParamsValue(answer, QStringLiteral("Version"));
    KVRuntime::WriteLog(QStringLiteral("GetQdkVer:[") + version + u']');
    if (version.isEmpty())
        KVRuntime::WriteLog(QStringLiteral("未获取到当前岚芯匣的版本号为空.iRet:%1,Params:%2")
                                .arg(result)
                                .arg(answer));
    return version;
}

bool IsQdkSyncSupported()
{
    // The main frame's switch first: it costs nothing, while looking for the device may wait.
    if (!IsSyncQdk())
        return false;
    try {
        // The device check stands before the version query, which is then made only on a fitting
        // device. Version V5.2.000 itself is enough, as an equal comparison counts.
        return ISRunAtQDK5() && CompareVersion(GetQdkVer(), QStringLiteral("V5.2.000")) >= 0;
    } catch (const std::exception& e) {
        KVRuntime::WriteLog(QStringLiteral("GetWNBVersion 方法中的 GetWNBVersion Err:") +
                            QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Whatever is thrown ends as "not supported", so a device fault cannot break off a caller
        // such as DeleteCompanyData before its deletions.
        KVRuntime::WriteLog(QStringLiteral("GetWNBVersion 方法中的 GetWNBVersion Err:unknown"));
    }
    return false;
}
