// The component bridge: the portal loads the modules library as the module of sub-application
// "01099" (and the bulletin module "01001") once, binds its business exports by name, calls
// them with 5,120-byte call buffers and turns every failure into a numbered message text.
#pragma once

#include "core/f_GlobalDefine.h"
#include "platform/WinTypes.h"
#include "runtime/KVSubApps.h"

#include <QList>
#include <QString>
#include <cstddef>

class QObject;
class ICompanyInterface;

// ---- Signatures of the exports the bridge calls ----

// Bulletin exports: the same with the bulletin window between the two.
using TBulletinExport = bool (*)(HWND appHandle, QObject* bulletinWindow, char** buffer);
// DBSavRestoreDefaultSetting: a message buffer of the given capacity.
using TMessageExport = bool (*)(char* message, size_t capacity);
// SyncHZPersonAccount: the reply parameter string into a buffer of the given capacity.
using TReplyIntExport = int (*)(char* reply, size_t capacity);
// NewCompanyMgrService: hands out the company service.
using TNewCompanyMgrService = void (*)(ICompanyInterface** service);
// LoadCheckCompanyOnLoginEx: company id, taxpayer id, name (255-byte buffers) and the
// parameter buffer (5,120 bytes) that receives the reply.
using TCheckCompanyExport = bool (*)(char* qyid, char* qysbh, char* qymc, char* params);
// GetHZOldNsrsbh: request text and a reply buffer of the given capacity.
using TOldNsrsbhExport = bool (*)(const char* request, char* reply, size_t capacity);

inline constexpr size_t CompanyFieldBufferSize = 255;

// ---- Where the components are ----

// The modules of the portal's own application record are TAppModuleInfo records (runtime):
// "01099" the business component, "01001" the bulletin module; dllName is relative to the
// portal's application folder, e.g. "Modules\KVModules.dll".

namespace MainFrameModules {
// Filled while the portal's application record is loaded.
void SetModules(const QList<TAppModuleInfo>& modules);
QList<TAppModuleInfo> Modules();
// The first enabled module of that code; false when none.
bool FindEnabled(const QString& moduleCode, TAppModuleInfo& found);
// The local file of a module entry.
QString ModuleFile(const TAppModuleInfo& module);
} // namespace MainFrameModules

inline constexpr char BusinessComponentCode[] = "01099";
inline constexpr char BulletinComponentCode[] = "01001";

class TAppCompentMgr
{
public:
    TAppCompentMgr() = default;
    // Releases the bulletin module, then the component (their "FreeDLLProc" first).
    ~TAppCompentMgr();
    TAppCompentMgr(const TAppCompentMgr&) = delete;
    TAppCompentMgr& operator=(const TAppCompentMgr&) = delete;

    bool InitSubModelParameter(QString& err);
    bool ReInitAppNetConfig(QString& err);
    bool UpdateKVData(QString& err);
    bool LoadLoginForm(QString& params, QString& err);
    bool InitGlobalUserInfo(QString& params, QString& err);
    bool LoadSelectCompanyForm(QString& params, QString& err, bool advanced);
    bool InitGlobalCompanyInfo(QString& params, QString& err);
    bool LoadInitProc(QString& reply, const QString& request);
    bool FilterUserAuthrz(QString& params, QString& err);
    // Filters again with the last request, so that sub-applications taken in since then get
    // the operator's privileges too; true when nothing was filtered yet.
    bool RefilterUserAuthrz(QString& err);
    bool GatherCustomJSNoUsedFuncodes(QString& err);
    // The password check that follows every login: a password too weak for the rule must be
    // changed first. False when the operator failed to change it; true when it passes, was
    // changed, or the component has no such check.
    bool DoCheckPwdEx();
    bool ImportBulletinMeaage(QObject* bulletinWindow, QString& err);
    bool PopupBulletin(QObject* bulletinWindow, QString& err, bool onlyNew);

    void DBSavRestoreDefaultSetting();
    void SyncHZPersonAccount();
    bool LoadCheckCompanyOnLoginEx(const QString& qyid, const QString& qysbh, const QString& qymc,
                                   QString& params);
    void RecheckCompanyOnLogin(const QString& qyid, const QString& qysbh, QString& params,
                               const QString& qymc);
    bool GetHZOldNsrsbh(const QString& request, QString& reply);
    int GetPortalVerType(const QString& programFolder);

    void* ComponentModule() const { return m_component; }
    void* BulletinModule() const { return m_bulletin; }

private:
    enum class Rule { A, B, C, D };
    struct Call;
    bool callExport(const Call& call, QString& params, QString& err);
    // Loads the module of the entry code into `handle` once; the error text when that fails.
    enum class Load { Loaded, NoEntry, Failed };
    Load loadModule(const QString& moduleCode, void*& handle, QString& path, const QString& step,
                    QString& err);
    // The component for the calls that only log: loaded silently, nullptr when unavailable.
    void* componentForLogOnly(bool quiet, QString& path);

    void* m_component = nullptr;
    void* m_bulletin = nullptr;
    QString m_lastAuthrzRequest;
};

TAppCompentMgr* GetAppCompentMgr();
void FreeAppCompentMgr();

// The company service of the modules library, loaded from <program folder>Modules/ directly;
// cached after the first successful call. nullptr when the library or export is missing.
ICompanyInterface* GetCompanyServiceIntf();
void ReleaseCompanyServiceIntf();
