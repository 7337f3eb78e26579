// Typed access to the database configuration document (root DBCONFIG, its DATABASES with one
// DATABASE per connection, each with its provider DETAILS). The classes wrap nodes of a DOM
// document that the caller keeps; unknown elements and the order of existing ones are left
// alone, and an element a setter adds goes after its last sibling.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

// Common part of the element bindings: guarded text access to named child elements.
class TXMLDBConfigNode
{
public:
    TXMLDBConfigNode() = default;
    explicit TXMLDBConfigNode(const QDomElement& element) : m_element(element) {}

    bool isNull() const { return m_element.isNull(); }
    QDomElement element() const { return m_element; }
    // Whether a child element of that name exists (no element is created).
    bool hasChild(const QString& name) const;

protected:
    // The text of the first child element of that name; '' when it is missing.
    QString childText(const QString& name) const;
    // Sets the text of the first child element of that name, appending it when missing.
    void setChildText(const QString& name, const QString& value);
    // The first child element of that name, appended when missing.
    QDomElement childElement(const QString& name);

private:
    QDomElement m_element;
};

class TXMLDETAILSType : public TXMLDBConfigNode
{
public:
    using TXMLDBConfigNode::TXMLDBConfigNode;

    QString PROVIDER() const { return childText(QStringLiteral("PROVIDER")); }
    QString DATASOURCE() const { return childText(QStringLiteral("DATASOURCE")); }
    QString DATASOURCE_BAKUP() const { return childText(QStringLiteral("DATASOURCE_BAKUP")); }
    QString PERSIST_SECURITY_INFO() const
    {
        return childText(QStringLiteral("PERSIST_SECURITY_INFO"));
    }
    QString USERID() const { return childText(QStringLiteral("USERID")); }
    QString JET_OLEDB_PASSWORD() const { return childText(QStringLiteral("JET_OLEDB_PASSWORD")); }
    QString MODE() const { return childText(QStringLiteral("MODE")); }
    QString PASSWORD() const { return childText(QStringLiteral("PASSWORD")); }

    void setPROVIDER(const QString& v) { setChildText(QStringLiteral("PROVIDER"), v); }
    void setDATASOURCE(const QString& v) { setChildText(QStringLiteral("DATASOURCE"), v); }
    void setDATASOURCE_BAKUP(const QString& v)
    {
        setChildText(QStringLiteral("DATASOURCE_BAKUP"), v);
    }
    void setPERSIST_SECURITY_INFO(const QString& v)
    {
        setChildText(QStringLiteral("PERSIST_SECURITY_INFO"), v);
    }
    void setUSERID(const QString& v) { setChildText(QStringLiteral("USERID"), v); }
    void setJET_OLEDB_PASSWORD(const QString& v)
    {
        setChildText(QStringLiteral("JET_OLEDB_PASSWORD"), v);
    }
    void setMODE(const QString& v) { setChildText(QStringLiteral("MODE"), v); }
    void setPASSWORD(const QString& v) { setChildText(QStringLiteral("PASSWORD"), v); }
};

class TXMLDATABASEType : public TXMLDBConfigNode
{
public:
    using TXMLDBConfigNode::TXMLDBConfigNode;

    QString DISPLAY() const { return childText(QStringLiteral("DISPLAY")); }
    QString NAME() const { return childText(QStringLiteral("NAME")); }
    QString ENABLE() const { return childText(QStringLiteral("ENABLE")); }
    QString DBTYPE() const { return childText(QStringLiteral("DBTYPE")); }
    QString CONTYPE() const { return childText(QStringLiteral("CONTYPE")); }
    QString COMMENT() const { return childText(QStringLiteral("COMMENT")); }
    QString LOCALDB() const { return childText(QStringLiteral("LOCALDB")); }
    QString LOCALDB_BAKUP() const { return childText(QStringLiteral("LOCALDB_BAKUP")); }
    QString CONSTR() const { return childText(QStringLiteral("CONSTR")); }
    // The DETAILS element, appended when missing.
    TXMLDETAILSType DETAILS() { return TXMLDETAILSType(childElement(QStringLiteral("DETAILS"))); }

    void setDISPLAY(const QString& v) { setChildText(QStringLiteral("DISPLAY"), v); }
    void setNAME(const QString& v) { setChildText(QStringLiteral("NAME"), v); }
    void setENABLE(const QString& v) { setChildText(QStringLiteral("ENABLE"), v); }
    void setDBTYPE(const QString& v) { setChildText(QStringLiteral("DBTYPE"), v); }
    void setCONTYPE(const QString& v) { setChildText(QStringLiteral("CONTYPE"), v); }
    void setCOMMENT(const QString& v) { setChildText(QStringLiteral("COMMENT"), v); }
    void setLOCALDB(const QString& v) { setChildText(QStringLiteral("LOCALDB"), v); }
    void setLOCALDB_BAKUP(const QString& v) { setChildText(QStringLiteral("LOCALDB_BAKUP"), v); }
    void setCONSTR(const QString& v) { setChildText(QStringLiteral("CONSTR"), v); }

    // Only the exact, case-sensitive CONTYPE "SQLITE" marks an SQLite file with side files.
    bool isSQLiteFile() const
    {
        return hasChild(QStringLiteral("CONTYPE")) && CONTYPE() == u"SQLITE";
    }
};

class TXMLDATABASESType : public TXMLDBConfigNode
{
public:
    using TXMLDBConfigNode::TXMLDBConfigNode;

    int count() const;
    // The DATABASE item at a 0-based index; a null binding outside the items.
    TXMLDATABASEType DATABASE(int index) const;
    // Appends a new DATABASE element.
    TXMLDATABASEType Add();
    // Inserts a new DATABASE element before the item at index (appends past the end).
    TXMLDATABASEType Insert(int index);
};

class TXMLDBCONFIGType : public TXMLDBConfigNode
{
public:
    using TXMLDBConfigNode::TXMLDBConfigNode;

    // The DATABASES element, appended when missing.
    TXMLDATABASESType DATABASES()
    {
        return TXMLDATABASESType(childElement(QStringLiteral("DATABASES")));
    }
    QString DATABACKUP_PATH() const { return childText(QStringLiteral("DATABACKUP_PATH")); }
    QString DATABACKUP_LOG() const { return childText(QStringLiteral("DATABACKUP_LOG")); }
    void setDATABACKUP_PATH(const QString& v)
    {
        setChildText(QStringLiteral("DATABACKUP_PATH"), v);
    }
    void setDATABACKUP_LOG(const QString& v) { setChildText(QStringLiteral("DATABACKUP_LOG"), v); }
};

// Parses the (already decoded) XML text into `document` and binds its root element DBCONFIG.
// False with the parser's message in `error` when the text is not XML; a null binding when
// the root element is not DBCONFIG.
bool LoadDBCONFIGBYXML(const QString& text, QDomDocument& document, TXMLDBCONFIGType& config,
                       QString& error);
