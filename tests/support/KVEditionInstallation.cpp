/*
 * Builds the process-wide state a login or company test needs, and clears it again afterwards. The
 * constructor sets the edition code, copies the chosen libraries in and opens the portal database,
 * throwing if a copy or the opening fails. The add functions then write through the account
 * service and the company or operator store, while logIn and selectCompany only fill the session
 * bags. The bags, the password digest and the account service belong to the process, not to the
 * object, so one installation should live at a time.
 */
#include "KVEditionInstallation.h"

#include "company/f_CompanyMgr.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_OperatorMgr.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVHost.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSession.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace KVTest {
namespace {

// What the destructor removes from the user bag. logIn sets only CZY_DM and MAINID; the other two
// are removed too, whoever set them during the test.
const char* const kUserKeys[] = {"CZY_DM", "MAINID", "DHHM", "USERID"};
// With the agency and accounting-person managers published on the company bag.
const char* const kCompanyKeys[] = {"QYID", "QYSBH", "ZONECODE", "XZQHDM", "DLJGXX", "GRDLXX"};

// The old file is removed first because QFile::copy refuses to overwrite an existing target. A
// missing file makes the removal fail harmlessly.
void copyFromBuild(const QString& name, const QString& root)
{
    QFile::remove(root + name);
    if (!QFile::copy(buildTree() + name, root + name))
        throw std::runtime_error(("cannot copy " + name + " from the build").toStdString());
}

void clearBag(TDataVO* bag, const auto& keys)
{
    for (const char* key : keys)
        bag->delParameter(QLatin1String(key));
}

} // namespace

EditionInstallation::EditionInstallation(const QString& edition)
    : EditionInstallation(edition, Options())
{
}

EditionInstallation::EditionInstallation(const QString& edition, Options options)
{
    KVRuntime::SetAppVerTypeCode(edition);
    if (options.withAccountLibrary)
        copyFromBuild(QStringLiteral("KvAccount.so"), root());
    if (options.withSyncPlugin) {
        for (const char* name : {"KVEnvPluginClient.so", "KVAccountSync.so", "KVAccountSync.plg"})
            copyFromBuild(QLatin1String(name), root());
    }
    QString error;
    if (!KVRuntime::PortalSchema::OpenPortalDatabase(error))
        throw std::runtime_error(error.toStdString());
    // The service is process-wide, so one still held from earlier use is let go before the test's
    // first call of accounts().
    ReleaseKVAccountImp();
}

EditionInstallation::~EditionInstallation()
{
    // This body runs before m_install is destroyed, so the service is released while the folder
    // and the installation root still stand.
    ReleaseKVAccountImp();
    clearBag(KVRuntime::GetUserInfoVO(), kUserKeys);
    KVRuntime::SetLoginPasswordDigest(QString());
    clearBag(KVRuntime::GetCompanyInfoVO(), kCompanyKeys);
    KVRuntime::SetgsAgencyInfo(QString());
    KVRuntime::SetgbAgencyVerExist(false);
    KVRuntime::SetAppVerTypeCode(QString());
}

IKvAccountInterFace& EditionInstallation::accounts()
{
    // Fetched at each call, not kept, so a release in between leaves no stale pointer in this
    // object.
    return *GetKVAccountImp();
}

QString EditionInstallation::addCompany(const QString& nsrsbh, const QString& name)
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), nsrsbh);
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), name);
    params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
    // AddCompany takes params by reference and puts the new id into it: QyID is read from the same
    // string below. A failed expectation does not stop the function, so the company row is still
    // attempted.
    EXPECT_EQ(accounts().AddCompany(params), 0) << params.toStdString();
    TUnitInfo unit;
    unit.QYID = GetFuncParamsValue(params, QStringLiteral("QyID"));
    unit.QYSBH = nsrsbh;
    unit.QYMC = name;
    EXPECT_TRUE(TCompanyMgr().SaveUnitInfo(unit, false)) << nsrsbh.toStdString();
    return unit.QYID;
}

// Writes the user first, because the id that AddUser leaves in its parameter string links the
// account to it. The code also serves as the person's name and the account name.
QString EditionInstallation::addOperator(const QString& code, const QString& password,
                                         bool systemAccount, const QString& mainID,
                                         const QString& role)
{
    QString user = SetFuncParamsValue(QString(), QStringLiteral("account"), code);
    user = SetFuncParamsValue(user, QStringLiteral("xm"), code);
    EXPECT_EQ(accounts().AddUser(user), 0) << user.toStdString();
    const QString userID = GetFuncParamsValue(user, QStringLiteral("userID"));
    QString account = SetFuncParamsValue(QString(), QStringLiteral("account"), code);
    // The same digest function as in logIn, so a test passes the same plain password to both.
    account = SetFuncParamsValue(account, QStringLiteral("password"), GetMD5Str(password));
    account = SetFuncParamsValue(account, QStringLiteral("accountName"), code);
    account = SetFuncParamsValue(account, QStringLiteral("mainID"), mainID);
    account = SetFuncParamsValue(account, QStringLiteral("userID"), userID);
    account = SetFuncParamsValue(account, QStringLiteral("accountType"),
                                 systemAccount ? QStringLiteral("0") : QStringLiteral("1"));
    EXPECT_EQ(accounts().AddAccount(account), 0) << account.toStdString();
    QString message;
    EXPECT_TRUE(TOperatorMgr().WriteRole(code, role, message)) << message.toStdString();
    return userID;
}

// Checks nothing against the account store: an operator never added can be published as well.
void EditionInstallation::logIn(const QString& code, const QString& password, const QString& mainID)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("CZY_DM"), code);
    KVRuntime::SetLoginPasswordDigest(GetMD5Str(password));
    user->setStringParameter(QStringLiteral("MAINID"), mainID);
}

void EditionInstallation::selectCompany(const QString& qyid, const QString& nsrsbh)
{
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYID"), qyid);
    company->setStringParameter(QStringLiteral("QYSBH"), nsrsbh);
}

QStringList EditionInstallation::pluginRecord() const
{
    return readLines(file(QStringLiteral("Log/KVEnvPluginClient.log")));
}

} // namespace KVTest
