/*
 * Binds the account library by entry name and offers its calls as one shared service.
 * GetKVAccountImp creates the service and opens its store on first use. Nearly every call runs
 * through forward, which finds the entry, adds a token and the verification kind where wanted,
 * lends the library a buffer and copies the answer back into the caller's text. The free functions
 * at the end choose the store folder and the library file, start the background synchronisation
 * and compute password digests.
 */
#include "company/f_KvAccountInterface.h"

#include "company/f_KVEnvPluginClient.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_BaseDll.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/KvOutsideAbi.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <array>
#include <new>
#include <sys/mman.h>

namespace {

// The position is the KvAccountEntry value, so a new entry must go in at the same place in the
// enum and in this list; a shift would bind calls to the wrong function.
constexpr std::array<const char*, static_cast<size_t>(KvAccountEntry::Count)> kEntryNames = {
    "SetServerInfo",
    "CheckUser",
    "SetZTPassword",
    "AddUser",
    "GetUserInfoEx",
    "GetAccountList",
    "GetUserList",
    "AddAccount",
    "LogOutAccount",
    "DelUser",
    "ClearUser",
    "GetUser",
    "ChangSysUserPassword",
    "ChangeAccountPassword",
    "ChangeAccountInfo",
    "ChangeUserInfo",
    "GetCompanyQYID",
    "GetCompanyNum",
    "AddCompany",
    "AddAccountCompany",
    "AddAgentCompany",
    "GetCompanyList",
    "GetAccountCompanyList",
    "GetAgentCompanyList",
    "GetCompany",
    "ChangeCompany",
    "DelCompany",
    "ClearCompany",
    "SyncCompany",
    "AddAccounting",
    "GetAccountingList",
    "GetAccounting",
    "ChangeAccounting",
    "AddAgent",
    "GetAgentList",
    "GetAgent",
    "ChangeAgent",
    "AddOrganization",
    "GetOrganizationlist",
    "GetOrganization",
    "ChangeOrganization",
    "DelOrganization",
    "AddPost",
    "GetPostList",
    "GetPost",
    "ChangePost",
    "DelPost",
    "GetUserGXList",
    "AddUserGX",
    "DelUserGX",
    "GetAccount",
    "GetMobileYZM",
    "CheckMobileYZM",
    "BatchAccountAppUpdate",
    "GetAccountAppList",
    "InitDB",
    "CloseDB",
    "OpenDBAhead",
    "GenerateToken",
    "ClearErrMobileInfo",
    "SYNCData",
};

const QString kProductCode = QStringLiteral("07390100010000");
const QString kSyncDirection = QStringLiteral("SyncDirection");
const QString kToken = QStringLiteral("token");
const QString kResultMsg = QStringLiteral("ResultMsgStr");

// The parameter buffer holds far more than a company's texts; a request that is longer still
// gets a buffer of its own size. Lists and the log-on check get 5 MiB.
constexpr size_t kParamCapacity = 64 * 1024;
constexpr size_t kLargeCapacity = 5 * 1024 * 1024;

// A zero-filled buffer holding a text, handed to the library as a KvOutsideText. Its block is
// fresh zero pages from the kernel, which cost nothing until written: a 5 MiB answer buffer
// costs no more than the answer fills (calloc clears reused heap memory by hand).
class CallBuffer
{
public:
    CallBuffer(const QString& text, size_t minimum)
    {
        const QByteArray bytes = text.toUtf8();
        // One byte more than the text keeps a terminating zero: with a minimum of 65,536, a text
        // of 100,000 bytes gets 100,001.
        m_size = std::max(minimum, static_cast<size_t>(bytes.size()) + 1);
        void* block =
            ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not as a null pointer.
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        m_bytes = static_cast<char*>(block);
        std::copy(bytes.begin(), bytes.end(), m_bytes);
        // The library may change this pair; m_bytes and m_size keep the original block, which the
        // destructor must unmap.
        m_text = {m_bytes, static_cast<uint32_t>(m_size)};
    }
    ~CallBuffer() { ::munmap(m_bytes, m_size); }
    // A copy would unmap the same block a second time.
    CallBuffer(const CallBuffer&) = delete;
    CallBuffer& operator=(const CallBuffer&) = delete;

