// The one-click backup and restore of a whole installation through the tool's entry points.
#include "ZipFolder.h"
#include "oneclick_fixture.h"
#include "windowless_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMEngine.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMFolderBackup.h"
#include "foundation/GbkXml.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

namespace oneclick_engine_test {
namespace {

using namespace OneClickTest;

// Records the engine's messages and answers its questions.
struct RecordingHost
{
    explicit RecordingHost(bool answerYes)
    {
        DataMgr::SetToolHost({[this, answerYes](const QString& request) {
                                  const QJsonObject message =
                                      QJsonDocument::fromJson(request.toUtf8()).object();
                                  const int type = message.value(QStringLiteral("type")).toInt();
                                  if (type == 0)
                                      positions
                                          << message.value(QStringLiteral("CurIndex")).toInt();
                                  if (type != 1)
                                      return QString();
                                  questions << message.value(QStringLiteral("HintMsg")).toString();
                                  runningWhenAsked = DataMgr::BackupOrRestoreRunning();
                                  return answerYes ? QStringLiteral("{\"SelectResult\":true}")
                                                   : QStringLiteral("{\"SelectResult\":false}");
                              },
                              {},
                              {},
                              {},
                              {}});
    }
    ~RecordingHost() { DataMgr::SetToolHost({}); }
    QList<int> positions;
    QStringList questions;
    bool runningWhenAsked = false;
};

QStringList archivesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files);
}

// Points the process's temporary folder at a folder of its own, so that archives other test
// processes write into the shared one do not show up here.
class PrivateTempFolder
{
public:
    PrivateTempFolder()
        : m_wasSet(qEnvironmentVariableIsSet("TMPDIR")), m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~PrivateTempFolder()
    {
        if (m_wasSet)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }
    [[nodiscard]] QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_wasSet;
    QByteArray m_previous;
};

// Entries of an archive with their bytes.
QMap<QString, QByteArray> readArchive(const QString& archive)
{
    QMap<QString, QByteArray> entries;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        entries.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(zip);
    return entries;
}

