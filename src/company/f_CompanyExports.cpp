/*
 * Looks up the former taxpayer ids of a company and does the work around changing such an id, next
 * to small helpers for card lists, company columns and settings. The former ids come from the
 * remark column BZ: historyOf cuts out the chain of ids, and the lookups take the last entry but
 * one as the id before the change. SyncHZPersonAccount relies on that lookup and records its
 * success in the setting HZ_SYNC. ChangeNsrsbh leaves the change itself to a separate program.
 * Several functions return a code and put a message into the params text under "ResultMsgStr".
 */
#include "f_CompanyExports.h"

#include "f_CompanyDb.h"
#include "f_CompanyOperations.h"
#include "f_KvAccountInterface.h"
#include "f_TaxOfficeCodes.h"

#include "core/TaxpayerId.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVProcess.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <exception>

namespace {

const QString kNewLine = QStringLiteral("\r\n");

// The remark's history part: from its 14th character, trimmed, "->" as ",".
QString historyOf(const QString& remark)
{
    if (remark.size() <= 13)
        return QString();
    // After the 13 leading characters, "A->B->C" becomes "A,B,C".
    return remark.mid(13).trimmed().replace(QStringLiteral("->"), QStringLiteral(","));
}

} // namespace

QString AddICCardInfo(const QString& list, const QString& icbh, const QString& iclx,
                      const QString& kpjh, const QString& icseriale)
{
    // A list that ends in a line break splits into its lines plus one empty part, and an empty
    // list into a single empty part. Dropping that part keeps a blank line from getting in front
    // of an appended entry.
    QStringList lines = list.split(kNewLine);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString serial = icseriale.trimmed();
    const QString line = QStringLiteral("ICSERIALE=") + serial + QStringLiteral(";ICBH=") +
                         icbh.trimmed() + QStringLiteral(";ICLX=") + iclx.trimmed() +
                         QStringLiteral(";KPJH=") + kpjh.trimmed() + u';';
    const QString prefix = (QStringLiteral("ICSERIALE=") + serial).toUpper();
    bool replaced = false;
    for (QString& existing : lines) {
        if (existing.toUpper().startsWith(prefix)) {
            existing = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << line;
    // Every line gets its line break back, the last one included, so the result can be passed in
    // as the list for the next card.
    QString result;
    for (const QString& l : lines)
        result += l + kNewLine;
    return result;
}

QString GetHZOldNsrsbhByQyid(const QString& qyid)
{
    const QString remark = CompanyDb::Text(
        QStringLiteral("select BZ from KV_QYKZXX where QYID = ? "), {qyid}, QStringLiteral("BZ"));
    // As a delimited text: commas and blanks both separate.
    const QStringList items =
        historyOf(remark).split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
    // For "A,B,C" this gives "B", the id before the latest change. A single entry has no
    // predecessor and gives empty text. Empty parts were skipped in the split, so "A, B" counts as
    // two entries and not three.
    return items.size() >= 2 ? items.at(items.size() - 2) : QString();
}

QString GetHZOldNsrsbh(const QString& nsrsbh)
{
    const QString qyid = GetQyidByNsrsbh(nsrsbh, false);
    return qyid.isEmpty() ? QString() : GetHZOldNsrsbhByQyid(qyid);
}

QString GetNsrsbhByHZOldNsrsbh(const QString& old)
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyType"), QStringLiteral("10"));
    QString list;
    if (GetKVAccountImp()->GetCompanyList(list, params) != 0)
        return QString();
    const QJsonArray companies = QJsonDocument::fromJson(list.toUtf8()).array();
    // Searches from the end, so the company listed last wins when several match. The index is
    // signed, which lets an empty array start at -1 and skip the loop.
    for (qsizetype i = companies.size() - 1; i >= 0; --i) {
        const QJsonObject o = companies.at(i).toObject();
        const QString nsrsbh = o.value(QStringLiteral("nsrsbh")).toVariant().toString();
        // Entries without an id are passed over before the lookup, which costs one query per
        // company. Pass a non-empty old: a company without a history yields empty text, which
        // would equal an empty one.
        if (!nsrsbh.isEmpty() &&
            GetHZOldNsrsbhByQyid(o.value(QStringLiteral("qyid")).toVariant().toString())
                    .compare(old, Qt::CaseInsensitive) == 0)
            return nsrsbh;
    }
    return QString();
}

int ChangeHYxx(const QString& qyid, const QString& hydm, const QString& hymc)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin ChangeHYxx "));
    const QString sql =
        QStringLiteral("update  KV_QYKZXX   set HYDM = ?, HYMC = ? where QYID = ?  ");
    TSimAdoQuery query;
    QString error;
    // 0 means that the statement ran; whether a row had this qyid is not checked.
    const int result = CompanyDb::Run(sql, {hydm, hymc, qyid}, query, error, false) ? 0 : -1;
    KVRuntime::WriteDebugLog(QStringLiteral("end ChangeHYxx sql: ") + sql);
    return result;
}

