/*
 * Builds a throwaway installation on disk for the tool tests and describes it in a JSON catalogue
 * placed beside the copied library. The constructor writes the files first, then resets the
 * configuration manager and parses the call parameters, and finally fills the databases; the
 * destructor puts that process-wide state back. The setters share one read-modify-write of the
 * catalogue file, so their changes add up. The path lists feed the two map builders, which tests
 * can take before and after an operation and compare.
 */
#include "oneclick_fixture.h"

#include "windowless_fixture.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMConfig.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
// Has to stand before the SQLite include, since the header's conditional sections see only macros
// that are already defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace OneClickTest {
namespace {

// Both arguments are read as Latin-1, so product codes and paths passed here must stay plain
// ASCII. The type is fixed to "0", a file; other types go in through addDatabaseEntry.
QJsonObject entry(const char* code, const char* path)
{
    return {{QStringLiteral("cpbm"), QLatin1String(code)},
            {QStringLiteral("type"), QStringLiteral("0")},
            {QStringLiteral("dbpath"), QLatin1String(path)}};
}

} // namespace

// OneDbCpbm lists A1 and the portal's code but not B2, which matches the layout on disk: one
// database for each of the first two, one per company for B2.
QString ToolArgument()
{
    return QStringLiteral("CallAppCode=03350100030000;CallAppName=门户;"
                          "OneDbCpbm=A1,03350100030000;excludeAppList=;IsOneDb=false");
}

// The old call parameters are copied in the initializer list, before the body overwrites the
// global ones. Checks here are EXPECT, because the ASSERT macros cannot be used in a constructor;
// a failed step is therefore recorded and the building goes on.
OneClickInstallation::OneClickInstallation(bool atDevice) : m_oldParams(DataMgr::CallParams())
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
        {QStringLiteral("SoftType"), 50},
        {QStringLiteral("RunsAtDevice"), atDevice}};
    EXPECT_TRUE(KVTest::writeFile(modules + QStringLiteral("ZEDIZoz.json"),
                                  QJsonDocument(catalogue).toJson()));
    // Lies in the folder that UserPaths gives for the portal's code, and points the backup path at
    // this installation's own folder.
    EXPECT_TRUE(KVTest::writeFile(
        file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
        QStringLiteral("[Backup]\r\nBackupPath=%1\r\n").arg(backupFolder()).toUtf8()));
    // Comes after the catalogue and the ini file are written and before the parameters are parsed,
    // so state from an earlier test is dropped first.
    DataMgr::ResetConfigMgr();
    EXPECT_TRUE(DataMgr::ParseCallParams(ToolArgument(), DataMgr::CallParams()));

    sqlite3* account = DataMgrTest::OpenKeyedDatabase(
        file(QStringLiteral("Data/Main/KVAccount.db")), DataMgr::AccountStoreKey());
    DataMgrTest::ExecSql(
        account, "CREATE TABLE companies(qyid INTEGER PRIMARY KEY AUTOINCREMENT, qyType TEXT, "
                 "nsrsbh TEXT, agentid TEXT, data TEXT)");
    DataMgrTest::ExecSql(account, "CREATE TABLE usergx(userid TEXT, qyid TEXT)");
    // No qyid is given, so the new table numbers the rows itself: the first tax number gets 1, the
    // second 2. The usergx rows below rely on this order to link user 1 to both companies.
    DataMgrTest::ExecSql(
        account, QStringLiteral("INSERT INTO companies(nsrsbh, data) VALUES ('%1', "
                                "'{\"qymc\":\"北京甲公司\"}'), ('%2', '{\"qymc\":\"广州乙公司\"}')")
                     .arg(FirstTaxNo, SecondTaxNo)
                     .toUtf8());
    DataMgrTest::ExecSql(account, "INSERT INTO usergx VALUES ('1', '1'), ('1', '2')");
    sqlite3_close(account);
    DataMgrTest::ToolInstallation::createDatabase(file(QStringLiteral("Data/A1/main.db")), 20);
    // The catalogue names B2's database tax.db, while the files carry the company's tax number:
    // tax.db stands for tax_91110000AAA.db and tax_91440000BBB.db.
    DataMgrTest::ToolInstallation::createDatabase(
        file(QStringLiteral("Data/B2/tax_%1.db").arg(FirstTaxNo)), 30);
    DataMgrTest::ToolInstallation::createDatabase(
        file(QStringLiteral("Data/B2/tax_%1.db").arg(SecondTaxNo)), 40);
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("CA/root.cer")), "certificate"));
    // The two configuration files hold different Key values, so comparing bytes shows if one was
    // put back in place of the other.
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("User/Main/AppComs/Main/UserConfig.ini")),
                                  "[Crypt]\r\nKey=main\r\n"));
    EXPECT_TRUE(KVTest::writeFile(file(QStringLiteral("User/Main/A1/UserConfig.ini")),
                                  "[Crypt]\r\nKey=a1\r\n"));
}

