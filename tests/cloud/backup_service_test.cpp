// The company's cloud connection against the stand-in store: account identifiers, the
// automatic password both sides compute, retries and their log lines, listings, locks, the
// network check and the renewal of an expired login.
#include "CloudStoreFixture.h"
#include "cloud/CloudAnswers.h"
#include "cloud/QuenzorCloudBackup.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace backup_service_test {

using namespace Cloud;

namespace {

QString Result(const QString& message)
{
    return ReadParamValue(message, QStringLiteral("ResultMsgStr"));
}

// A connection of machine `name` logged in to a registered explicit account.
std::unique_ptr<QuenzorCloudBackup> Connected(const CloudTest::CloudMachine& machine,
                                              const QString& machineId = "M1")
{
    auto conn = std::make_unique<QuenzorCloudBackup>(machineId, machineId + "-pc");
    conn->setLibraryFolder(machine.libraryFolder());
    conn->setUseGivenPassword(true);
    QString message;
    EXPECT_TRUE(conn->registerMobile("N1", "D1", "13900000000", "pw", "4403", "001", message) ||
                Result(message).contains("[88880005]"))
        << Result(message).toStdString();
    qint64 flag = 0;
    EXPECT_TRUE(conn->connect("N1", "D1", "pw", "4403", "001", flag, message))
        << Result(message).toStdString();
    return conn;
}

TEST(CloudBackupService, AccountIdentifiersAndEnvironmentText)
{
    EXPECT_EQ(MakeAccountId("T", "R", "A", "N", false), "rodi$A$T$R");
    EXPECT_EQ(MakeAccountId("T", "R", "A", "N", true), "rodi2$A$N$T$R");
    // Values are escaped JSON and the members keep their order.
    const QString env = MakeEnvInfo("91\"44", "D1", "", "x=1;");
    const QJsonObject object = QJsonDocument::fromJson(env.toUtf8()).object();
    EXPECT_EQ(object.value("Nsrsbh").toString(), "91\"44");
    EXPECT_EQ(object.value("AreaCode").toString(), "91\"4");
    EXPECT_EQ(object.value("x").toString(), "1");
    EXPECT_LT(env.indexOf("Nsrsbh"), env.indexOf("Djxh"));
    EXPECT_LT(env.indexOf("AreaCode"), env.indexOf("Maclist"));
    // Each extra item is one member, and nothing follows the last.
    EXPECT_EQ(QJsonDocument::fromJson(MakeEnvInfo("N1", "D1", "4403", "x=1;y=2").toUtf8())
                  .object()
                  .keys(),
              QStringList({"AreaCode", "Djxh", "Maclist", "Nsrsbh", "x", "y"}));
    const struct
    {
        int code, kind;
    } kinds[] = {{0, 0},        {88880011, 1}, {88880035, 1}, {88880037, 1},
                 {88880004, 3}, {88880019, 3}, {-99, 2},      {88000001, 2}};
    for (const auto& k : kinds)
        EXPECT_EQ(ClassifyCloudCode(k.code), k.kind) << k.code;
}

TEST(CloudBackupService, TheAutomaticAccountLogsInWithThePasswordBothSidesCompute)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    CloudTest::CloudMachine machine(installation.file("m"), store);
    QuenzorCloudBackup conn("M1", "pc");
    conn.setLibraryFolder(machine.libraryFolder());
    conn.setNsrsbh("N1");
    conn.setDjxh("D1");
    conn.setAreaCode("4403");
    QString message;
    EXPECT_FALSE(conn.login(message));
    EXPECT_EQ(conn.status(), UserStatus::Closed);
    EXPECT_TRUE(Result(message).startsWith("[88880006]")) << Result(message).toStdString();

    ASSERT_EQ(conn.cloud().regInfo(MakeAccountId("N1", "D1", "4403", "", false), "unused", "{}"),
              QzCode::Ok);
    message.clear();
    EXPECT_TRUE(conn.login(message)) << Result(message).toStdString();
    EXPECT_NE(MakeAutoPassword("N1", "D1", "4403"), MakeAutoPassword("N1", "D2", "4403"));

