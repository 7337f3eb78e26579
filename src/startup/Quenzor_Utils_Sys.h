// Program facts and the process log: a per-process trace file written only when the program
// was started with the switch DEBUG.
#pragma once

#include <QString>

// File name (without folder) of a module opened with dlopen; '' for an unknown handle.
QString ModuleFileName(void* moduleHandle);
// Folder of the portal program (the installation root), with a trailing '/'.
QString ModuleFolder();
// File name of the running program.
QString ModuleName();
// Whether the command line holds the switch "-name" or "/name", compared ignoring case.
bool HasCmdLineSwitch(const QString& name);

// Starts the process log: debug from the command-line switch DEBUG, or as given. With debug
// on it writes the opening line with the program, process, thread and command line.
void ProcessLogBegin();
void ProcessLogBegin(bool debug);
// One line "[yyyy-mm-dd hh:mm:ss.zzz]  text" in <program folder>/<program>_<pid>.log, readable
// by the user alone; nothing unless debug is on or for an empty text. Errors are swallowed.
void WriteProcessLog(const QString& text);
// Writes the closing line (with debug on) and closes the file.
void ProcessLogEnd();
// The log file of this process.
QString ProcessLogFile();
