// Helpers every part of the cloud backup shares: its error type, its daily log, the XML escaping
// of texts kept in packs, and the checks that keep SQL text built from configuration safe.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <stdexcept>

namespace Cloud {

// A failure of a cloud step. Each level that passes it on puts its own prefix before the text,
// so the user reads the whole chain.
class CloudError : public std::runtime_error
{
public:
    explicit CloudError(const QString& text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

[[noreturn]] void Raise(const QString& text);

// Appends one line "HH:mm:ss.zzz: text" to Log/CouldLog_[yyyy-MM-dd].log of the installation.
// The first line of a process removes the day files 93 to 200 days old. The log never fails;
// nothing is written when the Log folder is missing.
void WriteCloudLog(const QString& text);
// The day files a clean-up on `today` removes (93 to 200 days back, inclusive).
QStringList ExpiredCloudLogNames(const QDate& today);
QString CloudLogFileName(const QDate& day);

// The item of a parameter string that carries the text of a failure.
inline const QString ResultMessageKey = QStringLiteral("ResultMsgStr");

// A configured text of "-" stands for none.
QString NoDash(const QString& text);

QString XmlEscapeText(const QString& text);
// With apostropheAsQuote, "&apos;" becomes the double quote.
QString XmlUnescapeText(const QString& text, bool apostropheAsQuote = false);

// Whether a text may stand in SQL as a table or column name: letters, digits and "_", not
// starting with a digit.
bool IsSqlIdentifier(const QString& name);
// Raises `what` + name when the name is not an identifier.
void CheckSqlIdentifier(const QString& name, const QString& what);
// Whether a value may replace a macro inside SQL text: letters, digits and "-" only, so it can
// never end a quoted literal or add a clause.
bool IsSafeMacroValue(const QString& value);

// A condition for a WHERE clause: the text with "?" placeholders and the values bound to them,
// and the same condition with the values written as quoted literals, which is only ever stored
// as a record of what was selected, never executed.
struct SqlCondition
{
    QString text;
    QString literal;
    QVariantList params;

    bool isEmpty() const { return text.isEmpty(); }
    static SqlCondition Plain(const QString& sql) { return {sql, sql, {}}; }
    // Appends a fragment of SQL text.
    SqlCondition& add(const QString& sql);
    // Appends a placeholder bound to the value.
    SqlCondition& bind(const QString& value);
    SqlCondition& add(const SqlCondition& other);
    // "(this) and (other)", or whichever is not empty.
    SqlCondition andWith(const SqlCondition& other) const;
};

QString QuotedSqlLiteral(const QString& value);

} // namespace Cloud
