// Operators across the account library (loaded with dlopen) and the keyed portal database.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"
#include "login/f_DepartmentMgr.h"
#include "login/f_OperatorMgr.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"

#include <gtest/gtest.h>

#include <cstring>

using KVTest::EditionInstallation;
using LoginTest::Dump;
using LoginTest::Exec;

namespace {

// Reads one named value out of a parameter text. The tests use it both for the name "xm" in an
// answer of the account library and for "ResultMsgStr" in a message of the operator manager.
QString item(const QString& text, const char* name)
{
    return GetFuncParamsValue(text, QLatin1String(name));
}

// Counts a result of 0 as found and every other result as absent, so an unexpected error of the
// call also reads as "no such account".
bool accountExists(IKvAccountInterFace& accounts, const QString& code)
{
    QString p = SetFuncParamsValue(QString(), QStringLiteral("account"), code);
    return accounts.GetAccount(p) == 0;
}

// The person behind a user id, whichever kind of person the edition keeps.
QString personName(IKvAccountInterFace& accounts, const QString& userID)
{
    QString p = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    if (accounts.GetUser(p) == 0)
        return item(p, "xm");
    // GetUser leaves its answer in the same text it was asked with, so the second question starts
    // from a newly built one. An empty result means that neither call found the person.
    p = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    return accounts.GetAccounting(p) == 0 ? item(p, "xm") : QString();
}

// Builds a record that has not been stored: USERID is left unset, since the tests expect
// AddOperator to fill it. PWD takes the digest, never the plain password.
TOperatorInfo newOperator()
{
    TOperatorInfo rec;
    rec.CZY_DM = QStringLiteral("lisi");
    rec.CZY_MC = QStringLiteral("李四");
    rec.PWD = GetMD5Str(QStringLiteral("Abc12345"));
    // The quote inside the name would break a statement that pasted the text into its SQL, so each
    // test that stores this record covers quoting too.
    rec.XM = QStringLiteral("李'四");
    rec.DHHM = QStringLiteral("13800000000");
    rec.JS_DM = QStringLiteral("BUSINESS");
    return rec;
}

// Reads the portal side directly, past the operator manager under test. Once the role row is gone
// the tests expect an empty text here.
QString roleOf(const QString& code)
{
    return Dump(QStringLiteral("SELECT JS_DM FROM KV_CZYROLE WHERE CZY_DM=?"), {code});
}

// Runs each test once per edition, the parameter being the edition code. Checks that a person is
// gone are made only where keepsUsers() holds.
class OperatorStore : public ::testing::TestWithParam<const char*>
{
protected:
    // The account service deletes users, not the accounting persons of edition "50".
    bool keepsUsers() const { return QLatin1String(GetParam()) != u"50"; }

    // Declared before the manager so that the installation is set up first and torn down last, as
    // members are destroyed in reverse order.
    EditionInstallation install{QLatin1String(GetParam())};
    TOperatorMgr operators;
};

// Takes one operator through its whole life and checks both sides after each step: account and
// person through the account library, the role through the portal table.
TEST_P(OperatorStore, AddUpdateDeleteKeepBothStoresInStep)
{
    IKvAccountInterFace& accounts = install.accounts();
    TOperatorInfo rec = newOperator();
    QString message;
    ASSERT_TRUE(operators.AddOperator(rec, message)) << message.toStdString();
    EXPECT_FALSE(rec.USERID.isEmpty());
    EXPECT_EQ(personName(accounts, rec.USERID), QStringLiteral("李'四"));
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("BUSINESS"));

    // Two spellings of the person's id meet here: adding fills USERID, while the loaded record is
    // checked through UserID. C++ treats them as different names, so neither can simply replace
    // the other.
    TOperatorInfo loaded;
    ASSERT_TRUE(LoadOperatorInfo(operators, QStringLiteral("lisi"), loaded));
    EXPECT_EQ(loaded.UserID, rec.USERID);
    EXPECT_EQ(loaded.JS_DM, QStringLiteral("BUSINESS"));
    EXPECT_TRUE(loaded.Status);

