/*
 * Moves the database paths in an encrypted XML configuration into a user-data folder. ChangeDBC
 * drives the work: it decrypts and parses the file, passes each DATABASE entry and its existing
 * DETAILS to RelocateEntry, and formats, encodes and encrypts the document again only when a path
 * changed. The folders, the configuration file and the copy switch must be set before that call.
 * RelocateEntry edits nodes shared with the parsed document, so its changes need no handing back.
 * Document dumps go through redactedXml before they reach the debug log.
 */
#include "startup/TDBCChangeService.h"

#include "core/Gbk.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "startup/ConfigFileCipher.h"
#include "startup/TXMLDBCONFIGType.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>");

void debugLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

// "X:\..." (also written with a forward slash).
bool isDrivePath(const QString& p)
{
    // At least one character must follow the separator, so "C:\" alone does not count, and the
    // size test also keeps the index accesses in range.
    return p.size() > 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/');
}

// Whether a DATASOURCE names a file: an absolute path, or a relative path whose last component
// carries a file extension. Server names, addresses and instance names are left alone.
bool dataSourceIsFile(const QString& ds)
{
    if (isDrivePath(ds) || ds.startsWith(u'/') || ds.startsWith(u'\\'))
        return true;
    // Either separator may come last. "DB\data.mdb" counts as a file and "SERVER\SQLEXPRESS" does
    // not; a bare "data.mdb" has no separator and is left alone too.
    const qsizetype sep = std::max(ds.lastIndexOf(u'\\'), ds.lastIndexOf(u'/'));
    if (sep < 0)
        return false;
    // The extension must begin with a letter, so a last component such as "v1.2" is not taken for
    // a file name.
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z][A-Za-z0-9]*$"));
    return extension.match(ds.mid(sep + 1)).hasMatch();
}

// Elements whose text is a secret or may hold one; their values never reach the log.
bool isSecretElement(const QString& tag)
{
    return tag == u"PASSWORD" || tag == u"JET_OLEDB_PASSWORD" || tag == u"CONSTR";
}

// Masks secret elements at any depth by replacing all their children with one text node. An empty
// secret stays empty, so the log still shows that no value was set.
void redact(QDomNode node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && isSecretElement(child.nodeName()) &&
            !child.toElement().text().isEmpty()) {
            // removeChild detaches the node, so the loop asks for the first child again each time
            // instead of stepping to a sibling.
            while (!child.firstChild().isNull())
                child.removeChild(child.firstChild());
            child.appendChild(child.ownerDocument().createTextNode(QStringLiteral("******")));
        } else {
            redact(child);
        }
    }
}

QString redactedXml(const QDomDocument& document)
{
    // QDom handles share their nodes, so a plain assignment would let redact overwrite the
    // passwords in the document that is saved later. The deep clone keeps the masking out of it.
    QDomDocument copy = document.cloneNode(true).toDocument();
    redact(copy);
    return GetFormatXmlData(copy);
}

// Builds the attribute part of a start tag with one blank before each attribute, so the result can
// follow the element name directly and is empty when there are no attributes.
QString attributesText(const QDomNode& node)
{
    QString text;
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attr = attributes.item(i).toAttr();
        if (attr.isNull()) {
            debugLog(QStringLiteral("Name:%1,atrribut:%2,aType:%3")
                         .arg(node.nodeName(), attributes.item(i).nodeName())
                         .arg(int(attributes.item(i).nodeType())));
            continue;
        }
        text += u' ' + attr.name() + QStringLiteral("=\"") + XmlEscapeText(attr.value()) + u'"';
    }
    return text;
}

// The value is only meaningful right after the failed call, since later system calls may overwrite
// errno.
int lastSystemError()
{
    return errno;
}

} // namespace

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again. The apostrophe can stay as it is because attributesText puts attribute values in double
// quotes.
QString XmlEscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString XmlCData(const QString& text)
{
    // Each "]]>" is split after its first "]": that "]" closes one section, the rest opens the
    // next.
    QString out = QStringLiteral("<![CDATA[");
    qsizetype from = 0;
    qsizetype at;
    // For "a]]>b" the match is at 1: the first section receives "a]", from becomes 2, and the
    // second section receives "]>b". Neither part contains the full terminator.
    while ((at = text.indexOf(QStringLiteral("]]>"), from)) >= 0) {
        out += text.mid(from, at + 1 - from) + QStringLiteral("]]><![CDATA[");
        from = at + 1;
    }
    return out + text.mid(from) + QStringLiteral("]]>");
}

