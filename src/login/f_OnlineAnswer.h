// The login server's JSON answers as the online logins read them: the answer object, members
// that hold an object or its JSON text, and company records cut to the widths of their fields.
#pragma once

#include "core/f_GlobalDefine.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Fills a company record from one taxpayer object of an answer. `numberKeys` are tried in order
// for the taxpayer number until one gives a text.
TCompanyAllInfo CompanyFromTaxpayer(const QJsonObject& taxpayer, const QStringList& numberKeys);
// A member that holds an object or the JSON text of one; nothing for anything else.
std::optional<QJsonObject> ObjectOrText(const QJsonValue& value);
// The answer as a JSON object; nothing when it is not one.
std::optional<QJsonObject> ParseAnswer(const QString& answer);

// The text cut to `width` bytes of the portal's code page.
QString CutToWidth(const QString& text, int width);
