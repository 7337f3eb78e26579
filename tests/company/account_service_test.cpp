// The account service against the account library built with the suite, loaded with dlopen
// from a temporary installation.
#include "KVEditionInstallation.h"
#include "SmsCodes.h"

#include "KVTestSupport.h"
#include "company/f_CompanyOperations.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/IniFile.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSession.h"
#include "startup/KvOutsideAbi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

using KVTest::EditionInstallation;

namespace {

// Each pair goes through SetFuncParamsValue with the text built so far, so the result holds all
// pairs in one string. The service writes its answers into the string it is given, which is why
// the tests build a new text for nearly every call instead of using an old one again.
QString params(std::initializer_list<std::pair<const char*, QString>> items)
{
    QString text;
    for (const auto& [name, value] : items)
        text = SetFuncParamsValue(text, QLatin1String(name), value);
    return text;
}

// Works on a request before or after a call: answers such as userID, QyID or ResultMsgStr are
// written into the same text that carried the request.
QString item(const QString& text, const char* name)
{
    return GetFuncParamsValue(text, QLatin1String(name));
}

// Text that is no JSON array gives an empty array, just as an empty list does. Where a test
// expects an empty list, it therefore checks the result code of the call first.
QJsonArray parseList(const QString& list)
{
    return QJsonDocument::fromJson(list.toUtf8()).array();
}

// Values with a quote, a parameter separator, an equals sign and GBK text.
const QString kAwkwardName = QStringLiteral("王氏'商贸;有限=公司\"");
// Ends a quoted SQL literal and goes on with a second statement. It comes back unchanged from
// GetCompany only when it was stored as a plain value.
const QString kAwkwardAddress = QStringLiteral("北京市海淀区'; DROP TABLE companies;--");

} // namespace

// Follows one operator from creation to removal. The userID that AddUser answers ties the account
// to the user and is needed again by the reads and the final deletion, so the steps cannot change
// places.
TEST(AccountService, AccountUserRoundTripAndLogOnCheck)
{
    EditionInstallation install(QStringLiteral("10"));
    IKvAccountInterFace& accounts = install.accounts();

    QString user = params({{"account", "zhangsan"},
                           {"xm", kAwkwardName},
                           {"mobile", "13800000000"},
                           {"PostIDList", "P1|P2"}});
    ASSERT_EQ(accounts.AddUser(user), 0) << user.toStdString();
    // The new identifier arrives in the request text itself; nothing else returns it.
    const QString userID = item(user, "userID");
    ASSERT_FALSE(userID.isEmpty());
    // Every request carries the two items of the service.
    EXPECT_EQ(item(user, "SyncDirection"), "0");

    // Only the key goes in, so the name, number and post list checked below must come from the
    // store and cannot be left over from the request that created the user.
    QString read = params({{"userID", userID}});
    ASSERT_EQ(accounts.GetUser(read), 0);
    EXPECT_EQ(item(read, "xm"), kAwkwardName);
    EXPECT_EQ(item(read, "mobile"), "13800000000");
    EXPECT_EQ(item(read, "PostIDList"), "P1|P2");

    // The service is given the digest, not the password. GetAccount returns exactly this string,
    // and CheckUser compares against it, so the same value is used through the whole test.
    const QString digest = GetMD5Str(QStringLiteral("密码Abc123"));
    QString account = params({{"account", "zhangsan"},
                              {"password", digest},
                              {"accountName", kAwkwardName},
                              {"mainID", "7"},
                              {"userID", userID}});
    ASSERT_EQ(accounts.AddAccount(account), 0) << account.toStdString();

    // The account was added in small letters and is asked for in capitals; finding it shows that
    // letter case does not matter in this lookup.
    QString got = params({{"account", "ZHANGSAN"}});
    ASSERT_EQ(accounts.GetAccount(got), 0);
    EXPECT_EQ(item(got, "password"), digest);
    EXPECT_EQ(item(got, "accountName"), kAwkwardName);
    EXPECT_EQ(item(got, "userID"), userID);
    EXPECT_EQ(item(got, "status"), "1");

    QString list, filter = params({{"mainID", "7"}});
    ASSERT_EQ(accounts.GetAccountList(list, filter), 0);
    // Asserted rather than expected, because taking element 0 of an empty array would be out of
    // range. The other list checks that index into their result do the same.
    ASSERT_EQ(parseList(list).size(), 1);
    EXPECT_EQ(parseList(list)[0].toObject().value("account").toString(), "zhangsan");

    QString check;
    ASSERT_EQ(accounts.CheckUser(QStringLiteral("zhangsan"), digest, check), 0);
    EXPECT_EQ(item(check, "userid"), userID);
    EXPECT_EQ(item(check, "mainID"), "7");
    EXPECT_EQ(item(check, "ISSysUser"), "0");

    // A failing check hands back the library's own answer, which tells an unknown account, a
    // wrong password and an account switched off apart.
    QString wrong;
    EXPECT_EQ(accounts.CheckUser(QStringLiteral("zhangsan"), GetMD5Str("other"), wrong), 39);
    EXPECT_EQ(item(wrong, "ResultMsgStr"), "[KvAccount]用户名或密码错误");
    QString unknown;
    EXPECT_EQ(accounts.CheckUser(QStringLiteral("lisi"), digest, unknown), 15);

    const QString newDigest = GetMD5Str(QStringLiteral("New#2026"));
    QString change = params(
        {{"account", "zhangsan"}, {"OldPassword", GetMD5Str("bad")}, {"NewPassword", newDigest}});
    // The refused change must leave the stored digest alone. That is proved by the next change,
    // which gives the first digest as OldPassword and succeeds.
    EXPECT_EQ(accounts.ChangeAccountPassword(change), -1);
    EXPECT_EQ(item(change, "ResultMsgStr"), "[KvAccount]原密码错误");
    // Built anew because the refused call has written its answer into the text.
    change = params({{"account", "zhangsan"}, {"OldPassword", digest}, {"NewPassword", newDigest}});
    ASSERT_EQ(accounts.ChangeAccountPassword(change), 0);
    QString again;
    EXPECT_EQ(accounts.CheckUser(QStringLiteral("zhangsan"), newDigest, again), 0);

    // The store is the owner's alone, keyed, and no log holds the digest.
    const QString store = GetAccountDBDir() + "KvAccount.db";
    // Qt reports the rights of the file's owner and those of the current user as separate flags.
    // For a file of our own with mode 0600 both pairs are set, and any further bit, such as group
    // read, breaks the equality.
    EXPECT_EQ(QFileInfo(store).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadUser | QFileDevice::WriteUser);
    // An unencrypted SQLite file begins with this text, so its absence shows that even the first
    // page is not stored plainly.
    EXPECT_FALSE(KVTest::readFile(store).startsWith("SQLite format 3"));
    // By now this digest has passed through AddAccount, CheckUser and ChangeAccountPassword, so
    // the search has to stay behind those calls to cover what they log.
    for (const QFileInfo& log : QDir(install.file("Log")).entryInfoList(QDir::Files))
        EXPECT_FALSE(KVTest::readFile(log.filePath()).contains(digest.toLatin1()))
            << log.fileName().toStdString();

    QString logout = params({{"account", "zhangsan"}});
    ASSERT_EQ(accounts.LogOutAccount(logout), 0);
    QString loggedOut;
    // After the log-out the check gives 15, the code that the unknown name "lisi" got above, and
    // GetAccount no longer finds the account. The user record is separate: it is still there for
    // DelUser to remove.
    EXPECT_EQ(accounts.CheckUser(QStringLiteral("zhangsan"), newDigest, loggedOut), 15);
    QString gone = params({{"account", "zhangsan"}});
    EXPECT_EQ(accounts.GetAccount(gone), -1);
    QString del = params({{"userID", userID}});
    ASSERT_EQ(accounts.DelUser(del), 0);
    QString missing = params({{"userID", userID}});
    EXPECT_EQ(accounts.GetUser(missing), -1);
}

