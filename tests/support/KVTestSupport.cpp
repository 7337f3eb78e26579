/*
 * Gives tests surroundings of their own and the means to look into them: installation roots,
 * environment variables, child processes, message-box answers, a clock and keyed databases. The
 * scope objects change state of the whole process in their constructors and put it back or clear
 * it in their destructors, so they must outlive the code and children that rely on it. Child
 * processes take their environment when they start, so a scope has to exist before the start to
 * reach them. The file helpers and the database probes serve the checks made afterwards.
 */
#include "KVTestSupport.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVInstall.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <gtest/gtest.h>
// The SQLite header declares sqlite3_key only when this is defined, so it has to stand before the
// include.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <unistd.h>

namespace KVTest {

namespace {

// Whether a file of the build tree may be hard-linked into an installation: programs, the
// runtime and the window library (one for the whole process, as the test program has them) and
// the large modules library, which finds its files through the runtime. The other libraries find
// their files beside themselves; the loader knows a library by its file, so linked copies would
// all be the one the process loaded first, in another installation.
bool linkable(const QFileInfo& file)
{
    if (file.suffix() != u"so")
        return file.isExecutable();
    return file.fileName() == u"libkvruntime.so" || file.fileName() == u"libkvdesktop.so" ||
           file.fileName() == u"KVModules.so";
}

// Linkable files are hard-linked where the file system allows it (they are large and never
// written); every other file is copied, so a program that writes it leaves the build alone.
bool layBuildTreeFiles(const QString& root, bool programsOnly)
{
    const QDir tree(buildTree());
    QDirIterator it(tree.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info(source);
        if (programsOnly && !info.isExecutable() && info.suffix() != u"so")
            continue;
        const QString target = QDir(root).filePath(tree.relativeFilePath(source));
        // A file already in the root wins over the build's, so settings laid or changed earlier
        // are kept.
        if (QFileInfo::exists(target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).path()))
            return false;
        // A link result other than 0 means failure, for instance across file systems, and falls
        // through to the copy, as does a file that is not linkable. Only a failed copy ends the
        // work.
        if ((!linkable(info) || ::link(QFile::encodeName(source).constData(),
                                       QFile::encodeName(target).constData()) != 0) &&
            !QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

bool layBuildTreePrograms(const QString& root)
{
    return layBuildTreeFiles(root, true);
}

bool copyBuiltInstallation(const QString& root)
{
    // The order matters: were KVCommon.ini written first, it would count as present and the
    // build's copy would be skipped. The file is copied, not linked, so the new addresses do not
    // reach the build tree.
    return layBuildTreeFiles(root, false) && pointServicesAtClosedPort(root);
}

bool startPortalToLoginWindow(const QString& root, QProcess& portal, QString& error)
{
    // Lines of earlier starts tell nothing of this one: only a login window logged after them.
    const QDir logs(QDir(root).filePath(QStringLiteral("Log")));
    // Sums over all the debug logs, so it does not matter whether a start continues a log or
    // begins a new one.
    const auto loginWindows = [&logs] {
        qsizetype count = 0;
        for (const QString& name : logs.entryList({QStringLiteral("Debug_*.log")}))
            count +=
                readLines(logs.filePath(name)).filter(QStringLiteral("LoadLoginForm  ..1")).size();
        return count;
    };
    // Taken before the start. With 2 such lines from earlier starts, only a third one, 3 > 2,
    // means this portal has reached its login window.
    const qsizetype before = loginWindows();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVPORTAL_HOME"), root);
    portal.setProcessEnvironment(environment);
    portal.start(QDir(root).filePath(QStringLiteral("KVPortalnew")),
                 {QStringLiteral("FrameCode=A01")});
    if (!portal.waitForStarted()) {
        error = portal.errorString();
        return false;
    }
    QDeadlineTimer deadline(120000);
    bool waiting = false;
    // waitForFinished is both the pause between two counts and the check for an early end: it
    // answers true once the portal has gone, which ends the loop with waiting still false.
    while (!waiting && !deadline.hasExpired() && !portal.waitForFinished(100))
        waiting = loginWindows() > before;
    if (!waiting)
        error = QString::fromLocal8Bit(portal.readAllStandardError());
    return waiting;
}

bool portalReachesLoginWindow(const QString& root, QString& error)
{
    QProcess portal;
    const bool waiting = startPortalToLoginWindow(root, portal, error);
    // Asks the portal to end and kills it after 15 seconds. If it never started, both waits return
    // at once.
    portal.terminate();
    if (!portal.waitForFinished(15000)) {
        portal.kill();
        portal.waitForFinished();
    }
    // The first part of the standard error was already read by startPortalToLoginWindow, so this
    // appends only what arrived while the portal was ending.
    if (!waiting)
        error += QString::fromLocal8Bit(portal.readAllStandardError());
    return waiting;
}

bool pointServicesAtClosedPort(const QString& root)
{
    // A test never reaches another machine, nor waits on one.
    const QString closedPort = QStringLiteral("http://127.0.0.1:9/");
    const struct
    {
        const char* section;
        const char* key;
        QString value;
    } services[] = {
        {"SysCofig", "TimeSvcURL", closedPort},
        {"SysCofig", "TimeSvcURL2", closedPort},
        {"SysCofig", "NetTestUrl", closedPort},
        {"SysCofig", "AppCenterURL", closedPort},
        {"SysCofig", "LoginUrl", closedPort},
        {"SysCofig", "EtaxPortalUrl", QStringLiteral("https://127.0.0.1:9/")},
        {"learnURL", "LearnPage", QStringLiteral("https://127.0.0.1:9/client.php")},
    };
    const QString settings = QDir(root).filePath(QStringLiteral("AppComs/Main/KVCommon.ini"));
    // Stops at the first value that cannot be written; those before it stay written.
    for (const auto& service : services)
        if (!IniFile::write(settings, QLatin1String(service.section), QLatin1String(service.key),
                            service.value))
            return false;
    return true;
}

QString buildTree()
{
    // An empty variable counts as unset and gives the path compiled in.
    const QString fromEnv = qEnvironmentVariable("KV_BUILD_TREE");
    return KVPaths::withTrailingSlash(fromEnv.isEmpty() ? QStringLiteral(KV_BUILD_TREE_DEFAULT)
                                                        : fromEnv);
}

QString outputFolder()
{
    const QString fromEnv = qEnvironmentVariable("KV_TEST_OUTPUT");
    const QString folder = KVPaths::withTrailingSlash(
        fromEnv.isEmpty() ? QStringLiteral(KV_TEST_OUTPUT_DEFAULT) : fromEnv);
    QDir().mkpath(folder);
    return folder;
}

TempInstallation::TempInstallation(bool layDefaults)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // Noted apart from the value, because qgetenv gives an empty array both for an unset variable
    // and for an empty one, and the destructor must tell them apart.
    m_hadHome = qEnvironmentVariableIsSet("KVPORTAL_HOME");
    m_oldHome = qgetenv("KVPORTAL_HOME");
    qputenv("KVPORTAL_HOME", m_dir.path().toUtf8());
    KVPaths::setInstallRoot(m_dir.path());
    if (layDefaults) {
        QStringList laid;
        QString error;
        if (!KVRuntime::LayDefaultInstallation(m_dir.path(), laid, error))
            throw std::runtime_error(error.toStdString());
    }
}

TempInstallation::~TempInstallation()
{
    // Connections are closed here because m_dir deletes its folder only after this body has run.
    KVRuntime::CloseAllDBConn();
    KVPaths::setInstallRoot(QString());
    if (m_hadHome)
        qputenv("KVPORTAL_HOME", m_oldHome);
    else
        qunsetenv("KVPORTAL_HOME");
}

// The code is built around the last three characters of the short code: "01031" gives "031" and so
// "0700310100010000". Short codes that share those three, such as "01031" and "02031", get the
// same code and should not be current together.
CurrentApplication::CurrentApplication(const QString& folder, const QString& shortCode)
    : m_code(QStringLiteral("070") + shortCode.right(3) + QStringLiteral("0100010000")),
      m_settingsFile(QDir(folder).filePath(QStringLiteral("app_sys.ini")))
{
    TSubAppInfo app;
    app.code = m_code;
    app.shortCode = shortCode;
    app.path = folder;
    app.sysConfigFile = QStringLiteral("app_sys.ini");
    SubApps::RegisterSubApp(app);
    KVRuntime::SetCurFunc(shortCode, QString());
}

CurrentApplication::~CurrentApplication()
{
    // Cleared before the record goes, so the current function does not name an application already
    // removed.
    KVRuntime::SetCurFunc(QString(), QString());
    (void)SubApps::RemoveSubApp(m_code);
}

bool CurrentApplication::set(const QString& section, const QString& key, const QString& value) const
{
    return IniFile::write(m_settingsFile, section, key, value);
}

PrivateHome::PrivateHome()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    const QString home = m_dir.path();
    const std::pair<const char*, QString> values[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
    };
    for (const auto& [name, value] : values) {
        // Saved before the variable is overwritten; nullopt stands for one that was not set. The
        // name is kept as a bare pointer, which holds because the names are string literals.
        m_old.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, QFile::encodeName(value));
    }
}

PrivateHome::~PrivateHome()
{
    for (const auto& [name, value] : m_old) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

PrivateRuntimeFolder::PrivateRuntimeFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_hadOld = qEnvironmentVariableIsSet("KVPORTAL_RUNTIME_DIR");
    m_old = qgetenv("KVPORTAL_RUNTIME_DIR");
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

PrivateRuntimeFolder::~PrivateRuntimeFolder()
{
    if (m_hadOld)
        qputenv("KVPORTAL_RUNTIME_DIR", m_old);
    else
        qunsetenv("KVPORTAL_RUNTIME_DIR");
}

int runTestInChild(const QString& test, const QStringList& arguments, int timeoutMs,
                   const QProcessEnvironment& environment)
{
    QProcess child;
    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    // Inserted last, so a value given by the caller replaces the inherited one of the same name.
    inherited.insert(environment);
    child.setProcessEnvironment(inherited);
    // Forwarded, so that a failure in the child shows in this test's output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // A test named DISABLED_... is skipped even when the filter matches it, unless this second
    // flag is given. The filter must carry the full name, DISABLED_ included.
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--gtest_filter=") + test,
                            QStringLiteral("--gtest_also_run_disabled_tests")} +
                    arguments);
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    // A crash gives -1 like a timeout, so that its signal number is not taken for an exit code. A
    // child that could not start also ends in -1, through the branch above.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool waitWhileRunning(QProcess& process, const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // done is asked once more on the way out: a process may fulfil the condition and end between
    // two checks, as when it writes its last log line and exits.
    while (!done()) {
        // Waiting on the process itself is what learns of its end.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning ||
            process.waitForFinished(50))
            return done();
    }
    return true;
}

