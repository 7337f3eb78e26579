/*
 * Turns server JSON into objects and company records. Text that does not parse, or whose root is
 * not an object, comes back as nullopt, while a missing or non-string member only leaves its field
 * empty.
 */
#include "login/f_OnlineAnswer.h"

#include "core/Gbk.h"

#include <QJsonDocument>

std::optional<QJsonObject> ObjectOrText(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString())
        return ParseAnswer(value.toString());
    return std::nullopt;
}

std::optional<QJsonObject> ParseAnswer(const QString& answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString CutToWidth(const QString& text, int width)
{
    // The width counts encoded bytes, not characters: a Chinese character takes two, so a width of
    // 30 holds at most 15 of them.
    return Gbk::decode(Gbk::encodeCut(text, width));
}

TCompanyAllInfo CompanyFromTaxpayer(const QJsonObject& taxpayer, const QStringList& numberKeys)
{
    auto text = [&](const char* key, int width) {
        return CutToWidth(taxpayer.value(QLatin1String(key)).toString(), width);
    };
    TCompanyAllInfo company;
    for (const QString& key : numberKeys) {
        // The order of the keys is their priority. If none gives a text, the field ends up empty.
        company.sQYSBH = CutToWidth(taxpayer.value(key).toString(), 30);
        if (!company.sQYSBH.isEmpty())
            break;
    }
    company.sQYMC = text("gsNsrmc", 80);
    company.sQYDJXH = text("djxh", 30);
    company.sFDDBRMC = text("fddbrxm", 60);
    company.sBSY = company.sFDDBRMC;
    company.sJYDXZQHDM = text("scjydzxzqk", 10);
    company.sBSYLXHM = text("fddbrxmyddh", 50);
    company.sYYDZ = text("scjydz", 200);
    company.sHYDM = text("hyDm", 20);
    company.sZONECODE = text("gsSwjgDm", 20);
    return company;
}