// The agency is added first because its QyID becomes the agentid of the company. That link is what
// GetAgentCompanyList and GetCompanyNum are asked about later, and the company's own QyID then
// serves for the user links.
TEST(AccountService, CompaniesAgenciesAndUserLinks)
{
    EditionInstallation install(QStringLiteral("100"));
    IKvAccountInterFace& accounts = install.accounts();
    EXPECT_EQ(accounts.GetVerTypeCode(), "2");

    QString agent = params({{"nsrsbh", "91110000AGENT0001X"}, {"qymc", "代理记账所"}});
    ASSERT_EQ(accounts.AddAgent(agent), 0) << agent.toStdString();
    const QString agentID = item(agent, "QyID");

    QString company = params({{"nsrsbh", "91110000COMPANY01Y"},
                              {"qymc", kAwkwardName},
                              {"zcdz", kAwkwardAddress},
                              {"ssdxzqhdm", "110108"},
                              {"agentid", agentID}});
    ASSERT_EQ(accounts.AddAgentCompany(company), 0) << company.toStdString();
    const QString qyid = item(company, "QyID");
    ASSERT_FALSE(qyid.isEmpty());

    QString read = params({{"qyid", qyid}});
    ASSERT_EQ(accounts.GetCompany(read), 0);
    EXPECT_EQ(item(read, "qymc"), kAwkwardName);
    EXPECT_EQ(item(read, "zcdz"), kAwkwardAddress);
    EXPECT_EQ(item(read, "nsrsbh"), "91110000COMPANY01Y");

    // Names only two fields. The read that follows finds them changed and qymc as it was, so an
    // item left out of a change keeps its stored value.
    QString change = params({{"qyid", qyid}, {"lxdh", "010-1234"}, {"hymc", "零售业"}});
    ASSERT_EQ(accounts.ChangeCompany(change), 0);
    read = params({{"qyid", qyid}});
    ASSERT_EQ(accounts.GetCompany(read), 0);
    EXPECT_EQ(item(read, "lxdh"), "010-1234");
    EXPECT_EQ(item(read, "qymc"), kAwkwardName);

    // The second text is a parameter the call may write to, so an empty variable is passed where
    // there is nothing to ask for.
    QString list, none;
    ASSERT_EQ(accounts.GetAgentCompanyList(agentID, list, none), 0);
    ASSERT_EQ(parseList(list).size(), 1);
    EXPECT_EQ(parseList(list)[0].toObject().value("qymc").toString(), kAwkwardName);
    // The variable still holds the company list; emptied, it can only show what GetAgentList puts
    // there.
    list.clear();
    QString agents;
    ASSERT_EQ(accounts.GetAgentList(list, agents), 0);
    ASSERT_EQ(parseList(list).size(), 1);
    EXPECT_EQ(parseList(list)[0].toObject().value("qyid").toString(), agentID);

    // The number comes back as text in the same parameters: the one company added under this
    // agency gives "1".
    QString count = params({{"OpType", "1"}, {"ID", agentID}});
    ASSERT_EQ(accounts.GetCompanyNum(count), 0);
    EXPECT_EQ(item(count, "qyNum"), "1");

    // Links between a user and companies.
    QString user = params({{"account", "lisi"}, {"xm", "李四"}});
    ASSERT_EQ(accounts.AddUser(user), 0);
    const QString userID = item(user, "userID");
    // A link is named by the pair of user and company. It is then read from both sides:
    // GetUserGXList finds the company by the user, GetUserList finds the user by the company.
    QString link = params({{"userid", userID}, {"qyid", qyid}});
    ASSERT_EQ(accounts.AddUserGX(link), 0);
    QString links, byUser = params({{"userid", userID}});
    ASSERT_EQ(accounts.GetUserGXList(links, byUser), 0);
    ASSERT_EQ(parseList(links).size(), 1);
    EXPECT_EQ(parseList(links)[0].toObject().value("qyid").toString(), qyid);
    QString users, all;
    ASSERT_EQ(accounts.GetUserList(qyid, users, all), 0);
    ASSERT_EQ(parseList(users).size(), 1);
    EXPECT_EQ(parseList(users)[0].toObject().value("xm").toString(), "李四");
    QString unlink = params({{"userid", userID}, {"qyid", qyid}});
    ASSERT_EQ(accounts.DelUserGX(unlink), 0);
    links.clear();
    // The first GetUserGXList call received this text as a writable parameter, so the filter is
    // built again before it is asked a second time.
    byUser = params({{"userid", userID}});
    ASSERT_EQ(accounts.GetUserGXList(links, byUser), 0);
    EXPECT_TRUE(parseList(links).isEmpty());

    QString del = params({{"qyid", qyid}});
    // Comes last because the links and lists above need the company. The failed read afterwards
    // also shows that a refusal carries its reason in ResultMsgStr of the request.
    ASSERT_EQ(accounts.DelCompany(del), 0);
    read = params({{"qyid", qyid}});
    EXPECT_EQ(accounts.GetCompany(read), -1);
    EXPECT_EQ(item(read, "ResultMsgStr"), "[KvAccount]企业不存在");
}

