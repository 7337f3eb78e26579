// Deployment of sub-applications on demand: before a sub-application opens, the deployment
// decides whether it is present; when it is missing but listed in the app URL list it asks the
// app centre for the current package, asks the user, downloads the package over https, checks
// its digest, runs its silent installer (which reports progress through a per-user shared
// block), re-initialises the new sub-application and refreshes the navigation.
#pragma once

#include "container/deploy/f_AppUrls.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TShareMemStream;

struct TAppDeploymentStatus
{
    enum : quint8 { Unknown = 0, MustInstall = 1, Installed = 2 };
    enum : quint8 { NoDownload = 0, FromDevice = 2, MustDownload = 3 };

    QString AppCode;
    QString Version;
    QString ProductId;
    quint8 Status = Unknown;
    quint8 DownloadState = NoDownload;
    QString PackagePath;
    IJsonAppUrlsType AppUrlEntry;
    QString PackageMd5;
    // Installed, but the portal has not yet taken the new sub-application in.
    bool NeedsInit = false;
};

class TDeploymentStatusCache
{
public:
    virtual ~TDeploymentStatusCache() = default;

    // The status of the code (any case); a new one (appended) when there is none.
    TAppDeploymentStatus* GetStatus(const QString& appCode);
    [[nodiscard]] bool FindStatus(const QString& appCode, int& index) const;
    // nullptr when out of range.
    TAppDeploymentStatus* GetItem(int index) const;
    void Clear();

    // A new status for the code, added to the cache.
    virtual TAppDeploymentStatus* CreateStatus(const QString& appCode);
    // Refills the status with the current package details; the base has nothing to ask.
    [[nodiscard]] virtual bool RequestDetails(TAppDeploymentStatus& status, QString& errorText);

private:
    std::vector<std::unique_ptr<TAppDeploymentStatus>> m_statuses;
};

class TDeploymentStatusCacheAppCenter : public TDeploymentStatusCache
{
public:
    TAppDeploymentStatus* CreateStatus(const QString& appCode) override;
    // Asks the app centre (through its reader) for address, version and MD5.
    [[nodiscard]] bool RequestDetails(TAppDeploymentStatus& status, QString& errorText) override;
};

TDeploymentStatusCacheAppCenter* GetDeploymentStatusCache();
void FreeDeploymentStatusCache();

// The name of an installer's progress block: "inno_" and a short digest of the package path in
// lower case with "/" and ":" folded, so that both separators give one name and a long path
// (Chinese names take three bytes a character) still fits the system's limit.
QString InstallerBlockName(const QString& packagePath);
// The local name of a package whose address names the file `remoteName` (decoded): a short
// digest of the name with its extension when that is short and plain, so that no long name (a
// Chinese one percent-encoded takes nine bytes a character) exceeds the file system's limit
// and no part of it reaches the local path but the digest. Empty for an empty name, "." or "..".
QString DownloadFileName(const QString& remoteName);

// The installer's progress block: 1024 bytes of per-user shared memory (a file of mode 0600 in
// the runtime folder, mapped shared), zero-filled when created, holding a parameter string with
// "Per" = percent.
class TShareMemoryFile
{
public:
    TShareMemoryFile(const QString& name, qint64 size);
    ~TShareMemoryFile();
    TShareMemoryFile(const TShareMemoryFile&) = delete;
    TShareMemoryFile& operator=(const TShareMemoryFile&) = delete;

    const QString& Name() const { return m_name; }
    // The file the installer opens and maps (environment KV_PROGRESS_BLOCK of its process).
    QString SystemName() const;
    bool Existed() const;
    void* Memory() const;
    qint64 Size() const;
    // The text up to its first zero byte.
    QString ReadText() const;

private:
    QString m_name;
    std::unique_ptr<TShareMemStream> m_stream;
};

// One package run: download with digest check, then installation.
class TCustomDeployment
{
public:
    enum : quint8 { StageDownload = 1, StageInstall = 2, StageDevice = 3 };
    enum : quint8 { Started = 1, Running = 2, Finished = 3, Failed = 4 };
    // stage, state, percent
    using ProgressFn = std::function<void(quint8, quint8, quint16)>;

