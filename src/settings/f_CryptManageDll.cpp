/*
 * Calls the entries of a dynamically loaded crypt library and converts between its parameter
 * strings and the program's records. The Build functions turn a record into request parameters,
 * and the Parse functions decode an answer. Each public call passes through Run, which adds the
 * base path, copies the parameters into a fixed-size buffer, lets the library answer in that same
 * buffer and reads it back. Company supplies the arguments shared by the calls made for one tax
 * number. GetCryptManageDll creates the single shared binding on demand, and references to it must
 * not be used after FreeCryptManageDll.
 */
#include "settings/f_CryptManageDll.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_KVIODll.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace {

// Empty until GetCryptManageDll is first called, and again after FreeCryptManageDll.
std::unique_ptr<TCryptManageDll> g_cryptManage;

// Prepare and tooLong report their own failures under this key, so a caller finds either one in
// the same place.
const QString cryptManageResultKey = QStringLiteral("ResultMsgStr");

// A zero-filled buffer of `capacity` bytes holding the text; nullptr when it does not fit.
std::unique_ptr<char[]> bufferWith(const QString& text, size_t capacity)
{
    auto buffer = std::make_unique<char[]>(capacity);
    if (!WriteBufferText(buffer.get(), capacity, text))
        return nullptr;
    return buffer;
}

// Keeps the caller's parameters and adds the message to them; the library has not been called at
// this point.
QString tooLong(const QString& params)
{
    return WriteParamValue(params, cryptManageResultKey, QStringLiteral("参数过长"));
}

bool isOne(const QString& answer, const char* key)
{
    // Only the exact text "1" counts; a missing key or "true" is a no.
    return ReadParamValue(answer, QLatin1String(key)) == u"1";
}

} // namespace

// Fills every field except NewPassword, which keeps what it held before. The mixed upper and lower
// case of the keys belongs to the answer format and should be kept as it stands.
void ParseCryptInfo(const QString& answer, TCryptInfo& info)
{
    const auto read = [&answer](const char* key) {
        return ReadParamValue(answer, QLatin1String(key));
    };
    info.Desc = read("DESC");
    info.Mode = read("MODE");
    info.CAMode = read("CAMODE");
    info.CAIsMulti = read("CAISMULTI");
    info.RootCertFile = read("RootCertFile");
    info.RevenueEncCertFile = read("RevenueEncCertFile");
    info.RevenueSignCertFile = read("RevenueSignCertFile");
    info.EncCertFile = read("EncCertFile");
    info.SignCertFile = read("SignCertFile");
    info.EncKeyFile = read("EncKeyFile");
    info.SignKeyFile = read("SignKeyFile");
    info.EncKeyPwd = read("EncKeyPwd");
    info.SignKeyPwd = read("SignKeyPwd");
    info.Password = read("Password");
    info.UserName = read("UserName");
    info.LibPath = read("LibPath");
}

void ParseCryptInfoEx(const QString& answer, TCryptInfoEx& info)
{
    const auto read = [&answer](const char* key) {
        return ReadParamValue(answer, QLatin1String(key));
    };
    // The keys starting with "not" or "No" forbid something, so they are negated and their absence
    // permits it. The other flags must be granted with "1". An answer with none of these keys
    // therefore gives the defaults declared in TCryptInfoEx: upload, download and certificate
    // files on, password change and revocation off.
    info.CanUploadCert = !isOne(answer, "notupcert");
    info.CanDownloadCert = !isOne(answer, "notdowncert");
    info.CanChangeKeyPwd = isOne(answer, "updateEncPwd");
    info.CanRevokeCert = isOne(answer, "qxzs");
    info.ShowCertFiles = !isOne(answer, "NoConfigCert");
    info.DescInfo = read("DescInfo");
    info.CreateCertCaption = read("createCertCap");
    info.DownloadRevenueCertFunc = read("DownloadRevenueCert");
    info.ChangePasswordFunc = read("changePassword");
    // Stays text, unlike the switches above, so its reader has to interpret the value.
    info.ShowChangePasswordBtn = read("ShowChangePasswordBtn");
    info.UploadCertFunc = read("uploadCert");
    info.AppVerType = read("AppVerType");
    info.CustomConfigFuncCode = read("CustomConfigFuncCode");
}

// Writes on top of start, so a caller can pass in further parameters. With CAIsMulti "1" eight
// keys are written, otherwise five.
QString BuildCaFileParams(const TCryptInfo& info, const QString& start)
{
    QString params = start;
    const auto write = [&params](const char* key, const QString& value) {
        params = WriteParamValue(params, QLatin1String(key), value);
    };
    write("CAISMULTI", info.CAIsMulti);
    write("RootCertFile", info.RootCertFile);
    write("EncCertFile", info.EncCertFile);
    write("EncKeyFile", info.EncKeyFile);
    write("EncKeyPwd", info.EncKeyPwd);
    // Without a second pair the signing keys are not written at all, so any already present in
    // start remain there.
    if (info.CAIsMulti == u"1") {
        write("SignCertFile", info.SignCertFile);
        write("SignKeyFile", info.SignKeyFile);
        write("SignKeyPwd", info.SignKeyPwd);
    }
    return params;
}

