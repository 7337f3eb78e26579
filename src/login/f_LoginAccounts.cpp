/*
 * Copies four fields of each account into a list of its own, in service order, and searches it
 * from the front, so the earliest match wins.
 */
#include "f_LoginAccounts.h"

#include "login/f_OperatorMgr.h"

TLoginAccounts TLoginAccounts::Load()
{
    QList<TOperatorBaseInfo> list;
    // A true result means failure here; whatever the list holds by then is dropped.
    if (!TOperatorMgr().LoadAccountList(list, false))
        return {};
    return From(list);
}

TLoginAccounts TLoginAccounts::From(const QList<TOperatorBaseInfo>& list)
{
    TLoginAccounts accounts;
    for (const TOperatorBaseInfo& account : list) {
        TOperatorBaseInfo entry;
        // Longer text is cut: a 41-character code is stored, and later matched, as its first 40.
        entry.CZY_DM = account.CZY_DM.left(40);
        entry.PWD = account.PWD.left(60);
        entry.ISSysUser = account.ISSysUser;
        entry.Status = account.Status;
        accounts.entries.append(entry);
    }
    return accounts;
}

// The pointer leads into entries, so it lasts only while that list is unchanged; null when nothing
// matches.
const TOperatorBaseInfo* TLoginAccounts::find(const QString& code) const
{
    for (const TOperatorBaseInfo& entry : entries)
        if (entry.CZY_DM.compare(code, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

const TOperatorBaseInfo* TLoginAccounts::firstSystemAccount() const
{
    for (const TOperatorBaseInfo& entry : entries)
        if (entry.ISSysUser)
            return &entry;
    return nullptr;
}
