/*
 * Runs slow start-up work on the async pool: starting helper programs, updating the shared company
 * ini file and deleting old logs. The job functions gather paths, settings and company data on the
 * calling thread and capture them by value, so the pool thread does not read the session for them.
 * Ini changes all pass through writeLinesLocked, which holds one named mutex from opening the file
 * to saving it. Programs pass through StartInstalledProgram, which checks place and file before
 * spawning. Failures inside a job end up in the debug log, as nobody waits for a result.
 */
#include "startup/f_AsyncExecProcess.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_SpawnDetached.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock every writer of the shared ini files of the maker's programs takes.
const QString SharedIniMutex = QStringLiteral("AbsMutexEvent");
// How long a writer waits for the lock before it gives up and reports a time-out.
constexpr int SharedIniLockTimeoutMs = 10000;

QString withoutTrailingSlash(QString folder)
{
    // The size test keeps the root folder: "/opt/app//" becomes "/opt/app", but "/" stays "/".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// Common body of both public writers. The result depends on the folder, the lock and the final
// save; a single refused item is logged and the remaining lines are still written.
bool writeLinesLocked(const QString& file, const QString& section, const QStringList& lines,
                      QString& error)
{
    if (file.isEmpty()) {
        error = QStringLiteral("文件路径不允许为空！");
        return false;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("创建目录失败Path:%1,LastErr:%2").arg(folder).arg(errno);
        return false;
    }
    // The locals are destroyed in reverse order, so the lock is given up before the mutex object
    // goes. The file is opened after the lock is held and saved while it still is; otherwise two
    // writers could each save over the other's change.
    NamedMutex mutex(SharedIniMutex, false);
    NamedMutexLocker lock(mutex, SharedIniLockTimeoutMs);
    if (!lock.isLocked()) {
        error = QStringLiteral("更新文件出现异常writeQZCompanyWithMutex Err:%1")
                    .arg(QStringLiteral("lock time-out"));
        return false;
    }
    IniFile ini(file);
    for (const QString& line : lines) {
        // Only the first "=" separates name and value, so "/opt/app=isTRMV=1;LoginTime=2024-05-01"
        // gives the name "/opt/app" and the value "isTRMV=1;LoginTime=2024-05-01". A line without
        // "=" is written with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        if (!name.isEmpty() &&
            !ini.writeString(section, name, eq < 0 ? QString() : line.mid(eq + 1)))
            KVRuntime::WriteDebugLog(QStringLiteral("writeQZCompanyWithMutex: item refused: ") +
                                     name);
    }
    if (!ini.save()) {
        error = QStringLiteral("更新文件出现异常writeQZCompanyWithMutex Err:%1")
                    .arg(QStringLiteral("cannot save ") + file);
        return false;
    }
    return true;
}

void logSyncFailure(const QString& error)
{
    KVRuntime::WriteDebugLog(QStringLiteral("writeQZCompanyWithMutex Err:") + error);
}

} // namespace

QString GetQZCompanyIniPath()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/Common/QZCompany.ini");
}

bool WriteIniSectionWithMutex(const QString& file, const QString& section, const QStringList& lines,
                              QString& error)
{
    return writeLinesLocked(file, section, lines, error);
}

bool WriteIniValueWithMutex(const QString& file, const QString& section, const QString& key,
                            QString& error, const QString& value)
{
    // The pair is joined here and split again at its first "=", so the key must not contain that
    // character; the value may.
    return writeLinesLocked(file, section, {key + u'=' + value}, error);
}

bool CheckProgramFile(const QString& program, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why.arg(program);
        return false;
    };
    struct stat st
    {
    };
    // lstat looks at the path itself, so a symbolic link is refused as not being a regular file,
    // even when its target is a program.
    if (::lstat(QFile::encodeName(program).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & S_IXUSR) == 0)
        return refuse(QStringLiteral("%1 is not an executable file."));
    // A root-owned file with mode 0755 passes; with 0775 it is refused because its group may write
    // to it.
    if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(QStringLiteral("%1 may be changed by another user."));
    return true;
}

bool StartInstalledProgram(const QString& program, const QStringList& arguments,
                           const QString& workingFolder, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why.arg(program);
        return false;
    };
    if (!KVPaths::isInside(program, KVPaths::installRoot()))
        return refuse(QStringLiteral("%1 lies outside the installation."));
    // CheckProgramFile has already filled in the error text, so it is passed on unchanged.
    if (!CheckProgramFile(program, error))
        return false;
    return SpawnDetached(program, arguments, workingFolder, error);
}

QString EmergencyToolPath()
{
    return KVPaths::installRoot() + KVPaths::programFileName(QStringLiteral("KVEmergency.exe"));
}

QString CARegisterProgramPath()
{
    return KVPaths::installRoot() + QStringLiteral("CommonFiles/quenzorCA/autorun");
}

TCompanySnapshot TakeCompanySnapshot()
{
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    TCompanySnapshot snapshot;
    snapshot.appPath = KVRuntime::GetAppPath();
    snapshot.appFolder = withoutTrailingSlash(snapshot.appPath);
    snapshot.taxpayerId = company->getStringParameter(QStringLiteral("QYSBH"));
    snapshot.companyName = company->getStringParameter(QStringLiteral("QYMC"));
    snapshot.realFrameCode = KVRuntime::gsFrameAppCode();
    snapshot.onPortableDevice = IsRunningFromDevice();
    // The time is fixed here, so the records show when the job was requested and not when the pool
    // got round to it.
    snapshot.now = KVRuntime::ChinaNow();
    return snapshot;
}

