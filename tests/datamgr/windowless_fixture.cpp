/*
 * Builds a throwaway installation that the data manager tool can run against as a separate
 * process, and reads back what the run left. The constructor lays down the library, its database
 * list and the automatic backup settings; tests then fill keyed SQLite databases, start the tool
 * and look at its exit code, row counts or log. Each database helper opens and closes its own
 * connection, so none is held open while the tool runs.
 */
#include "windowless_fixture.h"

#include "core/Gbk.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "platform/IniFile.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
// Has to stand before the include: the header declares sqlite3_key only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgrTest {

sqlite3* OpenKeyedDatabase(const QString& path, const QByteArray& key)
{
    // SQLite creates a missing file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    const QByteArray used = key.isEmpty() ? KVRuntime::DatabaseKey() : key;
    // The key must be set before the first statement touches the file. A wrong one shows up only
    // when a statement reads the database, which rowCount relies on.
    sqlite3_key(db, used.constData(), int(used.size()));
    sqlite3_busy_timeout(db, 10000);
    return db;
}

void ExecSql(sqlite3* db, const QByteArray& sql)
{
    char* message = nullptr;
    // A fatal assertion leaves only this function, so the caller still carries on to its next
    // statement.
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " " << sql.constData();
}

ToolInstallation::ToolInstallation()
{
    const QString modules = file(QStringLiteral("Modules/"));
    QDir().mkpath(modules);
    EXPECT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/ZEDIZoz.so"),
                            modules + QStringLiteral("ZEDIZoz.so")));
    EXPECT_TRUE(
        KVTest::writeFile(modules + QStringLiteral("ZEDIZoz.ini"),
                          "[SubAppDBPath]\r\n01=Data\\KVPortal.db\r\n"
                          "02=Data\\02\\Tax.db|Data\\02\\Invoice.db\r\n"
                          "[SubAppDBConName]\r\n01=MainAppCon\r\n02=TaxCon|InvoiceCon\r\n"));
    const QString autoFile = file(QStringLiteral("AppComs/Main/AutoBackupConfig.ini"));
    EXPECT_TRUE(KVTest::writeFile(
        autoFile, QStringLiteral("[autoBakup]\r\nEnable=1\r\nHintWhenBak=0\r\nHintWhenBakEnd=1\r\n"
                                 "AutoDelete=0\r\nSaveLastCnt=10\r\nBackupPath=%1\r\n")
                      .arg(backupFolder())
                      .toUtf8()));
    writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("AutoBakUPFile"), autoFile);
}

QStringList ToolInstallation::databases() const
{
    // Must match the paths in the ini text the constructor writes.
    return {file(QStringLiteral("Data/KVPortal.db")), file(QStringLiteral("Data/02/Tax.db")),
            file(QStringLiteral("Data/02/Invoice.db"))};
}

void ToolInstallation::createDatabase(const QString& path, int rows, const QByteArray& key)
{
    sqlite3* db = OpenKeyedDatabase(path, key);
    // On an existing database the table stays and the rows add up: two calls with 10 give 20.
    ExecSql(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT)");
    sqlite3_close(db);
    addRows(path, rows, key);
}

void ToolInstallation::addRows(const QString& path, int rows, const QByteArray& key)
{
    sqlite3* db = OpenKeyedDatabase(path, key);
    // One transaction for all rows spares a commit to disk per insert.
    ExecSql(db, "BEGIN");
    for (int i = 0; i < rows; ++i)
        ExecSql(db, "INSERT INTO t(v) VALUES (hex(randomblob(64)))");
    ExecSql(db, "COMMIT");
    sqlite3_close(db);
}

int ToolInstallation::rowCount(const QString& path, const QByteArray& key)
{
    // Opening would create the file, so a missing database is answered before that.
    if (!QFileInfo::exists(path))
        return -1;
    sqlite3* db = OpenKeyedDatabase(path, key);
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

void ToolInstallation::writeToolSettings(const QString& section, const QString& key,
                                         const QString& value) const
{
    EXPECT_TRUE(IniFile::write(ZUZAZazeve::SettingsFile(root()), section, key, value));
}

int ToolInstallation::runTool(const QStringList& arguments, const QStringList& environment) const
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Splits at the first equals sign only, so "A=b=c" sets A to "b=c".
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    tool.setProcessEnvironment(variables);
    tool.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"), arguments);
    // Also false when the program could not be started; that too gives -1.
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

QString ToolInstallation::logText() const
{
    QString text;
    const QDir folder(file(QStringLiteral("log")));
    for (const QString& name :
         folder.entryList({QStringLiteral("KVDataMgrTools_*.log")}, QDir::Files))
        text += Gbk::decode(KVTest::readFile(folder.filePath(name)));
    return text;
}

} // namespace DataMgrTest
