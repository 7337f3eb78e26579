/*
 * Turns the elements of a function file into TFuncConfig records and carries the list through an
 * enciphered cache text. Two field tables drive both the XML and the JSON direction, and finish
 * sets what is not taken from either source. BuildCacheText makes the text of a new cache, while
 * writing it to disk is left to the caller. The way back is CachedListOf, which compares the cache
 * with the source, then DecipherList, then FromJson.
 */
#include "container/f_FuncConfigCache.h"

#include "container/f_SubAppConfig.h"
#include "foundation/AES.h"
#include "runtime/KVConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace FuncConfigCache {
namespace {

// Both lengths must match what GetFileMD5 and GetFileTimeStamp return: the enciphered list is
// expected from character 32 + 14 = 46 on.
constexpr int Md5Length = 32;
constexpr int StampLength = 14;

// The cache's JSON keys, one per field, in file order.
struct TextField
{
    const char* key;
    QString TFuncConfig::*field;
    // Applied by FromElement only. The cache receives the text already in upper case, so FromJson
    // copies it unchanged.
    bool upper;
};
// A new row reaches the XML reader and both JSON directions at once. Caches written earlier still
// match their unchanged source, though, and give an empty text for a key they lack.
const TextField textFields[] = {
    {"CODE", &TFuncConfig::funcCode, false},
    {"COMMENT", &TFuncConfig::comment, false},
    {"FUNC_NAME", &TFuncConfig::funcName, false},
    {"DISPLAY", &TFuncConfig::display, false},
    {"STYPE", &TFuncConfig::stype, true},
    {"HOTKEY", &TFuncConfig::hotKey, false},
    {"SHORTCUT", &TFuncConfig::shortCut, false},
    {"PTYPE", &TFuncConfig::ptype, true},
    {"OPENEDZONE", &TFuncConfig::openedZone, true},
    {"CLOSEDZONE", &TFuncConfig::closedZone, true},
    {"APPVERTYPE", &TFuncConfig::appVerType, false},
    {"AUTHCONTROL", &TFuncConfig::authControl, true},
    {"AUTHMODULECODE", &TFuncConfig::authModuleCode, false},
    {"MODULECODE", &TFuncConfig::moduleCode, false},
    {"FREEUSERTYPE", &TFuncConfig::freeUserType, false},
};
struct FlagField
{
    const char* key;
    bool TFuncConfig::*field;
};
const FlagField flagFields[] = {
    {"ENABLE", &TFuncConfig::enabled},
    {"VISIBLE", &TFuncConfig::visible},
    {"ISFORM", &TFuncConfig::isForm},
    {"REPEATABLE", &TFuncConfig::repeatable},
};

// Has to run after the flags are read, since it keeps their configured values as a second copy.
// The application code comes from the caller, not from the cache.
void finish(TFuncConfig& func, const QString& appCode)
{
    func.appCode = appCode;
    func.userType.clear();
    func.configuredEnabled = func.enabled;
    func.configuredVisible = func.visible;
}

} // namespace

TFuncConfig FromElement(const QDomElement& function, const QString& appCode)
{
    TFuncConfig func;
    for (const TextField& f : textFields) {
        const QString text = GetXmlChildText(function, QString::fromLatin1(f.key));
        func.*f.field = f.upper ? text.toUpper() : text;
    }
    for (const FlagField& f : flagFields)
        func.*f.field = StrToBoolDef(GetXmlChildText(function, QString::fromLatin1(f.key)), false);
    finish(func, appCode);
    return func;
}

QByteArray ToJson(const std::vector<TFuncConfig>& funcs)
{
    QJsonArray list;
    for (const TFuncConfig& func : funcs) {
        QJsonObject item;
        for (const TextField& f : textFields)
            item.insert(QLatin1String(f.key), func.*f.field);
        for (const FlagField& f : flagFields)
            item.insert(QLatin1String(f.key), func.*f.field);
        // Written empty and not read back; finish clears the user type on both ways.
        item.insert(QStringLiteral("USERTYPE"), QString());
        list.append(item);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("functions"), list}})
        .toJson(QJsonDocument::Compact);
}

bool FromJson(const QByteArray& json, const QString& appCode, std::vector<TFuncConfig>& funcs)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Text that does not parse gives a null document with an empty object, so it fails the array
    // test below and funcs keeps its old content.
    const QJsonValue list = doc.object().value(QStringLiteral("functions"));
    if (!list.isArray())
        return false;
    funcs.clear();
    for (const QJsonValue& value : list.toArray()) {
        // An element that is no object reads as an empty one and still adds a record, with empty
        // texts and false flags.
        const QJsonObject item = value.toObject();
        TFuncConfig func;
        for (const TextField& f : textFields)
            func.*f.field = item.value(QLatin1String(f.key)).toString();
        for (const FlagField& f : flagFields)
            func.*f.field = item.value(QLatin1String(f.key)).toBool();
        finish(func, appCode);
        funcs.push_back(std::move(func));
    }
    return true;
}

QString CachePathOf(const QString& funcFile)
{
    const QFileInfo info(funcFile);
    // Only the last extension is replaced: "dir/func.v2.xml" becomes "dir/func.v2.pf".
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".pf");
}

QByteArray CacheKey()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("Crypt"), QStringLiteral("FuncCacheKey"),
                                        QStringLiteral("myyasiiVZXH_3017"))
        .toUtf8();
}

QByteArray BuildCacheText(const QString& funcFile, const std::vector<TFuncConfig>& funcs)
{
    // MD5 and time stamp stay in plain text, so CachedListOf can turn down a stale cache without
    // deciphering anything.
    return GetFileMD5(funcFile).toLatin1() + GetFileTimeStamp(funcFile).toLatin1() +
           EncryptString(ToJson(funcs), CacheKey(), true, kb128).toLatin1();
}

bool CachedListOf(const QString& funcFile, QString& encipheredList)
{
    QFile cache(CachePathOf(funcFile));
    if (!cache.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(cache.readAll());
    const QString md5 = GetFileMD5(funcFile);
    // The test for an empty MD5 is needed because every text starts with an empty string, so a
    // source without a checksum would pass the comparison.
    if (md5.isEmpty() || !text.startsWith(md5, Qt::CaseInsensitive) ||
        text.mid(Md5Length, StampLength) != GetFileTimeStamp(funcFile))
        return false;
    encipheredList = text.mid(Md5Length + StampLength);
    return true;
}

bool DecipherList(const QString& enciphered, QByteArray& json)
{
    // The key and the two options must be the same as in BuildCacheText. On failure json is left
    // as it was.
    const std::optional<QByteArray> plain = DecryptString(enciphered, CacheKey(), true, kb128);
    if (!plain)
        return false;
    json = *plain;
    return true;
}

} // namespace FuncConfigCache
