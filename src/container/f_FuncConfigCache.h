// Function configurations: the FUNCTION elements of a sub-application's function file, and the
// cache beside it (".pf": MD5 and time stamp of the source, then the function list as JSON,
// enciphered with the container key), so later starts skip decrypting and parsing the source.
#pragma once

#include "runtime/KVSubApps.h"

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <vector>

namespace FuncConfigCache {

// One FUNCTION element as a record of the sub-application `appCode`.
TFuncConfig FromElement(const QDomElement& function, const QString& appCode);

// The list as the JSON text of the cache, and back (false when the text is no function list).
QByteArray ToJson(const std::vector<TFuncConfig>& funcs);
[[nodiscard]] bool FromJson(const QByteArray& json, const QString& appCode,
                            std::vector<TFuncConfig>& funcs);

// The cache file of a function file: the same name with the extension ".pf".
QString CachePathOf(const QString& funcFile);
// The container key of the cache (setting "FuncCacheKey" of section "Crypt").
QByteArray CacheKey();
// The whole cache text for the source file and the list.
QByteArray BuildCacheText(const QString& funcFile, const std::vector<TFuncConfig>& funcs);
// The enciphered list of the cache when it belongs to the source file as it is now (same MD5
// and time stamp); nothing otherwise.
[[nodiscard]] bool CachedListOf(const QString& funcFile, QString& encipheredList);
// Deciphers the list part; false when it is not a ciphertext of the container key.
[[nodiscard]] bool DecipherList(const QString& enciphered, QByteArray& json);

} // namespace FuncConfigCache
