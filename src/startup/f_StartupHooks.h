// Two extension points of the start: the one-shot restart control file an updater leaves in
// the program folder, and the company hook libraries of otherProc.xml that are told which
// company has just become current.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

// Export of a hook library: application window, company id and taxpayer number (UTF-8,
// zero-terminated), and the address of a 5,120-byte call buffer the hook may fill.
using TOtherProcHook = bool (*)(HWND appHandle, const char* qyid, const char* qysbh, char** buffer);

// False when the start must end: "UpdateCtrl.ini" exists and its [Control] ReStartExe is 0 or
// missing. The file is deleted whenever it was there.
bool ReadRestartControl();

// Calls every hook of <program folder>AppComs/Main/otherProc.xml in document order. A hook
// whose library lies outside the program folder, is missing, cannot be loaded or lacks its
// export is skipped; a hook that raises ends the walk. Nothing happens for a blank QYSBH.
void DoExecOtherProc(const QString& qyid, const QString& qysbh);
