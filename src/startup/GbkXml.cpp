#include "startup/GbkXml.h"

#include "core/Gbk.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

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

// An XML name (XML 1.0, fifth edition).
bool isXmlName(const QString& text)
{
    static const QString start = QStringLiteral(
        ":A-Z_a-z\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{2FF}\\x{370}-\\x{37D}\\x{37F}-\\x{1FFF}"
        "\\x{200C}-\\x{200D}\\x{2070}-\\x{218F}\\x{2C00}-\\x{2FEF}\\x{3001}-\\x{D7FF}"
        "\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFFD}\\x{10000}-\\x{EFFFF}");
    static const QRegularExpression name(QStringLiteral("^[%1][-.0-9\\x{B7}\\x{300}-\\x{36F}"
                                                        "\\x{203F}-\\x{2040}%1]*$")
                                             .arg(start));
    return name.match(text).hasMatch();
}

// The first processing instruction whose target is no XML name, or a null node. The parser
// checks the target only when data follows it, so "<?a`?>" loads but does not load again once
// written back (as "<?a` ?>").
QDomNode badProcessingInstruction(const QDomDocument& doc)
{
    QDomNode node = doc.firstChild();
    while (!node.isNull()) {
        if (node.isProcessingInstruction() && !isXmlName(node.toProcessingInstruction().target()))
            return node;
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

} // namespace

bool ParseXmlBytes(const QByteArray& bytes, QDomDocument& doc, QString& error)
{
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(DecodeXmlBytes(bytes), &message, &line, &column)) {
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

bool LoadXmlFile(const QString& file, QDomDocument& doc, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    return ParseXmlBytes(f.readAll(), doc, error);
}
