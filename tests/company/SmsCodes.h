// The verification codes of the account service as the phone's owner reads them.
#pragma once

#include "KVTestSupport.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"

#include <QString>

namespace CompanyTest {

// The account stand-in reaches an SMS gateway from now on (it has none by default).
[[nodiscard]] inline bool SwitchOnSmsGateway()
{
    return KVTest::writeFile(GetAccountDBDir() + QStringLiteral("SmsGateway"), QByteArray());
}

// Has the account service send a code to `mobile` through its gateway (switched on for this)
// and answers it: the code a person would type after reading the message. A code sent earlier
// to the number for the same purpose is replaced.
inline QString SmsCodeSentTo(IKvAccountInterFace& accounts, const QString& mobile,
                             const QString& purpose = QStringLiteral("0"))
{
    if (!SwitchOnSmsGateway())
        return QString();
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), mobile);
    params = SetFuncParamsValue(params, QStringLiteral("YZMType"), purpose);
    if (accounts.GetMobileYZM(params) != 0)
        return QString();
    return GetFuncParamsValue(params, QStringLiteral("YZMValue"));
}

} // namespace CompanyTest
