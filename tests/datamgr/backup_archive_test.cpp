// The backup archive of both tools: what is stored and what deflated, archives that unzip,
// Python's zipfile and libzip all read whole, a database whose -wal file a reader keeps busy
// archived with every committed row, an archive written again under its name, and a failing
// entry that leaves the earlier archive.
#include "windowless_fixture.h"

#include "datamgr/DMBackupArchive.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace backup_archive_test {
namespace {

using DataMgrTest::ToolInstallation;

// Runs a program to its end: its exit code, -1 when it did not end normally.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

// Compression methods of the archive's entries by name, read through libzip; every entry is
// read to its end, which checks its checksum.
QMap<QString, int> methodsReadThroughLibzip(const QString& archive)
{
    QMap<QString, int> methods;
    zip_t* zip =
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    if (!zip)
        return methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        char buffer[65536];
        zip_int64_t read = 0;
        zip_uint64_t total = 0;
        while (file && (read = zip_fread(file, buffer, sizeof buffer)) > 0)
            total += zip_uint64_t(read);
        if (file && read == 0 && total == stat.size)
            methods.insert(QString::fromUtf8(stat.name), stat.comp_method);
        if (file)
            zip_fclose(file);
    }
    zip_close(zip);
    return methods;
}

// Python's zipfile checks every entry, and every entry that is itself an archive, whole.
constexpr char PythonCheck[] = R"(
import io, sys, zipfile
def check(z):
    assert z.testzip() is None
    for name in z.namelist():
        if name.endswith('.dat'):
            check(zipfile.ZipFile(io.BytesIO(z.read(name))))
check(zipfile.ZipFile(sys.argv[1]))
)";

TEST(BackupArchive, DatabasesAreStoredTextDeflatedAndEveryReaderReadsTheArchive)
{
    ToolInstallation install;
    const QString tax = install.databases().at(1);
    ToolInstallation::createDatabase(tax, 2000);
    QTemporaryDir work;
    const QString notes = work.filePath(QStringLiteral("notes.txt"));
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "增值税 申报 明细 line " + QByteArray::number(i % 50) + '\n';
    ASSERT_TRUE(KVTest::writeFile(notes, text));

    DataMgr::TBackupArchive contents;
    contents.AddFile(QStringLiteral("config/notes.txt"), notes);
    contents.AddDatabase(QStringLiteral("Data/Tax.db"), tax);
    contents.AddDatabase(QStringLiteral("Tax_02.dat"), tax, true);
    const QString archive = work.filePath(QStringLiteral("backup.zip"));
    QString error;
    ASSERT_TRUE(contents.Write(archive, work.filePath(QStringLiteral("scratch")), error))
        << error.toStdString();

    const QMap<QString, int> methods = methodsReadThroughLibzip(archive);
    EXPECT_EQ(methods.value(QStringLiteral("config/notes.txt"), -1), ZIP_CM_DEFLATE);
    EXPECT_EQ(methods.value(QStringLiteral("Data/Tax.db"), -1), ZIP_CM_STORE);
    EXPECT_EQ(methods.value(QStringLiteral("Tax_02.dat"), -1), ZIP_CM_STORE);

    QByteArray output;
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}, &output), 0)
        << output.toStdString();
    EXPECT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QLatin1String(PythonCheck), archive}, &output),
              0)
        << output.toStdString();

    // Unpacked, the database holds the live one's rows, keyed for any installation to read, and
    // so does the packed one.
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_EQ(runProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}),
              0);
    const QByteArray carried = KVRuntime::ArchiveDatabaseKey();
    EXPECT_EQ(ToolInstallation::rowCount(out + QStringLiteral("/Data/Tax.db"), carried),
              ToolInstallation::rowCount(tax));
    EXPECT_EQ(KVTest::readFile(out + QStringLiteral("/config/notes.txt")), text);
    const QMap<QString, int> inner = methodsReadThroughLibzip(out + QStringLiteral("/Tax_02.dat"));
    EXPECT_EQ(inner.keys(), QStringList{QStringLiteral("Tax.db")});
    ASSERT_EQ(runProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), out + QStringLiteral("/Tax_02.dat"),
                          QStringLiteral("-d"), out + "/inner"}),
              0);
    EXPECT_EQ(ToolInstallation::rowCount(out + QStringLiteral("/inner/Tax.db"), carried),
              ToolInstallation::rowCount(tax));
}

