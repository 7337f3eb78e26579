// Helpers of the login tests: a small application registry, SQL on the portal database and the
// account store, and a guard that takes the privilege session out of the user bag.
#pragma once

#include "login/f_AppFunctions.h"

#include <QString>
#include <QVariantList>

namespace LoginTest {

// Two sub-applications and the frame:
//  "01001" product "10100100000001": F1 (SYSTEM, all editions), F2 (BUSINESS, "10,50"),
//                                     F3 (SYSTEM|AUDITOR, "100")
//  "01002" product "10100200000001": G1 (SYSTEM), G2 (BUSINESS)
//  frame "A01" product "10100000000000": M1 (SYSTEM, "10")
TAppFunctionTable SampleApps();
// ENABLE of every function, "app/code" -> enabled, in a readable text.
QString EnabledFunctions(TAppFunctionTable& table);

// Runs a statement on the portal database; fails the running test when it fails.
void Exec(const QString& sql, const QVariantList& params = {});
// The rows of a query, each row its fields joined by '|', rows joined by '\n'.
QString Dump(const QString& sql, const QVariantList& params = {});
// The same on the account library's store.
void ExecAccountStore(const QString& sql, const QVariantList& params = {});

// Installs the registry for the test and removes the session from the user bag afterwards.
class SessionGuard
{
public:
    explicit SessionGuard(IAppFunctionRegistry& registry);
    ~SessionGuard();
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;
};

} // namespace LoginTest
