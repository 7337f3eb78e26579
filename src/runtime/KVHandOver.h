// Single-use hand-over of the logged-in operator from one portal process to the next (restart,
// tool start): a small owner-only file in the user's runtime folder holding the operator code, a
// random nonce and its creation time. Only the file's name travels on the command line; the
// receiver reads it once, within a minute, and the file is gone. An "ignore login" request is
// honoured only for the operator of a hand-over this process accepted.
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVRuntime::HandOver {

inline constexpr int MaxAgeSeconds = 60;
// The command-line item that names the hand-over file ("HandOver=<name>").
inline constexpr char CmdLineKey[] = "HandOver";

struct THandOver
{
    QString operatorCode;
    QString nonce;
};

// The folder that holds hand-over files (inside the user's 0700 runtime folder); '' when it
// cannot be made.
KVRT_API QString Folder();

// Writes a new hand-over for the operator; answers its file name (no folder), or '' with a
// sentence in *error.
[[nodiscard]] KVRT_API QString Create(const QString& operatorCode, QString* error = nullptr);

// Reads the hand-over of that name and deletes it, whatever the outcome. False when the name is
// not one Create makes, the file is missing (read before), is not a plain file of this user
// with mode 0600, is older than MaxAgeSeconds (or dated in the future), or is damaged.
[[nodiscard]] KVRT_API bool Consume(const QString& name, THandOver& handOver,
                                    QString* error = nullptr);

// Consume, and remember the operator for ClaimIgnoreLogin in this process.
[[nodiscard]] KVRT_API bool Accept(const QString& name, QString& operatorCode,
                                   QString* error = nullptr);
// True once for the operator of the accepted hand-over; the acceptance is used up by it.
[[nodiscard]] KVRT_API bool ClaimIgnoreLogin(const QString& operatorCode);

} // namespace KVRuntime::HandOver