TEST(AccountService, DuplicateTaxpayerIsRefusedWithTheLibraryAnswer)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString first = install.addCompany(QStringLiteral("91110000DUP0000001"), "甲公司");
    QString again = params({{"nsrsbh", "91110000DUP0000001"}, {"qymc", "乙公司"}});
    EXPECT_EQ(install.accounts().AddCompany(again), -1);
    EXPECT_EQ(item(again, "ResultMsgStr"), "[KvAccount]纳税人识别号[91110000DUP0000001]已存在");
    // A refused registration still answers a QyID, that of the company already holding the number,
    // so the caller can go on with it without another lookup.
    EXPECT_EQ(item(again, "QyID"), first);

    // Letter case does not make another taxpayer: not when registering, nor when looking up.
    const QString upper = QStringLiteral("91110000CASE00001X");
    const QString caseFirst = install.addCompany(upper, "丙公司");
    // The number is "91110000case00001x" here, different from the registered one in letter case
    // alone. AddCompany, GetCompanyQYID and the filter of GetCompanyList must each treat the two
    // as equal.
    QString lower = params({{"nsrsbh", upper.toLower()}, {"qymc", "丁公司"}});
    EXPECT_EQ(install.accounts().AddCompany(lower), -1);
    EXPECT_EQ(item(lower, "QyID"), caseFirst);
    QString ids, none;
    // The answer is a list of objects with a qyid member, not a bare identifier, hence the parsing
    // and the size check.
    ASSERT_EQ(install.accounts().GetCompanyQYID(upper.toLower(), ids, none), 0);
    ASSERT_EQ(parseList(ids).size(), 1);
    EXPECT_EQ(parseList(ids)[0].toObject().value("qyid").toString(), caseFirst);
    QString listed, filter = params({{"nsrsbh", upper.toLower()}});
    ASSERT_EQ(install.accounts().GetCompanyList(listed, filter), 0);
    EXPECT_EQ(parseList(listed).size(), 1);
}

// The accounting person's userID is used again for the application grants at the end. Posts and
// organisations depend only on the QyID "5", for which the test itself registers no company.
TEST(AccountService, AccountingPersonsOrganisationsPostsAndApps)
{
    EditionInstallation install(QStringLiteral("50"));
    IKvAccountInterFace& accounts = install.accounts();

    QString person = params({{"account", "kj01"}, {"xm", "会计甲"}, {"mobile", "13900000000"}});
    ASSERT_EQ(accounts.AddAccounting(person), 0);
    const QString userID = item(person, "userID");
    // Changes the address alone; the mobile number read back below must still be the one given
    // when the person was added.
    QString change = params({{"userID", userID}, {"address", "上海'浦东"}});
    ASSERT_EQ(accounts.ChangeAccounting(change), 0);
    QString read = params({{"userID", userID}});
    ASSERT_EQ(accounts.GetAccounting(read), 0);
    EXPECT_EQ(item(read, "address"), "上海'浦东");
    EXPECT_EQ(item(read, "mobile"), "13900000000");
    QString list, none;
    ASSERT_EQ(accounts.GetAccountingList(list, none), 0);
    EXPECT_EQ(parseList(list).size(), 1);

    QString post = params({{"PostID", "GW00001"}, {"PostName", "出纳"}, {"QyID", "5"}});
    ASSERT_EQ(accounts.AddPost(post), 0);
    // Leaves out the QyID. The post must still be listed under "5" afterwards, now with the new
    // name and still as a single entry.
    QString rename = params({{"PostID", "GW00001"}, {"PostName", "总账会计"}});
    ASSERT_EQ(accounts.ChangePost(rename), 0);
    QString posts, p;
    ASSERT_EQ(accounts.GetPostList(QStringLiteral("5"), posts, p), 0);
    ASSERT_EQ(parseList(posts).size(), 1);
    EXPECT_EQ(parseList(posts)[0].toObject().value("PostName").toString(), "总账会计");
    // The request never set this item, so "1" is what a new post gets by default. The spelling of
    // the key is the one the answer uses and has to be matched exactly.
    EXPECT_EQ(parseList(posts)[0].toObject().value("IsAvaliable").toString(), "1");

    QString org = params({{"QyID", "5"}, {"OrgName", "财务部"}});
    ASSERT_EQ(accounts.AddOrganization(org), 0);
    QString orgs, o = params({{"QyID", "5"}});
    ASSERT_EQ(accounts.GetOrganizationlist(QStringLiteral("5"), orgs, o), 0);
    EXPECT_EQ(parseList(orgs).size(), 1);

    // The bar separates the applications: "A1|A2" becomes two entries in the list, in the order
    // given, so element 1 is "A2".
    QString grant = params({{"userID", userID}, {"qyid", "5"}, {"appIdList", "A1|A2"}});
    ASSERT_EQ(accounts.BatchAccountAppUpdate(grant), 0);
    QString apps, which = params({{"userID", userID}, {"qyid", "5"}});
    ASSERT_EQ(accounts.GetAccountAppList(apps, which), 0);
    ASSERT_EQ(parseList(apps).size(), 2);
    EXPECT_EQ(parseList(apps)[1].toObject().value("appid").toString(), "A2");
}

