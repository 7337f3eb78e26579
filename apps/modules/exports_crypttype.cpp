// Exports of the encryption types and the company's certificate folders. Texts are
// zero-terminated UTF-8; every text handed back is written within the capacity the caller
// gives, and a call whose answer does not fit answers false.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SecurityMgrDll.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "settings/f_AutoCASet.h"
#include "settings/f_CACheck.h"
#include "settings/f_CertExchange.h"
#include "settings/f_CryptType.h"
#include "settings/f_caConfig.h"

#include <exception>

#include <type_traits>

namespace {

using ModuleExports::guarded;

// Refuses a null buffer or a capacity of zero or less before the cast: a negative int turned into
// size_t would become a huge size and the write would lose its bound. The result of
// WriteBufferText is passed on as the export's own answer.
bool answer(char* buffer, int capacity, const QString& text)
{
    return buffer && capacity > 0 && WriteBufferText(buffer, size_t(capacity), text);
}

// Shared by both page exports. The result can be null, so each caller tests it before touching the
// page.
Tfrm_certConfig* createSecurityPage(HWND appHandle, QWidget* parent, const char* const* params)
{
    // Stored before the page is built, so the handle is already in place for whatever runs during
    // construction.
    KVRuntime::SetAppHandle(appHandle);
    // The text sits behind two pointers and either may be null; both cases give an empty parameter
    // string.
    const QString text = params && *params ? QString::fromUtf8(*params) : QString();
    auto* page = Tfrm_certConfig::Create<Tfrm_certConfig>(text, parent);
    // The parent's rect starts at 0,0 in its own coordinates, which are the ones a child is placed
    // in, so the page covers the parent. This is done once; a later resize of the parent is not
    // followed here.
    if (page && parent)
        page->setGeometry(parent->rect());
    return page;
}

// The cast from void* is unchecked, so the argument must be the very pointer stored in
// TSecurityPageCloseQuery, and the page must still exist when the host asks.
bool pageCanClose(void* page)
{
    return static_cast<Tfrm_certConfig*>(page)->CanClose();
}

} // namespace

// What the host calls before it closes an embedded page: false keeps the page open.
struct TSecurityPageCloseQuery
{
    // A plain function pointer, so the host can ask without knowing the page's class.
    bool (*canClose)(void* page);
    // Handed back unchanged as the argument of canClose. The structure only refers to the page and
    // does not own it.
    void* page;
};

// ---- Security settings page ----

KV_EXPORT_C void ShowSecurityConfigProc(HWND appHandle, QWidget* parent, const char* const* params)
{
    ModuleExports::guardedWindow("[ShowSecurityConfigProc]", [&] {
        if (auto* page = createSecurityPage(appHandle, parent, params))
            page->show();
    });
}
KV_FUNCTION_EXPORT(ShowSecurityConfigProc);

KV_EXPORT_C void ShowSecurityConfigProcEx(HWND appHandle, QWidget* parent,
                                          TSecurityPageCloseQuery* closeQuery,
                                          const char* const* params)
{
    ModuleExports::guardedWindow("[ShowSecurityConfigProcEx]", [&] {
        auto* page = createSecurityPage(appHandle, parent, params);
        if (!page)
            return;
        // Filled only once the page exists. When creation fails the structure keeps its old
        // content, so a host that clears it beforehand can tell the two cases apart.
        if (closeQuery)
            *closeQuery = {pageCanClose, page};
        // Set before show, so the window appears maximized at once instead of opening in its
        // normal size first.
        page->setWindowState(Qt::WindowMaximized);
        page->show();
    });
}

KV_EXPORT_C void RefreshConfig()
{
    guarded("[RefreshConfig]", [] { RefreshSecurityConfig(); });
}

KV_EXPORT_C bool IsCryptCommon()
{
    return guarded("[IsCryptCommon]", [] { return CryptType::IsCryptCommon(); });
}

// The caller decides the common flag here; GetSubAppCryptType takes it from the current setting
// instead.
KV_EXPORT_C bool GetCryptType(bool isCommon, const char* subAppCode, char* cryptType, int capacity)
{
    return guarded("[GetCryptType]", [&] {
        // QString::fromUtf8 turns a null sub-application code into an empty string, so null and ""
        // ask the same question.
        return answer(cryptType, capacity,
                      CryptType::GetCryptType(isCommon, QString::fromUtf8(subAppCode)));
    });
}