    rec.CZY_MC = QStringLiteral("李四（改）");
    rec.XM = QStringLiteral("李四四");
    rec.JS_DM = QStringLiteral("AUDITOR");
    // The old digest has to be kept before PWD is overwritten, because UpdateOperator takes it as
    // an argument of its own beside the changed record.
    const QString oldDigest = rec.PWD;
    rec.PWD = GetMD5Str(QStringLiteral("Xyz98765"));
    // The last argument is true where these tests change the password, and false where the record
    // keeps its old digest.
    ASSERT_TRUE(operators.UpdateOperator(rec, oldDigest, message, true)) << message.toStdString();
    QString check;
    EXPECT_EQ(accounts.CheckUser(QStringLiteral("lisi"), rec.PWD, check), 0);
    EXPECT_EQ(personName(accounts, rec.USERID), QStringLiteral("李四四"));
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("AUDITOR"));

    // The first delete empties both stores. The same call repeated at the end must report failure,
    // as the operator no longer exists.
    ASSERT_TRUE(operators.DeleteOperator(QStringLiteral("lisi"), rec.USERID, message));
    EXPECT_FALSE(accountExists(accounts, QStringLiteral("lisi")));
    if (keepsUsers()) {
        EXPECT_EQ(personName(accounts, rec.USERID), QString());
    }
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QString());
    EXPECT_FALSE(operators.DeleteOperator(QStringLiteral("lisi"), rec.USERID, message));
}

