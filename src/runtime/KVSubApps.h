// The installed sub-applications as the portal knows them: one record per sub-application,
// the portal's own record (the base application) and the micro portal, the external
// applications, the function table, the view entities, plus the frame's inner version. The
// application container fills it while it loads the configuration; the modules library reads
// the same records, so they live in the runtime.
#pragma once

#include "platform/KVExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataVO;

// One module (library) of a sub-application.
struct TAppModuleInfo
{
    QString moduleCode{}; // "01099" the business component, "01001" the bulletin module, ...
    QString dllName{};    // as configured, relative to the sub-application's folder
    bool enabled = false;
    QString moduleName{};
    QString type{}; // upper-cased
    QString desc{};
    QString appCode{}; // short code of the owning sub-application
    QString dllPath{}; // local path: base folder + ROOTPATH + DLL_NAME
    bool visible = false;
    void* handle = nullptr; // set once the library is loaded
    bool loaded = false;
};

// One function of a sub-application's function configuration.
struct TFuncConfig
{
    QString funcCode{};
    QString comment{};
    QString funcName{}; // FUNC_NAME: export, program or address, by type
    QString display{};
    QString stype{}; // upper-cased
    QString hotKey{};
    QString shortCut{};
    QString ptype{}; // upper-cased
    QString userType{};
    QString openedZone{}; // upper-cased
    QString closedZone{}; // upper-cased
    QString appVerType{};
    QString authControl{}; // upper-cased
    QString authModuleCode{};
    QString moduleCode{};
    QString appCode{}; // short code of the owning sub-application
    QString freeUserType{};
    bool enabled = false;
    bool visible = false;
    bool isForm = false;
    bool repeatable = false;
    // The states as configured: privilege filters switch enabled and visible and start again
    // from these (SubApps::ResetFuncStates).
    bool configuredEnabled = false;
    bool configuredVisible = false;
};
// The run-time package's name of a function's entry in the function table.
using TFuncNode = TFuncConfig;

// One position of a sub-application's menu configuration.
struct TMenuPosConfig
{
    QString code{};
    QString displayName{};
    int level = 0;
    QString parent{};
    bool event = false;
    QString icon{};
    QString codeDef{}; // attribute CODEDEF of the position's APPTYPE element
    QString detailTips{};
    QString menuFuncParams{};
};

// Description of a main view or a child view of a sub-application.
struct TAppViewEntity
{
    enum DisplayType : int { Web = 0, Form = 1 };

    QString appCode{};
    QString id{};
    QString viewModuleCode{};
    int displayType = Form;
    bool menuBarVisible = false;
    bool navToolBarVisible = true;
    bool toolBarVisible = false;
    QString exportInit{};
    QString exportShow{};
    QString exportFree{};
    QString exportInitCompany{};
    QString exportFreeCompany{};
    QString defaultChildView{};
    QString defaultMenuId{};
    QString childViewConfig{};
    QString navBarConfig{};
    QString menuBarConfig{};
};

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

    // From the description file.
    enum Kind : int { kindNone = 0, kindMicroPortal = 1, kindOther = 2, kindMicroSettings = 4 };
    QString descFile{};        // full path of the description file
    QString loadDate{};        // "yyyy-MM-dd"
    QString frameLowVersion{}; // lowest portal version it needs
    QString rootPath{};        // ROOTPATH as configured, with a trailing '\'
    QString view{};            // default module code of the main view
    bool enabled = false;
    bool visible = false;
    QString productType{}; // edition code of the portal; "900" for an external application
    bool regPath = false;
    bool microPortal = false;
    QString icon{};
    QString help{};
    QString tutorial{};
    QString aboutConfig{};
    QString funConfig{};
    QString menuConfig{};
    QString funConfigType{};
    QString dbConfig{}; // database configuration name; empty: no database
    QString comConfig{};
    QString parmsConfig{};
    QString desc{};
    QString extInfo{}; // external applications: "BELONGCHILDVIEW=..;DISPLAYINDEX=.."
    QString baseAppFrameCode{};
    QString userConfigFile{}; // relative to the user folder
    int kind = kindNone;
    bool canUpgrade = true;
    QString outProductCode{};
    std::vector<TAppModuleInfo> modules{};
    std::vector<TFuncConfig> funcs{};
    std::vector<TMenuPosConfig> menus{};
    std::shared_ptr<TDataVO> connections{}; // one bag per database connection
    std::shared_ptr<TDataVO> configs{};     // communication configurations by name
    std::shared_ptr<TDataVO> tags{};        // the container's marks ("BaseAppPath", ...)
};