QString KVParamsGet(const QString& code, const QString& nsrsbh, const QString& defaultValue)
{
    return KVRuntime::GetCommonUserConfigParam(code, nsrsbh, defaultValue);
}

bool KVParamsSet(const QString& code, const QString& nsrsbh, const QString& value)
{
    return KVRuntime::SetCommonUserConfigParam(code, nsrsbh, value);
}

namespace {

// Puts the message under "ResultMsgStr" and into the debug log; answers the code.
int explain(QString& params, int code, const QString& message)
{
    params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"), message);
    KVRuntime::WriteDebugLog(message);
    return code;
}

// Answers -2 for another edition or a missing current company, -3 when there is no former id, -4
// when no person is found, -5 when the account change is refused, and 0 when it is done now or was
// done before. All checks come before ChangeUserInfo, so the negative codes above -5 leave the
// account untouched.
int syncPersonAccount(QString& params)
{
    if (KVRuntime::gsAppVerTypeCode() != u"10")
        return explain(params, -2,
                       QStringLiteral("当前为非单企业版软件不支持同步换证后账号同步功能..."));
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    const QString qyid = company->getStringParameter(QStringLiteral("QYID"));
    const QString qysbh = company->getStringParameter(QStringLiteral("QYSBH"));
    if (qyid.isEmpty() || qysbh.isEmpty())
        return explain(
            params, -2,
            QStringLiteral("当前企业ID 或企业识别号为空SyncHZCompanyAccount 过程将取消 .."));
    const QString old = GetHZOldNsrsbh(qysbh);
    if (old.isEmpty())
        return explain(params, -3,
                       QStringLiteral("当前企业ID[%1] 或企业识别号 [%2] 未进行换证,无须同步 ..")
                           .arg(qyid, qysbh));
    KVRuntime::WriteDebugLog(
        QStringLiteral("检测到换证前税号为:%1,换证后税号为:%2").arg(old, qysbh));
    // The mark is stored under the current taxpayer id, so after a further change of id it is not
    // found and the sync runs once more.
    if (KVParamsGet(QStringLiteral("HZ_SYNC"), qysbh, QStringLiteral("0")) == u"1")
        return explain(params, 0,
                       QStringLiteral("当前企业ID[%1] 企业识别号 [%2] 已同步,无须再次同步 ..")
                           .arg(qyid, qysbh));
    TTaxPersonInfo person;
    if (!FindTaxPersonInfo(qyid, QString(), person))
        return explain(params, -4,
                       QStringLiteral("获取当前企业[qyid:%1,qysbh:%2]的个人信息失败 "
                                      "可能该企业未输入相关个人信息 ..")
                           .arg(qyid, qysbh));
    QString request = SetFuncParamsValue(QString(), QStringLiteral("qyid"), qyid);
    request = SetFuncParamsValue(request, QStringLiteral("personType"), QStringLiteral("1"));
    request = SetFuncParamsValue(request, QStringLiteral("userID"), person.userID);
    request = SetFuncParamsValue(request, QStringLiteral("xm"), person.xm);
    const int changed = GetKVAccountImp()->ChangeUserInfo(request);
    if (changed != 0)
        return explain(
            params, -5,
            QStringLiteral("修改当前企业的用户修改失败[qyid:%1,qysbh:%2, errMsg:%3,iRet:%4] ..")
                .arg(qyid, qysbh, request)
                .arg(changed));
    // Set only after the account change succeeded. If the mark cannot be stored, the result is
    // still 0, and the next call simply repeats the change.
    if (!KVParamsSet(QStringLiteral("HZ_SYNC"), qysbh, QStringLiteral("1")))
        KVRuntime::WriteDebugLog(QStringLiteral("HZ_SYNC not stored for ") + qysbh);
    params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                QStringLiteral("同步换证信息成功."));
    return 0;
}

} // namespace

