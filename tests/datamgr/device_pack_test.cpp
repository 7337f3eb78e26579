// Device 4.0 packs: unpacking (header, list, truncated data, unsafe names) and the one-click
// restore of a pack into the portal's data folder, staged so a failure changes nothing.
#include "oneclick_fixture.h"
#include "windowless_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMAccountStore.h"
#include "datamgr/DMDevicePack.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMToolBase.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace {

struct Entry
{
    QString name;
    QByteArray content;
    qsizetype cut = -1; // keep only this many bytes of the compressed data
};

QByteArray deflated(const QByteArray& content)
{
    uLongf size = compressBound(uLong(content.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// A pack as the device writes it; a cut entry lists its whole size but keeps fewer bytes, as
// when the pack ends inside it.
QByteArray pack(const QList<Entry>& entries, const QByteArray& header = "\x03qmv\x01")
{
    QByteArray list, data;
    for (const Entry& entry : entries) {
        const QByteArray stream = deflated(entry.content);
        list += Gbk::encode(entry.name) + '|' + QByteArray::number(stream.size()) + "\r\n";
        data += entry.cut < 0 ? stream : stream.left(entry.cut);
    }
    QByteArray bytes = header;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((list.size() >> shift) & 0xff));
    return bytes + list + data;
}

// The pack with the checksum at the end of its last stream spoiled.
QByteArray damaged(QByteArray bytes)
{
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5a);
    return bytes;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Answers the engine's questions with a fixed choice; records the positions shown and whether
// any message came on another thread than the main one.
struct AnsweringHost
{
    explicit AnsweringHost(bool yes)
    {
        DataMgr::SetToolHost(
            {[this, yes](const QString& request) {
                 const QJsonObject message = QJsonDocument::fromJson(request.toUtf8()).object();
                 offMainThread |=
                     QThread::currentThread() != QCoreApplication::instance()->thread();
                 const int type = message.value(QStringLiteral("type")).toInt();
                 if (type == 0)
                     positions << message.value(QStringLiteral("CurIndex")).toInt();
                 if (type != 1)
                     return QString();
                 return yes ? QStringLiteral("{\"SelectResult\":true}")
                            : QStringLiteral("{\"SelectResult\":false}");
             },
             {},
             {},
             {},
             {}});
    }
    ~AnsweringHost() { DataMgr::SetToolHost({}); }
    QList<int> positions;
    bool offMainThread = false;
};

} // namespace

TEST(DevicePack, UnpacksEntriesIntoSubfoldersAndSkipsNamelessData)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("backup.pk");
    ASSERT_TRUE(KVTest::writeFile(file, pack({{"db\\main.db", QByteArray(5000, 'm')},
                                              {"", "skipped data"},
                                              {"cfg.ini", "[a]\r\nb=1\r\n"}})));
    EXPECT_TRUE(DataMgr::IsPackFile(file));
    // A trailing separator on the target makes no difference.
    for (const QString& target : {dir.filePath("out"), dir.filePath("out") + "\\"}) {
        QString message;
        QStringList written;
        ASSERT_TRUE(DataMgr::UnpackPackFile(target, file, message, &written))
            << message.toStdString();
        EXPECT_EQ(written.size(), 2);
    }
    EXPECT_EQ(filesBelow(dir.filePath("out")), (QStringList{"cfg.ini", "db/main.db"}));
    EXPECT_EQ(KVTest::readFile(dir.filePath("out/db/main.db")), QByteArray(5000, 'm'));
    EXPECT_EQ(KVTest::readFile(dir.filePath("out/cfg.ini")), "[a]\r\nb=1\r\n");
}

