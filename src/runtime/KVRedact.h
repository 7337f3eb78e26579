// Secrets out of logs: the values of parameters whose names mark them as secret are replaced
// before a parameter string or a command line is written anywhere.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>

namespace KVRuntime {

// What stands in a log for a secret value.
inline constexpr char RedactedValue[] = "******";

// Whether the name marks a secret: it contains PWD, PASSWD, PASSWORD, TOKEN, KEY or SECRET, in
// any letter case.
KVRT_API bool IsSecretParamName(const QString& name);
// Where the secret in one parameter item (no ";" in it) begins: just after the "name=" of the
// first secret name in it, be it the item's own name, a name after a blank (several parameters
// in one argument) or a query item of a web address; -1 when the item carries none. The secret
// runs from there to the end of the item. The one rule for logs, command lines and restarts.
KVRT_API qsizetype SecretValueStart(const QString& item);
// A parameter string (name=value items separated by ";"), or a web address, with the value of
// every secret item (a query item of an address: it and the rest of the query) replaced by
// "******"; everything else stays as it was.
KVRT_API QString RedactParams(const QString& params);
// Command-line arguments, each redacted as a parameter string, joined by blanks.
KVRT_API QString RedactArguments(const QStringList& arguments);

} // namespace KVRuntime
