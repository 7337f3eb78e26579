// What the portal and the cloud storage library must agree on: the parameter and reply texts,
// the call token, the protected form of the storage key and the automatic account password.
// Pure functions; the stand-in library compiles this file as well.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace Cloud {

// Ordered name/value pairs of a service call.
using QzParams = std::vector<std::pair<QString, QString>>;

// "/a/b/" for "a\\b", "/a/b" or "a/b/": the form of folders on the cloud side.
QString CloudFolderPath(const QString& path);

// Defaults of the keys shared with the cloud side; each is a setting.
inline constexpr char kDefaultClientKey[] = "5A3C9E71B2D4F608";
inline constexpr char kDefaultAutoPasswordPrefix[] = "KVCloudAuto$";
inline constexpr char kDefaultAutoPasswordKey[] = "7E21C40B9FA3D658";
// The issuer's name at the start of every call token.
QByteArray CallTokenIssuer();
inline constexpr int kScrambleModulus = 251;

// "=" -> "&eq%", then ";" -> "&lim%"; and back in the same order.
QString EscapeQzValue(QString value);
QString UnescapeQzValue(QString value);
// "name=value;" per pair, values escaped.
QByteArray EncodeQzParams(const QzParams& params);
// Splits a reply at ";", unescapes each item and appends the non-empty ones as lines.
void DecodeQzReply(const QByteArray& reply, QStringList& lines);
// The value of the first line "name=..." (up to its first "="); empty when missing.
QString QzValue(const QStringList& lines, const QString& name);
// The reply text of pairs, escaped as the library writes it.
QByteArray EncodeQzReply(const QzParams& pairs);

// Seed as two hex digits, then per byte ((previous + byte) mod modulus) xor key byte.
QString ScrambleToHex(const QByteArray& data, const QByteArray& key, int seed);
// Whether `scrambled` is ScrambleToHex of a text that starts with `prefix` under `key`.
bool ScrambledStartsWith(const QString& scrambled, const QByteArray& prefix, const QByteArray& key);
// A fresh call token: the issuer and the local date-time, scrambled under the client key.
QString MakeCallToken(const QByteArray& clientKey);

// AES-ECB of the whole text under a 16-, 24- or 32-byte key (keySize 0, 1, 2), upper-case hex.
// The last block is always written: zero bytes for padMode 0, PKCS#7 otherwise.
QString EncryptToHex(const QByteArray& data, const QByteArray& key, int keySize, int padMode);
// Columnar transposition, then AES-128 with PKCS#7 under the client key; empty stays empty.
QString ProtectParam(const QString& text, const QByteArray& clientKey);

// The automatic password of an account: prefix + area + "$" + nsrsbh + "$" + djxh + "_" +
// yyyyMMdd, transposed and encrypted (AES-128, PKCS#7, hex) under the key.
QString MakeAutoPassword(const QByteArray& prefix, const QByteArray& key, const QString& areaCode,
                         const QString& nsrsbh, const QString& djxh, const QDate& day);

} // namespace Cloud
