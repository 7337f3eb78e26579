// Single-use hand-over of the logged-in operator from one portal process to the next it starts
// (restart): a small owner-only file in the user's runtime folder holding the operator code, the
// digest of a random secret and its creation time. Only the file's name travels on the command
// line; the secret reaches the started process alone, through a pipe it inherits (its
// descriptor named in its environment), and is read once at its start. The receiver reads the
// file once, within a minute, and accepts it only with the secret whose digest it holds, so a
// file that another program of the user wrote and named on a command line is refused. An
// "ignore login" request is honoured only for the operator of a hand-over this process accepted.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QString>

class QProcess;

namespace KVRuntime::HandOver {

inline constexpr int MaxAgeSeconds = 60;
// The command-line item that names the hand-over file ("HandOver=<name>").
inline constexpr char CmdLineKey[] = "HandOver";
// The environment variable that names the inherited descriptor of the secret.
inline constexpr char SecretDescriptorVariable[] = "KVPORTAL_HANDOVER_FD";

struct THandOver
{
    QString operatorCode;
};

// The folder that holds hand-over files (inside the user's 0700 runtime folder); '' when it
// cannot be made.
KVRT_API QString Folder();

// Writes a new hand-over for the operator; answers its file name (no folder) and its secret, or
// '' with a sentence in *error.
[[nodiscard]] KVRT_API QString Create(const QString& operatorCode, QByteArray& secret,
                                      QString* error = nullptr);

// Starts the process's program detached, with the secret on a pipe that only it inherits.
[[nodiscard]] KVRT_API bool StartDetachedWithSecret(QProcess& process, const QByteArray& secret);

// At the program's start, before it starts any program of its own: reads the secret of the
// inherited pipe, closes the pipe and removes the variable, so that no child inherits either.
KVRT_API void ReceiveInheritedSecret();
// The secret received at the start, once; empty afterwards or when none came.
[[nodiscard]] KVRT_API QByteArray TakeInheritedSecret();

// Reads the hand-over of that name and deletes it, whatever the outcome. False when the name is
// not one Create makes, the file is missing (read before), is not a plain file of this user
// with mode 0600, is older than MaxAgeSeconds (or dated in the future), is damaged, or when the
// secret is not the one it was made with.
[[nodiscard]] KVRT_API bool Consume(const QString& name, const QByteArray& secret,
                                    THandOver& handOver, QString* error = nullptr);

// Consume, and remember the operator for ClaimIgnoreLogin in this process.
[[nodiscard]] KVRT_API bool Accept(const QString& name, const QByteArray& secret,
                                   QString& operatorCode, QString* error = nullptr);
// True once for the operator of the accepted hand-over; the acceptance is used up by it.
[[nodiscard]] KVRT_API bool ClaimIgnoreLogin(const QString& operatorCode);

} // namespace KVRuntime::HandOver
