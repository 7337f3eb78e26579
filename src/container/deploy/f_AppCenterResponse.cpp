/*
 * Parses the app centre's JSON answer into the plain members of Head and Body. Parse has to run
 * before Succeeded or the members say anything about the answer.
 */
#include "container/deploy/f_AppCenterResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing member or one that is not a string reads as empty text, so a "code" sent as a number
// does not count as success.
QString responseMember(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name)).toString();
}

} // namespace

bool TAppCenterResponse::Parse()
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(m_text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Both parts are checked before anything is stored: after a failure Head and Body are
    // unchanged.
    const QJsonValue head = document.object().value(QLatin1String("head"));
    const QJsonValue body = document.object().value(QLatin1String("body"));
    if (!head.isObject() || !body.isObject())
        return false;
    const QJsonObject h = head.toObject();
    Head = {responseMember(h, "code"), responseMember(h, "msg"), responseMember(h, "time")};
    const QJsonObject b = body.toObject();
    Body.appId = responseMember(b, "appId");
    Body.installerId = responseMember(b, "installerId");
    Body.appCode = responseMember(b, "appCode");
    Body.appName = responseMember(b, "appName");
    Body.appIntroduction = responseMember(b, "appIntroduction");
    Body.appDetails = responseMember(b, "appDetails");
    Body.appVersion = responseMember(b, "appVersion");
    Body.iconUrl = responseMember(b, "iconUrl");
    Body.appUrl = responseMember(b, "appUrl");
    Body.downloadTypeCode = responseMember(b, "downloadTypeCode");
    Body.extension = responseMember(b, "extension");
    Body.appStyle = responseMember(b, "appStyle");
    Body.md5Code = responseMember(b, "md5Code");
    Body.handle = responseMember(b, "handle");
    // The size may come as text or as a number: "2048" and 2048.7 both give 2048, text that is no
    // number gives 0. The bound 9.0e18 lies just below the largest qint64, about 9.22e18.
    const QJsonValue size = b.value(QLatin1String("appSize"));
    // A number the size cannot hold (or none) gives no size, rather than an undefined one.
    const double number = size.toDouble();
    Body.appSize = size.isString()                  ? size.toString().toLongLong()
                   : number >= 0 && number < 9.0e18 ? qint64(number)
                                                    : 0;
    return true;
}