// While another connection holds the store's write lock (another portal writing), a change
// that cannot begin is reported as failed and changes nothing.
TEST(AccountService, AChangeWhileAnotherConnectionWritesTheStoreFails)
{
    EditionInstallation install(QStringLiteral("50"));
    IKvAccountInterFace& accounts = install.accounts();
    // The grant, user, company and account are all stored before the lock is taken. Each later
    // refusal can then be put down to the lock and not to a record that does not exist.
    QString grant = params({{"userID", "7"}, {"qyid", "5"}, {"appIdList", "A1"}});
    ASSERT_EQ(accounts.BatchAccountAppUpdate(grant), 0);
    QString user = params({{"account", "wangwu"}, {"xm", "王五"}});
    ASSERT_EQ(accounts.AddUser(user), 0);
    const QString userID = item(user, "userID");
    QString added = params({{"nsrsbh", "91330100MA2B00999X"}, {"qymc", "丙公司"}});
    ASSERT_EQ(accounts.AddCompany(added), 0);
    const QString qyid = item(added, "QyID");
    QString account = params({{"account", "wangwu"}, {"password", "old"}, {"userID", userID}});
    ASSERT_EQ(accounts.AddAccount(account), 0);

    // An alias of its own makes this a second connection beside the service's "KvAccountStore". It
    // opens the same file and so needs the same key.
    const QString holderAlias = QStringLiteral("KvAccountStoreHolder");
    QString error;
    ASSERT_TRUE(KVRuntime::OpenDBConnection(holderAlias, GetAccountDBDir() + "KvAccount.db",
                                            KVRuntime::AccountStoreKey(), error))
        << error.toStdString();
    const auto holder = KVRuntime::GetDBConnection(holderAlias, error);
    // The transaction stays open across every call below until rollbackTrans; ending it earlier
    // would let the service's writes through.
    ASSERT_TRUE(holder && holder->beginTrans(error)) << error.toStdString();
    QString regrant = params({{"userID", "7"}, {"qyid", "5"}, {"appIdList", "A2|A3"}});
    EXPECT_NE(accounts.BatchAccountAppUpdate(regrant), 0);
    EXPECT_EQ(item(regrant, "ResultMsgStr"), "[KvAccount]应用授权写入失败");
    // A change or removal that could not be kept says so, and leaves what it was to change.
    const struct
    {
        // All these methods share one shape, so a member pointer lets a single loop run them. Each
        // row has a request of its own, since the call writes its answer into it.
        int (IKvAccountInterFace::*call)(QString&);
        QString request;
        const char* refusal;
    } removals[] = {
        {&IKvAccountInterFace::DelUser, params({{"userID", userID}}), "[KvAccount]用户删除失败"},
        {&IKvAccountInterFace::DelCompany, params({{"qyid", qyid}}), "[KvAccount]企业删除失败"},
        {&IKvAccountInterFace::ClearCompany, params({{"QyID", qyid}}), "[KvAccount]企业删除失败"},
        {&IKvAccountInterFace::LogOutAccount, params({{"account", "wangwu"}}),
         "[KvAccount]账号写入失败"},
        {&IKvAccountInterFace::ChangeAccountPassword,
         params({{"account", "wangwu"}, {"OldPassword", "old"}, {"NewPassword", "new"}}),
         "[KvAccount]账号写入失败"},
        {&IKvAccountInterFace::ChangSysUserPassword,
         params({{"account", "wangwu"}, {"NewPassword", "new"}}), "[KvAccount]账号写入失败"},
        {&IKvAccountInterFace::ChangeAccountInfo,
         params({{"account", "wangwu"}, {"accountName", "新名"}}), "[KvAccount]账号写入失败"},
        {&IKvAccountInterFace::SetZTPassword,
         params({{"userID", userID}, {"qyid", qyid}, {"ZTPassword", "zt"}}),
         "[KvAccount]密码写入失败"},
    };
    // Taken by value on purpose: the table is const, and the call needs a request it can write to.
    for (auto removal : removals) {
        EXPECT_NE((accounts.*removal.call)(removal.request), 0) << removal.refusal;
        // The exact message tells a failed write from other refusals. ChangeAccountPassword, for
        // one, is given the right old password, so it must get as far as writing before it fails.
        EXPECT_EQ(item(removal.request, "ResultMsgStr"), removal.refusal);
    }
    // The lock is given up before anything is read back. Nothing was written in this transaction,
    // so what the reads find is what the service itself left in the store.
    holder->rollbackTrans(error);
    KVRuntime::CloseDBConnection(holderAlias);

    QString apps, which = params({{"userID", "7"}, {"qyid", "5"}});
    ASSERT_EQ(accounts.GetAccountAppList(apps, which), 0);
    // The refused grant asked for "A2|A3" in place of "A1". One entry, still "A1", shows that
    // neither the removal of the old grant nor the adding of the new ones took place.
    ASSERT_EQ(parseList(apps).size(), 1);
    EXPECT_EQ(parseList(apps)[0].toObject().value("appid").toString(), "A1");
    QString stillUser = params({{"userID", userID}});
    EXPECT_EQ(accounts.GetUser(stillUser), 0);
    QString stillCompany = params({{"qyid", qyid}});
    EXPECT_EQ(accounts.GetCompany(stillCompany), 0);
    QString stillAccount = params({{"account", "wangwu"}});
    ASSERT_EQ(accounts.GetAccount(stillAccount), 0);
    // Two of the refused calls asked for the password "new"; finding "old" shows that neither left
    // a trace.
    EXPECT_EQ(item(stillAccount, "password"), "old");
    EXPECT_EQ(item(stillAccount, "accountName"), "");
}

TEST(AccountService, SmsCodeIsGoodOnceAndExpires)
{
    EditionInstallation install(QStringLiteral("10"));
    IKvAccountInterFace& accounts = install.accounts();
    // Must come before GetMobileYZM, as the service has no gateway until then. With one, the code
    // is answered in YZMValue of the same request.
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    QString ask = params({{"mobile", "13800000001"}, {"YZMType", "1"}});
    ASSERT_EQ(accounts.GetMobileYZM(ask), 0);
    const QString code = item(ask, "YZMValue");
    ASSERT_EQ(code.size(), 6);

    // A wrong answer does not use up the code: the right one is still accepted straight after it.
    // It is the successful check that spends the code, so the same answer fails the second time.
    QString wrong = params({{"mobile", "13800000001"}, {"mobileYzm", "x"}, {"YZMType", "1"}});
    EXPECT_EQ(accounts.CheckMobileYZM(wrong), -1);
    QString right = params({{"mobile", "13800000001"}, {"mobileYzm", code}, {"YZMType", "1"}});
    EXPECT_EQ(accounts.CheckMobileYZM(right), 0);
    right = params({{"mobile", "13800000001"}, {"mobileYzm", code}, {"YZMType", "1"}});
    EXPECT_EQ(accounts.CheckMobileYZM(right), -1) << "a code is good for one check";
}

TEST(AccountService, ANewNumberGivenWithACodeNeedsTheCodeSentToIt)
{
    EditionInstallation install(QStringLiteral("10"));
    IKvAccountInterFace& accounts = install.accounts();
    QString user = params({{"account", "wangwu"}, {"xm", "王五"}, {"mobile", "13800000002"}});
    ASSERT_EQ(accounts.AddUser(user), 0);
    const QString userID = item(user, "userID");
    // Asks the store each time, so the loop compares what was really kept. It uses EXPECT because
    // the fatal ASSERT macros return without a value and cannot stand in a lambda that returns
    // one.
    const auto mobileNow = [&] {
        QString read = params({{"userID", userID}});
        EXPECT_EQ(accounts.GetUser(read), 0);
        return item(read, "mobile");
    };

    // Sent for the purpose "2" instead of the helper's default. A code for this purpose is what
    // ChangeUserInfo accepts in the third row below.
    const QString sent =
        CompanyTest::SmsCodeSentTo(accounts, QStringLiteral("13900000003"), QStringLiteral("2"));
    ASSERT_EQ(sent.size(), 6);
    // Certain to differ from the code sent: if that happens to be "000000", "111111" is used
    // instead.
    const QString madeUp = sent == "000000" ? "111111" : "000000";
    // The rows build on each other and must keep their order. The first two fail and leave both
    // the old number and the code intact, the third spends the code and sets 13900000003, and the
    // fourth is refused, so that number stays. The fifth gives no code and is carried out without
    // a check.
    const struct
    {
        const char* mobile;
        QString code;
        int result;
        const char* mobileAfter;
    } rows[] = {
        {"13900000003", madeUp, -1, "13800000002"},  // a code nobody sent
        {"13900000004", sent, -1, "13800000002"},    // the code of another number
        {"13900000003", sent, 0, "13900000003"},     // the code sent to the new number
        {"13900000005", sent, -1, "13900000003"},    // a code is good once
        {"13900000006", QString(), 0, "13900000006"} // no code: the caller decided
    };
    for (const auto& row : rows) {
        QString change = params({{"userID", userID}, {"mobile", row.mobile}});
        // Without a code the item is left out of the request altogether, not sent with an empty
        // value.
        if (!row.code.isEmpty())
            SetFuncParam(change, "Sjyzm", row.code);
        EXPECT_EQ(accounts.ChangeUserInfo(change), row.result) << row.mobile;
        EXPECT_EQ(mobileNow(), QString::fromLatin1(row.mobileAfter)) << row.mobile;
    }
}

