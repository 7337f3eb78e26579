/*
 * Builds XML from field lists, encodes it as GBK and writes it to disk. The app, function and menu
 * writers pass through the encrypting step, while the trd writer stores the encoded bytes
 * directly. Nested elements are rendered to text first and then passed on as raw fields.
 */
#include "SubAppFiles.h"

#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"

namespace KVTest {
namespace {

QString children(const XmlFields& fields)
{
    QString xml;
    for (const auto& [name, value] : fields) {
        if (name.startsWith(u'<'))
            xml += name;
        else
            xml += QStringLiteral("<%1>%2</%1>").arg(name, value.toHtmlEscaped());
    }
    return xml;
}

bool writeList(const QString& path, const QString& element, const QList<XmlFields>& items)
{
    XmlFields fields;
    for (const XmlFields& item : items)
        fields.append({xmlElement(element, item), QString()});
    return writeEncryptedXml(path, gbkXml(QStringLiteral("ROOT"), fields));
}

} // namespace

QString xmlElement(const QString& name, const XmlFields& fields)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, children(fields));
}

QByteArray gbkXml(const QString& root, const XmlFields& fields)
{
    return Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n") +
                       xmlElement(root, fields));
}

bool writeEncryptedXml(const QString& path, const QByteArray& xml)
{
    return writeFile(path,
                     f_VundDESCryptFile::EncryptCfgData(xml, CipherSettings::ConfigFileKey()));
}

bool writeAppFile(const QString& path, const XmlFields& fields)
{
    return writeEncryptedXml(path, gbkXml(QStringLiteral("SUBAPP"), fields));
}

bool writeTrdFile(const QString& path, const XmlFields& fields)
{
    return writeFile(path, gbkXml(QStringLiteral("THIRDAPP"), fields));
}

bool writeFuncFile(const QString& path, const QList<XmlFields>& functions)
{
    return writeList(path, QStringLiteral("FUNCTION"), functions);
}

bool writeMenuFile(const QString& path, const QList<XmlFields>& positions)
{
    return writeList(path, QStringLiteral("POSTTION"), positions);
}

} // namespace KVTest