// Lets the account library's part succeed and makes the portal's part fail, so the add has to take
// back what it already wrote to a store that a portal rollback does not reach.
TEST_P(OperatorStore, FailureOfTheRoleStepUndoesTheEarlierSteps)
{
    IKvAccountInterFace& accounts = install.accounts();
    // The trigger aborts only inserts into KV_CZYROLE. Statements on other tables still run, which
    // places the failure exactly at the role step.
    Exec(QStringLiteral("CREATE TRIGGER fail_role BEFORE INSERT ON KV_CZYROLE "
                        "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    TOperatorInfo rec = newOperator();
    QString message;
    EXPECT_FALSE(operators.AddOperator(rec, message));
    EXPECT_EQ(item(message, "ResultMsgStr"), QStringLiteral("用户角色信息写入数据时出错！"));
    EXPECT_FALSE(accountExists(accounts, QStringLiteral("lisi")));
    // A filled USERID shows that the person had been created before the failure. Without this, the
    // check below would also pass if the person had never been added.
    ASSERT_FALSE(rec.USERID.isEmpty());
    if (keepsUsers()) {
        EXPECT_EQ(personName(accounts, rec.USERID), QString());
    }
}

// Adds the operator first and installs the failing triggers afterwards, so the starting state is
// complete and only the later update and delete are hit.
TEST_P(OperatorStore, FailedUpdateAndDeleteLeaveTheOperatorAsItWas)
{
    IKvAccountInterFace& accounts = install.accounts();
    TOperatorInfo rec = newOperator();
    QString message;
    ASSERT_TRUE(operators.AddOperator(rec, message));
    Exec(QStringLiteral("CREATE TRIGGER fail_update BEFORE UPDATE ON KV_CZYROLE "
                        "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    Exec(QStringLiteral("CREATE TRIGGER fail_delete BEFORE DELETE ON KV_CZYKZXX "
                        "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    // SQLite fires triggers once per affected row. Without a row for lisi in KV_CZYKZXX the delete
    // would touch nothing there and fail_delete would never fire.
    Exec(QStringLiteral("INSERT INTO KV_CZYKZXX(CZY_DM) VALUES('lisi')"));

    // The changes go into a copy, so rec keeps the stored values that the loaded record is
    // compared with afterwards.
    TOperatorInfo changed = rec;
    changed.CZY_MC = QStringLiteral("改名");
    changed.XM = QStringLiteral("改名");
    changed.JS_DM = QStringLiteral("AUDITOR");
    changed.PWD = GetMD5Str(QStringLiteral("Xyz98765"));
    EXPECT_FALSE(operators.UpdateOperator(changed, rec.PWD, message, true));
    TOperatorInfo loaded;
    ASSERT_TRUE(LoadOperatorInfo(operators, QStringLiteral("lisi"), loaded));
    EXPECT_EQ(loaded.CZY_MC, rec.CZY_MC);
    EXPECT_EQ(loaded.XM, rec.XM);
    EXPECT_EQ(loaded.PWD, rec.PWD);
    EXPECT_EQ(loaded.JS_DM, QStringLiteral("BUSINESS"));

    // The aborted delete must leave all three parts in place: the account, the role row and the
    // person.
    EXPECT_FALSE(operators.DeleteOperator(QStringLiteral("lisi"), rec.USERID, message));
    EXPECT_TRUE(accountExists(accounts, QStringLiteral("lisi")));
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("BUSINESS"));
    EXPECT_EQ(personName(accounts, rec.USERID), rec.XM);
}

// While the portal database is in a transaction of other work, an operator can be neither
// added, changed nor deleted: each says why and leaves both stores as they were, and the other
// work's transaction stays its own.
TEST_P(OperatorStore, WithoutItsOwnTransactionNothingIsAddedChangedOrDeleted)
{
    IKvAccountInterFace& accounts = install.accounts();
    TOperatorInfo rec = newOperator();
    QString message;
    ASSERT_TRUE(operators.AddOperator(rec, message)) << message.toStdString();
    const QString alias = QLatin1String(KVRuntime::MainAppCon);
    QString error;
    // The test itself plays the other work: it opens a transaction on the same connection alias
    // that the portal database uses.
    ASSERT_TRUE(KVRuntime::DBBeginTrans(alias, error)) << error.toStdString();
    // Accepts any reason as long as one is given. The message is cleared before each call so that
    // a text left by an earlier one cannot pass for it.
    const auto refused = [](const QString& message) {
        return !item(message, "ResultMsgStr").isEmpty();
    };

    TOperatorInfo other = newOperator();
    other.CZY_DM = QStringLiteral("wangwu");
    message.clear();
    EXPECT_FALSE(operators.AddOperator(other, message));
    EXPECT_TRUE(refused(message)) << message.toStdString();
    EXPECT_FALSE(accountExists(accounts, QStringLiteral("wangwu")));

    TOperatorInfo changed = rec;
    changed.JS_DM = QStringLiteral("AUDITOR");
    changed.CZY_MC = QStringLiteral("改名");
    message.clear();
    EXPECT_FALSE(operators.UpdateOperator(changed, rec.PWD, message, false));
    EXPECT_TRUE(refused(message)) << message.toStdString();

    message.clear();
    EXPECT_FALSE(operators.DeleteOperator(QStringLiteral("lisi"), rec.USERID, message));
    EXPECT_TRUE(refused(message)) << message.toStdString();
    EXPECT_TRUE(accountExists(accounts, QStringLiteral("lisi")));

    // The rollback can succeed only if the transaction is still open, so it proves that none of
    // the refused calls committed or ended it.
    ASSERT_TRUE(KVRuntime::DBRollbackTrans(alias, error)) << error.toStdString();
    TOperatorInfo loaded;
    ASSERT_TRUE(LoadOperatorInfo(operators, QStringLiteral("lisi"), loaded));
    EXPECT_EQ(loaded.CZY_MC, rec.CZY_MC);
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("BUSINESS"));
    EXPECT_EQ(roleOf(QStringLiteral("wangwu")), QString());
}

// The message argument works in both directions: it carries the phone code in under "PhoneYZM" and
// brings the refusal back under "ResultMsgStr".
TEST_P(OperatorStore, AWrongPhoneCodeRefusesTheOperatorsPerson)
{
    const QString wrongCode =
        SetFuncParamsValue(QString(), QStringLiteral("PhoneYZM"), QStringLiteral("0000"));
    TOperatorInfo rec = newOperator();
    QString message = wrongCode;
    EXPECT_FALSE(operators.AddOperator(rec, message));
    EXPECT_EQ(item(message, "ResultMsgStr"), QStringLiteral("[KvAccount]验证码错误或已过期"));
    EXPECT_FALSE(accountExists(install.accounts(), QStringLiteral("lisi")));

    // An update adds the person an operator lacks, or changes the one it has.
    message.clear();
    ASSERT_TRUE(operators.AddOperator(rec, message)) << message.toStdString();
    // With the USERID kept, the update changes the existing person; with it cleared, the update
    // has to add one. Both ways must meet the same refusal of the code.
    for (const bool withPerson : {true, false}) {
        TOperatorInfo changed = rec;
        changed.JS_DM = QStringLiteral("AUDITOR");
        if (!withPerson)
            changed.USERID.clear();
        // Set again in each pass, because the call before has replaced the text with its reply.
        message = wrongCode;
        EXPECT_FALSE(operators.UpdateOperator(changed, rec.PWD, message, false)) << withPerson;
        EXPECT_EQ(item(message, "ResultMsgStr"), QStringLiteral("[KvAccount]验证码错误或已过期"))
            << withPerson;
        // The role is still the old one, so the refused person also kept the role change from
        // being stored.
        EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("BUSINESS")) << withPerson;
    }
}

// Five tests run for each of three editions, which makes fifteen cases.
INSTANTIATE_TEST_SUITE_P(Editions, OperatorStore, ::testing::Values("10", "50", "100"));

TEST(OperatorLoad, NeedsARoleRowAndNotAnExtensionRow)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("wang"), QStringLiteral("Abc12345"), false);
    TOperatorMgr operators;
    TOperatorInfo rec;
    ASSERT_TRUE(LoadOperatorInfo(operators, QStringLiteral("wang"), rec));
    EXPECT_EQ(rec.ZHDLSJ, 0.0);
    EXPECT_EQ(rec.XM, QStringLiteral("wang"));
    // Only the role row is removed and the account stays, yet the load now fails. A load with an
    // empty code fails as well.
    Exec(QStringLiteral("DELETE FROM KV_CZYROLE WHERE CZY_DM='wang'"));
    EXPECT_FALSE(LoadOperatorInfo(operators, QStringLiteral("wang"), rec));
    EXPECT_FALSE(LoadOperatorInfo(operators, QString(), rec));
}