TEST(AccountService, EveryMethodWithoutTheLibraryAnswersMinusThree)
{
    EditionInstallation::Options options;
    options.withAccountLibrary = false;
    EditionInstallation install(QStringLiteral("50"), options);
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("M1"));
    IKvAccountInterFace& accounts = install.accounts();

    // An arbitrary text that each call receives afresh, so that any write to it would show in the
    // comparison after the call.
    const QString original = QStringLiteral("a=1;");
    QString key = QStringLiteral("k");
    using A = int (IKvAccountInterFace::*)(QString&);
    using B = int (IKvAccountInterFace::*)(QString&, QString&);
    using C = int (IKvAccountInterFace::*)(const QString&, QString&, QString&);
    // The methods are grouped by signature because a member pointer fits one shape only. A method
    // added to the interface is not picked up by itself; it has to be entered in the table of its
    // shape.
    const A formA[] = {&IKvAccountInterFace::SetServerInfo,
                       &IKvAccountInterFace::SetZTPassword,
                       &IKvAccountInterFace::AddUser,
                       &IKvAccountInterFace::GetUserInfoEx,
                       &IKvAccountInterFace::AddAccount,
                       &IKvAccountInterFace::LogOutAccount,
                       &IKvAccountInterFace::DelUser,
                       &IKvAccountInterFace::ClearUser,
                       &IKvAccountInterFace::GetUser,
                       &IKvAccountInterFace::ChangSysUserPassword,
                       &IKvAccountInterFace::ChangeAccountPassword,
                       &IKvAccountInterFace::ChangeAccountInfo,
                       &IKvAccountInterFace::ChangeUserInfo,
                       &IKvAccountInterFace::GetCompanyNum,
                       &IKvAccountInterFace::AddCompany,
                       &IKvAccountInterFace::AddAccountCompany,
                       &IKvAccountInterFace::AddAgentCompany,
                       &IKvAccountInterFace::GetCompany,
                       &IKvAccountInterFace::ChangeCompany,
                       &IKvAccountInterFace::DelCompany,
                       &IKvAccountInterFace::ClearCompany,
                       &IKvAccountInterFace::SyncCompany,
                       &IKvAccountInterFace::AddAccounting,
                       &IKvAccountInterFace::GetAccounting,
                       &IKvAccountInterFace::ChangeAccounting,
                       &IKvAccountInterFace::AddAgent,
                       &IKvAccountInterFace::GetAgent,
                       &IKvAccountInterFace::ChangeAgent,
                       &IKvAccountInterFace::AddOrganization,
                       &IKvAccountInterFace::GetOrganization,
                       &IKvAccountInterFace::ChangeOrganization,
                       &IKvAccountInterFace::DelOrganization,
                       &IKvAccountInterFace::AddPost,
                       &IKvAccountInterFace::GetPost,
                       &IKvAccountInterFace::ChangePost,
                       &IKvAccountInterFace::DelPost,
                       &IKvAccountInterFace::AddUserGX,
                       &IKvAccountInterFace::DelUserGX,
                       &IKvAccountInterFace::GetAccount,
                       &IKvAccountInterFace::GetMobileYZM,
                       &IKvAccountInterFace::CheckMobileYZM,
                       &IKvAccountInterFace::BatchAccountAppUpdate,
                       &IKvAccountInterFace::CloseDB,
                       &IKvAccountInterFace::ClearErrMobileInfo,
                       &IKvAccountInterFace::GenerateToken};
    for (A method : formA) {
        QString text = original;
        EXPECT_EQ((accounts.*method)(text), KvAccountNoLibrary);
        EXPECT_EQ(text, original) << "the caller's text stays as it was";
    }
    const B formB[] = {
        &IKvAccountInterFace::GetAccountList,    &IKvAccountInterFace::GetCompanyList,
        &IKvAccountInterFace::GetAccountingList, &IKvAccountInterFace::GetAgentList,
        &IKvAccountInterFace::GetUserGXList,     &IKvAccountInterFace::GetAccountAppList};
    for (B method : formB) {
        // The list starts as "[]", but only the parameter text is held to stay unchanged; nothing
        // is required of the list.
        QString list = QStringLiteral("[]"), text = original;
        EXPECT_EQ((accounts.*method)(list, text), KvAccountNoLibrary);
        EXPECT_EQ(text, original);
    }
    const C formC[] = {
        &IKvAccountInterFace::GetUserList,           &IKvAccountInterFace::GetCompanyQYID,
        &IKvAccountInterFace::GetAccountCompanyList, &IKvAccountInterFace::GetAgentCompanyList,
        &IKvAccountInterFace::GetOrganizationlist,   &IKvAccountInterFace::GetPostList};
    for (C method : formC) {
        QString list, text = original;
        EXPECT_EQ((accounts.*method)(key, list, text), KvAccountNoLibrary);
        EXPECT_EQ(text, original);
    }
    QString text = original;
    // CheckUser and InitDB have signatures of their own and fit none of the three tables, so they
    // are called directly.
    EXPECT_EQ(accounts.CheckUser("op", GetMD5Str("pw"), text), KvAccountNoLibrary);
    EXPECT_EQ(accounts.InitDB(text, "a", "b"), KvAccountNoLibrary);
    // Has no result to compare: the call only has to return when there is no library to pass it
    // to.
    accounts.SYNCData();
    EXPECT_TRUE(accounts.GetCurToken().isEmpty());
    // Edition "50" without a mobile number: code, "@" and the main company.
    EXPECT_EQ(accounts.GetNickName(), "op@M1");
    // The digest is worked out without the account library. "abc" gives the well-known MD5 test
    // value, and the Chinese text pins down the encoding in which characters are turned into bytes
    // before hashing.
    EXPECT_EQ(GetMD5Str(QStringLiteral("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(GetMD5Str(QStringLiteral("中文")), "a7bac2239fcdcb3a067903d8077c4a07");
}

TEST(AccountService, VersionTypeCodeAndNickNameFollowTheEdition)
{
    EditionInstallation install(QStringLiteral("10"));
    const struct
    {
        const char* edition;
        const char* code;
    } table[] = {{"200", "3"}, {"100", "2"}, {"50", "1"}, {"10", "0"}, {"", "0"}};
    for (const auto& row : table) {
        // The edition is switched on the running service without a new installation, so the type
        // code has to be worked out at each call and not remembered from the start.
        KVRuntime::SetAppVerTypeCode(QLatin1String(row.edition));
        EXPECT_EQ(install.accounts().GetVerTypeCode(), QLatin1String(row.code)) << row.edition;
    }
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("M9"));
    // With a mobile number on record, edition "50" answers that number. The number stays set when
    // the edition becomes "10", which answers "op@M9" all the same, so the choice depends on the
    // edition as well as on the number.
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("DHHM"), "13700000000");
    KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
    EXPECT_EQ(install.accounts().GetNickName(), "13700000000");
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    EXPECT_EQ(install.accounts().GetNickName(), "op@M9");
}