QString BuildRevenueCAParams(const TCryptInfo& info, const QString& start)
{
    QString params = WriteParamValue(start, QStringLiteral("CAISMULTI"), info.CAIsMulti);
    params = WriteParamValue(params, QStringLiteral("RevenueEncCertFile"), info.RevenueEncCertFile);
    // The encryption certificate is written in either case; the signing one follows only when
    // CAIsMulti is "1", giving three keys instead of two.
    if (info.CAIsMulti == u"1")
        params = WriteParamValue(params, QStringLiteral("RevenueSignCertFile"),
                                 info.RevenueSignCertFile);
    return params;
}

QString BuildCryptPasswordParams(const TCryptInfo& info, const QString& start)
{
    // The password is written even when empty, while an empty user name adds no key and leaves one
    // from start unchanged.
    QString params = WriteParamValue(start, QStringLiteral("Password"), info.Password);
    if (!info.UserName.isEmpty())
        params = WriteParamValue(params, QStringLiteral("UserName"), info.UserName);
    return params;
}

TCryptManageDll::TCryptManageDll(const QString& fileName, const QString& basePath)
    : TBaseDll(fileName)
{
    // Called from this body because only now do virtual calls reach this class's Exports, and the
    // entry pointers have already had their nullptr initialisers applied. An entry that stays null
    // is reported by Prepare when it is called.
    LoadDll();
    SetCryptCfgBasePath(basePath);
}

TCryptManageDll::~TCryptManageDll() = default;

void TCryptManageDll::SetCryptCfgBasePath(const QString& path)
{
    // An empty path stays empty, so that it cannot turn into "/", the root folder.
    m_cryptCfgBasePath = path.isEmpty() ? path : KVPaths::withTrailingSlash(path);
}

std::vector<TBaseDll::Export> TCryptManageDll::Exports()
{
    // Pairs each exported name with the member that holds its address. Seven of the nine members
    // share the type CompanyCall, so the compiler would not notice a name paired with the wrong
    // one of them.
    return {{"GetCryptList", m_getCryptList},
            {"GetCryptInfo", m_getCryptInfo},
            {"SetCaFile", m_setCaFile},
            {"SetCryptParams", m_setCryptParams},
            {"SetRevenueCAFile", m_setRevenueCAFile},
            {"CreateCAFile", m_createCAFile},
            {"GetCertFile", m_getCertFile},
            {"ChangeCAPassword", m_changeCAPassword},
            {"ValidateCert", m_validateCert}};
}

bool TCryptManageDll::Prepare(const void* entry, QString& params) const
{
    // Written before the entry is tested, so params holds the base path even when the call fails.
    params = WriteParamValue(params, QStringLiteral("CryptCfgBasePath"), m_cryptCfgBasePath);
    if (entry)
        return true;
    params = WriteParamValue(params, cryptManageResultKey,
                             QStringLiteral("加解密组件[%1]无法加载").arg(FileName()));
    return false;
}

// The entry comes as an untyped pointer only to be tested for null; the typed call is made inside
// invoke. The template can be defined here because it is private and its callers are in this file.
template <typename Invoke>
bool TCryptManageDll::Run(const void* entry, size_t capacity, QString& params, Invoke invoke)
{
    if (!Prepare(entry, params))
        return false;
    // The size is tested after the base path has been added, so that path uses up part of the
    // capacity too.
    auto buffer = bufferWith(params, capacity);
    if (!buffer) {
        params = tooLong(params);
        return false;
    }
    const bool ok = invoke(buffer.get(), capacity);
    // Done before ok is looked at, so the library's explanation of a failure reaches the caller.
    // The buffer's text replaces params completely: a key that the library removed from the buffer
    // is gone afterwards.
    params = ReadBufferText(buffer.get(), capacity);
    return ok;
}

bool TCryptManageDll::Company(KVCryptManageAbi::CompanyCall entry, size_t capacity,
                              const QString& cfgFile, const QString& cryptType,
                              const QString& taxNo, QString& params)
{
    return Run(
        reinterpret_cast<const void*>(entry), capacity, params, [&](char* buffer, size_t size) {
            // The toUtf8 temporaries live until the entry returns, so the pointers are valid
            // during the call but must not be kept by the library.
            return entry(KVRuntime::GetAppHandle(), cfgFile.toUtf8().constData(),
                         cryptType.toUtf8().constData(), taxNo.toUtf8().constData(), buffer, size);
        });
}

