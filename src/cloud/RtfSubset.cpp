/*
 * Turns RTF into HTML spans in a single pass over the characters. run() keeps one Format per open
 * group, controlWord() changes the top one, and text() writes the escaped text, opening a new span
 * when the format differs from that of the open span. Bytes from \'hh wait in m_bytes until
 * flushBytes() decodes them together, because a GBK character can take two. The colour table must
 * come before the text that uses it, as colours are looked up when a span opens.
 */
#include "RtfSubset.h"

#include "core/Gbk.h"

#include <QColor>
#include <QList>

namespace Cloud {

namespace {

struct Format
{
    // Index into m_colors; an index without an entry leaves the colour unset.
    int color = 0;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    // Set inside the font and colour tables; text is dropped until the group closes.
    bool skip = false;

    bool operator==(const Format& other) const = default;
};

class Converter
{
public:
    explicit Converter(const QString& rtf) : m_rtf(rtf) {}

    QString run()
    {
        QList<Format> stack{Format{}};
        while (m_pos < m_rtf.size()) {
            const QChar c = m_rtf.at(m_pos);
            if (c == u'{') {
                // The inner group starts with a copy of the outer format, so its changes end with
                // it.
                stack.append(stack.last());
                ++m_pos;
            } else if (c == u'}') {
                // Bytes still waiting belong to the format of the group that closes.
                flushBytes(stack.last());
                // The base format stays, so a surplus "}" cannot empty the stack.
                if (stack.size() > 1)
                    stack.removeLast();
                ++m_pos;
            } else if (c == u'\\') {
                controlWord(stack.last());
            } else if (c == u'\r' || c == u'\n') {
                // Line breaks of the source are not text. Waiting bytes are kept, so a two-byte
                // character may be split across lines.
                ++m_pos;
            } else {
                flushBytes(stack.last());
                text(stack.last(), QString(c));
                ++m_pos;
            }
        }
        flushBytes(stack.last());
        closeSpan();
        return m_html;
    }

private:
    void controlWord(Format& format)
    {
        ++m_pos; // the backslash
        if (m_pos >= m_rtf.size())
            return;
        const QChar first = m_rtf.at(m_pos);
        if (first == u'\'') {
            bool ok = false;
            const int byte = m_rtf.mid(m_pos + 1, 2).toInt(&ok, 16);
            // Skips the quote and two digits even when they are no hex number; the byte is then
            // dropped.
            m_pos += 3;
            if (ok)
                m_bytes.append(static_cast<char>(byte));
            return;
        }
        if (!first.isLetter()) {
            flushBytes(format);
            // Other symbols, such as the "*" of "\*", disappear together with their backslash.
            if (first == u'\\' || first == u'{' || first == u'}')
                text(format, QString(first));
            ++m_pos;
            return;
        }
        QString word;
        while (m_pos < m_rtf.size() && m_rtf.at(m_pos).isLetter())
            word += m_rtf.at(m_pos++);
        QString number;
        if (m_pos < m_rtf.size() && m_rtf.at(m_pos) == u'-')
            number += m_rtf.at(m_pos++);
        while (m_pos < m_rtf.size() && m_rtf.at(m_pos).isDigit())
            number += m_rtf.at(m_pos++);
        if (m_pos < m_rtf.size() && m_rtf.at(m_pos) == u' ')
            ++m_pos; // the delimiter belongs to the word
        const bool hasNumber = !number.isEmpty() && number != QLatin1String("-");
        // A word without a number counts as 1, so "\b" switches bold on and "\b0" switches it off.
        const int value = hasNumber ? number.toInt() : 1;
        if (word != QLatin1String("u"))
            flushBytes(format);
        if (word == QLatin1String("fonttbl")) {
            format.skip = true;
        } else if (word == QLatin1String("colortbl")) {
            readColorTable(format);
        } else if (word == QLatin1String("cf")) {
            format.color = value;
        } else if (word == QLatin1String("fs")) {
            format.halfPoints = value;
        } else if (word == QLatin1String("b")) {
            format.bold = value != 0;
        } else if (word == QLatin1String("i")) {
            format.italic = value != 0;
        } else if (word == QLatin1String("par") || word == QLatin1String("line")) {
            if (!format.skip) {
                // Closing first keeps the line break outside the spans; the next text opens a new
                // one.
                closeSpan();
                m_html += QStringLiteral("<br>");
            }
        } else if (word == QLatin1String("u") && hasNumber) {
            text(format, QString(QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value))));
            if (m_pos < m_rtf.size() && m_rtf.at(m_pos) == u'?')
                ++m_pos;
        }
    }

