/*
 * Logs each status text before passing it to the installed run windows; closing and freeing are
 * only forwarded.
 */
#include "datamgr/DMSplash.h"

#include "datamgr/DMLog.h"
#include "datamgr/DMRunWindows.h"

namespace DataMgr {

void SplashStatus(const QString& text)
{
    WriteDBBackupLog(text);
    RunWindows().ShowStatus(text);
}

void CloseSplash()
{
    RunWindows().CloseSplash();
}

void FreeSplash()
{
    RunWindows().FreeSplash();
}

} // namespace DataMgr
