/*
 * Reads the start-up process list from XML into reference-counted nodes and shares one such list
 * across the whole process. KVViews::SysProcess reads and parses the file, TSysProcess builds one
 * node for each child element of the root, and each node hands its procprop element to its
 * property object. The result sits in a static holder, so once a read has succeeded later calls
 * skip the file. Pointers handed out by SysProcess, GetItem and FindByID carry a reference that
 * the caller must release.
 */
#include "views/f_SysProcess.h"

#include "runtime/KVLog.h"
#include "views/f_KVViewWrappers.h"
#include "views/f_XMLLoader.h"

#include <memory>

namespace {

// The fallback stands in for a missing child only. With a fallback of "true", a missing enable
// element gives true, while an empty one gives empty text and so false.
QString value(const QDomElement& element, const QString& name, const QString& fallback)
{
    const QDomElement child = element.firstChildElement(name);
    return child.isNull() ? fallback : child.text().trimmed();
}

bool isTrue(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The process-wide list, held with one reference until the library is unloaded.
struct ProcessHolder
{
    TSysProcess* process = nullptr;
    bool parsed = false;

    ~ProcessHolder()
    {
        if (process)
            process->Release();
    }
};

ProcessHolder& holder()
{
    static ProcessHolder instance;
    if (!instance.process) {
        instance.process = new TSysProcess;
        instance.process->AddRef();
    }
    return instance;
}

void logParseError(const QString& text)
{
    KVRuntime::WriteLog(QStringLiteral("解析出错：err ") + text);
}

} // namespace

bool TSysProcNodePro::LoadFromXml(const QDomElement& element)
{
    if (element.isNull())
        return false;
    // Any other text leaves ExcMode as it was, which is 0 on a new object.
    const QString mode = value(element, QStringLiteral("excmode"), QString());
    if (mode.compare(QLatin1String("Always"), Qt::CaseInsensitive) == 0)
        ExcMode = 0;
    else if (mode.compare(QLatin1String("Single"), Qt::CaseInsensitive) == 0)
        ExcMode = 1;
    FuncCode = value(element, QStringLiteral("funccode"), QString());
    Params = value(element, QStringLiteral("params"), QString());
    // Without this element the flag is true, but a node with no procprop at all returns above and
    // keeps the field's initial false.
    WaitForSingle = isTrue(value(element, QStringLiteral("waitforSingle"), QStringLiteral("true")));
    return true;
}

// m_procProp holds the reference; m_ownProcProp is a bare pointer, dereferenced only while both
// are equal. It must stay declared first, because m_procProp is initialised from it.
TSysProcNode::TSysProcNode() : m_ownProcProp(new TSysProcNodePro), m_procProp(m_ownProcProp)
{
    m_procProp->AddRef();
}

TSysProcNode::~TSysProcNode()
{
    if (m_procProp)
        m_procProp->Release();
}

void TSysProcNode::SetProcProp(ISysProcNodePro* value)
{
    KVAssignRef(m_procProp, value);
}

bool TSysProcNode::LoadFromXml(const QDomElement& element)
{
    if (element.isNull())
        return false;
    Comment = value(element, QStringLiteral("comment"), QString());
    ID = value(element, QStringLiteral("id"), QString());
    Visible = isTrue(value(element, QStringLiteral("visible"), QStringLiteral("true")));
    Enable = isTrue(value(element, QStringLiteral("enable"), QStringLiteral("true")));
    const QString type = value(element, QStringLiteral("type"), QStringLiteral("KV"));
    if (type.compare(QLatin1String("KV"), Qt::CaseInsensitive) == 0)
        NodeType = 0;
    else if (type.compare(QLatin1String("SubApp"), Qt::CaseInsensitive) == 0)
        NodeType = 1;
    // Only the node's own properties are read; a replaced set belongs to whoever set it.
    if (m_procProp == m_ownProcProp)
        (void)m_ownProcProp->LoadFromXml(element.firstChildElement(QStringLiteral("procprop")));
    return true;
}

TSysProcess::~TSysProcess()
{
    clearNodes();
}

void TSysProcess::clearNodes()
{
    // Drops just the list's own reference, so a node that a caller still holds outlives the list.
    while (!m_nodes.empty()) {
        m_nodes.back()->Release();
        m_nodes.pop_back();
    }
}

void TSysProcess::GetItem(int32_t index, ISysProcNode** node)
{
    if (!node)
        return;
    *node = nullptr;
    if (index < 0 || index >= GetCount())
        return;
    *node = m_nodes[size_t(index)];
    (*node)->AddRef();
}

// Searching from the end makes the last of several equal IDs win: with A, b, a, a search for "A"
// returns 2. A miss gives -1 and leaves *node untouched.
int32_t TSysProcess::FindByID(const QString& id, ISysProcNode** node)
{
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        if (m_nodes[size_t(i)]->ID.compare(id, Qt::CaseInsensitive) == 0) {
            if (node) {
                *node = m_nodes[size_t(i)];
                (*node)->AddRef();
            }
            return i;
        }
    }
    return -1;
}

bool TSysProcess::LoadFromXml(const QDomDocument& document)
{
    // Emptied before any test, so a failed load does not keep the previous nodes.
    clearNodes();
    if (document.isNull())
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("sysprcoess"))
        return true;
    try {
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            auto* node = new TSysProcNode;
            node->AddRef();
            m_nodes.push_back(node);
            (void)node->LoadFromXml(e);
        }
        return true;
    } catch (const std::exception& error) {
        m_errorText = QStringLiteral("解析 XML 文件失败，请检查[File:%1,err:%2]。")
                          .arg(document.documentElement().text(), QString::fromUtf8(error.what()));
        KVRuntime::WriteLog(m_errorText);
        return false;
    }
}

namespace KVViews {

ISysProcess* SysProcess(const QString& file)
{
    ProcessHolder& h = holder();
    if (h.parsed) {
        h.process->AddRef();
        return h.process;
    }
    QByteArray xml;
    if (!ReadViewFile(file, xml))
        return nullptr;
    QDomDocument document;
    QString message;
    if (!ViewXml::parse(xml, document, message)) {
        logParseError(message + QStringLiteral(" [File:") + file + u']');
        return nullptr;
    }
    if (!h.process->LoadFromXml(document)) {
        logParseError(h.process->GetErrorText());
        return nullptr;
    }
    // Set only after success, so a failed read is tried again on the next call. A document with
    // another root counts as a success and settles on an empty list.
    h.parsed = true;
    h.process->AddRef();
    return h.process;
}

} // namespace KVViews
