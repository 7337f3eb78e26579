/*
 * Deploys a sub-application on demand: finds out whether it is installed, gets its package, runs
 * the installer and takes the result into the running portal. PerformDeployment leads the way: it
 * takes the status from the process-wide cache, has RequestDetails fill it from the app centre,
 * then calls Download (unless the device supplies the package), Install and finishInstallation.
 * The run object works on a reference to the cached status, so its changes outlast it. The
 * installer reports its progress through a named shared memory block, which is polled while the
 * portal waits.
 */
#include "container/deploy/f_Deployment.h"

#include "container/deploy/f_AppCenter.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_VersionText.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_ShareMemoryStream.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <stdexcept>

namespace {

// 24 hexadecimal digits of the text's SHA-256: short enough for any name, long enough to keep
// names apart.
QString shortDigest(const QString& text)
{
    // Cuts the 64 digits of the digest to 24, which is 96 bits.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

constexpr qint64 InstallerBlockSize = 1024;

std::unique_ptr<TDeploymentStatusCacheAppCenter>& processCache()
{
    static std::unique_ptr<TDeploymentStatusCacheAppCenter> cache;
    return cache;
}

DeploymentHooks& hooks()
{
    static DeploymentHooks current;
    return current;
}

bool defaultReinitialise()
{
    // LoadSubApps delivers the codes, and the later steps are limited to them: A and B give
    // "SubAppCodes=A,B;". The order matters, as messages and authorisations are handled for
    // applications already loaded. A false return makes finishInstallation remember that the step
    // is still due.
    QStringList codes;
    QString error;
    if (!GetAppContainer()->LoadSubApps(codes, error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[InitChangesSunApp] DynLoadSubAppInfo: ") + error);
        return false;
    }
    (void)GetAppFrameWork()->DoDifference(
        QStringLiteral("DiffType=IndivSubApp;SubAppCodes=%1;").arg(codes.join(u',')));
    if (!GetAppFrameWork()->LoadMessagesProc(error, &codes)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[InitChangesSunApp] LoadMessagesProc: ") + error);
        return false;
    }
    // The new applications' functions are switched on or off like the others.
    if (!GetAppCompentMgr()->RefilterUserAuthrz(error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[InitChangesSunApp] FilterCompanyAuthrz: ") +
                                 error);
        return false;
    }
    return true;
}

// 32 upper-case hex digits; empty when the file cannot be read.
QString fileMd5Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A read error gives no digest, rather than one over part of the file.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// Starts the status afresh: a device package chosen earlier is forgotten and a download is due.
// PackageMd5 is not touched, so the caller sets it where it has one.
void fillFromEntry(TAppDeploymentStatus& status, const IJsonAppUrlsType& entry, const QString& id)
{
    status.ProductId = id;
    status.Version = entry->ver();
    status.Status = TAppDeploymentStatus::MustInstall;
    status.DownloadState = TAppDeploymentStatus::MustDownload;
    status.AppUrlEntry = entry;
    status.PackagePath.clear();
}

// A package of the device's store stands in for the download.
void takeDevicePackage(TAppDeploymentStatus& status, const QString& version, const QString& path)
{
    status.Version = version;
    // This state makes PerformDeployment leave out the question and the download, and makes
    // Install use PackagePath.
    status.DownloadState = TAppDeploymentStatus::FromDevice;
    status.PackagePath = path;
}

constexpr int kDeviceBufferSize = 1024 * 1024;

} // namespace

// ---- The device's package store ----

bool GetPackageFromWNB(const QString& productId, QString& version, QString& md5, QString& path)
{
    KVRuntime::WriteDebugLog(QStringLiteral("GetPackageFromWNB begin: ") + productId);
    QByteArray buffer(kDeviceBufferSize, '\0');
    // The structure only points into the buffer, so the buffer has to stay alive and keep its size
    // during the call.
    KvOutsideText answer{buffer.data(), uint32_t(buffer.size())};
    const int result = GetWNBExtInterface().GetWNBExistApp(productId, &answer);
    // Only 1 means that the device has the package; otherwise the caller's three values are left
    // alone.
    if (result == 1) {
        const QString params = BufferText(buffer);
        path = GetFuncParamsValue(params, QStringLiteral("AppPath"));
        version = GetFuncParamsValue(params, QStringLiteral("AppVersion"));
        md5 = GetFuncParamsValue(params, QStringLiteral("MD5"));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("GetPackageFromWNB end: result=%1").arg(result));
    return result == 1;
}

bool SetPackageToWNB(const QString& productId, const QString& version, const QString& path)
{
    KVRuntime::WriteDebugLog(
        QStringLiteral("SetPackageToWNB begin: %1 %2 %3").arg(productId, version, path));
    QString params = SetFuncParamsValue(QString(), QStringLiteral("AppId"), productId);
    params = SetFuncParamsValue(params, QStringLiteral("AppVersion"), version);
    params = SetFuncParamsValue(params, QStringLiteral("AppPath"), path);
    QByteArray buffer = ParamBuffer(params, kDeviceBufferSize);
    KvOutsideText text{buffer.data(), uint32_t(buffer.size())};
    const int result = GetWNBExtInterface().GetWNBAddApp(nullptr, false, nullptr, &text);
    KVRuntime::WriteDebugLog(QStringLiteral("SetPackageToWNB end: result=%1").arg(result));
    // Success is 0 here, unlike the 1 of GetPackageFromWNB.
    return result == 0;
}

// ---- Status cache ----

TAppDeploymentStatus* TDeploymentStatusCache::GetStatus(const QString& appCode)
{
    // The first question about a code creates its status and later ones get the same object. Each
    // status has its own allocation, so the pointer stays valid when the list grows, until Clear
    // or the end of the cache.
    int index = -1;
    return FindStatus(appCode, index) ? GetItem(index) : CreateStatus(appCode);
}

bool TDeploymentStatusCache::FindStatus(const QString& appCode, int& index) const
{
    for (size_t i = 0; i < m_statuses.size(); ++i) {
        if (m_statuses[i]->AppCode.compare(appCode, Qt::CaseInsensitive) == 0) {
            index = int(i);
            return true;
        }
    }
    index = -1;
    return false;
}

TAppDeploymentStatus* TDeploymentStatusCache::GetItem(int index) const
{
    // The sign is tested before the conversion, because a negative index would turn into a huge
    // size_t.
    return index >= 0 && size_t(index) < m_statuses.size() ? m_statuses[size_t(index)].get()
                                                           : nullptr;
}

void TDeploymentStatusCache::Clear()
{
    while (!m_statuses.empty())
        m_statuses.pop_back();
}

// Three outcomes: a registered sub-application is Installed, one found in the local list has to be
// installed, and for an unknown code the status keeps its defaults. The status is stored in every
// case, so the code is not looked up again by GetStatus.
TAppDeploymentStatus* TDeploymentStatusCache::CreateStatus(const QString& appCode)
{
    m_statuses.push_back(std::make_unique<TAppDeploymentStatus>());
    TAppDeploymentStatus& status = *m_statuses.back();
    status.AppCode = appCode;
    if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(appCode)) {
        status.ProductId = info->code;
        status.Status = TAppDeploymentStatus::Installed;
        return &status;
    }
    IJsonAppUrlsType entry;
    QString id;
    // The plain reader works from the local file alone; the app centre is asked later, in
    // RequestDetails.
    GetAppUrlsHelper()->FindByAppCode(appCode, entry, id);
    if (entry && !id.isEmpty()) {
        fillFromEntry(status, entry, id);
        QString version, md5, path;
        // The order of the conditions counts: the device is asked only when the portal runs from
        // it, and GetPackageFromWNB has to fill path before the file is checked.
        if (IsRunningFromDevice() && GetPackageFromWNB(id, version, md5, path) &&
            QFileInfo(path).isFile()) {
            takeDevicePackage(status, version, path);
            status.PackageMd5 = md5;
        }
    }
    return &status;
}

bool TDeploymentStatusCache::RequestDetails(TAppDeploymentStatus&, QString&)
{
    return true;
}

TAppDeploymentStatus* TDeploymentStatusCacheAppCenter::CreateStatus(const QString& appCode)
{
    TAppDeploymentStatus* status = TDeploymentStatusCache::CreateStatus(appCode);
    status->AppCode = appCode;
    return status;
}

// Replaces what CreateStatus took from the local list by the app centre's details. A device
// package chosen there is given up and has to qualify again by version, MD5 and an existing file.
bool TDeploymentStatusCacheAppCenter::RequestDetails(TAppDeploymentStatus& status,
                                                     QString& errorText)
{
    TAppUrlCenterHelper* reader = GetAppUrlCenterHelper();
    IJsonAppUrlsType entry;
    QString id;
    reader->FindByAppCode(status.AppCode, entry, id);
    // After a failed completion the id is set but the entry is nullptr, so both are tested.
    if (!entry || id.isEmpty()) {
        errorText = reader->LastError;
        return false;
    }
    // Has to come before the device check, as it resets the download state and package path that
    // takeDevicePackage sets.
    fillFromEntry(status, entry, id);
    status.PackageMd5 = entry->md5();
    // The texts' compare gives 0 for equal, so each of the first two branches below is entered on
    // a difference. Each mismatch is logged and leaves the status at MustDownload.
    QString version, md5, path;
    if (!IsRunningFromDevice() || !GetPackageFromWNB(id, version, md5, path))
        return true;
    // The device's package is taken only when it is the one the app centre offers.
    if (NormalizeVersion(status.Version).compare(NormalizeVersion(version), Qt::CaseInsensitive))
        KVRuntime::WriteLog(
            QStringLiteral("发现岚芯匣productCode[%1]内部版本号[%2], "
                           "与应用中心版本号[%3]不一致, 将采用应用中心在线下载模式!")
                .arg(id, NormalizeVersion(version), NormalizeVersion(status.Version)));
    else if (md5.compare(status.PackageMd5, Qt::CaseInsensitive))
        KVRuntime::WriteLog(QStringLiteral("发现岚芯匣productCode[%1]开放区文件Md5[%2], "
                                           "与应用中心Md5[%3]不一致, 将采用应用中心在线下载模式!")
                                .arg(id, md5, status.PackageMd5));
    else if (!QFileInfo(path).isFile())
        KVRuntime::WriteLog(
            QStringLiteral("未找到岚芯匣productCode[%1]对应的文件[%2]将采用应用中心在线下载模式!")
                .arg(id, path));
    else
        takeDevicePackage(status, version, path);
    // A device package that does not fit is no failure: the download takes its place.
    return true;
}

TDeploymentStatusCacheAppCenter* GetDeploymentStatusCache()
{
    if (!processCache())
        processCache() = std::make_unique<TDeploymentStatusCacheAppCenter>();
    return processCache().get();
}

void FreeDeploymentStatusCache()
{
    // Status pointers obtained from the cache are invalid after this.
    processCache().reset();
}

// ---- Installer progress block ----

QString InstallerBlockName(const QString& packagePath)
{
    // Different spellings of one path lead to one name: "D:/App/A.exe" and "d:\\app\\a.exe" both
    // become "d__app_a.exe" before hashing. The result is "inno_" and 24 digits, 29 characters
    // whatever the length of the path.
    QString name = packagePath.toLower();
    name.replace(u'/', u'\\');
    // Three separators go first: the replacement below alone would turn three into two. Four
    // become two here and one there.
    name.replace(QLatin1String("\\\\\\"), QLatin1String("\\"));
    name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    name.replace(u'\\', u'_');
    name.replace(u':', u'_');
    return QStringLiteral("inno_") + shortDigest(name);
}

QString DownloadFileName(const QString& remoteName)
{
    // "setup.exe" becomes the digest of the whole name followed by ".exe". An extension that is
    // not one to eight ASCII letters or digits is left off; an empty name, "." and ".." give empty
    // text.
    const QString name = remoteName.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QString();
    const QString suffix = QFileInfo(name).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    return shortDigest(name) + (plain.match(suffix).hasMatch() ? u'.' + suffix : QString());
}

TShareMemoryFile::TShareMemoryFile(const QString& name, qint64 size)
    : m_name(name),
      m_stream(std::make_unique<TShareMemStream>(name, TShareMemStream::MapWrite, size))
{
    // An object that exists therefore has memory, which ReadText relies on. Install catches the
    // exception and reports its text.
    if (!m_stream->Memory())
        throw std::runtime_error(
            QStringLiteral("无法创建共享内存[%1]").arg(name).toLocal8Bit().toStdString());
}

TShareMemoryFile::~TShareMemoryFile() = default;

QString TShareMemoryFile::SystemName() const
{
    return m_stream->Path();
}

bool TShareMemoryFile::Existed() const
{
    return m_stream->Existed();
}

void* TShareMemoryFile::Memory() const
{
    return m_stream->Memory();
}

qint64 TShareMemoryFile::Size() const
{
    return m_stream->Capacity();
}

QString TShareMemoryFile::ReadText() const
{
    const auto* bytes = static_cast<const char*>(m_stream->Memory());
    // Reading ends at the first zero byte or at the end of the block, so a text that fills the
    // block needs no terminator.
    return QString::fromLocal8Bit(bytes, qstrnlen(bytes, size_t(m_stream->Capacity())));
}

// ---- Package runs ----

TCustomDeployment::TCustomDeployment(TAppDeploymentStatus& status) : Status(status) {}

TCustomDeployment::~TCustomDeployment()
{
    // DownloadedFile is set once the MD5 has matched. The run object lives until Install has
    // returned, so the package is not removed under a running installer; in debug mode it is kept.
    if (!DownloadedFile.isEmpty() && !KVRuntime::gsDebug())
        QFile::remove(DownloadedFile);
}

// Reports the two final states, a failure with 0 and success with 100; in any other state it stays
// silent.
void TCustomDeployment::reportEnd()
{
    if (!OnProgress)
        return;
    if (State == Failed)
        OnProgress(Stage, Failed, 0);
    else if (State == Finished)
        OnProgress(Stage, Finished, 100);
}

bool TCustomDeployment::Download()
{
    const QString url = Status.AppUrlEntry ? Status.AppUrlEntry->url() : QString();
    // The state is set before reportEnd, which chooses its report by it. Returning false lets each
    // check end with "return fail()".
    auto fail = [this] {
        State = Failed;
        reportEnd();
        return false;
    };
    if (url.isEmpty())
        return fail();
    // Installer packages come only over a verified https connection.
    const QUrl address(url);
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        ErrorText = QStringLiteral("下载地址[%1]不是https地址。").arg(url);
        KVRuntime::WriteDebugLog(ErrorText);
        return fail();
    }
    // An address whose path ends in a slash names no file to fetch.
    if (address.fileName().isEmpty()) {
        ErrorText = QStringLiteral("下载文件[%1]不存在。").arg(url);
        KVRuntime::WriteDebugLog(ErrorText);
        return fail();
    }
    try {
        // No part of the address's name reaches the local path but a digest of it.
        const QString target =
            UniqueFileName(DeployTempFolder(), DownloadFileName(address.fileName()));
        TISDownloadHelper* downloader = GetDownloadHelper();
        TDownloadUIModel* model = downloader->EnsureUIModel();
        // Set before the callback is installed, because the callback passes Stage on.
        Stage = StageDownload;
        // The argument is ignored and the percentage comes from the model: position 512 of 2048
        // gives 25. An unknown size (0) gives 0, and more than 100 is cut.
        downloader->OnProgress = [this, model](int) {
            if (!OnProgress)
                return;
            const qint64 max = model->FileProgress.Max;
            const qint64 percent = max > 0 ? model->FileProgress.Position * 100 / max : 0;
            State = Running;
            OnProgress(Stage, Running, quint16(std::min<qint64>(percent, 100)));
        };
        // A file left queued by an earlier failed run is not fetched again.
        downloader->ClearFiles();
        downloader->AddFile(url, target, 0);
        const int result = downloader->DownloadFiles();
        // The callback captures this run, while the downloader is obtained from outside and is not
        // owned by it.
        downloader->OnProgress = nullptr;
        if (result != TISDownloadHelper::Finished) {
            ErrorText = model->Status.Text;
            return fail();
        }
        // Provisional: a wrong digest below turns it into Failed. The 100 percent are reported
        // after the check, at the end of the method.
        State = Finished;
        // An unreadable file gives an empty digest, which is refused even when the expected one is
        // empty as well.
        const QString computed = fileMd5Hex(target);
        if (computed.isEmpty() || computed.compare(Status.PackageMd5, Qt::CaseInsensitive) != 0) {
            ErrorText = QStringLiteral("下载文件[%1]Md5校验失败。").arg(target);
            KVRuntime::WriteLog(QStringLiteral("下载文件MD5:[%1],服务端返回MD5:[%2],File:[%3]")
                                    .arg(computed, Status.PackageMd5, target));
            return fail();
        }
        // From here on Install can find the package and the destructor removes it.
        DownloadedFile = target;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("PerformDownload Exception: [%1].")
                                     .arg(QString::fromLocal8Bit(e.what())));
        return fail();
    }
    reportEnd();
    return true;
}

