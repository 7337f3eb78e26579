// The tax-office code (11 characters, odd length; "00000000000" means none) and the 4-character
// area code of a company, from the most reliable source that has one: the state-tax row, the
// local-tax row, the company extension row, the company's region code, the installation.
#pragma once

#include <QString>

// From the state-tax row, else the local-tax row; empty when the code found has an even length.
QString GetSWJGDMFromGDS(const QString& qyid);
// The tax rows' code, else the extension row's; an invalid one is replaced by the default.
// Empty without an extension row and for "00000000000".
QString GetExtSWJGDM(const QString& qyid);
// The extension row's code as stored.
QString GetLocalSWJGDM(const QString& qyid);
// The frame's inner version, the static "AreaCode", then "0" up to 11 characters.
QString GetDefaultSWJGDM();
// The code of the company, or of the current company for an empty id; built from the current
// company's region code, or the installation's area code, when no source has one.
QString GetCompanySWJGDM(const QString& qyid);
QString GetAreaCodeFromXZQHDM(const QString& value);
QString GetCompanyAreaCode();
// [StaticInfo] "areaCode" of KVStatic.cfg made 4 characters long; empty when it cannot be.
QString GetStaticAreaCode();
