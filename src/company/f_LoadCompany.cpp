/*
 * Checks a company at log-on and finds or registers the company to log on with.
 * LoadCheckCompanyOnLogin runs the CA check, then for two log-on modes a search of the session's
 * online list, and last the environment check; a refusal at one step skips the later ones.
 * CheckCANsrInLocalList goes the other way, from the online list to a local KV_QYKZXX row that the
 * account service also knows. AddDeviceCompany registers the first taxpayer read from the device.
 * Companies and answers travel between these steps as "name=value;" parameter strings.
 */
#include "f_LoadCompany.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_CompanyDataSync.h"
#include "f_CompanyDb.h"
#include "f_CompanyLoginServices.h"
#include "f_CompanyOperations.h"
#include "f_KvAccountInterface.h"
#include "f_TaxOfficeCodes.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <exception>

namespace {

QString authMode()
{
    return KVRuntime::GetUserConfigParam(QStringLiteral("LoginInfo"), QStringLiteral("AuthMode"));
}

// The online-login list of this session; false when it cannot be parsed.
bool onlineCompanies(TCompanyAllInfoList& list)
{
    const QString text = KVRuntime::MainFrameValue("onLineLoinQyList");
    if (ParseCompanyAllInfoList(text, list))
        return true;
    KVRuntime::WriteLog(QStringLiteral("服务端企业列表格式转化失败 QyJson: ") + text);
    return false;
}

QString edition()
{
    return KVRuntime::gsAppVerTypeCode();
}

} // namespace

// Answers 0 unless LoginMode is "1", whatever NsrsbhSrcMode holds. The setting is trimmed before
// conversion, so " 2 " gives 2, while a text that is no number gives 0.
int CompanySourceMode()
{
    if (KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("LoginMode")) != u"1")
        return 0;
    bool ok = false;
    const int mode =
        KVRuntime::GetIndividuationValue(QStringLiteral("NsrsbhSrcMode"), QStringLiteral("0"))
            .trimmed()
            .toInt(&ok);
    return ok ? mode : 0;
}

namespace {

// The slot is a function-local static, built on first call, so a reader can be set even during
// static initialisation. It has no lock: set the reader before other threads look up nodes.
TProcessNodeReader& processNodeReader()
{
    static TProcessNodeReader reader;
    return reader;
}

} // namespace

void SetProcessNodeReader(TProcessNodeReader reader)
{
    processNodeReader() = std::move(reader);
}

// With no reader set the answer is nullopt, so callers need no check of their own. Setting an
// empty reader turns the lookup off again.
std::optional<TProcessNodeState> FindProcessNode(const QString& id)
{
    const TProcessNodeReader& reader = processNodeReader();
    return reader ? reader(id) : std::nullopt;
}

// Works on its own copy of the text and ignores the case of the placeholders: "%qymc% (%QYSBH%)"
// with number 123 and name Abc gives "Abc (123)". The number goes in first, so a placeholder
// inside the name is left as it is.
QString FillCompanyMessage(QString text, const QString& nsrsbh, const QString& name)
{
    text.replace(QStringLiteral("%QYSBH%"), nsrsbh, Qt::CaseInsensitive);
    return text.replace(QStringLiteral("%QYMC%"), name, Qt::CaseInsensitive);
}

QString CompanyLoginMessage(const QString& key, const QString& defaultText, const QString& nsrsbh,
                            const QString& name)
{
    return FillCompanyMessage(KVRuntime::GetIndividuationValue(key, defaultText), nsrsbh, name);
}