// Recurses through the tree and picks the layout by content: a document adds no level of its own,
// a single text or CDATA child stays on its parent's line, and other children go on deeper lines
// of their own.
QString GetFormatXmlData(const QDomNode& node, const QString& indent)
{
    const QString deeper = indent + QString(8, u' ');
    if (node.isDocument()) {
        QString out;
        for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
            out += GetFormatXmlData(c, indent);
        return out;
    }
    if (node.hasChildNodes()) {
        const QString open = indent + u'<' + node.nodeName() + attributesText(node) + u'>';
        const QString close = QStringLiteral("</") + node.nodeName() + u'>' + kCrLf;
        // An only child is written without added line breaks or blanks, because these would become
        // part of the value when the file is read again. CDATA is tested first, as a CDATA section
        // is also a text node in the DOM and would otherwise be escaped instead of wrapped.
        const QDomNode only = node.firstChild();
        if (only.nextSibling().isNull() && only.isCDATASection())
            return open + XmlCData(only.nodeValue()) + close;
        if (only.nextSibling().isNull() && only.isText())
            return open + XmlEscapeText(only.nodeValue()) + close;
        QString out = open + kCrLf;
        for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
            out += GetFormatXmlData(c, deeper);
        return out + indent + close;
    }
    switch (node.nodeType()) {
    case QDomNode::ElementNode:
        return indent + u'<' + node.nodeName() + attributesText(node) + QStringLiteral("/>") +
               kCrLf;
    // A text node gets here only when it has siblings; text that is an only child was already
    // written by its parent's branch.
    case QDomNode::TextNode:
        return QString();
    case QDomNode::CDATASectionNode:
        return indent + XmlCData(node.nodeValue()) + kCrLf;
    case QDomNode::ProcessingInstructionNode: {
        QString value = node.nodeValue();
        // The parser keeps the declaration's pseudo-attributes in single quotes.
        if (node.nodeName() == u"xml")
            value.replace(u'\'', u'"');
        return indent + QStringLiteral("<?") + node.nodeName() + u' ' + value +
               QStringLiteral("?>") + kCrLf;
    }
    case QDomNode::CommentNode:
        return indent + QStringLiteral("<!--") + node.nodeValue() + QStringLiteral("-->") + kCrLf;
    default:
        if (node.nodeValue().isNull())
            return QString();
        return indent + u'<' + node.nodeName() + u'>' + kCrLf + XmlEscapeText(node.nodeValue()) +
               indent + QStringLiteral("</") + node.nodeName() + u'>' + kCrLf;
    }
}

// "C:\App\DB\data.db" gives "\DB\data.db". "C:\data.db" has a single separator and gives the empty
// string, which RelocateEntry takes as a reason to keep the entry.
QString TDBCChangeService::RelativeDbPath(const QString& path)
{
    const bool drive = isDrivePath(path);
    if (!drive && !path.startsWith(u'/'))
        return path;
    QString normal = path;
    // Doubled backslashes are folded first; otherwise the two halves of one pair would be counted
    // as two separators.
    normal.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    normal.replace(u'/', u'\\');
    int seen = 0;
    for (qsizetype i = normal.size() - 1; i >= 0; --i) {
        if (normal[i] == u'\\' && ++seen == 2)
            return normal.mid(i);
    }
    return QString();
}

// Joins with exactly one separator between the parts when relative has at most one in front:
// "/home/u/" and "\DB\data.db" give "/home/u/DB/data.db", while "D:\Data" gives
// "D:\Data\DB\data.db".
QString TDBCChangeService::PathUnder(const QString& folder, const QString& relative)
{
    if (relative.isEmpty())
        return QString();
    QString base = folder;
    while (base.endsWith(u'\\') || base.endsWith(u'/'))
        base.chop(1);
    // A folder in local form gets local separators; a Windows-style one keeps backslashes.
    const bool local = base.startsWith(u'/');
    QString rel = relative;
    if (local)
        rel.replace(u'\\', u'/');
    const QChar sep = local ? u'/' : u'\\';
    if (!rel.startsWith(sep))
        rel.prepend(sep);
    return base + rel;
}