// Four accounts cover the cases: a system account, one of the own company, one of another company,
// and one of the own company that is switched off. Only the first two may be listed.
TEST(OperatorList, EnterpriseListsSystemAccountsAndItsOwnCompanyOnly)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("Admin123"), true);
    install.addOperator(QStringLiteral("own"), QStringLiteral("Own12345"), false,
                        QStringLiteral("M1"));
    install.addOperator(QStringLiteral("foreign"), QStringLiteral("For12345"), false,
                        QStringLiteral("M2"));
    install.addOperator(QStringLiteral("gone"), QStringLiteral("Gone1234"), false,
                        QStringLiteral("m1"));
    LoginTest::ExecAccountStore(
        QStringLiteral("UPDATE accounts SET status='0' WHERE account='gone'"));

    // Writes the list as "code/role" pairs joined by commas. Each check fills `shown` again
    // through Filter first, also after Remove and Reload, so no pointer from an earlier list is
    // read.
    const auto codes = [](const QList<const TOperatorInfo*>& list) {
        QStringList out;
        for (const TOperatorInfo* rec : list)
            out.append(rec->CZY_DM + u'/' + rec->JS_DM);
        return out.join(u',');
    };
    // The company is asked for as "m1" while "own" is stored under "M1", so the match must ignore
    // case. "gone" matches as well but drops out by its status.
    TOperatorListMgr list(QStringLiteral("m1"), true, true);
    QList<const TOperatorInfo*> shown;
    list.Filter(shown, QString(), QString());
    EXPECT_EQ(codes(shown), QStringLiteral("admin/0,own/0"));
    // Spaces around the search text are ignored and so is its case: " AD " finds "admin".
    list.Filter(shown, QStringLiteral(" AD "), QString());
    EXPECT_EQ(codes(shown), QStringLiteral("admin/0"));
    list.Filter(shown, QStringLiteral("o"), QStringLiteral("WN"));
    EXPECT_EQ(codes(shown), QStringLiteral("own/0"));
    list.Remove(QStringLiteral("OWN"));
    list.Filter(shown, QString(), QString());
    EXPECT_EQ(codes(shown), QStringLiteral("admin/0"));

    // Reloading with false leaves the system account out. "own" comes back because Remove took it
    // from the list in memory, not from the store.
    ASSERT_TRUE(list.Reload(false));
    list.Filter(shown, QString(), QString());
    EXPECT_EQ(codes(shown), QStringLiteral("own/0"));
}