    KvOutsideText* text() { return &m_text; }
    // The answer, from this buffer or from a block the library put in its place, which is
    // returned to the library.
    QString take(KvAccountFreeTextFn release)
    {
        // The answer is copied out before the block goes back, since its memory must not be read
        // after the release.
        const QString answer = ReadBufferText(m_text.data, m_text.capacity);
        if (m_text.data != m_bytes)
            release(m_text.data);
        // Pointing back at the own buffer keeps a second take from releasing the library's block
        // twice.
        m_text = {m_bytes, static_cast<uint32_t>(m_size)};
        return answer;
    }

private:
    char* m_bytes = nullptr;
    size_t m_size = 0;
    KvOutsideText m_text{};
};

// The account library bound by entry name. A library without its free function is not used:
// list answers could not be returned to it.
class TKvAccountDll final : public TBaseDll
{
public:
    // Loading starts in this constructor's body, not in the base's, because the BindProcs override
    // is reachable only once the base part is complete.
    explicit TKvAccountDll(const QString& file) : TBaseDll(file) { LoadDll(); }

    void* entry(KvAccountEntry e) const
    {
        // Without the free function each entry counts as missing, so the calls end in
        // KvAccountNoLibrary and no block is ever received that could not be returned.
        return m_free ? m_entries[static_cast<size_t>(e)] : nullptr;
    }
    KvAccountFreeTextFn release() const { return m_free; }

protected:
    void BindProcs(void* handle) override
    {
        for (size_t i = 0; i < kEntryNames.size(); ++i)
            m_entries[i] = Proc<void*>(handle, kEntryNames[i]);
        m_free = Proc<KvAccountFreeTextFn>(handle, KvAccountFreeTextEntry);
    }
    void ClearProcs() override
    {
        m_entries.fill(nullptr);
        m_free = nullptr;
    }

private:
    std::array<void*, kEntryNames.size()> m_entries{};
    KvAccountFreeTextFn m_free = nullptr;
};

// The public calls and callA to callC differ in the arguments they put between the edition code
// and the parameter text; each lambda supplies just that part, and forward does the rest.
class TKvAccountInterfaceImp final : public IKvAccountInterFace
{
public:
    TKvAccountInterfaceImp()
        : m_dll(GetKvAccountLibraryFile()),
          // Read once: the verification kind every request carries.
          m_verifyType(KVRuntime::GetIndividuationValue(QStringLiteral("PhoneVerifyType"),
                                                        QStringLiteral("0")))
    {
        // A library file that does not exist is passed over without a log entry; one that is there
        // but cannot be loaded or lacks the free function is logged.
        if (!m_dll.Loaded() && QFileInfo::exists(m_dll.FileName()))
            KVRuntime::WriteLog(QStringLiteral("KvAccount load failed: ") + m_dll.LoadError());
        else if (m_dll.Loaded() && !m_dll.release())
            KVRuntime::WriteLog(QStringLiteral("KvAccount lacks KvAccountFreeText; not used"));
    }

    // Translates the edition into the code sent as first argument: "200" gives 3, "100" gives 2,
    // "50" gives 1, and everything else, "10" included, gives 0.
    QString GetVerTypeCode() const override
    {
        const QString edition = KVRuntime::gsAppVerTypeCode();
        if (edition == u"200")
            return QStringLiteral("3");
        if (edition == u"100")
            return QStringLiteral("2");
        if (edition == u"50")
            return QStringLiteral("1");
        return QStringLiteral("0");
    }

    QString GetToken(const QString& nsrsbh, const QString& nickName, const QString& password,
                     const QString& position, const QString& serverTime) override
    {
        QString params;
        params = SetFuncParamsValue(params, QStringLiteral("nsrsbh"), nsrsbh);
        params = SetFuncParamsValue(params, QStringLiteral("nickname"), nickName);
        params = SetFuncParamsValue(params, QStringLiteral("password"), password);
        params = SetFuncParamsValue(params, QStringLiteral("position"), position);
        params = SetFuncParamsValue(params, QStringLiteral("serverTime"), serverTime);
        // GenerateToken replaces the request with the answer, so the token is read from the same
        // text. On failure the token is empty, and a request built with it is still sent.
        if (GenerateToken(params) != 0)
            return QString();
        return GetFuncParamsValue(params, kToken);
    }

    QString GetCurToken() override
    {
        // Built from the session's present values at each call, so a changed password digest takes
        // effect with the next request.
        return GetToken(KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")),
                        GetNickName(), KVRuntime::LoginPasswordDigest(), QString(), QString());
    }

    // In edition "50" the mobile number is the name if there is one. Otherwise it is the operator
    // code and the main company joined by an at sign: code 007 and company A1 give 007@A1.
    QString GetNickName() const override
    {
        const TDataVO* user = KVRuntime::GetUserInfoVO();
        const QString mobile = user->getStringParameter(QStringLiteral("DHHM"));
        if (KVRuntime::gsAppVerTypeCode() == u"50" && !mobile.isEmpty())
            return mobile;
        return user->getStringParameter(QStringLiteral("CZY_DM")) + u'@' +
               KVRuntime::GetCurMainCompany();
    }

