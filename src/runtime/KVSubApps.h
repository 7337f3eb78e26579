// The installed sub-applications as the portal knows them: one record per sub-application,
// the portal's own record (the base application) and the micro portal, plus the frame's inner
// version. The application container fills it while it loads the configuration; the modules
// library reads the same records, so they live in the runtime.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>
#include <memory>

class TDataVO;

struct TSubAppInfo
{
    QString code;      // 14-character product code
    QString shortCode; // e.g. "01099"
    QString name;      // display name
    QString version;
    QString path;     // local folder with a trailing '/'
    QString userPath; // user-data folder with a trailing '/'
    // Configuration file in `path` that holds the [Difference] state; "cookie.ini" when empty.
    QString configFile;
    QString msgListFile;   // message list file in `path`; none when empty
    QString diffDir;       // difference folder below `path`; "AppComs\difference" when empty
    QString diffFileNames; // comma-separated; "SysDifference.xml" when empty
    QString sysConfigFile; // the sub-application's system configuration, relative to `path`
    std::shared_ptr<TDataVO> params; // the sub-application's own parameter bag
};

namespace SubApps {

// Adds or replaces the record of info.code; a record without a bag gets a new one.
KVRT_API void RegisterSubApp(TSubAppInfo info);
// The portal's own record; registered like the others, left out of GetALLSubAppCodeList.
KVRT_API void SetMainFrameInfo(TSubAppInfo info);
// The short code of the micro portal, '' for none.
KVRT_API void SetMicroPortalCode(const QString& shortCode);
KVRT_API void Clear();
// Changes the display name of a registered record; false when the code is unknown.
KVRT_API bool SetSubAppName(const QString& code, const QString& name);

// By code or short code (ASCII letters compared without case); nullptr when unknown.
KVRT_API const TSubAppInfo* GetpSubAppInfo(const QString& code);
KVRT_API const TSubAppInfo* GetMainFrameInfo();
KVRT_API const TSubAppInfo* GetMicroPortalInfo();
// The codes of the sub-applications in registration order, without the portal's own.
KVRT_API QStringList GetALLSubAppCodeList();
// The folder of the sub-application, the program folder when it is unknown.
KVRT_API QString GetSubAppPath(const QString& code);

// The frame's inner version (1, 2 or 3), stored while the base application is loaded.
KVRT_API int FrameInnerVersion();
KVRT_API void SetFrameInnerVersion(int version);

} // namespace SubApps
