// The window program of the data manager tool: its callback for the engine (progress pie,
// questions, refresh) and the run from the argument list to the end of the main window.
#pragma once

#include <QString>

namespace DataMgr {

// Answers one engine message on the main thread.
QString ToolCallback(const QString& request);
// Makes the window program the engine's host: its callback, boxes, progress pie and main window.
void InstallWindowModeHost();
// Whether the tool runs from a portable device whose software is not 5.0, where it refuses to run.
bool RefusedOnThisDevice();
// Runs the window program for the ";"-separated argument; the process's exit code.
int RunWindowMode(const QString& argument);

} // namespace DataMgr
