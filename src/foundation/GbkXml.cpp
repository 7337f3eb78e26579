#include "foundation/GbkXml.h"

#include "core/Gbk.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <utility>

namespace OutsideXml {

namespace {

QString named(const QString& source)
{
    return source.isEmpty() ? QStringLiteral("XML文本") : source;
}

// What the markup pass found past the bounds, and where its tag begins.
struct MarkupFinding
{
    enum Kind { None, Declaration, WideElement } kind = None;
    qsizetype offset = 0;
};

// The offset just past the first `end` at or after `from`, or the text's end without one.
qsizetype skipPast(QStringView text, qsizetype from, QStringView end)
{
    const qsizetype at = text.indexOf(end, from);
    return at < 0 ? text.size() : at + end.size();
}

// Finds a declaration (a DOCTYPE, or the entity and other declarations only one may hold) and
// an element with more attributes than the bound, walking the markup the way the reader splits
// it in one linear pass. The reader cannot be asked: it reports a DOCTYPE only once it has
// expanded the parameter entities of its internal subset, and an element only once it has
// compared each of its attributes with all before it. Within a well-formed text the pass sees
// what the reader sees; where the text is not well-formed the reader stops there anyway.
MarkupFinding findUnboundedMarkup(QStringView text)
{
    qsizetype at = 0;
    while ((at = text.indexOf(u'<', at)) >= 0) {
        const QStringView tag = text.sliced(at);
        if (tag.startsWith(u"<!--")) {
            at = skipPast(text, at + 4, u"-->");
        } else if (tag.startsWith(u"<![CDATA[")) {
            at = skipPast(text, at + 9, u"]]>");
        } else if (tag.startsWith(u"<!")) {
            return {MarkupFinding::Declaration, at};
        } else if (tag.startsWith(u"<?")) {
            at = skipPast(text, at + 2, u"?>");
        } else {
            // A start or end tag: each attribute has one quoted value, which may hold a '>'.
            const qsizetype start = at;
            int attributes = 0;
            for (++at; at < text.size() && text[at] != u'>'; ++at) {
                const QChar quote = text[at];
                if (quote != u'"' && quote != u'\'')
                    continue;
                if (++attributes > MaxAttributes)
                    return {MarkupFinding::WideElement, start};
                at = text.indexOf(quote, at + 1);
                if (at < 0)
                    return {};
            }
        }
    }
    return {};
}

// The line and column, from 1, of an offset of the text.
std::pair<qsizetype, qsizetype> positionOf(QStringView text, qsizetype offset)
{
    const QStringView before = text.first(offset);
    return {before.count(u'\n') + 1, offset - before.lastIndexOf(u'\n')};
}

} // namespace

bool CheckSize(qsizetype bytes, const QString& source, QString& error)
{
    if (bytes <= MaxBytes)
        return true;
    error =
        QStringLiteral("%1过大（%2字节，最多%3字节）").arg(named(source)).arg(bytes).arg(MaxBytes);
    return false;
}

bool CheckLimits(const QString& text, const QString& source, QString& error)
{
    // A character takes at least one byte in every encoding the suite reads.
    if (!CheckSize(text.size(), source, error))
        return false;
    if (const MarkupFinding found = findUnboundedMarkup(text); found.kind != MarkupFinding::None) {
        const auto [line, column] = positionOf(text, found.offset);
        error = found.kind == MarkupFinding::Declaration
                    ? QStringLiteral("%1含有DOCTYPE等声明 (line %2, column %3)")
                          .arg(named(source))
                          .arg(line)
                          .arg(column)
                    : QStringLiteral("%1的元素属性超过%2个 (line %3)")
                          .arg(named(source))
                          .arg(MaxAttributes)
                          .arg(line);
        return false;
    }
    QXmlStreamReader reader(text);
    // Read as the document parser reads (QDomDocument::setContent of a text): a prefix that
    // stops a reader of namespaces must not stop the count while the parser goes on building.
    reader.setNamespaceProcessing(false);
    // The bound passed, with the line the reader stopped on.
    const auto refuse = [&](const QString& sentence, qsizetype bound) {
        error = sentence.arg(named(source)).arg(bound).arg(reader.lineNumber());
        return false;
    };
    int depth = 0;
    qsizetype nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth)
                return refuse(QStringLiteral("%1嵌套超过%2层 (line %3)"), MaxDepth);
            // Each attribute is a node of the document too, and a wide file's cost.
            nodes += reader.attributes().size();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            continue;
        case QXmlStreamReader::Characters:
            if (reader.isWhitespace())
                continue;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            break;
        default:
            continue;
        }
        if (++nodes > MaxNodes)
            return refuse(QStringLiteral("%1的节点超过%2个 (line %3)"), MaxNodes);
    }
    // Only a text counted to its end is known to be within the bounds.
    if (reader.hasError()) {
        error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(reader.errorString())
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber());
        return false;
    }
    return true;
}

} // namespace OutsideXml

