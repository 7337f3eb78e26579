// The view loader's limits: the input chooses how deep the items of a menus file nest and what
// the innermost one holds. Past the nesting limit the file is always refused with the loader's
// own error before it is read; within it, it reads or raises the readers' errors, and nothing
// else.
#include "FuzzSupport.h"
#include "foundation/GbkXml.h"
#include "views/f_XMLLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzSupport::scratch();
    const int depth = (data[0] | data[1] << 8) % (4 * OutsideXml::MaxDepth);
    // The root and "menus" hold the nested items.
    const int nesting = depth + 2;
    const QByteArray xml = "<view><menus>" + QByteArray("<node>").repeated(depth) +
                           FuzzSupport::bytes(data + 2, size - 2) +
                           QByteArray("</node>").repeated(depth) + "</menus></view>";
    TXMLLoader loader;
    TPolymerMenusEntity menus;
    bool refused = false;
    try {
        if (loader.LoadMenus(menus, xml))
            SortMenusByDisplayIndex(menus);
    } catch (const EViewXmlError&) {
        refused = true;
    } catch (const EViewConvertError&) {
    }
    FuzzSupport::require(nesting <= OutsideXml::MaxDepth || refused);
    return 0;
}
