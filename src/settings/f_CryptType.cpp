/*
 * Stores, reads back and carries over the encryption type, held either once for the suite or per
 * sub-application. SetCryptType writes it under [Crypt] and, with a company, under a section named
 * by its tax number, both through the runtime configuration calls and into the UserConfig.ini
 * files. In the edition coded "50", InitCurCompanyCryptType goes the other way and copies the
 * company's section into [Crypt], where GetCryptType looks, so a change of company takes effect
 * only after it has run. It ends with AutoSetCryptType, which fills gaps in single mode. The
 * remaining functions match types to sub-applications and delete a company's certificates.
 */
#include "settings/f_CryptType.h"

#include "core/f_DataVO.h"
#include "foundation/tools_vund.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"

#include <QDir>
#include <QFile>

namespace CryptType {
namespace {

const QString Crypt = QStringLiteral("Crypt");
const QString CryptTypeKey = QStringLiteral("cryptType");
const QString CryptComon = QStringLiteral("cryptComon");
const QString OldCryptType = QStringLiteral("OldCryptType");

bool isAccountingEdition()
{
    return KVRuntime::gsAppVerTypeCode() == u"50";
}

// "-1", "1" and "true" (any case) are true; anything else false.
bool textToBool(const QString& text)
{
    // " TRUE " gives true, while "0", "yes" and an empty text give false. SetCryptType writes "-1"
    // for common mode and "0" for single mode, so both must keep their meaning here.
    const QString value = text.trimmed();
    return value == u"-1" || value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Writes are not part of the answer; a failed one is written to the framework log.
void logIfFailed(bool written, const QString& where, const QString& section, const QString& key)
{
    if (!written)
        KVRuntime::WriteLog(QStringLiteral("写入[%1] [%2] %3 失败").arg(where, section, key));
}

void setCommon(const QString& section, const QString& key, const QString& value)
{
    logIfFailed(KVRuntime::SetCommonUserConfigParam(section, key, value),
                KVRuntime::GetCommonUserConfigFile(), section, key);
}

void setSubApp(const QString& code, const QString& section, const QString& key,
               const QString& value)
{
    logIfFailed(SubApps::SetSubAppUserConfigParam(code, section, key, value), code, section, key);
}

void setFile(const QString& file, const QString& section, const QString& key, const QString& value)
{
    logIfFailed(KVRuntime::WriteIniValueString(file, section, key, value), file, section, key);
}

QString readFile(const QString& file, const QString& section, const QString& key)
{
    return KVRuntime::ReadIniValueStr(file, section, key);
}

// The file in which the presence of [Crypt] OldCryptType is tested.
QString commonUserConfigFile(const QString& code)
{
    return code.isEmpty() ? KVRuntime::GetCommonUserConfigFile()
                          : SubApps::GetSubAppUserConfigFile(code);
}

bool hasOldCryptType(const QString& code)
{
    // Tests that the key is present, not that it has a value: a type that was empty before the
    // first change is recorded as empty and must still count as recorded, or a later change would
    // overwrite it.
    return IniFile(commonUserConfigFile(code)).valueExists(Crypt, OldCryptType);
}

// [Crypt] and, with a company, [taxNo] of the key in one store.
template <typename Write>
void writeBoth(const Write& write, const QString& taxNo, const QString& key, const QString& value)
{
    // [Crypt] holds the value in force now; the section named by the tax number keeps the
    // company's own copy, which survives while another company is current.
    write(Crypt, key, value);
    if (!taxNo.isEmpty())
        write(taxNo, key, value);
}

// Stores the type twice over, through the sub-application's configuration call and in the file
// named by GetCryptUserConfigFile, because InitCurCompanyCryptType asks that file first and the
// configuration call second.
void storeForSubApp(const QString& code, const QString& taxNo, const QString& cryptType)
{
    writeBoth(
        [&](const QString& s, const QString& k, const QString& v) { setSubApp(code, s, k, v); },
        taxNo, CryptTypeKey, cryptType);
    const QString file = GetCryptUserConfigFile(code);
    writeBoth([&](const QString& s, const QString& k, const QString& v) { setFile(file, s, k, v); },
              taxNo, CryptTypeKey, cryptType);
}

// A sub-application counts here only when its cryptConfig.xml exists on disk; the others are left
// out when a common type is spread or a company's types are restored.
QStringList codesWithCryptConfig()
{
    QStringList codes;
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        if (!GetSubAppCryptConfigFile(code).isEmpty())
            codes << code;
    return codes;
}

QString cryptConfigFileOf(const QString& code)
{
    // The result is only a candidate path, so callers test that the file exists before using it.
    return KVPaths::resolveCaseInsensitive(
        KVPaths::withTrailingSlash(SubApps::GetSubAppPath(code)) +
        QStringLiteral("appcoms/crypt/cryptConfig.xml"));
}

// The type names a crypt configuration file offers; false when the library cannot list them.
bool offeredTypes(const QString& file, QStringList& names)
{
    QStringList lines;
    QString params;
    // On failure names is left untouched, and callers skip the sub-application instead of treating
    // it as one that offers nothing.
    if (!GetCryptManageDll().GetCryptList(file, lines, params))
        return false;
    names.clear();
    // Only the part before the first '=' is the type name: "A=1=2" gives "A", and a line without
    // '=' is taken whole.
    for (const QString& line : lines)
        names << line.section(u'=', 0, 0);
    return true;
}

// For type folder T and number 123 this removes section [123] from T/UserCa_T.ini, then the folder
// T/123. A failure is logged and the loop goes on, so one locked type does not keep the others. A
// certificate folder that does not exist lists no types and nothing happens.
void deleteFromCertificateFolder(const QString& folder, const QString& taxNo)
{
    const QDir root(folder);
    for (const QString& type : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString typeFolder = root.filePath(type) + u'/';
        const QString store =
            typeFolder + QStringLiteral("UserCa_") + type + QStringLiteral(".ini");
        if (QFile::exists(store)) {
            IniFile ini(store);
            // The store is rewritten only when it has a section for this company, so the files of
            // other types stay unchanged on disk.
            if (ini.sectionExists(taxNo)) {
                ini.eraseSection(taxNo);
                if (!ini.save())
                    KVRuntime::WriteLog(QStringLiteral("删除证书信息[%1]失败").arg(store));
            }
        }
        if (QFileInfo(typeFolder + taxNo).isDir() && !DeleteDirTree(typeFolder + taxNo))
            KVRuntime::WriteLog(QStringLiteral("删除证书目录[%1]失败").arg(typeFolder + taxNo));
    }
}

} // namespace

QString CurrentTaxNo()
{
    return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")).trimmed();
}

QString MainUserConfigFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/Main/UserConfig.ini");
}

QString GetCryptUserConfigFile(const QString& subAppCode)
{
    // The base application shares the main file, so writing its type also changes what is read for
    // the main configuration.
    if (subAppCode.isEmpty() ||
        subAppCode.compare(SubApps::BaseAppCode(), Qt::CaseInsensitive) == 0)
        return MainUserConfigFile();
    return KVPaths::withTrailingSlash(SubApps::GetSubAppPath(subAppCode)) +
           QStringLiteral("UserConfig.ini");
}

bool IsCryptCommon()
{
    // In edition "50" the company's own switch decides, and [Crypt] is asked only when that switch
    // is empty. A company with "0" is therefore in single mode even while [Crypt] holds "-1".
    const QString taxNo = CurrentTaxNo();
    if (isAccountingEdition() && !taxNo.isEmpty()) {
        const QString perCompany = KVRuntime::GetCommonUserConfigParam(taxNo, CryptComon);
        if (!perCompany.isEmpty())
            return textToBool(perCompany);
    }
    return textToBool(KVRuntime::GetCommonUserConfigParam(Crypt, CryptComon));
}

QString GetCryptType(bool isCommon, const QString& subAppCode)
{
    // Common mode ignores subAppCode. In single mode an empty code names no store and gives an
    // empty type, which callers read as "not set".
    if (isCommon)
        return KVRuntime::GetCommonUserConfigParam(Crypt, CryptTypeKey);
    if (!subAppCode.isEmpty())
        return SubApps::GetSubAppUserConfigParam(subAppCode, Crypt, CryptTypeKey);
    return QString();
}

QString GetCryptTypeDef(bool isCommon, const QString& subAppCode, const QString& defaultType)
{
    const QString type = GetCryptType(isCommon, subAppCode);
    return type.isEmpty() && !isCommon ? defaultType : type;
}

void SetCryptType(bool isCommon, const QString& subAppCode, const QString& cryptType)
{
    // Single mode without a code has nowhere to store a type, so the call ends before the mode
    // switch is touched as well.
    if (!isCommon && subAppCode.isEmpty())
        return;
    const QString taxNo = CurrentTaxNo();
    if (isCommon) {
        // The type in force is saved as OldCryptType before the writes below replace it, and only
        // once: going from A to B to C keeps A. InitCurCompanyCryptType falls back on it for a
        // company without a type of its own.
        if (!hasOldCryptType(QString()))
            setCommon(Crypt, OldCryptType, GetCryptType(true, subAppCode));
        writeBoth(setCommon, taxNo, CryptTypeKey, cryptType);
        const QString main = MainUserConfigFile();
        writeBoth(
            [&](const QString& s, const QString& k, const QString& v) { setFile(main, s, k, v); },
            taxNo, CryptTypeKey, cryptType);
        // Common mode also overwrites each of these sub-applications' own types, so a later switch
        // to single mode starts from the common type, not from what they had before.
        for (const QString& code : codesWithCryptConfig())
            storeForSubApp(code, taxNo, cryptType);
    } else {
        if (!hasOldCryptType(subAppCode))
            setSubApp(subAppCode, Crypt, OldCryptType, GetCryptType(false, subAppCode));
        storeForSubApp(subAppCode, taxNo, cryptType);
    }
    // The mode goes into [Crypt] and the company's section alike, because IsCryptCommon prefers
    // the company's value in edition "50"; writing [Crypt] alone could leave the old mode in
    // force.
    const QString mode = isCommon ? QStringLiteral("-1") : QStringLiteral("0");
    writeBoth(setCommon, taxNo, CryptComon, mode);
    const QString main = MainUserConfigFile();
    writeBoth([&](const QString& s, const QString& k, const QString& v) { setFile(main, s, k, v); },
              taxNo, CryptComon, mode);
}

void InitCurCompanyCryptType()
{
    const QString taxNo = CurrentTaxNo();
    const bool perCompany = !taxNo.isEmpty() && isAccountingEdition();
    if (IsCryptCommon()) {
        QString type;
        if (perCompany) {
            // The company's own type comes first, then the type recorded before the first change.
            // The result goes into [Crypt] even when it is empty, so the previous company's type
            // does not stay in force.
            type = readFile(MainUserConfigFile(), taxNo, CryptTypeKey);
            if (type.isEmpty())
                type = KVRuntime::GetCommonUserConfigParam(Crypt, OldCryptType);
            setCommon(Crypt, CryptTypeKey, type);
        } else {
            type = KVRuntime::GetCommonUserConfigParam(Crypt, CryptTypeKey);
        }
        setFile(MainUserConfigFile(), Crypt, CryptTypeKey, type);
    }
    // Runs in both modes, so the sub-applications' stored types follow the company even while a
    // common type is in force.
    for (const QString& code : codesWithCryptConfig()) {
        QString type;
        if (perCompany) {
            type = readFile(GetCryptUserConfigFile(code), taxNo, CryptTypeKey);
            // Sources are tried in this order and the first non-empty one wins, since each is read
            // only while type is still empty. If the file and the company's section have nothing,
            // [Crypt] cryptType is used before OldCryptType.
            for (const auto& [section, key] :
                 {std::pair{taxNo, CryptTypeKey}, std::pair{Crypt, CryptTypeKey},
                  std::pair{Crypt, OldCryptType}})
                if (type.isEmpty())
                    type = SubApps::GetSubAppUserConfigParam(code, section, key);
            setSubApp(code, Crypt, CryptTypeKey, type);
        } else {
            type = SubApps::GetSubAppUserConfigParam(code, Crypt, CryptTypeKey);
        }
        setFile(GetCryptUserConfigFile(code), Crypt, CryptTypeKey, type);
    }
    // Must come last: it gives defaults to sub-applications whose type is empty, which is known
    // only once the company's types are in [Crypt].
    AutoSetCryptType();
}

void AutoSetCryptType()
{
    if (IsCryptCommon())
        return;
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        // A type already stored is kept; only an empty one is replaced. SetCryptType then also
        // writes single mode again, which is the mode already in force here.
        if (!GetCryptType(false, code).isEmpty())
            continue;
        const QString type =
            SubApps::GetSubAppIndividuationParam(code, QStringLiteral("defaultCryptType"));
        if (!type.isEmpty())
            SetCryptType(false, code, type);
    }
}

