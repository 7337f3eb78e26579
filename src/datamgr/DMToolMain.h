// The data manager tool's run once its application object stands: the help text, the
// installation, the restores a crash interrupted, then a windowless mode or the window program.
#pragma once

#include <QString>

#include <functional>

namespace DataMgr {

// Runs the window program with the first argument; the process's exit code.
using WindowModeRunner = std::function<int(const QString& firstArgument)>;

// The process's exit code. `windowMode` runs the arguments that name no windowless mode; a run
// without windows passes none, having been started with a mode word.
int RunTool(const WindowModeRunner& windowMode);

// The window program's stand-in where no display can be reached: says on stderr and in the
// tool's log why nothing opens; ExitNoDisplay.
int RefuseWindowsWithoutDisplay(const QString& firstArgument);

} // namespace DataMgr
