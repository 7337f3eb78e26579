// The report of the functions that none of the logged-in operator's custom roles grants in the
// current company, sent as one usage-statistics record through the environment-update object.
#pragma once

#include <QString>
#include <QStringList>

class THashTable;

// Fills granted with the function codes under the company node of the permission tree when
// that node is granted to one of the operator's custom (not built-in) roles; false when the
// query fails.
[[nodiscard]] bool GetRoleFuncodes(const QString& operatorCode, const QString& companyId,
                                   THashTable& granted);
// The function codes of the base application and every sub-application that granted lacks,
// once per application that lists them.
QStringList GetUnAuthFuncodesInJS(const THashTable& granted);
// The examined application codes: the base application's first, then every sub-application's.
QStringList ExaminedAppCodes();
// Collects and sends the report for the user and company bags; false when the operator's custom
// roles grant nothing in the company, or the grants cannot be read.
[[nodiscard]] bool GatherCustomJSNoUsedFuncodes();