TEST(BackupArchive, RowsInAWalFileAReaderKeepsBusyAreArchived)
{
    ToolInstallation install;
    const QString tax = install.databases().at(1);
    ToolInstallation::createDatabase(tax, 40);
    const int before = ToolInstallation::rowCount(tax);
    // A reader's transaction begun before a writer commits into the -wal file keeps anyone
    // from folding those pages into the database file.
    sqlite3* writer = DataMgrTest::OpenKeyedDatabase(tax);
    DataMgrTest::ExecSql(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    sqlite3* reader = DataMgrTest::OpenKeyedDatabase(tax);
    DataMgrTest::ExecSql(reader, "BEGIN; SELECT count(*) FROM t;");
    DataMgrTest::ExecSql(writer, "INSERT INTO t(v) SELECT 'in the wal' FROM t LIMIT 25");
    ASSERT_GT(QFileInfo(tax + QStringLiteral("-wal")).size(), 0);

    QTemporaryDir work;
    DataMgr::TBackupArchive contents;
    contents.AddDatabase(QStringLiteral("Tax.db"), tax);
    const QString archive = work.filePath(QStringLiteral("backup.zip"));
    QString error;
    const bool written = contents.Write(archive, work.filePath(QStringLiteral("scratch")), error);
    DataMgrTest::ExecSql(reader, "COMMIT");
    sqlite3_close(reader);
    sqlite3_close(writer);
    ASSERT_TRUE(written) << error.toStdString();

    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_EQ(runProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}),
              0);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Tax.db-wal")));
    EXPECT_EQ(ToolInstallation::rowCount(out + QStringLiteral("/Tax.db"),
                                         KVRuntime::ArchiveDatabaseKey()),
              before + 25);
}

// Written again under its name, the archive is replaced in one step: at every moment a reader
// finds a whole archive there, and nothing else is left beside it.
TEST(BackupArchive, AnArchiveWrittenAgainUnderItsNameIsNeverMissing)
{
    ToolInstallation install;
    QTemporaryDir work;
    const QString notes = work.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(KVTest::writeFile(notes, QByteArray(64 * 1024, 'n')));
    DataMgr::TBackupArchive contents;
    contents.AddFile(QStringLiteral("notes.txt"), notes);
    const QString archive = work.filePath(QStringLiteral("backup.zip"));
    const QString scratch = work.filePath(QStringLiteral("scratch"));
    QString error;
    ASSERT_TRUE(contents.Write(archive, scratch, error)) << error.toStdString();

    std::atomic<bool> writing{true};
    std::atomic<int> missing{0};
    const QByteArray name = QFile::encodeName(archive);
    std::thread reader([&] {
        while (writing)
            if (::access(name.constData(), F_OK) != 0)
                ++missing;
    });
    for (int i = 0; i < 40 && error.isEmpty(); ++i)
        (void)contents.Write(archive, scratch, error);
    writing = false;
    reader.join();
    EXPECT_EQ(error.toStdString(), "");
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}), 0);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("backup.zip"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(QDir(install.file(QStringLiteral("RunState"))).entryList(QDir::Files), QStringList());
}

// An entry that fails (a database that does not open with the key), while the entries before it
// may be written already, fails the archive: the earlier archive of the name stays as it was,
// and neither a partial archive nor its record is left.
TEST(BackupArchive, AFailingEntryLeavesTheEarlierArchiveAndNothingElse)
{
    ToolInstallation install;
    const QString tax = install.databases().at(1);
    ToolInstallation::createDatabase(tax, 2000);
    QTemporaryDir work;
    const QString plain = work.filePath(QStringLiteral("plain.db"));
    sqlite3* unkeyed = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(plain).constData(), &unkeyed), SQLITE_OK);
    DataMgrTest::ExecSql(unkeyed, "CREATE TABLE t(v); INSERT INTO t VALUES('in the clear');");
    sqlite3_close(unkeyed);
    const QString archive = work.filePath(QStringLiteral("backup.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "the earlier archive"));

    DataMgr::TBackupArchive contents;
    contents.AddDatabase(QStringLiteral("Tax.db"), tax);
    contents.AddDatabase(QStringLiteral("Tax_02.dat"), tax, true);
    contents.AddDatabase(QStringLiteral("Plain.db"), plain);
    QString error;
    EXPECT_FALSE(contents.Write(archive, work.filePath(QStringLiteral("scratch")), error));
    EXPECT_TRUE(error.contains(plain)) << error.toStdString();
    EXPECT_EQ(KVTest::readFile(archive), "the earlier archive");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("backup.zip"), QStringLiteral("plain.db")}));
    EXPECT_EQ(QDir(install.file(QStringLiteral("RunState"))).entryList(QDir::Files), QStringList());
}

} // namespace
} // namespace backup_archive_test