TEST(AccountService, RequestsCarryATokenKeptWhileValidAndUnknownOrOldTokensAreRefused)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000TOKEN00001"), "令牌公司");
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"));
    install.selectCompany(qyid, QStringLiteral("91110000TOKEN00001"));
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    // From here on time moves only when the test sets the clock, which lets it place calls exactly
    // before and after the limits of a token's life.
    KVTest::FixedClockScope clock(start);
    // Counts the rows over the service's own connection, looked up by its alias. It is open
    // already, since addCompany above has used the store.
    const auto storedTokens = [] {
        TSimAdoQuery query;
        QString error;
        EXPECT_TRUE(ExecSimQuery(QStringLiteral("KvAccountStore"),
                                 QStringLiteral("SELECT count(*) AS n FROM tokens"), query, error,
                                 true))
            << error.toStdString();
        return query.FieldByName(QStringLiteral("n"))->AsInteger();
    };
    // The request names no token; the one read from the text afterwards was put there by the
    // service.
    const auto tokenOfACall = [&] {
        QString read = params({{"qyid", qyid}});
        EXPECT_EQ(install.accounts().GetCompany(read), 0) << read.toStdString();
        return item(read, "token");
    };

    // Every call asks for a token; while the token has half its life left, asking writes
    // nothing to the store and answers the same one.
    const QString token = install.accounts().GetCurToken();
    EXPECT_EQ(token.size(), 32);
    // Taken after GetCurToken, so the row of the token just issued is part of the count.
    const qint64 kept = storedTokens();
    // The calls fall at 0, 60, 120, 180 and 240 seconds. The later steps at 301 and 601 seconds
    // lie past half the life and past the whole of it, so these five are all in the first half.
    for (int call = 0; call < 5; ++call) {
        clock.set(start.addSecs(call * 60));
        EXPECT_EQ(tokenOfACall(), token) << "call " << call;
    }
    EXPECT_EQ(storedTokens(), kept);
    // Another operator of the same company gets a token of its own.
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), "other");
    const QString othersToken = install.accounts().GetCurToken();
    EXPECT_NE(othersToken, token);
    // Back to the first operator; otherwise the renewal below would concern the token of "other"
    // and say nothing about the old one.
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"));

    // Past half its life a token is renewed; the old one still serves a call made with it
    // until its life is over.
    clock.set(start.addSecs(301));
    const QString renewed = tokenOfACall();
    EXPECT_EQ(renewed.size(), 32);
    EXPECT_NE(renewed, token);
    // The library is called directly because the service would put in a token of its own choice.
    // Opening a file that is already loaded gives the same library with its present state, and
    // dlclose at the end gives back just this one reference.
    void* handle = dlopen(install.file("KvAccount.so").toUtf8().constData(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    auto getCompany = reinterpret_cast<KvAccountFormA>(dlsym(handle, "GetCompany"));
    // One buffer carries the request in and the answer out. It is filled with zeros, so the copied
    // bytes are terminated without further work; the request has to be shorter than its 4096
    // bytes.
    const auto callWith = [&](const QString& given) {
        const QByteArray bytes = params({{"qyid", qyid}, {"token", given}}).toUtf8();
        std::vector<char> buffer(4096, '\0');
        std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        KvOutsideText text{buffer.data(), static_cast<uint32_t>(buffer.size())};
        const int32_t result = getCompany("0", &text);
        return std::make_pair(result, item(QString::fromUtf8(buffer.data()), "ResultMsgStr"));
    };
    EXPECT_EQ(callWith(token).first, KvResultOk);

    // The library checks the token it is given: an unknown one and one past its life fail.
    const auto forged = callWith(QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(forged.first, KvResultFailed);
    EXPECT_EQ(forged.second, "[KvAccount]令牌无效");
    // The first token was issued at 0 seconds and is now over. The renewed one was issued at 301,
    // is 300 seconds old and must still be accepted.
    clock.set(start.addSecs(601));
    EXPECT_EQ(callWith(token),
              std::make_pair(KvResultFailed, QStringLiteral("[KvAccount]令牌无效")));
    EXPECT_EQ(callWith(renewed).first, KvResultOk);
    dlclose(handle);
}

TEST(AccountService, TheStoreIsOpenedOncePerProcessWhoeverAsksForIt)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000ONCE000001"), "一次公司");
    QString error;
    const auto opened = KVRuntime::GetDBConnection(QStringLiteral("KvAccountStore"), error);
    ASSERT_TRUE(opened) << error.toStdString();

    // A second service of the process (the portal's and the modules library's each have one)
    // opens the same store: it finds the connection there.
    ReleaseKVAccountImp();
    QString read = params({{"qyid", qyid}});
    ASSERT_EQ(install.accounts().GetCompany(read), 0) << read.toStdString();
    // The connection objects themselves are compared. Releasing the service leaves the connection
    // registered, and the new service must come back to that very one instead of opening the file
    // again.
    EXPECT_EQ(KVRuntime::GetDBConnection(QStringLiteral("KvAccountStore"), error), opened);

    // The store of another folder is opened for what it is.
    QTemporaryDir elsewhere;
    void* handle = dlopen(install.file("KvAccount.so").toUtf8().constData(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    auto initDB = reinterpret_cast<KvAccountFormD>(dlsym(handle, "InitDB"));
    std::vector<char> buffer(4096, '\0');
    // Names another folder for the store. The alias stays "KvAccountStore", so the open connection
    // may be kept only when its file is the one asked for; here it has to be replaced.
    const QByteArray bytes = params({{"DBFileDir", elsewhere.path()}}).toUtf8();
    std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    KvOutsideText text{buffer.data(), static_cast<uint32_t>(buffer.size())};
    EXPECT_EQ(initDB("0", "", "", &text), KvResultOk);
    const auto other = KVRuntime::GetDBConnection(QStringLiteral("KvAccountStore"), error);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->filePath(), elsewhere.path() + QStringLiteral("/KvAccount.db"));
    dlclose(handle);
}

// The portal has the store opened ahead while its start goes on. The first use of the store,
// the first operator's write as in the login window, waits for that opening and takes it: the
// write succeeds and the store is held open once, never beside a second opening.
TEST(AccountService, AStoreOpenedAheadIsTakenByItsFirstUse)
{
    EditionInstallation install(QStringLiteral("10"));
    (void)install.addCompany(QStringLiteral("91110000AHEAD00001"), "先开公司");
    // The links under /proc/self/fd show resolved paths, so a temporary folder reached through a
    // symbolic link would not match otherwise. The result is empty for a file that does not exist,
    // which is why a company is added first and the assertion follows.
    const QString store =
        QFileInfo(GetAccountDBDir() + QStringLiteral("KvAccount.db")).canonicalFilePath();
    ASSERT_FALSE(store.isEmpty());
    // Counts the descriptors of this process that point at the store file itself. Journal files
    // beside it have other names and are not counted.
    const auto descriptorsOnStore = [&store] {
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        int count = 0;
        for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
            count += QFileInfo(descriptors.filePath(fd)).symLinkTarget() == store ? 1 : 0;
        return count;
    };
    // Round 0 uses the store at once, while the opening ahead may still be running. The later
    // rounds wait until the file is open. Whichever comes first, one descriptor must be the
    // result.
    for (int round = 0; round < 3; ++round) {
        // As in a new process: no service, the store closed.
        ReleaseKVAccountImp();
        // Releasing the service is not enough, since the connection outlives it. The count of 0
        // confirms the starting state before the opening ahead begins.
        KVRuntime::CloseDBConnection(QStringLiteral("KvAccountStore"));
        ASSERT_EQ(descriptorsOnStore(), 0);
        OpenKVAccountStoreAhead();
        if (round > 0) { // the opening ahead has the file open before anybody asks for it
            // Limits the wait to ten seconds, so an opening that does not happen ends in the
            // failed assertion below and not in an endless loop.
            const QDeadlineTimer deadline(10000);
            while (descriptorsOnStore() == 0 && !deadline.hasExpired())
                QThread::msleep(1);
            ASSERT_EQ(descriptorsOnStore(), 1);
        }
        // The store keeps its rows between the rounds, so each round adds an account under a name
        // of its own: ahead0, ahead1, ahead2.
        QString user = params({{"account", QStringLiteral("ahead%1").arg(round)}, {"xm", "先开"}});
        ASSERT_EQ(GetKVAccountImp()->AddUser(user), 0) << user.toStdString();
        EXPECT_EQ(descriptorsOnStore(), 1) << "round " << round;
    }
}

// The store is keyed with the installation's secret itself, which needs no stretching at each
// opening. A store keyed the earlier way (the secret's hexadecimal text as a passphrase) is
// still backed up as it is, and is keyed anew by the next start that opens it.
TEST(AccountService, TheStoreIsKeyedWithTheSecretAndAnEarlierStoreIsKeyedAnew)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000REKEY00001"), "换钥公司");
    const QString store = GetAccountDBDir() + QStringLiteral("KvAccount.db");
    const QByteArray secret = KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"));
    ASSERT_FALSE(secret.isEmpty());
    // Both keys come from the same hexadecimal digits. For a secret of the two bytes 0A FF this
    // one would be x'0aff', the form that stands for the key bytes themselves, while the
    // passphrase would be the bare text 0aff.
    const QByteArray rawKey = "x'" + secret.toHex() + "'";
    const QByteArray passphrase = secret.toHex();
    // The checks and the change of key below work on the file directly, so the service and its
    // connection have to let go of it first.
    const auto closeStore = [] {
        ReleaseKVAccountImp();
        KVRuntime::CloseDBConnection(QStringLiteral("KvAccountStore"));
    };
    closeStore();
    EXPECT_FALSE(KVTest::opensWithKey(store, passphrase));
    EXPECT_TRUE(KVTest::opensWithKey(store, rawKey));

    // Puts the store back into the earlier state with its rows intact, so the company added above
    // can show later whether they survive the new keying.
    ASSERT_TRUE(KVTest::keyFileAnew(store, rawKey, passphrase));
    QString error;
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("KvAccount.db"));
    // Given the present key although the store is under the earlier one: the snapshot has to
    // manage with that, and the copy stays readable with the passphrase.
    ASSERT_TRUE(KVRuntime::SnapshotDatabase(store, copy, error,
                                            KVRuntime::SnapshotDurability::Scratch, rawKey))
        << error.toStdString();
    EXPECT_TRUE(KVTest::opensWithKey(copy, passphrase));  // copied as it was keyed
    EXPECT_TRUE(KVTest::opensWithKey(store, passphrase)); // reading changed nothing

    // As a start does: the store opened ahead, then its first use.
    OpenKVAccountStoreAhead();
    QString read = params({{"qyid", qyid}});
    ASSERT_EQ(GetKVAccountImp()->GetCompany(read), 0) << read.toStdString();
    // The row written before both changes of key is still readable, so the store was keyed anew in
    // place and not replaced by an empty one.
    EXPECT_EQ(item(read, "nsrsbh"), "91110000REKEY00001");
    closeStore();
    EXPECT_FALSE(KVTest::opensWithKey(store, passphrase));
    EXPECT_TRUE(KVTest::opensWithKey(store, rawKey));
}