bool TCryptManageDll::GetCryptList(const QString& cfgFile, QStringList& list, QString& params)
{
    // The list has its own buffer beside the parameters. It starts zero-filled, so it reads as an
    // empty list when Run refuses before calling the library.
    auto lines = std::make_unique<char[]>(KVCryptManageAbi::ListCapacity);
    const bool ok =
        Run(reinterpret_cast<const void*>(m_getCryptList), KVCryptManageAbi::ParamsCapacity, params,
            [&](char* buffer, size_t size) {
                return m_getCryptList(KVRuntime::GetAppHandle(), cfgFile.toUtf8().constData(),
                                      lines.get(), KVCryptManageAbi::ListCapacity, buffer, size);
            });
    // The old content of list is replaced even on failure. Both line endings are accepted and
    // blank lines dropped: "A\r\n\r\nB\n" gives A and B.
    list = ReadBufferText(lines.get(), KVCryptManageAbi::ListCapacity)
               .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    return ok;
}

bool TCryptManageDll::GetCryptInfo(const QString& cfgFile, const QString& cryptType,
                                   const QString& taxNo, QString& params)
{
    return Company(m_getCryptInfo, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

bool TCryptManageDll::SetCaFile(const QString& cfgFile, const QString& cryptType,
                                const QString& taxNo, QString& params)
{
    // The one call with a capacity of its own. The constant sizes the buffer and is also the limit
    // passed to the library, so the two cannot drift apart.
    return Company(m_setCaFile, KVCryptManageAbi::CaFileParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

bool TCryptManageDll::SetCryptParams(const QString& cfgFile, const QString& cryptType,
                                     const QString& taxNo, QString& params)
{
    return Company(m_setCryptParams, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

bool TCryptManageDll::SetRevenueCAFile(const QString& cfgFile, const QString& cryptType,
                                       QString& params)
{
    // Goes to Run directly because this entry takes no tax number and so does not fit Company.
    return Run(reinterpret_cast<const void*>(m_setRevenueCAFile), KVCryptManageAbi::ParamsCapacity,
               params, [&](char* buffer, size_t size) {
                   return m_setRevenueCAFile(KVRuntime::GetAppHandle(),
                                             cfgFile.toUtf8().constData(),
                                             cryptType.toUtf8().constData(), buffer, size);
               });
}

bool TCryptManageDll::CreateCAFile(const QString& cfgFile, const QString& cryptType,
                                   const QString& taxNo, QString& params)
{
    return Company(m_createCAFile, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

bool TCryptManageDll::GetCertFile(const QString& cfgFile, const QString& cryptType,
                                  const QString& taxNo, QString& params)
{
    return Company(m_getCertFile, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

bool TCryptManageDll::ChangeCAPassword(const QString& cfgFile, const QString& cryptType,
                                       const QString& taxNo, QString& params)
{
    // No Build function here writes NewPassword, so anything the entry needs beyond their keys
    // must already be in params.
    return Company(m_changeCAPassword, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

// As with the other calls, false can mean a missing entry, parameters that are too long or a
// refusal by the library. In the first two cases the text under ResultMsgStr comes from this file.
bool TCryptManageDll::ValidateCert(const QString& cfgFile, const QString& cryptType,
                                   const QString& taxNo, QString& params)
{
    return Company(m_validateCert, KVCryptManageAbi::ParamsCapacity, cfgFile, cryptType, taxNo,
                   params);
}

QString GetCryptManageDllPath()
{
    const QString own = GetExeDir() + QStringLiteral("KVCryptManage.so");
    // The file names are appended without a separator, so GetExeDir has to end with one. The
    // fallback is returned without testing that it exists.
    return QFile::exists(own) ? own : GetExeDir() + QStringLiteral("KVtask.so");
}

TCryptManageDll& GetCryptManageDll()
{
    if (!g_cryptManage) {
        using IsRunAtQDK = bool (*)();
        // An export that was not found is null and counts as not running on the device, which
        // selects the program folder.
        const auto runAtQDK = reinterpret_cast<IsRunAtQDK>(GetKVIODll()->ISRunAtQDK);
        const QString basePath =
            runAtQDK && runAtQDK() ? SubApps::GetSubAppUserPath(QString()) : GetExeDir();
        // Library path and base path are chosen only at creation; a later change of either
        // condition takes effect only after FreeCryptManageDll.
        g_cryptManage = std::make_unique<TCryptManageDll>(GetCryptManageDllPath(), basePath);
    }
    return *g_cryptManage;
}

void FreeCryptManageDll()
{
    // Does nothing when no binding exists, so it may be called more than once.
    g_cryptManage.reset();
}

// The old folder is saved in the initialiser, before the body changes it. The current folder
// belongs to the whole process, so relative paths in other threads are affected as well.
TAppFolderScope::TAppFolderScope() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(KVRuntime::GetAppPath());
}

TAppFolderScope::~TAppFolderScope()
{
    // Runs on early returns and exceptions too. Nested scopes end in reverse order, each going
    // back to the folder it found.
    QDir::setCurrent(m_previous);
}
