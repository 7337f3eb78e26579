// The tests' sub-application module (TestSubApp) as a sub-application's view module: it traces
// each export it runs to the file KV_SUBAPP_TRACE names.
#pragma once

#include "KVTestSupport.h"
#include "runtime/KVSubApps.h"

// Lays the module into the folder, adds it to the sub-application's modules and makes it the
// module of the sub-application's main view; false when the module could not be laid.
[[nodiscard]] inline bool AddTracedViewModule(TSubAppInfo& info, const QString& folder)
{
    const QString library = folder + QStringLiteral("TestSubApp.so");
    if (!KVTest::writeFile(library,
                           KVTest::readFile(QStringLiteral(KV_TEST_SUBAPPS_DIR "/TestSubApp.so"))))
        return false;
    TAppModuleInfo module;
    module.moduleCode = info.shortCode + QStringLiteral("001");
    module.appCode = info.shortCode;
    module.dllPath = library;
    module.enabled = true;
    info.modules.push_back(module);
    TAppViewEntity view;
    view.appCode = view.id = info.shortCode;
    view.viewModuleCode = module.moduleCode;
    view.exportShow = QStringLiteral("ShowView");
    view.exportFree = QStringLiteral("FreeView");
    SubApps::SetViewEntity(info.shortCode, view);
    return true;
}
