// The portal's start against a bare Qt window's, in one run on one machine: the median time from
// launch to the login step (the start-up chain's label "15.3 ExcProcCustomPoint") and to the
// main window's first paint (logged in by the preloaded bench driver), with the peak resident
// memory (VmHWM) at each, beside the bare window's first paint and the floors of the portal's
// start: the same window with the libraries the portal loads before its first window and the
// suite's CJK font mapped, and that with a keyed store opened (a raw key's derivation and check);
// and that with the suite's own libraries loaded (their size and initialisers, not a floor of
// this machine but what the suite's code costs before it does anything), and that with the HTTP
// library loaded and initialised, as the portal's network time has it before the login step.
//   startup_bench [runs] [other installation ...]
// The built installation is measured, and each other installation in the same rounds. The
// preloaded drivers link this build's runtime library, which the other installation's portal
// then uses too: a build of an earlier commit is measured by its own benchmark
// (bench/run_table.py runs both). Each is copied into a temporary folder and readied once by the
// tests' start-up driver (first operator's password, first company), its services pointed at a
// closed loopback port as the tests' are; the timed starts then log in as that operator. Runs
// offscreen unless QT_QPA_PLATFORM says otherwise. KV_BENCH_WRAPPER names a command that the
// timed starts run the portal under (scripts/start-order.py uses it to record the code they run).
#include "KVTestSupport.h"
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString LoginLabel = QStringLiteral("15.3 ExcProcCustomPoint");
const QString InitialPassword = QStringLiteral("123456");
const QString Password = QStringLiteral("Kv#2026bench");
const QString Taxpayer = QStringLiteral("91330100MA2E2E001X");
constexpr int StartTimeoutMs = 60000;

struct Sample
{
    double ms = 0;
    double peakMiB = 0;
};

struct Series
{
    std::vector<Sample> samples;
    void add(Sample sample) { samples.push_back(sample); }
    // The sample of median time, and the median peak memory.
    Sample median() const
    {
        if (samples.empty())
            return {};
        std::vector<double> times, peaks;
        for (const Sample& s : samples) {
            times.push_back(s.ms);
            peaks.push_back(s.peakMiB);
        }
        std::sort(times.begin(), times.end());
        std::sort(peaks.begin(), peaks.end());
        return {times[times.size() / 2], peaks[peaks.size() / 2]};
    }
};

