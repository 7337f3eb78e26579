// Cloud data packs (compact JSON of tables and rows): a malformed pack raises the pack's own
// error and nothing else; a pack that reads writes a text that reads to the same pack.
#include "FuzzSupport.h"
#include "cloud/CloudSupport.h"
#include "cloud/DataPack.h"

using FuzzSupport::require;
using namespace Cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DataPack pack;
    try {
        pack.unpackDatas(FuzzSupport::bytes(data, size));
    } catch (const CloudError&) {
        return 0;
    }
    for (int t = 0; t < pack.tableCount(); ++t) {
        PackTable& table = pack.table(t);
        require(table.fieldTypes.size() == table.fieldCount() &&
                table.iptTypes.size() == table.fieldCount());
        for (const PackRow& row : table.rows)
            require(row.values.size() == table.fieldCount());
        if (table.fieldCount() > 0) {
            try {
                (void)pack.buildIndex(table, 0);
            } catch (const CloudError&) {
            }
        }
    }
    const QByteArray written = pack.packDatas();
    DataPack again;
    again.unpackDatas(written);
    require(again.tableCount() == pack.tableCount() && again.packDatas() == written);
    return 0;
}