bool waitServingEvents(QProcess& process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The events served may be what takes the end in: waitForFinished then answers false at
    // once, so the state is what tells.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Waits in steps of 5 ms, because a longer wait would block this thread's events, which
        // the process may need in order to end.
        if (!process.waitForFinished(5))
            QCoreApplication::processEvents();
    }
    return process.state() == QProcess::NotRunning;
}

QString TempInstallation::root() const
{
    return KVPaths::withTrailingSlash(m_dir.path());
}

MessageBoxRecorder::MessageBoxRecorder(KVMessageBox::Result answer)
{
    KVMessageBox::setAnswerer([this, answer](const KVMessageBox::Request& request) {
        // Boxes may be asked for on several threads, so the mutex guards the list. requests()
        // reads without it and belongs after those threads are done.
        static QMutex mutex;
        QMutexLocker lock(&mutex);
        m_requests.push_back(request);
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Must happen before m_requests goes, since the answerer holds this object's address. It
    // clears the answerer and does not restore an earlier one, so recorders do not nest.
    KVMessageBox::setAnswerer({});
}

QStringList readLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped here, but one ending in CR LF still holds its CR at this point and
    // stays as an empty string: "a\n\nb" gives two lines, "a\r\n\r\nb" gives three.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A write of fewer bytes than given counts as a failure too.
    const bool ok =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    if (!ok)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return ok;
}

// Locked because code on other threads may read the time while the test moves it. monotonicMs
// stays at 0, so a span measured with it is 0 however far nowUtc is moved.
class FixedClockScope::Clock : public KVRuntime::IKVClock
{
public:
    QDateTime nowUtc() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_utc;
    }
    qint64 monotonicMs() const override { return 0; }
    void set(const QDateTime& utc)
    {
        QMutexLocker lock(&m_mutex);
        m_utc = utc;
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_utc;
};

bool opensWithKey(const QString& file, const QByteArray& key)
{
    const QString alias = QStringLiteral("KVTest.keyProbe");
    QString error;
    const bool opened = KVRuntime::OpenDBConnection(alias, file, key, error);
    KVRuntime::CloseDBConnection(alias);
    return opened;
}

QByteArray rowsOf(const QString& file, const QByteArray& key)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The key has to be set before the first statement. A wrong one shows only when the file is
    // read: the query of sqlite_master then fails, no tables are found and the result is empty.
    sqlite3_key(db, key.constData(), int(key.size()));
    QByteArray rows;
    QStringList tables;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                           -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // Each table gives its name and a colon, then its values, each followed by a bar: table t with
    // the rows (1, a) and (2, b) becomes "t:1|a|2|b|". NULL and empty text look the same. A table
    // without a rowid fails to prepare and leaves only its name.
    for (const QString& table : std::as_const(tables)) {
        rows += table.toUtf8() + ':';
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    rows +=
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))) +
                        '|';
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

