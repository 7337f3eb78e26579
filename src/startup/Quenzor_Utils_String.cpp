/*
 * Provides byte moving and string helpers that return new strings and leave their input unchanged.
 */
#include "startup/Quenzor_Utils_String.h"

#include <cstring>

void MoveBytes(const void* source, void* target, size_t count)
{
    // memmove must not be given null pointers even for zero bytes, so an empty move skips the
    // call.
    if (count)
        std::memmove(target, source, count);
}

QString TrimCtl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

QString CopyStr(const QString& text, int index, int count)
{
    // The 1-based index becomes 0-based here: "abcdef" with index 3 and count 2 gives "cd".
    const int from = qMax(index, 1) - 1;
    if (count < 1 || from >= text.size())
        return QString();
    return text.mid(from, count);
}

QStringList SplitByCharSet(const QString& text, const QString& charSet)
{
    QStringList parts;
    QString part;
    for (QChar c : text) {
        // Empty parts are never stored, so "/a//b/" split at "/" gives just "a" and "b".
        if (charSet.contains(c)) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}
