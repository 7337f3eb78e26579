// Writers of the sub-application description files a portal installation holds: encrypted
// "*.app", function and menu configurations (GBK XML under the configuration-file key) and
// plain "*.trd" files, built from element name/value lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace KVTest {

// Child elements in order: name and text (the text is escaped). A name starting with "<" is
// inserted as raw XML.
using XmlFields = QList<QPair<QString, QString>>;

// "<ROOT>fields</ROOT>" with a GBK declaration, GBK-encoded.
QByteArray gbkXml(const QString& root, const XmlFields& fields);
// One element with child elements, as raw XML for a field list.
QString xmlElement(const QString& name, const XmlFields& fields);

// Writes the XML encrypted with the configuration-file key; false on failure.
[[nodiscard]] bool writeEncryptedXml(const QString& path, const QByteArray& xml);
// A description file "<folder>/<fileName>" of a sub-application with these fields.
[[nodiscard]] bool writeAppFile(const QString& path, const XmlFields& fields);
// A plain external-application file.
[[nodiscard]] bool writeTrdFile(const QString& path, const XmlFields& fields);
// A function configuration: one FUNCTION element per field list.
[[nodiscard]] bool writeFuncFile(const QString& path, const QList<XmlFields>& functions);
// A menu configuration: one POSTTION element per field list.
[[nodiscard]] bool writeMenuFile(const QString& path, const QList<XmlFields>& positions);

} // namespace KVTest
