#include "runtime/KVRedact.h"

#include <QRegularExpression>

namespace KVRuntime {

bool IsSecretParamName(const QString& name)
{
    static const char* const marks[] = {"PWD", "PASSWORD", "TOKEN", "KEY", "SECRET"};
    for (const char* mark : marks)
        if (name.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

QString RedactParams(const QString& params)
{
    // A name starts an item or follows a blank (several parameters in one argument), a '?' or
    // a '&' (the query of a web address); the value of a secret one runs to the end of its
    // item, blanks and later query items included.
    static const QRegularExpression named(QStringLiteral("(?:^|[\\s?&])([^\\s=?&]+)="));
    QStringList items = params.split(u';');
    for (QString& item : items) {
        QRegularExpressionMatchIterator it = named.globalMatch(item);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (IsSecretParamName(match.captured(1))) {
                item = item.left(match.capturedEnd(0)) + QLatin1String(RedactedValue);
                break;
            }
        }
    }
    return items.join(u';');
}

QString RedactArguments(const QStringList& arguments)
{
    QStringList redacted;
    redacted.reserve(arguments.size());
    for (const QString& argument : arguments)
        redacted << RedactParams(argument);
    return redacted.join(u' ');
}

} // namespace KVRuntime