bool TDBCChangeService::ChangeDBC()
{
    debugLog(QStringLiteral("begin TDBCChangeService.ChangeDBC "));
    // The destructor writes the closing log line on every way out, early returns and exceptions
    // included.
    struct EndLine
    {
        ~EndLine() { debugLog(QStringLiteral("end TDBCChangeService.ChangeDBC")); }
    } endLine;

    QString content;
    if (!GetDecryptFileContent(content))
        return false;
    try {
        debugLog(QStringLiteral("begin LoadDBCONFIGBYXML."));
        QDomDocument document;
        TXMLDBCONFIGType config;
        QString parseError;
        // A parse failure is thrown so that the handler below logs it together with the file name.
        if (!LoadDBCONFIGBYXML(content, document, config, parseError))
            throw std::runtime_error(parseError.toStdString());
        debugLog(QStringLiteral("end LoadDBCONFIGBYXML."));
        if (config.isNull()) {
            m_lastErr = QStringLiteral("LoadDBCONFIGBYXML Err  dbcXml is Nil.");
            debugLog(m_lastErr);
            return false;
        }
        // DATABASES() would append a missing element, so its presence is checked first; DETAILS is
        // guarded the same way in the loop.
        if (!config.hasChild(QStringLiteral("DATABASES"))) {
            m_lastErr = QStringLiteral("waring File[%1] DATABASES Node is Nil .").arg(m_configFile);
            debugLog(m_lastErr);
            return false;
        }
        // Must be taken before the loop, since RelocateEntry changes this document in place.
        const QString before = redactedXml(document);

        bool changed = false;
        TXMLDATABASESType databases = config.DATABASES();
        for (int i = 0; i < databases.count(); ++i) {
            TXMLDATABASEType entry = databases.DATABASE(i);
            // The |= operator does not short-circuit, so RelocateEntry runs for every entry even
            // after an earlier one has changed.
            changed |= RelocateEntry(entry.element(), QStringLiteral("LOCALDB"),
                                     QStringLiteral("LOCALDB_BAKUP"), entry.isSQLiteFile());
            if (entry.hasChild(QStringLiteral("DETAILS")))
                changed |= RelocateEntry(entry.DETAILS().element(), QStringLiteral("DATASOURCE"),
                                         QStringLiteral("DATASOURCE_BAKUP"), false);
        }
        debugLog(QStringLiteral("File [%1] is Need change:[%2].")
                     .arg(m_configFile, changed ? QStringLiteral("-1") : QStringLiteral("0")));
        // Without a change the encrypted file is not written at all, though the loop may still
        // have copied missing database files.
        if (!changed)
            return true;

        debugLog(QStringLiteral("before ChangeXML:") + kCrLf + before);
        debugLog(QStringLiteral("After ChangeXML:") + kCrLf + redactedXml(document));
        QString text = GetFormatXmlData(document);
        const QDomNode first = document.firstChild();
        // SaveXmlContenttoFile encodes the text as GBK, so a document without a declaration gets
        // one naming that encoding.
        if (!first.isProcessingInstruction() || first.nodeName() != u"xml")
            text.prepend(kDeclaration + kCrLf);
        // The final text holds the real passwords. It is parsed again only to log a masked form of
        // what will be saved.
        QDomDocument logged;
        logged.setContent(text);
        debugLog(QStringLiteral("End FormatXml:") + kCrLf + redactedXml(logged));

        if (!SaveXmlContenttoFile(text)) {
            m_lastErr = QStringLiteral("SaveXmlContenttoFile Err.");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("TDBCChangeService.ChangeDBC File:[%1] ,err :[%2]")
                     .arg(m_configFile, QString::fromStdString(e.what())));
        if (m_lastErr.isEmpty())
            m_lastErr = QString::fromStdString(e.what());
        return false;
    }
}

// With the user-data folder "D:\Data", a path "C:\App\DB\data.db" becomes "D:\Data\DB\data.db" and
// the twin element records "\DB\data.db". On the next run the twin yields the same target, so the
// method returns false and the file is not rewritten.
bool TDBCChangeService::RelocateEntry(QDomElement parent, const QString& pathTag,
                                      const QString& relativeTag, bool isSQLite)
{
    const QDomElement pathElement = parent.firstChildElement(pathTag);
    const QString current = pathElement.text();
    if (pathElement.isNull() || current.isEmpty())
        return false;
    if (pathTag == u"DATASOURCE" && !dataSourceIsFile(current))
        return false;
    // A recorded relative path wins over one derived from the current path; derivation only serves
    // entries that have no record yet.
    QString relative = parent.firstChildElement(relativeTag).text();
    if (relative.isEmpty())
        relative = RelativeDbPath(current);
    if (relative.isEmpty()) {
        debugLog(QStringLiteral("TDBCChangeService: [%1] gives no path below the folder, kept.")
                     .arg(current));
        return false;
    }
    const QString target = PathUnder(m_userDataPath, relative);
    // The copy step comes before the comparison with the current path, so a database missing from
    // the user-data folder is restored even when the configuration already points there.
    if (m_copyDB && !CopyDBToQdkWhenNoExist(PathUnder(m_appSubPath, relative), target, isSQLite)) {
        // The configuration keeps pointing at a file that exists rather than at a missing copy.
        return false;
    }
    if (target == current)
        return false;
    // Replaces the whole content of the element with one text node and creates the element if
    // needed, as happens for the relative twin on a first relocation.
    auto setText = [&parent](const QString& tag, const QString& value) {
        QDomElement e = parent.firstChildElement(tag);
        if (e.isNull()) {
            e = parent.ownerDocument().createElement(tag);
            parent.appendChild(e);
        }
        while (!e.firstChild().isNull())
            e.removeChild(e.firstChild());
        e.appendChild(parent.ownerDocument().createTextNode(value));
    };
    setText(pathTag, target);
    setText(relativeTag, relative);
    return true;
}

