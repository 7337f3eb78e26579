// The verification codes of the account service as the phone's owner reads them.
#pragma once

#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"

#include <QString>

namespace CompanyTest {

// Has the account service send a code to `mobile` and answers it: the code a person would type
// after reading the message. A code sent earlier to the number for the same purpose is replaced.
inline QString SmsCodeSentTo(IKvAccountInterFace& accounts, const QString& mobile,
                             const QString& purpose = QStringLiteral("0"))
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), mobile);
    params = SetFuncParamsValue(params, QStringLiteral("YZMType"), purpose);
    if (accounts.GetMobileYZM(params) != 0)
        return QString();
    return GetFuncParamsValue(params, QStringLiteral("YZMValue"));
}

} // namespace CompanyTest
