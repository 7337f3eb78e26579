// Small helpers the login and company code share: text and version utilities, facts about the
// portal frame, edition and configuration predicates, input checks of company forms, and a few
// wrappers of host services.
#pragma once

#include "foundation/f_VersionText.h"

#include <QString>

// ---- Text and version utilities ----

// The index-th field (from 0) of text split at separator; empty past the last field.
QString GetDelimitedField(const QString& text, int index, QChar separator);
int CountChar(const QString& text, QChar c);
// Percent-encodes the GBK bytes of text: letters, digits and ! $ ' ( ) * - . @ _ stay, a blank
// becomes "+", every other byte "%XX".
QString URLEncode(const QString& text);
QString BoolToFlag(bool value);

// ---- Portal frame facts (empty without the portal's record) ----

QString GetMainFrameAppCode();
QString GetFrameAppName();
QString GetFrameVersion();
QString GetFrameProductCode();
bool IsFrameProductCode(const QString& code);
// Of the product's record: its version for kind "0", its name for kind "1"; empty otherwise.
QString GetProductVersionOrCaption(const QString& productCode, const QString& kind);
// <installation>KVPortalTemp/, created; <installation>Temp/ when it cannot be.
QString GetPortalTempDir();
QString GetMainCommunicationFile();

// ---- Edition and configuration predicates ----

bool IsEnterpriseEdition();
bool IsAccountingFirmEdition();
// [SysCofig] "LoadAllCompany" is a non-zero number or "True" in any letter case.
bool IsLoadAllCompany();
bool IsSyncQdk();
bool IsNeedRegNbglSvr();
QString GetVOVIRegMobile();
QString GetVOVIRegBsyMC();
// At most [SysCofig] "qymclength" characters (200 when unset or not a number).
bool CheckCompanyNameLength(const QString& name);

// ---- Input checks of company forms ----

bool CheckPostCode(const QString& text);
bool CheckEmail(const QString& text);
bool CheckPhoneChars(const QString& text);
// Eleven digits; otherwise the reason is logged.
bool CheckMobileNo(const QString& text);

// ---- Wrappers of host services ----

// Message texts of a failed login: kind 0 message 104003, kinds 1 and 3 message 104002, kind 2
// message 101000 about an exception; other kinds leave text as it was.
void GetLoginErrorText(int kind, QString& text);
// Writes the text (UTF-8) to the file, creating its folder; failures are swallowed.
void SaveStrToFile(const QString& fileName, const QString& text);

// The portal's start-up status window shows the text for as long as the object lives (nothing
// happens where the portal published no status window).
class TAppInitStatusScope
{
public:
    explicit TAppInitStatusScope(const QString& text);
    ~TAppInitStatusScope();
    TAppInitStatusScope(const TAppInitStatusScope&) = delete;
    TAppInitStatusScope& operator=(const TAppInitStatusScope&) = delete;
};