// Months are counted as year * 12 + month - 1, so the difference works across a year's end. With
// today in March 2024 (24290) and keepMonths 3, a file of 202311 (24286) is 4 months old and goes,
// while 202312 (24287) is 3 months old and stays.
int ClearHistoryLog(const QString& folder, int keepMonths, const QDate& today)
{
    // Exactly six digits must stand between the underscore and ".log"; a name with a day as well,
    // such as Debug_20231105.log, does not match and is left alone.
    static const QRegularExpression monthly(QStringLiteral("^[A-Za-z]+_(\\d{4})(\\d{2})\\.log$"));
    const int current = today.year() * 12 + today.month() - 1;
    int deleted = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch match = monthly.match(file.fileName());
        if (!match.hasMatch())
            continue;
        const int month = match.captured(1).toInt() * 12 + match.captured(2).toInt() - 1;
        // A file that cannot be removed is not counted and does not stop the loop.
        if (current - month > keepMonths && QFile::remove(file.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}

IAsyncCall TAsyncExecProcess::StartEmergencyTool()
{
    const QString program = EmergencyToolPath();
    const QString folder = KVPaths::installRoot();
    return AsyncCall([program, folder] {
        // A missing tool is passed over silently; only a failed start is logged.
        if (!QFileInfo::exists(program))
            return;
        QString error;
        if (!StartInstalledProgram(program, {}, folder, &error))
            KVRuntime::WriteDebugLog(QStringLiteral("执行 %1 出错: %2").arg(program, error));
    });
}

IAsyncCall TAsyncExecProcess::SyncCurCompanyToQZCommon()
{
    const TCompanySnapshot company = TakeCompanySnapshot();
    // The empty parameter string holds no "RecordLoginNsr=0", so the job takes the log-in branch.
    return AsyncCall([company] { DoSyncCompanyToQZCommon(QString(), company); });
}

IAsyncCall TAsyncExecProcess::DoCARegister()
{
    const QString program = CARegisterProgramPath();
    return AsyncCall([program] {
        KVRuntime::WriteDebugLog(QStringLiteral("begin DoCARegister "));
        if (QFileInfo::exists(program)) {
            QString error;
            if (!StartInstalledProgram(program, {}, QFileInfo(program).absolutePath(), &error))
                KVRuntime::WriteDebugLog(QStringLiteral("DoCARegister err :") + error);
        }
        KVRuntime::WriteDebugLog(QStringLiteral("end DoCARegister"));
    });
}

// Each section is written under its own lock and a failure is logged without ending the job. From
// a portable device no program path is recorded under NsrPathHZYT31 or NsrsbhRunPath. Without a
// taxpayer id, only the first section can be written.
int TAsyncExecProcess::DoSyncCompanyToQZCommon(const QString& params,
                                               const TCompanySnapshot& company)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TAsyncExecProcess.DoSyncCompanyToQZCommon "));
    const QString file = GetQZCompanyIniPath();
    QString error;
    if (!company.onPortableDevice &&
        !WriteIniValueWithMutex(
            file, QStringLiteral("NsrPathHZYT31"), company.appFolder, error,
            QStringLiteral("isTRMV=%1;LoginTime=%2")
                .arg(company.realFrameCode == u"A03" ? QStringLiteral("1") : QStringLiteral("0"))
                .arg(company.now.toString(QStringLiteral("yyyy-MM-dd")))))
        logSyncFailure(error);
    if (!company.taxpayerId.isEmpty()) {
        if (GetFuncParamsValue(params, QStringLiteral("RecordLoginNsr")) != u"0") {
            const QString line = QStringLiteral("%1=%2").arg(
                company.taxpayerId, company.now.toString(QStringLiteral("yyyyMMddhhmmss")));
            // The run path is written only after the company's entry in QyList has been saved, and
            // not for frame code A03.
            if (!WriteIniSectionWithMutex(file, QStringLiteral("QyList"), {line}, error))
                logSyncFailure(error);
            else if (!company.onPortableDevice && company.realFrameCode != u"A03" &&
                     !WriteIniValueWithMutex(file, QStringLiteral("NsrsbhRunPath"),
                                             company.taxpayerId, error, company.appFolder))
                logSyncFailure(error);
        } else {
            const QStringList lines{
                QStringLiteral("Nsrsbh=") + company.taxpayerId,
                QStringLiteral("Nsrmc=") + company.companyName,
                QStringLiteral("isRunOnQdk=") +
                    (company.onPortableDevice ? QStringLiteral("1") : QStringLiteral("0")),
                QStringLiteral("AppPath=") + company.appPath,
            };
            // All four values go in one call, hence under one lock and with one save, so another
            // writer cannot mix its own company into them.
            if (!WriteIniSectionWithMutex(file, QStringLiteral("LastNsrInfo"), lines, error))
                logSyncFailure(error);
        }
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TAsyncExecProcess.DoSyncCompanyToQZCommon"));
    return 0;
}

TAsyncExecProcess* GetAsyncExecProcess()
{
    static TAsyncExecProcess instance;
    return &instance;
}

void ClearHistoryLogAsync()
{
    const QString folder = KVRuntime::GetLogFolder();
    const int keep =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("LogKeepMonths"),
                                     QStringLiteral("3"))
            .toInt();
    const QDate today = KVRuntime::ChinaNow().date();
    // A setting that is no number converts to 0, and 0 or a negative value falls back to 3 months.
    GetAsyncCallsHelper2()->AddAsyncCall(
        AsyncCall([folder, keep, today] { ClearHistoryLog(folder, keep > 0 ? keep : 3, today); }));
}
