/*
 * Turns two kinds of JSON answer into plain values: an account's extra information into a state
 * and number, and a folder listing into digests plus, on request, the kept entries as text. The
 * two functions share no state and contact nothing themselves. Text that does not parse is no
 * error for the first, which then reports Disabled, while the second returns false.
 */
#include "CloudAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cloud {

void ReadCloudUserExtInfo(const QString& extInfo, UserStatus& status, QString& djxh)
{
    if (extInfo.isEmpty()) {
        status = UserStatus::Closed;
        return;
    }
    const QJsonObject info = QJsonDocument::fromJson(extInfo.toUtf8()).object();
    bool ok = false;
    // Going through text accepts the number 1 and the string "1" alike. A missing or non-numeric
    // value leaves ok false and ends as Disabled.
    const qint64 enabled =
        info.value(QStringLiteral("Enabled")).toVariant().toString().toLongLong(&ok);
    status = ok && enabled != 0 ? UserStatus::Enabled : UserStatus::Disabled;
    const QString infoDjxh = info.value(QStringLiteral("djxh")).toString();
    if (!infoDjxh.isEmpty() && djxh.isEmpty())
        djxh = infoDjxh;
}

bool ReadCloudListing(const QString& body, std::vector<CloudFileDigest>& digests,
                      QString* itemsJson)
{
    // Cleared before parsing, so a refused answer leaves the list empty, while itemsJson then
    // keeps its old text.
    digests.clear();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    QJsonArray kept;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("D"))
            continue;
        CloudFileDigest digest;
        digest.fileSize = item.value(QStringLiteral("fileSize")).toInteger();
        digest.fileUrl = item.value(QStringLiteral("fileUrl")).toString();
        digest.id = item.value(QStringLiteral("id")).toString();
        digest.modifyTime = item.value(QStringLiteral("modifyTime")).toString();
        digest.name = item.value(QStringLiteral("name")).toString();
        digest.type = item.value(QStringLiteral("type")).toString();
        digest.customFileId = item.value(QStringLiteral("customFileId")).toString();
        // Keeps the trailing slash: "a/b/c.zip" has its last slash at 3, so left(4) gives "a/b/".
        // Without a slash, -1 + 1 gives an empty folder.
        digest.customFileDir = digest.customFileId.left(digest.customFileId.lastIndexOf(u'/') + 1);
        digest.md5 = item.value(QStringLiteral("md5")).toString();
        digest.version = item.value(QStringLiteral("version")).toVariant().toInt();
        digest.bz = item.value(QStringLiteral("bz")).toString();
        digests.push_back(digest);
        kept.append(item);
    }
    // The kept items with their slashes written plainly, which the toolkit's writer does
    // already: replacing "\/" in its text would take the escape off a backslash before a slash.
    if (itemsJson)
        *itemsJson = QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    return true;
}

} // namespace Cloud