int SyncHZPersonAccount(QString& params)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin SyncHZCompanyAccount.."));
    // Stays -1 only when syncPersonAccount throws, which keeps that case apart from its own codes
    // -2 to -5. Exceptions not derived from std::exception go on to the caller.
    int result = -1;
    try {
        result = syncPersonAccount(params);
    } catch (const std::exception& e) {
        explain(params, result,
                QStringLiteral("同步换证企业数据至账户中心失败 err:%1")
                    .arg(QString::fromUtf8(e.what())));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end SyncHZCompanyAccount.."));
    return result;
}

// ---- Taxpayer-id change ----

QString NsrsbhChangeToolPath()
{
    // The parts are joined without a separator, so the application path has to end in one.
    return KVRuntime::GetAppPath() + QStringLiteral("KVNsrsbhChange/KVNsrsbhChange");
}

QStringList NsrsbhChangeArguments(const QString& appPath, const QString& oldNsrsbh,
                                  const QString& newNsrsbh, const QString& params)
{
    QStringList arguments{QStringLiteral("kvpath=") + appPath,
                          QStringLiteral("oldnsr=") + oldNsrsbh,
                          QStringLiteral("newnsr=") + newNsrsbh, QStringLiteral("killkv=1")};
    // Splits first and restores "&lim%" to ";" afterwards, so that a value can contain a
    // semicolon: "a=1;b=x&lim%y" adds the two arguments "a=1" and "b=x;y". In the other order, the
    // restored semicolon would cut the value in two.
    for (const QString& item : params.split(u';', Qt::SkipEmptyParts))
        arguments << QString(item).replace(QStringLiteral("&lim%"), QStringLiteral(";"));
    return arguments;
}

int RunAndWait(const QString& program, const QStringList& arguments)
{
    const KVProcess::Outcome outcome = KVProcess::RunAndWait(program, arguments);
    // The error text goes only to the log; the caller has nothing but the exit code to judge by.
    if (!outcome.error.isEmpty())
        KVRuntime::WriteLog(outcome.error);
    return outcome.exitCode;
}

int ChangeNsrsbh(const QString& oldNsrsbh, const QString& newNsrsbh, QString& params)
{
    const QString tool = NsrsbhChangeToolPath();
    // Tested before anything is started, so a missing tool gets its own message instead of the
    // general one for a failed run.
    if (!QFileInfo(tool).isExecutable()) {
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("换证工具不存在，无法进行换证！"));
        return -1;
    }
    // Only ids of the suite's own form become arguments of the tool.
    if (!TaxpayerId::IsValid(oldNsrsbh) || !TaxpayerId::IsValid(newNsrsbh)) {
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("纳税人识别号不正确，无法进行换证！"));
        return -1;
    }
    // Blocks until the tool has ended. The items the caller put into params go along as extra
    // arguments, so params is changed only after the run.
    const int exitCode = RunAndWait(
        tool, NsrsbhChangeArguments(KVRuntime::GetAppPath(), oldNsrsbh, newNsrsbh, params));
    // Every exit code other than 0 gets the same message; the returned code is what tells the
    // cases apart.
    if (exitCode != 0)
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("启动换证工具失败！"));
    return exitCode;
}

int GetHistoryNsrsbhList(const QString& nsrsbh, QString& params)
{
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select bz from kv_qykzxx where qysbh=?"), {nsrsbh}, query,
                        error, true)) {
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("查询企业信息失败：") + error);
        return -1;
    }
    // A taxpayer id without a row is reported with its own message, although the code is the same
    // -1 as for a failed query.
    if (query.Eof()) {
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("没有查询到税号为[%1]的企业！").arg(nsrsbh));
        return -1;
    }
    TSimField* field = query.FieldByName(QStringLiteral("BZ"));
    const QString list = historyOf(field ? field->AsString() : QString());
    // An empty history also answers -1 but sets no "ResultMsgStr", so callers cannot count on a
    // message being there.
    if (list.isEmpty())
        return -1;
    // The ids are separated by commas, oldest first as the remark has them, since historyOf only
    // replaces the arrows and keeps the order.
    params = SetFuncParamsValue(params, QStringLiteral("NsrsbhList"), list);
    return 0;
}