QProcessEnvironment baseEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QString textOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool endProcess(QProcess& process)
{
    if (process.waitForFinished(StartTimeoutMs))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

// One installation: a copy of the given tree, readied once and then started again and again.
class Installation
{
public:
    explicit Installation(const QString& tree) : m_tree(QDir(tree).absolutePath()) {}

    QString name() const { return m_tree; }

    bool ready(QString& error)
    {
        if (!m_dir.isValid() ||
            QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-a"), m_tree + "/.", m_dir.path()}) != 0) {
            error = QStringLiteral("cannot copy ") + m_tree;
            return false;
        }
        // The network time and the other services are asked on the loopback only.
        if (!KVTest::pointServicesAtClosedPort(m_dir.path())) {
            error = QStringLiteral("cannot point the services of ") + m_tree + " at the loopback";
            return false;
        }
        // The first start: the tests' driver changes the initial password and makes the company.
        const QString log = root() + QStringLiteral("ready.log");
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_E2E_DRIVER));
        env.insert(QStringLiteral("KV_E2E_LOG"), log);
        env.insert(QStringLiteral("KV_E2E_USER"), QStringLiteral("admin"));
        env.insert(QStringLiteral("KV_E2E_PASSWORD"), InitialPassword);
        env.insert(QStringLiteral("KV_E2E_NEW_PASSWORD"), Password);
        env.insert(QStringLiteral("KV_E2E_NSRSBH"), Taxpayer);
        QProcess portal;
        portal.setProcessEnvironment(env);
        portal.setStandardOutputFile(QProcess::nullDevice());
        portal.setStandardErrorFile(QProcess::nullDevice());
        portal.start(root() + QStringLiteral("KVPortalnew"), {QStringLiteral("FrameCode=A01")});
        QDeadlineTimer deadline(StartTimeoutMs * 2);
        while (!textOf(log).contains(QStringLiteral("MAINWINDOW")) && !deadline.hasExpired() &&
               portal.state() != QProcess::NotRunning)
            QThread::msleep(50);
        QFile(log + QStringLiteral(".close")).open(QIODevice::WriteOnly);
        const bool reachedMain = textOf(log).contains(QStringLiteral("MAINWINDOW"));
        if (!endProcess(portal) || !reachedMain) {
            error =
                QStringLiteral("the first start did not reach the main window:\n") + textOf(log);
            return false;
        }
        return true;
    }

    // One timed start up to the main window.
    bool measure(Series& login, Series& main, QString& error)
    {
        const QString debugLog = root() + QStringLiteral("Log/Debug_") +
                                 QDate::currentDate().toString(QStringLiteral("yyyyMM")) +
                                 QStringLiteral(".log");
        const QString benchLog = root() + QStringLiteral("bench.log");
        QFile::remove(debugLog);
        QFile::remove(benchLog);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_BENCH_DRIVER));
        env.insert(QStringLiteral("KV_BENCH_LOG"), benchLog);
        env.insert(QStringLiteral("KV_BENCH_USER"), QStringLiteral("admin"));
        env.insert(QStringLiteral("KV_BENCH_PASSWORD"), Password);
        QProcess portal;
        portal.setProcessEnvironment(env);
        portal.setStandardOutputFile(QProcess::nullDevice());
        portal.setStandardErrorFile(QProcess::nullDevice());
        // A tool that runs the portal (KV_BENCH_WRAPPER, e.g. a profiler) is started in its place.
        QStringList command = QProcess::splitCommand(qEnvironmentVariable("KV_BENCH_WRAPPER"));
        command << root() + QStringLiteral("KVPortalnew") << QStringLiteral("FrameCode=A01");
        const qint64 launched = QDateTime::currentMSecsSinceEpoch();
        portal.start(command.takeFirst(), command);
        if (!portal.waitForStarted()) {
            error = QStringLiteral("the portal did not start");
            return false;
        }
        // The label's own time stamp gives the time; its peak memory is read as it appears.
        Sample atLogin;
        QDeadlineTimer deadline(StartTimeoutMs);
        while (atLogin.ms == 0 && !deadline.hasExpired() &&
               portal.state() != QProcess::NotRunning) {
            const qint64 stamp = labelTime(debugLog);
            if (stamp > 0)
                atLogin = {double(stamp - launched),
                           StartupProbe::peakResidentKiB(portal.processId()) / 1024.0};
            else
                QThread::usleep(500);
        }
        const bool ended = endProcess(portal);
        const QStringList noted = textOf(benchLog).split(u'\n').filter(QStringLiteral("MAIN "));
        if (atLogin.ms == 0 || noted.isEmpty() || !ended) {
            error = QStringLiteral("a start did not reach the main window and end:\n") +
                    textOf(benchLog);
            return false;
        }
        const QStringList stamp = noted.first().split(u' ');
        login.add(atLogin);
        main.add(
            {double(stamp.value(1).toLongLong() - launched), stamp.value(2).toLongLong() / 1024.0});
        return true;
    }

private:
    QString root() const { return m_dir.path() + u'/'; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("KVPORTAL_HOME"), root());
        env.insert(QStringLiteral("KVPORTAL_DRIVES"), root() + QStringLiteral("drives"));
        env.insert(QStringLiteral("KVPORTAL_RUNTIME_DIR"), m_runtime.path());
        return env;
    }

    // Milliseconds since the epoch of the label's line in the debug log, 0 before it is there.
    static qint64 labelTime(const QString& debugLog)
    {
        const QString text = textOf(debugLog);
        const qsizetype at = text.indexOf(LoginLabel);
        if (at < 0)
            return 0;
        const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
        const QDateTime time = QDateTime::fromString(text.mid(lineStart, 23),
                                                     QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        return time.isValid() ? time.toMSecsSinceEpoch() : 0;
    }

    QString m_tree;
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

// One start of a yardstick window program to its first paint.
bool measureWindow(const QString& program, const QStringList& arguments, Series& series)
{
    QProcess window;
    window.setProcessEnvironment(baseEnvironment());
    const qint64 launched = QDateTime::currentMSecsSinceEpoch();
    window.start(program, arguments);
    if (!window.waitForFinished(StartTimeoutMs) || window.exitCode() != 0)
        return false;
    const QList<QByteArray> stamp = window.readAllStandardOutput().trimmed().split(' ');
    if (stamp.size() != 2)
        return false;
    series.add({double(stamp[0].toLongLong() - launched), stamp[1].toLongLong() / 1024.0});
    return true;
}

void printRow(const char* what, const Sample& sample, const Sample& bare)
{
    std::printf("  %-34s %8.0f ms  %5.1fx   %6.1f MiB\n", what, sample.ms,
                bare.ms > 0 ? sample.ms / bare.ms : 0.0, sample.peakMiB);
}

} // namespace

