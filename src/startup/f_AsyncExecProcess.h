// Background jobs of the start-up and the company-context handlers, queued on the async pool
// without waiting: the emergency tool, the shared company list other programs read
// (QZCompany.ini), the CA registration and the clearing of old logs. Values a job needs are
// copied on the calling (main) thread before it is queued. Outside programs are started only
// from inside the installation, with argument lists.
#pragma once

#include "foundation/f_AsyncCallsHelper.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// <system drive>Quenzor/Common/QZCompany.ini
QString GetQZCompanyIniPath();

// Writes the name=value lines (lines without a name are skipped) into the section, inside the
// cross-process lock shared by every writer of the shared ini files. False with a sentence in
// `error` when the file name is empty, its folder cannot be made, or the file cannot be saved.
[[nodiscard]] bool WriteIniSectionWithMutex(const QString& file, const QString& section,
                                            const QStringList& lines, QString& error);
[[nodiscard]] bool WriteIniValueWithMutex(const QString& file, const QString& section,
                                          const QString& key, QString& error, const QString& value);

// Whether the program is a plain executable file owned by this user or root and writable by
// nobody else; false with a sentence in *error otherwise.
[[nodiscard]] bool CheckProgramFile(const QString& program, QString* error = nullptr);
// Starts a program that lies inside the installation, is a plain executable file owned by this
// user or root and writable by nobody else; false with a sentence in *error otherwise.
[[nodiscard]] bool StartInstalledProgram(const QString& program, const QStringList& arguments,
                                         const QString& workingFolder, QString* error = nullptr);

// <installation>KVEmergency
QString EmergencyToolPath();
// <installation>CommonFiles/quenzorCA/autorun
QString CARegisterProgramPath();

// What the company-list job writes, taken on the main thread.
struct TCompanySnapshot
{
    QString appFolder;   // program folder without a trailing delimiter
    QString appPath;     // program folder with its delimiter
    QString taxpayerId;  // company "QYSBH"
    QString companyName; // company "QYMC"
    QString realFrameCode;
    bool onPortableDevice = false;
    QDateTime now; // China Standard Time
};
TCompanySnapshot TakeCompanySnapshot();

// Deletes the monthly log files (Name_yyyyMM.log) of the log folder older than `keepMonths`
// months before the month of `today`; answers how many were deleted.
int ClearHistoryLog(const QString& folder, int keepMonths, const QDate& today);

class TAsyncExecProcess
{
public:
    IAsyncCall StartEmergencyTool();
    IAsyncCall SyncCurCompanyToQZCommon();
    IAsyncCall DoCARegister();
    // Writes the shared company list: at log-in ("RecordLoginNsr" not "0") the company with
    // its log-in time, at the end of the program ("RecordLoginNsr=0") the last company.
    // Answers 0.
    static int DoSyncCompanyToQZCommon(const QString& params, const TCompanySnapshot& company);
};

TAsyncExecProcess* GetAsyncExecProcess();

// Queues ClearHistoryLog of the log folder (months kept: [SysCofig] "LogKeepMonths", default 3)
// on the async pool, held by the second process-wide helper (GetAsyncCallsHelper2).
void ClearHistoryLogAsync();