// The content argument is assigned only on success. A missing file, a failed decryption and an
// empty result each count as failure and leave their own text in m_lastErr.
bool TDBCChangeService::GetDecryptFileContent(QString& content)
{
    debugLog(QStringLiteral("begin TDBCChangeService.GetDecryptFileContent "));
    bool ok = false;
    try {
        const QString file = KVPaths::fromConfig(m_configFile);
        QByteArray plain;
        QString error;
        if (!QFileInfo::exists(file)) {
            m_lastErr = QStringLiteral("File [%1] not found!").arg(m_configFile);
        } else if (!FileDecrypt(file, plain, error)) {
            m_lastErr =
                QStringLiteral("FileDecrypt File [%1]  ErrInfo:[%2]").arg(m_configFile, error);
        } else if (plain.isEmpty()) {
            m_lastErr = QStringLiteral("warning FileDecrypt File [%1]  Content is Empty ")
                            .arg(m_configFile);
        } else {
            content = Gbk::decode(plain);
            ok = true;
        }
        if (!ok)
            debugLog(m_lastErr);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("TDBCChangeService.GetDecryptFileContent err :") + e.what());
        ok = false;
    }
    debugLog(QStringLiteral("end TDBCChangeService.GetDecryptFileContent"));
    return ok;
}

// The detailed encryption error goes to the debug log only; ChangeDBC sets a general message in
// m_lastErr.
bool TDBCChangeService::SaveXmlContenttoFile(const QString& text)
{
    debugLog(QStringLiteral("begin TDBCChangeService.SaveXmlContenttoFile "));
    QString error;
    const bool ok = FileEncrypt(KVPaths::fromConfig(m_configFile), Gbk::encode(text), error);
    if (!ok)
        debugLog(QStringLiteral("FileEncrypt [%1] Err :[%2]").arg(m_configFile, error));
    debugLog(QStringLiteral("end TDBCChangeService.SaveXmlContenttoFile"));
    return ok;
}

bool TDBCChangeService::CopyDBToQdkWhenNoExist(const QString& source, const QString& target,
                                               bool isSQLite)
{
    debugLog(QStringLiteral("begin TDBCChangeService.CopyDBToQdkWhenNoExist "));
    struct EndLine
    {
        ~EndLine() { debugLog(QStringLiteral("end TDBCChangeService.CopyDBToQdkWhenNoExist")); }
    } endLine;

    if (source.isEmpty() || target.isEmpty())
        return true;
    const QString src = KVPaths::fromConfig(source);
    const QString dest = KVPaths::toLocalForm(target);
    // An existing target is never overwritten, so data the user has already stored there survives
    // later runs.
    if (QFileInfo::exists(dest))
        return true;
    if (!QFileInfo::exists(src)) {
        debugLog(QStringLiteral("源文件[%1]不存在,拷贝操作取消!").arg(source));
        return false;
    }
    const QString folder = QFileInfo(dest).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        debugLog(
            QStringLiteral("目录无法创建[%1], LastErr:[%2]!").arg(target).arg(lastSystemError()));
        return false;
    }
    KVRuntime::WriteLog(
        QStringLiteral("开始拷贝数据库文件src:[%1],dest:[%2]!").arg(source, target));
    if (!QFile::copy(src, dest)) {
        debugLog(QStringLiteral("拷贝文件失败src:[%1],dest:[%2],LastErr:[%3]!")
                     .arg(source, target)
                     .arg(lastSystemError()));
        return false;
    }
    KVRuntime::WriteLog(QStringLiteral("结束拷贝数据库文件src:[%1],dest:[%2]").arg(source, target));
    if (isSQLite) {
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            // A leftover side file belongs to another database state, and QFile::copy refuses to
            // overwrite an existing file, so the old one is removed first. A failed side file copy
            // is logged but does not change the result.
            QFile::remove(dest + suffix);
            if (QFileInfo::exists(src + suffix) && !QFile::copy(src + suffix, dest + suffix))
                debugLog(QStringLiteral("waring 拷贝文件失败src:[%1],dest:[%2],LastErr:[%3]!")
                             .arg(source + suffix, target + suffix)
                             .arg(lastSystemError()));
        }
    }
    return true;
}