// Runs the installer for the device's package or the downloaded one, depending on DownloadState. A
// missing package ends the run before any process is started.
bool TCustomDeployment::Install()
{
    const QString package = Status.DownloadState == TAppDeploymentStatus::FromDevice
                                ? Status.PackagePath
                                : DownloadedFile;
    if (package.isEmpty() || !QFileInfo(package).isFile()) {
        ErrorText = QStringLiteral("安装包[%1]不存在。").arg(package);
        State = Failed;
        return false;
    }
    QStringList arguments;
    // In debug mode the installer writes a log named after the package and the portal's process
    // id, so that two running portals do not share one.
    if (KVRuntime::gsDebug()) {
        const QString logFolder = KVRuntime::GetAppPath() + QStringLiteral("Log/");
        QDir().mkpath(logFolder);
        arguments << QStringLiteral("/Log=%1%2_%3.log")
                         .arg(logFolder, QFileInfo(package).completeBaseName(),
                              QString::number(QCoreApplication::applicationPid()));
    }
    if (IsRunningFromDevice())
        arguments << QStringLiteral("/FromWNB");
    // Inno Setup switches: install without showing windows, into the portal's own folder.
    arguments << QStringLiteral("/VERYSILENT") << QStringLiteral("/DIR=") + KVRuntime::GetAppPath();
    try {
        // The block has to exist before the installer starts and outlive it, since the polling
        // function holds a reference to it. Waiting is switched on in the call below, so the
        // reference stays valid for as long as it is used.
        const TShareMemoryFile block(InstallerBlockName(package), InstallerBlockSize);
        Stage = StageInstall;
        State = Started;
        QString errorText;
        const int result = WinInnoExecAndWait32(
            package, errorText, arguments, [this, &block] { readInstallProgress(block); }, true,
            block.SystemName());
        // The cause is in errorText: the process did not start, ended abnormally, returned an
        // error code or an exception was caught.
        if (result != 0) {
            ErrorText = errorText;
            State = Failed;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ErrorText = QString::fromLocal8Bit(e.what());
        State = Failed;
        return false;
    }
}

TWNBDeployment::~TWNBDeployment()
{
    // Removes the local copy; the package on the device is left alone.
    if (!CopiedPackage.isEmpty() && !KVRuntime::gsDebug())
        QFile::remove(CopiedPackage);
}

// Adds a step on either side of the ordinary installation: a device package is first copied to the
// local folder and checked there, and a freshly downloaded one is afterwards added to the device's
// store.
bool TWNBDeployment::Install()
{
    if (Status.DownloadState == TAppDeploymentStatus::FromDevice &&
        QFileInfo(Status.PackagePath).isFile()) {
        try {
            // Five generated characters are put before the original file name, so the extension is
            // kept and an existing file is not hit.
            const QString copy =
                UniqueFileName(DeployTempFolder(), QFileInfo(Status.PackagePath).fileName());
            if (!QFile::copy(Status.PackagePath, copy)) {
                ErrorText = QStringLiteral("安装包[%1]不存在。").arg(Status.PackagePath);
                State = Failed;
                return false;
            }
            CopiedPackage = copy;
        } catch (const std::exception& e) {
            ErrorText = QString::fromLocal8Bit(e.what());
            State = Failed;
            return false;
        }
        // What runs is the package the app centre names, whatever the device claims of it.
        if (fileMd5Hex(CopiedPackage).compare(Status.PackageMd5, Qt::CaseInsensitive) != 0) {
            ErrorText = QStringLiteral("安装包[%1]Md5校验失败。").arg(Status.PackagePath);
            State = Failed;
            return false;
        }
        // The base class takes PackagePath for a device package, so this makes it run the copy
        // that was checked.
        Status.PackagePath = CopiedPackage;
    }
    const bool ok = TCustomDeployment::Install();
    // With a device package DownloadedFile is empty and this step is left out, so a package is not
    // added to the store it came from.
    if (ok && IsRunningFromDevice() && QFileInfo(DownloadedFile).isFile()) {
        Stage = StageDevice;
        State = Started;
        if (OnProgress)
            OnProgress(StageDevice, Running, 0);
        if (SetPackageToWNB(Status.ProductId, Status.Version, DownloadedFile)) {
            State = Finished;
        } else {
            KVRuntime::WriteLog(
                QStringLiteral("WNBAddApp Failed: %1, %2.").arg(Status.ProductId, DownloadedFile));
            State = Failed;
        }
    }
    // The result is that of the installation: a failed addition to the device is logged and shows
    // in State, but the sub-application is installed.
    return ok;
}

void TCustomDeployment::readInstallProgress(const TShareMemoryFile& block)
{
    bool isNumber = false;
    // Text that is no number counts as 0, a negative number is not reported, and 130 is reported
    // as 100.
    int percent = ReadParamValue(block.ReadText(), QStringLiteral("Per")).toInt(&isNumber);
    if (!isNumber)
        percent = 0;
    if (percent >= 0 && OnProgress)
        OnProgress(Stage, State, quint16(std::min(percent, 100)));
}

int TCustomDeployment::WinInnoExecAndWait32(const QString& file, QString& errorText,
                                            const QStringList& arguments,
                                            const std::function<void()>& poll, bool wait,
                                            const QString& progressBlock)
{
    // Results: 0 for success, -1 when the process did not start, -2 after an exception, -3 for an
    // abnormal end or an exit code other than 0. The text for each failure is in errorText.
    int result = 0;
    try {
        // A downloaded package carries no execute permission; it was verified before this.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
        QProcess process;
        process.setProgram(file);
        process.setArguments(arguments);
        process.setWorkingDirectory(QFileInfo(file).absolutePath());
        if (!progressBlock.isEmpty()) {
            // The portal's own environment is copied first, so the installer gets one variable
            // more and loses none. Through it the installer learns the name of the block.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KV_PROGRESS_BLOCK"), progressBlock);
            process.setProcessEnvironment(environment);
        }
        process.start();
        if (!process.waitForStarted(30000)) {
            errorText =
                QStringLiteral("[%1]%2").arg(int(process.error())).arg(process.errorString());
            KVRuntime::WriteDebugLog(
                QStringLiteral("TCustomDeployment.WinInnoExecAndWait32 CreateProcess Failed: ") +
                errorText);
            State = Failed;
            result = -1;
        } else if (wait) {
            // waitForFinished returns false after 100 ms, so the loop turns about ten times a
            // second, keeps the window responsive and reads the progress.
            while (!process.waitForFinished(100)) {
                // waitForFinished also returns false when the process is no longer running;
                // without this test the loop would not end then.
                if (process.state() == QProcess::NotRunning)
                    break;
                QCoreApplication::processEvents();
                if (poll) {
                    // Set before polling, because the poll reports State and ProgressText has no
                    // text for Started.
                    State = Running;
                    poll();
                }
            }
            // One more reading catches what the installer wrote after the last turn of the loop.
            if (poll)
                poll();
            const int exitCode = process.exitCode();
            KVRuntime::WriteDebugLog(
                QStringLiteral("TCustomDeployment.WinInnoExecAndWait32 GetExitCodeProcess: "
                               "ExitCode=%1")
                    .arg(exitCode));
            // An installer that did not end normally did not install.
            if (process.exitStatus() != QProcess::NormalExit || exitCode != 0) {
                errorText = process.exitStatus() != QProcess::NormalExit
                                ? QStringLiteral("安装程序异常结束。")
                                : QStringLiteral("安装程序返回错误代码%1。").arg(exitCode);
                State = Failed;
                result = -3;
            } else {
                State = Finished;
            }
        }
    } catch (const std::exception& e) {
        errorText = QString::fromLocal8Bit(e.what());
        State = Failed;
        result = -2;
    }
    // Reached after success, failure and a caught exception alike, so the end is reported in one
    // place.
    reportEnd();
    return result;
}

// ---- Progress texts ----

QString TDeploymentProcess::ProgressText(quint8 stage, quint8 state, quint16 percent) const
{
    // Started and Failed have no text; a failure is told to the user by PerformDeployment in a
    // message box.
    if (state != TCustomDeployment::Running && state != TCustomDeployment::Finished)
        return QString();
    switch (stage) {
    case TCustomDeployment::StageDownload:
        return QStringLiteral("正在下载「%1」 %2%").arg(Name).arg(percent);
    case TCustomDeployment::StageInstall:
        return QStringLiteral("正在安装「%1」 %2%").arg(Name).arg(percent);
    case TCustomDeployment::StageDevice:
        return QStringLiteral("正往岚芯匣添加「%1」").arg(Name);
    default:
        return QString();
    }
}

void TDeploymentProcess::ShowProgress(quint8 stage, quint8 state, quint16 percent)
{
    const QString text = ProgressText(stage, state, percent);
    // Polling brings the same percentage many times, and a repeated text is dropped before it
    // costs a redraw and the pause below.
    if (text.compare(LastText, Qt::CaseInsensitive) == 0)
        return;
    // Stored even when empty, so that the same text is shown again after a state without one.
    LastText = text;
    if (text.isEmpty())
        return;
    ShowSplashStatus(text);
    QThread::msleep(10);
    // The work runs in the calling thread, so pending events have to be handled here for the new
    // text to be painted.
    QCoreApplication::processEvents();
}

// ---- Files ----

QString UniqueFileName(const QString& folder, const QString& suffix)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    // Five digits of five bits each: 32 to the power of 5 is 33554432 names.
    constexpr quint32 Range = 1u << 25;
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    // Starts at a random number and counts on from there, wrapping at Range. Coming back to the
    // start means that every name is taken, and the function throws.
    const quint32 start = QRandomGenerator::global()->bounded(Range);
    quint32 number = start;
    do {
        QString digits(5, u'0');
        // Fills the digits from the right, five bits at a time: 33 gives "1" with 1 left over,
        // then another "1", and so "00011".
        for (int i = 4, rest = int(number); i >= 0; --i, rest >>= 5)
            digits[i] = QLatin1Char(alphabet[rest & 31]);
        const QString candidate = base + digits + suffix;
        if (!FileOrDirExists(candidate))
            return candidate;
        number = (number + 1) % Range;
    } while (number != start);
    throw std::runtime_error(QStringLiteral("由于文件夹“%1”中文件过多，无法在其中创建文件")
                                 .arg(base)
                                 .toLocal8Bit()
                                 .toStdString());
}

