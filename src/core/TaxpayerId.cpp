#include "core/TaxpayerId.h"

#include <QRegularExpression>

namespace TaxpayerId {

QString Characters()
{
    return QStringLiteral("[-0-9@A-Z_a-z]*");
}

bool IsValid(const QString& id)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(Characters()));
    return !id.isEmpty() && id.size() <= MaxLength && whole.match(id).hasMatch();
}

} // namespace TaxpayerId