// On refusal params stays untouched; on success it keeps its items and gains the time of the
// environment check.
bool LoadCheckCompanyOnLogin(const QString& qyid, const QString& nsrsbh, const QString& name,
                             QString& params)
{
    if (KVRuntime::gsFrameAppCode() != u"A03") {
        QString message;
        const int answer = ValidateCompanyCA(nsrsbh, message);
        // -1 ends the log-on without a message from here, 1 shows one first, and other answers let
        // it go on.
        if (answer == -1)
            return false;
        if (answer == 1) {
            KVRuntime::InfoMsgBox(message.isEmpty() ? QStringLiteral("CA验证不通过！") : message);
            return false;
        }
    }
    const QString mode = authMode();
    if ((mode == u"GRYH" || mode == u"DWYH") && !CheckCANsrInOnlineList(nsrsbh)) {
        const QString pair = QStringLiteral("[%1|%2]").arg(name, nsrsbh);
        KVRuntime::InfoMsgBox(
            mode == u"GRYH"
                ? CompanyLoginMessage(
                      QStringLiteral("GRYHLoginErrMsg"),
                      QStringLiteral("当前用户未绑定%1，登录失败！请联系客服人员。").arg(pair),
                      nsrsbh, name)
                : CompanyLoginMessage(
                      QStringLiteral("DWYHLoginErrMsg"),
                      QStringLiteral("%1未在本地添加，登录失败！请确认插入的CA是否正确").arg(pair),
                      nsrsbh, name));
        return false;
    }
    QElapsedTimer timer;
    // Started after the checks above, so time spent in their message boxes is not counted; the
    // value is in milliseconds.
    timer.start();
    CheckEnvironmentOnLogin(qyid, nsrsbh);
    params = SetFuncParamsValue(params, QStringLiteral("LoadCheckCompanyOnLoginTime"),
                                QString::number(timer.elapsed()));
    CloseSplashStatus();
    KVRuntime::WriteDebugLog(QStringLiteral("    RedoCheckCompanyOnLogin"));
    return true;
}

bool CheckCANsrInOnlineList(const QString& nsrsbh)
{
    TCompanyAllInfoList list;
    // A list that cannot be parsed counts as "not listed", which makes LoadCheckCompanyOnLogin
    // refuse in both modes that ask.
    if (!onlineCompanies(list))
        return false;
    const QString zsid =
        CompanyDb::Text(QStringLiteral("select ZSID from KV_QYKZXX where QYSBH = ?"), {nsrsbh},
                        QStringLiteral("ZSID"));
    KVRuntime::WriteLog(QStringLiteral("获取到当前企业[%1]对应的登记序号为[%2]").arg(nsrsbh, zsid));
    for (const TCompanyAllInfo& entry : list)
        if (entry.sQYSBH.compare(nsrsbh, Qt::CaseInsensitive) == 0 ||
            (!zsid.isEmpty() && entry.sQYDJXH == zsid))
            return true;
    return false;
}

// Looks only at the first entry of the online list. Both outputs are written only when true is
// returned, and come from the local row, so after a match by ZSID the number can differ from the
// online one.
bool CheckCANsrInLocalList(QString& nsrsbh, QString& name)
{
    KVRuntime::WriteLog(QStringLiteral("begin CheckCANsrInLocalList "));
    bool found = false;
    TCompanyAllInfoList list;
    // Nothing to do here: onlineCompanies has already logged the text, and found stays false.
    if (!onlineCompanies(list)) {
    } else if (list.isEmpty()) {
        KVRuntime::WriteLog(QStringLiteral("获取到在线登录列表为空!"));
    } else {
        const TCompanyAllInfo& first = list.first();
        KVRuntime::WriteLog(QStringLiteral("检测到当前CA登录 sQysbh:[%1],sQyMC:[%2],sDJXH:[%3]")
                                .arg(first.sQYSBH, first.sQYMC, first.sQYDJXH));
        TSimAdoQuery query;
        QString error;
        // Without a registration number the ZSID condition is dropped, since an empty value would
        // match rows whose ZSID is empty. The statement and its values must change together: two
        // placeholders with two values, or one with one.
        const bool byBoth = !first.sQYDJXH.isEmpty();
        const QString sql =
            byBoth ? QStringLiteral(
                         "select QYID,QYSBH,QYMC from KV_QYKZXX where QYSBH = ? or ZSID = ?")
                   : QStringLiteral("select QYID,QYSBH,QYMC from KV_QYKZXX where QYSBH = ?");
        const QVariantList values =
            byBoth ? QVariantList{first.sQYSBH, first.sQYDJXH} : QVariantList{first.sQYSBH};
        if (CompanyDb::Run(sql, values, query, error, true)) {
            const auto accounts = GetKVAccountImp();
            for (; accounts && !query.Eof() && !found; query.Next()) {
                // Built anew for each row, because GetCompany puts its answer into the same
                // string.
                QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"),
                                                    query.FieldByName("QYID")->AsString());
                if (accounts->GetCompany(params) == 0) {
                    nsrsbh = query.FieldByName("QYSBH")->AsString();
                    name = query.FieldByName("QYMC")->AsString();
                    found = true;
                }
            }
        }
    }
    KVRuntime::WriteLog(QStringLiteral("end CheckCANsrInLocalList"));
    return found;
}

