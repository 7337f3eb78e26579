// The installation's catalogue as the IO-control library ZEDIZoz gives it to the one-click
// tool: programs and databases of the sub-applications, their user folders, the software type.
#pragma once

#include <QString>

namespace DataMgr {

// The compact JSON texts; false when the library, the export or the answer is missing.
[[nodiscard]] bool CatalogueAppInfos(QString& json);
[[nodiscard]] bool CatalogueDbLists(QString& json);
// A sub-application's user folder (local form, trailing "/"); empty when unknown.
QString GetSubAppUserPath(const QString& code);
// 0 single company (answer 10 or anything else), 1 several companies (50), 2 tax agent (100).
int GetKVPortalSoftType();
// Whether the tool runs on the portable tax device: ISRunAtQDK of the library, asked once per
// load; false when it is missing.
bool IsRunAtDevice();

} // namespace DataMgr
