/*
 * Supplies the small shared tools of the cloud code: raising errors, a daily log with its own
 * clean-up, XML escaping and the building of SQL conditions. A SqlCondition grows by chained add
 * and bind calls that keep its placeholder text, literal text and parameter list in step.
 */
#include "CloudSupport.h"

#include "runtime/KVLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>

namespace Cloud {

// The base class gets the text as UTF-8 for what(), while m_text keeps the original QString for
// callers that add a prefix.
CloudError::CloudError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
{
}

void Raise(const QString& text)
{
    throw CloudError(text);
}

QString CloudLogFileName(const QDate& day)
{
    return QStringLiteral("CouldLog_[") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("].log");
}

// Builds 108 names without looking at the disk; the caller removes those that exist.
QStringList ExpiredCloudLogNames(const QDate& today)
{
    QStringList names;
    for (int age = 93; age <= 200; ++age)
        names << CloudLogFileName(today.addDays(-age));
    return names;
}

void WriteCloudLog(const QString& text)
{
    static std::atomic<bool> cleaned{false};
    const QString folder = KVRuntime::GetLogFolder();
    if (!QFileInfo(folder).isDir())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The atomic exchange lets one thread alone do the clean-up. A missing folder returns earlier,
    // so the clean-up stays due. The names are appended directly, so the folder path must end with
    // a separator.
    if (!cleaned.exchange(true)) {
        for (const QString& name : ExpiredCloudLogNames(now.date()))
            QFile::remove(folder + name);
    }
    QFile file(folder + CloudLogFileName(now.date()));
    if (!file.open(QIODevice::Append))
        return;
    file.write((now.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(": ") + text +
                QStringLiteral("\r\n"))
                   .toUtf8());
}

QString NoDash(const QString& text)
{
    return text.trimmed() == QStringLiteral("-") ? QString() : text.trimmed();
}

QString XmlEscapeText(const QString& text)
{
    // The ampersand goes first; otherwise the one in a fresh "&lt;" would be escaped again to
    // "&amp;lt;".
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

QString XmlUnescapeText(const QString& text, bool apostropheAsQuote)
{
    QString out = text;
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&apos;"),
                apostropheAsQuote ? QStringLiteral("\"") : QStringLiteral("'"));
    // The ampersand goes last, so "&amp;lt;" comes back as the text "&lt;" and not as "<".
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

bool IsSqlIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

void CheckSqlIdentifier(const QString& name, const QString& what)
{
    if (!IsSqlIdentifier(name))
        Raise(what + name);
}

bool IsSafeMacroValue(const QString& value)
{
    // Unlike an identifier, an empty value passes.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]*$"));
    return pattern.match(value).hasMatch();
}

SqlCondition& SqlCondition::add(const QString& sql)
{
    text += sql;
    literal += sql;
    return *this;
}

// For example, add("a=") and bind("x'y") give the text a=?, the literal a='x''y' and one parameter
// x'y. Parameters must be bound in the order of their placeholders.
SqlCondition& SqlCondition::bind(const QString& value)
{
    text += u'?';
    literal += QuotedSqlLiteral(value);
    params << value;
    return *this;
}

SqlCondition& SqlCondition::add(const SqlCondition& other)
{
    text += other.text;
    literal += other.literal;
    params += other.params;
    return *this;
}

SqlCondition SqlCondition::andWith(const SqlCondition& other) const
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return other;
    // The parentheses keep an "or" inside either side from regrouping with the "and". This side's
    // parameters come first, matching its placeholders.
    SqlCondition both;
    both.add(QStringLiteral("("))
        .add(*this)
        .add(QStringLiteral(") and ("))
        .add(other)
        .add(QStringLiteral(")"));
    return both;
}

QString QuotedSqlLiteral(const QString& value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

} // namespace Cloud
