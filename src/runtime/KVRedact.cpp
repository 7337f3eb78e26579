#include "runtime/KVRedact.h"

#include <QRegularExpression>

namespace KVRuntime {

bool IsSecretParamName(const QString& name)
{
    static const char* const marks[] = {"PWD", "PASSWD", "PASSWORD", "TOKEN", "KEY", "SECRET"};
    for (const char* mark : marks)
        if (name.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

qsizetype SecretValueStart(const QString& item)
{
    // A name starts the item or follows a blank, a '?' or a '&'; the value of a secret one runs
    // to the end of the item, blanks and later query items included.
    static const QRegularExpression named(QStringLiteral("(?:^|[\\s?&])([^\\s=?&]+)="));
    QRegularExpressionMatchIterator it = named.globalMatch(item);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (IsSecretParamName(match.captured(1)))
            return match.capturedEnd(0);
    }
    return -1;
}

QString RedactParams(const QString& params)
{
    QStringList items = params.split(u';');
    for (QString& item : items)
        if (const qsizetype start = SecretValueStart(item); start >= 0)
            item = item.left(start) + QLatin1String(RedactedValue);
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
