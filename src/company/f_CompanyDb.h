// The portal-database and session helpers the company code shares: statements on "MainAppCon"
// with bound values, failures logged the same way, the current company, and the check that a
// company id from outside is one (digits only).
#pragma once

#include "foundation/f_SimAdoQuery.h"

#include <QString>
#include <QVariantList>

namespace CompanyDb {

// Runs a query (isSelect) or a command; a failure is logged as "ExecADOQueryMsg err: " + error +
// ";sql:" + sql and answers false with the error.
bool Run(const QString& sql, const QVariantList& params, TSimAdoQuery& query, QString& error,
         bool isSelect);
// The first row's column as text; empty without a row, on failure or for a missing column.
QString Text(const QString& sql, const QVariantList& params, const QString& column);
// Whether the query gives a row; false on failure.
bool HasRow(const QString& sql, const QVariantList& params);

// The QYID of the company value object.
QString CurrentQyid();
bool IsCurrentCompany(const QString& qyid);
// Company ids are integers: a non-empty text of ASCII digits.
bool IsCompanyId(const QString& qyid);
// Today in the China time zone, "yyyy-MM-dd".
QString Today();
// Reports a host error with its code to the framework log.
void ReportHostError(const QString& code, const QString& text);

} // namespace CompanyDb
