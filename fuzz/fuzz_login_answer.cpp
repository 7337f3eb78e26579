// The login server's JSON answers, read with the helpers the online logins use: the answer
// object, members that hold an object or its JSON text, and the company records of a taxpayer
// list, each field cut to its width in the portal's code page.
#include "FuzzSupport.h"
#include "core/Gbk.h"
#include "login/f_OnlineAnswer.h"

#include <QJsonArray>

using FuzzSupport::require;

namespace {

void requireWidth(const QString& text, int width)
{
    require(Gbk::encode(text).size() <= width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonObject> root = ParseAnswer(answer);
    if (!root)
        return 0;
    const std::optional<QJsonObject> payload = ObjectOrText(root->value(QLatin1String("data")));
    const std::optional<QJsonObject> info =
        payload ? ObjectOrText(payload->value(QLatin1String("ssoLoginInfo"))) : std::nullopt;
    const QJsonValue list = info ? info->value(QLatin1String("nsrInfoList"))
                                 : root->value(QLatin1String("nsrInfoList"));
    for (const QJsonValue& taxpayer : list.toArray()) {
        const TCompanyAllInfo company = CompanyFromTaxpayer(
            taxpayer.toObject(), {QStringLiteral("shxyDm"), QStringLiteral("nsrsbhGs")});
        requireWidth(company.sQYSBH, 30);
        requireWidth(company.sQYMC, 80);
        requireWidth(company.sYYDZ, 200);
        requireWidth(company.sZONECODE, 20);
    }
    requireWidth(CutToWidth(answer, 17), 17);
    return 0;
}