int backUp(const OneClickInstallation& install, QString& archive)
{
    QString error;
    const int result = DataMgr::BackupToFolder(install.backupFolder(), error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList archives = archivesIn(install.backupFolder());
    archive = archives.isEmpty() ? QString() : install.backupFolder() + archives.first();
    return result;
}

TEST(OneClickBackup, WholeInstallationComesBackInAWipedOne)
{
    OneClickInstallation install;
    // Rows that only the -wal file holds while a writer keeps the database open: the archive
    // must still have them.
    const QString shared = install.file(QStringLiteral("Data/A1/main.db"));
    {
        sqlite3* writer = DataMgrTest::OpenKeyedDatabase(shared);
        ASSERT_EQ(sqlite3_exec(writer,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                               "INSERT INTO t(v) VALUES ('in the wal');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(QFileInfo(shared + QStringLiteral("-wal")).size() > 0);

        RecordingHost host(true);
        QString archive;
        ASSERT_EQ(backUp(install, archive), 0);
        sqlite3_close(writer);
        EXPECT_EQ(host.positions.last(), 100);
        EXPECT_TRUE(std::is_sorted(host.positions.begin(), host.positions.end()));
    }
    QString archive;
    ASSERT_EQ(archivesIn(install.backupFolder()).size(), 1);
    archive = install.backupFolder() + archivesIn(install.backupFolder()).first();
    // Nothing of the work folder stays beside the archive.
    EXPECT_EQ(QDir(install.backupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());

    const QMap<QString, QByteArray> entries = readArchive(archive);
    const QString first = QStringLiteral("%1/B2_tax.db").arg(FirstTaxNo);
    ASSERT_TRUE(entries.contains(QStringLiteral("btAll/A1_main.db")))
        << entries.keys().join(u' ').toStdString();
    ASSERT_TRUE(entries.contains(QStringLiteral("btAll/03350100030000_KVAccount.db")));
    ASSERT_TRUE(entries.contains(first));
    ASSERT_TRUE(entries.contains(QStringLiteral("%1/B2_tax.db").arg(SecondTaxNo)));
    EXPECT_FALSE(entries.contains(QStringLiteral("btAll/A1_main.db-wal")));
    EXPECT_EQ(entries.value(QStringLiteral("CA/root.cer")), "certificate");
    EXPECT_TRUE(entries.contains(QStringLiteral("AppComs/Main/UserConfig.ini")));
    EXPECT_TRUE(entries.contains(QStringLiteral("A1/UserConfig.ini")));
    EXPECT_TRUE(entries.value(QStringLiteral("File.xml")).contains("encoding=\"GBK\""));
    EXPECT_TRUE(DecodeXmlBytes(entries.value(QStringLiteral("File.xml")))
                    .contains(QStringLiteral("北京甲公司")));

    const int rows[] = {-1, DataMgrTest::ToolInstallation::rowCount(shared),
                        DataMgrTest::ToolInstallation::rowCount(install.databases().at(2)),
                        DataMgrTest::ToolInstallation::rowCount(install.databases().at(3))};
    EXPECT_EQ(rows[1], 21);

    // Wiped: no data, no certificates, no user configuration; a stale -wal where a database was.
    for (const char* folder : {"Data", "CA", "User/Main/AppComs", "User/Main/A1"})
        ASSERT_TRUE(QDir(install.file(QLatin1String(folder))).removeRecursively());
    ASSERT_TRUE(KVTest::writeFile(shared + QStringLiteral("-wal"), "stale"));

    RecordingHost host(true);
    QString restartList, error;
    ASSERT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), 0)
        << error.toStdString();
    EXPECT_TRUE(host.questions.contains(
        QStringLiteral("您本地的KVAccount.db文件已经丢失，是否继续还原？")));
    EXPECT_EQ(host.positions.last(), 100);

    const QStringList archived = {QStringLiteral("btAll/03350100030000_KVAccount.db"),
                                  QStringLiteral("btAll/A1_main.db"), first,
                                  QStringLiteral("%1/B2_tax.db").arg(SecondTaxNo)};
    // The archive carries each database keyed for any installation; the restore keys it with
    // this installation's own key again.
    QTemporaryDir scratch;
    for (int i = 0; i < archived.size(); ++i) {
        const QString live = install.databases().at(i);
        const QString carried = scratch.filePath(QString::number(i));
        ASSERT_TRUE(KVTest::writeFile(carried, entries.value(archived.at(i))));
        EXPECT_TRUE(KVTest::opensWithKey(carried, KVRuntime::ArchiveDatabaseKey()))
            << live.toStdString();
        EXPECT_FALSE(KVTest::opensWithKey(carried, KVRuntime::DatabaseFileKey(live)))
            << live.toStdString();
        EXPECT_TRUE(KVTest::opensWithKey(live, KVRuntime::DatabaseFileKey(live)))
            << live.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("-wal")));
    EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(shared), rows[1]);
    EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(install.databases().at(2)), rows[2]);
    EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(install.databases().at(3)), rows[3]);
    EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("CA/root.cer"))), "certificate");
    EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("User/Main/A1/UserConfig.ini"))),
              entries.value(QStringLiteral("A1/UserConfig.ini")));
    EXPECT_EQ(
        KVTest::readFile(install.file(QStringLiteral("User/Main/AppComs/Main/UserConfig.ini"))),
        entries.value(QStringLiteral("AppComs/Main/UserConfig.ini")));
    EXPECT_EQ(QDir(install.backupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(OneClickBackup, NoToTheDiskSpaceQuestionLeavesNothingBehind)
{
    OneClickInstallation install;
    const PrivateTempFolder temp;
    ASSERT_EQ(DataMgr::GetTempFolder(), temp.path() + u'/');
    DataMgr::TDbfileTools::SetFreeSpaceProbe([](const QString&) { return qint64(0); });
    const QStringList tempBefore = archivesIn(DataMgr::GetTempFolder());
    RecordingHost host(false);
    QString error;
    EXPECT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), -2);
    DataMgr::TDbfileTools::SetFreeSpaceProbe({});
    ASSERT_FALSE(host.questions.isEmpty());
    EXPECT_TRUE(host.questions.first().contains(QStringLiteral("磁盘空间不足")));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(QDir(install.backupFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(archivesIn(DataMgr::GetTempFolder()), tempBefore);
}

// The archive's name is made of names from outside (the product's, a company's): one that
// would leave the backup folder is refused and nothing is written.
TEST(OneClickBackup, ABackupNameThatIsAPathIsRefused)
{
    OneClickInstallation install;
    DataMgr::CallParams().CallAppName = QStringLiteral("../escaped");
    RecordingHost host(true);
    QString error;
    EXPECT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("备份文件名[../escaped"))) << error.toStdString();
    QDirIterator written(install.root(), {QStringLiteral("*.zip")}, QDir::Files,
                         QDirIterator::Subdirectories);
    EXPECT_FALSE(written.hasNext());
}