TEST(AccountService, AnswersLargerThanTheBufferAreReportedNeverWrittenPast)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("91110000LARGE00001"), "大公司");
    void* handle = dlopen(install.file("KvAccount.so").toUtf8().constData(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    auto getCompany = reinterpret_cast<KvAccountFormA>(dlsym(handle, "GetCompany"));
    auto getList = reinterpret_cast<KvAccountFormB>(dlsym(handle, "GetCompanyList"));
    // Blocks handed out by the library must go back through its own release function, whose
    // exported name is held in KvAccountFreeTextEntry.
    auto release = reinterpret_cast<KvAccountFreeTextFn>(dlsym(handle, KvAccountFreeTextEntry));
    ASSERT_TRUE(getCompany && getList && release);

    // A parameter answer that does not fit fails and leaves the guard bytes alone.
    constexpr size_t capacity = 64;
    // Holds 80 bytes, of which the library is told of 64. The 16 behind them keep the value 5A, so
    // a write at any index from 64 to 79 that changes the byte is found by the loop below.
    std::vector<char> block(capacity + 16, '\x5A');
    const QByteArray request = ("qyid=" + qyid + ";").toUtf8();
    // One byte more than the request is copied, its terminating zero. The block is filled with 5A,
    // so without it the text would have no end.
    std::memcpy(block.data(), request.constData(), static_cast<size_t>(request.size()) + 1);
    KvOutsideText text{block.data(), capacity};
    EXPECT_EQ(getCompany("0", &text), KvResultTooLarge);
    // A parameter answer stays in the caller's buffer even when it is too large, unlike the list
    // further down, which may be moved to another block.
    EXPECT_EQ(text.data, block.data());
    for (size_t i = capacity; i < block.size(); ++i)
        ASSERT_EQ(block[i], '\x5A') << "byte " << i << " past the buffer was written";

    // A list that does not fit comes back in a block of the library.
    std::vector<char> small(8, '\0');
    std::vector<char> p(256, '\0');
    // Eight bytes cannot hold the company's entry, so the call must replace the data pointer. The
    // parameters have a buffer of ample size and play no part in this.
    KvOutsideText list{small.data(), static_cast<uint32_t>(small.size())};
    KvOutsideText paramsText{p.data(), static_cast<uint32_t>(p.size())};
    EXPECT_EQ(getList("0", &list, &paramsText), KvResultOk);
    ASSERT_NE(list.data, small.data());
    // Read up to the first zero byte, so the block from the library has to be terminated.
    const QJsonArray companies = QJsonDocument::fromJson(QByteArray(list.data)).array();
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies[0].toObject().value("qymc").toString(), "大公司");
    // Comes after the last use of the text and before dlclose, because both the block and the
    // function that frees it belong to the library.
    release(list.data);
    dlclose(handle);

    // Through the service: a company whose answer outgrows the parameter buffer.
    const QString longText(30000, QChar(0x5730));
    QString grow = params({{"qyid", qyid}, {"zcdz", longText}});
    ASSERT_EQ(install.accounts().ChangeCompany(grow), 0);
    QString read = params({{"qyid", qyid}});
    // The change itself was accepted, so the company is stored with the long address and only its
    // answer does not fit. The short message still reaches the caller in the request text.
    EXPECT_EQ(install.accounts().GetCompany(read), KvResultTooLarge);
    EXPECT_EQ(item(read, "ResultMsgStr"), "[KvAccount]应答长度超出参数缓冲区");
}

