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

// The first processing instruction whose target would not read back, or a null node.
QDomNode badProcessingInstruction(const QDomDocument& doc)
{
    QDomNode node = doc.firstChild();
    while (!node.isNull()) {
        if (node.isProcessingInstruction() &&
            !targetReadsBack(node.toProcessingInstruction().target()))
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