    // A portal whose key setting differs from the store's is refused.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), "QuenzorCloud",
                                               "AutoPasswordKey", "0123456789ABCDEF"));
    QuenzorCloudBackup other("M2", "pc");
    other.setLibraryFolder(machine.libraryFolder());
    other.setNsrsbh("N1");
    other.setDjxh("D1");
    other.setAreaCode("4403");
    message.clear();
    EXPECT_FALSE(other.login(message));
    EXPECT_TRUE(Result(message).startsWith("[88880041]")) << Result(message).toStdString();
}

// A logged-in connection with a small local pack file to move, and the cloud work log.
class CloudTransfer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(KVTest::writeFile(local, "data")); }

    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    CloudTest::CloudMachine machine{installation.file("m"), store};
    std::unique_ptr<QuenzorCloudBackup> conn = Connected(machine);
    const QString local = installation.file("pack.pck");
    const QString log =
        CloudWorkFolder() + "Log/log_" + KVRuntime::ChinaNow().toString("yyyyMM") + ".log";
};

TEST_F(CloudTransfer, UploadRetriesByKindAndLogsEveryFailedTry)
{
    store.failNext("upload", 3, 88880099);
    CloudUploadResult result;
    QString message;
    EXPECT_FALSE(conn->uploadFile("/def/4403/zw/d1/202401/a.pck", local, "", result, message));
    EXPECT_EQ(result.tries, 3);
    EXPECT_EQ(KVTest::readLines(log).size(), 3);
    EXPECT_TRUE(KVTest::readLines(log).last().contains("第3次上传文件"));

    store.failNext("upload", 3, 88880019);
    EXPECT_FALSE(conn->uploadFile("/def/a.pck", local, "", result, message));
    EXPECT_EQ(result.tries, 1);
    EXPECT_EQ(store.faultsLeft("upload"), 2);

    // An expired login that cannot be renewed ends the upload with the login's failure.
    store.failNext("upload", 3, 88880011);
    store.failNext("sfs/login", 3, 88880099);
    message.clear();
    EXPECT_FALSE(conn->uploadFile("/def/a.pck", local, "", result, message));
    EXPECT_EQ(result.tries, 1);
    EXPECT_EQ(store.faultsLeft("sfs/login"), 2);
    EXPECT_TRUE(Result(message).startsWith("[88880099]")) << Result(message).toStdString();
    store.failNext("sfs/login", 0, 0);

    // An expired login is renewed and the upload tried again at once.
    store.failNext("upload", 0, 0);
    store.failNext("upload", 1, 88880011);
    message.clear();
    EXPECT_TRUE(conn->uploadFile("\\def\\a.pck", local, "", result, message))
        << Result(message).toStdString();
    EXPECT_EQ(result.tries, 2);
    EXPECT_EQ(result.version, 1);
    EXPECT_EQ(result.serverDir, "/def/");
    EXPECT_EQ(conn->modifyFlag(), result.modifyFlag);
}

TEST_F(CloudTransfer, DownloadTriesThreeTimesAndLogsEveryFailedTry)
{
    CloudUploadResult uploaded;
    QString message;
    ASSERT_TRUE(conn->uploadFile("/def/a.pck", local, "", uploaded, message))
        << Result(message).toStdString();
    const qsizetype linesBefore = KVTest::readLines(log).size();

    // Two failed tries leave the third to succeed; three failed tries are the end.
    const struct
    {
        int failures;
        bool downloaded;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        const QString target = installation.file(QStringLiteral("got%1.pck").arg(c.failures));
        store.failNext("download", c.failures, 88880099);
        QString file = target;
        int code = 0;
        message.clear();
        EXPECT_EQ(conn->downloadFile("/def/a.pck", file, message, code, false), c.downloaded)
            << Result(message).toStdString();
        EXPECT_EQ(store.faultsLeft("download"), 0);
        EXPECT_EQ(QFileInfo::exists(target), c.downloaded);
        const QStringList lines = KVTest::readLines(log).mid(linesBefore);
        EXPECT_EQ(lines.filter("下载文件").size(), c.failures == 2 ? 2 : 5);
        if (!c.downloaded) {
            EXPECT_TRUE(lines.last().contains("第3次下载文件")) << lines.last().toStdString();
        }
    }

    // An expired login that cannot be renewed ends the download after its first try.
    store.failNext("download", 3, 88880011);
    store.failNext("sfs/login", 3, 88880099);
    QString file = installation.file("expired.pck");
    int code = 0;
    message.clear();
    EXPECT_FALSE(conn->downloadFile("/def/a.pck", file, message, code, false));
    EXPECT_EQ(store.faultsLeft("download"), 2);
    EXPECT_TRUE(Result(message).startsWith("[88880099]")) << Result(message).toStdString();
}

