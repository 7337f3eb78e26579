/*
 * Runs the company code's statements on the main connection and logs each failure in one place.
 * Text and HasRow build on Run and give the same answer for a failed statement as for no row, so a
 * caller that must tell them apart has to use Run. The current company is read from the session on
 * each call.
 */
#include "f_CompanyDb.h"

#include "core/f_DataVO.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"

namespace CompanyDb {

bool Run(const QString& sql, const QVariantList& params, TSimAdoQuery& query, QString& error,
         bool isSelect)
{
    if (ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), sql, params, query, error, isSelect))
        return true;
    KVRuntime::WriteLog(QStringLiteral("ExecADOQueryMsg err: ") + error + QStringLiteral(";sql:") +
                        sql);
    return false;
}

QString Text(const QString& sql, const QVariantList& params, const QString& column)
{
    TSimAdoQuery query;
    QString error;
    if (!Run(sql, params, query, error, true) || query.Eof())
        return QString();
    TSimField* field = query.FieldByName(column);
    return field && !field->IsNull() ? field->AsString() : QString();
}

bool HasRow(const QString& sql, const QVariantList& params)
{
    TSimAdoQuery query;
    QString error;
    return Run(sql, params, query, error, true) && !query.Eof();
}

QString CurrentQyid()
{
    return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID"));
}

bool IsCurrentCompany(const QString& qyid)
{
    // Without the test for empty, an empty id would match a session that has no company.
    return !qyid.isEmpty() && qyid == CurrentQyid();
}

bool IsCompanyId(const QString& qyid)
{
    // An id of at most 18 digits fits a signed 64-bit integer, whose largest value has 19.
    if (qyid.isEmpty() || qyid.size() > 18)
        return false;
    // Compares with '0' and '9' because QChar::isDigit() would also accept digits of other
    // scripts.
    for (const QChar c : qyid)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString Today()
{
    return KVRuntime::ChinaNow().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void ReportHostError(const QString& code, const QString& text)
{
    KVRuntime::WriteLog(QStringLiteral("[%1]%2").arg(code, text));
}

} // namespace CompanyDb
