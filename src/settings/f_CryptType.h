// The encryption type ("crypt type") in force: one for every sub-application (common mode) or
// one per sub-application (single mode), kept in the user configurations, and the company's
// certificate folders.
#pragma once

#include <QString>
#include <QStringList>

namespace CryptType {

// The current company's taxpayer number; '' without a company.
QString CurrentTaxNo();

bool IsCryptCommon();
QString GetCryptType(bool isCommon, const QString& subAppCode);
void SetCryptType(bool isCommon, const QString& subAppCode, const QString& cryptType);
// GetCryptType, else (single mode only) the default.
QString GetCryptTypeDef(bool isCommon, const QString& subAppCode, const QString& defaultType);
// <sub-application folder>UserConfig.ini; the main one for '' and the base application.
QString GetCryptUserConfigFile(const QString& subAppCode);
// The main user configuration file: <application folder>AppComs/Main/UserConfig.ini.
QString MainUserConfigFile();

// The sub-application's crypt configuration file when it exists, else ''. For '' the first
// enabled sub-application that has one.
QString GetSubAppCryptConfigFile(const QString& subAppCode);
// The last sub-application whose stored type is cryptType and whose file offers it; false, with
// both left as they were, when none does.
bool GetCryptConfigFileByCryptType(const QString& cryptType, QString& subAppCode,
                                   QString& fileName);
// Appends the sub-applications that offer every one of the types.
void GetSubAppListByCryptType(const QStringList& cryptTypes, QStringList& list);

// Single mode: sub-applications without a type get their "defaultCryptType".
void AutoSetCryptType();
// Brings the stored types in line with the current company.
void InitCurCompanyCryptType();
// Removes the company's entries and folders from both certificate folders.
void DeleteUserCAFile(const QString& taxNo);

} // namespace CryptType
