// Jobs for the data manager tool: the hand-over file ZUZAZazeve.ini in the program folder and
// the tool started with its mode word.
#pragma once

#include "settings/f_DbRestoreRequest.h"

#include <QString>
#include <QStringList>

namespace DataMgr {

struct ToolOutcome
{
    bool started = false;
    int exitCode = -1;
    QString error;

    bool succeeded() const { return started && exitCode == 0; }
};

QString ToolProgram();
QString HandOverFile();

// Starts the program with the arguments (no shell) in its own folder and keeps this thread's
// events turning until it ends.
ToolOutcome RunProgramAndWait(const QString& program, const QStringList& arguments);

// [ManualBakup] of the hand-over file: target folder, what to back up, the user folder of the
// base application and whether the suite runs from a portable device.
[[nodiscard]] bool WriteManualBackupParams(const QString& folder, const QString& params,
                                           QString& error);
// The manual backup: hand-over written, the tool run with "QuenzorDBBackupManual" and waited for.
ToolOutcome RunManualBackup(const QString& folder, const QString& params);

// The portal's shutdown step for a pending restore request: the file named for the tool and
// the tool started (not waited for) in the request's mode. False when there is no request
// or it could not be handed over.
[[nodiscard]] bool HandRestoreRequestToDataMgr(const TResotrParams& request, QString& error);

} // namespace DataMgr