    explicit TCustomDeployment(TAppDeploymentStatus& status);
    // Deletes the verified download, except in debug mode.
    virtual ~TCustomDeployment();
    TCustomDeployment(const TCustomDeployment&) = delete;
    TCustomDeployment& operator=(const TCustomDeployment&) = delete;

    [[nodiscard]] virtual bool Install();
    [[nodiscard]] virtual bool Download();

    // Starts the program with the argument list (no shell) in its own folder and, with wait,
    // waits for it, calling poll about every 100 ms. 0 when it started (and, waited for, ended
    // with exit code 0); -1 not started; -3 it ended with another code or crashed.
    [[nodiscard]] int WinInnoExecAndWait32(const QString& file, QString& errorText,
                                           const QStringList& arguments,
                                           const std::function<void()>& poll, bool wait,
                                           const QString& progressBlock = QString());

    TAppDeploymentStatus& Status;
    QString DownloadedFile;
    quint8 Stage = 0;
    quint8 State = 0;
    ProgressFn OnProgress;
    QString ErrorText;

protected:
    void reportEnd();

private:
    void readInstallProgress(const TShareMemoryFile& block);
};

class TDiskDeployment : public TCustomDeployment
{
public:
    using TCustomDeployment::TCustomDeployment;
};

// A run on the portable tax device: a package of the device's store is installed from a copy
// whose digest is the app centre's, and a package downloaded from the app centre goes into the
// store once installed (a failure there does not fail the run).
class TWNBDeployment : public TCustomDeployment
{
public:
    using TCustomDeployment::TCustomDeployment;
    // Deletes the copy of the device's package, except in debug mode.
    ~TWNBDeployment() override;
    [[nodiscard]] bool Install() override;

    QString CopiedPackage;
};

// The device's package store: the stored package of the product with its version and MD5;
// false when the device holds none.
bool GetPackageFromWNB(const QString& productId, QString& version, QString& md5, QString& path);
bool SetPackageToWNB(const QString& productId, const QString& version, const QString& path);

// Progress texts of a run in the splash status.
class TDeploymentProcess
{
public:
    explicit TDeploymentProcess(QString name) : Name(std::move(name)) {}
    void ShowProgress(quint8 stage, quint8 state, quint16 percent);
    // The text for (stage, state, percent); empty when that combination shows none.
    QString ProgressText(quint8 stage, quint8 state, quint16 percent) const;

    QString Name;
    QString LastText;
};

// folder + five base32hex digits + suffix naming no existing entry; throws std::runtime_error
// ("由于文件夹“%s”中文件过多，无法在其中创建文件") when every number is taken.
QString UniqueFileName(const QString& folder, const QString& suffix);
bool FileOrDirExists(const QString& path);
// "TempDeploy/" under the installation, created when missing.
QString DeployTempFolder();

// What happens around an installation that the deployment does not do itself.
struct DeploymentHooks
{
    // Takes the newly installed sub-applications in; the default reads their descriptions and
    // function configurations through the container.
    std::function<bool()> reinitialise;
    // Refreshes the navigation channels and the menu caption for the code (the main window);
    // the default refreshes the channel bar's visibility (TFuncExecution::FastRefreshAppNavBar).
    std::function<void(const QString& appCode)> refreshNavigation;
};
// Replaces the hooks; empty members fall back to the defaults.
void SetDeploymentHooks(DeploymentHooks hooks);
// Takes in the sub-applications installed since the last look (their descriptions, functions,
// messages and privileges); false when the portal could not.
[[nodiscard]] bool TakeInNewSubApps();

// True when the sub-application is usable: installed, or deployed now. Shows its own messages.
[[nodiscard]] bool PerformDeployment(const QString& appCode);
// True when the code is listed for deployment and not installed.
[[nodiscard]] bool NeedAppTobeInstalled(const QString& appCode);
