// The app centre's answer about a package: {"head": {...}, "body": {...}}.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

struct TResponseHead
{
    QString Code, Msg, Time;
};

struct TResponseBody
{
    QString appId, installerId, appCode, appName, appIntroduction, appDetails, appVersion, iconUrl,
        appUrl, downloadTypeCode, extension, appStyle, md5Code, handle;
    qint64 appSize = 0;
};

class TAppCenterResponse
{
public:
    explicit TAppCenterResponse(QByteArray text) : m_text(std::move(text)) {}
    // True when the text is a JSON object with a readable "head" and "body".
    [[nodiscard]] bool Parse();
    bool Succeeded() const { return Head.Code == u"00000000"; }

    TResponseHead Head;
    TResponseBody Body;

private:
    QByteArray m_text;
};
