/*
 * Checks and filters ids by one character rule built on ASCII ranges, so full-width digits and
 * accented letters are refused.
 */
#include "core/TaxpayerId.h"

#include <algorithm>

namespace TaxpayerId {

bool IsCharacter(QChar c, Form form)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
           u == u'-' || u == u'@' || (u == u'_' && form == Form::Company);
}

bool IsValid(const QString& id)
{
    return !id.isEmpty() && id.size() <= MaxLength &&
           std::all_of(id.begin(), id.end(), [](QChar c) { return IsCharacter(c); });
}

Filtered Filter(const QString& text, Form form)
{
    Filtered result;
    for (const QChar c : text) {
        // Refused characters are sorted out before the length is counted, so 25 valid characters
        // typed with blanks between them are all kept.
        if (!IsCharacter(c, form)) {
            if (!result.refused.contains(c))
                result.refused += c;
        } else if (result.kept.size() < MaxLength) {
            result.kept += c;
        } else {
            result.cut += c;
        }
    }
    return result;
}

} // namespace TaxpayerId
