// Host services of the login and company code that the rest of the runtime does not already
// offer: the user folders of sub-applications, the cooperative-drive flags, the operator's main
// company, the published agency and the server's time. The services they use besides these
// live beside them: configuration (KVConfig), the session bags and edition (KVSession),
// messages and confirmations (KVMessages), logs (KVLog), transactions (KVDatabase), skin
// colours (KVSkin), portal functions (KVFunctions) and sub-application records (KVSubApps).
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVRuntime {

// The user folder of a sub-application (with a trailing '/'): its record's user folder, else
// the installation folder. An empty code stands for the sub-application being run, or the
// portal's own record when none is.
KVRT_API QString GetSubAppUserPath(const QString& appCode);

// Whether the user data lives on a cooperative drive ([SysCofig] "IsCooperative" = "1") and
// that drive's folder ([SysCofig] "CooperativeDrv", with a trailing '/'; empty when unset).
KVRT_API bool IsCooperative();
KVRT_API QString GetCooperativeDrv();

// The main company (or firm) of the logged-in operator: "MAINID" of the user bag.
KVRT_API QString GetCurMainCompany();

// The agency the operator works for: its name as last published, and apart from it whether an
// agency record was loaded at all (CheckAgencyExist), which a later empty name does not undo.
KVRT_API void SetgsAgencyInfo(const QString& name);
KVRT_API QString gsAgencyInfo();
KVRT_API void SetgbAgencyVerExist(bool exists);
KVRT_API bool CheckAgencyExist();

} // namespace KVRuntime
