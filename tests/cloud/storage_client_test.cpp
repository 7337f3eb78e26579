// The cloud storage client: the texts it exchanges with the library, the protected forms of
// the call token and the storage key, and the calls through a real dlopen of the stand-in.
#include "CloudStoreFixture.h"
#include "cloud/QuenzorCloud.h"
#include "cloud/QuenzorCloudCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace storage_client_test {

using namespace Cloud;

namespace {

// "=" and ";" separate names, values and entries in the parameter text, so a value that holds them
// is escaped before it is joined in. The table runs each pair both ways, so the two functions must
// stay exact inverses for these texts.
TEST(CloudCodec, ValuesEscapeAndReplySplitsWithoutEmptyLines)
{
    const struct
    {
        QString value, escaped;
    } cases[] = {
        {"a=b", "a&eq%b"}, {"x;y", "x&lim%y"}, {"=;=", "&eq%&lim%&eq%"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeQzValue(c.value), c.escaped);
        EXPECT_EQ(UnescapeQzValue(c.escaped), c.value);
    }
    // Each entry ends with ";", the last one too. The "=" after a name stays bare while the one
    // inside a value becomes "&eq%", which is how the reader can tell them apart.
    EXPECT_EQ(EncodeQzParams({{"userId", "a=b"}, {"log", "x;y"}}), "userId=a&eq%b;log=x&lim%y;");
    QStringList lines{"kept=1"};
    // Decoding appends to the list it is given and does not clear it, so "kept=1" stays in front.
    // The doubled and trailing ";" leave empty pieces that must not become lines. Splitting comes
    // before unescaping: "token=T&eq%1" turns into "token=T=1".
    DecodeQzReply("token=T&eq%1;;mobile=139;;", lines);
    EXPECT_EQ(lines, QStringList({"kept=1", "token=T=1", "mobile=139"}));
    // After unescaping, a line can hold more than one "=". Only the first ends the name, so
    // "token=T=1" gives "T=1".
    EXPECT_EQ(QzValue(lines, "token"), "T=1");
    // An absent name gives an empty text. QString compares null and empty as equal, so this does
    // not pin down which of the two comes back.
    EXPECT_EQ(QzValue(lines, "missing"), QString());
}

TEST(CloudCodec, ScrambledTokensAndProtectedKeysHaveTheirLengths)
{
    // The third argument is written out as the first byte: an empty text with 0xAB gives just
    // "AB".
    EXPECT_EQ(ScrambleToHex("", "KEY", 0xAB), "AB");
    // One leading byte plus one byte for each of three characters makes four bytes, which is eight
    // hex digits.
    EXPECT_EQ(ScrambleToHex("abc", "KEY", 7).size(), 8);
    const QString token = MakeCallToken(kDefaultClientKey);
    // The issuer at the front of a token is recognised only under the key that made the token; the
    // same token tested with another key does not match.
    EXPECT_TRUE(ScrambledStartsWith(token, CallTokenIssuer(), kDefaultClientKey));
    EXPECT_FALSE(ScrambledStartsWith(token, CallTokenIssuer(), "0000000000000000"));
    EXPECT_NE(MakeCallToken(kDefaultClientKey), MakeCallToken(kDefaultClientKey) + "x");

    // Three characters fit into one 16-byte cipher block, and 16 bytes are 32 hex digits.
    EXPECT_EQ(ProtectParam("key", kDefaultClientKey).size(), 32);
    // A text of exactly 16 bytes fills its block and still gets a closing one, so 32 bytes or 64
    // hex digits result.
    EXPECT_EQ(ProtectParam("short-key", kDefaultClientKey).size(), 64); // transposed to 16 bytes
    // Empty input stays empty and does not become an encrypted padding block.
    EXPECT_EQ(ProtectParam("", kDefaultClientKey), QString());
}

TEST(CloudCodec, EncryptToHexIsAesEcbWithAnAlwaysWrittenLastBlock)
{
    // FIPS-197 appendix C.1.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The last argument selects the padding. The plain text is exactly one block of 16 bytes, yet
    // a second block follows, hence 64 hex digits and not 32.
    const QString zeroPadded = EncryptToHex(plain, key, 0, 0);
    ASSERT_EQ(zeroPadded.size(), 64);
    EXPECT_TRUE(zeroPadded.startsWith("69C4E0D86A7B0430D8CDB78070B4C55A"));
    const QString pkcs = EncryptToHex(plain, key, 0, 2);
    ASSERT_EQ(pkcs.size(), 64);
    EXPECT_TRUE(pkcs.startsWith("69C4E0D86A7B0430D8CDB78070B4C55A"));
    // Both results begin with the same published cipher block, so the difference can only lie in
    // the second block, the one made of padding.
    EXPECT_NE(pkcs, zeroPadded);
}

TEST(CloudStorageClient, FoldersShareAnInstanceAndAMissingLibraryFailsEveryCall)
{
    KVTest::TempInstallation installation;
    const QString folder = installation.file("nolib");
    ASSERT_TRUE(QDir().mkpath(folder));
    QuenzorCloud& client = QuenzorCloud::Get(folder, kDefaultClientKey);
    // The addresses are compared, not the contents: a trailing "/" or a "/./" must lead to the
    // instance already made for that folder.
    EXPECT_EQ(&QuenzorCloud::Get(folder + "/", kDefaultClientKey), &client);
    EXPECT_EQ(&QuenzorCloud::Get(folder + "/./", kDefaultClientKey), &client);
    EXPECT_FALSE(client.loaded());
    QStringList reply;
    // The folder exists but holds no library. Calls then return CallFailed as an ordinary result
    // code, so callers need no separate test of loaded() before them.
    EXPECT_EQ(client.callService("a", "", "sfs/login", {}, reply), QzCode::CallFailed);
    QzUploadReply upload;
    EXPECT_EQ(client.uploadFile("a", "t", "f", "n", "/d/", "/d/n", "", "OSS", "k", upload),
              QzCode::CallFailed);
    EXPECT_EQ(client.downloadFile("a", "t", "1", "", "f", "k"), QzCode::CallFailed);
    EXPECT_NE(client.testConn(), 0);
}

TEST(CloudStorageClient, CallsReachTheStoreOnlyWithTheSharedClientKey)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    CloudTest::CloudMachine machine(installation.file("m"), store);
    // Built directly and not through Get, so this client belongs to the test and ends with it.
    QuenzorCloud client(machine.libraryFolder(), kDefaultClientKey);
    ASSERT_TRUE(client.loaded());
    EXPECT_EQ(client.testConn(), 0);
    EXPECT_EQ(client.registerMobile("rodi2$44$001$N$D", "p=;w", "13900000000"), QzCode::Ok);
    // The account name alone decides that it exists. The different password "x" neither helps nor
    // replaces the first one, as the login with "p=;w" shows.
    EXPECT_EQ(client.registerMobile("rodi2$44$001$N$D", "x", "13900000000"), QzCode::AccountExists);
    EXPECT_EQ(client.errorMessage(QzCode::AccountExists), QStringLiteral("用户已存在"));
    // The password with "=" and ";" arrives intact.
    QzLoginReply login;
    // The steps below need the token and the storage key from this reply, so a failed login ends
    // the test here.
    ASSERT_EQ(client.login("rodi2$44$001$N$D", "p=;w", "{\"a\":\"b\"}", login), QzCode::Ok);
    EXPECT_FALSE(login.token.isEmpty());
    EXPECT_FALSE(login.storageKey.isEmpty());
    EXPECT_EQ(login.mobile, "13900000000");

