// What the company lists of the selection, switch, management and information windows share:
// the captions of the taxpayer-id and name columns, the query hint of large lists and the look.
#pragma once

#include <QString>

class QTreeView;

// The query hint of large lists: "输入税号或税号末" + [SysCofig] "QueryLengthToSwithCompany" +
// "位".
QString CompanyQueryHint();
// The two display texts ([SysCofig] "DisplayCompanyCodeName", "DisplayCompanyName").
QString CompanyCodeCaption();
QString CompanyNameCaption();
// A light blue header, black text on white rows with every odd row light grey.
void ApplyCompanyListLook(QTreeView* list);