QString GetSubAppCryptConfigFile(const QString& subAppCode)
{
    if (!subAppCode.isEmpty()) {
        const QString file = cryptConfigFileOf(subAppCode);
        return QFile::exists(file) ? file : QString();
    }
    for (const QString& code : SubApps::GetEnabledSubAppCodeList())
        if (const QString file = cryptConfigFileOf(code); QFile::exists(file))
            return file;
    return QString();
}

bool GetCryptConfigFileByCryptType(const QString& cryptType, QString& subAppCode, QString& fileName)
{
    bool found = false;
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        // The stored type is compared first, so the crypt library is asked only about
        // sub-applications that already match.
        if (GetCryptType(false, code).compare(cryptType, Qt::CaseInsensitive) != 0)
            continue;
        const QString file = GetSubAppCryptConfigFile(code);
        QStringList names;
        if (file.isEmpty() || !offeredTypes(file, names) ||
            !names.contains(cryptType, Qt::CaseInsensitive))
            continue;
        // The outputs are set only on a full match, and the loop goes on, so a later match
        // replaces an earlier one.
        subAppCode = code;
        fileName = file;
        found = true;
    }
    return found;
}

void GetSubAppListByCryptType(const QStringList& cryptTypes, QStringList& list)
{
    // With no types the test below would hold for each sub-application and list them all, so an
    // empty request adds nothing.
    if (cryptTypes.isEmpty())
        return;
    for (const QString& code : codesWithCryptConfig()) {
        QStringList names;
        if (!offeredTypes(GetSubAppCryptConfigFile(code), names))
            continue;
        if (std::all_of(cryptTypes.begin(), cryptTypes.end(), [&names](const QString& type) {
                return names.contains(type, Qt::CaseInsensitive);
            }))
            list << code;
    }
}

void DeleteUserCAFile(const QString& taxNo)
{
    const QString number = taxNo.trimmed();
    // An empty or path-like number would name the type folder itself or a folder outside it.
    if (number.isEmpty() || number.contains(u'/') || number.contains(u'\\') || number == u"." ||
        number == u"..")
        return;
    const QString appFolder = KVRuntime::GetAppPath() + QStringLiteral("CA/");
    const QString userFolder =
        KVPaths::withTrailingSlash(SubApps::GetSubAppUserPath(SubApps::BaseAppCode())) +
        QStringLiteral("CA/");
    deleteFromCertificateFolder(appFolder, number);
    // Both paths are cleaned before the comparison, so that "x/CA/" and "x//CA" count as one
    // folder and it is not processed twice.
    if (QDir::cleanPath(userFolder).compare(QDir::cleanPath(appFolder), Qt::CaseInsensitive) != 0)
        deleteFromCertificateFolder(userFolder, number);
}

} // namespace CryptType