// The archive of a backup of the installation with every question answered yes; empty when
// the backup failed.
QString backedUp(const OneClickInstallation& install)
{
    RecordingHost host(true);
    QString archive;
    EXPECT_EQ(backUp(install, archive), 0);
    return archive;
}

TEST(OneClickRestore, AFailureInTheMiddlePutsEverythingBack)
{
    OneClickInstallation install;
    const QString archive = backedUp(install);
    ASSERT_FALSE(archive.isEmpty());
    // The live state differs from the archive, and the per-company databases cannot be put in
    // place: a file stands where their folder goes. The shared ones come first and are replaced
    // before that fails.
    DataMgrTest::ToolInstallation::addRows(install.file(QStringLiteral("Data/A1/main.db")), 5);
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("CA/root.cer")), "newer certificate"));
    const QString blocked = install.file(QStringLiteral("Data/B2"));
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    ASSERT_TRUE(KVTest::writeFile(blocked, "blocker"));
    const QMap<QString, QByteArray> before = install.snapshot();

    RecordingHost host(true);
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("文件还原失败："))) << error.toStdString();
    EXPECT_EQ(install.snapshot(), before);
    EXPECT_EQ(KVTest::readFile(blocked), "blocker");
    QDirIterator left(install.root(), {QStringLiteral("*.~safe"), QStringLiteral("*.~new")},
                      QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

TEST(OneClickRestore, DeclinedOrForeignArchivesChangeNothing)
{
    OneClickInstallation install;
    const QString archive = backedUp(install);
    ASSERT_FALSE(archive.isEmpty());
    const QMap<QString, QByteArray> before = install.snapshot();
    QString restartList, error;
    {
        RecordingHost host(false);
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -2);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(host.questions.size(), 1);
    }
    // An archive of another software type is refused with the reason.
    install.setSoftType(100);
    RecordingHost host(true);
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -1);
    EXPECT_EQ(
        error,
        QStringLiteral(
            "不是正确的备份文件，无法恢复。原因：[软件类型不一致，多企业版数据不能恢复到代理版]"));
    EXPECT_EQ(install.snapshot(), before);
    EXPECT_EQ(QDir(install.backupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
}

// An archive that cannot be unpacked is refused, and the tool's log keeps why.
TEST(OneClickRestore, AnArchiveThatCannotBeUnpackedIsRefusedAndTheLogSaysWhy)
{
    OneClickInstallation install;
    const QString archive = install.file(QStringLiteral("backups/damaged.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "not an archive"));
    const QMap<QString, QByteArray> before = install.snapshot();
    RecordingHost host(true);
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -1);
    EXPECT_EQ(error, QStringLiteral("数据库文件解压失败。"));
    EXPECT_TRUE(Gbk::decode(KVTest::readFile(DataMgr::DataMgrLogFile()))
                    .contains(QStringLiteral("无法打开[%1]").arg(archive)));
    EXPECT_EQ(install.snapshot(), before);
}

// The agency product restores an archive only of the user type it has registered as; another
// product, or an agency user not registered yet (0), is not held to it.
TEST(OneClickRestore, TheAgencyProductRefusesAnArchiveOfAnotherUserType)
{
    OneClickInstallation install;
    const QString manifestFile = install.file(QStringLiteral("unpacked/File.xml"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifestFile).absolutePath()));
    {
        DataMgr::TFilesXml manifest(manifestFile, DataMgr::btAll,
                                    QLatin1String(DataMgr::AgencyProductCode));
        manifest.SetSoftType(1); // the installation's: several companies
        manifest.SetUserType(2);
        ASSERT_TRUE(manifest.Save());
    }
    const struct
    {
        const char* product;
        int userType;
        bool refused;
    } cases[] = {
        {DataMgr::AgencyProductCode, 3, true},  {DataMgr::AgencyProductCode, 1, true},
        {DataMgr::AgencyProductCode, 2, false}, {DataMgr::AgencyProductCode, 0, false},
        {"03350100030000", 3, false},
    };
    RecordingHost host(true);
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.product) + " user type " + std::to_string(each.userType));
        DataMgr::TCallParams params = DataMgr::CallParams();
        params.CallAppCode = QLatin1String(each.product);
        DataMgr::TDataMgrTool tool(params, {});
        QString error;
        EXPECT_EQ(tool.CheckBackupFile(manifestFile, each.userType, error), each.refused ? -1 : 0);
        EXPECT_EQ(error.contains(QStringLiteral("用户类型不一致")), each.refused)
            << error.toStdString();
    }
}

