// The portal version type of an installation, worked out from the static information file and
// the table of sub-application portal generations ("PortalVer.cfg").
#pragma once

#include <QString>
#include <vector>

struct TInfo
{
    QString name; // sub-application code
    QString ver;  // its portal generation, "1" or "2"
};

// [StaticInfo] InnerVerType and UserType of AppComs/Main/KVStatic.cfg; 0 when missing.
int ReadInnerVerType();
int ReadUserType();

// Replaces the version table with the rows of the file. On any error the table is left
// empty and the answer is false.
bool LoadPortalVerCfg(const QString& file);
// The rows loaded last.
const std::vector<TInfo>& PortalVerTable();
// The generation of the first row named `code` (ASCII case-insensitive); "unKnow" when none.
QString FindPortalVer(const QString& code);
// 3 for UserType 1; else InnerVerType when it is 1 or 2; else 2 when the installed
// sub-applications are all of generation 2 in the table, otherwise 1.
int ReadPortalVerType(const QString& programFolder);
