// The windows of the data manager tool, loaded by the program only when windows are wanted: the
// GUI application, the window program, and the splash and box of a windowless run where a
// display exists.
#include "datamgr/DMSplashForm.h"
#include "datamgr/DMToolMain.h"
#include "datamgr/DMWindowMode.h"
#include "desktop/KVWindowsFonts.h"
#include "platform/KVExport.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_QtChineseTexts.h"
#include "uikit/f_UikitAccessible.h"

#include <QApplication>

KV_EXPORT_C int KVDataMgrRunWithWindows(int* argc, char** argv, bool windowless)
{
    // A display that cannot be reached after all leaves a windowless run without windows.
    if (windowless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                       ? "xcb;offscreen"
                                       : "wayland;xcb;offscreen");
    QApplication app(*argc, argv);
    KVWindowsFonts::Install();
    (void)KVQtChineseTexts::Install(); // the folder chooser and the boxes speak Chinese
    KVUikitAccessible::Install();      // before any window: the application's interface too
    DialogKeys::Install();             // Enter presses the focused button
    DataMgr::InstallRunWindows();
    return DataMgr::RunTool(DataMgr::RunWindowMode);
}
