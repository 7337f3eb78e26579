/*
 * Gives the login window short access to its settings, the shared main frame data and its stored
 * login values, and converts times between UTC and a day count in China time.
 */
#include "login/f_LoginFormParts.h"

#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"

namespace LoginUi {

QString individuation(const char* key, const QString& fallback)
{
    return KVRuntime::GetIndividuationValue(QLatin1String(key), fallback);
}

int individuationNumber(const char* key, int fallback)
{
    bool ok = false;
    // The flag tells a stored 0 from unreadable text, which yields the fallback.
    const int value = individuation(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

double toBagDateTime(const QDateTime& utc)
{
    const QDateTime china = KVRuntime::ChinaTime(utc.toUTC());
    // China's wall clock is labelled UTC so that it survives the conversion: 1970-01-01 00:00 UTC
    // is 08:00 there and gives 25569.333. fromBagDateTime takes the eight hours off again.
    const QDateTime wall(china.date(), china.time(), Qt::UTC);
    return double(wall.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

QDateTime fromBagDateTime(double days)
{
    const QDateTime wall =
        QDateTime::fromMSecsSinceEpoch(qint64((days - 25569.0) * 86400000.0), Qt::UTC);
    return wall.addSecs(-8 * 3600);
}

TDataVO* mainFrameBag()
{
    return KVRuntime::GetMainFrameDataVO();
}

void setLoginInfo(const QString& key, const QString& value)
{
    if (!KVRuntime::SetUserConfigParam(kLoginInfo, key, value))
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] [LoginInfo] %1 not written").arg(key));
}

} // namespace LoginUi