// The one question before a restore says what goes back: in an edition that keeps several
// companies, every company of the backup (or an agency's clients), by number and name, returns
// to the backup's state.
TEST(OneClickRestore, TheQuestionNamesEveryCompanyThatGoesBack)
{
    OneClickInstallation install;
    const QString archive = backedUp(install);
    ASSERT_FALSE(archive.isEmpty());
    const struct
    {
        int softType;
        const char* question;
    } cases[] = {
        {10, "数据恢复后原办税软件中的数据将被覆盖，您确定要进行数据恢复操作吗？"},
        {50, "数据恢复后原办税软件中的数据将被覆盖。备份中全部2户企业（北京甲公司、广州乙公司）"
             "的数据都将恢复到备份时的状态，备份之后为每一户企业所做的工作都将丢失。"
             "您确定要进行数据恢复操作吗？"},
        {100, "数据恢复后原办税软件中的数据将被覆盖。备份中全部2户客户（北京甲公司、广州乙公司）"
              "的数据都将恢复到备份时的状态，备份之后为每一户客户所做的工作都将丢失。"
              "您确定要进行数据恢复操作吗？"},
    };
    const QMap<QString, QByteArray> before = install.snapshot();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.softType);
        install.setSoftType(each.softType);
        RecordingHost host(false);
        QString restartList, error;
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -2);
        EXPECT_EQ(host.questions, QStringList{QString::fromUtf8(each.question)});
        // A second start's request is refused while the restore asks.
        EXPECT_TRUE(host.runningWhenAsked);
    }
    EXPECT_FALSE(DataMgr::BackupOrRestoreRunning());
    EXPECT_EQ(install.snapshot(), before);
}

// A 2 MB backup whose File.xml nests a hundred thousand deep, in plain names or in names of a
// prefix no declaration names: the manifest is refused by its name at once, and nothing is put
// back.
TEST(OneClickRestore, ADeepManifestIsRefusedByName)
{
    for (const QByteArray name : {QByteArray("taxno"), QByteArray("x:taxno")}) {
        SCOPED_TRACE(name.toStdString());
        OneClickInstallation install;
        const QString archive = install.file(QStringLiteral("deep.zip"));
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, nullptr);
        ASSERT_NE(zip, nullptr);
        const int depth = 100000;
        const QByteArray manifest =
            "<?xml version=\"1.0\" encoding=\"GBK\"?><root backuptype=\"btAll\">" +
            ('<' + name + '>').repeated(depth) + ("</" + name + '>').repeated(depth) + "</root>";
        // Stored as it is: the deep text would pack past the unpack bound's ratio.
        const zip_int64_t entry = zip_file_add(
            zip, "File.xml",
            zip_source_buffer(zip, manifest.constData(), zip_uint64_t(manifest.size()), 0), 0);
        ASSERT_GE(entry, 0);
        ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(entry), ZIP_CM_STORE, 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
        const auto before = install.snapshot();

        RecordingHost host(true);
        QString restartList, error;
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -1);
        EXPECT_TRUE(error.startsWith(QStringLiteral("不是正确的备份文件，无法恢复。原因：[")) &&
                    error.endsWith(QStringLiteral("File.xml嵌套超过64层 (line 1)]")))
            << error.toStdString();
        EXPECT_EQ(install.snapshot(), before);
    }
}

