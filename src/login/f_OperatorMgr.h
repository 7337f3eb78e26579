// Operators across the account service (account and user record) and the portal database
// (role row KV_CZYROLE, extension row KV_CZYKZXX). Adding, changing and deleting an operator
// completes or puts back what its earlier steps did.
#pragma once

#include "f_OperatorInfo.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// A post of the account service; built-in posts are the ones not customised ("IsCustomed" "0").
struct TPost
{
    QString PostID;
    QString PostName;
    bool BuiltIn = false;
};

class TPostsMgr
{
public:
    // False when the account service does not know the post.
    [[nodiscard]] bool GetPost(const QString& postID, TPost& post);
};

class TOperatorMgr
{
public:
    // The account list; with onlySystem only system accounts.
    [[nodiscard]] bool LoadAccountList(QList<TOperatorBaseInfo>& list, bool onlySystem);
    // Full records of every account.
    [[nodiscard]] bool GetOperatorList(QList<TOperatorInfo>& list);
    [[nodiscard]] bool IsAccountActive(const QString& code);

    // message is a parameter text: "PhoneYZM" may come in, "ResultMsgStr" goes out on failure.
    [[nodiscard]] bool AddOperator(TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool UpdateOperator(TOperatorInfo& rec, const QString& oldPasswordDigest,
                                      QString& message, bool changePassword);
    [[nodiscard]] bool DeleteOperator(const QString& code, const QString& userID, QString& message);
    // message receives the plain reason.
    [[nodiscard]] bool ChangePassword(const QString& account, const QString& newAccount,
                                      QString& message, const QString& newPasswordDigest,
                                      const QString& oldPasswordDigest);

    // The name of the post; empty when it is unknown.
    QString GetPostName(const QString& postID);

    // Steps.
    [[nodiscard]] bool AddAccountEntry(const TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool UpdateAccountEntry(const TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool AddUserRecord(TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool UpdateUserRecord(const TOperatorInfo& rec, QString& message);
    [[nodiscard]] bool DeleteUserRecord(const QString& userID, bool clearOnly);
    [[nodiscard]] bool LogOutOperatorAccount(const QString& code, QString& message);
    bool HasRoleRow(const QString& code);
    [[nodiscard]] bool WriteRole(const QString& code, const QString& role, QString& message);

private:
    void addUserItems(QString& params, const TOperatorInfo& rec, const QString& message,
                      bool alwaysMobile) const;
};

// The operators shown by the operator window: the active accounts of one main id, with their
// persons and roles.
class TOperatorListMgr
{
public:
    TOperatorListMgr(const QString& mainID, bool includeSystem, bool loadNow);

    [[nodiscard]] bool Reload(bool includeSystem);
    void Clear() { m_list.clear(); }
    // Drops the first operator of that code (ignoring case).
    void Remove(const QString& code);
    // The operators whose code holds codeFilter and whose name (XM, else CZY_MC) holds
    // nameFilter, ignoring case; empty filters match everything. Pointers stay valid until the
    // list changes.
    void Filter(QList<const TOperatorInfo*>& target, const QString& codeFilter,
                const QString& nameFilter) const;
    // The list itself; the operator window appends new operators to it.
    std::vector<std::unique_ptr<TOperatorInfo>>& List() { return m_list; }

private:
    QString m_mainID;
    std::vector<std::unique_ptr<TOperatorInfo>> m_list;
    TOperatorMgr m_operators;
};

// Region code as the user record keeps it: an empty or even-length text stays; an odd-length
// text starting with "1" or "2" keeps its characters 2 to 5; others become the installation's
// area code.
QString NormalizeRegionCode(const QString& code);

// Fills the whole record of one operator: account, role (required), the person behind the
// account, the extension row. mainID (enterprise edition) selects the person of that company.
[[nodiscard]] bool LoadOperatorInfo(TOperatorMgr& mgr, const QString& operatorCode,
                                    TOperatorInfo& rec, const QString& mainID = QString());
