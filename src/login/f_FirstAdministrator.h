// The first administrator of a fresh installation. An installation without any system account
// has nobody who could log in, so before the login it gets the super administrator "admin"
// with the initial password of the setting [SysCofig] "FirstAdminPassword" (default "123456").
// That default fails the password rule, so the first login forces a change.
#pragma once

#include "f_OperatorInfo.h"

#include <QList>
#include <QString>

inline const QString FirstAdministratorCode = QStringLiteral("admin");
inline const QString DefaultFirstAdministratorPassword = QStringLiteral("123456");

// Adds the first administrator when the account service holds no system account. True when a
// system account exists afterwards; false with the reason in error when the accounts cannot be
// read or the administrator cannot be added. Asked for, accounts gets every account as they are
// afterwards (left alone should they not be read again after the addition).
[[nodiscard]] bool EnsureFirstAdministrator(QString& error,
                                            QList<TOperatorBaseInfo>* accounts = nullptr);
