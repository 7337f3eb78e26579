// The operators' accounts on external systems, on the real keyed portal database.
#include "ExternalFixtures.h"

#include "core/Gbk.h"
#include "external/f_3rdAccountStore.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace account_store_test {

using namespace ExternalTest;

namespace {

// The export check and the import file below spell this code out, so a change here has to be made
// there too.
const QString System = QStringLiteral("12345678901234");

// Puts a quote into the name and the sign-in method of each account, so that a statement pasted
// together from the values would break in whichever test stores one. The account is the default
// one unless the caller says otherwise, which the upsert test uses to move the default about.
TThirdAccount account(const QString& code, const QString& password, bool isDefault = true)
{
    TThirdAccount a;
    a.CZY_DM = Operator;
    a.XT_DM = System;
    a.A3RD_DM = code;
    a.A3RD_MC = QStringLiteral("名'称\"") + code;
    a.A3RD_PWD = password;
    a.dlfs = QStringLiteral("证书'登录");
    a.isDefault = isDefault;
    return a;
}

// Reads the password column straight from the table, past AccountStore, so that a test sees what
// is stored and not what the store hands back after opening it.
QStringList storedPasswords()
{
    QString error;
    const auto con = KVRuntime::GetDBConnection(QLatin1String(KVRuntime::MainAppCon), error);
    const auto query = con->database()->newQuery();
    // The statement has no ORDER BY, so a caller should not rely on the order of the values when
    // there are several rows.
    EXPECT_TRUE(query->open(QStringLiteral("SELECT A3RD_PWD FROM KV_CZY3RD")));
    QStringList values;
    for (; !query->eof(); query->next())
        values << query->fields()->field(0)->asString();
    return values;
}

// The import tests call this first: an import file is refused as a whole when one of its entries
// carries a code that was not registered, as the bad-file test shows with its second entry.
void registerSystem()
{
    TSubAppInfo info;
    info.code = System;
    info.shortCode = QStringLiteral("01234");
    SubApps::RegisterSubApp(info);
}

} // namespace

TEST(ExternalAccounts, QuotesInEveryValueAreStoredAndReadBack)
{
    Installation install;
    QString error;
    // The code and password hold single and double quotes, a semicolon and an equals sign, which
    // have a meaning in SQL or in name=value lists. All of them must come back unchanged.
    const TThirdAccount a = account(QStringLiteral("u'1;x=y"), QStringLiteral("p'w\"d;1"));
    ASSERT_TRUE(AccountStore::UpsertAccount(a, Taxpayer, error)) << error.toStdString();
    TThirdAccount read;
    // LoadUserMapping answers 1 when the account was found, 0 when there is none and, as the next
    // test shows, -1 when the reading itself failed. The caller must tell the last two apart.
    ASSERT_EQ(AccountStore::LoadUserMapping(Operator, System, Taxpayer, read, error), 1);
    EXPECT_EQ(read.A3RD_DM, a.A3RD_DM);
    EXPECT_EQ(read.A3RD_MC, a.A3RD_MC);
    EXPECT_EQ(read.A3RD_PWD, a.A3RD_PWD);
    EXPECT_EQ(read.dlfs, a.dlfs);
    // The company belongs to the key: the same operator and system under another taxpayer number
    // find nothing.
    EXPECT_EQ(AccountStore::LoadUserMapping(Operator, System, QStringLiteral("other"), read, error),
              0);
}

// Read before the store has made its table, the accounts are an error, not an empty list.
TEST(ExternalAccounts, ReadingBeforeTheTableIsMadeFails)
{
    // Without the database part the fixture does not call EnsureTable. The test then opens the
    // database itself, so the connection works and the table is what the reading lacks.
    Installation install(false);
    QString error;
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    QList<TThirdAccount> rows;
    // A caller that looked at the rows alone would take this for an operator without accounts; the
    // return value and the error text carry the difference.
    EXPECT_FALSE(AccountStore::LoadAccounts(System, Taxpayer, Operator, rows, error));
    EXPECT_FALSE(error.isEmpty());
    TThirdAccount read;
    EXPECT_EQ(AccountStore::LoadUserMapping(Operator, System, Taxpayer, read, error), -1);
}

