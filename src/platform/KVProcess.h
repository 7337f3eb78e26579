// Starting a program and waiting for it: an argument list (no shell), the program's own folder
// as working folder, the caller's event loop kept running while it waits.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>

namespace KVProcess {

struct Outcome
{
    bool started = false;
    bool timedOut = false; // the program still runs; the caller stopped waiting
    int exitCode = -1;     // -1 also when it crashed or was not waited for to the end
    QString error;         // why it did not start or end normally

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Waits at most timeoutMs (a negative value: until the program ends). A program not waited for
// to the end runs on and is collected when it ends.
KVRT_API Outcome RunAndWait(const QString& program, const QStringList& arguments,
                            int timeoutMs = -1);

} // namespace KVProcess
