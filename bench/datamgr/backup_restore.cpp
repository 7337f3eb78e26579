// Backs up and restores a tree of keyed databases (about 200 MB) with the built data manager
// tool (windowless modes) and with the one-click engine of its window program, and times
// `zip -6 -r`, `unzip` and a plain `cp -r` (the limit) of the same tree next to them, with the
// sizes of the archives; a backup must survive a power cut, so the durable floor (that `cp -r`
// followed by `sync` of the copied files and their folder) is timed beside it. The limits of the
// disk and of the tool's start are measured beside them: the same bytes as the databases written
// afresh, one file per thread with one flush per file and one of the folder (what a restore must do
// at least), the tool backup's own work done by a least program (what a backup must do at least),
// and a bare start of the tool.
//   datamgr_backup_bench [megabytes [rounds]]
#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMToolBase.h"
#include "platform/IniFile.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace {

constexpr int DatabaseCount = 8;

// A database of at least `megabytes` MB of text rows that compress about like business data;
// rows are added in batches until the file has that size, as rows take less room than they
// seem to.
bool makeDatabase(const QString& path, int megabytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    const QByteArray key = KVRuntime::DatabaseKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    constexpr int BatchRows = 20000;
    const QByteArray batch =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
        QByteArray::number(BatchRows) +
        ") INSERT INTO t(name,amount,memo) SELECT '纳税人'||(i%977), i*1.25, "
        "printf('%08d-%s-%s', i, hex(randomblob(16)), "
        "substr('发票开具记录 增值税 专用发票 普通发票 进项 销项 '||"
        "'申报 缴款 明细 汇总 ',1+(i%20),120)) FROM n;";
    const auto pragma = [db](const char* statementText) {
        sqlite3_stmt* statement = nullptr;
        qint64 value = -1;
        if (sqlite3_prepare_v2(db, statementText, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    const auto bytes = [&pragma] {
        const qint64 pages = pragma("PRAGMA page_count");
        return pages < 0 ? pages : pages * pragma("PRAGMA page_size");
    };
    bool ok = sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount REAL, "
                           "memo TEXT);",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    qint64 size = 0;
    while (ok && (size = bytes()) >= 0 && size < qint64(megabytes) * 1024 * 1024)
        ok = sqlite3_exec(db, batch.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && size >= 0 &&
         sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr) ==
             SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Samples of one measurement; the median is printed.
struct Series
{
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    [[nodiscard]] double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

// CPU seconds (user and system) of the children waited for so far.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the program to its end: its wall-clock seconds; `cpu` receives its CPU seconds.
double run(const QString& program, const QStringList& arguments, const QString& folder,
           int& exitCode, double& cpu)
{
    const double cpuBefore = childCpuSeconds();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const double wall = timer.elapsed() / 1000.0;
    cpu = childCpuSeconds() - cpuBefore;
    return wall;
}

// Seconds `sync` takes to flush every file below `folder` and the folder itself to disk.
double syncSeconds(const QString& folder)
{
    QStringList paths{folder};
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    int code = 0;
    double cpu = 0;
    const double seconds = run(QStringLiteral("sync"), paths, folder, code, cpu);
    if (code != 0)
        std::fprintf(stderr, "sync exit code %d\n", code);
    return seconds;
}

// Seconds to flush every file below `folder` to disk, one after another: what a restore that
// keeps its data across a crash adds to an unpacking like unzip's.
double flushSeconds(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int handle = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (handle >= 0) {
            ::fsync(handle);
            ::close(handle);
        }
    }
    return timer.elapsed() / 1000.0;
}

// Seconds to write files of the given sizes into `folder`, each by a thread of its own in steps
// of 1 MiB, flushed once each and the folder once at the end: the least a restore of those
// bytes that keeps them across a crash costs on this disk. The files are removed afterwards;
// `removeSeconds` receives how long that took: what a restore that keeps the replaced files
// until the new ones are in place pays at least to drop them (on a disk that discards freed
// blocks, a cost that grows with the bytes).
double writeLimitSeconds(const QString& folder, const std::vector<qint64>& sizes,
                         double& removeSeconds)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 13);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> writers;
    for (size_t i = 0; i < sizes.size(); ++i)
        writers.emplace_back([&, i] {
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i));
            const int handle =
                ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            for (qint64 left = sizes[i]; handle >= 0 && left > 0;) {
                const ssize_t wrote = ::write(handle, block.constData(),
                                              size_t(std::min<qint64>(left, block.size())));
                if (wrote <= 0)
                    break;
                left -= wrote;
            }
            if (handle >= 0) {
                ::fsync(handle);
                ::close(handle);
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    const double seconds = timer.elapsed() / 1000.0;
    timer.restart();
    QDir(folder).removeRecursively();
    removeSeconds = timer.elapsed() / 1000.0;
    return seconds;
}

// Flushes a file or folder to disk.
void flushPath(const QString& path, int flags)
{
    const int handle = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// Seconds of the least program that does the tool backup's work: a crash record written
// durably (written, flushed, renamed, its folder flushed); each database opened with its raw key
// and held in a read (pinned) by a thread of its own, its bytes checksummed and written at their
// place in one stored archive (the pages are encrypted, so the tool stores them too), whose
// blocks are taken in one step first, with the headers' and the directory's bytes; the archive
// renamed into place. With `flushArchive` the archive's blocks are taken as it is written and it
// is flushed before the rename, as a backup that outlives a power cut must be. The archive is
// removed afterwards.
double archiveFloorSeconds(const QString& folder, const QStringList& files,
                           const std::vector<qint64>& sizes, bool flushArchive)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString archive = folder + QStringLiteral("/backup.zip");
    const QString record = folder + QStringLiteral("/work.record");
    QElapsedTimer timer;
    timer.start();
    {
        QFile out(record + QStringLiteral(".tmp"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QFile::encodeName(archive + QStringLiteral(".~zip")));
            out.flush();
            ::fsync(out.handle());
        }
    }
    QFile::rename(record + QStringLiteral(".tmp"), record);
    flushPath(folder, O_RDONLY | O_DIRECTORY);
    constexpr qint64 HeaderBytes = 30 + 64;    // a local header and its name
    constexpr qint64 DirectoryBytes = 46 + 64; // an entry of the directory
    std::vector<qint64> offsets{0};
    for (const qint64 size : sizes)
        offsets.push_back(offsets.back() + HeaderBytes + size);
    const QByteArray partial = QFile::encodeName(archive + QStringLiteral(".~zip"));
    const int out = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Its blocks taken in one step, as the tool takes each entry's of an archive it does not
    // flush.
    if (!flushArchive)
        (void)::fallocate(out, 0, 0, off_t(offsets.back() + DirectoryBytes * files.size() + 22));
    const QByteArray key = KVRuntime::DatabaseKey();
    std::vector<std::thread> readers;
    for (qsizetype i = 0; i < files.size(); ++i)
        readers.emplace_back([&, i] {
            sqlite3* db = nullptr;
            const QByteArray path = QFile::encodeName(files[i]);
            sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_key(db, key.constData(), int(key.size()));
            sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                         nullptr);
            const int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            std::vector<char> buffer(1 << 20);
            uLong crc = crc32(0, nullptr, 0);
            qint64 at = offsets[size_t(i)] + HeaderBytes;
            for (ssize_t got; in >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0;
                 at += got) {
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(got));
                if (::pwrite(out, buffer.data(), size_t(got), off_t(at)) != got)
                    break;
            }
            const QByteArray header(HeaderBytes, char(crc));
            ::pwrite(out, header.constData(), size_t(header.size()), off_t(offsets[size_t(i)]));
            if (in >= 0)
                ::close(in);
            sqlite3_close(db);
        });
    for (std::thread& reader : readers)
        reader.join();
    const QByteArray directory(DirectoryBytes * files.size() + 22, '\0');
    ::pwrite(out, directory.constData(), size_t(directory.size()), off_t(offsets.back()));
    if (flushArchive)
        ::fsync(out);
    ::close(out);
    ::rename(partial.constData(), QFile::encodeName(archive).constData());
    QFile::remove(record);
    const double seconds = timer.elapsed() / 1000.0;
    QDir(folder).removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int totalMb = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    const QString buildTree =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../portal/");

    QTemporaryDir install;
    qputenv("KVPORTAL_HOME", install.path().toUtf8());
    QTemporaryDir runtime;
    // KV_BENCH_KEEP=1 keeps the tree for profiling its runs by hand.
    const bool keep = qEnvironmentVariableIntValue("KV_BENCH_KEEP") != 0;
    install.setAutoRemove(!keep);
    runtime.setAutoRemove(!keep);
    if (keep)
        std::printf("tree %s, runtime %s\n", qPrintable(install.path()),
                    qPrintable(runtime.path()));
    qputenv("KVPORTAL_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList laid;
    QString error;
    if (!KVRuntime::LayDefaultInstallation(install.path(), laid, error)) {
        std::fprintf(stderr, "installation: %s\n", qPrintable(error));
        return 1;
    }
    const QString root = install.path() + u'/';
    QDir().mkpath(root + QStringLiteral("Modules"));
    QFile::copy(buildTree + QStringLiteral("Modules/ZEDIZoz.so"),
                root + QStringLiteral("Modules/ZEDIZoz.so"));
    QStringList paths;
    QStringList files;
    for (int i = 0; i < DatabaseCount; ++i)
        paths << QStringLiteral("Data\\%1\\db%2.db").arg(i % 3).arg(i);
    IniFile list(root + QStringLiteral("Modules/ZEDIZoz.ini"));
    QStringList names;
    for (int i = 0; i < DatabaseCount; ++i)
        names << QStringLiteral("Con%1").arg(i);
    if (!list.writeString(QStringLiteral("SubAppDBPath"), QStringLiteral("01"), paths.join(u'|')) ||
        !list.writeString(QStringLiteral("SubAppDBConName"), QStringLiteral("01"),
                          names.join(u'|')) ||
        !list.save())
        return 1;
    const QString backups = root + QStringLiteral("backups/");
    const QString autoFile = root + QStringLiteral("AppComs/Main/AutoBackupConfig.ini");
    IniFile settings(autoFile);
    IniFile tool(root + QStringLiteral("ZUZAZazeve.ini"));
    if (!settings.writeString(QStringLiteral("autoBakup"), QStringLiteral("Enable"),
                              QStringLiteral("1")) ||
        !settings.writeString(QStringLiteral("autoBakup"), QStringLiteral("HintWhenBak"),
                              QStringLiteral("0")) ||
        !settings.writeString(QStringLiteral("autoBakup"), QStringLiteral("HintWhenBakEnd"),
                              QStringLiteral("0")) ||
        !settings.writeString(QStringLiteral("autoBakup"), QStringLiteral("BackupPath"), backups) ||
        !settings.save() ||
        !tool.writeString(QStringLiteral("autoBakup"), QStringLiteral("AutoBakUPFile"), autoFile) ||
        !tool.save())
        return 1;

    std::printf("making %d databases of %d MB in all...\n", DatabaseCount, totalMb);
    qint64 made = 0;
    std::vector<qint64> sizes;
    for (const QString& path : paths) {
        const QString file = root + QString(path).replace(u'\\', u'/');
        files << file;
        if (!makeDatabase(file, totalMb / DatabaseCount))
            return 1;
        sizes.push_back(QFileInfo(file).size());
        made += sizes.back();
    }
    std::printf("made %.1f MB\n", double(made) / (1024 * 1024));

    // The one-click engine's catalogue: the same databases, all of one shared product.
    QJsonArray entries;
    for (const QString& path : paths)
        entries.append(QJsonObject{{QStringLiteral("cpbm"), QStringLiteral("01")},
                                   {QStringLiteral("type"), QStringLiteral("0")},
                                   {QStringLiteral("dbpath"), path}});
    const QJsonObject catalogue{
        {QStringLiteral("AppsInfo"), QJsonObject{{QStringLiteral("appsinfo"), QJsonArray()}}},
        {QStringLiteral("AppsDataList"),
         QJsonObject{
             {QStringLiteral("ppath"), root},
             {QStringLiteral("dblist"),
              QJsonArray{QJsonObject{{QStringLiteral("appdirname"), QStringLiteral("Data\\")},
                                     {QStringLiteral("list"), entries}}}}}}};
    QFile json(root + QStringLiteral("Modules/ZEDIZoz.json"));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(catalogue).toJson()) < 0)
        return 1;
    json.close();
    const QString oneClick = root + QStringLiteral("oneclick/");
    if (!IniFile::write(root + QStringLiteral("KVDataMgrTools.ini"), QStringLiteral("Backup"),
                        QStringLiteral("BackupPath"), oneClick) ||
        !DataMgr::ParseCallParams(QStringLiteral("CallAppCode=0335;CallAppName=bench;OneDbCpbm=01;"
                                                 "excludeAppList=;IsOneDb=true"),
                                  DataMgr::CallParams()))
        return 1;

    // Rounds rather than blocks, so that a change of the machine's load touches all alike; the
    // median of each is printed.
    const QString program = buildTree + QStringLiteral("KVDataMgrTools");
    Series zip, unzip, unzipFlushed, copy, backup, restore, oneClickBackup, oneClickRestore;
    Series zipCpu, unzipCpu, copyCpu, backupCpu, restoreCpu, writeLimit, removeLimit, toolStart;
    Series archiveFloor, flushedArchiveFloor, durableCopy;
    for (int round = 0; round < rounds; ++round) {
        int code = 0;
        double cpu = 0;
        QFile::remove(root + QStringLiteral("data.zip"));
        zip.add(run(QStringLiteral("zip"),
                    {QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-q"),
                     root + QStringLiteral("data.zip"), QStringLiteral("Data")},
                    root, code, cpu));
        zipCpu.add(cpu);
        QDir(root + QStringLiteral("unzipped")).removeRecursively();
        QDir().mkpath(root + QStringLiteral("unzipped"));
        unzip.add(
            run(QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-o"), root + QStringLiteral("data.zip"),
                 QStringLiteral("-d"), root + QStringLiteral("unzipped")},
                root, code, cpu));
        unzipCpu.add(cpu);
        unzipFlushed.add(unzip.values.back() + flushSeconds(root + QStringLiteral("unzipped")));
        QDir(root + QStringLiteral("copied")).removeRecursively();
        copy.add(run(QStringLiteral("cp"),
                     {QStringLiteral("-r"), QStringLiteral("Data"), QStringLiteral("copied")}, root,
                     code, cpu));
        copyCpu.add(cpu);
        QDir(root + QStringLiteral("durable")).removeRecursively();
        durableCopy.add(
            run(QStringLiteral("cp"),
                {QStringLiteral("-r"), QStringLiteral("Data"), QStringLiteral("durable")}, root,
                code, cpu) +
            syncSeconds(root + QStringLiteral("durable")));

        double removeSeconds = 0;
        writeLimit.add(writeLimitSeconds(root + QStringLiteral("written"), sizes, removeSeconds));
        removeLimit.add(removeSeconds);
        archiveFloor.add(archiveFloorSeconds(root + QStringLiteral("floor"), files, sizes, false));
        flushedArchiveFloor.add(
            archiveFloorSeconds(root + QStringLiteral("floor"), files, sizes, true));
        toolStart.add(run(program, {QStringLiteral("--help")}, root, code, cpu));

        QDir(backups).removeRecursively();
        backup.add(run(program, {QStringLiteral("QuenzorDBBackup")}, root, code, cpu));
        backupCpu.add(cpu);
        if (code != 0)
            std::fprintf(stderr, "backup exit code %d\n", code);
        restore.add(run(program, {QStringLiteral("QuenzorDBRestore")}, root, code, cpu));
        restoreCpu.add(cpu);
        if (code != 0)
            std::fprintf(stderr, "restore exit code %d\n", code);

        QDir(oneClick).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        QString oneClickError;
        if (DataMgr::BackupToFolder(oneClick, oneClickError) != 0)
            std::fprintf(stderr, "one-click backup: %s\n", qPrintable(oneClickError));
        oneClickBackup.add(timer.elapsed() / 1000.0);
        const QStringList archives =
            QDir(oneClick).entryList({QStringLiteral("*.zip")}, QDir::Files);
        QString restartList;
        timer.restart();
        if (archives.isEmpty() ||
            DataMgr::RecoverFromBackupFile(oneClick + archives.first(), restartList, oneClickError,
                                           0) != 0)
            std::fprintf(stderr, "one-click restore: %s\n", qPrintable(oneClickError));
        oneClickRestore.add(timer.elapsed() / 1000.0);
    }

    const auto sizeOf = [](const QString& folder, const QString& pattern) {
        const QFileInfoList found = QDir(folder).entryInfoList({pattern}, QDir::Files);
        return found.isEmpty() ? qint64(0) : found.first().size();
    };
    const qint64 zipSize = sizeOf(root, QStringLiteral("data.zip"));
    const double zipTime = zip.median();
    const double copyTime = copy.median();
    const double unzipTime = unzip.median();
    const auto row = [&](const char* what, double seconds, qint64 size) {
        std::printf("%-18s %7.2f s   zip -6 -r / it %5.2f (goal >= 4)   it / cp -r %5.2f   "
                    "size / zip's %.4f (goal <= 1.02)\n",
                    what, seconds, zipTime / seconds, seconds / copyTime,
                    zipSize > 0 ? double(size) / double(zipSize) : 0.0);
    };
    std::printf("medians of %d rounds\n", rounds);
    std::printf("zip -6 -r %.2f s, unzip %.2f s, cp -r %.2f s; zip's archive %lld bytes\n", zipTime,
                unzipTime, copyTime, static_cast<long long>(zipSize));
    row("tool backup", backup.median(),
        sizeOf(backups, QStringLiteral("Backup_ALL_ALLDBFILE_*.dat")));
    row("one-click backup", oneClickBackup.median(), sizeOf(oneClick, QStringLiteral("*.zip")));
    std::printf("%-18s %7.2f s   (cp -r of the same files, then sync of them and their folder)   "
                "tool backup / it %5.2f, one-click backup / it %5.2f (goals <= 2)\n",
                "durable floor", durableCopy.median(), backup.median() / durableCopy.median(),
                oneClickBackup.median() / durableCopy.median());
    std::printf("%-18s %7.2f s   unzip / it %5.2f (goal >= 3)\n", "tool restore", restore.median(),
                unzipTime / restore.median());
    std::printf("%-18s %7.2f s   unzip / it %5.2f (goal >= 3)\n", "one-click restore",
                oneClickRestore.median(), unzipTime / oneClickRestore.median());
    std::printf("(unzip with its files flushed to disk afterwards, as a restore must: %.2f s)\n",
                unzipFlushed.median());
    std::printf("%-18s %7.2f s   (the same bytes, a thread and a flush per file, then the "
                "folder's)\n",
                "write limit", writeLimit.median());
    std::printf("%-18s %7.2f s   (removing those files again, as a restore drops the files it "
                "replaced)\n",
                "remove limit", removeLimit.median());
    std::printf("%-18s %7.2f s   (KVDataMgrTools --help)\n", "tool start", toolStart.median());
    const double restoreLimit = writeLimit.median() + removeLimit.median() + toolStart.median();
    std::printf("%-18s %7.2f s   unzip / it %5.2f (write limit + remove limit + tool start: the "
                "least a tool restore costs on this disk)\n",
                "restore limit", restoreLimit, unzipTime / restoreLimit);
    std::printf("%-18s %7.2f s   (the tool backup's work by a least program: a crash record, "
                "a pinned read and a thread per database, one stored archive renamed)\n",
                "archive floor", archiveFloor.median());
    std::printf("%-18s %7.2f s   (the same, the archive flushed before its rename)\n",
                "flushed floor", flushedArchiveFloor.median());
    std::printf("CPU seconds: tool backup %.2f, zip %.2f, cp %.2f, tool restore %.2f, unzip %.2f\n",
                backupCpu.median(), zipCpu.median(), copyCpu.median(), restoreCpu.median(),
                unzipCpu.median());
    return 0;
}