TEST(OneClickRestore, ArchiveEntriesNeverLandOutsideTheWorkFolder)
{
    OneClickInstallation install;
    const QString archive = install.file(QStringLiteral("evil.zip"));
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, nullptr);
    ASSERT_NE(zip, nullptr);
    static const char manifest[] =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><root backuptype=\"btAll\"/>";
    static const char payload[] = "evil";
    zip_file_add(zip, "File.xml", zip_source_buffer(zip, manifest, sizeof manifest - 1, 0), 0);
    zip_file_add(zip, "../../escaped.txt", zip_source_buffer(zip, payload, 4, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);

    RecordingHost host(true);
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), -1);
    EXPECT_EQ(error, QStringLiteral("数据库文件解压失败。"));
    QDirIterator escaped(install.root(), {QStringLiteral("escaped.txt")}, QDir::Files,
                         QDirIterator::Subdirectories);
    EXPECT_FALSE(escaped.hasNext());
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("../escaped.txt"))));
}

// A regional toolbox export: its list names the files it carries, each put back where the
// catalogue keeps that product's databases. A list naming anything but a catalogued database
// is refused before any live file changes.
TEST(OneClickRestore, AToolboxExportReplacesOnlyCataloguedDatabases)
{
    OneClickInstallation install;
    const QString live = install.file(QStringLiteral("Data/B2/tax_%1.db").arg(FirstTaxNo));
    const QString exported = install.file(QStringLiteral("export.db"));
    DataMgrTest::ToolInstallation::createDatabase(exported, 7);
    const auto exportArchive = [&](const QStringList& dbfiles) {
        const QString work = install.file(QStringLiteral("export/"));
        QDir(work).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(work + FirstTaxNo));
        DataMgr::TFilesXml manifest(work + QStringLiteral("File.xml"), DataMgr::btExport,
                                    QStringLiteral("03350100030000"));
        manifest.SetMultiDb(true);
        manifest.SetOneDbCpbmList(QStringLiteral("A1,03350100030000"));
        manifest.AddUser(QStringLiteral("btAll"), QString(), QString());
        const QDomElement subapp = manifest.AddSubApp(
            manifest.AddUser(QStringLiteral("1"), FirstTaxNo, QStringLiteral("北京甲公司")),
            QStringLiteral("B2"), QStringLiteral("B2"));
        for (const QString& dbfile : dbfiles) {
            manifest.AddFile(subapp, dbfile);
            EXPECT_TRUE(QFile::copy(exported, work + FirstTaxNo + u'/' + dbfile));
        }
        EXPECT_TRUE(manifest.Save());
        const QString archive = install.file(QStringLiteral("export.zip"));
        QString error;
        EXPECT_TRUE(KVTest::zipFolder(work, archive, error)) << error.toStdString();
        QDir(work).removeRecursively();
        return archive;
    };
    RecordingHost host(true);
    QString restartList, error;
    for (const QString& planted : {QStringLiteral("B2_notes.txt"), QStringLiteral("B2_tax.so")}) {
        const QMap<QString, QByteArray> before = install.snapshot();
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(
                      exportArchive({QStringLiteral("B2_tax.db"), planted}), restartList, error, 2),
                  -1)
            << planted.toStdString();
        EXPECT_EQ(error, QStringLiteral("无法识别的备份文件。"));
        EXPECT_EQ(install.snapshot(), before);
        EXPECT_EQ(QDir(install.file(QStringLiteral("Data/B2"))).entryList(QDir::Files),
                  (QStringList{QStringLiteral("tax_%1.db").arg(FirstTaxNo),
                               QStringLiteral("tax_%1.db").arg(SecondTaxNo)}));
    }
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(exportArchive({QStringLiteral("B2_tax.db")}),
                                             restartList, error, 2),
              0)
        << error.toStdString();
    EXPECT_EQ(KVTest::readFile(live), KVTest::readFile(exported));
}

