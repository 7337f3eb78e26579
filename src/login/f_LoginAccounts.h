// The local accounts of the account service, as the login window looks operators up in them.
#pragma once

#include "login/f_OperatorInfo.h"

#include <QList>
#include <QString>

struct TLoginAccounts
{
    QList<TOperatorBaseInfo> entries;

    // Reads GetAccountList; empty when the service fails.
    static TLoginAccounts Load();
    // The entries of an account list as the window keeps them.
    static TLoginAccounts From(const QList<TOperatorBaseInfo>& list);
    // The first entry with that code, compared without regard to case.
    const TOperatorBaseInfo* find(const QString& code) const;
    // The first system account.
    const TOperatorBaseInfo* firstSystemAccount() const;
};