KV_EXPORT_C void SetCryptType(bool isCommon, const char* subAppCode, const char* cryptType)
{
    guarded("[SetCryptType]", [&] {
        CryptType::SetCryptType(isCommon, QString::fromUtf8(subAppCode),
                                QString::fromUtf8(cryptType));
    });
}

KV_EXPORT_C bool GetSubAppCryptType(const char* subAppCode, char* cryptType, int capacity)
{
    return guarded("[GetSubAppCryptType]", [&] {
        // The common flag is read on each call, so the answer follows the setting of that moment
        // and not a value the caller remembered.
        return answer(
            cryptType, capacity,
            CryptType::GetCryptType(CryptType::IsCryptCommon(), QString::fromUtf8(subAppCode)));
    });
}

KV_EXPORT_C void SetSubAppCryptType(const char* subAppCode, const char* cryptType)
{
    guarded("[SetSubAppCryptType]", [&] {
        // Takes the flag from the same place as GetSubAppCryptType, so a set and a following get
        // for one code agree on it as long as the setting does not change in between.
        CryptType::SetCryptType(CryptType::IsCryptCommon(), QString::fromUtf8(subAppCode),
                                QString::fromUtf8(cryptType));
    });
}

KV_EXPORT_C bool GetSubAppCryptConfigFile(const char* subAppCode, char* fileName, int capacity)
{
    return guarded("[GetSubAppCryptConfigFile]", [&] {
        return answer(fileName, capacity,
                      CryptType::GetSubAppCryptConfigFile(QString::fromUtf8(subAppCode)));
    });
}

// Both buffers keep what the caller put in when no sub-application matches.
KV_EXPORT_C bool GetCryptConfigFileByCryptType(const char* cryptType, char* subAppCode,
                                               int subAppCodeCapacity, char* fileName,
                                               int fileNameCapacity)
{
    // Both buffers are read as well as written, so their sizes must be valid before the first
    // read, not just before the answer.
    if (!subAppCode || !fileName || subAppCodeCapacity <= 0 || fileNameCapacity <= 0)
        return false;
    return guarded("[GetCryptConfigFileByCryptType]", [&] {
        // The caller's texts serve as starting values and are passed to the look-up by reference.
        QString code = ReadBufferText(subAppCode, size_t(subAppCodeCapacity));
        QString file = ReadBufferText(fileName, size_t(fileNameCapacity));
        // No match still answers true, so true alone does not mean that a sub-application was
        // found; the caller has to look at the buffers.
        if (!CryptType::GetCryptConfigFileByCryptType(QString::fromUtf8(cryptType), code, file))
            return true;
        // Capacities count bytes while a QString counts UTF-16 units, so the sizes are taken after
        // conversion. Three Chinese characters have a QString length of 3 but need 9 bytes.
        const QByteArray codeBytes = code.toUtf8();
        const QByteArray fileBytes = file.toUtf8();
        // Equality is refused too, because the terminating zero needs a byte: 9 bytes of text need
        // a capacity of 10. Both texts are measured before either is written, so an oversized file
        // name cannot leave a new code beside an old file name.
        if (codeBytes.size() >= subAppCodeCapacity || fileBytes.size() >= fileNameCapacity)
            return false;
        return answer(subAppCode, subAppCodeCapacity, code) &&
               answer(fileName, fileNameCapacity, file);
    });
}

// highIndex is the last valid index, not a count: 2 means three entries, 0 to 2. An empty array is
// passed as -1 and leaves the list as it was.
KV_EXPORT_C void GetSubAppListByCryptType(const char* const* cryptTypes, int highIndex,
                                          QStringList* list)
{
    if (!cryptTypes || !list || highIndex < 0)
        return;
    guarded("[GetSubAppListByCryptType]", [&] {
        QStringList types;
        for (int index = 0; index <= highIndex; ++index)
            types << QString::fromUtf8(cryptTypes[index]);
        // The caller's own QStringList is handed on, so caller and library must be built against a
        // compatible Qt.
        CryptType::GetSubAppListByCryptType(types, *list);
    });
}

KV_EXPORT_C void AutoSetCryptType()
{
    guarded("[AutoSetCryptType]", [] { CryptType::AutoSetCryptType(); });
}

KV_EXPORT_C void InitCurCompanyCryptType()
{
    guarded("[InitCurCompanyCryptType]", [] { CryptType::InitCurCompanyCryptType(); });
}

KV_EXPORT_C void DeleteUserCAFile(const char* taxNo)
{
    guarded("[DeleteUserCAFile]", [&] { CryptType::DeleteUserCAFile(QString::fromUtf8(taxNo)); });
}

