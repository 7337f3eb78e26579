// Exports of the backup and restore page, the automatic-backup settings and run, and the
// portal database's update script. Texts are zero-terminated UTF-8 behind the pointer the
// caller passes, in the suite's ParamBufferSize-byte call buffers; an answer that does not fit
// is not written. Nothing thrown inside crosses the library boundary.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "settings/f_DBAutoBackup.h"
#include "settings/f_DBAutobakUpCfg.h"
#include "settings/f_DBUpdateScript.h"
#include "settings/f_DbBackupRestoreInner.h"

#include <exception>

namespace {

using ModuleExports::guarded;

QString bufferText(char* const* buffer)
{
    return buffer && *buffer ? ReadBufferText(*buffer, ParamBufferSize) : QString();
}

bool writeBuffer(char** buffer, const QString& text)
{
    return buffer && *buffer && WriteBufferText(*buffer, ParamBufferSize, text);
}

Tfrm_DbBackupRestoreInner* createPage(HWND appHandle, QWidget* parent)
{
    KVRuntime::SetAppHandle(appHandle);
    auto* page = Tfrm_DbBackupRestoreInner::Create<Tfrm_DbBackupRestoreInner>(parent);
    if (page && parent)
        page->setGeometry(parent->rect());
    return page;
}

} // namespace

KV_EXPORT_C void ShowDbBackupRestoreProc(HWND appHandle, QWidget* parent, const char* const*)
{
    ModuleExports::guardedWindow("[ShowDbBackupRestoreProc]", 0, [&] {
        if (auto* page = createPage(appHandle, parent))
            page->show();
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowDbBackupRestoreProc);

KV_EXPORT_C void ShowDbBackupRestoreProcEx(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("[ShowDbBackupRestoreProcEx]", 0, [&] {
        if (auto* page = createPage(appHandle, parent)) {
            page->setWindowState(Qt::WindowMaximized);
            page->show();
        }
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowDbBackupRestoreProcEx);

KV_EXPORT_C void DBSavRestoreDefaultSetting(int32_t)
{
    guarded("[DBSavRestoreDefaultSetting]", 0, [] {
        AutoBackupConfig::DBSavRestoreDefaultSetting();
        return 0;
    });
}

// The count argument is not read.
KV_EXPORT_C void GetAutoDbSaveRestore(HWND, int32_t, char** buffer)
{
    guarded("[GetAutoDbSaveRestore]", false, [&] {
        if (!writeBuffer(buffer, AutoBackupConfig::GetAutoDbSaveRestore()))
            KVRuntime::WriteDebugLog(QStringLiteral("[GetAutoDbSaveRestore]answer not written"));
        return true;
    });
}

KV_EXPORT_C void SetAutoDbSaveRestore(HWND, int32_t, char** buffer)
{
    guarded("[SetAutoDbSaveRestore]", false, [&] {
        QString error;
        if (!AutoBackupConfig::SetAutoDbSaveRestore(bufferText(buffer), error))
            KVRuntime::WriteDebugLog(QStringLiteral("[SetAutoDbSaveRestore]") + error);
        return true;
    });
}

// Always -1; the caller's text is left as it was.
KV_EXPORT_C int32_t BackupAppDBOnAuto(char**)
{
    return guarded("[BackupAppDBOnAuto]", -1, [] {
        AutoBackup::BackupAppDBOnAuto();
        return -1;
    });
}

KV_EXPORT_C bool UpdateKVData(HWND, char** buffer)
{
    return guarded("[UpdateKVData]", false, [&] {
        const DBUpdate::UpdateOutcome outcome =
            DBUpdate::RunUpdateScript(QString::fromLatin1(KVRuntime::MainAppCon));
        if (!outcome.ok)
            (void)writeBuffer(buffer, DBUpdate::ResultText(outcome));
        return outcome.ok;
    });
}