    int GenerateToken(QString& params) override
    {
        // The items must stay off here: addItems asks for a token, which comes back to this
        // method, and the two would call each other without end.
        return forward<KvAccountFormA>(
            KvAccountEntry::GenerateToken, params, kParamCapacity, false,
            [](auto fn, const char* verType, auto* text) { return fn(verType, text); });
    }

    int CheckUser(const QString& user, const QString& passwordDigest, QString& params) override
    {
        // Held in named variables so that the pointers passed by the lambda stay valid during the
        // call.
        const QByteArray code = user.toUtf8();
        const QByteArray digest = passwordDigest.toUtf8();
        return forward<KvAccountFormU>(KvAccountEntry::CheckUser, params, kLargeCapacity, true,
                                       [&](auto fn, const char* verType, auto* text) {
                                           return fn(verType, code.constData(), digest.constData(),
                                                     text);
                                       });
    }

    int InitDB(QString& params, const QString& appPath, const QString& dataPath) override
    {
        const QByteArray app = appPath.toUtf8();
        const QByteArray data = dataPath.toUtf8();
        return forward<KvAccountFormD>(KvAccountEntry::InitDB, params, kParamCapacity, true,
                                       [&](auto fn, const char* verType, auto* text) {
                                           return fn(verType, app.constData(), data.constData(),
                                                     text);
                                       });
    }

    // Opens the store in the folder once per service, on first use.
    void OpenStore()
    {
        if (m_storeOpened)
            return;
        // Set before the attempt, so a store that fails to open is not tried again by each later
        // request of this service.
        m_storeOpened = true;
        const QString appPath = KVRuntime::GetAppPath();
        QString params =
            SetFuncParamsValue(QString(), QStringLiteral("DBFileDir"), GetAccountDBDir());
        // A store that cannot be opened shows in the answers of the later calls.
        (void)InitDB(params, appPath, appPath + QStringLiteral("Data/"));
    }

    void OpenStoreAhead()
    {
        // Sent without the added items, so unlike InitDB this call does not read the session's
        // user and company for a token. It leaves m_storeOpened unset, and the next
        // GetKVAccountImp still runs InitDB.
        QString params =
            SetFuncParamsValue(QString(), QStringLiteral("DBFileDir"), GetAccountDBDir());
        (void)forward<KvAccountFormA>(
            KvAccountEntry::OpenDBAhead, params, kParamCapacity, false,
            [](auto fn, const char* verType, auto* text) { return fn(verType, text); });
    }

    void SYNCData() override
    {
        // The one entry called without edition code or texts; if it is missing, nothing happens.
        if (const auto fn = entry<KvAccountFormN>(KvAccountEntry::SYNCData))
            fn();
    }

protected:
    int callA(KvAccountEntry e, QString& params) override
    {
        return forward<KvAccountFormA>(
            e, params, kParamCapacity, true,
            [](auto fn, const char* verType, auto* text) { return fn(verType, text); });
    }

    int callB(KvAccountEntry e, QString& list, QString& params) override
    {
        // The list travels in a second buffer beside the parameters. It is read back after any
        // call that reached the library, failed ones included; without the library the caller's
        // list stays as it was.
        CallBuffer listBuffer(list, kLargeCapacity);
        const int result = forward<KvAccountFormB>(e, params, kParamCapacity, true,
                                                   [&](auto fn, const char* verType, auto* text) {
                                                       return fn(verType, listBuffer.text(), text);
                                                   });
        if (result != KvAccountNoLibrary)
            list = listBuffer.take(m_dll.release());
        return result;
    }

    int callC(KvAccountEntry e, const QString& key, QString& list, QString& params) override
    {
        const QByteArray keyText = key.toUtf8();
        CallBuffer listBuffer(list, kLargeCapacity);
        const int result = forward<KvAccountFormC>(
            e, params, kParamCapacity, true, [&](auto fn, const char* verType, auto* text) {
                return fn(verType, keyText.constData(), listBuffer.text(), text);
            });
        // An entry is found only when the free function exists, so past this test the release
        // function is not null.
        if (result != KvAccountNoLibrary)
            list = listBuffer.take(m_dll.release());
        return result;
    }

    void startSync() override { RunKvAccountTask(); }

private:
    template <typename Fn> Fn entry(KvAccountEntry e) const
    {
        return reinterpret_cast<Fn>(m_dll.entry(e));
    }

