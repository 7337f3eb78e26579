// Starting an outside program that runs on its own, without copying the portal's address space.
#pragma once

#include <QString>
#include <QStringList>

// Starts `program` with `arguments` in `workingFolder`, in a session of its own, and returns at
// once; the program is not waited for and is reaped when it ends. Unlike a fork of the portal
// (QProcess::startDetached forks twice), the start copies no page table and leaves no page of
// the portal to be copied on its next write, which a start of the portal otherwise pays for
// on every thread. False with a sentence in *error when the program could not be started.
[[nodiscard]] bool SpawnDetached(const QString& program, const QStringList& arguments,
                                 const QString& workingFolder, QString* error = nullptr);
