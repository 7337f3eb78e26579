// The accounts operators use on external systems: table KV_CZY3RD of the portal database
// ("MainAppCon"), one row per operator, system, account code and company. Passwords are sealed
// under the installation's secret; every statement binds its values; every change is one
// transaction. The exchange file with the server carries no passwords.
#pragma once

#include "external/f_3rdPartAppInfo.h"

#include <QList>
#include <QString>

namespace AccountStore {

// Creates the table when the database lacks it.
[[nodiscard]] bool EnsureTable(QString& error);

// The rows of one system and company in stored order; with an operator, only that operator's.
[[nodiscard]] bool LoadAccounts(const QString& system, const QString& taxpayer,
                                const QString& operatorCode, QList<TThirdAccount>& accounts,
                                QString& error);

// The operator's account on the system: 1 a default row was found (it is in account), 2 rows
// without a default (the last one is in account), 0 none, -1 the query failed.
int LoadUserMapping(const QString& operatorCode, const QString& system, const QString& taxpayer,
                    TThirdAccount& account, QString& error);

// Inserts the account's row or, when its key exists, changes its name, password, default flag
// and login mode. A default account takes the flag from the operator's other rows of the system.
// An empty password keeps the stored one.
[[nodiscard]] bool UpsertAccount(const TThirdAccount& account, const QString& taxpayer,
                                 QString& error);
// Replaces the operator's rows of the system by the given accounts.
[[nodiscard]] bool ReplaceAccounts(const QString& operatorCode, const QString& system,
                                   const QString& taxpayer, const QList<TThirdAccount>& accounts,
                                   QString& error);
[[nodiscard]] bool DeleteAccount(const TThirdAccount& account, const QString& taxpayer,
                                 QString& error);
// Every operator's rows of the system in the company.
[[nodiscard]] bool DeleteSystemAccounts(const QString& system, const QString& taxpayer,
                                        QString& error);

// Writes the company's mapping (without passwords) to file; false when there is nothing to
// write (error empty) or writing failed (error set).
[[nodiscard]] bool ExportMapping(const QString& taxpayer, const QString& file, QString& error);
// Reads an exchange file into the company's rows in one transaction: rows are upserted by key;
// a file error changes nothing and answers "数据文件错误。".
[[nodiscard]] bool ImportMapping(const QString& file, const QString& taxpayer, QString& message);

// The purpose the passwords are sealed for.
inline constexpr char PasswordPurpose[] = "KV_CZY3RD.A3RD_PWD";

} // namespace AccountStore