TEST(DevicePack, RefusedPacksWriteNothingOutsideOrAtAll)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message; // start of the message
        QStringList left;    // files in the target afterwards
    };
    const Case cases[] = {
        {"version 2", pack({{"a.db", "x"}}, "\x03qmv\x02"), "压缩文件的Ident或version不匹配。", {}},
        {"length byte 4",
         pack({{"a.db", "x"}}, "\x04qmv\x01"),
         "压缩文件的Ident或version不匹配。",
         {}},
        {"shorter than the header", "\x03qm", "", {}},
        {"parent folder", pack({{"a.db", "x"}, {"..\\evil.db", "x"}}), "解压缩文件出现异常:", {}},
        {"absolute name", pack({{"a.db", "x"}, {"\\etc\\evil", "x"}}), "解压缩文件出现异常:", {}},
        {"drive", pack({{"C:\\evil", "x"}}), "解压缩文件出现异常:", {}},
        // A zero byte would end the name the file system sees: "a.db" would be written.
        {"zero byte in a name",
         pack({{"b.db", "x"}, {QStringLiteral("a.db") + QChar(0) + QStringLiteral(".txt"), "x"}}),
         "解压缩文件出现异常:",
         {}},
        {"ends inside the second entry",
         pack({{"a.db", "first"}, {"b.db", QByteArray(900, 'b'), 5}}),
         "解压缩文件出现异常:",
         {"a.db"}},
        {"damaged stream", damaged(pack({{"a.db", "first"}})), "解压缩文件出现异常:", {}},
        // Tens of megabytes of zeros inflate from a few kilobytes.
        {"expands past the bound",
         pack({{"a.db", QByteArray(40 << 20, '\0')}}),
         "解压缩文件出现异常:data expands past the bound",
         {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("p.pk");
        ASSERT_TRUE(KVTest::writeFile(file, c.bytes));
        QString message;
        EXPECT_FALSE(DataMgr::UnpackPackFile(dir.filePath("out/in"), file, message)) << c.what;
        const QString expected = QString::fromUtf8(c.message);
        EXPECT_EQ(message.left(expected.size()), expected) << c.what;
        // Nothing anywhere else: the pack itself and what the target holds.
        QStringList everything{QStringLiteral("p.pk")};
        for (const QString& name : c.left)
            everything << QStringLiteral("out/in/") + name;
        everything.sort();
        EXPECT_EQ(filesBelow(dir.path()), everything) << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil.db"))) << c.what;
    }
    QString message;
    EXPECT_FALSE(DataMgr::UnpackPackFile(QDir::tempPath(), "/no/such.pk", message));
    EXPECT_EQ(message, QStringLiteral("压缩文件[/no/such.pk]不存在。"));
}

// Entries each within the grace of the bound on their own data are held together to the bound
// on the pack's size: the unpacking stops short of what they add up to.
TEST(DevicePack, ManySmallEntriesTogetherStopAtTheBoundOnThePacksSize)
{
    QList<Entry> entries;
    for (int i = 0; i < 40; ++i)
        entries.append({QStringLiteral("part%1.db").arg(i), QByteArray(1 << 20, '\0')});
    QTemporaryDir dir;
    const QString file = dir.filePath("p.pk");
    ASSERT_TRUE(KVTest::writeFile(file, pack(entries)));
    const qint64 packSize = QFileInfo(file).size();
    ASSERT_LT(packSize * 100, qint64(entries.size()) << 20);
    QString message;
    EXPECT_FALSE(DataMgr::UnpackPackFile(dir.filePath("out"), file, message));
    EXPECT_TRUE(message.contains(QStringLiteral("expands past the bound")))
        << message.toStdString();
    qint64 written = 0;
    for (const QString& name : filesBelow(dir.filePath("out")))
        written += QFileInfo(dir.filePath("out/" + name)).size();
    EXPECT_LE(written, std::max<qint64>(packSize * 100, 1 << 20));
}

TEST(DevicePack, AFolderLinkInTheTargetIsNotFollowed)
{
    QTemporaryDir dir, outside;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("out/db")));
    const QString file = dir.filePath("p.pk");
    ASSERT_TRUE(KVTest::writeFile(file, pack({{"db\\main.db", "x"}})));
    QString message;
    EXPECT_FALSE(DataMgr::UnpackPackFile(dir.filePath("out"), file, message));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST(DevicePackRestore, PackReplacesThePortalDataFolderAndStaleCompanions)
{
    OneClickTest::OneClickInstallation install;
    const QString account = install.file("Data/Main/KVAccount.db");
    // An account store of the pack's own, keyed as this installation keys its store.
    const QString other = install.file("other/KVAccount.db");
    DataMgrTest::ToolInstallation::createDatabase(other, 3, DataMgr::AccountStoreKey());
    const QByteArray packed = KVTest::readFile(other);
    const QString file = install.file("backup.pk");
    // Enough entries that the unpacking outlasts the first ticks of the progress ticker.
    QList<Entry> entries{{"KVAccount.db", packed}, {"cfg\\a.ini", "[a]"}};
    for (int i = 0; i < 8; ++i)
        entries.append({QStringLiteral("cfg\\more%1.ini").arg(i), "[m]"});
    ASSERT_TRUE(KVTest::writeFile(file, pack(entries)));
    ASSERT_TRUE(KVTest::writeFile(account + "-wal", "stale wal"));

    QString restartList, error;
    {
        AnsweringHost host(false);
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(file, restartList, error, 1), -2);
        EXPECT_NE(KVTest::readFile(account), packed);
    }
    AnsweringHost host(true);
    ASSERT_EQ(DataMgr::RecoverFromBackupFile(file, restartList, error, 1), 0)
        << error.toStdString();
    EXPECT_EQ(KVTest::readFile(account), packed);
    EXPECT_FALSE(QFileInfo::exists(account + "-wal"));
    EXPECT_EQ(KVTest::readFile(install.file("Data/Main/cfg/a.ini")), "[a]");
    // Check 10 and programs 5, then the ticker from 30 on, on the main thread, and 100 at the
    // end; the position never falls.
    EXPECT_FALSE(host.offMainThread);
    EXPECT_TRUE(host.positions.contains(30)) << host.positions.size();
    ASSERT_FALSE(host.positions.isEmpty());
    EXPECT_EQ(host.positions.last(), 100);
    EXPECT_TRUE(std::is_sorted(host.positions.cbegin(), host.positions.cend()));

    ASSERT_TRUE(KVTest::writeFile(file, "PK\x03\x04 a zip, not a pack"));
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(file, restartList, error, 1), -1);
    EXPECT_EQ(error, QStringLiteral("您所选择的文件不是岚芯匣4.0备份文件，无法恢复"));
}

