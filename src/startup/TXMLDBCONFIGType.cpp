/*
 * Implements the DOM bindings behind the typed configuration classes. Readers look up the first
 * direct child of a given name and never create one, while setters and childElement append what is
 * missing. Bindings share nodes with the document filled by LoadDBCONFIGBYXML, so an edit through
 * a binding shows up in that document.
 */
#include "startup/TXMLDBCONFIGType.h"
#include "foundation/GbkXml.h"

bool TXMLDBConfigNode::hasChild(const QString& name) const
{
    return !m_element.isNull() && !m_element.firstChildElement(name).isNull();
}

QString TXMLDBConfigNode::childText(const QString& name) const
{
    if (m_element.isNull())
        return QString();
    return m_element.firstChildElement(name).text();
}

// Drops all former children first, CDATA included. An empty value leaves the element in place
// without content.
void TXMLDBConfigNode::setChildText(const QString& name, const QString& value)
{
    QDomElement child = childElement(name);
    while (!child.firstChild().isNull())
        child.removeChild(child.firstChild());
    if (!value.isEmpty())
        child.appendChild(child.ownerDocument().createTextNode(value));
}

// On a null binding nothing is created and the result is null as well.
QDomElement TXMLDBConfigNode::childElement(const QString& name)
{
    QDomElement child = m_element.firstChildElement(name);
    if (child.isNull() && !m_element.isNull()) {
        child = m_element.ownerDocument().createElement(name);
        m_element.appendChild(child);
    }
    return child;
}

namespace {
const QString kDatabaseTag = QStringLiteral("DATABASE");
}

int TXMLDATABASESType::count() const
{
    int n = 0;
    for (QDomElement e = element().firstChildElement(kDatabaseTag); !e.isNull();
         e = e.nextSiblingElement(kDatabaseTag))
        ++n;
    return n;
}

// Walks the siblings from the first item on each call; running past the last one ends in a null
// element and so a null binding.
TXMLDATABASEType TXMLDATABASESType::DATABASE(int index) const
{
    if (index < 0)
        return TXMLDATABASEType();
    QDomElement e = element().firstChildElement(kDatabaseTag);
    for (int i = 0; i < index && !e.isNull(); ++i)
        e = e.nextSiblingElement(kDatabaseTag);
    return TXMLDATABASEType(e);
}

TXMLDATABASEType TXMLDATABASESType::Add()
{
    QDomElement parent = element();
    QDomElement item = parent.ownerDocument().createElement(kDatabaseTag);
    parent.appendChild(item);
    return TXMLDATABASEType(item);
}

// A negative index finds no item either, so it appends just like one past the end.
TXMLDATABASEType TXMLDATABASESType::Insert(int index)
{
    const TXMLDATABASEType before = DATABASE(index);
    if (before.isNull())
        return Add();
    QDomElement parent = element();
    QDomElement item = parent.ownerDocument().createElement(kDatabaseTag);
    parent.insertBefore(item, before.element());
    return TXMLDATABASEType(item);
}

bool LoadDBCONFIGBYXML(const QString& text, QDomDocument& document, TXMLDBCONFIGType& config,
                       QString& error)
{
    // Both outputs are reset first, so a failed parse leaves no binding to an earlier document.
    document = QDomDocument();
    config = TXMLDBCONFIGType();
    if (!ParseXmlText(text, document, error, QStringLiteral("数据库配置")))
        return false;
    const QDomElement root = document.documentElement();
    // Another root still returns true, so callers must check config.isNull() as well as the
    // result.
    if (root.tagName() == u"DBCONFIG")
        config = TXMLDBCONFIGType(root);
    return true;
}
