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

bool ParseXmlBytes(const QByteArray& bytes, QDomDocument& doc, QString& error)
{
    QString message;
    int line = 0;
    int column = 0;
    if (doc.setContent(DecodeXmlBytes(bytes), &message, &line, &column))
        return true;
    error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
    return false;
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