QString DecodeXmlBytes(const QByteArray& bytes)
{
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(200)));
    const QString encoding = m.hasMatch() ? m.captured(1).toUpper() : QString();
    if (encoding.startsWith(u"GB"))
        return Gbk::decode(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (encoding.isEmpty() && utf8.hasError())
        return Gbk::decode(bytes);
    return text;
}

namespace {

// Whether the parser reads a processing instruction of that target again once it is written
// back: it checks the target only when data follows it, so "<?a`?>" loads but "<?a` ?>", as
// the document writes it, does not.
bool targetReadsBack(const QString& target)
{
    if (target == u"xml") // the declaration, which the document keeps as an instruction
        return true;
    QDomDocument probe;
    return probe.setContent(QStringLiteral("<?%1 ?><r/>").arg(target));
}

// The first processing instruction whose target would not read back, or a null node. Each
// target is probed once.
QDomNode badProcessingInstruction(const QDomDocument& doc)
{
    QHash<QString, bool> probed;
    QDomNode node = doc.firstChild();
    while (!node.isNull()) {
        if (node.isProcessingInstruction()) {
            const QString target = node.toProcessingInstruction().target();
            auto known = probed.constFind(target);
            if (known == probed.cend())
                known = probed.insert(target, targetReadsBack(target));
            if (!*known)
                return node;
        }
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull())
            node = node.parentNode();
        if (!node.isNull())
            node = node.nextSibling();
    }
    return {};
}

// Parses a text already found within the bounds.
bool parseWithinBounds(const QString& text, QDomDocument& doc, QString& error)
{
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, &message, &line, &column)) {
        error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    if (const QDomNode bad = badProcessingInstruction(doc); !bad.isNull()) {
        error = QStringLiteral("%1 is an invalid processing instruction name (line %2, column %3)")
                    .arg(bad.toProcessingInstruction().target())
                    .arg(bad.lineNumber())
                    .arg(bad.columnNumber());
        doc.clear();
        return false;
    }
    return true;
}

} // namespace

bool ParseXmlText(const QString& text, QDomDocument& doc, QString& error, const QString& source)
{
    return OutsideXml::CheckLimits(text, source, error) && parseWithinBounds(text, doc, error);
}

bool ParseXmlBytes(const QByteArray& bytes, QDomDocument& doc, QString& error,
                   const QString& source)
{
    if (!OutsideXml::CheckSize(bytes.size(), source, error))
        return false;
    return ParseXmlText(DecodeXmlBytes(bytes), doc, error, source);
}

bool ReadXmlFileText(const QString& file, QString& text, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    // The size is known before a byte is read.
    if (!OutsideXml::CheckSize(f.size(), file, error))
        return false;
    text = DecodeXmlBytes(f.readAll());
    return OutsideXml::CheckLimits(text, file, error);
}

bool LoadXmlFile(const QString& file, QDomDocument& doc, QString& error)
{
    QString text;
    return ReadXmlFileText(file, text, error) && parseWithinBounds(text, doc, error);
}
