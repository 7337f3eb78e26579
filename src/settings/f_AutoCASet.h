// The automatic CA set-up: for every taxpayer number the edition works for, the set-up
// function "56888-97" runs in the background, one number after another, stopping at the first
// that fails.
#pragma once

#include <QString>
#include <QStringList>

namespace AutoCASet {

inline constexpr const char* SetUpFuncCode = "56888-97";

// The entry name and module file of a configured function; false when either is missing, the
// module is unknown or its file does not exist.
bool FindFuncModule(const QString& funcCode, QString& entryName, QString& moduleFile);

// The taxpayer numbers to set up, by edition: the company's (10), the agency's (100, or any
// edition whose micro portal works for an agency), the accounting person's companies (50).
QStringList GetAutoCASetNsrLst();

// Runs the set-up for every number; 0 when all succeeded, -1 at the first failure or when the
// function is not installed.
int DoCallAutoCASet();

// Starts DoCallAutoCASet on the async pool and returns at once; the call is handed to the
// process-wide collector, so the program waits for it as it ends.
void StartAutoSetHBLTCACert();

} // namespace AutoCASet