// A changed password drops the login: every call logs in again first, and a refused login ends
// the call with the login's failure, although the store still knows the old login's token.
TEST_F(CloudTransfer, EveryCallFailsWhenItsLoginIsRefused)
{
    QString message;
    CloudUploadResult uploaded;
    ASSERT_TRUE(conn->uploadFile("/def/a.pck", local, "", uploaded, message))
        << Result(message).toStdString();
    conn->setPassword("wrong");
    QString machineId, extInfo, lockTime;
    std::vector<CloudFileDigest> digests;
    QString downloaded = installation.file("got.pck");
    int code = 0;
    const struct
    {
        const char* call;
        std::function<bool()> succeeds;
    } calls[] = {
        {"setUserEnabled", [&] { return conn->setUserEnabled(true, message); }},
        {"lockPath",
         [&] {
             return conn->lockPath("/def/", false, message, machineId, extInfo, lockTime) != 0;
         }},
        {"unlockPath",
         [&] {
             return conn->unlockPath("/def/", false, message, machineId, extInfo, lockTime) != 0;
         }},
        {"getFilesDigestInfo",
         [&] { return conn->getFilesDigestInfo({"/def/"}, digests, message); }},
        {"uploadFile",
         [&] { return conn->uploadFile("/def/a.pck", local, "", uploaded, message); }},
        {"downloadFile",
         [&] { return conn->downloadFile("/def/a.pck", downloaded, message, code, false); }},
        {"sendCloudLog", [&] { return conn->sendCloudLog(0, "log", message); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        message.clear();
        EXPECT_FALSE(c.succeeds());
        EXPECT_TRUE(Result(message).startsWith("[88880041]")) << Result(message).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(downloaded));
}

// A store that cannot put a file's new contents in place (a folder stands where they go) keeps
// the upload failed, on every try.
TEST_F(CloudTransfer, AnUploadTheStoreCannotPutInPlaceFails)
{
    CloudUploadResult first;
    QString message;
    ASSERT_TRUE(conn->uploadFile("/def/a.pck", local, "", first, message))
        << Result(message).toStdString();
    QDirIterator blobs(store.path() + "accounts", {first.fileId}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(blobs.hasNext());
    const QString blob = blobs.next();
    ASSERT_TRUE(QFile::remove(blob));
    ASSERT_TRUE(KVTest::writeFile(blob + "/in-the-way", "x"));

    CloudUploadResult second;
    EXPECT_FALSE(conn->uploadFile("/def/a.pck", local, "", second, message));
    EXPECT_EQ(second.code, QzCode::CallFailed);
    EXPECT_EQ(second.tries, 3);
}

// The items of a listing are kept as JSON text with plain slashes; read again they are the same
// items, a name whose backslash stands before a slash included.
TEST(CloudBackupService, AKeptListingReadsAsTheSameItems)
{
    const QString body = QStringLiteral(
        R"([{"type":"F","id":"1","fileSize":12,"customFileId":"/zw/4403/a\\/b.pck"},)"
        R"({"type":"D","id":"2","customFileId":"/zw/"},)"
        R"({"type":"F","id":"3","fileSize":7,"customFileId":"\/def\/c.pck"}])");
    std::vector<CloudFileDigest> digests;
    QString kept;
    ASSERT_TRUE(ReadCloudListing(body, digests, &kept));
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0].customFileDir, QStringLiteral("/zw/4403/a\\/"));
    EXPECT_EQ(digests[1].customFileDir, QStringLiteral("/def/"));
    EXPECT_FALSE(kept.contains(QStringLiteral("\"\\/def"))) << kept.toStdString();
    std::vector<CloudFileDigest> again;
    ASSERT_TRUE(ReadCloudListing(kept, again));
    ASSERT_EQ(again.size(), digests.size());
    for (size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(again[i].id, digests[i].id);
        EXPECT_EQ(again[i].customFileId, digests[i].customFileId);
    }
}

TEST(CloudBackupService, EmptyListingsLocksOfOthersAndTheNetworkCheck)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    CloudTest::CloudMachine machine(installation.file("m"), store);
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    auto first = Connected(machine, "M1");
    auto second = Connected(machine, "M2");
    EXPECT_EQ(first->networkTests(), 1);

    std::vector<CloudFileDigest> digests{CloudFileDigest{}};
    QString message;
    EXPECT_TRUE(first->getFilesDigestInfo({"\\def\\4403\\"}, digests, message));
    EXPECT_TRUE(digests.empty());

    // The first machine gives no description: its machine id stands in the other's message.
    first->setExtInfo(QString());
    QString machineId, extInfo, lockTime;
    EXPECT_EQ(first->lockPath("\\zw\\4403\\", false, message, machineId, extInfo, lockTime), 1);
    QString otherId = "M2", otherExt, otherTime;
    message.clear();
    EXPECT_EQ(second->lockPath("/zw/4403/", false, message, otherId, otherExt, otherTime), 2);
    EXPECT_EQ(Result(message), QStringLiteral("目标已被其他设备[M1]锁定，无法锁定"));
    message.clear();
    otherId = "M2"; // the refused call named the holder in it
    EXPECT_EQ(second->unlockPath("/zw/4403/", false, message, otherId, otherExt, otherTime), 2);
    EXPECT_TRUE(Result(message).contains("无法解锁"));
    // The lock stays with the first machine.
    message.clear();
    EXPECT_EQ(first->unlockPath("/zw/4403/", false, message, machineId, extInfo, lockTime), 1);

    // Within five minutes the store is not asked again; afterwards it is.
    const int tests = first->networkTests();
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 4), Qt::UTC));
    EXPECT_TRUE(first->checkNetwork(message));
    EXPECT_EQ(first->networkTests(), tests);
    store.setOffline(true);
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 6), Qt::UTC));
    message.clear();
    EXPECT_FALSE(first->checkNetwork(message));
    EXPECT_EQ(first->networkTests(), tests + 1);
    EXPECT_EQ(Result(message), QStringLiteral("网络不通。"));
}

TEST(CloudBackupService, EnablingRenewsAnExpiredLoginOnceAndThenFails)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    CloudTest::CloudMachine machine(installation.file("m"), store);
    auto conn = Connected(machine);
    QString message;
    store.failNext("sfs/updateUserExtInfo", 1, 88880011);
    EXPECT_TRUE(conn->setUserEnabled(true, message)) << Result(message).toStdString();
    EXPECT_EQ(conn->status(), UserStatus::Enabled);
    // The store keeps it: the next login, from another machine, reads it.
    EXPECT_EQ(Connected(machine, "M2")->status(), UserStatus::Enabled);

    store.failNext("sfs/updateUserExtInfo", 5, 88880011);
    message.clear();
    EXPECT_FALSE(conn->setUserEnabled(false, message));
    EXPECT_EQ(store.faultsLeft("sfs/updateUserExtInfo"), 3);
    EXPECT_TRUE(Result(message).startsWith("[88880011]"));
}

} // namespace

} // namespace backup_service_test
