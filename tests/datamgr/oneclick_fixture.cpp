#include "oneclick_fixture.h"

#include "datamgr/DMConfig.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace OneClickTest {
namespace {

sqlite3* openKeyed(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    const QByteArray key = KVRuntime::DatabaseKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, 10000);
    return db;
}

void exec(sqlite3* db, const QByteArray& sql)
{
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " " << sql.constData();
    sqlite3_free(message);
}

QJsonObject entry(const char* code, const char* path)
{
    return {{QStringLiteral("cpbm"), QLatin1String(code)},
            {QStringLiteral("type"), QStringLiteral("0")},
            {QStringLiteral("dbpath"), QLatin1String(path)}};
}

} // namespace

QString ToolArgument()
{
    return QStringLiteral("CallAppCode=03350100030000;CallAppName=门户;"
                          "OneDbCpbm=A1,03350100030000;excludeAppList=;IsOneDb=false");
}

OneClickInstallation::OneClickInstallation() : m_oldParams(DataMgr::CallParams())
{
    const QString modules = file(QStringLiteral("Modules/"));
    QDir().mkpath(modules);
    EXPECT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/ZEDIZoz.so"),
                            modules + QStringLiteral("ZEDIZoz.so")));
    const QJsonObject catalogue{
        {QStringLiteral("AppsInfo"),
         QJsonObject{
             {QStringLiteral("appsinfo"),
              QJsonArray{
                  QJsonObject{{QStringLiteral("cpbm"), QStringLiteral("03350100030000")},
                              {QStringLiteral("exefile"), root() + QStringLiteral("KVPortalnew")}},
                  QJsonObject{{QStringLiteral("cpbm"), QStringLiteral("A1")},
                              {QStringLiteral("exefile"), root() + QStringLiteral("A1Tool")}}}}}},
        {QStringLiteral("AppsDataList"),
         QJsonObject{
             {QStringLiteral("ppath"), root()},
             {QStringLiteral("dblist"),
              QJsonArray{QJsonObject{
                             {QStringLiteral("appdirname"), QStringLiteral("Data\\Main\\")},
                             {QStringLiteral("softname"), QStringLiteral("门户")},
                             {QStringLiteral("list"),
                              QJsonArray{entry("03350100030000", "Data\\\\Main\\\\KVAccount.db")}}},
                         QJsonObject{{QStringLiteral("appdirname"), QStringLiteral("Data\\A1\\")},
                                     {QStringLiteral("softname"), QStringLiteral("A1")},
                                     {QStringLiteral("list"),
                                      QJsonArray{entry("A1", "Data\\A1\\main.db")}}},
                         QJsonObject{{QStringLiteral("appdirname"), QStringLiteral("Data\\B2\\")},
                                     {QStringLiteral("softname"), QStringLiteral("B2")},
                                     {QStringLiteral("list"),
                                      QJsonArray{entry("B2", "Data\\B2\\tax.db")}}}}}}},
        {QStringLiteral("UserPaths"),
         QJsonObject{{QStringLiteral("03350100030000"), root() + QStringLiteral("User/Main/")},
                     {QStringLiteral("A1"), root() + QStringLiteral("User/Main/A1/")}}},
        {QStringLiteral("SoftType"), 50}};
    EXPECT_TRUE(KVTest::writeFile(modules + QStringLiteral("ZEDIZoz.json"),
                                  QJsonDocument(catalogue).toJson()));
    EXPECT_TRUE(KVTest::writeFile(
        file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
        QStringLiteral("[Backup]\r\nBackupPath=%1\r\n").arg(backupFolder()).toUtf8()));
    DataMgr::ResetConfigMgr();
    EXPECT_TRUE(DataMgr::ParseCallParams(ToolArgument(), DataMgr::CallParams()));

    sqlite3* account = openKeyed(file(QStringLiteral("Data/Main/KVAccount.db")));
    exec(account, "CREATE TABLE companies(qyid INTEGER PRIMARY KEY AUTOINCREMENT, qyType TEXT, "
                  "nsrsbh TEXT, agentid TEXT, data TEXT)");
    exec(account, "CREATE TABLE usergx(userid TEXT, qyid TEXT)");
    exec(account,
         QStringLiteral("INSERT INTO companies(nsrsbh, data) VALUES ('%1', "
                        "'{\"qymc\":\"北京甲公司\"}'), ('%2', '{\"qymc\":\"广州乙公司\"}')")
             .arg(FirstTaxNo, SecondTaxNo)
             .toUtf8());
    exec(account, "INSERT INTO usergx VALUES ('1', '1'), ('1', '2')");
    sqlite3_close(account);
    createDatabase(file(QStringLiteral("Data/A1/main.db")), 20);
    createDatabase(file(QStringLiteral("Data/B2/tax_%1.db").arg(FirstTaxNo)), 30);
    createDatabase(file(QStringLiteral("Data/B2/tax_%1.db").arg(SecondTaxNo)), 40);
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("CA/root.cer")), "certificate"));
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("User/Main/AppComs/Main/UserConfig.ini")),
                                  "[Crypt]\r\nKey=main\r\n"));
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("User/Main/A1/UserConfig.ini")),
                                  "[Crypt]\r\nKey=a1\r\n"));
}

OneClickInstallation::~OneClickInstallation()
{
    DataMgr::ResetConfigMgr();
    DataMgr::CallParams() = m_oldParams;
}

QStringList OneClickInstallation::databases() const
{
    return {file(QStringLiteral("Data/Main/KVAccount.db")), file(QStringLiteral("Data/A1/main.db")),
            file(QStringLiteral("Data/B2/tax_%1.db").arg(FirstTaxNo)),
            file(QStringLiteral("Data/B2/tax_%1.db").arg(SecondTaxNo))};
}

QStringList OneClickInstallation::restoredFiles() const
{
    return databases() + QStringList{file(QStringLiteral("CA/root.cer")),
                                     file(QStringLiteral("User/Main/AppComs/Main/UserConfig.ini")),
                                     file(QStringLiteral("User/Main/A1/UserConfig.ini"))};
}

QMap<QString, QByteArray> OneClickInstallation::snapshot() const
{
    QMap<QString, QByteArray> files;
    for (const QString& path : restoredFiles())
        files.insert(path, KVTest::readFile(path));
    return files;
}

void OneClickInstallation::createDatabase(const QString& path, int rows)
{
    sqlite3* db = openKeyed(path);
    exec(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT)");
    sqlite3_close(db);
    addRows(path, rows);
}

void OneClickInstallation::addRows(const QString& path, int rows)
{
    sqlite3* db = openKeyed(path);
    exec(db, "BEGIN");
    for (int i = 0; i < rows; ++i)
        exec(db, "INSERT INTO t(v) VALUES (hex(randomblob(32)))");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

int OneClickInstallation::rowCount(const QString& path)
{
    if (!QFileInfo::exists(path))
        return -1;
    sqlite3* db = openKeyed(path);
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

} // namespace OneClickTest
