// The e-tax view files (navigation bar, menu bar, channels, menus): malformed XML and values
// that do not convert raise the readers' own errors and nothing else.
#include "FuzzSupport.h"
#include "views/f_XMLLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::scratch();
    const QByteArray xml = FuzzSupport::bytes(data, size);
    TXMLLoader loader;
    const auto readsOrRaises = [](const auto& read) {
        try {
            read();
        } catch (const EViewXmlError&) {
        } catch (const EViewConvertError&) {
        }
    };
    readsOrRaises([&] {
        TPolymerNavigatebarEntity bar;
        (void)loader.LoadNavigateBar(bar, xml);
    });
    readsOrRaises([&] {
        TPolymerMenubarEntity bar;
        loader.LoadMenuBar(bar, xml);
    });
    readsOrRaises([&] {
        TPolymerChannelsEntity channels;
        (void)loader.LoadChannels(channels, xml);
    });
    readsOrRaises([&] {
        TPolymerMenusEntity menus;
        if (loader.LoadMenus(menus, xml))
            SortMenusByDisplayIndex(menus);
    });
    return 0;
}