namespace SubApps {

// Adds or replaces the record of info.code; a record without a bag gets a new one.
KVRT_API void RegisterSubApp(TSubAppInfo info);
// Inserts a new record at the position (appended when out of range); bags as RegisterSubApp.
KVRT_API void InsertSubApp(TSubAppInfo info, int position);
// The portal's own record; registered like the others, left out of GetALLSubAppCodeList.
KVRT_API void SetMainFrameInfo(TSubAppInfo info);
// Marks a registered record as the portal's own.
KVRT_API void SetMainFrameCode(const QString& code);
// The short code of the micro portal, '' for none.
KVRT_API void SetMicroPortalCode(const QString& shortCode);
// The micro portal named by the system configuration's default.
KVRT_API void SetDefaultMicroPortalCode(const QString& shortCode);
KVRT_API void Clear();
// Changes the display name of a registered record; false when the code is unknown.
KVRT_API bool SetSubAppName(const QString& code, const QString& name);
// Takes the record out of the list. The record itself lives on until Clear, so pointers
// handed out before stay valid; false when the code is unknown.
KVRT_API bool RemoveSubApp(const QString& code);
// Reorders the list: the records of the codes in that order, any others after them.
KVRT_API void SetSubAppOrder(const QStringList& codes);

// By code or short code (ASCII letters compared without case); nullptr when unknown.
KVRT_API const TSubAppInfo* GetpSubAppInfo(const QString& code);
// The record for the container to fill; nullptr when unknown.
KVRT_API TSubAppInfo* EditSubAppInfo(const QString& code);
// By product code; nullptr when unknown or empty.
KVRT_API const TSubAppInfo* GetpSubAppInfoByPdt(const QString& productCode);
KVRT_API const TSubAppInfo* GetMainFrameInfo();
KVRT_API const TSubAppInfo* GetMicroPortalInfo();
KVRT_API const TSubAppInfo* GetDefaultMicroPortalInfo();
// Every record in list order, the portal's own included.
KVRT_API QList<const TSubAppInfo*> SubAppList();
// The codes of the sub-applications in list order, without the portal's own.
KVRT_API QStringList GetALLSubAppCodeList();
// The folder of the sub-application, the program folder when it is unknown.
KVRT_API QString GetSubAppPath(const QString& code);
// The first module of a sub-application (the portal's own included) whose library is the file
// `moduleFile` (compared as the system resolves both); nullptr when no module names it.
KVRT_API const TAppModuleInfo* GetSubAppMoudleByPath(const QString& moduleFile);

// External applications (other makers' programs listed beside the sub-applications).
KVRT_API void Add3rdApp(TSubAppInfo info);
KVRT_API void Clear3rdApps();
KVRT_API const TSubAppInfo* Getp3rdAppInfo(const QString& code);
KVRT_API QStringList Get3rdAppCodeList();

// The function table: every function of every loaded sub-application by function code.
// Stores the sub-application's functions and enters them into the table.
KVRT_API bool PublishFuncConfigs(const QString& appCode, std::vector<TFuncConfig> funcs);
// nullptr when no loaded sub-application has the function.
KVRT_API const TFuncNode* GetFuncConfigHash(const QString& funcCode);
// Switches a function's states (privilege filters); false when the code is unknown.
KVRT_API bool SetFuncState(const QString& funcCode, bool enabled, bool visible);
// Every function back to its configured states.
KVRT_API void ResetFuncStates();

// View entities by key: the app code (main view), the app code + "_MainAPPView_Entity"
// (the micro portal's merged main view), the app code + "-" + child id (child views).
KVRT_API void SetViewEntity(const QString& key, const TAppViewEntity& entity);
KVRT_API const TAppViewEntity* GetAppViewCfgHash(const QString& key);
KVRT_API TAppViewEntity* EditViewEntity(const QString& key);
KVRT_API QStringList ViewEntityKeys();

// The base application's code and product code as the container last published them.
KVRT_API QString BaseAppCode();
KVRT_API QString BaseAppProductCode();
KVRT_API void SetBaseApp(const QString& code, const QString& productCode);

// The frame's inner version (1, 2 or 3), stored while the base application is loaded.
KVRT_API int FrameInnerVersion();
KVRT_API void SetFrameInnerVersion(int version);

// The sub-application's configuration readers; a missing file, section or key gives the
// default, and so does an unknown sub-application.
// SYSCONFIG of the sub-application (the portal's system configuration for the portal's own
// record when it names none).
KVRT_API QString GetSubAppSysConfigParam(const QString& appCode, const QString& section,
                                         const QString& key,
                                         const QString& defaultValue = QString());
// Section "individuation" of it; an empty code means the current sub-application.
KVRT_API QString GetSubAppIndividuationParam(const QString& appCode, const QString& key,
                                             const QString& defaultValue = QString());
// USERCONFIG of the sub-application in its user folder.
KVRT_API QString GetSubAppUserConfigParam(const QString& appCode, const QString& section,
                                          const QString& key,
                                          const QString& defaultValue = QString());
// The user-data folder of the sub-application: its root folder (ROOTPATH) below the record's user
// data folder; its own folder when the record names no user data folder, the program folder when
// it is unknown. With a trailing '/'.
KVRT_API QString GetSubAppUserPath(const QString& code);
// The codes of the enabled sub-applications in list order, without the portal's own.
KVRT_API QStringList GetEnabledSubAppCodeList();
// Whether the operator works for an agency: [UserConfig] AgencyType "1" of the first
// sub-application (then the portal's own record) whose user configuration names a type, else of
// the micro portal.
KVRT_API bool IsAgencyUserType();

} // namespace SubApps