bool FileOrDirExists(const QString& path)
{
    QString trimmed = path;
    // "a/b//" is tested as "a/b". The last character is kept, so the root "/" does not become an
    // empty path.
    while (trimmed.size() > 1 && (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\')))
        trimmed.chop(1);
    return QFileInfo::exists(trimmed);
}

QString DeployTempFolder()
{
    const QString folder = KVRuntime::GetAppPath() + QStringLiteral("TempDeploy/");
    // Made on every call if it is not there, so callers can write into it at once. The path ends
    // in a slash.
    QDir().mkpath(folder);
    return folder;
}

// ---- Entry points ----

void SetDeploymentHooks(DeploymentHooks replacement)
{
    // Replaces the whole set: a hook left empty in the replacement goes back to the built-in
    // behaviour.
    hooks() = std::move(replacement);
}

bool TakeInNewSubApps()
{
    return hooks().reinitialise ? hooks().reinitialise() : defaultReinitialise();
}

namespace {

// Takes the installed sub-application in and refreshes the navigation; false (the status
// remembers it) when the portal could not take it in, so that the next call tries again.
bool finishInstallation(TAppDeploymentStatus& status, const QString& name)
{
    ShowSplashStatus(QStringLiteral("正在初始化「%1」").arg(name));
    const bool ready = TakeInNewSubApps();
    // Also clears the mark when a repeated attempt succeeds.
    status.NeedsInit = !ready;
    if (!ready)
        return false;
    KVRuntime::WriteDebugLog(QStringLiteral("PerformDeployment LoadAppNavBarView begin"));
    // A navigation bar that could not be refreshed is only logged: the sub-application is already
    // taken in and the result stays true.
    if (hooks().refreshNavigation)
        hooks().refreshNavigation(status.AppCode);
    else if (!GetFuncExecution()->FastRefreshAppNavBar())
        KVRuntime::WriteDebugLog(QStringLiteral("PerformDeployment LoadAppNavBarView failed"));
    KVRuntime::WriteDebugLog(QStringLiteral("PerformDeployment LoadAppNavBarView end"));
    return true;
}

QString displayName(const TAppDeploymentStatus& status)
{
    return status.AppUrlEntry ? status.AppUrlEntry->desc() : status.AppCode;
}

} // namespace

// True means that the sub-application can be used: installed and taken in, or installed already. A
// refusal by the user returns false without a message and leaves the status at MustInstall, so the
// next call asks again.
bool PerformDeployment(const QString& appCode)
{
    TDeploymentStatusCacheAppCenter* cache = GetDeploymentStatusCache();
    TAppDeploymentStatus* status = cache->GetStatus(appCode);
    if (!status)
        return false;
    if (status->Status == TAppDeploymentStatus::Unknown) {
        // The status may have been cached before the sub-application was registered, so the
        // registry is asked once more.
        if (!SubApps::GetpSubAppInfo(appCode))
            return false;
        status->Status = TAppDeploymentStatus::Installed;
        return true;
    }
    if (status->Status == TAppDeploymentStatus::Installed) {
        // The installer has run earlier but the portal could not take the result in; just that
        // part is repeated, without another download.
        if (!status->NeedsInit)
            return true;
        const bool ready = finishInstallation(*status, displayName(*status));
        CloseSplashStatus();
        return ready;
    }
    QString name = displayName(*status);
    QString errorText;
    if (!cache->RequestDetails(*status, errorText)) {
        if (errorText.isEmpty())
            errorText = QStringLiteral("获取应用中心「%1」相关信息失败，请重试或联系服务提供商。")
                            .arg(name);
        KVRuntime::InfoMsgBox(errorText);
        return false;
    }
    // Read again, because RequestDetails may have put another entry into the status.
    name = displayName(*status);
    // The question is about the download, so a package from the device is installed without it.
    if (status->DownloadState == TAppDeploymentStatus::MustDownload &&
        !KVRuntime::ConfirmMsgBoxA(QStringLiteral("您确定要下载并安装「%1」吗？").arg(name)))
        return false;

    // The inner block ends the run object, and with it the temporary packages, before the function
    // returns.
    bool result = false;
    {
        const std::unique_ptr<TCustomDeployment> run =
            IsRunningFromDevice()
                ? std::unique_ptr<TCustomDeployment>(std::make_unique<TWNBDeployment>(*status))
                : std::make_unique<TDiskDeployment>(*status);
        TDeploymentProcess progress(name);
        run->OnProgress = [&progress](quint8 stage, quint8 state, quint16 percent) {
            progress.ShowProgress(stage, state, percent);
        };
        // Install is reached when no download is due or the download has succeeded; a failed
        // download goes straight to its message.
        if (status->DownloadState == TAppDeploymentStatus::MustDownload && !run->Download()) {
            CloseSplashStatus();
            KVRuntime::InfoMsgBox(QStringLiteral("下载「%1」失败：%2").arg(name, run->ErrorText));
        } else if (!run->Install()) {
            CloseSplashStatus();
            KVRuntime::InfoMsgBox(QStringLiteral("安装「%1」失败：%2").arg(name, run->ErrorText));
        } else {
            // Set before the portal takes the application in: if that fails, the next call finds
            // Installed with NeedsInit and does not install again.
            status->Status = TAppDeploymentStatus::Installed;
            result = finishInstallation(*status, name);
        }
    }
    CloseSplashStatus();
    return result;
}

bool NeedAppTobeInstalled(const QString& appCode)
{
    // May create the status, but from the registry, the local list and the device, without asking
    // the app centre. An unknown code gives false.
    const TAppDeploymentStatus* status = GetDeploymentStatusCache()->GetStatus(appCode);
    return status && status->Status == TAppDeploymentStatus::MustInstall;
}
