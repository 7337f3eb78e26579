// The argument list the data manager tool's window program takes from whoever starts it
// ("CallAppCode=..;CallAppName=..;..."): whatever it holds, the reader answers; a refused list
// stores nothing, and what an accepted one stores comes from the argument.
#include "FuzzSupport.h"
#include "datamgr/DMToolBase.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString argument = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QStringList items = DataMgr::SplitDelimited(argument, u';');
    qsizetype kept = 0;
    for (const QString& item : items) {
        kept += item.size();
        require(argument.contains(u'"') || !item.contains(u';'));
    }
    require(kept <= argument.size());

    DataMgr::TCallParams params;
    if (!DataMgr::ParseCallParams(argument, params)) {
        require(params.CallAppCode.isEmpty() && params.CallAppName.isEmpty() && !params.IsOneDb);
        return 0;
    }
    for (const QString* text : {&params.CallAppCode, &params.CallAppName, &params.OneDbCpbm,
                                &params.excludeAppList, &params.RecoverFile})
        require(text->size() <= argument.size());
    // Quotes only group: "t""rue" and t""rue read as true too.
    const bool saysTrue =
        QString(argument).remove(u'"').contains(QLatin1String("true"), Qt::CaseInsensitive);
    require(saysTrue || (!params.IsOneDb && !params.IsAutoBackup && !params.ShowBackUpProgress));
    return 0;
}
