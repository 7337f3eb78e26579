// What the login window's source files share: its configuration keys and box prompts, the
// individuation values it reads, and the main-frame bag's date-time values. Private to the
// login window.
#pragma once

#include <QDateTime>
#include <QString>

class TDataVO;

namespace LoginUi {

inline const QString kLoginInfo = QStringLiteral("LoginInfo");
inline const QString kPasswordPrompt = QStringLiteral("密码");

// The frame application's individuation value of the key, or the fallback.
QString individuation(const char* key, const QString& fallback = QString());
// The value as a whole number; the fallback when it is not one.
int individuationNumber(const char* key, int fallback);

// Date-time values of the bags: China wall time as days since 1899-12-30.
double toBagDateTime(const QDateTime& utc);
QDateTime fromBagDateTime(double days);

TDataVO* mainFrameBag();
// Writes [LoginInfo] of the user configuration; a failed write is logged.
void setLoginInfo(const QString& key, const QString& value);

} // namespace LoginUi