// A whole pack whose account store this installation cannot open (text in its place, or the
// store of another installation, keyed with that one's secret), or that carries no database at
// all, is refused by name: its configuration does not go in either, and nothing live changes.
TEST(DevicePackRestore, APackWhoseDatabasesThisInstallationCannotOpenIsRefusedWhole)
{
    OneClickTest::OneClickInstallation install;
    const QMap<QString, QByteArray> before = install.snapshot();
    const QString foreign = install.file("other/KVAccount.db");
    DataMgrTest::ToolInstallation::createDatabase(foreign, 3, KVRuntime::RawDatabaseKey("another"));
    const struct
    {
        const char* what;
        QList<Entry> entries;
        const char* refusal;
    } cases[] = {
        {"text",
         {{"KVAccount.db", "not a database"}, {"cfg\\a.ini", "[a]"}},
         "KVAccount.db]打开失败"},
        {"another installation's store",
         {{"KVAccount.db", KVTest::readFile(foreign)}, {"cfg\\a.ini", "[a]"}},
         "KVAccount.db]打开失败"},
        {"no database", {{"cfg\\a.ini", "[a]"}}, "没有本机可还原的数据库"},
    };
    AnsweringHost host(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = install.file("backup.pk");
        ASSERT_TRUE(KVTest::writeFile(file, pack(c.entries)));
        const qsizetype logged = KVTest::readFile(DataMgr::DataMgrLogFile()).size();
        QString restartList, error;
        EXPECT_EQ(DataMgr::RecoverFromBackupFile(file, restartList, error, 1), -1);
        EXPECT_EQ(error, QStringLiteral("恢复备份文件失败。"));
        const QString log = Gbk::decode(KVTest::readFile(DataMgr::DataMgrLogFile()).mid(logged));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.refusal)) &&
                    log.contains(QStringLiteral("恢复岚芯匣4.0备份文件")))
            << log.toStdString();
        EXPECT_EQ(install.snapshot(), before);
        EXPECT_FALSE(QFileInfo::exists(install.file("Data/Main/cfg/a.ini")));
    }
}

TEST(DevicePackRestore, APackEndingInTheMiddleLeavesTheLiveFolderAsItWas)
{
    OneClickTest::OneClickInstallation install;
    const QMap<QString, QByteArray> before = install.snapshot();
    const QString file = install.file("backup.pk");
    ASSERT_TRUE(KVTest::writeFile(
        file, pack({{"KVAccount.db", "replacement"}, {"other.db", QByteArray(4000, 'o'), 10}})));
    AnsweringHost host(true);
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(file, restartList, error, 1), -1);
    EXPECT_EQ(error, QStringLiteral("恢复备份文件失败。"));
    EXPECT_EQ(install.snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(install.file("Data/Main/other.db")));
}
