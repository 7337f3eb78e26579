// A temporary installation for the windowless runs of the data manager tool: the IO-control
// library copied into Modules/ with the databases it lists, keyed databases, and the tool run
// as a process.
#pragma once

#include "KVTestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace DataMgrTest {

// Opens (creating) a database with `key`, the installation's database key when empty; close
// it with sqlite3_close.
sqlite3* OpenKeyedDatabase(const QString& path, const QByteArray& key = QByteArray());
// Runs SQL, failing the running test when it fails.
void ExecSql(sqlite3* db, const QByteArray& sql);

class ToolInstallation
{
public:
    // Lists "01=Data\KVPortal.db" (MainAppCon) and "02=Data\02\Tax.db|Data\02\Invoice.db"
    // (TaxCon|InvoiceCon); automatic backups go as archives into backups/.
    ToolInstallation();

    QString root() const { return m_install.root(); }
    QString file(const QString& relative) const { return m_install.file(relative); }
    QString backupFolder() const { return file(QStringLiteral("backups/")); }
    // The three listed databases.
    QStringList databases() const;

    // Creates a keyed database with `rows` rows in table t (`key` empty: the installation's
    // database key).
    static void createDatabase(const QString& path, int rows, const QByteArray& key = {});
    // Rows of table t; -1 when the database does not open with the key.
    static int rowCount(const QString& path, const QByteArray& key = {});
    static void addRows(const QString& path, int rows, const QByteArray& key = {});

    void writeToolSettings(const QString& section, const QString& key, const QString& value) const;
    // Runs the tool with the arguments, and the "NAME=value" variables added to its environment;
    // its exit code (-1 when it did not end normally).
    int runTool(const QStringList& arguments, const QStringList& environment = {}) const;
    QString logText() const;

private:
    KVTest::TempInstallation m_install;
    KVTest::PrivateRuntimeFolder m_runtime;
};

} // namespace DataMgrTest
