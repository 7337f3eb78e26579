// An application's function file read by the privilege code itself, for an application whose
// function list the container left empty: the encrypted XML whose FUNCTION elements describe
// the functions.
#pragma once

#include "f_AppFunctions.h"

#include <QList>
#include <QString>

// The functions of the file in file order. False, with no functions, when the file is missing,
// cannot be decrypted or parsed, or names one CODE twice.
[[nodiscard]] bool ReadAppFunctionFile(const QString& fileName, QList<TFuncState>& functions);