int main(int argc, char* argv[])
{
    // The portals started here keep their per-user files (the updater's start-up record, the
    // registry store) in a home of their own, never in the home of whoever runs the benchmark.
    const KVTest::PrivateHome home;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int runs = args.isEmpty() ? 9 : std::max(1, args.first().toInt());
    QStringList trees{QStringLiteral(KV_INSTALL_TREE)};
    trees += args.mid(1);

    std::vector<std::unique_ptr<Installation>> installations;
    for (const QString& tree : trees) {
        auto installation = std::make_unique<Installation>(tree);
        QString error;
        if (!installation->ready(error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        installations.push_back(std::move(installation));
    }

    // The floors' keyed store is made by an untimed first start.
    QTemporaryDir floorDir;
    const QString keyedStore = floorDir.filePath(QStringLiteral("floor.db"));
    Series made;
    if (!measureWindow(QStringLiteral(KV_FLOOR_WINDOW), {keyedStore}, made)) {
        std::fprintf(stderr, "the floor window did not start\n");
        return 1;
    }

    // Rounds rather than blocks, so that a change of the machine's load touches all alike.
    const QString tree = QStringLiteral(KV_INSTALL_TREE) + u'/';
    const QStringList ownLibraries{keyedStore, tree + QStringLiteral("libkvruntime.so"),
                                   tree + QStringLiteral("libkvdesktop.so"),
                                   tree + QStringLiteral("Modules/KVModules.so")};
    QStringList httpLibraries = ownLibraries;
    httpLibraries << QStringLiteral("libcurl.so.4");
    Series bare, floor, keyedFloor, ownFloor, httpFloor;
    std::vector<Series> login(installations.size()), main(installations.size());
    for (int run = 0; run < runs; ++run) {
        if (!measureWindow(QStringLiteral(KV_BARE_WINDOW), {}, bare) ||
            !measureWindow(QStringLiteral(KV_FLOOR_WINDOW), {}, floor) ||
            !measureWindow(QStringLiteral(KV_FLOOR_WINDOW), {keyedStore}, keyedFloor) ||
            !measureWindow(QStringLiteral(KV_FLOOR_WINDOW), ownLibraries, ownFloor) ||
            !measureWindow(QStringLiteral(KV_FLOOR_WINDOW), httpLibraries, httpFloor)) {
            std::fprintf(stderr, "a yardstick window did not start\n");
            return 1;
        }
        for (size_t i = 0; i < installations.size(); ++i) {
            QString error;
            if (!installations[i]->measure(login[i], main[i], error)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(installations[i]->name()),
                             qPrintable(error));
                return 1;
            }
        }
    }

    const Sample bareMedian = bare.median();
    std::printf("Start-up, median of %d runs (platform %s); time, multiple of the bare window, "
                "peak resident memory\n",
                runs, qPrintable(baseEnvironment().value(QStringLiteral("QT_QPA_PLATFORM"))));
    printRow("bare Qt window, first paint", bareMedian, bareMedian);
    printRow("floor: portal's libraries and font", floor.median(), bareMedian);
    printRow("floor: the same + a keyed store", keyedFloor.median(), bareMedian);
    printRow("the same + the suite's own libraries", ownFloor.median(), bareMedian);
    printRow("the same + the HTTP library in use", httpFloor.median(), bareMedian);
    for (size_t i = 0; i < installations.size(); ++i) {
        std::printf("%s\n", qPrintable(installations[i]->name()));
        printRow("launch to the login step", login[i].median(), bareMedian);
        printRow("launch to the main window", main[i].median(), bareMedian);
    }
    return 0;
}