// The body runs before the members are destroyed, so the temporary installation and the saved
// parameters still exist here.
OneClickInstallation::~OneClickInstallation()
{
    DataMgr::ResetConfigMgr();
    DataMgr::CallParams() = m_oldParams;
}

// These paths must match the ones the constructor creates. The list is fixed: entries added by
// addDatabaseEntry do not appear in it, nor in the maps built from it.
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

// Reads the whole catalogue, lets the callback change it and writes it back. A file that cannot be
// parsed yields an empty object, so the callback must not count on a section being present. The
// configuration manager is not reset here.
void OneClickInstallation::editCatalogue(const std::function<void(QJsonObject&)>& edit) const
{
    const QString catalogue = file(QStringLiteral("Modules/ZEDIZoz.json"));
    QJsonObject object = QJsonDocument::fromJson(KVTest::readFile(catalogue)).object();
    edit(object);
    EXPECT_TRUE(KVTest::writeFile(catalogue, QJsonDocument(object).toJson()));
}

void OneClickInstallation::setSoftType(int answer) const
{
    editCatalogue(
        [answer](QJsonObject& object) { object.insert(QStringLiteral("SoftType"), answer); });
}

// A product is recognised by the code of the first entry in its list, so one with an empty list is
// skipped. For "A1" in the initial catalogue, the portal at index 0 is passed over and the list at
// index 1 grows from one entry to two. An unknown code adds nothing.
void OneClickInstallation::addDatabaseEntry(const QString& code, const QString& type,
                                            const QString& path) const
{
    editCatalogue([&](QJsonObject& object) {
        QJsonObject data = object.value(QStringLiteral("AppsDataList")).toObject();
        QJsonArray products = data.value(QStringLiteral("dblist")).toArray();
        for (qsizetype i = 0; i < products.size(); ++i) {
            QJsonObject product = products.at(i).toObject();
            QJsonArray list = product.value(QStringLiteral("list")).toArray();
            if (list.isEmpty() || list.first().toObject().value(QStringLiteral("cpbm")) != code)
                continue;
            list.append(QJsonObject{{QStringLiteral("cpbm"), code},
                                    {QStringLiteral("type"), type},
                                    {QStringLiteral("dbpath"), path}});
            // Qt's JSON getters return copies, so the change has to be stored back at each level:
            // list into product, product into array, array into data, data into the catalogue.
            // Leaving out one step would lose the new entry.
            product.insert(QStringLiteral("list"), list);
            products.replace(i, product);
        }
        data.insert(QStringLiteral("dblist"), products);
        object.insert(QStringLiteral("AppsDataList"), data);
    });
}

// Replaces the folder if the code already has one, as A1 does, and adds it otherwise, as for B2.
void OneClickInstallation::setUserPath(const QString& code, const QString& folder) const
{
    editCatalogue([&](QJsonObject& object) {
        QJsonObject users = object.value(QStringLiteral("UserPaths")).toObject();
        users.insert(code, folder);
        object.insert(QStringLiteral("UserPaths"), users);
    });
}

// Starts from the raw bytes of all seven files, then overwrites the four database entries under
// the same path keys with their rows. The certificate and the two configuration files keep their
// bytes.
QMap<QString, QByteArray> OneClickInstallation::contents() const
{
    QMap<QString, QByteArray> files = snapshot();
    for (const QString& path : databases())
        files.insert(path, KVTest::rowsOf(path, KVRuntime::DatabaseFileKey(path)));
    return files;
}

QMap<QString, QByteArray> OneClickInstallation::snapshot() const
{
    QMap<QString, QByteArray> files;
    for (const QString& path : restoredFiles())
        files.insert(path, KVTest::readFile(path));
    return files;
}

} // namespace OneClickTest
