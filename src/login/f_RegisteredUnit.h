// Whether the installation holds the unit its edition needs (a company, an agent with
// companies, an accounting user with companies), asked of the account service.
#pragma once

#include <QString>

// The first unit found by edition: "10" the first company (ID its qyid, mainCode its taxpayer
// id); "100" the first agent owning at least one company; "50" the first accounting user
// owning at least one company (ID the user id, mainCode the mobile number). False for other
// editions, a failing call or an empty list.
[[nodiscard]] bool HasRegisteredUnit(QString& id, QString& mainCode);
// The new-company guide must still run.
[[nodiscard]] bool NeedNewCompanyGuide();
