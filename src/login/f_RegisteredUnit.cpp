/*
 * Finds the unit by reading the edition code, asking the account service for the list that fits it
 * and taking the ID and main code from the first entry. Editions "100" and "50" also need that
 * entry to own at least one company, which a second service call counts. Failed calls, empty lists
 * and exceptions derived from std::exception all end as false, so NeedNewCompanyGuide then asks
 * for the guide.
 */
#include "f_RegisteredUnit.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {

using ListCall = int (IKvAccountInterFace::*)(QString&, QString&);

// The first entry of a list the account service answers; false for a failure or no entry.
bool firstEntry(ListCall call, const QString& request, QJsonObject& entry)
{
    // The service call takes both strings by non-const reference, so it gets a copy of the request
    // and writes its answer, JSON text, into list.
    QString list;
    QString params = request;
    const std::shared_ptr<IKvAccountInterFace> accounts = GetKVAccountImp();
    if (!accounts || ((*accounts).*call)(list, params) != 0)
        return false;
    // Text that is not a JSON array parses to an empty array, so a malformed answer ends like an
    // empty list.
    const QJsonArray array = QJsonDocument::fromJson(list.toUtf8()).array();
    if (array.isEmpty() || !array.first().isObject())
        return false;
    entry = array.first().toObject();
    return true;
}

bool ownsCompanies(const QString& ownerID)
{
    // The answer comes back in the parameter string itself: GetCompanyNum gets OpType and ID, and
    // the count is then read from qyNum. A missing or non-numeric count converts to 0 and gives
    // false.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("OpType"), QStringLiteral("1"));
    params = SetFuncParamsValue(params, QStringLiteral("ID"), ownerID);
    const std::shared_ptr<IKvAccountInterFace> accounts = GetKVAccountImp();
    if (!accounts || accounts->GetCompanyNum(params) != 0)
        return false;
    return GetFuncParamsValue(params, QStringLiteral("qyNum")).toInt() > 0;
}

// Numbers are turned into text too, so 12 and "12" both give "12"; a missing key gives an empty
// string.
QString text(const QJsonObject& o, const char* name)
{
    const QJsonValue value = o.value(QLatin1String(name));
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

bool HasRegisteredUnit(QString& id, QString& mainCode)
{
    id.clear();
    mainCode.clear();
    try {
        const QString edition = KVRuntime::gsAppVerTypeCode();
        QJsonObject first;
        if (edition == u"10") {
            if (!firstEntry(
                    &IKvAccountInterFace::GetCompanyList,
                    SetFuncParamsValue(QString(), QStringLiteral("qyType"), QStringLiteral("10")),
                    first))
                return false;
            id = text(first, "qyid");
            mainCode = text(first, "nsrsbh");
            return true;
        }
        if (edition == u"100") {
            if (!firstEntry(&IKvAccountInterFace::GetAgentList, QString(), first))
                return false;
            id = text(first, "qyid");
            mainCode = text(first, "nsrsbh");
            // Only the first agent is examined. Both outputs are already filled here, so a caller
            // must go by the return value and not by a non-empty id.
            return ownsCompanies(id);
        }
        if (edition == u"50") {
            if (!firstEntry(&IKvAccountInterFace::GetAccountingList, QString(), first))
                return false;
            id = text(first, "userID");
            mainCode = text(first, "mobile");
            return ownsCompanies(id);
        }
        return false;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("HasRegisteredUnit err :") +
                                 QString::fromUtf8(e.what()));
        return false;
    }
}

bool NeedNewCompanyGuide()
{
    QString id;
    QString mainCode;
    return !HasRegisteredUnit(id, mainCode);
}
