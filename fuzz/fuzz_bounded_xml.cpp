// The bounded reader of outside XML: the input chooses how deep a text nests, how many
// elements one level holds, and what the innermost element holds or what comes before the root
// (where a DOCTYPE may stand). A text nested past the bound is always refused; whatever is read
// stays within the depth, element and attribute bounds, holds no DOCTYPE and no more text than
// its bytes.
#include "FuzzSupport.h"
#include "foundation/GbkXml.h"

#include <QDomDocument>

#include <algorithm>

using FuzzSupport::require;

namespace {

struct Measures
{
    int deepest = 0;
    qsizetype elements = 0;
    int widest = 0;           // the most attributes of one element
    qsizetype characters = 0; // of texts, comments, instructions and attribute values
};

// What the document holds, walked without recursion.
Measures measure(const QDomDocument& doc)
{
    Measures m;
    int depth = 0;
    QDomNode node = doc.firstChild();
    while (!node.isNull()) {
        if (node.isElement()) {
            ++m.elements;
            m.deepest = std::max(m.deepest, depth + 1);
            const QDomNamedNodeMap attributes = node.attributes();
            m.widest = std::max(m.widest, int(attributes.length()));
            for (int i = 0; i < attributes.length(); ++i)
                m.characters += attributes.item(i).nodeValue().size();
        } else {
            m.characters += node.nodeValue().size();
        }
        if (node.hasChildNodes()) {
            node = node.firstChild();
            ++depth;
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull()) {
            node = node.parentNode();
            --depth;
        }
        if (!node.isNull())
            node = node.nextSibling();
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int depth = (data[0] | (data[1] & 0x7F) << 8) % (2 * OutsideXml::MaxDepth);
    // Mostly a few elements, sometimes as many as the bound allows and a few more.
    const int choice = data[2] | data[3] << 8;
    const qsizetype width = choice < 0xF000 ? choice % 64 : OutsideXml::MaxNodes - 48 + choice % 64;
    // The input goes inside the root; with the top bit of its second byte, the part up to its
    // first zero byte goes before the wrapping elements, where a DOCTYPE is read.
    QByteArray prolog;
    QByteArray content = FuzzSupport::bytes(data + 4, size - 4);
    if (data[1] & 0x80) {
        const qsizetype zero = content.indexOf('\0');
        prolog = zero < 0 ? content : content.first(zero);
        content = zero < 0 ? QByteArray() : content.sliced(zero + 1);
    }
    // The wrapping elements and the root of the wide level: depth + 1 levels before the content.
    const QByteArray xml = prolog + QByteArray("<w>").repeated(depth) + "<r>" + content +
                           QByteArray("<e/>").repeated(width) + "</r>" +
                           QByteArray("</w>").repeated(depth);
    QDomDocument doc;
    QString error;
    const bool read = ParseXmlBytes(xml, doc, error, QStringLiteral("fuzz.xml"));
    // Past the depth bound the reader meets the nesting before the content; only a declaration
    // or a wide element, refused before the reader runs, is named first.
    if (depth + 1 > OutsideXml::MaxDepth && prolog.isEmpty())
        require(!read && (error.startsWith(QStringLiteral("fuzz.xml嵌套超过")) ||
                          error.startsWith(QStringLiteral("fuzz.xml含有DOCTYPE等声明")) ||
                          error.startsWith(QStringLiteral("fuzz.xml的元素属性超过"))));
    if (!read)
        return 0;
    const Measures m = measure(doc);
    require(m.deepest <= OutsideXml::MaxDepth);
    require(m.elements <= OutsideXml::MaxNodes);
    require(m.widest <= OutsideXml::MaxAttributes);
    require(doc.doctype().name().isEmpty());
    // No entity grew the text: it holds at most a character for each byte read.
    require(m.characters <= xml.size());
    return 0;
}
