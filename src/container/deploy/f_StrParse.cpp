/*
 * Parses colour markup in one recursive pass at construction and yields the plain text, a list of
 * segments and an error text. The recursion levels share one read position, so a nested call
 * starts where its caller stopped and hands back the advanced position. Characters that do not
 * form a complete opening marker stay in the plain text.
 */
#include "container/deploy/f_StrParse.h"

#include "core/f_GlobalDefine.h"

namespace {

const QLatin1String OpenMarker("[COLOR");
const QLatin1String CloseMarker("[/COLOR]");

bool startsAt(const QString& text, int pos, QLatin1String marker)
{
    return QStringView(text).mid(pos).startsWith(marker, Qt::CaseInsensitive);
}

} // namespace

TStrParse::TStrParse(const QString& source) : m_source(source)
{
    int pos = 0;
    bool closed = false;
    m_plain = parse(pos, 0, closed);
}

QString TStrParse::parse(int& pos, int depth, bool& closed)
{
    QString plain;
    closed = false;
    const int length = int(m_source.size());
    while (pos < length) {
        // At depth 0 a stray closing marker is not consumed and remains plain text.
        if (depth > 0 && startsAt(m_source, pos, CloseMarker)) {
            pos += int(CloseMarker.size());
            closed = true;
            return plain;
        }
        const int close =
            startsAt(m_source, pos, OpenMarker) ? int(m_source.indexOf(u']', pos)) : -1;
        // In "a[COLOR=255]b[/COLOR]c" pos is 1, header 7 and close 11, so the settings are "255"
        // and the plain text becomes "abc".
        const int header = pos + int(OpenMarker.size());
        if (close < 0 || header >= length || m_source[header] != u'=') {
            plain += m_source[pos++];
            continue;
        }
        // "=<colour>" optionally followed by ";URL=" and a parameter string.
        const QString settings = m_source.mid(header + 1, close - header - 1);
        const qsizetype urlAt = settings.indexOf(QLatin1String(";URL="), 0, Qt::CaseInsensitive);
        Segment segment;
        segment.Start = pos;
        segment.Color = settings.left(urlAt < 0 ? settings.size() : urlAt).trimmed().toInt();
        if (urlAt >= 0) {
            const QString params = settings.mid(urlAt + 5);
            segment.Url = ReadParamValue(params, QStringLiteral("url"));
            segment.UseDefaultBrowser =
                ReadParamValue(params, QStringLiteral("UseDefaultBrowser")) != u"0";
            const QString browser = ReadParamValue(params, QStringLiteral("QZBrowserType"));
            if (!browser.isEmpty())
                segment.BrowserType = browser;
        }
        // The slot is taken before recursing, so outer segments precede inner ones. An index is
        // kept because nested push_back calls may reallocate the vector.
        const size_t index = m_segments.size();
        m_segments.push_back(segment);
        pos = close + 1;
        bool innerClosed = false;
        const QString inner = parse(pos, depth + 1, innerClosed);
        m_segments[index].Text = inner;
        if (!innerClosed)
            m_error += QStringLiteral("未找到结束标记，开始位置") + QString::number(segment.Start);
        plain += inner;
    }
    return plain;
}
