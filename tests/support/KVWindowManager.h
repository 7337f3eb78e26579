// A window manager (openbox) on the test's X server, for tests of what only happens when one
// takes top-level windows into frames of its own.
#pragma once

#include <QProcess>
#include <QTest>
#include <QWindow>

namespace KVTest {

class WindowManager
{
public:
    // Starts it and waits until it has taken the screen.
    [[nodiscard]] bool Start()
    {
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        return m_process.waitForStarted(10'000) && QTest::qWaitFor(runs, 30'000) &&
               takesWindowsIn();
    }
    ~WindowManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished(10'000);
    }

private:
    // Its list of windows is there once it has started up: a window shown before that may
    // never be taken in.
    static bool runs()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
        return xprop.waitForFinished(10'000) && xprop.readAll().contains("WINDOW");
    }

    // Even with its list there, it can drop a window mapped in the instant it finishes
    // starting: that window stays unmapped for good. A small window of our own, shown again
    // until one is taken in and shows, tells that it has started.
    static bool takesWindowsIn()
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            QWindow probe;
            probe.setGeometry(0, 0, 16, 16);
            probe.show();
            if (QTest::qWaitForWindowExposed(&probe, 3'000))
                return true;
        }
        return false;
    }

    QProcess m_process;
};

} // namespace KVTest