TEST(Departments, NamesWithQuotesAndUse)
{
    EditionInstallation install(QStringLiteral("10"), {false, false});
    TDepartmentMgr departments;
    const TDepartment finance{QStringLiteral("B01"), QStringLiteral("财务'部")};
    ASSERT_TRUE(departments.AddDepartment(finance));
    EXPECT_FALSE(departments.AddDepartment(finance)) << "codes are unique";
    EXPECT_TRUE(departments.DepartmentNameExists(finance.name));
    EXPECT_FALSE(departments.DepartmentInUse(finance.code));
    // A row in KV_CZYKZXX that names the department's code is what makes the department count as
    // in use.
    Exec(QStringLiteral("INSERT INTO KV_CZYKZXX(CZY_DM, BM_DM) VALUES('wang', 'B01')"));
    EXPECT_TRUE(departments.DepartmentInUse(finance.code));
    ASSERT_TRUE(departments.UpdateDepartmentName({finance.code, QStringLiteral("财务二部")}));
    EXPECT_FALSE(departments.DepartmentNameExists(finance.name));
    // The delete goes through although that row still names B01, so the manager does not ask
    // DepartmentInUse itself; a caller who cares has to ask first.
    ASSERT_TRUE(departments.DeleteDepartment(finance.code));
    EXPECT_FALSE(departments.DepartmentCodeExists(finance.code));
    EXPECT_FALSE(departments.DeleteDepartment(finance.code));
}

// Four digits pass unchanged and an empty code stays empty. Of five digits a leading 1 or 2 is
// dropped, so "23701" gives "3701"; "31101" with its leading 3 falls back to the configured
// "Areacode".
TEST(OperatorLoad, RegionCodes)
{
    const QString areaCode = KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"));
    EXPECT_EQ(NormalizeRegionCode(QStringLiteral("1101")), QStringLiteral("1101"));
    EXPECT_EQ(NormalizeRegionCode(QString()), QString());
    EXPECT_EQ(NormalizeRegionCode(QStringLiteral("11101")), QStringLiteral("1101"));
    EXPECT_EQ(NormalizeRegionCode(QStringLiteral("23701")), QStringLiteral("3701"));
    EXPECT_EQ(NormalizeRegionCode(QStringLiteral("31101")), areaCode);
}

// Pins the byte layout of the record: a text is stored as a length byte followed by its bytes, so
// "zhang" gives 5 at offset 0 and the letters from offset 1. Moving or resizing a field shifts the
// later offsets and fails here.
TEST(OperatorRecord, FixedFormKeepsTextsAtTheirWidths)
{
    TOperatorInfo rec;
    rec.CZY_DM = QStringLiteral("zhang");
    rec.XM = QString(30, QChar(0x5F20)); // 60 GBK bytes for a 50-byte field
    rec.Status = true;
    // Has an exact binary form, so the value can be compared for equality after the round trip.
    rec.ZHDLSJ = 46000.5;
    rec.JS_DM = QStringLiteral("GW00001");
    const TOperatorInfoRecord record = ToRecord(rec);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(std::memcmp(bytes + 1, "zhang", 5), 0);
    EXPECT_EQ(bytes[286], 1);
    EXPECT_EQ(bytes[1121], 50) << "cut to 25 whole characters";
    EXPECT_EQ(bytes[2243], 7);
    // Thirty characters of two bytes each need 60 bytes; the field holds 50, so 25 whole
    // characters come back and no half character is left at the end.
    const TOperatorInfo back = FromRecord(record);
    EXPECT_EQ(back.XM, QString(25, QChar(0x5F20)));
    EXPECT_EQ(back.ZHDLSJ, 46000.5);
    EXPECT_EQ(back.JS_DM, rec.JS_DM);
}

} // namespace
