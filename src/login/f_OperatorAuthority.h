// Who may change which operator. The operator windows and the modules library's operator
// exports go through TGuardedOperatorMgr, so the rules hold whatever window or caller asks:
// only an administrator (role "0" or "SYSTEM") manages other operators or gives roles, only
// role "0" touches operators of an administrator role or gives one, and nobody changes his own
// role.
#pragma once

#include "f_OperatorMgr.h"

#include <QString>

// The logged-in operator as the user bag holds him.
struct TOperatorCaller
{
    QString code; // "CZY_DM"
    QString role; // "CZY_LB"

    static TOperatorCaller Current();
    bool IsAdministrator() const;
    bool IsSelf(const QString& operatorCode) const;
};

// Empty when allowed, else the reason shown to the user.
QString RefuseAdd(const TOperatorCaller& caller, const QString& newRole);
QString RefuseUpdate(const TOperatorCaller& caller, const TOperatorInfo& stored,
                     const QString& newRole);
QString RefuseDelete(const TOperatorCaller& caller, const TOperatorInfo& stored);
// Edit and delete of an operator in the operator list.
bool MayEditOperator(const TOperatorCaller& caller, const QString& operatorCode,
                     const QString& operatorRole);
bool MayDeleteOperator(const TOperatorCaller& caller, const QString& operatorCode,
                       const QString& operatorRole);

// The operator store behind the checks above. A refusal leaves both stores untouched and puts
// the reason into the message's "ResultMsgStr".
class TGuardedOperatorMgr
{
public:
    explicit TGuardedOperatorMgr(TOperatorMgr& store,
                                 TOperatorCaller caller = TOperatorCaller::Current());

    [[nodiscard]] bool AddOperator(TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool UpdateOperator(TOperatorInfo& rec, const QString& oldPasswordDigest,
                                      QString& message, bool changePassword);
    [[nodiscard]] bool DeleteOperator(const QString& code, const QString& userID, QString& message);

private:
    TOperatorMgr& m_store;
    TOperatorCaller m_caller;
};
