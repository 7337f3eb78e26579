// Reading the execute parameters of menu actions and channel requests.
#pragma once

#include "core/f_GlobalDefine.h"

#include <QString>

namespace ExecParams {

inline QString value(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QString::fromLatin1(name));
}

// Left position of the menu bar's caption: "MenuBarTitleLeftMargin", 66 when empty or not a
// number.
inline int captionLeft(const QString& params)
{
    bool ok = false;
    const int left = value(params, "MenuBarTitleLeftMargin").toInt(&ok);
    return ok ? left : 66;
}

} // namespace ExecParams
