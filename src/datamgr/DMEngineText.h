// Text helpers the parts of the one-click engine share: the catalogue's and the company list's
// JSON, and lists of product codes.
#pragma once

#include "datamgr/DMToolBase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace DataMgr::EngineText {

// The pseudo-company of the data all companies share.
inline constexpr char SharedCompany[] = "btAll";
// The type of the account store's record of an agency, beside its client companies.
inline constexpr char AgencyType[] = "20";

inline bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

inline QJsonObject parseObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A member as text: a number is written out, anything else but text is empty.
inline QString member(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString()   ? value.toString()
           : value.isDouble() ? QString::number(value.toDouble())
                              : QString();
}

// The codes of a comma-separated list, trimmed, blanks left out.
inline QStringList splitCodes(const QString& text)
{
    QStringList codes;
    for (const QString& code : SplitDelimited(text, u','))
        if (!code.trimmed().isEmpty())
            codes << code.trimmed();
    return codes;
}

// Whether the list holds the code, ignoring case.
inline bool listHas(const QStringList& list, const QString& code)
{
    for (const QString& each : list)
        if (same(each, code))
            return true;
    return false;
}

} // namespace DataMgr::EngineText