TEST(AccountService, ChangingCallsStartTheSynchronisationPlugin)
{
    EditionInstallation install(QStringLiteral("10"));
    QString company = params({{"nsrsbh", "91110000SYNC000001"}, {"qymc", "同步公司"}});
    ASSERT_EQ(install.accounts().AddCompany(company), 0);
    // Checked while the record is still empty; the single entry found after AddUser can then only
    // come from that call.
    EXPECT_TRUE(install.pluginRecord().isEmpty()) << "adding a company does not synchronise";

    QString user = params({{"account", "sync"}, {"xm", "同步"}});
    ASSERT_EQ(install.accounts().AddUser(user), 0);
    const QStringList record = install.pluginRecord();
    ASSERT_EQ(record.size(), 1);
    EXPECT_TRUE(record[0].contains("StartTask {F6111795-1A82-4EC7-8C39-3D712883E06D} "
                                   "KVAccountSync.so result 0"))
        << record[0].toStdString();

    // A failing change starts nothing.
    QString missing = params({{"userID", "999"}});
    // No user has this identifier, so the removal fails, and the record must still hold the one
    // entry from before.
    EXPECT_EQ(install.accounts().DelUser(missing), -1);
    EXPECT_EQ(install.pluginRecord().size(), 1);
}

TEST(AccountService, LibraryIsLoadedOnlyFromTheInstallation)
{
    QTemporaryDir drives;
    // Set before the installation is built, so the record of library paths is looked for under
    // this temporary folder, in its C directory.
    qputenv("KVPORTAL_DRIVES", drives.path().toUtf8());
    EditionInstallation install(QStringLiteral("10"));
    const QString installPathIni = drives.path() + "/C/QuenZor/common/installpath.ini";

    // A record naming a library outside the installation is refused and logged.
    QTemporaryDir elsewhere;
    // A real copy of the library lies at the outside path, so the refusal is due to the place and
    // not to an absent file.
    ASSERT_TRUE(QFile::copy(install.file("KvAccount.so"), elsewhere.path() + "/KvAccount.so"));
    ASSERT_TRUE(KVTest::writeFile(installPathIni, QByteArray()));
    ASSERT_TRUE(IniFile::write(installPathIni, "07390100010000", "AppPath", elsewhere.path()));
    ASSERT_TRUE(IniFile::write(installPathIni, "07390100010000", "FileName", "KvAccount.so"));
    // The refused record is passed over, not treated as an error: the answer falls back to the
    // library in the installation's own folder.
    EXPECT_EQ(GetKvAccountLibraryFile(), install.file("KvAccount.so"));
    // One lookup has been made since the record was written, and it must leave exactly one such
    // line in the log.
    EXPECT_TRUE(KVTest::readLines(KVRuntime::FrameworkLogFile())
                    .filter("KvAccount outside the installation refused")
                    .size() == 1);

    // One inside the installation is taken.
    ASSERT_TRUE(QDir().mkpath(install.file("Accounts")));
    ASSERT_TRUE(QFile::copy(install.file("KvAccount.so"), install.file("Accounts/KvAccount.so")));
    ASSERT_TRUE(
        IniFile::write(installPathIni, "07390100010000", "AppPath", install.file("Accounts")));
    // AppPath alone was rewritten; FileName still stands from the first record. A subfolder counts
    // as inside the installation, and the recorded file now goes before the one in the main
    // folder.
    EXPECT_EQ(GetKvAccountLibraryFile(), install.file("Accounts/KvAccount.so"));
    // The environment belongs to the whole process, so the variable is taken back for the tests
    // that run after this one.
    qunsetenv("KVPORTAL_DRIVES");
}

TEST(AccountService, AnAccountingPersonIsRemovedLikeAnOperator)
{
    EditionInstallation install(QStringLiteral("50"));
    // Both ways of removal have to leave the list empty. The first round's empty list is also the
    // starting point of the second, so a person left over from it could not go unnoticed.
    for (const bool clear : {false, true}) {
        QString add = params({{"xm", "会计"}, {"mobile", "13800000000"}, {"personType", "0"}});
        ASSERT_EQ(install.accounts().AddAccounting(add), 0);
        // Works from the userID that AddAccounting answered, although the name of the function
        // speaks of an account user: operators and accounting persons are removed through the same
        // call.
        EXPECT_TRUE(DeleteAccountUser(item(add, "userID"), clear));
        QString list, none;
        ASSERT_EQ(install.accounts().GetAccountingList(list, none), 0);
        EXPECT_TRUE(parseList(list).isEmpty()) << list.toStdString();
    }
}