bool keyFileAnew(const QString& file, const QByteArray& currentKey, const QByteArray& newKey)
{
    const QString alias = QStringLiteral("KVTest.rekey");
    QString error;
    if (!KVRuntime::OpenDBConnection(alias, file, currentKey, error))
        return false;
    // Fetched while the alias still exists; the command below runs through this handle after the
    // alias is closed.
    const auto store = KVRuntime::GetDBConnection(alias, error);
    KVRuntime::CloseDBConnection(alias);
    // The key is put into the statement as it stands, between double quotes, so it must contain
    // none itself.
    return store && store->database()->newCommand()->execute(
                        QStringLiteral("PRAGMA rekey = \"%1\"").arg(QString::fromLatin1(newKey)));
}

FixedClockScope::FixedClockScope(const QDateTime& utc) : m_clock(std::make_shared<Clock>())
{
    // The time is set before the clock is published, so no reader meets it without a valid time.
    m_clock->set(utc);
    KVRuntime::Services::SetClock(m_clock);
}

FixedClockScope::~FixedClockScope()
{
    // Takes the clock out without restoring an earlier one, so when two scopes overlap, the end of
    // either removes the clock for both.
    KVRuntime::Services::SetClock(nullptr);
}

void FixedClockScope::set(const QDateTime& utc)
{
    m_clock->set(utc);
}

} // namespace KVTest