    // Upload, list, download by path and by id.
    const QString local = installation.file("up.bin");
    ASSERT_TRUE(KVTest::writeFile(local, "payload"));
    QzUploadReply upload;
    ASSERT_EQ(client.uploadFile("rodi2$44$001$N$D", login.token, local, "a.pck", "/x/y/",
                                "/x/y/a.pck", "", "OSS", login.storageKey, upload),
              QzCode::Ok);
    EXPECT_EQ(upload.version, "1");
    QString body;
    // The listing starts at "/x/" while the file lies in "/x/y/", so the body has to reach below
    // the folder asked for.
    ASSERT_EQ(client.listSubDirAndFile("rodi2$44$001$N$D", login.token, "/x/", "99999", true, body),
              QzCode::Ok);
    EXPECT_TRUE(body.contains("a.pck"));
    // A file is named either by its path with an empty id, as here, or by its id with an empty
    // path, as in the next call.
    EXPECT_EQ(client.downloadFile("rodi2$44$001$N$D", login.token, "", "/x/y/a.pck",
                                  installation.file("down1"), login.storageKey),
              QzCode::Ok);
    EXPECT_EQ(KVTest::readFile(installation.file("down1")), "payload");
    EXPECT_EQ(client.downloadFile("rodi2$44$001$N$D", login.token, upload.fileId, "",
                                  installation.file("down2"), login.storageKey),
              QzCode::Ok);
    // A wrong storage key is refused.
    EXPECT_NE(client.downloadFile("rodi2$44$001$N$D", login.token, upload.fileId, "",
                                  installation.file("down3"), "wrong"),
              QzCode::Ok);