TEST(ExternalAccounts, PasswordsAreSealedAtRest)
{
    Installation install;
    QString error;
    ASSERT_TRUE(AccountStore::UpsertAccount(
        account(QStringLiteral("u1"), QStringLiteral("S3cret!")), Taxpayer, error));
    const QStringList stored = storedPasswords();
    ASSERT_EQ(stored.size(), 1);
    // The part without the exclamation mark is searched for, so a value that was merely cut or
    // extended would still be caught. The check for an empty value keeps a blank column from
    // passing as a sealed one.
    EXPECT_FALSE(stored.first().contains(QStringLiteral("S3cret")));
    EXPECT_FALSE(stored.first().isEmpty());
}

TEST(ExternalAccounts, UpsertKeepsOneRowPerKeyAndOneDefault)
{
    Installation install;
    QString error;
    // The three calls make two rows. The first account becomes the default, the second takes that
    // over, and the changed first one takes it back, so after the last call u1 is the default
    // again with its new name and password.
    ASSERT_TRUE(AccountStore::UpsertAccount(account(QStringLiteral("u1"), QStringLiteral("a")),
                                            Taxpayer, error));
    ASSERT_TRUE(AccountStore::UpsertAccount(account(QStringLiteral("u2"), QStringLiteral("b")),
                                            Taxpayer, error));
    TThirdAccount changed = account(QStringLiteral("u1"), QStringLiteral("c"));
    changed.A3RD_MC = QStringLiteral("新");
    ASSERT_TRUE(AccountStore::UpsertAccount(changed, Taxpayer, error));
    QList<TThirdAccount> rows;
    ASSERT_TRUE(AccountStore::LoadAccounts(System, Taxpayer, Operator, rows, error));
    ASSERT_EQ(rows.size(), 2);
    // Here u1 is the default, was stored first and has the lower code, so the test fixes its place
    // in this list without telling which of these decides the order.
    EXPECT_EQ(rows[0].A3RD_MC, QStringLiteral("新"));
    EXPECT_EQ(rows[0].A3RD_PWD, QStringLiteral("c"));
    EXPECT_TRUE(rows[0].isDefault);
    EXPECT_FALSE(rows[1].isDefault);
}

TEST(ExternalAccounts, ReplacingIsOneTransaction)
{
    Installation install;
    QString error;
    ASSERT_TRUE(AccountStore::UpsertAccount(account(QStringLiteral("keep"), QStringLiteral("a")),
                                            Taxpayer, error));
    const auto con = KVRuntime::GetDBConnection(QLatin1String(KVRuntime::MainAppCon), error);
    // The trigger lets the database refuse one chosen code, which makes the replacement fail
    // halfway: after the old rows were deleted and n1 was written, but before the end.
    ASSERT_TRUE(con->database()->newCommand()->execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KV_CZY3RD WHEN NEW.A3RD_DM='bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The second row is refused: the deletion and the first row are undone with it.
    const QList<TThirdAccount> replacement{account(QStringLiteral("n1"), QStringLiteral("x")),
                                           account(QStringLiteral("bad"), QStringLiteral("y"))};
    EXPECT_FALSE(AccountStore::ReplaceAccounts(Operator, System, Taxpayer, replacement, error));
    QList<TThirdAccount> rows;
    ASSERT_TRUE(AccountStore::LoadAccounts(System, Taxpayer, Operator, rows, error));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].A3RD_DM, QStringLiteral("keep"));

    // The trigger is still in place but fires for the code "bad" alone, so the first row by itself
    // goes through. This shows that the failed call left the connection usable and no transaction
    // open.
    ASSERT_TRUE(AccountStore::ReplaceAccounts(Operator, System, Taxpayer, {replacement[0]}, error));
    ASSERT_TRUE(AccountStore::LoadAccounts(System, Taxpayer, Operator, rows, error));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].A3RD_DM, QStringLiteral("n1"));
}

