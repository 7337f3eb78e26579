// The bounded reader of outside XML: the input chooses how deep a text nests, how many
// elements one level holds, and what the innermost element holds. A text nested past the bound
// is always refused; whatever is read stays within the depth and element bounds.
#include "FuzzSupport.h"
#include "foundation/GbkXml.h"

#include <QDomDocument>

#include <algorithm>

using FuzzSupport::require;

namespace {

// The deepest element of the document and how many elements it holds, walked without
// recursion.
void measure(const QDomDocument& doc, int& deepest, qsizetype& elements)
{
    deepest = 0;
    elements = 0;
    int depth = 0;
    QDomNode node = doc.firstChild();
    while (!node.isNull()) {
        if (node.isElement()) {
            ++elements;
            deepest = std::max(deepest, depth + 1);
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int depth = (data[0] | data[1] << 8) % (2 * OutsideXml::MaxDepth);
    // Mostly a few elements, sometimes as many as the bound allows and a few more.
    const int choice = data[2] | data[3] << 8;
    const qsizetype width = choice < 0xF000 ? choice % 64 : OutsideXml::MaxNodes - 48 + choice % 64;
    // The wrapping elements and the root of the wide level: depth + 1 levels before the input.
    const QByteArray xml =
        QByteArray("<w>").repeated(depth) + "<r>" + FuzzSupport::bytes(data + 4, size - 4) +
        QByteArray("<e/>").repeated(width) + "</r>" + QByteArray("</w>").repeated(depth);
    QDomDocument doc;
    QString error;
    const bool read = ParseXmlBytes(xml, doc, error, QStringLiteral("fuzz.xml"));
    if (depth + 1 > OutsideXml::MaxDepth)
        require(!read && error.startsWith(QStringLiteral("fuzz.xml嵌套超过")));
    if (!read)
        return 0;
    int deepest = 0;
    qsizetype elements = 0;
    measure(doc, deepest, elements);
    require(deepest <= OutsideXml::MaxDepth);
    require(elements <= OutsideXml::MaxNodes);
    return 0;
}
