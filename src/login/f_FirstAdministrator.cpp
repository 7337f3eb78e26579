/*
 * Makes sure that someone can log in: it lists the accounts, is content with one system account
 * under whatever code, and otherwise adds the administrator and lists again for the caller.
 */
#include "f_FirstAdministrator.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"
#include "f_OperatorMgr.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <algorithm>

namespace {

const QString kAdministratorName = QStringLiteral("系统管理员");

QString initialPassword()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                        QStringLiteral("FirstAdminPassword"),
                                        DefaultFirstAdministratorPassword);
}

} // namespace

bool EnsureFirstAdministrator(QString& error, QList<TOperatorBaseInfo>* accounts)
{
    TOperatorMgr operators;
    QList<TOperatorBaseInfo> all;
    // A failed listing must stop here, because an empty list would look like a fresh installation.
    if (!operators.LoadAccountList(all, false)) {
        error = QStringLiteral("the account service cannot list the accounts");
        return false;
    }
    if (std::any_of(all.cbegin(), all.cend(), [](const auto& entry) { return entry.ISSysUser; })) {
        if (accounts)
            *accounts = all;
        return true;
    }

    TOperatorInfo rec;
    rec.CZY_DM = FirstAdministratorCode;
    rec.CZY_MC = kAdministratorName;
    rec.XM = kAdministratorName;
    // The record carries the MD5 of the password, and the log line below does not show the
    // password.
    rec.PWD = GetMD5Str(initialPassword());
    rec.ISSysUser = true;
    rec.JS_DM = ZeroRoleCode;
    QString message;
    if (!operators.AddOperator(rec, message)) {
        // Both texts are inserted in one pass, so a "%1" inside the service's message stays as it
        // is.
        error = QStringLiteral("the first administrator \"%1\" cannot be added: %2")
                    .arg(FirstAdministratorCode,
                         GetFuncParamsValue(message, QStringLiteral("ResultMsgStr")));
        return false;
    }
    KVRuntime::WriteLog(QStringLiteral("no system account: the first administrator \"%1\" was "
                                       "added with the initial password of the installation")
                            .arg(FirstAdministratorCode));
    // The administrator exists by now, so a failed second listing does not turn the result into
    // false.
    if (accounts && operators.LoadAccountList(all, false))
        *accounts = all;
    return true;
}