// Params is cleared first, so it is empty whenever false is returned. Only the first taxpayer is
// used, and a field that is missing or not a JSON string becomes empty text.
bool GetQdkTaxpayer(QString& params)
{
    params.clear();
    QJsonArray taxpayers;
    QString error;
    if (!ReadDeviceTaxpayers(taxpayers, error))
        return false;
    if (taxpayers.isEmpty()) {
        KVRuntime::WriteLog(QStringLiteral("调用接口WNBGetTaxpayer 返回企业数据内容为空,无须注册"));
        return false;
    }
    const QJsonObject first = taxpayers.first().toObject();
    const auto text = [&](const char* key) { return first.value(QLatin1String(key)).toString(); };
    params = SetFuncParamsValue(params, QStringLiteral("nsrsbh"), text("nsrsbh"));
    params = SetFuncParamsValue(params, QStringLiteral("nsrmc"), text("nsrmc"));
    // The device's zonecode is stored as ssswjgdm, whereas the item named zonecode takes the
    // static area code; the two must not be swapped.
    params = SetFuncParamsValue(params, QStringLiteral("ssswjgdm"), text("zonecode"));
    params = SetFuncParamsValue(params, QStringLiteral("zonecode"), GetStaticAreaCode());
    return true;
}

// Works only in edition "10"; qyid is filled only on success, with the id present in the unit
// after RegisterDeviceCompany.
bool AddDeviceCompany(QString& qyid)
{
    qyid.clear();
    if (edition() != u"10")
        return false;
    QString params;
    // The order matters: the device is not read when synchronisation is unsupported.
    const bool fromDevice = IsQdkSyncSupported() && GetQdkTaxpayer(params);
    KVRuntime::WriteLog(QStringLiteral("bSyncFromZav :") +
                        (fromDevice ? QStringLiteral("-1") : QStringLiteral("0")) +
                        QStringLiteral("|params:") + params);
    if (!fromDevice)
        return false;
    TUnitInfo unit;
    unit.QYSBH = GetFuncParamsValue(params, QStringLiteral("nsrsbh")).trimmed();
    unit.QYMC = GetFuncParamsValue(params, QStringLiteral("nsrmc"));
    // The number was trimmed, so one of blanks alone also stops here; an empty name does not.
    if (unit.QYSBH.isEmpty())
        return false;
    if (!RegisterDeviceCompany(unit, GetFuncParamsValue(params, QStringLiteral("Regfddbrmc"))))
        return false;
    qyid = unit.QYID;
    return true;
}

// Empty when there is no micro portal or it sets no code, which RunMulGuideAddCompany takes as
// nothing to run.
QString GetMulGuidAddCompanyFunccode()
{
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    return micro ? SubApps::GetSubAppIndividuationParam(
                       micro->code, QStringLiteral("MulGuidAddCompanyFunccode"), QString())
                 : QString();
}

void RunMulGuideAddCompany(bool guide)
{
    const QString code = GetMulGuidAddCompanyFunccode();
    if (code.isEmpty())
        return;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("isGuide"),
                                        guide ? QStringLiteral("1") : QStringLiteral("0"));
    // Params serves as request and answer, so the log line below shows its content after the call.
    // A failure is only logged; the caller is not told.
    const int answer = ExecuteFuncExWithBuffer(QString(), code, params);
    if (answer != 0)
        KVRuntime::WriteLog(QStringLiteral("ExecuteFuncEx Err funncode:%1,iRet:%2,ErrMsg:%3")
                                .arg(code)
                                .arg(answer)
                                .arg(params));
}
