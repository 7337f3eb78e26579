// Shared fixtures of the tests: a private installation root, the built installation tree,
// scripted message-box answers, reading log files.
#pragma once

#include "platform/KVMessageBox.h"

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace KVTest {

// The installation tree of the build (programs, Modules/, default configuration).
QString buildTree();
// Folder for files a test leaves to be looked at (window grabs); created on demand.
QString outputFolder();
// Copies the programs and libraries of the build tree (the business component, the stand-ins
// the start loads or starts) into an installation root where it lacks them, so that a program
// started on that root runs as in a full installation. False when a copy failed.
[[nodiscard]] bool layBuildTreePrograms(const QString& root);
// Copies the whole built installation into root, as a user copies it to install the suite; the
// addresses of the services it asks name a closed port of the loopback.
[[nodiscard]] bool copyBuiltInstallation(const QString& root);
// Makes the services the portal asks at its start and in its windows (time, network test, app
// centre, login, tax portal, learning centre) name a closed port of the loopback in the
// installation at root.
[[nodiscard]] bool pointServicesAtClosedPort(const QString& root);
// Starts the portal of the installation at root as a person does ("FrameCode=A01"), with this
// process's drives and runtime folder, and returns once this start waits for a person in the
// login window, the portal still running. False when it ended or took two minutes before that;
// `error` then holds its standard error.
[[nodiscard]] bool startPortalToLoginWindow(const QString& root, QProcess& portal, QString& error);
// As startPortalToLoginWindow, and ends the portal there.
[[nodiscard]] bool portalReachesLoginWindow(const QString& root, QString& error);

// A fresh installation root for one test: a temporary folder that becomes this process's
// installation root (and $KVPORTAL_HOME for child processes) until the object is destroyed.
class TempInstallation
{
public:
    // With layDefaults, the built-in default tree is laid into it first.
    explicit TempInstallation(bool layDefaults = true);
    ~TempInstallation();
    TempInstallation(const TempInstallation&) = delete;
    TempInstallation& operator=(const TempInstallation&) = delete;

    QString root() const; // with trailing '/'
    QString file(const QString& relative) const { return root() + relative; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

// The application the person works in, for as long as the object lives: a record of that short
// code with a settings file of its own in `folder`, which a test fills with `set`.
class CurrentApplication
{
public:
    explicit CurrentApplication(const QString& folder,
                                const QString& shortCode = QStringLiteral("01031"));
    ~CurrentApplication();
    CurrentApplication(const CurrentApplication&) = delete;
    CurrentApplication& operator=(const CurrentApplication&) = delete;

    // Writes a value of its settings file; false on failure.
    [[nodiscard]] bool set(const QString& section, const QString& key, const QString& value) const;

private:
    QString m_code;
    QString m_settingsFile;
};

// A home of its own ($HOME and the XDG folders of configuration, data and cache below it,
// inherited by child processes) for as long as the object lives: the user's registry store and
// its key, and the default drives, are this process's alone. The earlier values are restored.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_old;
};

// A runtime folder of its own ($KVPORTAL_RUNTIME_DIR, inherited by child processes) for as
// long as the object lives: windows, named mutexes and shared memory of this process and its
// children never meet those of the user or of tests running in parallel. At the end the folder
// goes with whatever killed children left in it, and the earlier folder is restored.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld = false;
};

// Runs one test of this test program in a real child process whose command line carries
// `arguments` after GoogleTest's own; the test's body is one named DISABLED_..., so that it
// runs only there. The child inherits the environment (installation, runtime folder), with
// `environment`'s values on top. Answers the child's exit code, -1 when it did not end in time.
int runTestInChild(const QString& test, const QStringList& arguments, int timeoutMs = 60000,
                   const QProcessEnvironment& environment = {});

// Waits until `done` holds or `process` ends, for at most timeoutMs; whether `done` holds. The
// end of the process (a crash) is noticed at once, not when the time runs out.
[[nodiscard]] bool waitWhileRunning(QProcess& process, const std::function<bool()>& done,
                                    int timeoutMs);

// Waits, for at most timeoutMs, until `process` ends while this thread's events are served
// (a window of this process may be what the process talks to); whether it ended.
bool waitServingEvents(QProcess& process, int timeoutMs);

// Answers every message box with a fixed result and records what was asked.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(KVMessageBox::Result answer = KVMessageBox::Ok);
    ~MessageBoxRecorder();
    const std::vector<KVMessageBox::Request>& requests() const { return m_requests; }

private:
    std::vector<KVMessageBox::Request> m_requests;
};

// All lines of a text file (UTF-8), without terminators; empty when it does not exist.
QStringList readLines(const QString& file);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the bytes (creating missing folders); a failure is also reported to the running test.
bool writeFile(const QString& path, const QByteArray& bytes);

// Runs work on a real second thread while this thread keeps its event loop turning.
// The child of form with the object name; a missing child fails the test (and gives null).
template <class T> T* namedChild(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks the control as a person does: the press and release go to its top-level window at the
// control's place, not to the control.
inline void clickThroughWindow(const QWidget* control)
{
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}

template <typename Work> void runOnWorker(Work work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QTest::qWait(5);
    worker.join();
}

// Whether the keyed database file opens with exactly `key` (a passphrase, or a raw key, whose
// earlier form the runtime would also try: test that form apart).
bool opensWithKey(const QString& file, const QByteArray& key);
// Every row of every table of the keyed database, in the order of the tables' names and the
// rows' ids: what it holds, whatever its key; empty when the file does not open with the key.
QByteArray rowsOf(const QString& file, const QByteArray& key);
// Keys the database file anew: `newKey` in place of `currentKey`; false when it fails.
bool keyFileAnew(const QString& file, const QByteArray& currentKey, const QByteArray& newKey);

// Holds the runtime's clock at a fixed time (moved with set) until destroyed.
class FixedClockScope
{
public:
    explicit FixedClockScope(const QDateTime& utc);
    ~FixedClockScope();
    FixedClockScope(const FixedClockScope&) = delete;
    FixedClockScope& operator=(const FixedClockScope&) = delete;
    void set(const QDateTime& utc);

private:
    class Clock;
    std::shared_ptr<Clock> m_clock;
};

} // namespace KVTest