    // A client with another key makes call tokens the library does not accept.
    QuenzorCloud stranger(machine.libraryFolder(), "FFFFFFFFFFFFFFFF");
    QzLoginReply refused;
    // Account and password are the correct ones, so the refusal comes from the client key alone.
    EXPECT_EQ(stranger.login("rodi2$44$001$N$D", "p=;w", "{}", refused), 88880001);
}

TEST(CloudStorageClient, TemporaryEntriesOlderThanSevenDaysAreDeleted)
{
    KVTest::TempInstallation installation;
    const QString folder = installation.file("lib/");
    // One fixed time serves both for dating the entries and for the cleaning, so "exactly seven
    // days" cannot drift while the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    auto make = [&](const QString& name, const QDateTime& time) {
        const QString path = folder + "QuenzorCloudTemp/" + name;
        ASSERT_TRUE(KVTest::writeFile(path, "x"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime older = now.addDays(-7).addSecs(-60);
    // The limit itself is kept: an entry of exactly seven days survives, one a minute older goes.
    make("exactly7", now.addDays(-7));
    make("older", older);
    make("new", now);
    // An old folder goes with what it holds; an old link to a folder elsewhere goes alone.
    auto age = [](const QString& path, const QDateTime& time) {
        // setFileTime works on an opened file, which a folder cannot be, so folders are dated
        // through utime.
        const utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    };
    ASSERT_TRUE(KVTest::writeFile(folder + "QuenzorCloudTemp/folder/part.tmp", "x"));
    // Dated after part.tmp was written, because creating a file in a folder renews the folder's
    // own time. The file inside stays new, so the folder's age alone decides.
    age(folder + "QuenzorCloudTemp/folder", older);
    ASSERT_TRUE(KVTest::writeFile(installation.file("elsewhere/data.txt"), "x"));
    age(installation.file("elsewhere"), older);
    // The link itself was made just now; what is old is the folder it points to.
    ASSERT_TRUE(QFile::link(installation.file("elsewhere"), folder + "QuenzorCloudTemp/link"));
    CleanQuenzorCloudTemp(folder, now);
    EXPECT_TRUE(QFile::exists(folder + "QuenzorCloudTemp/exactly7"));
    EXPECT_FALSE(QFile::exists(folder + "QuenzorCloudTemp/older"));
    EXPECT_TRUE(QFile::exists(folder + "QuenzorCloudTemp/new"));
    EXPECT_FALSE(QFileInfo::exists(folder + "QuenzorCloudTemp/folder"));
    // isSymLink asks about the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(folder + "QuenzorCloudTemp/link").isSymLink());
    EXPECT_TRUE(QFile::exists(installation.file("elsewhere/data.txt")));
}

} // namespace

} // namespace storage_client_test