    // One call: -3 without the entry (the caller's texts untouched); otherwise the caller's text
    // gets the added items (unless told not to), travels in a buffer of `capacity` bytes or
    // more, and takes the library's answer whatever the result.
    template <typename Fn, typename Call>
    int forward(KvAccountEntry e, QString& params, size_t capacity, bool withItems, Call call)
    {
        const auto fn = entry<Fn>(e);
        if (!fn)
            return KvAccountNoLibrary;
        const QByteArray verType = GetVerTypeCode().toUtf8();
        // The items go in before the buffer is made, because its size is taken from the finished
        // text.
        if (withItems)
            addItems(params);
        CallBuffer buffer(params, capacity);
        const int result = call(fn, verType.constData(), buffer.text());
        // Copied back on failure too: callers such as ChangePassword read the reason from the
        // answer.
        params = buffer.take(m_dll.release());
        return result;
    }

    // The caller's text gets the verification kind and a fresh token.
    void addItems(QString& params)
    {
        params = SetFuncParamsValue(params, kSyncDirection, m_verifyType);
        // Each request with items therefore costs two library calls, one for the token and one for
        // itself.
        params = SetFuncParamsValue(params, kToken, GetCurToken());
    }

    TKvAccountDll m_dll;
    QString m_verifyType;
    bool m_storeOpened = false;
};

std::shared_ptr<TKvAccountInterfaceImp> g_service;

} // namespace

const char* KvAccountEntryName(KvAccountEntry entry)
{
    // at() checks the index, so passing Count throws std::out_of_range instead of reading past the
    // table.
    return kEntryNames.at(static_cast<size_t>(entry));
}

std::shared_ptr<IKvAccountInterFace> GetKVAccountImp()
{
    if (!g_service)
        g_service = std::make_shared<TKvAccountInterfaceImp>();
    // Runs on every request for the service, but after the first time it returns at once. It also
    // completes a service that OpenKVAccountStoreAhead created.
    g_service->OpenStore();
    return g_service;
}

void OpenKVAccountStoreAhead()
{
    // An existing service is left alone, so this has an effect only before the first use or after
    // a release.
    if (g_service)
        return;
    g_service = std::make_shared<TKvAccountInterfaceImp>();
    g_service->OpenStoreAhead();
}

void ReleaseKVAccountImp()
{
    // Drops this reference only; a caller still holding the pointer keeps the service and its
    // library alive. The next request builds a new service, which picks the library file, reads
    // the verification kind and opens the store again.
    g_service.reset();
}

// Cooperative mode uses its own folder if one is set; with an empty setting it falls back to the
// user folder like any other installation.
QString GetAccountDBDir()
{
    if (KVRuntime::IsCooperative() && !KVRuntime::GetCooperativeDrv().isEmpty())
        return KVRuntime::GetCooperativeDrv();
    return KVRuntime::GetSubAppUserPath(QString());
}

// The recorded file is taken only if it lies inside the application folder, since loading a
// library runs its code. A path elsewhere is logged and the application's own KvAccount is used
// instead. With no differing record the two names are equal and no check is needed.
QString GetKvAccountLibraryFile()
{
    const QString own =
        KVPaths::libraryFileName(KVRuntime::GetAppPath() + QStringLiteral("KvAccount.dll"));
    const QString recorded = KVPaths::libraryFileName(GetInstalledAppFile(kProductCode, own));
    if (recorded == own)
        return own;
    if (KVPaths::isInside(recorded, KVRuntime::GetAppPath()))
        return recorded;
    KVRuntime::WriteLog(
        QStringLiteral("KvAccount outside the installation refused: %1").arg(recorded));
    return own;
}

void RunKvAccountTask()
{
    const QString appPath = KVRuntime::GetAppPath();
    const QString plugin = KVPaths::libraryFileName(appPath + QStringLiteral("KVAccountSync.dll"));
    // An installation without the plug-in runs on without synchronisation. The result and the
    // reply of the start are dropped, so callers cannot tell whether the task began.
    if (!QFileInfo::exists(plugin))
        return;
    QString reply;
    (void)TKVEnvPluginClient::StartTask(plugin, appPath + QStringLiteral("KVAccountSync.plg"),
                                        QStringLiteral("{F6111795-1A82-4EC7-8C39-3D712883E06D}"),
                                        reply);
}

// Gives 32 lower-case hex digits of the UTF-8 bytes: "abc" gives 900150983cd24fb0d6963f7d28e17f72.
// The digests are compared as text, so upper-case digits would not match.
QString GetMD5Str(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