// Kept for callers that still bind it; it has no work to do.
KV_EXPORT_C void TransCert(const char*, const char*) {}

// The bureau's certificates fetched and stored. `params` (capacity bytes) holds a parameter
// string; on failure it receives that string with "ResultMsgStr", cut to fit, and on success
// it is left as it was.
KV_EXPORT_C bool DownloadRevenueCert(const char* subAppCode, const char* cryptType, char* params,
                                     int capacity)
{
    if (!params || capacity <= 0)
        return false;
    return guarded("[DownloadRevenueCert]", [&] {
        // A working copy: on success it is simply dropped, which is what leaves the caller's
        // buffer unchanged.
        QString text = ReadBufferText(params, size_t(capacity));
        if (CertExchange::DownloadRevenueCert(QString::fromUtf8(subAppCode),
                                              QString::fromUtf8(cryptType), text))
            return true;
        (void)WriteBufferText(params, size_t(capacity), text);
        return false;
    });
}

// Starts the automatic CA set-up in the background and returns at once; the three words are
// not read.
KV_EXPORT_C void StartAutoSetHBLTCACert(int32_t, int32_t, int32_t)
{
    // The guard covers only the start; work that goes on after this call has returned runs outside
    // it.
    guarded("[StartAutoSetHBLTCACert]", [] { AutoCASet::StartAutoSetHBLTCACert(); });
}

// ---- CA check ----

KV_EXPORT_C void CACommonCheck(ICACommonCheck** check)
{
    // Without a place for the pointer the check is not even requested.
    if (check)
        *check = guarded("[CACommonCheck]", [] { return CACheck::Common(); });
}

// Counterpart of CACommonCheck; treat a pointer obtained there as no longer usable after this
// call.
KV_EXPORT_C void FreeCACommonCheck()
{
    guarded("[FreeCACommonCheck]", [] { CACheck::FreeCommon(); });
}

// The login check of the company's CA key: 0 passed, 1 refused, -1 cancelled. The buffer
// (capacity bytes) holds the parameter string and receives it back, "ResultMsgStr" included.
KV_EXPORT_C int ValidateCACompany(const char* taxpayerId, char* params, int capacity)
{
    if (!params || capacity <= 0)
        return -1;
    // The guard is given -1 as its fallback, since a 0 would tell the host that the check had
    // passed.
    return guarded("[ValidateCACompany]", -1, [&] {
        QString text = ReadBufferText(params, size_t(capacity));
        // Unlike DownloadRevenueCert, the text goes back to the caller whatever the result is.
        const int result = CACheck::ValidateCACompany(QString::fromUtf8(taxpayerId), text);
        (void)WriteBufferText(params, size_t(capacity), text);
        // The verdict was taken before the write-back, so a text too long for the buffer does not
        // change it.
        return result;
    });
}

// These checks compare each export's exact type with the pointer type declared for it. Changing a
// parameter, say int to size_t, then stops the build instead of leaving callers to call through a
// mismatched pointer. Change both sides together.
static_assert(std::is_same_v<decltype(&DownloadRevenueCert), TDownloadRevenueCertProc>);
static_assert(std::is_same_v<decltype(&IsCryptCommon), TIsCryptCommonProc>);
static_assert(std::is_same_v<decltype(&GetCryptType), TGetCryptTypeProc>);
static_assert(std::is_same_v<decltype(&SetCryptType), TSetCryptTypeProc>);
static_assert(std::is_same_v<decltype(&GetSubAppCryptType), TGetSubAppCryptTypeProc>);
static_assert(std::is_same_v<decltype(&SetSubAppCryptType), TSetSubAppCryptTypeProc>);
static_assert(std::is_same_v<decltype(&GetSubAppCryptConfigFile), TGetSubAppCryptConfigFileProc>);
static_assert(
    std::is_same_v<decltype(&GetCryptConfigFileByCryptType), TGetCryptConfigFileByCryptTypeProc>);
static_assert(std::is_same_v<decltype(&GetSubAppListByCryptType), TGetSubAppListByCryptTypeProc>);
static_assert(std::is_same_v<decltype(&AutoSetCryptType), TAutoSetCryptTypeProc>);
static_assert(std::is_same_v<decltype(&InitCurCompanyCryptType), TInitCurCompanyCryptTypeProc>);
static_assert(std::is_same_v<decltype(&DeleteUserCAFile), TDeleteUserCAFileProc>);
static_assert(std::is_same_v<decltype(&TransCert), TTransCertProc>);
static_assert(std::is_same_v<decltype(&RefreshConfig), TRefreshConfigProc>);