// An archived file's live target must lie below the base path by whole path components: a
// sibling folder whose name only begins like the base is outside.
TEST(OneClickRestore, LiveTargetsAreConfinedToTheBasePathByWholeComponents)
{
    OneClickInstallation install;
    const DataMgr::TDataMgrTool tool(DataMgr::CallParams(), {});
    const QString base = tool.BasePath();
    ASSERT_TRUE(base.endsWith(u'/'));
    const QString sibling = base.chopped(1) + QStringLiteral("2/Data/A1/main.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sibling).absolutePath()));
    const struct
    {
        QString path;
        bool inside;
    } cases[] = {
        {base + QStringLiteral("Data/A1/main.db"), true},
        {base + QStringLiteral("Data/new/file.db"), true},
        {base, false},
        {sibling, false},
        {base.chopped(1) + QStringLiteral("-old/x.db"), false},
        {base + QStringLiteral("Data/../../x.db"), false},
        {QStringLiteral("/etc/passwd"), false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(tool.IsInsideBase(each.path), each.inside) << each.path.toStdString();
    QDir(base.chopped(1) + QStringLiteral("2")).removeRecursively();
}

} // namespace
} // namespace oneclick_engine_test

namespace oneclick_engine_test {
namespace {

// The exclusion list is text: a product whose code occurs anywhere in it is left out, with its
// programs and databases.
TEST(OneClickCatalogue, AProductWhoseCodeOccursInTheExclusionListIsLeftOut)
{
    OneClickInstallation install;
    const struct
    {
        const char* excluded;
        QStringList products;
    } cases[] = {
        {"", {QStringLiteral("03350100030000"), QStringLiteral("A1"), QStringLiteral("B2")}},
        {"XA1Y,B3", {QStringLiteral("03350100030000"), QStringLiteral("B2")}},
        {"a1", {QStringLiteral("03350100030000"), QStringLiteral("A1"), QStringLiteral("B2")}},
    };
    for (const auto& each : cases) {
        DataMgr::TCallParams params = DataMgr::CallParams();
        params.excludeAppList = QLatin1String(each.excluded);
        const DataMgr::TDataMgrTool tool(params, {});
        EXPECT_EQ(tool.ProductCodes(), each.products) << each.excluded;
        EXPECT_EQ(tool.ProgramList().join(u' ').contains(QStringLiteral("A1Tool")),
                  each.products.contains(QStringLiteral("A1")))
            << each.excluded;
    }
}

// A folder entry brings every visible file in the folder; a file the catalogue also names on its
// own, or a folder named twice, is backed up once.
TEST(OneClickCatalogue, AFolderEntryNamesEachVisibleFileOnce)
{
    OneClickInstallation install;
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Data/A1/notes.txt")), "notes"));
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Data/A1/.hidden")), "hidden"));
    for (int twice = 0; twice < 2; ++twice)
        install.addDatabaseEntry(QStringLiteral("A1"), QStringLiteral("1"),
                                 QStringLiteral("Data\\A1"));
    const DataMgr::TDataMgrTool tool(DataMgr::CallParams(), {});
    QStringList files;
    ASSERT_TRUE(tool.CollectFiles(QStringLiteral("A1"), QStringLiteral("btAll"), files));
    EXPECT_EQ(files, (QStringList{QStringLiteral("Data/A1/main.db"),
                                  QStringLiteral("Data/A1/notes.txt")}));
}

// A user folder the catalogue names without a root or a drive lies in the installation; one
// with a drive, the drive alone included, is taken as it is.
TEST(OneClickCatalogue, AUserFolderWithoutARootOrADriveLiesInTheInstallation)
{
    OneClickInstallation install;
    const struct
    {
        const char* named;
        QString folder;
    } cases[] = {
        {"User\\A1", install.file(QStringLiteral("User/A1/"))},
        {"D:", QStringLiteral("D:/")},
        {"D:\\Tax", QStringLiteral("D:/Tax/")},
    };
    for (const auto& c : cases) {
        install.setUserPath(QStringLiteral("A1"), QLatin1String(c.named));
        EXPECT_EQ(DataMgr::GetSubAppUserPath(QStringLiteral("A1")), c.folder) << c.named;
    }
}

// The user type (agency or not, with or without authorisation) is the agency product's own
// setting: any other caller has none, whatever the agency's folder says.
TEST(OneClickCatalogue, OnlyTheAgencyProductHasAUserType)
{
    OneClickInstallation install;
    install.setUserPath(QLatin1String(DataMgr::AgencyProductCode),
                        install.file(QStringLiteral("User/Agency/")));
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("User/Agency/UserConfig.ini")),
                                  "[UserConfig]\r\nAgencyType=1\r\nAuthType=1\r\n"));
    for (const auto& [caller, userType] :
         {std::pair{DataMgr::AgencyProductCode, 2}, std::pair{"03350100030000", 0}}) {
        DataMgr::CallParams().CallAppCode = QLatin1String(caller);
        EXPECT_EQ(DataMgr::TTrmvUtil::GetUserType(), userType) << caller;
    }
}
} // namespace
} // namespace oneclick_engine_test