TEST(ExternalAccounts, ExportCarriesNoPasswordsAndImportRoundTrips)
{
    Installation install;
    registerSystem();
    QString error;
    // The ampersand in the code has to be escaped in the exported XML, and the quote in the
    // taxpayer number as well; the checks on the text below look for both.
    ASSERT_TRUE(AccountStore::UpsertAccount(account(QStringLiteral("u&1"), QStringLiteral("Pw-42")),
                                            Taxpayer, error));
    const QString file = install.file(QStringLiteral("Temp/export.xml"));
    ASSERT_TRUE(AccountStore::ExportMapping(Taxpayer, file, error)) << error.toStdString();
    // The export is GBK, so it is decoded before the search; the plain password must not be found
    // anywhere in the text.
    const QString text = Gbk::decode(KVTest::readFile(file));
    EXPECT_FALSE(text.contains(QStringLiteral("Pw-42")));
    EXPECT_TRUE(text.contains(QStringLiteral("<CPDM>12345678901234</CPDM>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<ZXTYH>u&amp;1</ZXTYH>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<NSRSBH>91330100TEST&apos;01</NSRSBH>")));

    // Into another company: the rows arrive; into the same one the password stays.
    const QString other = QStringLiteral("91330100OTHER");
    QString message;
    // The file has no password to offer. The row made for the other company therefore has an empty
    // one, while the row that already existed keeps "Pw-42": a missing password must not be
    // written over a stored one.
    ASSERT_TRUE(AccountStore::ImportMapping(file, other, message)) << message.toStdString();
    ASSERT_TRUE(AccountStore::ImportMapping(file, Taxpayer, message)) << message.toStdString();
    TThirdAccount read;
    ASSERT_EQ(AccountStore::LoadUserMapping(Operator, System, other, read, error), 1);
    EXPECT_EQ(read.A3RD_DM, QStringLiteral("u&1"));
    EXPECT_TRUE(read.A3RD_PWD.isEmpty());
    ASSERT_EQ(AccountStore::LoadUserMapping(Operator, System, Taxpayer, read, error), 1);
    EXPECT_EQ(read.A3RD_PWD, QStringLiteral("Pw-42"));
    EXPECT_EQ(read.dlfs, QStringLiteral("证书'登录"));

    // A company without accounts gives false with an empty text, which tells "nothing to export"
    // from a failed export that has something to report.
    QString nothing;
    EXPECT_FALSE(AccountStore::ExportMapping(QStringLiteral("none"), file, nothing));
    EXPECT_TRUE(nothing.isEmpty());
}

TEST(ExternalAccounts, ABadImportFileChangesNothing)
{
    Installation install;
    registerSystem();
    const QString file = install.file(QStringLiteral("Temp/in.xml"));
    // The first entry is good and the second names a system that was not registered. If entries
    // were stored as they are read, the first would be left behind; the empty list below shows
    // that none is.
    KVTest::writeFile(file,
                      "<REQUEST><CPXXS>"
                      "<CPXX><CPDM>12345678901234</CPDM><MHYH>0001</MHYH><ZXTYH>a</ZXTYH></CPXX>"
                      "<CPXX><CPDM>99999999999999</CPDM><MHYH>0001</MHYH><ZXTYH>b</ZXTYH></CPXX>"
                      "</CPXXS></REQUEST>");
    QString message;
    EXPECT_FALSE(AccountStore::ImportMapping(file, Taxpayer, message));
    EXPECT_EQ(message, QStringLiteral("数据文件错误。"));
    QList<TThirdAccount> rows;
    QString error;
    ASSERT_TRUE(AccountStore::LoadAccounts(System, Taxpayer, QString(), rows, error));
    EXPECT_TRUE(rows.isEmpty());

    // A file with an empty list is well formed and imports nothing, which counts as success.
    KVTest::writeFile(file, "<REQUEST><CPXXS/></REQUEST>");
    EXPECT_TRUE(AccountStore::ImportMapping(file, Taxpayer, message));
}

} // namespace account_store_test
