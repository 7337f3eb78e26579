// The data manager tool: a mode word runs a windowless backup or restore of the installation;
// "--help" prints the usage; anything else is the window program's argument list, refused where
// no display can be reached. The program itself links no GUI library: a run that can show no
// window (a service, a remote shell, a platform drawing into memory) works on a plain core
// application, and only a run with windows loads the tool's window library, which makes the GUI
// application and runs the tool there.
#include "datamgr/DMManager.h"
#include "datamgr/DMToolMain.h"
#include "runtime/KVInstall.h"
#include "runtime/KVOpenSsl.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The entry of the window library (apps/datamgr/windows.cpp).
using RunWithWindows = int (*)(int* argc, char** argv, bool windowless);

int runWithWindows(int argc, char* argv[], bool windowless)
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::string library = (program.parent_path() / "KVDataMgrWindows.so").string();
    void* handle = failed ? nullptr : ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* run = handle
                    ? reinterpret_cast<RunWithWindows>(::dlsym(handle, "KVDataMgrRunWithWindows"))
                    : nullptr;
    if (!run) {
        const char* why = failed ? nullptr : ::dlerror();
        return KVRuntime::ReportStartFailure(
            QStringLiteral("KVDataMgrTools"),
            QStringLiteral("无法加载窗口库 %1：%2")
                .arg(QString::fromStdString(library),
                     why ? QString::fromLocal8Bit(why) : QString::fromStdString(failed.message())));
    }
    return run(&argc, argv, windowless);
}

} // namespace

int main(int argc, char* argv[])
{
    // The network-time requests run on threads that may still be ending as the tool exits.
    KVRuntime::LeaveOpenSslStateToProcessEnd();
    ::umask(077); // what the program writes is the user's alone
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The usage text is printed alike with a display or without one.
    if (DataMgr::AsksForUsage(first)) {
        QCoreApplication app(argc, argv);
        return DataMgr::RunTool({});
    }
    const bool windowless = DataMgr::ParseMode(first) != DataMgr::WindowlessMode::None;
    // A run that needs windows but has no display to show them on would die making the GUI
    // application; it still finishes or undoes an interrupted restore first, then says why it
    // stops.
    if (windowless ? !DataMgr::WindowsCannotShow() : !DataMgr::DisplayMissing())
        return runWithWindows(argc, argv, windowless);
    QCoreApplication app(argc, argv);
    return DataMgr::RunTool(windowless ? DataMgr::WindowModeRunner()
                                       : DataMgr::RefuseWindowsWithoutDisplay);
}