    // "\red..\green..\blue..;" entries up to the end of the group; the first entry (before the
    // first ";") is the default colour.
    void readColorTable(Format& format)
    {
        format.skip = true;
        QColor color;
        bool any = false;
        // Stops in front of the "}", so that run() closes the group and the skipping ends with it.
        while (m_pos < m_rtf.size() && m_rtf.at(m_pos) != u'}') {
            const QChar c = m_rtf.at(m_pos);
            if (c == u';') {
                // "\colortbl;\red255\green0\blue0;" gives an empty entry 0 and "#ff0000" as entry
                // 1, so \cf1 is red. The flag tells an empty entry from one that names black.
                m_colors.append(any ? color.name() : QString());
                color = QColor(0, 0, 0);
                any = false;
                ++m_pos;
            } else if (c == u'\\') {
                ++m_pos;
                QString word, number;
                while (m_pos < m_rtf.size() && m_rtf.at(m_pos).isLetter())
                    word += m_rtf.at(m_pos++);
                while (m_pos < m_rtf.size() && m_rtf.at(m_pos).isDigit())
                    number += m_rtf.at(m_pos++);
                any = true;
                if (word == QLatin1String("red"))
                    color.setRed(number.toInt());
                else if (word == QLatin1String("green"))
                    color.setGreen(number.toInt());
                else if (word == QLatin1String("blue"))
                    color.setBlue(number.toInt());
            } else {
                ++m_pos;
            }
        }
    }

    void flushBytes(const Format& format)
    {
        if (m_bytes.isEmpty())
            return;
        const QString decoded = Gbk::decode(m_bytes);
        m_bytes.clear();
        text(format, decoded);
    }

    void text(const Format& format, const QString& value)
    {
        if (format.skip)
            return;
        if (!m_open || !(format == m_current)) {
            closeSpan();
            // 21 half-points give "10.5pt".
            QString style = QStringLiteral("font-size:%1pt;").arg(format.halfPoints / 2.0);
            const QString color = m_colors.value(format.color);
            if (!color.isEmpty())
                style += QStringLiteral("color:%1;").arg(color);
            if (format.bold)
                style += QStringLiteral("font-weight:bold;");
            if (format.italic)
                style += QStringLiteral("font-style:italic;");
            m_html += QStringLiteral("<span style=\"%1\">").arg(style);
            m_open = true;
            m_current = format;
        }
        m_html += value.toHtmlEscaped();
    }

    void closeSpan()
    {
        if (m_open)
            m_html += QStringLiteral("</span>");
        m_open = false;
    }

    const QString m_rtf;
    qsizetype m_pos = 0;
    QString m_html;
    QStringList m_colors;
    QByteArray m_bytes;
    // Format of the open span; it means nothing while m_open is false.
    Format m_current;
    bool m_open = false;
};

} // namespace

QString RtfToHtml(const QString& rtf)
{
    return Converter(rtf).run();
}

QString RtfText(const QString& plain)
{
    QString escaped;
    escaped.reserve(plain.size());
    for (const QChar c : plain) {
        // These three characters start control words or groups. "a{b}" becomes "a\{b\}", which
        // controlWord() turns back into plain braces.
        if (c == u'\\' || c == u'{' || c == u'}')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

} // namespace Cloud
